/*
 * Checks the rules that tell how much of a bill is paid, how its payment mode is shown, which
 * amount it is listed with and whether it is still pending. The answers come from the bill's mode,
 * status, tags and item lines, from the day it is viewed and, for credit, from separate settlement
 * records.
 */
#include "features/bills/logic/bill_payment.h"

#include <gtest/gtest.h>

using namespace tallimor;
using namespace tallimor::bills;

namespace {

const QDate kMar3(2025, 3, 3);

// The fixed id 7 and number 1001 are what the credit records below are matched against.
OrderModel bill(double total, QString mode, QString tags, QDate day = kMar3) {
  OrderModel b;
  b.id = 7;
  b.orderNumber = QStringLiteral("1001");
  b.total = total;
  b.paymentMode = mode;
  b.specialInstructions = tags;
  b.createdAt = QDateTime(day, QTime(10, 0));
  return b;
}

// The three expected amounts are the bill's total, what was received and what is still owed.
struct SummaryCase {
  const char* what;
  OrderModel bill;
  QDate viewed;
  BillPaymentSummary expected;
  QString mode;
};

TEST(BillPaymentRules, SummaryAndModeOfEachKindOfBill) {
  // The two payments add up to 200 + 300 = 500, which leaves 500 of the 1000 owed.
  const QString twoPartials = QStringLiteral(
      "Customer: Ravi | PARTIAL_PAYMENT:₹200 via Cash on 2025-03-03 10:00:00 (Remaining: ₹800) | "
      "PARTIAL_PAYMENT:₹300 via UPI on 2025-03-03 12:00:00 (Remaining: ₹500)");
  // Moves only the first payment to the next day. The summary then counts nothing as received,
  // although the second payment still carries the bill's own day.
  QString laterFirst = twoPartials;
  laterFirst.replace(QStringLiteral("on 2025-03-03 10"), QStringLiteral("on 2025-03-04 10"));
  OrderModel cancelled = bill(900, QStringLiteral("Cash"), QString());
  // Blanks and capitals in the status must not hide a cancellation, which leaves nothing received
  // and nothing owed.
  cancelled.status = QStringLiteral("  Cancelled ");
  const SummaryCase cases[] = {
      {"advance bill", bill(1200, "Cash", "ADVANCE:500"), kMar3, {1200, 500, 700}, "Cash"},
      {"advance bill after its balance came", bill(1200, "Cash", "ADVANCE:500|BALANCE_CLEARED"), kMar3,
       {1200, 500, 700}, "Cash"},
      {"advance not a number", bill(800, "Cash", "ADVANCE:abc"), kMar3, {800, 0, 800}, "Cash"},
      {"advance above the total", bill(800, "Cash", "ADVANCE:900"), kMar3, {800, 900, 0}, "Cash"},
      {"two part payments on the bill's day", bill(1000, "Credit", twoPartials), kMar3, {1000, 500, 500},
       "Credit (Partially Paid)"},
      {"first part payment on a later day", bill(1000, "Credit", laterFirst), kMar3, {1000, 0, 1000}, "Credit"},
      {"settled two days later, seen on its day",
       bill(1000, "Credit", "SETTLED_FROM_CREDIT:UPI | SETTLED_AT:2025-03-05 09:00:00"), kMar3, {1000, 0, 1000},
       "Credit"},
      {"settled two days later, seen from another day",
       bill(1000, "Credit", "SETTLED_FROM_CREDIT:UPI | SETTLED_AT:2025-03-05 09:00:00"), QDate(2025, 3, 5),
       {1000, 1000, 0}, "Credit (Credit Settled)"},
      {"settlement row, part paid", bill(300, "UPI (Credit Settlement)", "CREDIT_REPLICATED_SETTLED_PARTIAL|DUE:200.0"),
       kMar3, {300, 300, 0}, "UPI (Credit Partial)"},
      {"settlement row, full", bill(300, "UPI (credit settlement)", "CREDIT_REPLICATED_SETTLED_FULL"), kMar3,
       {300, 300, 0}, "UPI (Credit Settled)"},
      {"cancelled with blanks around its status", cancelled, kMar3, {900, 0, 0}, "Cash"},
      {"plain cash bill", bill(250, "  ", ""), kMar3, {250, 250, 0}, "Cash"},
      {"unpaid credit bill", bill(400, " credit ", ""), kMar3, {400, 0, 400}, "Credit"},
  };
  // Without settlement records, the amounts can come only from the bill itself.
  const SettlementLookups none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(orderPaymentSummary(c.bill, c.viewed, none), c.expected);
    // Takes the same viewed day as the summary, because the label changes with it: the bill
    // settled on 5 March is plain credit when seen on 3 March and settled when seen from the 5th.
    EXPECT_EQ(displayPaymentMode(c.bill, c.viewed), c.mode);
  }
}

TEST(BillPaymentRules, CreditRecordDecidesByNumberThenById) {
  // The blanks around the number must not prevent the match with 1001.
  CreditSettlementModel byNumber;
  byNumber.orderNumber = QStringLiteral(" 1001 ");
  byNumber.totalAmount = 1000;
  // Leaves 1000 - 999.995 = 0.005 open, less than a hundredth, so nothing is owed, yet the
  // received amount is reported unrounded.
  byNumber.settledAmount = 999.995;
  CreditSettlementModel byId;
  // Matches the bill by id alone, as its number differs. Given both records, the one matched by
  // number wins; given only this one, 1000 - 250 = 750 stays owed.
  byId.orderId = 7;
  byId.orderNumber = QStringLiteral("other");
  byId.totalAmount = 1000;
  byId.settledAmount = 250;
  const OrderModel credit = bill(1000, "Credit", "");

  // Within a hundredth counts as paid off.
  EXPECT_EQ(orderPaymentSummary(credit, QDate(2025, 1, 1), makeSettlementLookups({byNumber, byId})),
            (BillPaymentSummary{1000, 999.995, 0}));
  // Without a record under its number, the bill's id finds one.
  EXPECT_EQ(orderPaymentSummary(credit, QDate(2025, 1, 1), makeSettlementLookups({byId})),
            (BillPaymentSummary{1000, 250, 750}));
}

// An advance bill is listed with its advance, 500 and not 2000. An advance that is zero or
// unreadable falls back to the total.
TEST(BillPaymentRules, DisplayAmountSortsAdvanceBillsByTheirAdvance) {
  EXPECT_EQ(displayAmount(bill(2000, "Cash", "Customer: A | ADVANCE:500")), 500);
  EXPECT_EQ(displayAmount(bill(2000, "Cash", "ADVANCE:oops")), 2000);
  EXPECT_EQ(displayAmount(bill(2000, "Cash", "ADVANCE:0")), 2000);
  EXPECT_EQ(displayAmount(bill(1000, "Cash", "")), 1000);
}

// A bill with a pickup date is pending even when that date has passed. A cleared balance or a
// cancellation ends it, and unpaid credit is pending without a pickup.
TEST(BillPaymentRules, PendingFollowsPickupDatesAndUnpaidCredit) {
  const QString lastYear = QString::fromUtf8(R"([{"name":"Cake","pickupDate":"2024-02-01T00:00:00"}])");
  struct Case {
    const char* what;
    OrderModel bill;
    bool pending;
  };
  OrderModel withPickup = bill(500, "Cash", "");
  withPickup.itemsJson = lastYear;
  // Copied after the lines were set, so the two bills differ only in their tag.
  OrderModel clearedPickup = withPickup;
  clearedPickup.specialInstructions = QStringLiteral("BALANCE_CLEARED");
  OrderModel emptyPickup = bill(500, "Cash", "");
  emptyPickup.itemsJson = QString::fromUtf8(R"([{"name":"Cake","pickupDate":""}])");
  OrderModel brokenLines = bill(500, "Credit", "");
  // The bare 1 is valid JSON but no item line. The bill is still pending because it is unpaid
  // credit.
  brokenLines.itemsJson = QStringLiteral("[1, {\"pickupDate\":\"2025-01-01\"}]");
  OrderModel cancelledPickup = withPickup;
  cancelledPickup.status = QStringLiteral("Cancelled");
  const Case cases[] = {
      {"pickup date of last year", withPickup, true},
      {"same, balance cleared", clearedPickup, false},
      {"empty pickup date, cash", emptyPickup, false},
      {"credit with no pickup", bill(500, "Credit", ""), true},
      {"credit, balance cleared", bill(500, "Credit", "BALANCE_CLEARED"), false},
      {"unreadable lines leave it to the tags", brokenLines, true},
      {"cancelled", cancelledPickup, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isPending(c.bill), c.pending);
  }
}

}  // namespace
