/*
 * Turns hand-made bills and settlement rows into receipt arguments and checks the amounts, contact
 * details and flags a receipt opens with. Tags in specialInstructions drive most cases: they can
 * stand in for the bill's own amounts, supply an advance or an address, or mark a row as a part
 * settlement. The last test passes the arguments on to a lookup over stored bills, where a
 * settlement row must find nothing and the bill it came from must find itself.
 */
#include "features/bills/logic/bill_receipt_args.h"

#include "features/bills/logic/bills_list.h"
#include "features/receipts/logic/receipt_actions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallimor;
using namespace tallimor::bills;

namespace {

TEST(BillReceiptArgs, BalanceReceiptShowsTheOriginalBillLessTheInstantOffer) {
  OrderModel b;
  b.id = 77;
  b.orderNumber = QStringLiteral("B-5");
  b.customerId = QStringLiteral("Asha");
  b.customerPhone = QStringLiteral("111");
  b.subtotal = 700;
  b.total = 700;
  b.advancePayment = 100;
  // The tags win over the columns set above: ORIG_TOT gives 1200 in place of 700, and ORIG_ADV
  // gives 500 in place of 100. INSTANT_OFFER then comes off the original total, 1200 - 50 = 1150.
  // Of the two PHONE tags the later one, 98451, is used, not the column's 111.
  b.specialInstructions = QStringLiteral(
      "BALANCE_DUE_RECEIPT | ORIG_ADV:500 | ORIG_TOT:1200 | PHONE: 98450 | PHONE:98451 | INSTANT_OFFER:50 | "
      "PERCENT:4 | DELIVERY_ADDRESS: 4 Lake Rd | PARTY_HALL_TEXT:Hall A");
  b.itemsSummary = QStringLiteral("1x Cake");
  const ReceiptArgs args = billReceiptArgs(b, {});
  EXPECT_TRUE(args.isFromHistory);
  EXPECT_TRUE(args.isBalanceReceipt);
  EXPECT_EQ(args.subtotal, 1200);
  EXPECT_EQ(args.grandTotal, 1150);
  EXPECT_EQ(args.advancePaid, 500.0);
  EXPECT_EQ(args.customerPhone, "98451");
  EXPECT_EQ(args.customerAddress, "4 Lake Rd");
  EXPECT_EQ(args.partyHallText, "Hall A");
  // No cash amount was set on the bill, so the receipt shows the 700 on this row, not the original
  // 1150.
  EXPECT_EQ(args.cashReceived, 700);
  EXPECT_EQ(args.paymentMode, "Cash");
  EXPECT_EQ(args.orderId, 77);
  ASSERT_EQ(args.items.size(), 1);
  EXPECT_EQ(args.items[0].name, "Cake");
}

// A reopened bill reads as it did when sold: its time, its tax and discount
// (the instant offer stays in the tags, shown from there), and the cash
// tendered with the change, which an exact or untyped payment has none of.
TEST(BillReceiptArgs, AReopenedBillKeepsItsSaleTimeTaxDiscountAndChange) {
  struct Case {
    const char* what;
    const char* mode;
    double cash;
    bool cashShown;
  };
  // The total before the instant discount is 562.59 - 56.26 + 101.27 = 607.60, and 10 less is the
  // 597.60 stored. A cash amount equal to either figure counts as nothing typed, so just the 1000
  // in cash is shown as tendered.
  const Case cases[] = {
      {"1000 tendered for 607.60", "Cash", 1000, true},
      {"nothing typed: the total stored", "Cash", 597.60, false},
      {"nothing typed, 10 off later: the total before it stored", "Cash", 607.60, false},
      {"not cash", "UPI", 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrderModel b;
    b.id = 5;
    b.orderNumber = QStringLiteral("ZT-EST004");
    b.subtotal = 562.59;
    b.discount = 66.26;  // 56.26 of the offer + 10 of an instant discount
    b.gst = 101.27;
    b.total = 597.60;
    b.cashReceived = c.cash;
    b.paymentMode = QString::fromLatin1(c.mode);
    b.specialInstructions = QStringLiteral("INSTANT_OFFER:10|PERCENT:1.65");
    b.createdAt = QDateTime(QDate(2026, 12, 14), QTime(2, 2));
    const ReceiptArgs args = billReceiptArgs(b, {});
    EXPECT_EQ(args.soldAt, b.createdAt);
    EXPECT_EQ(std::llround(args.gst * 100), 10127);
    // The stored discount of 66.26 still holds the 10 of the INSTANT_OFFER tag, which must come
    // out, or the receipt would show it twice.
    EXPECT_EQ(std::llround(args.discount * 100), 5626);
    EXPECT_EQ(args.isCashEntered, c.cashShown);
    // The stored cash is passed on in every case; isCashEntered alone tells whether it was
    // tendered.
    EXPECT_EQ(args.cashReceived, c.cash);
  }
}

TEST(BillReceiptArgs, PlainBillKeepsItsOwnAmounts) {
  OrderModel b;
  b.id = 3;
  b.orderNumber = QStringLiteral("42");
  b.subtotal = 90;
  b.total = 100;
  b.cashReceived = 200;
  b.splitUpiAmount = 20;
  b.paymentMode = QStringLiteral("Split");
  b.customerPhone = QStringLiteral("");
  // Without the balance tag the INSTANT_OFFER is not taken off, so the total stays 100, but
  // ADVANCE is still read as 40.
  b.specialInstructions = QStringLiteral("ADVANCE:40|INSTANT_OFFER:10");
  const ReceiptArgs args = billReceiptArgs(b, {});
  EXPECT_FALSE(args.isBalanceReceipt);
  EXPECT_EQ(args.subtotal, 90);
  EXPECT_EQ(args.grandTotal, 100);
  EXPECT_EQ(args.cashReceived, 200);
  EXPECT_EQ(args.upiAmount, 20);
  EXPECT_EQ(args.advancePaid, 40.0);
  // An empty phone text becomes no phone at all, not an empty value.
  EXPECT_FALSE(args.customerPhone);
}

TEST(BillReceiptArgs, PartSettlementOpensAsBalanceReceipt) {
  OrderModel row;
  row.id = -100004;
  row.orderNumber = QStringLiteral("1001 (Settlement)");
  row.total = 300;
  row.subtotal = 500;
  row.paymentMode = QStringLiteral("UPI (Credit Settlement)");
  row.specialInstructions = QStringLiteral("CREDIT_REPLICATED_SETTLED_PARTIAL|DUE:200.0");
  EXPECT_TRUE(settlementReceiptArgs(row, {}).isBalanceReceipt);
  // The row stores no cash of its own, so the 300 paid is taken from its total; the subtotal holds
  // the whole 500.
  EXPECT_EQ(settlementReceiptArgs(row, {}).cashReceived, 300);
  row.specialInstructions = QStringLiteral("CREDIT_REPLICATED_SETTLED_FULL");
  EXPECT_FALSE(settlementReceiptArgs(row, {}).isBalanceReceipt);
}

// Credit bill 77 of 1000 with 300 of it settled today: the settlement row
// carries the bill's id for the view, but whichever way its receipt opens it
// must find no stored bill to discount, return, delete or edit.
TEST(BillReceiptArgs, SettlementReceiptStandsForNoStoredBill) {
  OrderModel bill;
  bill.id = 77;
  bill.orderNumber = QStringLiteral("INV-77");
  bill.total = bill.subtotal = 1000;
  bill.paymentMode = QStringLiteral("Credit");
  bill.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
  CreditSettlementModel s;
  s.id = 5;
  s.orderId = 77;
  s.orderNumber = QStringLiteral("INV-77");
  s.totalAmount = 1000;
  s.settledAmount = 300;
  s.settledAt = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
  s.createdAt = bill.createdAt;
  const OrderModel row = settlementRowFromSettlement(s, &bill);
  const QList<OrderModel> store{bill};
  // Both ways of building the arguments are tried, since a settlement row can be opened through
  // either.
  for (const ReceiptArgs& args : {settlementReceiptArgs(row, {}), billReceiptArgs(row, {})}) {
    EXPECT_TRUE(args.readOnly);
    EXPECT_FALSE(args.orderId);
    EXPECT_FALSE(storedOrderFor(store, args));
    // No balance is open from here, though 1000 - 300 = 700 of the bill is still owed.
    EXPECT_FALSE(balanceDueOpen(args));
  }
  // The bill's own receipt still reaches it.
  const ReceiptArgs own = billReceiptArgs(bill, {});
  EXPECT_FALSE(own.readOnly);
  ASSERT_TRUE(storedOrderFor(store, own));
  EXPECT_EQ(storedOrderFor(store, own)->id, 77);
}

}  // namespace
