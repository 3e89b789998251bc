// The balance of an advance bill is collected on a receipt of its own: money
// received for a bill already billed, as a credit payment is. Every view
// must count that bill once, on its own day, and the receipt's money once,
// on the day it came in; the receipt is no second sale and its line no item
// sold. The balance is collected as a cashier does it (the receipt screen's
// "BALANCE DUE"), the figures are worked out here in whole paise.
#include "core/providers/business_settings_provider.h"
#include "core/widgets/app_dialog.h"
#include "core/utils/paise.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/reports/providers/reports_provider.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>

namespace tallimor {
namespace collected_balance {

const QDate kToday(2026, 3, 10);  // the fixture's clock: 14:00

// An advance bill of 1000 with 400 paid on `advanceDay`, and a cash bill of
// 90.50 today; the 600 left is collected today at 14:00.
constexpr qint64 kAdvanceTotal = 100000;
constexpr qint64 kAdvancePaid = 40000;
constexpr qint64 kCashBill = 9050;
constexpr qint64 kBalance = kAdvanceTotal - kAdvancePaid;

struct Case {
  const char* name;
  int daysBefore;  // the advance bill's day, counted back from today
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CollectedBalanceViewsTest : public test::ScreenTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    advanceDay = kToday.addDays(-GetParam().daysBefore);
    const QString cake =
        R"([{"id":"c1","name":"Black Forest","price":1000,"quantity":1,"pickupDate":"2026-03-12T00:00:00.000","pickupTime":"10:00 AM"}])";
    const QString puff = R"([{"id":"p1","name":"Veg Puff","price":90.5,"quantity":1}])";
    test::startWithCachedOrders(QJsonArray{
        QJsonObject{{"id", 42}, {"order_number", "INV-0042"}, {"total", 1000}, {"subtotal", 1000},
                    {"advance_payment", 400}, {"status", "Completed"}, {"payment_mode", "Cash"},
                    {"special_instructions", "ADVANCE:400.0|PHONE:9876543210"}, {"items_json", cake},
                    {"token_number", 2}, {"created_at", advanceDay.toString(Qt::ISODate) + " 09:30:00"}},
        QJsonObject{{"id", 50}, {"order_number", "INV-0050"}, {"total", 90.5}, {"subtotal", 90.5},
                    {"status", "Completed"}, {"payment_mode", "Cash"}, {"items_json", puff}, {"token_number", 5},
                    {"created_at", "2026-03-10 10:00:00"}},
    });
    // The till is offline: the receipt and the cleared mark wait here.
    const std::pair<const char*, const char*> routes[] = {
        {"GET", "/api/orders"},   {"GET", "/api/credit-settlements"}, {"GET", "/api/credit-payment-transactions"},
        {"GET", "/api/expenses"}, {"POST", "/api/orders"},            {"PUT", "/api/orders/42"}};
    for (const auto& [method, route] : routes) backend.on(method, route, test::ScriptedResponse::dropped());
    auto& settings = ref->read(businessSettingsProvider);
    ASSERT_FALSE(test::runTask(settings.saveSettings(settings.state().copyWith({.receiptIdPrefix = "INV-0001"}))));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return store.state().valueOrNull().value_or(QList<OrderModel>()).size() == 2; }));
    collectTheBalance();
  }

  // As a cashier does it: the advance bill opened from its day's bills.
  void collectTheBalance() {
    nav->push([this](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n, QDateTime(advanceDay, QTime(12, 0))); });
    auto* list = waitForTop<BillsScreen>();
    ASSERT_NE(list, nullptr);
    const OrderModel* advanceBill = nullptr;
    for (const OrderModel& row : list->listed().rows)
      if (row.orderNumber == "INV-0042") advanceBill = &row;
    ASSERT_NE(advanceBill, nullptr);
    list->openReceipt(*advanceBill);
    auto* screen = waitForTop<ReceiptScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->actionButton("BALANCE DUE")->isVisibleTo(screen));
    QTest::mouseClick(screen->actionButton("BALANCE DUE"), Qt::LeftButton);
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      for (AppDialog* d : nav->findChildren<AppDialog*>())
        for (QPushButton* b : d->findChildren<QPushButton*>())
          if (d->isVisible() && b->text() == "Clear Balance") confirm = b;
      return confirm != nullptr;
    }));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
      bool receipt = false, cleared = false;
      for (const OrderModel& o : ref->read(ordersProvider).state().value()) {
        receipt |= o.orderNumber == "INV-0051" && qRound64(o.total * 100) == kBalance;
        cleared |= o.orderNumber == "INV-0042" && o.specialInstructions.value_or("").contains("BALANCE_CLEARED");
      }
      return receipt && cleared;
    }));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }

  bool sameDay() const { return advanceDay == kToday; }

  QDate advanceDay;
};

// The amount or count a label shows, whatever its symbol and grouping.
qint64 paiseShown(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
  return text.isEmpty() ? -1 : qRound64(text.toDouble() * 100);
}

TEST_P(CollectedBalanceViewsTest, TheAdvanceBillCountsOnceAndItsBalanceIsMoneyReceived) {
  // Reports over both days: two bills sold, billed and received once each;
  // the balance is a payment for one of them, and no item.
  {
    ReportsNotifier& reports = ref->read(reportsEngineProvider);
    test::runTask(reports.fetchReports(TimeFilter::Custom, DateRange{advanceDay, kToday}));
    ASSERT_TRUE(test::waitUntil([&] { return reports.state().hasData(); }));
    const ReportsData& d = reports.state().value();
    EXPECT_EQ(d.billsCount, 2);
    EXPECT_EQ(qRound64(d.billed * 100), kAdvanceTotal + kCashBill);
    EXPECT_EQ(qRound64(d.totalSales * 100), kAdvancePaid + kCashBill + kBalance);
    EXPECT_EQ(d.creditPaymentsCount, 1);
    QStringList sold;
    qint64 revenue = 0;
    for (const TopItem& t : d.topItems) {
      sold << t.name;
      revenue += qRound64(t.revenue * 100);
    }
    sold.sort();  // one of each: equal quantities keep no order
    EXPECT_EQ(sold, QStringList({"Black Forest", "Veg Puff"}));
    EXPECT_EQ(revenue, kAdvanceTotal + kCashBill);
  }

  // The bills of today: the day's own bills billed, the balance received.
  {
    nav->push([this](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n, QDateTime(kToday, QTime(12, 0))); });
    auto* list = waitForTop<BillsScreen>();
    ASSERT_NE(list, nullptr);
    const bills::BillsList& l = list->listed();
    QStringList numbers;
    for (const OrderModel& row : l.rows) numbers << row.orderNumber;
    numbers.sort();
    EXPECT_EQ(numbers, sameDay() ? QStringList({"INV-0042", "INV-0050", "INV-0051"})
                                 : QStringList({"INV-0050", "INV-0051"}));
    EXPECT_EQ(l.bills, sameDay() ? 2 : 1);
    EXPECT_EQ(l.creditPayments, 1);
    EXPECT_EQ(qRound64(l.billed * 100), kCashBill + (sameDay() ? kAdvanceTotal : 0));
    EXPECT_EQ(qRound64(l.collected * 100), kCashBill + kBalance + (sameDay() ? kAdvancePaid : 0));
    nav->pop();
  }

  // The day's board: orders to make; a balance collected is none.
  {
    nav->push([this](Navigator& n) -> QWidget* { return new DailyOrdersScreen(*ref, n, kToday); });
    auto* board = waitForTop<DailyOrdersScreen>();
    ASSERT_NE(board, nullptr);
    QStringList cards;
    for (const DailyOrderItem& l : board->shownLines()) cards << l.item.name;
    cards.sort();
    EXPECT_EQ(cards, sameDay() ? QStringList({"Black Forest", "Veg Puff"}) : QStringList({"Veg Puff"}));
    auto* total = board->findChild<QFrame*>("summary_Total_Orders");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->findChild<QLabel*>("count")->text(), sameDay() ? "2" : "1");
    nav->pop();
  }

  // The live dashboard: the goal counts today's bills; nothing for the kitchen.
  {
    const qint64 billedToday = kCashBill + (sameDay() ? kAdvanceTotal : 0);
    const qint64 percent = std::min<qint64>(100, billedToday * 100 / paiseOf(kDailySalesGoal));
    LiveDashboardScreen dashboard(*ref);
    const auto goalText = [&] {
      auto* l = dashboard.findChild<QLabel*>("goalText");
      return l ? l->text() : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return goalText().startsWith(QString::number(percent) + '%'); }))
        << goalText().toStdString() << " for " << percent << "%";
    auto* tickets = dashboard.findChild<QListView*>("kitchenTickets");
    ASSERT_NE(tickets, nullptr);
    EXPECT_FALSE(tickets->isVisibleTo(&dashboard) && tickets->model()->rowCount() > 0)
        << tickets->model()->index(0, 0).data().toString().toStdString();
  }

  // Today's page: the money of both, one new bill (two on the advance's day).
  {
    nav->push([this](Navigator& n) -> QWidget* { return new TodayScreen(*ref, n); });
    auto* page = waitForTop<TodayScreen>();
    ASSERT_NE(page, nullptr);
    auto shown = [&](const char* name) {
      QLabel* l = page->findChild<QLabel*>(name);
      return l ? l->text() : QString();
    };
    const qint64 sales = kCashBill + kBalance + (sameDay() ? kAdvancePaid : 0);
    EXPECT_TRUE(test::waitUntil([&] { return paiseShown(shown("SalesValue")) == sales; }))
        << shown("SalesValue").toStdString() << " for " << sales << " paise";
    EXPECT_EQ(shown("OrdersCount"), sameDay() ? "2" : "1");
    EXPECT_EQ(shown("CompletedCount"), sameDay() ? "2" : "1");  // the advance bill is no longer owed for
    EXPECT_FALSE(shown("BestSellerValue").contains("Balance")) << shown("BestSellerValue").toStdString();
    if (!sameDay()) {
      page->selectDate(advanceDay);
      EXPECT_TRUE(test::waitUntil([&] { return paiseShown(shown("SalesValue")) == kAdvancePaid; }))
          << shown("SalesValue").toStdString();
      EXPECT_EQ(shown("OrdersCount"), "1");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Collected, CollectedBalanceViewsTest,
                         ::testing::Values(Case{"OnALaterDay", 2}, Case{"OnTheSameDay", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace collected_balance
}  // namespace tallimor
