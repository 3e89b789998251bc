// Online orders taken at the counter, over the real order store and held
// bills with a back end on loopback.
#include "features/counter/logic/online_orders.h"

#include "core/network/api_client.h"
#include "core/platform/host_resolver.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Stands in for the real stock effects, so that accepting or cancelling an order in these tests
// moves no stock.
class NoStock : public OrderStockEffects {
 public:
  void putBack(const OrderModel&) override {}
  void takeAgain(const OrderModel&) override {}
};

// The lines travel as JSON text inside the order, not as a nested array, which is why a test can
// swap in text that can't be read. The total is always 250, whatever items are passed.
QJsonObject pendingOrder(qint64 id, const QJsonArray& items) {
  return {{"id", id},
          {"order_number", QString("WEB-%1").arg(id)},
          {"status", "pending_acceptance"},
          {"customer_id", "Walk-in"},
          {"customer_name", "Ann"},
          {"customer_phone", "9876543210"},
          {"special_instructions", "Online Order - Table: 5"},
          {"total", 250},
          {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))},
          {"created_at", "2026-03-01 09:00:00"}};
}

class OnlineOrdersTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Which orders were already asked about is remembered outside the container. Order 42 appears
    // in more than one test, so without this reset a later one could find it already asked and get
    // an empty list.
    online::resetAskedForTesting();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // These also live longer than a test: a cached order list or a waiting upload left by one test
    // would otherwise show up in the next.
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
    // Standing success answers for the two orders whose tests expect no refusal; the refusal test
    // scripts its own answers for other ids.
    backend.on("PUT", "/api/orders/41/status", ScriptedResponse::json(QJsonObject{}));
    backend.on("PUT", "/api/orders/42/status", ScriptedResponse::json(QJsonObject{}));
    ref = std::make_unique<ProviderContainer>();
    // The overrides go in before a test reads its first provider, so the order store is built on
    // the scripted resolver, the idle stock effects and this client from the start.
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, std::make_shared<NoStock>());
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, 2000);
      return c;
    });
  }
  void TearDown() override {
    // The container goes first, so the stores it owns are gone before the base fixture is taken
    // down and before the back end member is destroyed.
    ref.reset();
    AppTest::TearDown();
  }
  // Waits for a fetch that is already running before starting its own, so the list returned
  // reflects what the back end is scripted to say now. A state without a value gives an empty
  // list, which the callers' size checks then catch.
  QList<OrderModel> fetched() {
    auto& s = ref->read(ordersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
    test::runTask(s.fetchOrders());
    return s.state().valueOrNull().value_or(QList<OrderModel>{});
  }
  // Lists each status sent for the order in sequence, so comparing with a one-element list also
  // proves it was sent only once.
  QStringList statusesSent(qint64 id) {
    QStringList out;
    for (const auto& r : backend.requestsTo("PUT", QString("/api/orders/%1/status").arg(id))) {
      out << r.json()["status"].toString();
    }
    return out;
  }

  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

TEST_F(OnlineOrdersTest, APendingOrderIsAskedOnceAndAcceptedUnderItsTable) {
  // The cake's price is text and its quantity is missing, so it counts once: 20 * 2 + 210 * 1 =
  // 250, the total expected on the held bill.
  const QJsonArray items{QJsonObject{{"product_id", 7}, {"name", "Tea"}, {"price", 20}, {"quantity", 2.0}},
                         QJsonObject{{"id", "c1"}, {"name", "Cake"}, {"price", "210"}}};
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{pendingOrder(42, items)}));

  const auto first = online::takeNewPending(fetched());
  ASSERT_EQ(first.size(), 1);
  EXPECT_TRUE(online::takeNewPending(fetched()).isEmpty());  // a second refresh does not ask again

  const auto outcome = test::runTask(online::accept(*ref, first[0]));
  EXPECT_TRUE(outcome.parked);
  EXPECT_EQ(outcome.answer.kind, DeliveryAnswer::Kind::Recorded);
  // The "5" comes out of the special instructions "Online Order - Table: 5"; it names the table in
  // the message, the label and tableNo alike.
  EXPECT_EQ(outcome.message, "Order accepted and put on hold for 5!");
  EXPECT_EQ(statusesSent(42), QStringList{"Accepted"});

  const auto& holds = ref->read(holdOrderProvider).state();
  ASSERT_EQ(holds.size(), 1);
  EXPECT_EQ(holds[0].customerName, "5 • Ann (9876543210)");
  EXPECT_EQ(holds[0].tableNo, "5");
  // The held bill keeps the id of the online order it came from.
  EXPECT_EQ(holds[0].onlineOrderId, 42);
  EXPECT_EQ(holds[0].customerPhone, "9876543210");
  ASSERT_EQ(holds[0].items.size(), 2);
  EXPECT_EQ(holds[0].items[0].quantity, 2);
  EXPECT_DOUBLE_EQ(holds[0].totalAmount, 250);
}

TEST_F(OnlineOrdersTest, UnreadableLinesLeaveTheOrderWaiting) {
  QJsonObject order = pendingOrder(41, {});
  // The first line is readable but the bare 3 is not an object, and one bad entry spoils the whole
  // list.
  order["items_json"] = R"([{"name":"Tea"}, 3])";
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{order}));
  const auto pending = online::takeNewPending(fetched());
  ASSERT_EQ(pending.size(), 1);

  test::LogCapture log;
  const auto outcome = test::runTask(online::accept(*ref, pending[0]));
  EXPECT_FALSE(outcome.parked);
  // The order is refused on this device: the lines are read before any status is sent, so the back
  // end hears nothing and the customer is not told of an acceptance that could not be parked.
  EXPECT_EQ(outcome.answer.kind, DeliveryAnswer::Kind::Refused);
  EXPECT_FALSE(outcome.answer.error.isEmpty());
  EXPECT_TRUE(log.contains("Error placing online order on hold: "));
  EXPECT_TRUE(ref->read(holdOrderProvider).state().isEmpty());
  EXPECT_TRUE(statusesSent(41).isEmpty());
  // Fetches again to show the order is still waiting. If the list were empty, value(0) would give
  // a blank order and the comparison would fail instead of crashing.
  EXPECT_EQ(fetched().value(0).status, "pending_acceptance");
}

TEST_F(OnlineOrdersTest, RejectingCancelsAndParksNothing) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{pendingOrder(42, {})}));
  const auto pending = online::takeNewPending(fetched());
  ASSERT_EQ(pending.size(), 1);
  // Rejecting needs only the order's id, so the empty item list plays no part.
  EXPECT_EQ(test::runTask(online::reject(*ref, pending[0].id)).kind, DeliveryAnswer::Kind::Recorded);
  EXPECT_EQ(statusesSent(42), QStringList{"Cancelled"});
  EXPECT_TRUE(ref->read(holdOrderProvider).state().isEmpty());
}

// The back end refusing the order's new status is no success: the refusal
// comes back in its own words, the order keeps waiting for the shop (list and
// cache), and an accept parks nothing. Kept on this device for later, the
// change stands and the order is parked.
TEST_F(OnlineOrdersTest, ARefusalKeepsTheOrderWaitingAndParksNothing) {
  // The answer is the HTTP status of the back end's reply, and status is what both the list and
  // the cache must hold afterwards.
  struct Case {
    const char* what;
    qint64 id;
    bool accepting;
    int answer;
    DeliveryAnswer::Kind kind;
    const char* status;
    bool parked;
  };
  // A 422 is a final no and puts the old status back, while a 503 queues the change and lets it
  // stand. Only an accept that stands parks a bill. Each case has its own order id, so nothing
  // remembered about one order reaches the next.
  const QList<Case> cases{
      {"accept refused", 51, true, 422, DeliveryAnswer::Kind::Refused, "pending_acceptance", false},
      {"reject refused", 52, false, 422, DeliveryAnswer::Kind::Refused, "pending_acceptance", false},
      {"accept kept for later", 53, true, 503, DeliveryAnswer::Kind::Queued, "Accepted", true},
      {"reject kept for later", 54, false, 503, DeliveryAnswer::Kind::Queued, "Cancelled", false},
  };
  const QJsonArray items{QJsonObject{{"product_id", 7}, {"name", "Tea"}, {"price", 20}, {"quantity", 2}}};
  // Joins the status in the live list and the one in the cache, such as "Accepted/Accepted", so
  // one comparison covers both. An order missing from either leaves that half empty and fails the
  // check.
  const auto storedStatus = [&](qint64 id) {
    QString shown;
    for (const OrderModel& o : ref->read(ordersProvider).state().value())
      if (o.id == id) shown = o.status;
    QString cached;
    for (const QJsonValue& v : AppCacheService::getOrdersList())
      if (v.toObject().value("id").toInteger() == id) cached = v.toObject().value("status").toString();
    return shown + "/" + cached;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The container lives through all cases, so bills parked by an earlier one must go before the
    // count of 0 or 1 below means anything.
    ref->read(holdOrderProvider).clearAll();
    backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{pendingOrder(c.id, items)}));
    OrderModel order;
    for (const OrderModel& o : fetched())
      if (o.id == c.id) order = o;
    // Also proves the order was found, since a blank OrderModel would not have this status.
    ASSERT_EQ(order.status, "pending_acceptance");
    // Scripted after the fetch and for one request only, so it is the status change that meets
    // this answer.
    backend.once("PUT", QString("/api/orders/%1/status").arg(c.id),
                 ScriptedResponse::json(c.answer, QJsonObject{{"error", "Order already taken"}}));

    DeliveryAnswer answer;
    if (c.accepting) {
      const online::AcceptOutcome outcome = test::runTask(online::accept(*ref, order));
      answer = outcome.answer;
      EXPECT_EQ(outcome.parked, c.parked);
    } else {
      answer = test::runTask(online::reject(*ref, order.id));
    }
    EXPECT_EQ(answer.kind, c.kind);
    // Only a refusal must carry the back end's own words; a queued change is judged by its kind
    // alone.
    if (c.kind == DeliveryAnswer::Kind::Refused)
      EXPECT_TRUE(answer.error.contains("Order already taken")) << answer.error.toStdString();
    EXPECT_EQ(storedStatus(c.id), QString(c.status) + "/" + c.status);
    EXPECT_EQ(ref->read(holdOrderProvider).state().size(), c.parked ? 1 : 0);
    // Lets a running fetch finish before the next case replaces the order list, so a late reply
    // can't mix with that case's state.
    test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  }
}

}  // namespace
}  // namespace tallimor
