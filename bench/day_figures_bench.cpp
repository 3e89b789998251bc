// The today screen's figures, computed again on every change of the order,
// credit or expense lists: one day out of 100,000 orders (about 70 days of a
// busy shop), 5,000 credit bills, 2,000 repayments and 3,000 expenses.
#include "credit_history.h"
#include "features/bills/today/day_figures.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

void BM_DayFigures(benchmark::State& state) {
  const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
  bench::CreditHistory h = bench::creditHistory(start);
  for (int i = 0; i < h.settlements.size(); ++i) {
    if (i % 2) h.settlements[i].settledAt = start.addSecs(1200LL * i + 600);
    if (i % 3 == 0) h.settlements[i].orderId = i * 20 + 1;
  }
  DayInputs in;
  for (int i = 0; i < 2000; ++i) {
    CreditPaymentTransactionModel r;
    r.orderNumber = QStringLiteral("ZT-%1").arg(i * 40);
    r.amountPaid = 50;
    r.paymentMode = i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI");
    r.paymentDate = start.addSecs(3000LL * i);
    in.repayments << r;
  }
  for (int i = 0; i < 3000; ++i)
    in.expenses << DayExpense{QString::number(i), 40, i % 4 ? QStringLiteral("Cash") : QStringLiteral("Credit"),
                              start.addSecs(2000LL * i)};
  for (int i = 0; i < h.orders.size(); ++i) {
    h.orders[i].id = i + 1;
    if (i % 7 == 0) h.orders[i].specialInstructions = QStringLiteral("ADVANCE:40|PHONE:98");
  }
  in.orders = &h.orders;
  in.creditBills = h.settlements;
  const QDate day(2026, 2, 10);
  for (auto _ : state) benchmark::DoNotOptimize(computeDayFigures(day, in));
  state.SetItemsProcessed(state.iterations() * h.orders.size());
}
BENCHMARK(BM_DayFigures)->Unit(benchmark::kMillisecond);

}  // namespace
