// The on-screen receipt: building the card's model of a long bill over a busy
// shop's history (credit summary and token scan included), and the refresh
// that finds nothing changed.
#include "credit_history.h"
#include "features/receipts/logic/receipt_preview_model.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(14, 35));

struct LongBill {
  ReceiptArgs args;
  ReceiptPreviewInputs in;

  LongBill() {
    const bench::CreditHistory history = bench::creditHistory(kNow.addDays(-69));
    args.items = bench::longBillLines(100);
    args.orderNumber = QStringLiteral("ZT-99000");
    args.paymentMode = QStringLiteral("Credit");
    args.customerName = QStringLiteral("Customer 0");
    args.customerPhone = QStringLiteral("+91 98 10000000");
    args.grandTotal = args.subtotal = 12345;
    in.args = &args;
    in.orders = history.orders;
    in.settlements = history.settlements;
    in.business.enableGst = true;
    in.business.taxSettings = QStringLiteral("CGST & SGST (5%)");
    in.receipt.taxReceiptTemplate = QStringLiteral("advance");
    in.context.now = kNow;
    in.context.orderBy = in.receipt.orderBy;
    in.context.currentGrandTotal = args.grandTotal;
  }
};

void BM_PreviewModelOfALongBill(benchmark::State& state) {
  const LongBill bill;
  for (auto _ : state) benchmark::DoNotOptimize(buildReceiptPreviewModel(bill.in));
}
BENCHMARK(BM_PreviewModelOfALongBill)->Unit(benchmark::kMillisecond);

void BM_PreviewRefreshWithNothingChanged(benchmark::State& state) {
  const LongBill bill;
  ReceiptPreviewMemo memo;
  memo.model(bill.in);
  // As the screen asks on every refresh: fresh inputs, each list the store's own.
  for (auto _ : state) {
    ReceiptPreviewInputs in = bill.in;
    benchmark::DoNotOptimize(memo.model(in).rows.size());
  }
  if (memo.builds() != 1) state.SkipWithError("the memo rebuilt the model");
}
BENCHMARK(BM_PreviewRefreshWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
