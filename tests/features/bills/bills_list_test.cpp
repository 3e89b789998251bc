/*
 * Feeds hand-made bills, credit payments, settlement records and wallet refills through the day's
 * bill list and checks its rows, order and totals. The helpers build cash bills and payments dated
 * around one fixed day and wrap the call that assembles the list from a day, filter, sort and
 * search. Some tests give the same inputs to the Today figures and the Reports data too, so that
 * money is counted alike in the three views, or run the two steps of preparing and searching
 * apart. The last ones check the order used for numbers and tokens, first on its own and then
 * through the list.
 */
#include "features/bills/logic/bills_list.h"

#include "core/utils/paise.h"
#include "features/bills/today/day_figures.h"
#include "features/reports/providers/reports_provider.h"

#include "support/zone_scope.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

using namespace tallimor;
using namespace tallimor::bills;

namespace {

// Fixed dates keep the results free of the clock; the second is the day before the first, for
// bills that a payment reaches back to.
const QDate kToday(2025, 3, 4);
const QDate kYesterday(2025, 3, 3);

// Gives a cash bill with equal total and subtotal, sold at 10:00 on the fixed day unless told
// otherwise. Tests that need credit, UPI or wallet must set the mode themselves.
OrderModel bill(qint64 id, QString number, double total, QDate day = kToday, QTime at = QTime(10, 0)) {
  OrderModel b;
  b.id = id;
  b.orderNumber = number;
  b.total = b.subtotal = total;
  b.paymentMode = QStringLiteral("Cash");
  b.createdAt = QDateTime(day, at);
  return b;
}

QStringList numbers(const BillsList& list) {
  QStringList out;
  for (const auto& r : list.rows) out << r.orderNumber;
  return out;
}

// Lists the fixed day. Filter, sort and search come first here so that most calls can leave out
// payments and settlements.
BillsList listed(const QList<OrderModel>& bills, QString filter = "All", QString sort = "Time", QString search = {},
                 const QList<CreditPaymentTransactionModel>& payments = {},
                 const QList<CreditSettlementModel>& settlements = {}) {
  return assembleBillsList(bills, payments, settlements, {kToday, filter, sort, search});
}

// Ties the payment to its bill by number alone and names a placeholder customer, so a real name on
// the resulting row must have come from the bill. Paid at 15:00, it is later than a bill made with
// the default time.
CreditPaymentTransactionModel payment(qint64 id, QString number, double paid, double remaining, QString mode) {
  CreditPaymentTransactionModel p;
  p.id = id;
  p.orderNumber = number;
  p.customerName = QStringLiteral("Walk-in Customer");
  p.amountPaid = paid;
  p.remainingBalance = remaining;
  p.paymentMode = mode;
  p.paymentDate = QDateTime(kToday, QTime(15, 0));
  p.createdAt = p.paymentDate;
  return p;
}

using test::ZoneScope;

TEST(BillsList, LateEveningBillStoredInUtcStaysOnItsLocalDay) {
  // The zone must be set before the stored time is read. New York is five hours behind UTC on this
  // date, so 04:30Z on 5 March is 23:30 on 4 March, and the bill belongs to the 4th.
  ZoneScope zone("America/New_York");
  OrderModel late = bill(1, "1001", 100);
  late.createdAt = *readDateTime(QStringLiteral("2025-03-05T04:30:00Z"));
  EXPECT_EQ(numbers(assembleBillsList({late}, {}, {}, {QDate(2025, 3, 4)})), QStringList{"1001"});
  EXPECT_TRUE(assembleBillsList({late}, {}, {}, {QDate(2025, 3, 5)}).rows.isEmpty());
}

TEST(BillsList, OneRowPerNumberKeepsLowestPositiveIdAtFirstPlace) {
  // Five bills share three numbers, as the space in " 1001" does not count. Id 40 replaces 50 but
  // keeps the first place that 50 had, and 70 stays against -3, because a negative id does not win
  // by being lower. The sort "None" leaves the places visible.
  const auto list = listed({bill(50, " 1001", 10, kToday, QTime(9, 0)), bill(60, "1002", 20, kToday, QTime(8, 0)),
                            bill(40, "1001", 30, kToday, QTime(7, 0)), bill(70, "1003", 1, kToday, QTime(6, 0)),
                            bill(-3, "1003", 2, kToday, QTime(5, 0))},
                           "All", "None");
  ASSERT_EQ(list.rows.size(), 3);
  EXPECT_EQ(list.rows[0].id, 40);
  EXPECT_EQ(list.rows[1].id, 60);
  EXPECT_EQ(list.rows[2].id, 70);
}

TEST(BillsList, StatusFiltersAndTotals) {
  OrderModel cancelled = bill(2, "C-1", 500);
  cancelled.status = QStringLiteral("Cancelled");
  OrderModel deleted = bill(3, "D-1", 200);
  deleted.status = QStringLiteral("deleted");
  OrderModel returned = bill(4, "R-1", 300);
  returned.status = QStringLiteral("Returned");
  OrderModel held = bill(5, "H-1", 50);
  held.status = QStringLiteral("hold");
  // Apart from its amount, just the ONL- number sets this bill apart from a listed cash bill, and
  // that keeps it out of the day's rows.
  OrderModel online = bill(6, "ONL-9", 70);
  OrderModel credit = bill(7, "CR-1", 400);
  credit.paymentMode = QStringLiteral("Credit");
  OrderModel advanceOld = bill(8, "ADV-1", 1200, kYesterday);
  advanceOld.specialInstructions = QStringLiteral("ADVANCE:500");
  OrderModel upi = bill(9, "U-1", 80);
  upi.paymentMode = QStringLiteral("UPI");
  const QList<OrderModel> all = {bill(1, "1001", 100), cancelled, deleted, returned, held, online, credit, advanceOld, upi};

  // Six of the nine bills remain: the held one, the ONL- one and yesterday's advance are left out.
  const auto everything = listed(all, "All", "Invoice Number");
  // Cancelled and removed bills are listed but count for nothing.
  EXPECT_EQ(numbers(everything), (QStringList{"1001", "C-1", "CR-1", "D-1", "R-1", "U-1"}));
  // Billed is 100 + 80 + 400 = 580. The 400 on credit is due and not collected, which leaves 180.
  EXPECT_DOUBLE_EQ(everything.billed, 580);
  EXPECT_DOUBLE_EQ(everything.collected, 180);
  EXPECT_DOUBLE_EQ(everything.creditDue, 400);

  struct Case {
    const char* filter;
    QStringList rows;
  };
  // "Deleted" takes returned bills as well, and the lower-case status still matches. "Cash" leaves
  // out the cancelled, deleted and returned bills although their mode is cash. "Advance" reaches
  // back to yesterday's ADV-1 and also takes the open credit bill.
  const Case cases[] = {
      {"Deleted", {"D-1", "R-1"}},          {"Cancelled", {"C-1"}},
      {"Cash", {"1001"}},                   {"UPI", {"U-1"}},
      {"Pending", {"CR-1"}},                {"Advance", {"ADV-1", "CR-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(numbers(listed(all, c.filter, "Invoice Number")), c.rows);
  }
}

TEST(BillsList, CreditPaidTodayForAnOlderBillBecomesASettlementRow) {
  OrderModel old = bill(11, "1001", 500, kYesterday);
  old.paymentMode = QStringLiteral("Credit");
  old.customerId = QStringLiteral("Ravi Kumar");
  old.tokenNumber = QStringLiteral("12");
  const auto pay = payment(5, "1001", 300, 200, "Cash");
  const auto list = listed({old, bill(12, "1002", 90)}, "All", "Time", {}, {pay});
  ASSERT_EQ(list.rows.size(), 2);
  // The payment of 15:00 stands above the bill of 10:00, since "Time" puts the newest first.
  const OrderModel& row = list.rows[0];
  EXPECT_EQ(row.orderNumber, "1001 (Settlement)");
  // The id is -100000 less the payment's id 5. Being negative and far from zero, it can't be taken
  // for a bill's id or for a row made from a settlement record, which uses its own small negative
  // id.
  EXPECT_EQ(row.id, -100005);
  // The row's total is the 300 paid, while its subtotal keeps the full 500 of the bill.
  EXPECT_EQ(row.total, 300);
  EXPECT_EQ(row.subtotal, 500);
  EXPECT_EQ(row.customerId, "Ravi Kumar");
  EXPECT_EQ(row.tokenNumber, "12");
  EXPECT_EQ(row.specialInstructions,
            "CREDIT_REPLICATED_SETTLED_PARTIAL|SETTLED_AMT:300.0|DUE:200.0|ORIG_DATE:03/03/2025|ORIG_BILL:1001");
  EXPECT_EQ(displayPaymentMode(row, kToday), "Cash (Credit Partial)");
  // 90 from the day's cash bill and 300 paid back. The old bill itself adds nothing, as it was
  // sold the day before.
  EXPECT_DOUBLE_EQ(list.collected, 390);

  // The one row is the payment's, since the bill is yesterday's. It follows the mode of the
  // payment, Cash, and not the Credit of its bill.
  for (const char* filter : {"All", "Cash"}) EXPECT_EQ(listed({old}, filter, "Time", {}, {pay}).rows.size(), 1) << filter;
  for (const char* filter : {"UPI", "Cancelled", "Deleted"})
    EXPECT_TRUE(listed({old}, filter, "Time", {}, {pay}).rows.isEmpty()) << filter;
  // Without any bill in the store nothing is listed, not even the day's payments.
  EXPECT_TRUE(listed({}, "All", "Time", {}, {pay}).rows.isEmpty());
}

// A day read beside its kept bills, never joined into one list, lists what
// the joined list lists: a payment of the day finds its bill among the kept
// ones, and a kept bill's tags pay in once.
TEST(BillsList, ADayReadBesideItsKeptBillsListsWhatTheJoinedListDoes) {
  OrderModel old = bill(11, "1001", 500, kYesterday);
  old.paymentMode = QStringLiteral("Credit");
  old.customerId = QStringLiteral("Ravi Kumar");
  old.tokenNumber = QStringLiteral("12");
  OrderModel tagged = bill(13, "2001", 400, kYesterday);
  tagged.paymentMode = QStringLiteral("Credit");
  // No payment record goes with this bill: its tag is the sole sign of the 150 paid today, so a
  // reader that skipped the kept bills' tags would miss it.
  tagged.specialInstructions =
      QStringLiteral(" | PARTIAL_PAYMENT:₹150 via Cash on %1 10:00:00 (Remaining: ₹250)").arg(kToday.toString(Qt::ISODate));
  const QList<OrderModel> store{bill(12, "1002", 90), bill(14, "1004", 60, kYesterday)};
  // The bill that the payment belongs to and the tagged bill are found only here, along with one
  // sale of the day. Each must be reached without joining the lists.
  const QList<OrderModel> beyond{old, tagged, bill(15, "1003", 75.50)};
  const QList<CreditPaymentTransactionModel> paid{payment(5, "1001", 300, 200, "Cash")};
  // Flattens a list to one text per row and a last line of totals in paise, so a difference in a
  // row, its order or a total shows up in one comparison.
  auto shown = [](const BillsList& l) {
    QStringList out;
    for (const OrderModel& r : l.rows)
      out << QStringLiteral("%1 %2 %3 %4 %5").arg(r.orderNumber).arg(r.total).arg(r.subtotal).arg(r.customerId,
                                                                                                   r.tokenNumber.value_or("-"));
    out << QStringLiteral("billed %1 collected %2 credit payments %3").arg(paiseOf(l.billed)).arg(paiseOf(l.collected)).arg(l.creditPayments);
    return out;
  };
  for (const char* filter : {"All", "Cash", "UPI", "Pending"}) {
    SCOPED_TRACE(filter);
    const BillsQuery query{kToday, filter, "Time", {}};
    // The joined list is the yardstick: the call with two separate lists must give the same lines
    // under each filter.
    const QStringList joined = shown(searchBills(prepareBills(store + beyond, paid, {}, query), {}));
    EXPECT_EQ(shown(searchBills(prepareBills(store, beyond, paid, {}, query), {})), joined);
  }
  // By hand, the whole day: 90 + 75.50 sold, 300 and 150 paid back.
  const QStringList all = shown(searchBills(prepareBills(store, beyond, paid, {}, {kToday, "All", "Time", {}}), {}));
  // In paise, 9000 + 7550 = 16550 billed, and 16550 + 30000 + 15000 = 61550 collected. The two
  // credit payments are one from a record and one from a tag.
  EXPECT_EQ(all.last(), "billed 16550 collected 61550 credit payments 2");
  EXPECT_TRUE(all.contains("1001 (Settlement) 300 500 Ravi Kumar 12")) << all.join(" / ").toStdString();
}

// A repayment recorded under a placeholder takes its bill's customer.
TEST(BillsList, ARepaymentUnderAPlaceholderIsListedUnderItsBillsCustomer) {
  OrderModel old = bill(11, "1001", 500, kYesterday);
  old.paymentMode = QStringLiteral("Credit");
  old.customerId = QStringLiteral("Ravi Kumar");
  // The last spelling has outer spaces and lower case, so the check for a placeholder must ignore
  // both.
  for (const char* placeholder : {"Walk-in Customer", "Dine-in", " walk-in "}) {
    SCOPED_TRACE(placeholder);
    auto pay = payment(5, "1001", 300, 200, "Cash");
    pay.customerName = QString::fromLatin1(placeholder);
    const auto list = listed({old}, "All", "Time", {}, {pay});
    ASSERT_EQ(list.rows.size(), 1);
    EXPECT_EQ(list.rows[0].customerId, "Ravi Kumar");
  }
}

TEST(BillsList, SettlementRecordsGiveRowsForCreditPaidThatDay) {
  // An unrelated bill is needed because an empty store lists nothing, not even settlements' money;
  // it takes row 0 in the checks below.
  const OrderModel other = bill(20, "9000", 10);
  CreditSettlementModel s;
  s.id = 3;
  s.orderNumber = QStringLiteral("1001");
  s.customerName = QStringLiteral("Asha");
  s.productsSummary = QStringLiteral("1x Cake");
  s.totalAmount = 1000;
  s.settledAmount = 400;
  s.settledAt = QDateTime(kToday, QTime(11, 0));
  s.createdAt = QDateTime(kYesterday, QTime(9, 0));

  auto rows = listed({other}, "All", "None", {}, {}, {s}).rows;
  ASSERT_EQ(rows.size(), 2);
  // A row made from a settlement record carries that record's id negated, 3 to -3. What is due is
  // worked out from the record itself: 1000 - 400 = 600.
  EXPECT_EQ(rows[1].id, -3);
  EXPECT_EQ(rows[1].total, 400);
  EXPECT_EQ(rows[1].itemsSummary, "1x Cake");
  EXPECT_EQ(rows[1].specialInstructions,
            "CREDIT_REPLICATED_SETTLED_PARTIAL|SETTLED_AMT:400.0|DUE:600.0|ORIG_DATE:03/03/2025");

  // Credit sold and paid on the same day: the payment is the day's too.
  CreditSettlementModel sameDay = s;
  sameDay.createdAt = QDateTime(kToday, QTime(8, 0));
  EXPECT_EQ(listed({other}, "All", "None", {}, {}, {sameDay}).rows.size(), 2);

  // A payment and a record of the same bill on the same day: only the payment's row.
  rows = listed({other}, "All", "None", {}, {payment(1, "1001", 400, 600, "UPI")}, {s}).rows;
  ASSERT_EQ(rows.size(), 2);
  // The id shows which source won: -100001 comes from payment 1, while the record would have given
  // -3.
  EXPECT_EQ(rows[1].id, -100001);
}

// A credit bill of 70.80 settled the day it was sold, among 2642.70 of cash
// bills: billed once (2642.70 + 70.80 = 2713.50), its money in once, through
// the payment row (2642.70 + 70.80 = 2713.50), and counted as four bills and
// one credit payment, not five bills.
TEST(BillsList, ACreditBillSettledTheSameDayIsBilledAndCollectedOnce) {
  OrderModel credit = bill(4, "1004", 70.80, kToday, QTime(12, 0));
  credit.paymentMode = QStringLiteral("Credit");
  // The same 70.80 is told by these tags, by the settlement record below and, in the second round,
  // by a payment record too. Adding up the sources would count it two or three times.
  credit.specialInstructions = QStringLiteral("SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2025-03-04 16:00:00");
  CreditSettlementModel s;
  s.id = 9;
  s.orderId = 4;
  s.orderNumber = QStringLiteral("1004");
  s.totalAmount = 70.80;
  s.settledAmount = 70.80;
  s.status = QStringLiteral("Settled");
  s.settledPaymentMode = QStringLiteral("Cash");
  s.settledAt = QDateTime(kToday, QTime(16, 0));
  s.createdAt = QDateTime(kToday, QTime(12, 0));
  const QList<OrderModel> day = {bill(1, "1001", 1000), bill(2, "1002", 1000), bill(3, "1003", 642.70), credit};
  // The result must not depend on which records exist, so both rounds expect the same figures.
  for (const bool byPayment : {false, true}) {
    SCOPED_TRACE(byPayment ? "a payment record" : "the settlement record alone");
    QList<CreditPaymentTransactionModel> payments;
    if (byPayment) payments << payment(7, "1004", 70.80, 0, "Cash");
    const BillsList list = listed(day, "All", "Time", {}, payments, {s});
    EXPECT_EQ(list.bills, 4);
    EXPECT_EQ(list.creditPayments, 1);
    EXPECT_EQ(std::llround(list.billed * 100), 271350);
    EXPECT_EQ(std::llround(list.collected * 100), 271350);
    // Nothing stays due although the bill's mode is still Credit, because its settlement covers
    // the whole amount.
    EXPECT_EQ(std::llround(list.creditDue * 100), 0);
  }
}

// One day seen by Show Bills, Today and Reports: a wallet sale is billed but
// not collected (its money came in at the refill), credit paid back on an
// older bill is collected, and Show Bills' header adds up. By hand, in paise:
//   billed     120050 cash + 80025 UPI + 7080 wallet + 50000 credit = 257155
//   collected  120050 + 80025 + 30000 paid back                     = 230075
//   cash       120050 + 30000 = 150050; drawer expected 100000 + 150050
//   header     257155 - 50000 due - 7080 wallet = 200075 = 230075 - 30000
TEST(BillsList, EveryViewOfADayCollectsTheSameMoneyAndTheHeaderAddsUp) {
  OrderModel upi = bill(2, "1002", 800.25, kToday, QTime(11, 0));
  upi.paymentMode = QStringLiteral("UPI");
  OrderModel wallet = bill(3, "1003", 70.80, kToday, QTime(12, 0));
  // The leading space and lower case are deliberate input: the mode must still be read as a wallet
  // sale, or 70.80 would be added to the money collected.
  wallet.paymentMode = QStringLiteral(" wallet");
  OrderModel credit = bill(4, "1004", 500, kToday, QTime(13, 0));
  credit.paymentMode = QStringLiteral("Credit");
  // Sold yesterday, this bill is not billed today; it is here so that the 300 paid back has a bill
  // to belong to.
  OrderModel older = bill(9, "0900", 300, kYesterday);
  older.paymentMode = QStringLiteral("Credit");
  const QList<OrderModel> bills = {bill(1, "1001", 1200.50, kToday, QTime(10, 0)), upi, wallet, credit, older};
  const QList<CreditPaymentTransactionModel> paidBack = {payment(1, "0900", 300, 0, "Cash")};

  const BillsList shown = listed(bills, "All", "Time", {}, paidBack);
  EXPECT_EQ(shown.bills, 4);
  EXPECT_EQ(shown.creditPayments, 1);
  EXPECT_EQ(paiseOf(shown.billed), 257155);
  EXPECT_EQ(paiseOf(shown.collected), 230075) << "a wallet sale is no money collected";
  EXPECT_EQ(paiseOf(shown.wallet), 7080);
  EXPECT_EQ(paiseOf(shown.creditDue), 50000);
  // What was billed, less what is due and what the wallet paid, must equal the money collected
  // less the 300 paid back on an older bill.
  EXPECT_EQ(paiseOf(shown.billed) - paiseOf(shown.creditDue) - paiseOf(shown.wallet),
            paiseOf(shown.collected) - 30000);

  DayInputs day;
  // The day's inputs hold a pointer to the bills, so the list must outlive the calculation.
  day.orders = &bills;
  day.repayments = paidBack;
  const DayFigures today = computeDayFigures(kToday, day);
  EXPECT_EQ(paiseOf(today.todaysSales()), 230075);
  EXPECT_EQ(paiseOf(today.cashSales), 150050);
  EXPECT_EQ(today.expectedCashCents(1000), 250050);
  EXPECT_EQ(paiseOf(today.billed), 257155);

  ReportInputs period;
  period.orders = bills;
  period.repayments = paidBack;
  // The last argument stands for the present moment; passing 18:00 on the fixed day makes the
  // daily report cover that day whenever the test runs.
  const ReportsData report = computeReportsData(period, TimeFilter::Daily, std::nullopt, QDateTime(kToday, QTime(18, 0)));
  EXPECT_EQ(paiseOf(report.totalSales), 230075);
  EXPECT_EQ(paiseOf(report.billed), 257155);
}

// Money that came in outside the day's sales, seen by Show Bills, Today and
// Reports alike: credit paid back on a bill the back end keeps no credit
// record of (only the bill's own tags say so), credit paid back on a bill that
// has both a record and tags (once), a bill carrying a part payment though its
// mode is not credit, and a wallet refill. By hand, in paise, for today:
//   2005 cash sale                          100010 cash
//   2001 part paid by tag today             20000 cash (yesterday's bill)
//   2002 settled by tag today               30000 UPI  (its 10000 came yesterday)
//   2003 repaid by record, tags alike       5000 cash, once
//   2004 "Cash" bill with a part payment    2000 cash; its 12040 is credit, not cash
//   refill                                  25050 cash (yesterday's 9999 UPI refill is not today's)
//   collected 182060 = cash 152060 + UPI 30000; billed 100010 + 12040 = 112050
TEST(BillsList, MoneyOutsideTheSalesIsCollectedOnceInEveryView) {
  const QString today = kToday.toString(Qt::ISODate);
  const QString yesterday = kYesterday.toString(Qt::ISODate);
  OrderModel partPaid = bill(1, "2001", 500, kYesterday);
  partPaid.paymentMode = QStringLiteral("Credit");
  partPaid.specialInstructions =
      QStringLiteral(" | PARTIAL_PAYMENT:₹200 via Cash on %1 10:00:00 (Remaining: ₹300)").arg(today);
  // Sold two days before, with 100 of its 400 paid yesterday. The settling tags name no amount, so
  // the 300 for today has to be worked out as what was left.
  OrderModel settled = bill(2, "2002", 400, kYesterday.addDays(-1));
  settled.paymentMode = QStringLiteral("Credit");
  settled.specialInstructions = QStringLiteral(" | PARTIAL_PAYMENT:₹100 via Cash on %1 18:00:00 (Remaining: ₹300)"
                                               " | SETTLED_FROM_CREDIT:UPI | SETTLED_AT:%2 12:00:00")
                                    .arg(yesterday, today);
  OrderModel recorded = bill(3, "2003", 250, kYesterday);
  recorded.paymentMode = QStringLiteral("Credit");
  // This tag writes its time with a T and a fraction of a second, unlike the others, and must
  // still be matched with the record and the payment of the same 50.
  recorded.specialInstructions =
      QStringLiteral(" | PARTIAL_PAYMENT:₹50 via Cash on %1T15:00:00.250 (Remaining: ₹200)").arg(today);
  CreditSettlementModel record;
  record.id = 33;
  record.orderId = 3;
  record.orderNumber = QStringLiteral("2003");
  record.totalAmount = 250;
  record.settledAmount = 50;
  record.status = QStringLiteral("Partially Paid");
  record.settledPaymentMode = QStringLiteral("Cash");
  record.settledAt = QDateTime(kToday, QTime(15, 0));
  // The mode stays Cash from the helper, and the part payment alone marks the bill as credit. Of
  // its 120.40, just the 20 paid is collected; taking the mode at its word would add the other
  // 100.40 to the cash.
  OrderModel oddMode = bill(4, "2004", 120.40, kToday, QTime(11, 0));
  oddMode.specialInstructions = QStringLiteral(" | PARTIAL_PAYMENT:₹20 via Cash on %1 11:30:00 (Remaining: ₹100.40)").arg(today);
  const QList<OrderModel> bills = {bill(5, "2005", 1000.10, kToday, QTime(9, 0)), partPaid, settled, recorded, oddMode};
  const QList<CreditPaymentTransactionModel> repaid = {payment(1, "2003", 50, 200, "Cash")};
  // Refill amounts are given in paise, unlike the bills' rupees: 25050 is 250.50.
  const QList<TakenRefill> refills = {{"r-1", QDateTime(kToday, QTime(13, 0)), 25050, "Cash"},
                                      {"r-0", QDateTime(kYesterday, QTime(13, 0)), 9999, "UPI"}};

  const BillsList shown = assembleBillsList(bills, repaid, {record}, {kToday}, refills);
  // The day's own bills are 2005 and 2004; the other three were sold earlier and appear only
  // through their payments.
  EXPECT_EQ(shown.bills, 2);
  // One payment each for 2001, 2002, 2003 and 2004. Yesterday's part of 2002 is not among them.
  EXPECT_EQ(shown.creditPayments, 4);
  EXPECT_EQ(shown.refills, 1);
  EXPECT_EQ(paiseOf(shown.refilled), 25050);
  EXPECT_EQ(paiseOf(shown.billed), 112050);
  EXPECT_EQ(paiseOf(shown.collected), 182060);
  // A mode filter narrows repayments and refills as well as sales: 100010 + 20000 + 5000 + 2000 +
  // 25050 = 152060 in cash, and the 30000 that settled 2002 in UPI.
  EXPECT_EQ(paiseOf(assembleBillsList(bills, repaid, {record}, {kToday, "Cash"}, refills).collected), 152060);
  EXPECT_EQ(paiseOf(assembleBillsList(bills, repaid, {record}, {kToday, "UPI"}, refills).collected), 30000);

  DayInputs day;
  day.orders = &bills;
  day.repayments = repaid;
  day.creditBills = {record};
  day.refills = refills;
  const DayFigures figures = computeDayFigures(kToday, day);
  EXPECT_EQ(paiseOf(figures.todaysSales()), 182060);
  EXPECT_EQ(paiseOf(figures.cashSales), 152060);
  EXPECT_EQ(paiseOf(figures.digitalSales), 30000);
  // The 1000 passed in is rupees and the result is in hundredths, so it counts as 100000 on top of
  // the day's cash.
  EXPECT_EQ(figures.expectedCashCents(1000), 100000 + 152060);
  EXPECT_EQ(figures.creditPaymentsCount, 4);
  EXPECT_EQ(figures.refillsCount, 1);
  EXPECT_EQ(paiseOf(figures.billed), 112050);

  ReportInputs period;
  period.orders = bills;
  period.repayments = repaid;
  period.settlements = {record};
  period.refills = refills;
  const ReportsData report = computeReportsData(period, TimeFilter::Daily, std::nullopt, QDateTime(kToday, QTime(18, 0)));
  EXPECT_EQ(paiseOf(report.totalSales), 182060);
  EXPECT_EQ(report.creditPaymentsCount, 4);
  EXPECT_EQ(report.refillsCount, 1);
  EXPECT_EQ(paiseOf(report.billed), 112050);

  // Yesterday: the 100.00 part payment of 2002 and the 99.99 UPI refill.
  const DayFigures before = computeDayFigures(kYesterday, day);
  // The same inputs asked for the day before give that day's money alone. Bills 2001 and 2003 were
  // sold then on credit and add no cash, and today's payments on them must not leak back.
  EXPECT_EQ(paiseOf(before.cashSales), 10000);
  EXPECT_EQ(paiseOf(before.digitalSales), 9999);
}

TEST(BillsList, AdvanceViewListsEveryDay) {
  // The advance here is in the field and not in a tag, and the bill is three months old; both must
  // be enough for this view.
  OrderModel older = bill(1, "A-1", 900, QDate(2024, 12, 1));
  older.advancePayment = 300;
  OrderModel credit = bill(2, "A-2", 400, kYesterday);
  credit.paymentMode = QStringLiteral("Credit");
  const auto list = listed({older, credit, bill(3, "A-3", 50)}, "Advance", "Invoice Number", {},
                           {payment(1, "A-2", 100, 300, "Cash")});
  // The cash bill of the day has no advance and stays out. The payment on A-2 gets no settlement
  // row of its own here.
  EXPECT_EQ(numbers(list), (QStringList{"A-1", "A-2"}));
}

TEST(BillsList, SearchMatchesNumberCustomerOrTotal) {
  OrderModel ravi = bill(1, "1001", 150);
  ravi.customerId = QStringLiteral("Ravi Kumar");
  const OrderModel other = bill(2, "2002", 75.5);
  // This credit bill shares number 1001 with Ravi's cash bill of the next day, so the payment
  // below could be tied to the wrong customer.
  OrderModel old = bill(3, "1001", 90, kYesterday);
  old.paymentMode = QStringLiteral("Credit");
  const QList<OrderModel> all{ravi, other, old};
  QList<CreditPaymentTransactionModel> pays{payment(1, "1001", 90, 0, "Cash")};
  pays[0].customerName = QStringLiteral("Gopal");
  // The payment's row belongs to Gopal, so a search for "ravi" must find the bill alone, though
  // both rows carry 1001.
  EXPECT_EQ(numbers(listed(all, "All", "Invoice Number", "ravi", pays)), QStringList{"1001"});
  EXPECT_EQ(numbers(listed(all, "All", "Invoice Number", "1001", pays)), (QStringList{"1001", "1001 (Settlement)"}));
  EXPECT_EQ(numbers(listed(all, "All", "Invoice Number", "75.5", pays)), QStringList{"2002"});
  // A total is matched in its form with one decimal, so 150 is found by "150.0".
  EXPECT_EQ(numbers(listed(all, "All", "Invoice Number", "150.0", pays)), QStringList{"1001"});
}

TEST(BillsList, SortOrders) {
  OrderModel a = bill(1, "100", 1000, kToday, QTime(9, 0));
  a.tokenNumber = QStringLiteral("10");
  OrderModel b = bill(2, "A-7", 2000, kToday, QTime(11, 0));
  b.specialInstructions = QStringLiteral("ADVANCE:500");
  b.tokenNumber = QStringLiteral("9");
  OrderModel c = bill(3, "99", 700, kToday, QTime(10, 0));
  const QList<OrderModel> all{a, b, c};
  struct Case {
    const char* sort;
    QStringList rows;
  };
  // Amount sorts take the advance of a bill that has one: A-7 counts as 500, not 2000, and so
  // falls below 700 and 1000. Invoice numbers compare by value, 99 before 100, with the text A-7
  // after them.
  const Case cases[] = {
      {"Time", {"A-7", "99", "100"}},
      {"Token", {"A-7", "100", "99"}},  // tokens 9 and 10, then the bill without one
      {"Invoice Number", {"99", "100", "A-7"}},
      {"High to Low", {"100", "99", "A-7"}},
      {"Low to High", {"A-7", "99", "100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    EXPECT_EQ(numbers(listed(all, "All", c.sort)), c.rows);
  }
}

// The order must be a strict weak order on any mix of numbers and texts, or a
// sort lists the same rows differently each time.
TEST(BillsList, NumberOrTextOrderIsStrictWeakOnEveryTriple) {
  // Whole numbers, text, an empty key, a padded one and two spellings of 7 are mixed on purpose.
  // Comparing numbers by value but mixed pairs as text would run in a circle: 9 before 10, 10
  // before 1a, 1a before 9.
  const QStringList keys{"9", "10", "1a", "A-7", "", " 12", "007", "-3", "7", "100"};
  for (const QString& a : keys) {
    EXPECT_FALSE(lessByNumberOrText(a, a)) << a.toStdString();
    for (const QString& b : keys) {
      // If a comes before b, b can't also come before a.
      if (lessByNumberOrText(a, b)) EXPECT_FALSE(lessByNumberOrText(b, a)) << a.toStdString() << b.toStdString();
      for (const QString& c : keys) {
        const std::string at = a.toStdString() + "|" + b.toStdString() + "|" + c.toStdString();
        if (lessByNumberOrText(a, b) && lessByNumberOrText(b, c)) EXPECT_TRUE(lessByNumberOrText(a, c)) << at;
        // Incomparability is transitive too.
        const bool abEq = !lessByNumberOrText(a, b) && !lessByNumberOrText(b, a);
        // Two keys tie when neither comes first. Ties must carry over from a to c, or sorting
        // could place c differently depending on what it was compared with.
        const bool bcEq = !lessByNumberOrText(b, c) && !lessByNumberOrText(c, b);
        if (abEq && bcEq) EXPECT_TRUE(!lessByNumberOrText(a, c) && !lessByNumberOrText(c, a)) << at;
      }
    }
  }
  EXPECT_TRUE(lessByNumberOrText("-3", "9"));
  EXPECT_TRUE(lessByNumberOrText("9", "10"));
  // A number goes before a text that merely starts with a digit.
  EXPECT_TRUE(lessByNumberOrText("100", "1a"));
  EXPECT_TRUE(lessByNumberOrText("007", "7"));  // the same value, then by text
}

TEST(BillsList, TokenSortListsShuffledBillsOneWay) {
  const QStringList tokens{"9", "10", "1a", "2", "100", "A-7", "20", "1b", "3"};
  QList<OrderModel> bills;
  // Nine tokens are dealt out in turn over 200 bills, so each is shared by 22 or 23 bills. The
  // numbers differ, as bills with the same number would merge into one row.
  for (int i = 0; i < 200; ++i) {
    OrderModel b = bill(i + 1, QStringLiteral("B-%1").arg(i), 10);
    b.tokenNumber = tokens[i % tokens.size()];
    bills << b;
  }
  // A fixed seed repeats the same shuffles on each run, so a failure can be reproduced.
  std::mt19937 shuffle(42);
  QSet<QString> listings;
  for (int round = 0; round < 20; ++round) {
    std::shuffle(bills.begin(), bills.end(), shuffle);
    QStringList order;
    for (const OrderModel& r : listed(bills, "All", "Token").rows) order << *r.tokenNumber;
    // Keeps the first place of each token, which cuts 200 entries to nine. The order of bills that
    // share a token is therefore not checked.
    order.removeDuplicates();
    listings.insert(order.join(','));
  }
  // The set holds one entry just when all twenty shuffles gave the same order of tokens.
  EXPECT_EQ(listings.size(), 1);
  EXPECT_EQ(*listings.cbegin(), "2,3,9,10,20,100,1a,1b,A-7");
}

}  // namespace
