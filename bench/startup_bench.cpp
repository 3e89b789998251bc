// Start-up's work from main until the root is on screen: the guarded steps,
// the theme, the state container and the first screen, shown offscreen.
#include "app/startup.h"
#include "app/ui/tallimor_app.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/error_view.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

static void BM_StartupToRootShown(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
  qputenv("TALLIMOR_DOCUMENTS_DIR", dir.filePath("docs").toUtf8());
  for (auto _ : state) {
    PreferencesStore::setInstance(nullptr);
    StartupSteps steps = StartupSteps::defaults();
    steps.installErrorView = [] { setErrorViewBuilder(&ErrorView::create); };
    auto outcome = QCoro::waitFor(runStartup({QStringLiteral("tallimor")}, std::move(steps)));
    AppTheme::apply(*qApp);
    ProviderContainer container;
    TallimorApp root(container);
    root.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(outcome.preferences.get());
  }
}
BENCHMARK(BM_StartupToRootShown)->Unit(benchmark::kMillisecond);
