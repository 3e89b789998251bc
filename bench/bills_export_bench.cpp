// A busy day's bills list handed to each export: 5,000 bills, every fourth
// with a pick-up line, every ninth cancelled, some long customer ids that wrap
// in the report's grid.
#include "features/bills/export/bills_export.h"

#include <benchmark/benchmark.h>

using namespace tallimor;
using namespace tallimor::bills_export;

namespace {

QList<BillExportRow> listedBills(int count) {
  QList<BillExportRow> rows;
  rows.reserve(count);
  const QDateTime start(QDate(2026, 12, 14), QTime(8, 0));
  for (int i = 0; i < count; ++i) {
    OrderModel o;
    o.orderNumber = QStringLiteral("INV-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    // Bills 0, 3, 6 and so on have no token, and these are the same ones paid by UPI below. The
    // others repeat within 200: bills 1 and 201 both get token 1.
    if (i % 3) o.tokenNumber = QString::number(i % 200);
    o.total = 40 + (i % 97) * 12.5;
    o.status = i % 9 == 0 ? QStringLiteral("Cancelled") : QStringLiteral("Completed");
    o.customerId = i % 5 == 0 ? QStringLiteral("Meera Krishnamurthy 9845012345") : QStringLiteral("Walk-in");
    // Ten seconds apart keeps 5,000 bills within one date: the last is 49,990 seconds after 08:00,
    // at 21:53:10.
    o.createdAt = start.addSecs(qint64(i) * 10);
    CartItem line;
    // Bills outside this quarter still pass one line to exportRow, with its pick-up fields left as
    // constructed.
    if (i % 4 == 0) {
      line.pickupDate = QDateTime(QDate(2026, 12, 20), QTime(0, 0));
      line.pickupTime = QStringLiteral("10:30 AM");
    }
    rows << exportRow(o, i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI"), {line});
  }
  return rows;
}

void BM_BillsPdf(benchmark::State& state) {
  // The rows are made before the loop, so the time covers writing the PDF and not building the
  // bills.
  const QList<BillExportRow> rows = listedBills(int(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(billsPdf(QStringLiteral("Daily Bills Report - 14 Dec 2026"), rows));
  }
}
BENCHMARK(BM_BillsPdf)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_BillsXlsx(benchmark::State& state) {
  const QList<BillExportRow> rows = listedBills(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(billsXlsx(rows));
}
BENCHMARK(BM_BillsXlsx)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
