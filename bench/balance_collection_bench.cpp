// What the receipt screen runs over the whole order list: whether a bill's
// balance was already collected (on every change of the list), and the
// numbering and token of a new balance receipt. 100,000 stored bills, one in
// fifty a balance receipt.
#include "features/receipts/logic/balance_collection.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

QList<OrderModel> storedBills(int count) {
  QList<OrderModel> out;
  out.reserve(count);
  const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
  for (int i = 0; i < count; ++i) {
    OrderModel o;
    o.id = i + 1;
    o.orderNumber = QStringLiteral("INV-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    o.tokenNumber = QString::number(i % 200);
    o.createdAt = start.addSecs(qint64(i) * 90);
    o.specialInstructions =
        i % 50 == 0 ? QStringLiteral("BALANCE_DUE_RECEIPT|ORIG_INV:INV-%1|ORIG_ADV:400.0|ORIG_TOT:1000.0|PHONE:98|ORIG_DATE:x")
                          .arg(i, 5, 10, QLatin1Char('0'))
                    : QStringLiteral("PHONE:9845012345|TABLE:T2|ADVANCE:100.0");
    out << o;
  }
  return out;
}

void BM_BalanceAlreadyCollected(benchmark::State& state) {
  const QList<OrderModel> orders = storedBills(100000);
  for (auto _ : state) benchmark::DoNotOptimize(balanceAlreadyCollected(orders, QStringLiteral("INV-99999")));
}
BENCHMARK(BM_BalanceAlreadyCollected)->Unit(benchmark::kMillisecond);

void BM_NextBalanceReceiptNumberAndToken(benchmark::State& state) {
  const QList<OrderModel> orders = storedBills(100000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nextBalanceReceiptNumber(QStringLiteral("INV-00001"), orders));
    benchmark::DoNotOptimize(balanceTokenNumber(orders, QDate(2026, 3, 10)));
  }
}
BENCHMARK(BM_NextBalanceReceiptNumberAndToken)->Unit(benchmark::kMillisecond);

}  // namespace
