// The text receipt of a long bill in a shop with a long history: the
// customer's credit over every order and settlement, the day's token, and the
// text itself, as one print gathers and builds them.
#include "credit_history.h"
#include "features/receipts/logic/web_receipt.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

WebReceiptArgs longBill() {
  WebReceiptArgs b;
  b.items = bench::longBillLines(200);
  b.orderNumber = QStringLiteral("ZT-17");
  b.paymentMode = QStringLiteral("Credit");
  b.customerName = QStringLiteral("Customer 40");
  b.customerPhone = QStringLiteral("+91 98 10000040");
  b.grandTotal = 12345;
  return b;
}

void BM_WebReceiptLongBill(benchmark::State& state) {
  const QDateTime now(QDate(2026, 12, 14), QTime(14, 35));
  // The history ends at the moment of printing, so the day's token has a full day to count.
  const bench::CreditHistory history = bench::creditHistory(now.addSecs(-60LL * 99999));
  WebReceiptInput in;
  in.bill = longBill();
  in.currentGrandTotal = in.bill.grandTotal;
  in.receipt.taxReceiptTemplate = QStringLiteral("advance");
  in.enableGst = true;
  in.taxSettings = QStringLiteral("CGST & SGST (5%)");
  in.orders = history.orders;
  in.now = now;
  for (auto _ : state) {
    in.credit = getCustomerCreditSummary(in.bill.customerName, in.bill.orderNumber, in.bill.paymentMode,
                                         in.bill.customerPhone, in.currentGrandTotal, in.orders, history.settlements);
    benchmark::DoNotOptimize(buildWebThermalReceipt(in));
  }
}
BENCHMARK(BM_WebReceiptLongBill)->Unit(benchmark::kMillisecond);

}  // namespace
