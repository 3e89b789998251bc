#include "features/counter/providers/hold_order_provider.h"
#include "support/bills.h"
#include "sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>


namespace tallimor {
namespace {

using test::ScriptedResponse;

class SyncTriggersTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // The first check, at the status's creation, answers at once: offline.
    resolver->fail();
    backend().setFallback([](const test::RecordedRequest& r) {
      if (test::isLookUpList(r)) return ScriptedResponse::json(QJsonArray{});
      return ScriptedResponse::json(r.method == "POST" ? 201 : 200, QJsonObject{});
    });
  }
  ConnectionStatusNotifier& status() { return ref->read(connectionStatusProvider); }
  // One connection check with the host resolving or not, and what it started.
  void check(bool resolves) {
    if (resolves)
      resolver->resolveTo("127.0.0.1");
    else
      resolver->fail();
    ASSERT_TRUE(test::waitUntil([&] { return !status().isChecking(); }));
    test::runTask(status().checkStatus());
    ASSERT_TRUE(test::waitUntil([&] { return !sync().isFlushing() && !sync().isSyncingOrders(); }));
  }
  int flushes() { return sync().flushRuns(); }
};

TEST_F(SyncTriggersTest, OnlyAChangeToOnlineFromOfflineOrPendingSyncFlushes) {
  // A check: does the host resolve, do bills wait in the queue.
  struct Check {
    bool resolves;
    bool bills;
  };
  struct Case {
    const char* name;
    Check first;   // brings the status to `from`
    Check second;  // changes it to `to`
    ConnectionDotStatus from;
    ConnectionDotStatus to;
    int flushes;
  };
  const Case cases[] = {
      {"offline to online", {false, false}, {true, false}, ConnectionDotStatus::offline, ConnectionDotStatus::online, 1},
      {"pending sync to online", {true, true}, {true, false}, ConnectionDotStatus::pendingSync,
       ConnectionDotStatus::online, 1},
      {"offline to pending sync", {false, false}, {true, true}, ConnectionDotStatus::offline,
       ConnectionDotStatus::pendingSync, 0},
      {"online to offline", {true, false}, {false, false}, ConnectionDotStatus::online, ConnectionDotStatus::offline,
       0},
  };
  const QString bills = test::queueText(QJsonArray{test::sampleBill(1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    sync();
    prefs().setString("pending_orders", c.first.bills ? bills : "[]");
    check(c.first.resolves);
    ASSERT_EQ(status().state(), c.from);
    const int before = flushes();
    prefs().setString("pending_orders", c.second.bills ? bills : "[]");
    check(c.second.resolves);
    EXPECT_EQ(status().state(), c.to);
    EXPECT_EQ(flushes() - before, c.flushes);
  }
}

TEST_F(SyncTriggersTest, AReachableHostFlushesWhateverWaitsBesideTheBills) {
  struct Case {
    const char* name;
    bool resolves;
    int expensesSent;
  };
  const Case cases[] = {{"reachable", true, 1}, {"unreachable", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // A bill the back end keeps refusing holds the status at pending sync.
    backend().on("POST", "/api/orders", ScriptedResponse::json(400, QJsonObject{{"details", "Invalid bill"}}));
    prefs().setString("pending_orders", test::queueText(QJsonArray{test::sampleBill(1)}));
    setQueue("pending_expenses", QJsonArray{QJsonObject{{"id", 5}}});
    sync();
    check(c.resolves);
    check(c.resolves);
    EXPECT_EQ(backend().requestsTo("POST", "/api/expenses").size(), c.expensesSent);
    EXPECT_EQ(queue("pending_expenses").isEmpty(), c.expensesSent == 1);
  }
}

// A host that resolves while the back end fails: every flush's orders step
// asks for a check, and a check that found the host started the next flush at
// once, so a till kept flushing a dead back end without pause and the
// counter's own sends waited behind it. A failed flush now waits a period.
TEST_F(SyncTriggersTest, AFlushThatLeftWorkIsNotRepeatedByTheChecksItAsks) {
  backend().on("POST", "/api/expenses", ScriptedResponse::dropped());
  setQueue("pending_expenses", QJsonArray{QJsonObject{{"id", 5}}});
  sync();
  check(true);
  const int after = flushes();
  EXPECT_GE(after, 1);
  // The checks the flush asked for, and the status's own, come and go.
  for (int i = 0; i < 3; ++i) check(true);
  QTest::qWait(200);
  EXPECT_EQ(flushes(), after);
  EXPECT_FALSE(queue("pending_expenses").isEmpty());
  // A change of the connection to online is news, and flushes at once.
  check(false);
  check(true);
  EXPECT_EQ(flushes(), after + 1);
}

TEST_F(SyncTriggersTest, StartWithQueuedExpensesAndAReachableHostFlushes) {
  setQueue("pending_expenses", QJsonArray{QJsonObject{{"id", 5}}});
  resolver->resolveTo("127.0.0.1");
  sync().startBackgroundSync();
  ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo("POST", "/api/expenses").isEmpty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !sync().isFlushing() && !sync().isSyncingOrders(); }));
  EXPECT_EQ(prefs().getString("pending_expenses"), "[]");
  EXPECT_TRUE(sync().isRunning());
}

TEST_F(SyncTriggersTest, AFlushOutlivingItsServiceEndsWithoutStartingTheNextStep) {
  setQueue("pending_orders", QJsonArray{test::sampleBill(1)});
  setQueue("pending_expenses", QJsonArray{QJsonObject{{"id", 5}}});
  prefs().setString("shop_token", "demo");
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 300;
  backend().on("POST", "/api/orders", slow);
  auto flushing = sync().syncAllOfflineData();
  ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo("POST", "/api/orders").isEmpty(); }));
  restart();  // the service goes while the bill's answer is on its way
  test::waitUntil([] { return false; }, 800);
  EXPECT_TRUE(backend().requestsTo("POST", "/api/expenses").isEmpty());
}

// Steps whose requests travel on a client of their own (not through the
// service) come back normally after the service is gone: from then on they
// must leave the service and its container alone. The new service must not
// feel anything of the old pass either.
TEST_F(SyncTriggersTest, StepsEndingAfterTheirServiceWentLeaveItAlone) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;  // the step's request answered late
    QJsonArray customers;
  };
  const QJsonArray oneCustomer{
      QJsonObject{{"key", "-1"}, {"local_id", -1}, {"body", QJsonObject{{"name", "Asha"}, {"phone", "99"}}}}};
  const Case cases[] = {
      {"modifiers table", "POST", "/api/modifiers_master", {}},
      {"customers: the list read first", "GET", "/api/customers", oneCustomer},
      {"customers: the delivery", "POST", "/api/customers", oneCustomer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    if (!c.customers.isEmpty()) setQueue("pending_customers", c.customers);
    // A modifiers change made here, so that every flush pushes the table.
    prefs().setInt("modifiers_unpushed_changes", 1);
    ScriptedResponse late = ScriptedResponse::json(QString(c.method) == "POST" ? 201 : 200, QJsonObject{{"id", 7}});
    late.delayMs = 300;
    backend().on(c.method, c.path, late);
    auto flushing = sync().syncAllOfflineData();
    ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo(c.method, c.path).isEmpty(); }));
    restart();  // the service and its container go while the answer is on its way
    const qsizetype before = backend().requests().size();
    sync();
    test::waitUntil([] { return false; }, 800);
    // At most the old step's own remaining requests (the customer's delivery);
    // no list read again for the gone container, no later step.
    QStringList after;
    for (const auto& r : backend().requests().mid(before)) after << r.method + QLatin1Char(' ') + r.path;
    after.removeAll(QStringLiteral("POST /api/customers"));
    EXPECT_TRUE(after.isEmpty()) << after.join(", ").toStdString();

    backend().on(c.method, c.path, ScriptedResponse::json(QString(c.method) == "POST" ? 201 : 200, QJsonObject{}));
    // The new service's own flush runs every step to its end.
    const qsizetype pushes = backend().requestsTo("POST", "/api/modifiers_master").size();
    prefs().setInt("modifiers_unpushed_changes", 1);
    flush();
    EXPECT_FALSE(sync().isFlushing());
    EXPECT_EQ(backend().requestsTo("POST", "/api/modifiers_master").size(), pushes + 1);
  }
}

// The pull of held bills first delivers the changes the held-bills store owes,
// on the store's own client: a service dropped meanwhile must not be used
// for the pull after it.
TEST_F(SyncTriggersTest, AHeldBillsPullOutlivingItsServiceEndsQuietly) {
  const QByteArray payload = QJsonDocument(QJsonObject{{"sub", "owner"}, {"shopId", "7"}}).toJson(QJsonDocument::Compact);
  prefs().setString("shop_token", "eyJhbGciOiJIUzI1NiJ9." +
                                      QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                                           QByteArray::OmitTrailingEquals)) +
                                      ".c2ln");
  QDir().mkpath(QFileInfo(HoldOrderNotifier::filePath()).path());
  QFile owed(HoldOrderNotifier::filePath());
  ASSERT_TRUE(owed.open(QIODevice::WriteOnly));
  owed.write(R"({"holds":[],"remote":[],"deleted":["H009"],"owed":[{"op":"delete","id":"H009"}]})");
  owed.close();
  restart();
  ScriptedResponse late = ScriptedResponse::json(QJsonObject{});
  late.delayMs = 300;
  backend().on("DELETE", "/api/hold-orders/H009", late);
  auto pulling = sync().runStep(QStringLiteral("held bills"));
  ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo("DELETE", "/api/hold-orders/H009").isEmpty(); }));
  restart();
  sync();
  test::waitUntil([] { return false; }, 800);
  EXPECT_TRUE(backend().requestsTo("GET", "/api/hold-orders").isEmpty());
}

}  // namespace
}  // namespace tallimor
