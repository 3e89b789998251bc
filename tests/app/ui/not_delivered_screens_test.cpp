// Queued changes the back end refuses for good when the synchroniser delivers
// them (an expense, a hall booking, a cash count, a credit payment): each
// waits on the screen where it was made with the back end's words, and what
// it did on the till is taken back. Send again delivers it once; Let go sends
// nothing more and leaves it taken back.
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/preferences_store.h"
#include "features/cash/providers/cash_counts_provider.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/screens/customers_screen.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/screens/party_hall_list_screen.h"
#include "support/not_delivered_screen_test.h"
#include "support/task_runner.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

const QString kWords = QStringLiteral("The day is closed");

struct QueuedRow {
  const char* name;
  const char* step;   // the synchroniser's step that delivers it
  QString method;     // how it is sent
  QString route;
  QString listedAs;   // its entries' queue on the "Not delivered" list
  // The back end's list under `path` once it has taken the bodies `stored`.
  std::function<QJsonValue(const QString& path, const QJsonArray& stored)> held;
  // A person makes the change; `n` tells the first from the second.
  std::function<void(ProviderContainer&, int n)> make;
  // Whether the till shows the change `n` (its row, its count, its payment).
  std::function<bool(ProviderContainer&, int n)> shows;
  std::function<QWidget*(ProviderContainer&, Navigator&)> screen;
};

const QDateTime kEvening(QDate(2025, 5, 29), QTime(21, 0));

QJsonObject creditRecord(int taken) {
  return {{"id", 7},
          {"order_id", 507},
          {"order_number", "B7"},
          {"customer_name", "Asha"},
          {"total_amount", 200},
          {"settled_amount", 60 + 40 * taken},
          {"status", "Partially Paid"},
          {"created_at", "2025-05-28T09:00:00.000Z"}};
}

const QList<QueuedRow>& queuedRows() {
  static const QList<QueuedRow> rows = {
      {"an expense", "pending_expenses", "POST", "/api/expenses", "expenses",
       [](const QString& path, const QJsonArray& stored) -> QJsonValue {
         // Listed in the back end's own field names.
         QJsonArray list;
         for (const QJsonValue& v : stored) {
           QJsonObject e = v.toObject();
           e.insert("payment_mode", e.value("paymentMode"));
           e.insert("created_at", e.value("createdAt"));
           list.append(e);
         }
         return path == "/api/expenses" ? list : QJsonArray{};
       },
       [](ProviderContainer& ref, int n) {
         runTask(ref.read(expensesProvider)
                     .addExpense(ExpenseModel(QStringLiteral("UPI"), kEvening, QStringLiteral("gas-%1").arg(n),
                                              QStringLiteral("Gas %1").arg(n), QStringLiteral("Tape"), 1100)));
       },
       [](ProviderContainer& ref, int n) {
         auto& expenses = ref.read(expensesProvider);
         runTask(expenses.loadExpenses());
         for (const ExpenseModel& e : expenses.state())
           if (e.id == QStringLiteral("gas-%1").arg(n)) return true;
         return false;
       },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new ExpenseBillsScreen(ref, nav, kEvening); }},
      {"a hall booking", "pending_bookings", "POST", "/api/party-halls/book", "hall_bookings",
       [](const QString& path, const QJsonArray& stored) -> QJsonValue {
         return path == "/api/party-halls/all-bookings" ? stored : QJsonArray{};
       },
       [](ProviderContainer&, int n) {
         PartyHallService service;
         runTask(service.bookPartyHall(2, n == 0 ? "Ravi" : "Meena", "9876543210", "2025-06-14",
                                       n == 0 ? "18:00:00" : "10:00:00", n == 0 ? "20:00:00" : "12:00:00", 500, ""));
       },
       [](ProviderContainer&, int n) {
         PartyHallService service;
         for (const QJsonObject& b : runTask(service.getAllBookings()))
           if (b.value("customer_name").toString() == (n == 0 ? "Ravi" : "Meena")) return true;
         return false;
       },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new PartyHallListScreen(ref, nav); }},
      {"a cash count", "pending_cash_counts", "POST", "/api/cash-counts", "cash_counts",
       [](const QString& path, const QJsonArray& stored) -> QJsonValue {
         return path == "/api/cash-counts" ? stored : QJsonArray{};
       },
       [](ProviderContainer& ref, int n) {
         runTask(ref.read(cashCountsProvider).saveCount(kEvening.addSecs(60 * n), {{500, 1 + n}}, 500 * (1 + n)));
       },
       [](ProviderContainer& ref, int n) {
         auto& counts = ref.read(cashCountsProvider);
         runTask(counts.fetchHistory());
         if (!counts.state().hasData()) return false;
         for (const CashCountRecord& r : counts.state().value())
           if (qRound(r.totalAmount) == 500 * (1 + n)) return true;
         return false;
       },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new CashFlowScreen(ref, nav); }},
      {"a credit payment", "credit settlements", "PUT", "/api/credit-settlements/7/settle", "credit_settlements",
       [](const QString& path, const QJsonArray& stored) -> QJsonValue {
         if (path == "/api/credit-settlements") return QJsonArray{creditRecord(int(stored.size()))};
         return QJsonArray{};
       },
       [](ProviderContainer& ref, int n) {
         auto& credits = ref.read(creditSettlementsProvider);
         runTask(credits.loadCreditSettlements());
         runTask(credits.settleCredit(7, "UPI", "B7", n == 0 ? 40 : 30));
       },
       [](ProviderContainer& ref, int n) {
         auto& credits = ref.read(creditSettlementsProvider);
         runTask(credits.loadCreditSettlements());
         for (const CreditSettlementModel& r : credits.currentList())
           if (r.id == 7) return qRound(r.settledAmount) == (n == 0 ? 100 : 130);
         return false;
       },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new CustomersScreen(ref, nav); }},
  };
  return rows;
}

class NotDeliveredScreensTest : public test::NotDeliveredScreenTest {
 protected:
  // The back end answers the row's route with `answer`; a 2xx takes it.
  void serve(const QueuedRow& c) {
    answer = 503;
    stored = QJsonArray{};
    backend.setFallback([this, &c](const RecordedRequest& r) {
      if (r.method == c.method && r.path == c.route) {
        if (answer >= 300) return ScriptedResponse::json(answer, QJsonObject{{"error", kWords}});
        QJsonObject body = r.json().toObject();
        if (!body.contains("id")) body.insert("id", 70 + stored.size());
        stored.append(body);
        return ScriptedResponse::json(answer, QJsonObject{{"id", body.value("id")}, {"success", true}});
      }
      if (r.method == "GET") return ScriptedResponse::json(c.held(r.path, stored));
      return ScriptedResponse::json(404, QJsonObject{});
    });
  }
  void open(const QueuedRow& c) { openScreen(c.screen); }
  int sent(const QueuedRow& c) const { return backend.requestsTo(c.method, c.route).size(); }
  void step(const QueuedRow& c) { runTask(ref->read(syncServiceProvider).runStep(QString::fromLatin1(c.step))); }
  // Made while the back end is away, then refused for good at delivery.
  void makeAndRefuse(const QueuedRow& c, int n) {
    answer = 503;
    c.make(*ref, n);
    answer = 422;
    step(c);
  }

  int answer = 503;
  QJsonArray stored;  // what the back end took
};

TEST_F(NotDeliveredScreensTest, ARefusedQueuedChangeWaitsOnItsScreenUntilSentAgainOrLetGo) {
  for (const QueuedRow& c : queuedRows()) {
    SCOPED_TRACE(c.name);
    serve(c);
    open(c);
    PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("tok"));

    makeAndRefuse(c, 0);
    const int refused = sent(c);
    ASSERT_GE(refused, 1);
    const QList<NotDelivered> listed = not_delivered::all(c.listedAs);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().reason.contains(kWords)) << listed.first().reason.toStdString();
    step(c);
    EXPECT_EQ(sent(c), refused) << "a refusal for good was tried again by itself";
    EXPECT_FALSE(c.shows(*ref, 0)) << "the refused change still shows on the till";

    // On its screen, with the back end's words.
    NotDeliveredPanel* panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->list()->model()->index(0, 0).data().toString().contains(kWords));

    // Send again with the back end now taking it: delivered once, off the list.
    answer = 201;
    QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
    step(c);
    step(c);
    EXPECT_EQ(sent(c), refused + 1);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_TRUE(not_delivered::all(c.listedAs).isEmpty());
    EXPECT_FALSE(shownPanel());
    EXPECT_TRUE(c.shows(*ref, 0)) << "the change sent again does not show";

    // A second refusal let go: off the list, nothing more sent, still taken back.
    makeAndRefuse(c, 1);
    const int before = sent(c);
    panel = shownPanel();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
    EXPECT_TRUE(not_delivered::all(c.listedAs).isEmpty());
    EXPECT_FALSE(shownPanel());
    step(c);
    step(c);
    EXPECT_EQ(sent(c), before);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_FALSE(c.shows(*ref, 1)) << "the change let go still shows on the till";
    fresh();
  }
}

}  // namespace
}  // namespace tallimor
