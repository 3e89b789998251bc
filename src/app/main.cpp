#include "app/startup.h"
#include "app/ui/tallimor_app.h"
#include "core/platform/audio_recorder.h"
#include "core/platform/media/media_audio_recorder.h"
#include "core/platform/media/pocketsphinx_recognizer.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/logging.h"
#include "core/widgets/error_view.h"
#include "core/widgets/navigator.h"

#include <QApplication>
#include <QCoro/QCoroTask>

using namespace tallimor;

int main(int argc, char** argv) {
  preferFfmpegMediaBackend();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallimor POS"));
  QApplication::setApplicationVersion(QStringLiteral("1.2.4"));
  installLogFormat();

  StartupSteps steps = StartupSteps::defaults();
  steps.installErrorView = [] { setErrorViewBuilder(&ErrorView::create); };
  QCoro::waitFor(runStartup(QApplication::arguments(), std::move(steps)));

  AppTheme::apply(app);
  ProviderContainer container;
  SpeechRecognizer::setInstance(PocketsphinxRecognizer::withMicrophone());
  AudioRecorder::setFactory([] { return std::make_unique<MediaAudioRecorder>(); });
  TallimorApp root(container);
  root.show();
  const int code = app.exec();
  SpeechRecognizer::setInstance(nullptr);  // its worker thread ends before the application
  return code;
}
