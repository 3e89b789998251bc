#include "app/feature_hooks.h"
#include "app/startup.h"
#include "app/ui/tallimor_app.h"
#include "core/platform/audio_recorder.h"
#include "core/platform/media/media_audio_recorder.h"
#include "core/platform/media/media_voice_note_player.h"
#include "core/platform/media/pocketsphinx_recognizer.h"
#include "core/platform/memory_tuning.h"
#include "core/platform/ui/desktop_share_service.h"
#include "core/presentation/update_dialogs.h"
#include "core/services/auto_update_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/logging.h"
#include "core/widgets/error_view.h"
#include "core/widgets/navigator.h"
#include "features/orders/providers/bill_history.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

using namespace tallimor;

int main(int argc, char** argv) {
  keepLargeBlocksOnTheHeap();
  preferFfmpegMediaBackend();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallimor POS"));
  QApplication::setApplicationVersion(QStringLiteral("1.2.4"));
  installLogFormat();
  installFeatureHooks();

  StartupSteps steps = StartupSteps::defaults();
  steps.installErrorView = [] { setErrorViewBuilder(&ErrorView::create); };
  QCoro::waitFor(runStartup(QApplication::arguments(), std::move(steps)));

  AppTheme::applyLook(app);  // the root sets the style sheet and faces after its first frame
  SpeechRecognizer::setInstance(PocketsphinxRecognizer::withMicrophone());
  AudioRecorder::setFactory([] { return std::make_unique<MediaAudioRecorder>(); });
  VoiceNotePlayer::setFactory([] { return std::make_unique<MediaVoiceNotePlayer>(); });
  ShareService::setInstance(std::make_shared<DesktopShareService>());
  AutoUpdateService::setPrompts(std::make_shared<WidgetUpdatePrompts>());
  int code = 0;
  {
    ProviderContainer container;
    TallimorApp root(container);
    root.show();
    code = app.exec();
  }
  // A troubleshooting restart: the windows and stores are gone, so the new
  // process starts on closed files.
  AutoUpdateService::setPrompts(nullptr);
  SpeechRecognizer::setInstance(nullptr);  // its worker thread ends before the application
  // The stores are gone, so no merge asks for more: the bills kept by day
  // that are being written are committed before the process ends.
  BillHistory::instance().waitForWrites();
  RestartRequest::relaunchIfRequested(QCoreApplication::applicationFilePath(),
                                      [](const QString& program, const QStringList& args) {
                                        return QProcess::startDetached(program, args);
                                      });
  // A request still in flight when the window closed keeps its client, and
  // the network thread under it, alive; static destructors racing that thread
  // can crash the closing process. Every write is already on disk (the till
  // survives being killed at any point), so the process ends here.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
