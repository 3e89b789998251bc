// The loyalty customers table over 20,000 stored customers, offscreen:
// opening the table (read from the store, shown and painted).
#include "bench_folder.h"
#include "features/loyalty/screens/loyalty_screen.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kCustomers = 20000;

void BM_LoyaltyTableOpen(benchmark::State& state) {
  bench::Folder folder;
  QList<QVariantMap> rows;
  for (int i = 1; i <= kCustomers; ++i)
    rows << QVariantMap{{"id", i},
                        {"full_name", QStringLiteral("Customer %1").arg(i)},
                        {"mobile_number", QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                        {"loyalty_points", i % 1500},
                        {"created_at", QStringLiteral("2025-01-01 10:00:00")}};
  QCoro::waitFor(DatabaseHelper::instance().replaceAllCustomers(rows));
  for (auto _ : state) {
    auto* table = new LoyaltyCustomerTable({});
    table->resize(900, 800);
    table->show();
    // The rows are read by a task: the table counts as open once they show.
    while (table->isLoading()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    state.PauseTiming();
    const bool shown = table->footerText().endsWith(QStringLiteral("of %1 entries").arg(kCustomers));
    delete table;
    QApplication::processEvents();
    if (!shown) {
      state.SkipWithError("not shown");
      break;
    }
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_LoyaltyTableOpen)->Unit(benchmark::kMillisecond);
