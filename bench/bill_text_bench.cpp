// The receipt screen rebuilds the shared bill text and the kitchen ticket rows
// on every refresh: a long bill must still cost next to nothing.
#include "credit_history.h"
#include "features/receipts/logic/bill_text.h"
#include "features/receipts/logic/kot_card_model.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

ReceiptArgs longBill() {
  ReceiptArgs a;
  a.items = bench::longBillLines(100);
  for (int i = 0; i < a.items.size(); ++i) {
    CartItem& c = a.items[i];
    c.name = QStringLiteral("Item number %1 (10% OFF)").arg(i);
    if (i % 7 == 0) c.selectedModifier = QStringLiteral("Extra cheese");
    c.modifierPrice = i % 7 == 0 ? 15 : 0;
    a.subtotal += c.price * double(c.quantity);
  }
  // Has to follow the loop, which sums the subtotal: 1,000 there gives 1,100 here.
  a.grandTotal = a.subtotal * 1.1;
  a.orderNumber = QStringLiteral("INV-0100");
  a.customerName = QStringLiteral("Asha");
  return a;
}

void BM_BillTextOfAHundredLines(benchmark::State& state) {
  BillTextInput in;
  in.args = longBill();
  in.currentGrandTotal = in.args.grandTotal;
  in.enableGst = true;
  in.taxSettings = QStringLiteral("CGST & SGST (5%)");
  ReceiptBuildContext c;
  // A fixed moment instead of the current time keeps the input the same from run to run.
  c.now = QDateTime(QDate(2026, 12, 14), QTime(20, 15));
  c.orderBy = QStringLiteral("name");
  c.currentGrandTotal = in.currentGrandTotal;
  for (auto _ : state) {
    // The values are worked out again inside the loop, so each round times both steps: deriving
    // them from the bill and building the text from them.
    in.values = receiptBuildValues(in.args, c);
    benchmark::DoNotOptimize(buildBillText(in));
  }
}
BENCHMARK(BM_BillTextOfAHundredLines)->Unit(benchmark::kMicrosecond);

void BM_KitchenTicketRowsOfAHundredLines(benchmark::State& state) {
  KotCardInput in;
  // The bill is built once, before the timing starts.
  in.items = longBill().items;
  in.dateLine = QStringLiteral("14-12-26 8:15 PM");
  in.orderNumber = QStringLiteral("INV-0100");
  for (auto _ : state) benchmark::DoNotOptimize(kotCardRows(in));
}
BENCHMARK(BM_KitchenTicketRowsOfAHundredLines)->Unit(benchmark::kMicrosecond);

}  // namespace
