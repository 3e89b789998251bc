#include "app/feature_hooks.h"
#include "core/platform/audio_recorder.h"
#include "core/utils/logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#ifdef TALLIMOR_UI_TESTS
#include "app/ui/app_routes.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  tallimor::preferFfmpegMediaBackend();  // as the program does, so the encoder test sees the same backend
  TestApplication app(argc, argv);
  tallimor::installLogFormat();
  tallimor::installFeatureHooks();  // as the program does at start
#ifdef TALLIMOR_UI_TESTS
  tallimor::defineAppRoutes();  // as the program's window does before any screen opens
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // A request a test left in flight keeps its client, and with it the network
  // manager's thread, alive past main; that thread then races the static
  // destructors and can crash a run whose tests all passed. The verdict is
  // printed, so the process ends here without running them.
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef __SANITIZE_ADDRESS__
  // A wait on an object the last test destroyed ends on a queued wake-up, as
  // it would in the program's own loop: let those run, so what is reported
  // as leaked is what would wait for ever.
  // A deferred delete can post another wake-up (a navigator tells its waiters
  // as it goes), so a few rounds.
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Leaks are looked for at exit, which _Exit skips: look now.
  __lsan_do_leak_check();
#endif
  std::_Exit(result);
}
