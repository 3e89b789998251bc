#include "core/platform/audio_recorder.h"
#include "core/utils/logging.h"

#include <gtest/gtest.h>

#ifdef TALLIMOR_UI_TESTS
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
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
