// Answers that arrive after a logout, with another shop signed in by then:
// each queue's sender and each store's own send against a back end on
// loopback that holds the answer until the switch is done.
#include "core/database/database_helper.h"
#include "core/network/sync_fixture.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/pref_queue.h"
#include "features/auth/data/logout.h"
#include "features/cash/providers/cash_counts_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/staff/providers/staff_provider.h"
#include "support/backend_test.h"
#include "support/bills.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <exception>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Whatever the change answers (a refusal may throw), only what it wrote counts here.
template <typename T>
QCoro::Task<void> answered(QCoro::Task<T> task) {
  try {
    // Awaited here, so the wrapper ends only once the change has finished its writing, whether it
    // returned or threw.
    co_await task;
  } catch (const std::exception&) {
  }
}

// A bare value is no JSON document, so it is wrapped in an array: 5 becomes "[5]". Comparing text
// also lets a failed check print both sides.
std::string text(const QJsonValue& v) {
  return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// A bill's upload runs on its own: this ends once it was under way and is over.
QCoro::Task<void> uploadEnds(QString key) {
  // An upload not yet begun and one that is over both read as not in flight; this flag tells them
  // apart.
  bool seen = false;
  // At most 3000 looks 5 ms apart, about 15 seconds. After that it returns without an error, so
  // the checks in the test have to notice an upload that never ran.
  for (int i = 0; i < 3000; ++i) {
    const bool now = OrderUploads::instance().inFlight(key);
    if (seen && !now) co_return;
    seen = seen || now;
    // Suspending gives the event loop its turn, without which the upload being watched could not
    // move on.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  }
}

Staff member(const QString& name) {
  Staff s;
  s.id = QStringLiteral("0");
  s.name = name;
  s.phone = QStringLiteral("98450");
  s.salaryAmount = 12000;
  s.shiftHours = 8;
  return s;
}

// Two at 20 make 40, the amount passed along with this cart when it is held.
QList<CartItem> tea() {
  CartItem l;
  l.id = QStringLiteral("Tea");
  l.name = QStringLiteral("Tea");
  l.price = 20;
  l.quantity = 2;
  return {l};
}

// The same id, name and number as the row served in the customer list case.
Customer regular() {
  Customer c;
  c.id = 5;
  c.fullName = QStringLiteral("Asha");
  c.mobileNumber = QStringLiteral("9000000001");
  return c;
}

class LateAnswersTest : public test::SyncTest {
 public:
  // For the cases' starters, which are not members.
  ProviderContainer& container() { return *ref; }
  SyncService& synchroniser() { return sync(); }
  // A member and not a local of a starter: the booking is still under way after the starter has
  // returned and needs the service until its end.
  PartyHallService halls;

 protected:
  // A queue that cannot be read counts as empty here, so a test that relies on entries has to
  // check that there are some.
  static QJsonArray queued(const QString& key) { return pref_queue::read(key).value_or(QJsonArray()); }
};

// Each case keeps one order: fill the queue, hold the answer, start the change, log out, sign the
// next shop in, release the answer. Only that order makes the answer late, so moving a step
// changes what is tested.
TEST_F(LateAnswersTest, AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside) {
  using Start = std::function<QCoro::Task<void>(LateAnswersTest&)>;
  struct Case {
    const char* label;
    // Method and path name the one request that is held back; its arrival is also the sign that
    // the logout may begin.
    QString method;
    QString path;
    ScriptedResponse answer;
    QString queue;  // the first shop's queue, filled before the request; empty: the change was not queued yet
    // Stays null for the stock case, whose queue is filled through its own function instead.
    QJsonValue entry;
    // Receives the fixture as an argument, so the starters capture nothing and their coroutines do
    // not depend on the lambda objects.
    Start start;
    // A payment comes back marked as sent, its answer unknown: the shop's
    // next sign-in looks it up instead of paying twice. Empty: it comes back as queued.
    QString stateBack = {};
  };
  // Shared by the refused cases and by the failing back end; only the status sent with it differs.
  const QJsonObject refused{{"error", "Not allowed"}};
  const QJsonObject booking{{"hall_id", 1}, {"customer_name", "Meena"}, {"booking_date", "2025-06-14"},
                            {"start_time", "18:30:00"}, {"end_time", "21:00:00"}};
  const QList<Case> cases{
      {"the customers' sender, refused", "POST", "/api/customers", ScriptedResponse::json(422, refused),
       "pending_customers",
       QJsonObject{{"key", "phone:98"}, {"local_id", 0}, {"body", QJsonObject{{"name", "Asha"}, {"phone", "98"}}}},
       [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("customers")); }},
      {"the wallet's sender, refused", "POST", "/api/wallet/pay",
       ScriptedResponse::json(QJsonObject{{"success", false}, {"error", "Frozen"}}), "pending_wallet_moves",
       QJsonObject{{"ref", "B-1"}, {"kind", "pay"}, {"holder", "c_5"}, {"customer_id", 5}, {"bill", "B-1"},
                   {"amount", 10}, {"body", QJsonObject{{"customer_id", 5}, {"amount", 10}}}, {"state", "queued"}},
       [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("wallet moves")); }, "sending"},
      {"the credit payments' sender, refused", "PUT", "/api/credit-settlements/3/settle",
       ScriptedResponse::json(422, refused), "pending_credit_settlements",
       QJsonObject{{"ref", "s-1"}, {"kind", "settle"}, {"holder", "s_3"}, {"settlement_id", 3}, {"amount", 30},
                   {"total", 100}, {"body", QJsonObject{{"paying_amount", 30}}}, {"state", "queued"}},
       [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("credit settlements")); }, "sending"},
      {"the stock sender, refused", "PUT", "/api/products/1", ScriptedResponse::json(422, refused),
       pending_stock::kKey, QJsonValue(), [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("stock")); }},
      {"the hall bookings' sender, refused", "POST", "/api/party-halls/book", ScriptedResponse::json(422, refused),
       "pending_bookings", booking, [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("pending_bookings")); }},
      {"the bill changes' sender, refused", "PUT", "/api/orders/55/status", ScriptedResponse::json(422, refused),
       "pending_order_updates",
       QJsonObject{{"method", "PUT"}, {"path", "/api/orders/55/status"}, {"body", QJsonObject{{"status", "Completed"}}}},
       [](LateAnswersTest& t) { return t.synchroniser().runStep(QStringLiteral("pending_order_updates")); }},
      {"a customer's save, answer lost", "POST", "/api/customers", ScriptedResponse::dropped(), {}, {},
       [](LateAnswersTest& t) { return answered(t.container().read(customerProvider).addOrUpdateCustomer(regular())); }},
      {"the customer list", "GET", "/api/customers",
       ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"name", "Asha"}, {"phone", "9000000001"}}}), {}, {},
       [](LateAnswersTest& t) { return t.container().read(customerProvider).fetchCustomers(); }},
      {"the staff list", "GET", "/api/staff",
       ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Ravi"}, {"phone", "98450"}}}), {}, {},
       [](LateAnswersTest& t) { return t.container().read(staffProvider).fetchStaff(); }},
      {"the credit payments list", "GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}),
       {}, {}, [](LateAnswersTest& t) {
         return t.container().read(creditPaymentTransactionsProvider).loadTransactions();
       }},
      {"the hall list", "GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{}), {}, {},
       [](LateAnswersTest& t) { return answered(t.halls.getPartyHalls()); }},
      {"a staff member's add, answer lost", "POST", "/api/staff", ScriptedResponse::dropped(), {}, {},
       [](LateAnswersTest& t) { return answered(t.container().read(staffProvider).createStaff(member("Ravi"))); }},
      {"a staff member's removal, answer lost", "DELETE", "/api/staff/8", ScriptedResponse::dropped(), {}, {},
       [](LateAnswersTest& t) { return answered(t.container().read(staffProvider).deleteStaff(8)); }},
      {"a hall booking, back end failing", "POST", "/api/party-halls/book", ScriptedResponse::json(503, refused), {},
       {}, [](LateAnswersTest& t) {
         return answered(t.halls.bookPartyHall(1, "Meena", "98", "2025-06-14", "18:30:00", "21:00:00", 500, "Party"));
       }},
      // The pull keeps the store alive past the logout while its own send travels.
      {"a held bill's send, with the pull waiting on it", "POST", "/api/hold-orders",
       ScriptedResponse::json(QJsonObject{}), {}, {},
       [](LateAnswersTest& t) {
         // The cart is held first, so its own send is already on the way when the step for held
         // bills runs. The task returned is the step's, and it covers both.
         t.container().read(holdOrderProvider).holdCart(tea(), "T1", {}, 40);
         return t.synchroniser().runStep(QStringLiteral("held bills"));
       }},
      {"a new bill's upload, refused", "POST", "/api/orders", ScriptedResponse::json(422, refused), {}, {},
       [](LateAnswersTest& t) {
         // A named object, because the queue key is worked out from the bill after createOrder has
         // had it. A result of nullopt means no error at that point, while the upload is still to
         // come.
         QJsonObject bill = test::sampleBill(1);
         EXPECT_EQ(t.container().read(ordersProvider).createOrder(bill), std::nullopt);
         return uploadEnds(OfflineVaultService::queueKey(bill));
       }},
      {"a cash count, answer lost", "POST", CashCountsNotifier::kPath, ScriptedResponse::dropped(), {}, {},
       [](LateAnswersTest& t) {
         // Two notes of 500 make the total of 1000.
         return answered(t.container().read(cashCountsProvider).saveCount(QDateTime(QDate(2025, 5, 30), QTime(21, 0)),
                                                                   {{500, 2}}, 1000));
       }},
  };
  // The tokens differ in their shop id. The 7 is also what takes the set-aside work back at the
  // end.
  const QString firstShop = test::tokenWith(R"({"shopId":7})");
  const QString nextShop = test::tokenWith(R"({"shopId":8})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Comes before the rest of the setup, since the preferences, the scripted answers and the
    // queue are laid on top of it.
    fresh();
    prefs().setString("shop_token", firstShop);
    prefs().setString("device_hold_till_id", "5001");
    // Answers for the other reads a change may cause, so that only the request under test is
    // unusual.
    backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", CashCountsNotifier::kPath, ScriptedResponse::json(QJsonArray{}));
    // Settlement 3 has 100 open and nothing paid, which leaves room for the queued payment of 30.
    backend().on("GET", "/api/credit-settlements",
                 ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"total_amount", 100}, {"settled_amount", 0}}}));
    backend().on("GET", "/api/products",
                 ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cake"}, {"price", 100},
                                                               {"stock_available", 10}}}));
    backend().on("GET", "/api/orders",
                 ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 9}, {"order_number", "12"}, {"total", 100},
                                                               {"status", "Pending"},
                                                               {"created_at", "2025-05-30 10:00:00"}}}));
    // Registered after the general answers: the customer list and staff list cases use a path that
    // already has an empty list, and theirs has to take its place.
    backend().on(c.method, c.path, c.answer);
    // The stock queue is filled by the code that owns it, so the test does not depend on how its
    // entries look.
    if (c.queue == pending_stock::kKey)
      ASSERT_TRUE(pending_stock::queue(1, 7, QJsonObject{{"id", 1}, {"name", "Cake"}, {"price", 100}}));
    else if (!c.queue.isEmpty())
      setQueue(c.queue, QJsonArray{c.entry});
    // Read back from the store instead of taken from the case, so the later comparison also works
    // for the stock entry, which the test never sees being built.
    const QJsonArray before = c.queue.isEmpty() ? QJsonArray() : queued(c.queue);
    // With an empty queue the comparison at the end would hold without proving anything.
    if (!c.queue.isEmpty()) ASSERT_FALSE(before.isEmpty());
    // Has to be set before the change starts, or the answer could arrive before the logout.
    backend().holdFrom(c.method, c.path);

    QCoro::Task<void> change = c.start(*this);
    // The request must have reached the back end before the logout; otherwise the case would test
    // a request never sent instead of a late answer.
    ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo(c.method, c.path).isEmpty(); }));
    ASSERT_FALSE(test::runTask(logout::performLogout(*ref)).has_value());
    prefs().setString("shop_token", nextShop);
    // Taken after the sign-in and before the release, so a difference found later was written by
    // the late answer or what followed from it.
    const QJsonObject signedIn = prefs().toJson();
    backend().release();
    // Runs the change to its end, so its writes, if it makes any, are done before the stores are
    // compared.
    test::runTask(std::move(change));

    // The next shop finds its preferences as its sign-in left them, and no row of the first shop.
    const QJsonObject now = prefs().toJson();
    for (const QString& key : now.keys())
      EXPECT_EQ(text(now.value(key)), text(signedIn.value(key))) << "written: " << key.toStdString();
    // The loop above finds added and changed keys but goes through the present ones only; a
    // removed key shows up just here.
    for (const QString& key : signedIn.keys()) EXPECT_TRUE(now.contains(key)) << "removed: " << key.toStdString();
    EXPECT_TRUE(test::runTask(DatabaseHelper::instance().getCustomers()).isEmpty());
    EXPECT_TRUE(test::runTask(DatabaseHelper::instance().getStaffList()).isEmpty());
    // Held bills are kept in a file, which the comparison of the preferences does not cover.
    EXPECT_FALSE(QFile::exists(HoldOrderNotifier::filePath()));

    // What the first shop had queued comes back, whole, when it signs in here again.
    if (c.queue.isEmpty()) continue;
    prefs().setString("shop_token", firstShop);
    // The case filled one queue with one entry, so exactly one comes back.
    EXPECT_EQ(test::runTask(logout::takeBackSetAside("7")), 1);
    const QJsonArray back = queued(c.queue);
    if (c.stateBack.isEmpty()) {
      EXPECT_EQ(text(back), text(before));
      continue;
    }
    // A payment cannot be compared whole, because its state went from "queued" to "sending". Its
    // number, reference and new state are checked instead.
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].toObject().value("ref"), before[0].toObject().value("ref"));
    EXPECT_EQ(back[0].toObject().value("state"), c.stateBack);
  }
}

// A new bill's upload starts just after the bill is made. When the shop's
// holders go before it starts (a logout, or another account signing in), the
// upload would go out with whoever is signed in by then and its answer be
// written into their stores: it does not start, and the bill waits in its
// shop's queue.
TEST_F(LateAnswersTest, ABillMadeJustBeforeTheShopLeavesIsNotPostedForTheNextShop) {
  using Leave = std::function<QCoro::Task<void>(LateAnswersTest&)>;
  struct Case {
    const char* label;
    Leave leave;
  };
  const QList<Case> cases{
      {"the holders dropped at once",
       [](LateAnswersTest& t) -> QCoro::Task<void> {
         // Runs without suspending, so the holders are gone when the call returns. The co_return
         // only makes the lambda a coroutine, as the type asks.
         logout::dropShopHolders(t.container());
         co_return;
       }},
      {"a logout",
       [](LateAnswersTest& t) -> QCoro::Task<void> {
         // The lambda captures nothing and the fixture outlives the task, so nothing dangles while
         // this waits.
         const std::optional<QString> error = co_await logout::performLogout(t.container());
         EXPECT_FALSE(error.has_value()) << error.value_or(QString()).toStdString();
       }},
  };
  const QString nextShop = test::tokenWith(R"({"shopId":8})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":7})"));
    // A success on purpose: an upload that did go out would be counted, and what its answer wrote
    // would show in the preferences.
    backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{{"id", 900}, {"order_number", "900"}}));
    QJsonObject bill = test::sampleBill(1);
    ASSERT_EQ(ref->read(ordersProvider).createOrder(bill), std::nullopt);
    // The bill is in the queue before its upload begins, so it is not lost when that upload never
    // starts.
    ASSERT_EQ(queued("pending_orders").size(), 1);

    // Nothing of the shop's runs before its holders go.
    QCoro::Task<void> leaving = c.leave(*this);
    // The call above has already run the leaving up to its first suspension; the event loop gets
    // its turn here only for what remains.
    test::runTask(std::move(leaving));
    prefs().setString("shop_token", nextShop);
    // Taken once the next shop is signed in and before the wait, so that a write made during the
    // wait is seen.
    const QJsonObject signedIn = prefs().toJson();

    // The wait is expected to run out, so each case takes a full second. A shorter one could miss
    // an upload that starts late.
    EXPECT_FALSE(test::waitUntil([&] { return !backend().requestsTo("POST", "/api/orders").isEmpty(); }, 1000));
    // Compares the preferences as a whole, so added, changed and removed keys are all found in one
    // check.
    EXPECT_EQ(text(prefs().toJson()), text(signedIn));
  }
}

}  // namespace
}  // namespace tallimor
