// The reports engine runs again on every change of the bills, repayments,
// settlement records or expenses: a year of a busy shop (150 bills a day, each
// with three lines), 2,000 repayments, 1,000 settlement records and 3,000
// expenses, for the month and for the custom range of the whole year.
#include "features/reports/providers/reports_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

ReportInputs yearOfShop(const QDateTime& start) {
  ReportInputs in;
  const QStringList names{"Cake", "Bun", "Tea", "Coffee", "Samosa", "Juice", "Puff", "Bread"};
  for (int i = 0; i < 365 * 150; ++i) {
    OrderModel o;
    o.id = i + 1;
    o.orderNumber = QStringLiteral("INV-%1").arg(i);
    o.total = 100 + i % 400;
    o.status = i % 50 == 0 ? QStringLiteral("Cancelled") : QStringLiteral("Completed");
    o.paymentMode = i % 9 == 0 ? QStringLiteral("Credit") : QStringLiteral("Cash");
    if (i % 11 == 0) o.specialInstructions = QStringLiteral("PHONE:98|ADVANCE:40");
    QJsonArray lines;
    for (int k = 0; k < 3; ++k)
      lines.append(QJsonObject{{"name", names[(i + k) % names.size()]}, {"quantity", 1 + k}, {"price", 20 + k}});
    o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
    o.createdAt = start.addSecs(576LL * i);  // 150 a day
    in.orders << o;
  }
  for (int i = 0; i < 2000; ++i) {
    CreditPaymentTransactionModel r;
    r.orderNumber = QStringLiteral("INV-%1").arg(i * 9);
    r.amountPaid = 50;
    r.paymentDate = start.addSecs(15000LL * i);
    in.repayments << r;
  }
  for (int i = 0; i < 1000; ++i) {
    CreditSettlementModel s;
    s.orderNumber = QStringLiteral("INV-%1").arg(i * 27 + 1);
    s.totalAmount = 300;
    s.settledAmount = i % 2 ? 300 : 120;
    s.settledAt = start.addSecs(30000LL * i);
    in.settlements << s;
  }
  for (int i = 0; i < 3000; ++i)
    in.expenses << ExpenseModel(QStringLiteral("Cash"), start.addSecs(10000LL * i), QString::number(i),
                                QStringLiteral("E"), i % 5 ? QStringLiteral("Supplies") : QString(), 40);
  return in;
}

void BM_ReportsMonth(benchmark::State& state) {
  const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
  const ReportInputs in = yearOfShop(start);
  const QDateTime now(QDate(2025, 12, 20), QTime(18, 0));
  for (auto _ : state) benchmark::DoNotOptimize(computeReportsData(in, TimeFilter::Monthly, std::nullopt, now));
  state.SetItemsProcessed(state.iterations() * in.orders.size());
}
BENCHMARK(BM_ReportsMonth)->Unit(benchmark::kMillisecond);

void BM_ReportsWholeYear(benchmark::State& state) {
  const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
  const ReportInputs in = yearOfShop(start);
  const QDateTime now(QDate(2025, 12, 31), QTime(18, 0));
  const DateRange year{QDate(2025, 1, 1), QDate(2025, 12, 31)};
  for (auto _ : state) benchmark::DoNotOptimize(computeReportsData(in, TimeFilter::Custom, year, now));
  state.SetItemsProcessed(state.iterations() * in.orders.size());
}
BENCHMARK(BM_ReportsWholeYear)->Unit(benchmark::kMillisecond);

// Early in the day fewer than six items have sold, so the list is filled up
// from the items of every bill ever sold: the whole year's lines are read.
void BM_ReportsDailyWithFillers(benchmark::State& state) {
  const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
  const ReportInputs in = yearOfShop(start);
  const QDateTime now(QDate(2026, 1, 1), QTime(7, 0));
  for (auto _ : state) benchmark::DoNotOptimize(computeReportsData(in, TimeFilter::Daily, std::nullopt, now));
  state.SetItemsProcessed(state.iterations() * in.orders.size());
}
BENCHMARK(BM_ReportsDailyWithFillers)->Unit(benchmark::kMillisecond);

}  // namespace
