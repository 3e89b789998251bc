/*
 * Builds small lists of orders, settlement records and expenses in memory, passes them to
 * buildCreditBook with a fixed day, and compares the rows and totals that come back. No store,
 * clock or back end takes part, so each outcome follows from the arguments alone. Bills are tried
 * without records first, then with them, then expenses and the split by day. The search works on
 * rows that a build has produced, while the amount and phone helpers are called on plain values.
 */
#include "features/credits/logic/credit_book.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QDate kToday(2025, 5, 30);
// Both times are derived from kToday and must stay below it, because constants in one file are
// initialised in the order they are written.
const QDateTime kNoon(kToday, QTime(12, 0));
// Only 12 hours and 1 minute before kNoon but on another date, so a split by elapsed hours instead
// of by calendar day would show up.
const QDateTime kYesterdayLate(kToday.addDays(-1), QTime(23, 59));

// Fills only the fields below; status, tags and customer keep the model's defaults until a test
// sets them on its own copy.
OrderModel order(qint64 id, const QString& number, double total, const QString& mode,
                 const QDateTime& at = kNoon) {
  OrderModel o;
  o.id = id;
  o.orderNumber = number;
  o.total = total;
  o.paymentMode = mode;
  o.createdAt = at;
  return o;
}

// Open unless a status is passed. No order id is set, so such a record can be tied to a bill by
// its number only.
CreditSettlementModel record(qint64 id, const QString& number, double total, double settled,
                             const QString& status = QStringLiteral("Pending")) {
  CreditSettlementModel r;
  r.id = id;
  r.orderNumber = number;
  r.totalAmount = total;
  r.settledAmount = settled;
  r.status = status;
  r.createdAt = kNoon;
  return r;
}

// Names each row by its expense id, else its bill number, else CS_ and the record id, and keeps
// the row order so that comparisons check sorting too. A row with neither of the first two must
// have a record id, since that is dereferenced without a test.
QStringList keysOf(const CreditBook& b) {
  QStringList out;
  for (const CreditBookRow& r : b.rows)
    out << (r.expenseId ? *r.expenseId : r.billNo.isEmpty() ? "CS_" + QString::number(*r.creditSettlementId)
                                                          : r.billNo);
  return out;
}

TEST(CreditBook, OrdersAreListedOrCountedByStatusTagsAndMode) {
  // settled is expected both as the book's total and on the row; due is read only for cases that
  // list a row.
  struct Case {
    const char* label;
    OrderModel o;
    QStringList rows;
    double settled;
    double due = 100;
  };
  OrderModel cancelled = order(1, "B1", 100, "credit");
  cancelled.status = "CanCelled";
  OrderModel returned = order(1, "B1", 100, "Credit");
  returned.status = "RETURNED";
  OrderModel paidBack = order(1, "B1", 100, "Credit");
  paidBack.specialInstructions = "PHONE:99 | SETTLED_FROM_CREDIT:Cash";
  // Spaces and lower case around the mode still make it a credit bill; the 40 in the tag leaves 60
  // due.
  OrderModel partly = order(1, "B1", 100, " credit ");
  partly.specialInstructions = "PARTIAL_PAYMENT:₹40.0";
  // Two part payments as the order store writes them, leaving 0.005 owed.
  OrderModel paidInParts = order(1, "B1", 100, "Credit");
  paidInParts.specialInstructions = "PHONE:1 | PARTIAL_PAYMENT:₹60 via Cash on 2025-05-29 10:00:00 (Remaining: ₹40) | "
                                    "PARTIAL_PAYMENT:₹39.995 via UPI on 2025-05-30 09:00:00 (Remaining: ₹0)";
  // A settled tag carries no amount, so the whole total of 100 counts as settled. Part payments
  // are added as written: 60 + 39.995 stays 99.995 in the total and is not rounded up to 100, even
  // though the bill leaves the list.
  const QList<Case> cases{
      {"cancelled in mixed case", cancelled, {}, 0},
      {"returned", returned, {}, 0},
      {"settled tag without record", paidBack, {}, 100},
      {"partial tag leaves only the rest due", partly, {"B1"}, 40, 60},
      {"part payments within 0.01 of the total leave nothing due", paidInParts, {}, 99.995},
      {"cash without record", order(1, "B1", 100, "Cash"), {}, 0},
  };
  for (const Case& c : cases) {
    const CreditBook b = buildCreditBook({c.o}, {}, {}, {}, kToday);
    EXPECT_EQ(keysOf(b), c.rows) << c.label;
    EXPECT_NEAR(b.settledAmount, c.settled, 0.001) << c.label;
    if (!c.rows.isEmpty()) {
      EXPECT_DOUBLE_EQ(b.rows[0].amount, c.due) << c.label;
      EXPECT_DOUBLE_EQ(b.rows[0].settledAmount, c.settled) << c.label;
      EXPECT_DOUBLE_EQ(b.todaysCredit, c.due) << c.label;
    }
  }
}

TEST(CreditBook, SettlementRecordsDecideWhatIsStillOwed) {
  // A cash bill with an open record is listed with the record's due amount.
  OrderModel cash = order(5, "B5", 300, "Cash");
  // A customer id of "Walk-in" is shown as "Walk-in Customer", and the phone is the text between
  // its tag and the next bar, with the spaces trimmed.
  cash.customerId = "Walk-in";
  cash.specialInstructions = "PHONE: 98765 |X";
  CreditBook b = buildCreditBook({cash}, {record(50, "B5", 300, 150, "Partially Paid")}, {}, {}, kToday);
  ASSERT_EQ(b.rows.size(), 1);
  EXPECT_EQ(b.rows[0].amount, 150);
  EXPECT_EQ(b.rows[0].settledAmount, 150);
  EXPECT_EQ(b.rows[0].creditSettlementId, 50);
  EXPECT_EQ(b.rows[0].customerName, "Walk-in Customer");
  EXPECT_EQ(b.rows[0].customerPhone, "98765");
  // The 150 already paid counts as settled although the bill is still open, and the other 150
  // counts as today's credit.
  EXPECT_EQ(b.settledAmount, 150);
  EXPECT_EQ(b.todaysCredit, 150);

  // First settled, second open: the open one is used; two open: the first.
  b = buildCreditBook({order(5, "B5", 300, "Credit")},
                      {record(1, "B5", 300, 300, "Settled"), record(2, "B5", 300, 100)}, {}, {}, kToday);
  ASSERT_EQ(b.rows.size(), 1);
  EXPECT_EQ(b.rows[0].creditSettlementId, 2);
  b = buildCreditBook({order(5, "B5", 300, "Credit")}, {record(1, "B5", 300, 100), record(2, "B5", 300, 0)}, {},
                      {}, kToday);
  ASSERT_EQ(b.rows.size(), 1);
  EXPECT_EQ(b.rows[0].creditSettlementId, 1);

  // A record found by the order's id when the numbers differ.
  CreditSettlementModel byId = record(9, "", 80, 0);
  byId.orderId = 5;
  b = buildCreditBook({order(5, "B5", 80, "Credit")}, {byId}, {}, {}, kToday);
  EXPECT_EQ(keysOf(b), QStringList{"B5"});
  EXPECT_EQ(b.rows[0].creditSettlementId, 9);

  // Records whose bill is not among the orders; an empty number keys by id.
  b = buildCreditBook({}, {record(3, "B9", 200, 0), record(4, "", 70, 0), record(6, "B10", 50, 0, "SETTLED")}, {},
                      {}, kToday);
  // B10 gets no row because its status is compared without regard to case. Record 4 has no bill
  // number, so its key comes from its own id.
  EXPECT_EQ(keysOf(b), (QStringList{"B9", "CS_4"}));
  EXPECT_EQ(b.rows[1].type, CreditBookRow::Type::CreditSettlement);
  EXPECT_EQ(b.settledAmount, 50) << "a settled record with nothing settled counts its total";
}

TEST(CreditBook, CreditExpensesAndTheDaySplit) {
  // Lacks the two texts that the next expense has, so its row falls back to "Vendor Expense" and
  // "Supplies".
  const ExpenseModel credit("Credit", kNoon, QStringLiteral("x1"), {}, {}, 40);
  // Expense modes are matched exactly: lower case keeps this one out, whereas an order's mode may
  // be in any case.
  const ExpenseModel lower("credit", kNoon, QStringLiteral("x2"), "Milk", "Milk", 25);
  CreditBook b = buildCreditBook({}, {}, {credit, lower}, {}, kToday);
  ASSERT_EQ(keysOf(b), QStringList{"x1"});
  EXPECT_EQ(b.rows[0].customerName, "Vendor Expense");
  EXPECT_EQ(b.rows[0].products, "Supplies");
  // An id in the fourth argument marks the expense as paid back: its row goes and its 40 moves to
  // the settled total.
  b = buildCreditBook({}, {}, {credit}, {"x1"}, kToday);
  EXPECT_TRUE(b.rows.isEmpty());
  EXPECT_EQ(b.settledAmount, 40);

  b = buildCreditBook({order(1, "Y", 10, "Credit", kYesterdayLate), order(2, "T", 20, "Credit", kNoon),
                       order(3, "M", 40, "Credit", kNoon.addDays(1))},
                      {}, {}, {}, kToday);
  EXPECT_EQ(b.earlierCredit, 50) << "yesterday 23:59 and tomorrow both count as earlier";
  EXPECT_EQ(b.todaysCredit, 20);
  EXPECT_EQ(keysOf(b), (QStringList{"Y", "T", "M"})) << "oldest first";
}

TEST(CreditBook, SearchMatchesTrimmedTextInNamePhoneBillOrProducts) {
  QList<OrderModel> orders;
  // The numbers run from INV-000 to INV-006 while the ids start at 1, so INV-005 belongs to order
  // 6.
  for (int i = 0; i < 7; ++i) orders << order(i + 1, QString("INV-00%1").arg(i), 10, "Credit");
  orders[2].customerId = "Ravi";
  const CreditBook b = buildCreditBook(orders, {}, {}, {}, kToday);
  ASSERT_EQ(b.rows.size(), 7);
  EXPECT_EQ(searchCreditBook(b.rows, "  rav ").size(), 1);
  // Only the ends of the search text are trimmed; the space inside stays and matches nothing.
  EXPECT_EQ(searchCreditBook(b.rows, "00 5").size(), 0);
  EXPECT_EQ(searchCreditBook(b.rows, "v-005").size(), 1);
  // Text that is blank after trimming filters nothing out.
  EXPECT_EQ(searchCreditBook(b.rows, "   ").size(), 7);
}

TEST(CreditBook, AmountsKeepTheirPaiseAndDropOnlyAWholeFraction) {
  // Text has either two decimals or none: 70.8 becomes 70.80, while a whole 125 loses its
  // fraction.
  EXPECT_EQ(creditAmountText("₹", 149.6), "₹149.60");
  EXPECT_EQ(creditAmountText("₹", 70.8), "₹70.80");
  EXPECT_EQ(creditAmountText("$", 0.4), "$0.40");
  EXPECT_EQ(creditAmountText("₹", 125), "₹125");
  EXPECT_EQ(phoneTagOf(std::nullopt), "");
  // The phone tag is found behind another tag, and its value ends at the next bar.
  EXPECT_EQ(phoneTagOf(QStringLiteral("TABLE:4|PHONE: 123 |X")), "123");
}

}  // namespace
}  // namespace tallimor
