// Every view that counts bills counts the same set: the back end's newest
// bills, the bills this till kept by day that the answer no longer reaches,
// and not the bill another till deleted. The figures are worked out here in
// whole paise from the seeded bills, never by the program's own sums.
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/customers/screens/customers_screen.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_printing.h"
#include "features/receipts/logic/receipt_text.h"
#include "features/receipts/logic/web_receipt.h"
#include "features/reports/providers/reports_provider.h"

#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>

namespace tallimor {
namespace one_set_views {

using test::ScriptedResponse;

const QDate kNow(2026, 3, 10);

// Where a seeded bill lives when the views are opened.
enum class Held {
  Kept,       // kept by day on an earlier visit; older than the oldest answered bill
  Answered,   // in the back end's answer
  DeletedThere,  // kept earlier, then deleted on another till: newer than the oldest answered, absent
};

struct Seed {
  qint64 id;
  QString number;
  QDateTime at;
  qint64 paise;
  QString mode;
  QString phone;
  Held held;
};

QJsonObject jsonOf(const Seed& s) {
  QJsonObject o{{"id", s.id},
                {"order_number", s.number},
                {"total", double(s.paise) / 100},
                {"subtotal", double(s.paise) / 100},
                {"payment_mode", s.mode},
                {"status", "Completed"},
                {"created_at", s.at.toString("yyyy-MM-dd HH:mm:ss")}};
  if (!s.phone.isEmpty()) {
    o["customer_phone"] = s.phone;
    o["special_instructions"] = "PHONE:" + s.phone;
  }
  return o;
}

// The seeded shop with its older bills on `day`: three kept bills older than
// the oldest answered one (one of them on credit), the oldest answered bill,
// a kept bill another till deleted, and today's answered bills, so that the
// answer holds exactly as many bills as the till asks for.
QList<Seed> seededShop(QDate day) {
  QList<Seed> out{
      {1, "K-1", QDateTime(day, QTime(9, 0)), 120050, "Cash", {}, Held::Kept},
      {2, "K-2", QDateTime(day, QTime(9, 30)), 80025, "UPI", {}, Held::Kept},
      {3, "K-3", QDateTime(day, QTime(10, 0)), 30000, "Credit", "9876500003", Held::Kept},
      {4, "A-0", QDateTime(day, QTime(12, 0)), 4040, "Cash", {}, Held::Answered},
      {5, "X-1", QDateTime(day, QTime(13, 0)), 50000, "Cash", {}, Held::DeletedThere},
      {6, "T-1", QDateTime(kNow, QTime(14, 0)), 15000, "Credit", "9876500001", Held::Answered},
  };
  for (int i = 0; i < OrdersNotifier::kOrdersAsked - 2; ++i)
    out.append({100 + i, QStringLiteral("T-%1").arg(100 + i), QDateTime(kNow, QTime(14, 0, 10)).addSecs(i * 10), 101,
                "Cash", {}, Held::Answered});
  return out;
}

// The bills a view should count: all but the one deleted there.
QList<Seed> counted(const QList<Seed>& shop) {
  QList<Seed> out;
  for (const Seed& s : shop)
    if (s.held != Held::DeletedThere) out.append(s);
  return out;
}

bool onCredit(const Seed& s) { return s.mode == "Credit"; }

class OneSetOfBillsTest : public test::ScreenTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kNow, QTime(20, 0))));
    for (const char* route : {"/api/credit-settlements", "/api/credit-payment-transactions", "/api/expenses",
                              "/api/customers"})
      backend.on("GET", route, ScriptedResponse::json(QJsonArray{}));
    day = kNow.addDays(-GetParam());
    shop = seededShop(day);
    // An earlier visit kept the older bills, the one deleted since among them.
    QList<OrderModel> earlier;
    for (const Seed& s : shop)
      if (s.held != Held::Answered) earlier.append(OrderModel::fromJson(jsonOf(s)));
    test::runTask(BillHistory::instance().keep(earlier));
    QJsonArray answer;
    for (const Seed& s : shop)
      if (s.held == Held::Answered) answer.append(jsonOf(s));
    ASSERT_EQ(answer.size(), OrdersNotifier::kOrdersAsked);
    backend.on("GET", "/api/orders", ScriptedResponse::json(answer));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    OrdersNotifier& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] {
      if (!store.isFetching() && store.state().valueOrNull().value_or(QList<OrderModel>()).size() < answer.size())
        store.fetchOrders();
      return store.state().hasData() && store.state().value().size() == answer.size();
    }));
    // The merge's sweep has taken the deleted bill out of the history.
    ASSERT_TRUE(test::waitUntil([&] {
      if (!BillHistory::instance().idle()) return false;
      for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(day)))
        if (b.orderNumber == "X-1") return false;
      return true;
    }));
  }

  QDate day;
  QList<Seed> shop;
};

TEST_P(OneSetOfBillsTest, EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere) {
  const QList<Seed> bills = counted(shop);

  // Reports over the whole span: every bill billed, credit bills' money not collected.
  {
    qint64 billed = 0, collected = 0;
    for (const Seed& s : bills) {
      billed += s.paise;
      if (!onCredit(s)) collected += s.paise;
    }
    ReportsNotifier& reports = ref->read(reportsEngineProvider);
    test::runTask(reports.fetchReports(TimeFilter::Custom, DateRange{day, kNow}));
    EXPECT_TRUE(test::waitUntil([&] { return reports.state().hasData() && reports.state().value().billsCount == bills.size(); }))
        << (reports.state().hasData() ? reports.state().value().billsCount : -1) << " bills for " << bills.size();
    if (reports.state().hasData()) {
      const ReportsData& d = reports.state().value();
      EXPECT_EQ(qRound64(d.billed * 100), billed);
      EXPECT_EQ(qRound64(d.totalSales * 100), collected);
    }
  }

  // The credit book and the due tab: each credit bill owed once, whatever its age.
  {
    qint64 earlier = 0, todays = 0;
    QMap<QString, qint64> owed;
    for (const Seed& s : bills) {
      if (!onCredit(s)) continue;
      (s.at.date() == kNow ? todays : earlier) += s.paise;
      owed[s.phone] += s.paise;
    }
    nav->push([this](Navigator& n) -> QWidget* { return new CashFlowScreen(*ref, n); });
    auto* book = waitForTop<CashFlowScreen>();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(test::waitUntil([&] {
      return qRound64(book->book().earlierCredit * 100) == earlier && qRound64(book->book().todaysCredit * 100) == todays;
    })) << book->book().earlierCredit << " earlier, " << book->book().todaysCredit << " today";
    nav->pop();

    nav->push([this](Navigator& n) -> QWidget* { return new CustomersScreen(*ref, n, 1); });
    auto* customers = waitForTop<CustomersScreen>();
    ASSERT_NE(customers, nullptr);
    QMap<QString, qint64> shown;
    EXPECT_TRUE(test::waitUntil([&] {
      shown.clear();
      for (const auto& row : customers->dueRows()) shown[row.phone] += qRound64(row.totalDue * 100);
      return shown == owed;
    })) << shown.size() << " customers owing, " << owed.size() << " expected";
    nav->pop();
  }

  // The live dashboard's goal: today's bills, whatever their mode.
  {
    qint64 today = 0;
    for (const Seed& s : bills)
      if (s.at.date() == kNow) today += s.paise;
    const qint64 percent = std::min<qint64>(100, today * 100 / (10000 * 100));
    LiveDashboardScreen dashboard(*ref);
    QLabel* goal = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
      goal = dashboard.findChild<QLabel*>("goalText");
      return goal && goal->text().startsWith(QStringLiteral("%1%").arg(percent));
    })) << (goal ? goal->text().toStdString() : "no goal") << " for " << percent << "%";
  }

  // Today's page on the older day: its sales and cash.
  {
    qint64 sales = 0, cash = 0;
    for (const Seed& s : bills) {
      if (s.at.date() != day || onCredit(s)) continue;
      sales += s.paise;
      if (s.mode == "Cash") cash += s.paise;
    }
    // The amount a label shows, in paise, whatever its symbol and grouping.
    auto paiseOf = [](QString text) {
      text.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
      return text.isEmpty() ? qint64(-1) : qRound64(text.toDouble() * 100);
    };
    nav->push([this](Navigator& n) -> QWidget* { return new TodayScreen(*ref, n); });
    auto* page = waitForTop<TodayScreen>();
    ASSERT_NE(page, nullptr);
    page->selectDate(day);
    auto shown = [&](const char* name) {
      QLabel* l = page->findChild<QLabel*>(name);
      return l ? l->text() : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] {
      return paiseOf(shown("SalesValue")) == sales && paiseOf(shown("CashSalesValue")) == cash;
    })) << shown("SalesValue").toStdString() << " / " << shown("CashSalesValue").toStdString() << " for " << sales
        << " / " << cash << " paise";
  }
}

// A new bill's receipt tells its customer what she owes on earlier bills:
// the same credit bills the due tab counts, also the one only kept by day,
// on paper, on the web receipt and wherever else the summary is asked for.
TEST_P(OneSetOfBillsTest, AReceiptsEarlierCreditIsWhatTheDueTabOwes) {
  QMap<QString, qint64> owed;
  for (const Seed& s : counted(shop))
    if (onCredit(s)) owed[s.phone] += s.paise;
  ASSERT_EQ(owed.size(), 2);
  const std::pair<const char*, std::function<double(const QString&)>> paths[] = {
      {"summary",
       [&](const QString& phone) {
         return getCustomerCreditSummary(std::nullopt, "N-1", "Cash", phone, *ref, 250).previousCreditDue;
       }},
      {"paper",
       [&](const QString& phone) {
         ReceiptInput in;
         in.orderNumber = "N-1";
         in.customerPhone = phone;
         in.grandTotal = 250;
         fillReceiptContext(*ref, in);
         return in.credit.previousCreditDue;
       }},
      {"web receipt",
       [&](const QString& phone) {
         WebReceiptArgs bill;
         bill.orderNumber = "N-1";
         bill.customerPhone = phone;
         bill.grandTotal = 250;
         return collectWebReceiptInput(*ref, bill, 250, 0).credit.previousCreditDue;
       }},
  };
  for (const auto& [name, creditOf] : paths) {
    QMap<QString, qint64> shown;
    // The kept credit bills are read in the background once asked for.
    EXPECT_TRUE(test::waitUntil([&] {
      for (auto it = owed.cbegin(); it != owed.cend(); ++it) shown[it.key()] = qRound64(creditOf(it.key()) * 100);
      return shown == owed;
    })) << name << ": K-3 (300.00) is kept by day only, T-1 (150.00) is in the store; the receipt reads "
        << shown.value("9876500001") << " and " << shown.value("9876500003") << " paise";
  }
}

// The older bills three days back, and on today itself.
INSTANTIATE_TEST_SUITE_P(Days, OneSetOfBillsTest, ::testing::Values(3, 0));

}  // namespace one_set_views
}  // namespace tallimor
