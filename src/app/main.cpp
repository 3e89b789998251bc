#include "app/startup.h"
#include "app/ui/tallimor_app.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/logging.h"
#include "core/widgets/error_view.h"
#include "core/widgets/navigator.h"

#include <QApplication>
#include <QCoro/QCoroTask>

using namespace tallimor;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tallimor POS"));
  QApplication::setApplicationVersion(QStringLiteral("1.2.4"));
  installLogFormat();

  StartupSteps steps = StartupSteps::defaults();
  steps.installErrorView = [] { setErrorViewBuilder(&ErrorView::create); };
  QCoro::waitFor(runStartup(QApplication::arguments(), std::move(steps)));

  AppTheme::apply(app);
  ProviderContainer container;
  TallimorApp root(container);
  root.show();
  return app.exec();
}
