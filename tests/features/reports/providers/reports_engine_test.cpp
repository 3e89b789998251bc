/*
 * Checks the report figures on two levels. The first tests call computeReportsData with hand-made
 * bills, repayments, settlements and expenses at a fixed moment, so the result depends on nothing
 * but its arguments. The later ones run ReportsNotifier on the real stores with a scripted back
 * end, where figures arrive later and have to be waited for. There the kept bills sit in the
 * shared BillHistory, whose worker the tests hold and release to place a sale, a new period or a
 * logout in the middle of a count.
 */
#include "features/reports/providers/reports_provider.h"

#include "features/counter/models/cart_item.h"
#include "features/counter/services/scan_line.h"
#include "features/products/logic/item_editor.h"
#include "features/products/logic/picker_cart.h"
#include "features/products/logic/picker_item.h"

#include <QJsonArray>
#include <cmath>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Sunday 16 March 2025, 18:00.
const QDateTime kNow(QDate(2025, 3, 16), QTime(18, 0));
// Falls in hour 10, so the daily chart carries these amounts at point 10.
const QDateTime kToday10(kNow.date(), QTime(10, 15));

// Sets no payment mode, advance or items; a test adds the field it is about. The defaults make a
// completed bill of the day that counts in full.
OrderModel bill(const QString& number, double total, const QDateTime& at = kToday10,
                const QString& status = QStringLiteral("Completed")) {
  OrderModel o;
  o.orderNumber = number;
  o.total = total;
  o.status = status;
  o.createdAt = at;
  return o;
}

// Gives the compact JSON text that a bill keeps its lines in.
QString lines(std::initializer_list<QJsonObject> l) {
  QJsonArray a;
  for (const QJsonObject& o : l) a.append(o);
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Passes a fixed moment, so the day under test does not move with the machine's clock.
ReportsData daily(const ReportInputs& in) { return computeReportsData(in, TimeFilter::Daily, std::nullopt, kNow); }

TEST(ReportsEngine, WhatABillCounts) {
  struct Case {
    const char* label;
    OrderModel o;
    double sales;
    int count;
    int cancelled;
  };
  // Takes the bill by value and hands back the changed copy, so each case starts from a fresh one.
  auto with = [](OrderModel o, auto change) {
    change(o);
    return o;
  };
  // An advance stands in for the total: ADVANCE:200 on a bill of 500 counts 200. A tag with
  // letters reads as 0 but the bill is still counted, while an advancePayment of 0 means no
  // advance and the full 500 counts. Numbers starting with ONL- follow their own rule: a cancelled
  // one does not raise cancelledCount.
  const QList<Case> cases{
      {"advance tag", with(bill("B1", 500), [](OrderModel& o) { o.specialInstructions = "PHONE:1 | ADVANCE:200 |X"; }), 200, 1, 0},
      {"advance tag of letters", with(bill("B1", 500), [](OrderModel& o) { o.specialInstructions = "ADVANCE:abc"; }), 0, 1, 0},
      {"advance payment", with(bill("B1", 500), [](OrderModel& o) { o.advancePayment = 150; }), 150, 1, 0},
      {"advance payment 0", with(bill("B1", 500), [](OrderModel& o) { o.advancePayment = 0; }), 500, 1, 0},
      {"credit in any case", with(bill("B1", 500), [](OrderModel& o) { o.paymentMode = " CREDIT "; }), 0, 0, 0},
      {"a wallet sale is no money collected", with(bill("B1", 70.8), [](OrderModel& o) { o.paymentMode = "Wallet"; }), 0, 0, 0},
      {"settled from credit", with(bill("B1", 500), [](OrderModel& o) { o.specialInstructions = "SETTLED_FROM_CREDIT:Cash"; }), 0, 0, 0},
      {"cancelled today", bill("B1", 500, kToday10, "Cancelled"), 0, 0, 1},
      {"cancelled online", bill("ONL-1", 500, kToday10, "cancelled"), 0, 0, 0},
      {"online completed", bill("ONL-1", 500, kToday10, "Completed"), 500, 1, 0},
      {"online pending", bill("ONL-1", 500, kToday10, "pending_acceptance"), 0, 0, 0},
      {"hold", bill("B1", 500, kToday10, "hold"), 0, 0, 0},
      {"yesterday", bill("B1", 500, kToday10.addDays(-1)), 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Computed one bill at a time, so a figure can come from no other case.
    const ReportsData d = daily({.orders = {c.o}});
    EXPECT_DOUBLE_EQ(d.totalSales, c.sales) << c.label;
    EXPECT_EQ(d.salesCount, c.count) << c.label;
    EXPECT_EQ(d.cancelledCount, c.cancelled) << c.label;
  }
}

TEST(ReportsEngine, RepaymentsAndSettlementsCountOnceEach) {
  CreditPaymentTransactionModel repaid;
  repaid.orderNumber = "C1";
  repaid.amountPaid = 300;
  repaid.paymentDate = kToday10;
  // Settles the same bill as the repayment above, with the same 300; counting both would double
  // the money.
  CreditSettlementModel sameBill;
  sameBill.orderNumber = "C1";
  sameBill.totalAmount = 1000;
  sameBill.settledAmount = 300;
  sameBill.settledAt = kToday10;
  // Marked settled without an amount, so its whole total of 800 counts as paid.
  CreditSettlementModel settledNoAmount;
  settledNoAmount.orderNumber = "C2";
  settledNoAmount.status = "Settled";
  settledNoAmount.totalAmount = 800;
  settledNoAmount.settledAt = kToday10;
  // A settled amount of 0.01 is too small to count: it adds neither to the sum nor to the number
  // of sales.
  CreditSettlementModel barelyPaid;
  barelyPaid.orderNumber = "C3";
  barelyPaid.totalAmount = 500;
  barelyPaid.settledAmount = 0.01;
  barelyPaid.settledAt = kToday10;
  OrderModel creditBill = bill("C1", 1000);
  creditBill.paymentMode = "Credit";

  const ReportsData d = daily({.orders = {creditBill},
                               .repayments = {repaid},
                               .settlements = {sameBill, settledNoAmount, barelyPaid}});
  // 300 repaid on C1 and 800 settled on C2 make 1100 over two sales, so the average is 550. The
  // credit bill of 1000 adds nothing itself.
  EXPECT_DOUBLE_EQ(d.totalSales, 1100);
  EXPECT_EQ(d.salesCount, 2);
  EXPECT_DOUBLE_EQ(d.averageOrderValue, 550);
  EXPECT_EQ(d.salesChart.size(), 24);
  EXPECT_EQ(d.salesChart[10], (ChartPoint{10, 1100}));
}

// A repayment written only on a credit bill's tags counts on its own day,
// whether the store holds the bill or only the day's kept bills do, and once
// when both hold it.
TEST(ReportsEngine, ARepaymentOnABillsTagsCountsOnceWhereverTheBillIsHeld) {
  // Written on 13 March, outside the day, so the 300 can come only from the tag dated 16 March.
  OrderModel creditBill = bill("C9", 1000, kToday10.addDays(-3));
  creditBill.id = 9;
  creditBill.paymentMode = "Credit";
  creditBill.specialInstructions = "PARTIAL_PAYMENT:300 via Cash on 2025-03-16 10:30:00";
  struct Case {
    const char* label;
    ReportInputs in;
  };
  const QList<Case> cases{
      {"held by the store", {.orders = {creditBill}}},
      {"kept by day only", {.kept = {creditBill}}},
      {"held and kept", {.orders = {creditBill}, .kept = {creditBill}}},
  };
  for (const Case& c : cases) {
    const ReportsData d = daily(c.in);
    EXPECT_DOUBLE_EQ(d.totalSales, 300) << c.label;
    EXPECT_EQ(d.creditPaymentsCount, 1) << c.label;
  }

  // The wallet's part of a bill moved to credit came in at the refill: it is
  // written as a part paid, yet is no repayment.
  OrderModel walletPart = creditBill;
  // Both parts are dated the same day; the 40 from the wallet is left out of the sum and of the
  // count, so 300 and one repayment remain.
  walletPart.specialInstructions = QStringLiteral("PARTIAL_PAYMENT:₹40 via Wallet on 2025-03-16 10:20:00 | ") +
                                   *creditBill.specialInstructions;
  const ReportsData d = daily({.orders = {walletPart}});
  EXPECT_DOUBLE_EQ(d.totalSales, 300);
  EXPECT_EQ(d.creditPaymentsCount, 1);
}

// The sellers are what the period's bills sold, a credit bill's goods too;
// nothing unsold and no nameless line stands among them.
TEST(ReportsEngine, TopItemsAreWhatThePeriodSold) {
  OrderModel a = bill("B1", 100);
  // Names that differ in case stay separate items. The quantity "2.5" given as text counts as 1,
  // so that line brings 40, and the line without a name is dropped.
  a.itemsJson = lines({{{"name", "Cake"}, {"quantity", 2}, {"price", 50}},
                       {{"name", "cake"}, {"quantity", "2.5"}, {"price", 40}},
                       {{"quantity", 2}, {"price", 0}}});
  OrderModel onCredit = bill("C1", 30);
  onCredit.paymentMode = "Credit";
  onCredit.itemsJson = lines({{{"name", "Bun"}, {"quantity", 3}, {"price", 10}}});
  // Three days old: neither Tea nor the 20 of "CAKE " may reach the day's list.
  OrderModel old = bill("B0", 100, kToday10.addDays(-3));
  old.itemsJson = lines({{{"name", "Tea"}, {"quantity", 9}}, {{"name", "CAKE "}, {"quantity", 20}}});
  OrderModel held = bill("B2", 100, kToday10, "hold");
  held.itemsJson = lines({{{"name", "Held item"}, {"quantity", 50}}});
  const ReportsData d = daily({.orders = {a, onCredit, old, held}});
  QStringList shown;
  // Revenue is written in hundredths, rounded to a whole number, so the comparison does not hang
  // on how a double prints.
  for (const TopItem& t : d.topItems) shown << QStringLiteral("%1 %2 %3").arg(t.name).arg(t.quantity).arg(qint64(std::llround(t.revenue * 100)));
  // The order goes by quantity, not by money: Bun with 3 sold and 30 earned stands before Cake
  // with 2 sold and 100 earned.
  EXPECT_EQ(shown, (QStringList{"Bun 3 3000", "Cake 2 10000", "cake 1 4000"}));
  EXPECT_DOUBLE_EQ(d.totalSales, 100) << "the credit bill's money counts as it is repaid";

  const ReportsData none = daily({});
  EXPECT_TRUE(none.topItems.isEmpty());
  // An empty day still has its 24 hourly points, and the averages are 0 instead of a division by
  // no bills. A longer period charts by day and has no points without bills.
  EXPECT_EQ(none.salesChart.size(), 24);
  EXPECT_EQ(none.averageOrderValue, 0);
  EXPECT_EQ(none.averageExpense, 0);
  EXPECT_TRUE(computeReportsData({}, TimeFilter::Weekly, std::nullopt, kNow).salesChart.isEmpty());
}

// A variant typed with blanks ("Box of 6") keeps them in its name while its
// code loses them: billed from its tile on one bill and scanned on another,
// it is one item under the name as typed.
TEST(ReportsEngine, AVariantTypedWithBlanksIsOneItemHoweverItWasBilled) {
  const QString rupee = QStringLiteral("₹");
  const QList<Category> cats = {{3, QStringLiteral("Cookies"), 0, std::nullopt}};
  // Builds the product with the product editor's own helpers. The name and the category are set
  // before advanceSku, which is handed the product.
  const auto variant = [](qint64 id, const QString& label, double price) {
    Product p;
    p.id = id;
    p.name = newVariantName(label, QStringLiteral("Butter Cookie"));
    p.price = price;
    p.categoryId = 3;
    p.sku = advanceSku(p, QStringLiteral("Butter Cookie"), 1700);
    return p;
  };
  const Product box = variant(1, QStringLiteral("Box of 6"), 240), single = variant(2, QStringLiteral("Single"), 45);
  // Blanks are lost in the code, so "Box of 6" cannot be read back from it as it was typed.
  ASSERT_EQ(box.sku, QStringLiteral("VAR-1700-Boxof6"));
  const QList<PickerItem> items = groupPickerItems({box, single}, cats, rupee);
  ASSERT_EQ(items.size(), 1);
  // Looks the box up by product, since the order within the group is not taken for granted; the
  // same index then picks its variant.
  const qsizetype at = items[0].products.indexOf(box);
  ASSERT_GE(at, 0);
  const QString tileName = buildFinalItemName(items[0].name, items[0].variants[at], rupee);

  OrderModel fromTile = bill("B1", 480);
  fromTile.itemsJson = QString::fromUtf8(CartItem::linesJsonText({pickedLine(tileName, box, 2, box.price, box.price)}));
  OrderModel scanned = bill("B2", 240);
  scanned.itemsJson = QString::fromUtf8(CartItem::linesJsonText({scannedLine(box, cats)}));
  const ReportsData d = daily({.orders = {fromTile, scanned}});
  QStringList shown;
  for (const TopItem& t : d.topItems) shown << QStringLiteral("%1 %2 %3").arg(t.name).arg(t.quantity).arg(t.revenue);
  // Two from the tile and one scanned make 3, and 3 x 240 is 720. Had the names differed, two rows
  // would stand here.
  EXPECT_EQ(shown, (QStringList{"Butter Cookie Box of 6 3 720"}));
}

TEST(ReportsEngine, PeriodsAndDayCharts) {
  // The totals are powers of two, so a sum tells which bills were taken: 5 is M and E, 15 is
  // everything but P, and 8 is F alone. E is later than the 18:00 of kNow and still counts, as a
  // period runs to the end of its day.
  const QList<OrderModel> orders{bill("M", 1, QDateTime(QDate(2025, 3, 10), QTime(0, 0))),
                                 bill("S", 2, QDateTime(QDate(2025, 3, 9), QTime(23, 59, 59))),
                                 bill("E", 4, QDateTime(QDate(2025, 3, 16), QTime(23, 59, 59, 999))),
                                 bill("F", 8, QDateTime(QDate(2025, 3, 1), QTime(0, 0))),
                                 bill("P", 16, QDateTime(QDate(2025, 2, 28), QTime(12, 0)))};
  EXPECT_EQ(computeReportsData({.orders = orders}, TimeFilter::Weekly, std::nullopt, kNow).totalSales, 5)
      << "Monday 00:00 to Sunday 23:59:59.999";
  EXPECT_EQ(computeReportsData({.orders = orders}, TimeFilter::Monthly, std::nullopt, kNow).totalSales, 15);
  EXPECT_EQ(computeReportsData({.orders = orders}, TimeFilter::Monthly, std::nullopt,
                               QDateTime(QDate(2025, 3, 1), QTime(9, 0)))
                .totalSales,
            8 + 0)
      << "on the 1st the month is that day";

  // Takes in P, F, S and M; E on 16 March lies past the end.
  const ReportsData custom = computeReportsData({.orders = orders}, TimeFilter::Custom,
                                                DateRange{QDate(2025, 2, 28), QDate(2025, 3, 10)}, kNow);
  QList<double> xs;
  for (const ChartPoint& p : custom.salesChart) xs << p.x;
  // 28 February, then 1, 9 and 10 March counted on from February: date order.
  EXPECT_EQ(xs, (QList<double>{28, 29, 37, 38}));
}

TEST(ReportsEngine, ExpensesByCategory) {
  const QList<ExpenseModel> expenses{
      ExpenseModel("Cash", kToday10, QString("a"), "Milk", "", 100),
      ExpenseModel("Cash", kToday10.addSecs(3600), QString("b"), "Gas", "Fuel", 300),
      ExpenseModel("UPI", kToday10.addDays(-1), QString("c"), "Old", "Fuel", 999),
  };
  // Milk and Gas make 400; the 999 is yesterday's. Fuel holds 300 of the 400, which is 75 percent,
  // and comes first as the larger. Milk has an empty category and is listed as Miscellaneous. With
  // no sales, the profit is the expenses with a minus.
  const ReportsData d = daily({.expenses = expenses});
  EXPECT_EQ(d.totalExpenses, 400);
  EXPECT_EQ(d.expenseCount, 2);
  EXPECT_EQ(d.averageExpense, 200);
  EXPECT_EQ(d.netProfit, -400);
  ASSERT_EQ(d.categoryExpenses.size(), 2);
  EXPECT_EQ(d.categoryExpenses[0].category, "Fuel");
  EXPECT_EQ(d.categoryExpenses[0].percentage, 75);
  EXPECT_EQ(d.categoryExpenses[1].category, "Miscellaneous");
  EXPECT_EQ(d.expenses[0].id, "b") << "newest first";
  // Gas was paid at 11:15, an hour after kToday10, and so lands at point 11.
  EXPECT_EQ(d.expenseChart[11], (ChartPoint{11, 300}));

  // A row with no amount (an empty row another till stored) is no expense:
  // it neither counts nor lowers the average.
  QList<ExpenseModel> withEmpty = expenses;
  // Counted, this row would make three expenses, pull the average down to 400 / 3 and add a
  // category "X".
  withEmpty << ExpenseModel("Cash", kToday10, QString("z"), "", "X", 0);
  const ReportsData zero = daily({.expenses = withEmpty});
  EXPECT_EQ(zero.expenseCount, 2);
  EXPECT_EQ(zero.averageExpense, 200);
  EXPECT_EQ(zero.categoryExpenses.size(), 2);
}

}  // namespace
}  // namespace tallimor

#include "core/network/sync_fixture.h"
#include "features/auth/data/logout.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "support/held_bill_reads.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The engine on the real stores: it follows the bills, the expenses and the
// repayments as they change, for the period last asked for.
class ReportsNotifierTest : public test::SyncTest {};

TEST_F(ReportsNotifierTest, RecomputesWhenAStoreChangesAndKeepsThePeriod) {
  backend().on("GET", "/api/orders",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"order_number", "B1"}, {"total", 250},
                                                             {"status", "Completed"}, {"payment_mode", "Cash"},
                                                             {"created_at", "2025-05-30 08:30:00"}}}));
  backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-payment-transactions",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"order_number", "C9"}, {"amount_paid", 100},
                                                             {"payment_date", "2025-05-28 12:00:00"}}}));
  // The post gets no answer, so the new expense has to reach the report from the local store.
  backend().on("POST", "/api/expenses", ScriptedResponse::dropped());
  ReportsNotifier& engine = ref->read(reportsEngineProvider);
  // The engine starts on the day: the bill of 30 May counts, the repayment of 28 May does not yet.
  ASSERT_TRUE(test::waitUntil([&] { return engine.state().hasData() && engine.state().value().totalSales == 250; }));

  test::runTask(engine.fetchReports(TimeFilter::Weekly));
  // The week adds the repayment of 28 May: 250 + 100 = 350. It is waited for, as the stores may
  // fill at different times.
  ASSERT_TRUE(test::waitUntil([&] { return engine.state().value().totalSales == 350; }));
  // Dated 29 May, so it shows only if the recount keeps the week; counted for the day, expenses
  // would stay at 0. The profit is then 350 - 40 = 310.
  test::runTask(ref->read(expensesProvider).addExpense(
      ExpenseModel("Cash", QDateTime(QDate(2025, 5, 29), QTime(9, 0)), QString("e"), "Ice", "Supplies", 40)));
  ASSERT_TRUE(test::waitUntil([&] { return engine.state().value().totalExpenses == 40; }));
  EXPECT_EQ(engine.filter(), TimeFilter::Weekly);
  EXPECT_EQ(engine.state().value().netProfit, 310);
}

// A long period's figures are counted on the bill history's worker while the
// till goes on. Only the figures of the period asked last land, holding
// every bill written while they were counted; a shop that leaves meanwhile
// leaves none of them to the next.
// The fixture's clock: 30 May 2025, 9:00.
const QDate kToday(2025, 5, 30);

// The three blocks share one engine and one bill history, so their order matters: the second needs
// the 550 that the first block's added sale leaves for the day, and the third logs the shop out,
// after which the provider is read anew.
TEST_F(ReportsNotifierTest, ALongPeriodIsCountedAsideAndOnlyItsLatestFiguresLand) {
  auto sold = [](qint64 id, const QDateTime& at, double total) {
    OrderModel b;
    b.id = id;
    b.orderNumber = QStringLiteral("B%1").arg(id);
    b.total = b.subtotal = total;
    b.status = QStringLiteral("Completed");
    b.paymentMode = QStringLiteral("Cash");
    b.createdAt = at;
    return b;
  };
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{sold(1, QDateTime(kToday, QTime(8, 30)), 250).toJson()}));
  backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
  ReportsNotifier& engine = ref->read(reportsEngineProvider);
  ASSERT_TRUE(test::waitUntil([&] { return engine.state().hasData() && engine.state().value().totalSales == 250; }));
  // Twelve bills of earlier days in May that only the history keeps.
  QList<OrderModel> kept;
  // Ids 901 to 912, dated 2 to 13 May, 100 each: 1200 for the month and nothing for the day.
  for (int i = 0; i < 12; ++i) kept << sold(901 + i, QDateTime(QDate(2025, 5, 2 + i), QTime(11, 0)), 100);
  // Awaited, so the bills are in the history before a month is asked for.
  test::runTask(BillHistory::instance().keep(kept));
  QList<double> landed;
  // Notes the total of each state that has data, so figures that show only for a moment are caught
  // too. States without data are passed over.
  QObject::connect(&engine, &StateNotifierBase::changed, &engine, [&] {
    if (engine.state().hasData()) landed << engine.state().value().totalSales;
  });
  // Waits for the history to fall idle, then lets the event loop run another 300 ms, as a result
  // may still be queued for the engine. The condition that stays false makes the second call a
  // plain wait.
  auto settle = [] {
    ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
    test::waitUntil([] { return false; }, 300);
  };
  // A read of more than one kept bill, and a count of more than ten bills,
  // go aside; each is held there until released.
  auto holdLongWork = [] {
    // The returned object holds the work while a block keeps it: entered() tells how many pieces
    // have arrived, release(1) lets one through and release() lets the rest go.
    auto held = std::make_unique<test::HeldBillReads>();
    BillHistory::setReadAtOnceForTests(1);
    return held;
  };

  {
    SCOPED_TRACE("a sale while the month is counted");
    auto held = holdLongWork();
    // Not awaited, because its work is held and the steps below are what let it finish.
    engine.fetchReports(TimeFilter::Monthly);
    ASSERT_TRUE(test::waitUntil([&] { return held->entered() == 1; }));  // the month's kept bills read
    held->release(1);
    ASSERT_TRUE(test::waitUntil([&] { return held->entered() == 2; }));  // and counted
    EXPECT_TRUE(engine.state().isLoading()) << "the day's figures stood under the month";
    OrdersNotifier& orders = ref->read(ordersProvider);
    // Added after the count has taken its bills, so the count under way is already out of date
    // when it is released.
    orders.setState(OrdersState::data(orders.state().value() + QList<OrderModel>{sold(2, QDateTime(kToday, QTime(8, 45)), 300)}));
    landed.clear();
    held->release();
    ASSERT_TRUE(test::waitUntil([&] { return !landed.isEmpty(); }));
    settle();
    // 250 + 300 sold today, 12 x 100 kept: the count that missed the sale never showed.
    for (double total : landed) EXPECT_EQ(total, 1750);
    // Two bills of the day and twelve kept ones.
    EXPECT_EQ(engine.state().value().billsCount, 14);
  }
  {
    SCOPED_TRACE("another period chosen while one is counted");
    auto held = holdLongWork();
    // Ends on 29 May, so it holds none of the day's bills and would give 1200, which cannot be
    // mistaken for the day's 550.
    engine.fetchReports(TimeFilter::Custom, DateRange{QDate(2025, 5, 1), QDate(2025, 5, 29)});
    ASSERT_TRUE(test::waitUntil([&] { return held->entered() == 1; }));
    held->release(1);
    ASSERT_TRUE(test::waitUntil([&] { return held->entered() == 2; }));
    // The till answers meanwhile: the day's two bills count at once.
    engine.fetchReports(TimeFilter::Daily);
    ASSERT_TRUE(test::waitUntil([&] { return engine.state().hasData() && engine.state().value().totalSales == 550; }));
    // Emptied once the day's figures have landed, so whatever is noted from here on would be the
    // range's late result.
    landed.clear();
    held->release();
    settle();
    // The message is put together only when the check fails, so first() is not called on an empty
    // list.
    EXPECT_TRUE(landed.isEmpty()) << "the range's figures replaced the day's: " << landed.first();
    EXPECT_EQ(engine.filter(), TimeFilter::Daily);
    EXPECT_EQ(engine.state().value().totalSales, 550);
  }
  {
    SCOPED_TRACE("the shop leaving while the month is counted");
    auto held = holdLongWork();
    engine.fetchReports(TimeFilter::Monthly);
    ASSERT_TRUE(test::waitUntil([&] { return held->entered() >= 1; }));
    landed.clear();
    // Started while the month's work is still held, so the shop leaves in the middle of it; the
    // release below lets both run on.
    QCoro::Task<std::optional<QString>> leaving = logout::performLogout(*ref);
    held->release();
    ASSERT_TRUE(test::waitUntil([&] { return leaving.isReady(); }));
    settle();
    EXPECT_TRUE(landed.isEmpty()) << "figures landed after the shop left: " << landed.first();
    // Read again after the logout, so the figures asked for now are those of whoever comes next.
    ReportsNotifier& next = ref->read(reportsEngineProvider);
    test::runTask(next.fetchReports(TimeFilter::Monthly));
    ASSERT_TRUE(test::waitUntil([&] { return next.state().hasData(); }));
    // Neither the twelve kept bills nor the day's two may be found here.
    EXPECT_EQ(next.state().value().billsCount, 0);
  }
}

TEST_F(ReportsNotifierTest, AShopWithoutBillsAsksForThemOnlyOnce) {
  // An empty list of bills makes the engine ask the order store to fetch
  // them; the answer (still empty) must not start the next fetch.
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
  ReportsNotifier& engine = ref->read(reportsEngineProvider);
  ASSERT_TRUE(test::waitUntil([&] { return engine.state().hasData(); }));
  // Lets a second and a half pass, time in which fetches that set each other off would pile up.
  test::waitUntil([] { return false; }, 1500);
  // The bound leaves room for a few requests while the stores start; a loop would run past it.
  EXPECT_LE(backend().requestsTo("GET", "/api/orders").size(), 3);
  EXPECT_EQ(engine.state().value().totalSales, 0);
}

}  // namespace
}  // namespace tallimor
