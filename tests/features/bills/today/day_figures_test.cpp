/*
 * Checks the figures that computeDayFigures derives for one fixed day: sales split into cash and
 * digital, counts, outstanding credit, best seller, expenses and the cash the drawer should hold.
 * Most tests build orders with small helpers, put them with other lists into a DayInputs through
 * figuresOf, and compare the returned DayFigures with amounts worked out by hand. Orders travel as
 * a pointer that may stay unset, while repayments, credit bills and expenses are plain lists. The
 * last test looks only at how dayMoneyText prints an amount.
 */
#include "features/bills/today/day_figures.h"

#include "core/providers/settings_fields.h"
#include "features/bills/today/day_cash.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The day the figures are asked for. Other dates are offsets from it, except the literal ones
// inside the PARTIAL_PAYMENT tags.
const QDate kDay(2026, 3, 10);

// Noon by default, so that a moment lies far from midnight and belongs clearly to its day.
QDateTime at(const QDate& d, int hour = 12) { return QDateTime(d, QTime(hour, 0)); }

// The defaults give a completed bill of kDay. A mode of std::nullopt stands for a bill with no
// mode recorded, which is a different case from a blank text.
OrderModel bill(const QString& number, double total, std::optional<QString> mode, QString tags = {},
                QString status = QStringLiteral("Completed"), QDate day = kDay) {
  OrderModel o;
  static qint64 nextId = 1;
  // Ids run on across all tests of the process, so their values depend on which tests ran before.
  // A test that matches by id has to set it itself.
  o.id = nextId++;
  o.orderNumber = number;
  o.total = total;
  o.paymentMode = std::move(mode);
  // Left untouched without tags, so that a plain bill keeps the field's own default instead of an
  // empty text.
  if (!tags.isEmpty()) o.specialInstructions = tags;
  o.status = std::move(status);
  o.createdAt = at(day);
  return o;
}

// Only the address of the list is stored. That is enough even for a list written in the call
// itself, because such a temporary lives until the whole expression has ended. The inputs come by
// value, so the caller's copy never gets the pointer.
DayFigures figuresOf(const QList<OrderModel>& orders, DayInputs in = {}) {
  in.orders = &orders;
  return computeDayFigures(kDay, in);
}

// The counts are added into one check, which shows each of them to be 0 as long as none is
// negative. A zero amount prints as a bare "0" without decimals.
TEST(DayFigures, NothingRecordedShowsZeroEverywhere) {
  const DayFigures f = figuresOf({});
  EXPECT_EQ(dayMoneyText(f.todaysSales()), activeCurrencySymbol + "0");
  EXPECT_EQ(dayMoneyText(f.creditAmount), activeCurrencySymbol + "0");
  EXPECT_EQ(f.billCount + f.ordersCount + f.pendingCount + f.customersCount, 0);
  EXPECT_EQ(f.netCash(), 0);
}

// The expected values for a day with this single order. The value in orders is checked against
// both ordersCount and billCount, which agree here because there are no repayments or credit bills
// to add to the latter.
struct OneBillCase {
  const char* name;
  OrderModel order;
  double cash, digital;
  int orders, pending;
  double credit;
};

// The mode chooses the side and the tags change the amount. A cash bill of 1200 with ADVANCE:500
// brings in 500 and stays pending; BALANCE_CLEARED ends the pending state but still leaves the
// day's cash at 500, not 1200. A credit bill counts as pending even once its tag says it is
// settled, though it then owes 0. Status and mode are compared without regard to case or
// surrounding spaces.
TEST(DayFigures, OneBillOfTheDayGoesWhereItsModeAndTagsSay) {
  const OneBillCase cases[] = {
      {"split pay halves", bill("B1", 101, "Split Pay"), 50.5, 50.5, 1, 0, 0},
      {"short split halves", bill("B1", 80, " split "), 40, 40, 1, 0, 0},
      {"advance counts only the advance", bill("B1", 1200, "Cash", "ADVANCE:500|PHONE:1"), 500, 0, 1, 1, 0},
      {"unreadable advance adds nothing", bill("B1", 1200, "Cash", "ADVANCE:abc|PHONE:1"), 0, 0, 1, 1, 0},
      {"non-finite advance adds nothing", bill("B1", 1200, "Cash", "ADVANCE:nan|PHONE:1"), 0, 0, 1, 1, 0},
      {"advance ends at white space", bill("B1", 1200, "UPI", "ADVANCE:300 later"), 0, 300, 1, 1, 0},
      {"collected advance no longer pending", bill("B1", 1200, "Cash", "ADVANCE:500|BALANCE_CLEARED"), 500, 0, 1, 0,
       0},
      {"plain cash bill", bill("B1", 1200, "Cash"), 1200, 0, 1, 0, 0},
      {"no mode is cash", bill("B1", 70, std::nullopt), 70, 0, 1, 0, 0},
      {"mode is trimmed and lower-cased", bill("B1", 70, "  CASH "), 70, 0, 1, 0, 0},
      {"card is digital", bill("B1", 70, "Card"), 0, 70, 1, 0, 0},
      // Its money came in at the refill: the sale is a bill, not money received.
      {"a wallet sale is no money received", bill("B1", 70.80, "Wallet"), 0, 0, 1, 0, 0},
      {"online awaiting acceptance is nowhere", bill("ONL-7", 90, "UPI", {}, "pending_acceptance"), 0, 0, 0, 0, 0},
      {"online completed counts", bill("ONL-7", 90, "UPI", {}, "Completed"), 0, 90, 1, 0, 0},
      {"cancelled is nowhere", bill("B1", 90, "Cash", {}, " Cancelled "), 0, 0, 0, 0, 0},
      {"held is nowhere", bill("B1", 90, "Cash", {}, "hold"), 0, 0, 0, 0, 0},
      {"credit bill owes its total", bill("B1", 300, "Credit"), 0, 0, 1, 1, 300},
      {"settled credit bill owes nothing", bill("B1", 300, "Credit", "SETTLED_FROM_CREDIT:Cash"), 0, 0, 1, 1, 0},
      {"settled from credit adds no sale", bill("B1", 300, "Cash", "SETTLED_FROM_CREDIT:Cash"), 0, 0, 1, 0, 0},
  };
  for (const OneBillCase& c : cases) {
    // Names the row in a failure message; the EXPECT checks do not stop the loop, so the remaining
    // rows still run.
    SCOPED_TRACE(c.name);
    const DayFigures f = figuresOf({c.order});
    EXPECT_DOUBLE_EQ(f.cashSales, c.cash);
    EXPECT_DOUBLE_EQ(f.digitalSales, c.digital);
    EXPECT_EQ(f.ordersCount, c.orders);
    EXPECT_EQ(f.billCount, c.orders);
    EXPECT_EQ(f.pendingCount, c.pending);
    EXPECT_DOUBLE_EQ(f.creditAmount, c.credit);
  }
}

// Sales and counts take orders of kDay only, neither earlier nor later ones, while a credit bill
// keeps being owed however old it is.
TEST(DayFigures, OtherDaysCountOnlyInCredit) {
  const QDate before = kDay.addDays(-3);
  const QList<OrderModel> orders{
      bill("A1", 500, "Cash", "ADVANCE:100", "Completed", before),
      bill("A2", 250, "Credit", {}, "Completed", before),
      bill("A3", 400, "Cash", "ADVANCE:100|BALANCE_CLEARED", "Completed", before),
      bill("A4", 999, "Cash", {}, "Completed", kDay.addDays(1)),
  };
  const DayFigures f = figuresOf(orders);
  // Two older bills are still open: the credit says so, the day's count does not.
  EXPECT_EQ(f.pendingCount, 0);
  // Only A2 was sold on credit. The 400 still open on A1 is the rest of an advance order and is
  // not part of the credit figure.
  EXPECT_DOUBLE_EQ(f.creditAmount, 250);
  EXPECT_EQ(f.ordersCount, 0);
  EXPECT_DOUBLE_EQ(f.todaysSales(), 0);
}

// Bills 1 and 2 carry no customer and count together as one walk-in, Asha is the second customer,
// and Ravi drops out because his only bill is cancelled: 2 in all.
TEST(DayFigures, DistinctCustomersWithWalkInsAsOne) {
  QList<OrderModel> orders{bill("1", 10, "Cash"), bill("2", 10, "Cash"), bill("3", 10, "Cash"),
                           bill("4", 10, "Cash", {}, "Cancelled")};
  orders[2].customerId = QStringLiteral("Asha");
  orders[3].customerId = QStringLiteral("Ravi");
  EXPECT_EQ(figuresOf(orders).customersCount, 2);
}

// Money received for older credit joins the day's sales. Cash is the sale of 100, the 120 of C2
// and half of C4's 80, so 260; digital is the repayment of 200 and the other half of C4, so 240.
// C1 must add nothing, since its repayment already brought in the same 200, and the records dated
// yesterday fall out.
TEST(DayFigures, RepaymentOfTheDayCountsOnceAgainstItsCreditBill) {
  CreditPaymentTransactionModel repaid;
  repaid.orderNumber = QStringLiteral("C1");
  repaid.amountPaid = 200;
  repaid.paymentMode = QStringLiteral("UPI");
  repaid.paymentDate = at(kDay, 9);
  // Copied once the repayment is complete, so the two differ in nothing but their date.
  CreditPaymentTransactionModel yesterday = repaid;
  yesterday.paymentDate = at(kDay.addDays(-1));

  CreditSettlementModel c1;  // the same bill, settled today: already counted by its repayment
  c1.orderNumber = QStringLiteral("C1");
  c1.totalAmount = 200;
  c1.settledAmount = 200;
  c1.settledAt = at(kDay, 9);
  CreditSettlementModel c2;  // part paid today in cash, no repayment record
  c2.orderNumber = QStringLiteral("C2");
  c2.totalAmount = 500;
  c2.settledAmount = 120;
  c2.settledAt = at(kDay, 15);
  CreditSettlementModel c3 = c2;  // settled in full yesterday
  c3.orderNumber = QStringLiteral("C3");
  c3.settledAmount = 500;
  c3.settledPaymentMode = QStringLiteral("Card");
  c3.settledAt = at(kDay.addDays(-1));
  CreditSettlementModel c4;  // marked settled with nothing recorded: the total came in
  c4.orderNumber = QStringLiteral("C4");
  c4.totalAmount = 80;
  c4.status = QStringLiteral("SETTLED");
  // A settlement in this mode is halved like a bill without a UPI part: the 80 becomes 40 cash and
  // 40 digital.
  c4.settledPaymentMode = QStringLiteral("Split Pay");
  c4.settledAt = at(kDay, 18);

  DayInputs in;
  in.repayments = {repaid, yesterday};
  in.creditBills = {c1, c2, c3, c4};
  const DayFigures f = figuresOf({bill("B1", 100, "Cash")}, in);
  EXPECT_DOUBLE_EQ(f.cashSales, 100 + 120 + 40);
  EXPECT_DOUBLE_EQ(f.digitalSales, 200 + 40);
  // Repayments and settlements raise only billCount: one order, one repayment and the two
  // settlements C2 and C4 make 4.
  EXPECT_EQ(f.ordersCount, 1);
  EXPECT_EQ(f.billCount, 1 + 1 + 2);
}

// Each term of the sum is one source. N1 owes 1000 - 400 = 600, the bill with id 42 owes 0 because
// half a cent is within the tolerance, and N3 owes its full 300. N4 is cancelled, N5 owes 500 -
// 200 - 100 = 200, N6 is paid off, and the open credit expense e1 adds 60, which makes 1160.
TEST(DayFigures, OutstandingCreditFollowsTheCreditBillFoundByNumberThenId) {
  // N5 and N6 have no record: their own part payments are what has been paid.
  QList<OrderModel> orders{bill("N1", 1000, "Credit"), bill("", 700, "credit"), bill("N3", 300, "Credit"),
                           bill("N4", 50, "Credit", {}, "Cancelled"),
                           bill("N5", 500, "Credit",
                                "PARTIAL_PAYMENT:₹200 via Cash on 2026-03-01 10:00:00 (Remaining: ₹300) | "
                                "PARTIAL_PAYMENT:₹100 via UPI on 2026-03-02 10:00:00 (Remaining: ₹200)"),
                           bill("N6", 80, "Credit", "PARTIAL_PAYMENT:₹80 via Cash on 2026-03-03 10:00:00")};
  // This bill has no number, so its credit record can be found only by the id.
  orders[1].id = 42;
  CreditSettlementModel byNumber;
  byNumber.orderNumber = QStringLiteral("N1");
  byNumber.totalAmount = 1000;
  byNumber.settledAmount = 400;
  CreditSettlementModel byId;
  byId.orderId = 42;
  byId.totalAmount = 700;
  byId.settledAmount = 699.995;  // paid to within the tolerance
  DayInputs in;
  in.creditBills = {byNumber, byId};
  in.expenses = {{QStringLiteral("e1"), 60, QStringLiteral("Credit"), at(kDay.addDays(-10))},
                 {QStringLiteral("e2"), 35, QStringLiteral("Credit"), at(kDay)}};
  // Takes e2 out of the credit although its mode still reads Credit; e1 stays in whatever its age.
  in.settledCreditIds = {QStringLiteral("e2")};
  EXPECT_DOUBLE_EQ(figuresOf(orders, in).creditAmount, 600 + 0 + 300 + 200 + 0 + 60);
}

// Unlike bill modes, expense modes are neither trimmed nor lower-cased. "cash" is therefore not
// "Cash" and its 10 lands in digital beside the 40 of UPI. The Split Pay and Credit expenses are
// in neither part, so the total is 100 + 50 = 150, and expense 6 belongs to the day before.
TEST(DayFigures, ExpenseModesAreComparedExactly) {
  DayInputs in;
  in.expenses = {
      {"1", 100, "Cash", at(kDay)},         {"2", 40, "UPI", at(kDay)},
      {"3", 70, "Split Pay", at(kDay)},     {"4", 25, "Credit", at(kDay)},
      {"5", 10, "cash", at(kDay)},          {"6", 1000, "Cash", at(kDay.addDays(-1))},
  };
  const DayFigures f = figuresOf({bill("B1", 500, "Cash")}, in);
  EXPECT_DOUBLE_EQ(f.cashExpenses, 100);
  EXPECT_DOUBLE_EQ(f.digitalExpenses, 40 + 10);
  EXPECT_DOUBLE_EQ(f.expensesTotal(), 150);
  EXPECT_DOUBLE_EQ(f.netCash(), 400);
  // No digital sales came in, so the 50 of digital expenses takes the figure below zero; it is not
  // held at 0.
  EXPECT_DOUBLE_EQ(f.netDigital(), -50);
  EXPECT_EQ(f.expectedCash(0), f.netCash());
}

// No UPI part and a UPI part of 0 are different inputs: the first halves the bill, the second
// makes it all cash.
OrderModel split(double total, std::optional<double> upi, QDate day = kDay) {
  OrderModel o = bill("S1", total, "Split Pay", {}, "Completed", day);
  o.splitUpiAmount = upi;
  return o;
}

// A UPI part is held to the amount received, so 1200 on a bill of 1000 gives 1000 digital and no
// cash. A negative part counts as absent and the bill is halved. Halving 100.01 leaves the odd
// cent with cash, 50.01 against 50.
TEST(DayFigures, SplitPayGoesByItsUpiPartAndHalvesOnlyWithoutOne) {
  const struct {
    const char* name;
    OrderModel order;
    double cash, digital;
  } cases[] = {
      {"upi part of 800", split(1000, 800), 200, 800},
      {"all upi", split(1000, 1000), 0, 1000},
      {"no upi part named", split(1000, 0), 1000, 0},
      {"without a upi part", split(1000, std::nullopt), 500, 500},
      {"odd cent of a halved bill", split(100.01, std::nullopt), 50.01, 50},
      {"upi part above the amount", split(1000, 1200), 0, 1000},
      {"negative upi part is none", split(1000, -5), 500, 500},
      {"advance split by its upi part", [] {
         // The UPI part is taken from the advance of 500, not from the total of 1200: 300 digital
         // leaves 200 cash.
         OrderModel o = split(1200, 300);
         o.specialInstructions = QStringLiteral("ADVANCE:500|PHONE:1");
         return o;
       }(), 200, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second bill is plain cash, so every row also shows that the split part adds to other
    // sales instead of replacing them.
    const DayFigures f = figuresOf({c.order, bill("C1", 1000, "Cash")});
    EXPECT_DOUBLE_EQ(f.cashSales, c.cash + 1000);
    EXPECT_DOUBLE_EQ(f.digitalSales, c.digital);
  }
}

// The drawer holds the float it opened with and the day's net cash; sums are
// exact to the cent however many small amounts make them.
TEST(DayFigures, ExpectedCashIsTheFloatAndTheNetCashToTheCent) {
  // The difference is the counted cash less the expected cash, so a short drawer is negative: 1200
  // - 1500 = -300. A single cent is already enough for the warning.
  const struct {
    const char* name;
    QList<OrderModel> sales;
    double opening, counted, expected, difference;
    bool warn;
  } cases[] = {
      {"float and a sale, counted right", {bill("B1", 1000, "Cash")}, 500, 1500, 1500, 0, false},
      {"float and a sale, 300 short", {bill("B1", 1000, "Cash")}, 500, 1200, 1500, -300, true},
      {"0.10 + 0.20 counted 0.30", {bill("B1", 0.10, "Cash"), bill("B2", 0.20, "Cash")}, 0, 0.30, 0.30, 0, false},
      {"0.10 + 0.20 counted 0.31", {bill("B1", 0.10, "Cash"), bill("B2", 0.20, "Cash")}, 0, 0.31, 0.30, 0.01, true},
      {"a float of 500.50 alone", {}, 500.50, 500.50, 500.50, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DayFigures f = figuresOf(c.sales);
    // Compared exactly on purpose. Adding 0.10 and 0.20 as doubles gives slightly more than 0.30,
    // so a plain running sum would fail here.
    EXPECT_EQ(f.expectedCash(c.opening), c.expected);
    EXPECT_EQ(f.cashDifference(c.counted, c.opening), c.difference);
    EXPECT_EQ(closeNeedsWarning(f.cashDifference(c.counted, c.opening)), c.warn);
  }
  // A thousand sales of 0.10 make 100 exactly.
  QList<OrderModel> dimes;
  // Adding 0.10 a thousand times as a double drifts away from 100, which the exact comparisons
  // below would show.
  for (int i = 0; i < 1000; ++i) dimes << bill(QString::number(i), 0.10, "Cash");
  EXPECT_EQ(figuresOf(dimes).cashSales, 100.0);
  EXPECT_EQ(figuresOf(dimes).cashDifference(100, 0), 0.0);
}

// The summary is a text such as "2x Tea, 1x Bun", from which the quantities per item are read.
OrderModel withLines(const QString& number, const QString& summary, QString status = QStringLiteral("Completed"),
                     QDate day = kDay) {
  OrderModel o = bill(number, 100, "Cash", {}, status, day);
  o.itemsSummary = summary;
  return o;
}

// Quantities are added over all bills of the day: Tea reaches 2 + 2 = 4 against 1 + 2 = 3 for Bun.
// On a tie the name that sorts first wins, not the one listed first, and "-" stands for a day with
// no lines.
TEST(DayFigures, BestSellerIsTheDaysLargestQuantityTiesByName) {
  const struct {
    const char* name;
    QList<OrderModel> orders;
    const char* best;
  } cases[] = {
      {"no bills", {}, "-"},
      {"bills without lines", {bill("B1", 50, "Cash")}, "-"},
      {"largest quantity over bills",
       {withLines("B1", "2x Tea, 1x Bun"), withLines("B2", "2x Bun"), withLines("B3", "2x Tea")},
       "Tea"},
      {"a tie goes to the first name", {withLines("B1", "2x Tea, 2x Bun")}, "Bun"},
      {"cancelled and other days do not count",
       {withLines("B1", "1x Tea"), withLines("B2", "5x Bun", QStringLiteral("Cancelled")),
        withLines("B3", "9x Cake", QStringLiteral("Completed"), kDay.addDays(-1))},
       "Tea"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(figuresOf(c.orders).bestSeller, QString::fromUtf8(c.best));
  }
  // Lines held as JSON count together with lines from a summary text, here 6 against 4.
  OrderModel json = bill("J1", 300, "UPI");
  json.itemsJson = QStringLiteral(R"([{"name":"Rasmalai","price":50,"quantity":6}])");
  EXPECT_EQ(figuresOf({json, withLines("B1", "4x Tea")}).bestSeller, "Rasmalai");
}

// Calls computeDayFigures directly because figuresOf would set the orders pointer. The repayment
// names no mode and so counts as cash: 75 less the expense of 20 leaves 55.
TEST(DayFigures, OrdersNotLoadedStillCountTheOtherLists) {
  CreditPaymentTransactionModel repaid;
  repaid.amountPaid = 75;
  repaid.paymentDate = at(kDay);
  DayInputs in;
  in.repayments = {repaid};
  in.expenses = {{"1", 20, "Cash", at(kDay)}};
  const DayFigures f = computeDayFigures(kDay, in);
  EXPECT_EQ(f.ordersCount, 0);
  EXPECT_EQ(f.billCount, 1);
  EXPECT_DOUBLE_EQ(f.netCash(), 55);
}

TEST(DayFigures, MoneyShowsItsCents) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {{1234.5, "1234.50"}, {500.5, "500.50"}, {-0.4, "-0.40"},       {-20.6, "-20.60"},
               {1234567, "1234567"}, {0.004, "0"},      {-0.004, "0"},         {0.1 + 0.2, "0.30"},
               {99.999, "100"},      {-1500, "-1500"}};
  for (const auto& c : cases) EXPECT_EQ(dayMoneyText(c.amount), activeCurrencySymbol + c.text) << c.amount;
}

}  // namespace
}  // namespace tallimor
