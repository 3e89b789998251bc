/*
 * Tests of what the sync service does with queued changes other than bills: they are laid in the
 * preferences or the secret store, a whole flush or one step runs against the scripted back end,
 * and the recorded requests are compared with what is left queued. The fixture's fallback accepts
 * whatever a test does not script, so a test names just the answers it is about. The tables of
 * cases call fresh() first, then fill the queue and script the answers, and send last. Some tests
 * change a queue while a request is still waiting for its answer, to show that a step takes out
 * what it sent and nothing newer.
 */
#include "core/database/database_helper.h"
#include "core/network/not_delivered.h"
#include "core/network/write_key.h"
#include "core/platform/secret_store.h"
#include "features/cash/providers/cash_counts_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "support/bills.h"
#include "support/log_capture.h"
#include "sync_fixture.h"

#include <QSignalSpy>

#include <functional>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

class SyncQueuesTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // Everything not scripted otherwise is accepted; the shop holds no settings yet.
    backend().setFallback([](const RecordedRequest& r) {
      // Settings are read as an object and the look-up lists as arrays, so each needs an answer of
      // its own shape. The empty section lets a queued settings change be laid over nothing.
      if (r.method == "GET" && r.path == "/api/settings.php")
        return ScriptedResponse::json(QJsonObject{{"status", "success"}, {"settings", QJsonObject{}}});
      // An empty list says the back end holds none of the queued elements, so those looked up
      // first are then sent.
      if (test::isLookUpList(r)) return ScriptedResponse::json(QJsonArray{});
      return ScriptedResponse::json(r.method == "POST" ? 201 : 200, QJsonObject{});
    });
  }
  // Answers by the element's "n" field: the status for that element.
  void answerByN(const QString& path, QHash<int, int> statuses) {
    // Replaces the fallback SetUp() installed, which is why the look-up and accept-all answers are
    // repeated here. Path and statuses are captured by value because the lambda answers long after
    // this call has returned.
    backend().setFallback([path, statuses](const RecordedRequest& r) {
      // A request without a body, such as the look-up GET on the same path, reads as n = 0. No
      // table has a status for 0, so it falls through to the empty list below.
      const int n = r.json().toObject().value("n").toInt();
      // An n missing from the table is accepted like any other request: with {{2, 500}}, elements
      // 1 and 3 get 201 and 2 gets 500.
      if (r.path == path && statuses.contains(n)) {
        ScriptedResponse answer = ScriptedResponse::json(statuses.value(n), QJsonObject{});
        if (answer.status == 204) answer.body.clear();  // a 204 carries no body
        return answer;
      }
      if (test::isLookUpList(r)) return ScriptedResponse::json(QJsonArray{});
      return ScriptedResponse::json(r.method == "POST" ? 201 : 200, QJsonObject{});
    });
  }
  static QJsonObject el(int n, const QString& name = QString()) {
    QJsonObject o{{"n", n}};
    // The name is left out when empty, so that el(1) equals exactly {"n":1} when queues and bodies
    // are compared whole.
    if (!name.isEmpty()) o.insert("name", name);
    return o;
  }
  QList<QJsonValue> bodiesTo(const QString& method, const QString& path) const {
    QList<QJsonValue> out;
    for (const auto& r : backend().requestsTo(method, path)) out << r.json();
    return out;
  }
};

// Puts something in the queues of a flush and compares the complete traffic, so a request too
// many, missing or moved fails the test. The order of filling plays no part: staff updates and
// deletes are queued before the new staff member, yet its POST goes first.
TEST_F(SyncQueuesTest, AFlushRunsEveryStepInOrderWithItsBody) {
  const QJsonObject expense{{"id", 11}, {"name", "Milk"}, {"product", "Milk"}, {"rate", 40},
                            {"paymentMode", "Cash"}, {"createdAt", "2025-05-30 08:00:00"}};
  const QJsonObject orderUpdate{{"method", "PUT"}, {"path", "/api/orders/55/status"},
                                {"body", QJsonObject{{"status", "Completed"}}}};
  const QJsonObject staff{{"name", "Ravi"}, {"role", "cook"}};
  const QJsonObject booking{{"customer_name", "Meena"}, {"hall_id", 1}};
  const QJsonObject cashCount{{"date", "2025-05-30"}, {"total", 1200}};
  const QJsonObject attendance{{"staff_id", 7}, {"date", "2025-05-30"}, {"status", "present"}};
  const QJsonObject slip{{"staff_id", 7}, {"month", "2025-05"}};
  setQueue("pending_orders", QJsonArray{test::sampleBill(1)});
  setQueue("pending_order_updates", QJsonArray{orderUpdate});
  setQueue("pending_expenses", QJsonArray{expense});
  prefs().setString("pending_business_settings", R"({"roundOff":1})");
  prefs().setString("pending_receipt_settings", R"({"businessName":"Shop"})");
  prefs().setString("pending_general_settings", R"({"currency":"Rs"})");
  // The permissions wait in the secret store and not in the preferences, so the check that they
  // are gone has to look there too.
  SecretStore::instance()->write("pending_permissions", R"({"activeRole":"admin"})");
  setQueue("pending_staff_updates", QJsonArray{QJsonObject{{"id", 7}, {"data", QJsonObject{{"name", "Asha"}}}}});
  // A queued delete is the bare id, not an object; it ends up in the path, as DELETE /api/staff/8.
  setQueue("pending_staff_deletes", QJsonArray{8});
  setQueue("pending_staff", QJsonArray{staff});
  setQueue("pending_bookings", QJsonArray{booking});
  setQueue("pending_cash_counts", QJsonArray{cashCount});
  // Without a shop token the cash counts would stay queued and their POST would be missing from
  // the traffic below.
  prefs().setString("shop_token", "demo");
  setQueue("pending_attendance", QJsonArray{attendance});
  setQueue("pending_salary_slips", QJsonArray{slip});
  QVariantMap flour{{"id", 1}, {"name", "Flour"}, {"unit", "kg"}};
  // One row in the local database, so that the raw materials' POST has a body to check. The unsent
  // marks set below are what makes the catalogue's steps send at all.
  test::runTask(DatabaseHelper::instance().insertRawMaterial(flour));
  // Changes made here that the catalogue's steps wait for.
  prefs().setInt("raw_materials_unsent", 1);
  prefs().setInt("modifiers_unpushed_changes", 1);
  // The raw materials go over the shop's list, read just before: it holds none yet.
  backend().on("GET", "/api/raw_materials", ScriptedResponse::json(QJsonArray{}));

  flush();

  // Business, receipt and general settings each read the shop's settings before their write; the
  // permissions go without a read. One read of the staff list serves the add, the update and the
  // delete. The booking and the cash count go without a look-up here, unlike those further down
  // whose first try was lost.
  EXPECT_EQ(traffic(), (QStringList{"GET /api/orders",
                                    "POST /api/orders",
                                    "PUT /api/orders/55/status",
                                    "GET /api/expenses",
                                    "POST /api/expenses",
                                    "GET /api/settings.php",
                                    "POST /api/settings.php",
                                    "GET /api/settings.php",
                                    "PUT /api/app_settings?type=receipt",
                                    "GET /api/settings.php",
                                    "PUT /api/app_settings?type=general",
                                    "PUT /api/app_settings?type=permissions",
                                    "GET /api/staff",
                                    "POST /api/staff",
                                    "PUT /api/staff/7",
                                    "DELETE /api/staff/8",
                                    "POST /api/party-halls/book",
                                    "POST /api/cash-counts",
                                    "GET /api/attendance",
                                    "POST /api/attendance",
                                    "GET /api/payslips",
                                    "POST /api/payslips",
                                    "GET /api/raw_materials",
                                    "POST /api/raw_materials",
                                    "POST /api/modifiers_master"}));
  // value(0) gives an empty request when none was recorded, so a missing send shows up as a failed
  // comparison and not as an index out of range.
  auto bodyOf = [&](const QString& method, const QString& path) { return backend().requestsTo(method, path).value(0); };
  EXPECT_EQ(bodyOf("PUT", "/api/orders/55/status").json(), QJsonObject({{"status", "Completed"}}));
  EXPECT_EQ(bodyOf("POST", "/api/expenses").json(), expense);
  // Each queued change goes laid over the section read just before.
  const QJsonObject business = bodyOf("POST", "/api/settings.php").json().toObject();
  EXPECT_EQ(business.value("setting_type"), "business");
  EXPECT_EQ(business.value("payload").toObject().value("roundOff"), 1);
  // requestsTo() goes by the path without its query, so the three PUTs to app_settings are told
  // apart by position: 0 is receipt, 1 general, 2 permissions.
  const QJsonObject receipt = backend().requestsTo("PUT", "/api/app_settings").value(0).json().toObject();
  EXPECT_EQ(receipt.value("businessName"), "Shop");
  // QJsonValue() is JSON null, while value() of a missing key is undefined, and the two are not
  // equal. The field must therefore be sent, as null.
  EXPECT_EQ(receipt.value("logoBase64"), QJsonValue());  // none here
  // Compared as raw bytes: the stored permissions text goes out unchanged, not laid over anything.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/app_settings").value(2).body, R"({"activeRole":"admin"})");
  EXPECT_EQ(bodyOf("PUT", "/api/staff/7").json(), QJsonObject({{"name", "Asha"}}));
  EXPECT_TRUE(bodyOf("DELETE", "/api/staff/8").body.isEmpty());
  EXPECT_EQ(bodyOf("POST", "/api/staff").json(), staff);
  EXPECT_EQ(bodyOf("POST", "/api/party-halls/book").json(), booking);
  EXPECT_EQ(bodyOf("POST", "/api/cash-counts").json(), cashCount);
  EXPECT_EQ(bodyOf("POST", "/api/attendance").json(), attendance);
  EXPECT_EQ(bodyOf("POST", "/api/payslips").json(), slip);
  // The raw materials go as one array in a single POST, even when there is just one row.
  const QJsonArray rows = bodyOf("POST", "/api/raw_materials").json().toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject().value("name").toString(), "Flour");

  // Delivered by status: emptied to "[]"; the rest: removed.
  for (const char* key : {"pending_orders", "pending_expenses", "pending_staff", "pending_bookings",
                          "pending_cash_counts"})
    EXPECT_EQ(prefs().getString(key), "[]") << key;
  for (const char* key : {"pending_order_updates", "pending_business_settings", "pending_receipt_settings",
                          "pending_general_settings", "pending_staff_updates", "pending_staff_deletes",
                          "pending_attendance", "pending_salary_slips"})
    EXPECT_FALSE(prefs().contains(key)) << key;
  EXPECT_FALSE(SecretStore::instance()->read("pending_permissions").found());
  EXPECT_FALSE(SyncService::hasOtherQueuedData());
  EXPECT_FALSE(sync().isFlushing());
}

// Customers, wallet moves and credit settlements go right after the bills and
// their changes: checkout's money must not wait behind the staff queues.
TEST_F(SyncQueuesTest, CustomersAndMoneyMovesGoRightAfterTheOrderSteps) {
  const QJsonObject orderUpdate{{"method", "PUT"}, {"path", "/api/orders/55/status"},
                                {"body", QJsonObject{{"status", "Completed"}}}};
  setQueue("pending_order_updates", QJsonArray{orderUpdate});
  setQueue("pending_customers",
           QJsonArray{QJsonObject{{"key", "-1"}, {"local_id", -1}, {"body", QJsonObject{{"name", "Asha"}, {"phone", "99"}}}}});
  setQueue("pending_wallet_moves",
           QJsonArray{QJsonObject{{"ref", "B-1"}, {"kind", "pay"}, {"holder", "c_5"}, {"customer_id", 5}, {"bill", "B-1"},
                                  {"amount", 10}, {"body", QJsonObject{{"customer_id", 5}, {"amount", 10}}},
                                  {"state", "queued"}}});
  setQueue("pending_credit_settlements",
           QJsonArray{QJsonObject{{"ref", "s-1"}, {"kind", "settle"}, {"holder", "s_3"}, {"settlement_id", 3},
                                  {"amount", 30}, {"total", 100}, {"body", QJsonObject{{"paying_amount", 30}}},
                                  {"state", "queued"}}});
  // Queued so that there is a step behind the money moves; its POST has to come fifth.
  setQueue("pending_expenses", QJsonArray{QJsonObject{{"id", 11}, {"name", "Milk"}}});
  backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(QJsonObject{{"success", true}}));
  // A payment reads its record right before it goes, so a lost answer can be judged later.
  backend().on("GET", "/api/credit-settlements",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"total_amount", 100}, {"settled_amount", 0}}}));

  flush();

  // The look-up reads are dropped, as this test is about the order of the writes alone.
  QStringList sends;
  for (const QString& line : traffic())
    if (!line.startsWith("GET ")) sends << line;
  EXPECT_EQ(sends.mid(0, 5), (QStringList{"PUT /api/orders/55/status", "POST /api/customers",
                                          "POST /api/wallet/pay", "PUT /api/credit-settlements/3/settle",
                                          "POST /api/expenses"}));
  for (const char* key : {"pending_customers", "pending_wallet_moves", "pending_credit_settlements"})
    EXPECT_TRUE(queue(key).isEmpty()) << key;
}

// Nothing changed here: nothing is sent, not even the catalogue's tables.
TEST_F(SyncQueuesTest, WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing) {
  // The spy starts before the flush and counts each change the store signals, so a step that
  // rewrote or removed a queue it found absent would be noticed if the store signalled it.
  QSignalSpy writes(&prefs(), &PreferencesStore::changed);
  flush();
  EXPECT_TRUE(traffic().isEmpty()) << traffic().join(", ").toStdString();
  EXPECT_EQ(reports().size(), 3);  // the quiet report of the orders step
  EXPECT_EQ(writes.count(), 0);
}

// Delivery by status: 200 and 201 deliver (any 2xx for expenses and bookings,
// which read answers the shared way); another 2xx or an error keeps the element; exactly
// the delivered elements leave, even when others share their name.
TEST_F(SyncQueuesTest, ByStatusOnlyAcceptedElementsLeave) {
  struct Case {
    QString key;
    QString path;
    QJsonArray queued;
    QHash<int, int> statuses;
    QJsonArray left;
  };
  // Expenses show the whole range: 1 is not in the table and gets 201, 2 gets 204, 4 gets 200, and
  // these leave; 3 gets 500 and stays. The two staff members named Ravi show that an element is
  // not removed by its name: 1 leaves, 2 stays. The booking answered 202 leaves, where a bill
  // would be kept.
  const Case cases[] = {
      {"pending_expenses", "/api/expenses", {el(1), el(2), el(3), el(4)}, {{2, 204}, {3, 500}, {4, 200}},
       {el(3)}},
      {"pending_staff", "/api/staff", {el(1, "Ravi"), el(2, "Ravi")}, {{2, 500}}, {el(2, "Ravi")}},
      {"pending_bookings", "/api/party-halls/book", {el(1), el(2)}, {{1, 202}, {2, 500}}, {el(2)}},
      {"pending_cash_counts", "/api/cash-counts", {el(1), el(2)}, {{1, 201}, {2, 201}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    fresh();
    // The cash counts' row needs the token; the other rows send without it.
    prefs().setString("shop_token", "demo");
    setQueue(c.key, c.queued);
    answerByN(c.path, c.statuses);
    flush();
    // Each element is tried once, and a failure does not stop those behind it: expense 4 still
    // goes after 3 met a 500.
    EXPECT_EQ(backend().requestsTo("POST", c.path).size(), c.queued.size());
    EXPECT_EQ(queue(c.key), c.left);
  }
}

// Keeping the failures: any answer without error delivers; failures stay in their order.
TEST_F(SyncQueuesTest, KeepTheFailuresLeavesExactlyTheFailedElements) {
  struct Case {
    QString key;
    QString path;
    QHash<int, int> statuses;
    QJsonArray left;
    bool keyedAtItsFirstTry = false;  // what is left keeps the key it first left with
  };
  // The last row has no statuses, so all three slips are accepted and the key itself must go. In
  // the row before it, 1 leaves on the 204, 2 leaves on the 404 and 3 stays on the 503.
  const Case cases[] = {
      {"pending_attendance", "/api/attendance", {{2, 500}}, {el(2)}, true},
      // A 404 is a refusal for good: it waits on the "Not delivered" list, not here.
      {"pending_salary_slips", "/api/payslips", {{1, 204}, {2, 404}, {3, 503}}, {el(3)}},
      {"pending_salary_slips", "/api/payslips", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    fresh();
    setQueue(c.key, QJsonArray{el(1), el(2), el(3)});
    answerByN(c.path, c.statuses);
    flush();
    const QList<RecordedRequest> posts = backend().requestsTo("POST", c.path);
    EXPECT_EQ(posts.size(), 3);
    QJsonArray left;
    for (const QJsonValue& v : c.left) {
      QJsonObject o = v.toObject();
      // The key is made during the run, so the table cannot hold it. It is read from the header of
      // the recorded POST with the same n and added to the expected element: attendance 2 is left
      // as {"n":2} plus the key it was sent with. A later try then carries the same key.
      for (const RecordedRequest& r : posts)
        if (c.keyedAtItsFirstTry && r.json().toObject().value("n") == o.value("n"))
          o.insert(write_key::kField, QString::fromUtf8(r.header(write_key::kHeader)));
      left.append(o);
    }
    EXPECT_EQ(queue(c.key), left);
    // These queues are removed when nothing is left, not written back as "[]"; queue() gives an
    // empty array either way, so presence is checked on its own.
    EXPECT_EQ(prefs().contains(c.key), !c.left.isEmpty());
  }
}

TEST_F(SyncQueuesTest, StaffUpdatesAndDeletesThatCannotBeSentStayQueued) {
  test::LogCapture log;
  // In turn: an id that is text, data that is not an object, an id with a fraction, and an element
  // that is no object at all. None of these can be sent, and the good update to 8 behind them must
  // still go out.
  const QJsonArray updates{QJsonObject{{"id", "7"}, {"data", QJsonObject{}}},
                           QJsonObject{{"id", 7}, {"data", "x"}},
                           QJsonObject{{"id", 7.5}, {"data", QJsonObject{}}},
                           3,
                           QJsonObject{{"id", 8}, {"data", QJsonObject{{"a", 1}}}}};
  setQueue("pending_staff_updates", updates);
  // Deletes are less strict than updates: the text "12" is sent and leaves. The object is not
  // sent, and 9 is sent but stays because of its 500.
  setQueue("pending_staff_deletes", QJsonArray{QJsonObject{{"id", 1}}, "12", 9});
  backend().on("DELETE", "/api/staff/9", ScriptedResponse::json(500, QJsonObject{}));
  flush();
  // The filter would let a GET of the staff list through as well; none is expected, since updates
  // and deletes by id need no look-up.
  EXPECT_EQ(traffic().filter("/api/staff"),
            (QStringList{"PUT /api/staff/8", "DELETE /api/staff/12", "DELETE /api/staff/9"}));
  EXPECT_EQ(queue("pending_staff_updates"), (QJsonArray{updates[0], updates[1], updates[2], updates[3]}));
  EXPECT_EQ(queue("pending_staff_deletes"), (QJsonArray{QJsonObject{{"id", 1}}, 9}));
  // Counts this wording and not the elements kept, of which there are four.
  EXPECT_EQ(log.count("Failed to sync staff update: "), 3);
  EXPECT_TRUE(log.contains("Failed to sync staff delete: "));
}

TEST_F(SyncQueuesTest, CashCountsWaitForTheShopToken) {
  // The token is absent in the first flush: nothing may be sent and the count must stay as it was.
  // Setting the token alone is enough for the next flush to deliver it.
  setQueue("pending_cash_counts", QJsonArray{el(1)});
  flush();
  EXPECT_TRUE(backend().requestsTo("POST", "/api/cash-counts").isEmpty());
  EXPECT_EQ(queue("pending_cash_counts"), QJsonArray{el(1)});
  prefs().setString("shop_token", "demo");
  flush();
  EXPECT_EQ(backend().requestsTo("POST", "/api/cash-counts").size(), 1);
  EXPECT_TRUE(queue("pending_cash_counts").isEmpty());
}

TEST_F(SyncQueuesTest, AQueueThatIsNotAListIsSetAsideAndTheFlushGoesOn) {
  test::LogCapture log;
  // Two ways of not being a list: this text is no JSON, while the "17" below is a JSON value of
  // another kind. Both are moved aside whole, under a name ending in the time in milliseconds.
  prefs().setString("pending_attendance", "{not a list");
  setQueue("pending_salary_slips", QJsonArray{el(1)});
  prefs().setString("pending_expenses", "17");
  flush();
  // The test's clock stands still unless it is advanced, so the time read after the flush is the
  // one in the name.
  const QString ms = QString::number(clock->nowMs());
  EXPECT_EQ(prefs().getString("pending_attendance_corrupt_" + ms), "{not a list");
  EXPECT_EQ(prefs().getString("pending_expenses_corrupt_" + ms), "17");
  EXPECT_FALSE(prefs().contains("pending_attendance"));
  EXPECT_TRUE(log.contains("SyncService: pending_attendance is not a JSON list; moved aside to pending_attendance_corrupt_"));
  // The slips' step comes after both bad queues in the flush, so its POST shows that neither of
  // them stopped it.
  EXPECT_EQ(backend().requestsTo("POST", "/api/payslips").size(), 1);
  EXPECT_FALSE(prefs().contains("pending_salary_slips"));
  // What was set aside is no queue: it starts no flush.
  EXPECT_FALSE(SyncService::hasOtherQueuedData());
}

TEST_F(SyncQueuesTest, ElementsAppendedWhileTheirStepRunsSurvive) {
  struct Case {
    QString key;
    QString path;
    QJsonValue first;
    QJsonValue added;
  };
  // The added element resembles the first as closely as it can, with the same staff name or the
  // same method and path, so taking it out by anything less than the whole element would lose it.
  const Case cases[] = {
      {"pending_expenses", "/api/expenses", el(1), el(2)},
      {"pending_attendance", "/api/attendance", el(1), el(2)},
      {"pending_staff", "/api/staff", el(1, "Ravi"), el(2, "Ravi")},
      {"pending_order_updates", "/api/orders/1/status",
       QJsonObject{{"method", "PUT"}, {"path", "/api/orders/1/status"}, {"body", el(1)}},
       QJsonObject{{"method", "PUT"}, {"path", "/api/orders/1/status"}, {"body", el(2)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    fresh();
    setQueue(c.key, QJsonArray{c.first});
    bool added = false;
    backend().setFallback([&](const RecordedRequest& r) {
      // The method is not compared, so the append may come at the look-up read as well as at the
      // send. The flag keeps it to one append however many requests follow on that path.
      if (r.path == c.path && !added) {
        added = true;
        QJsonArray now = queue(c.key);
        now.append(c.added);
        setQueue(c.key, now);
      }
      if (test::isLookUpList(r)) return ScriptedResponse::json(QJsonArray{});
      return ScriptedResponse::json(r.method == "POST" ? 201 : 200, QJsonObject{});
    });
    // The running step works on what it found queued at its start. The order changes are run as a
    // single step, the other queues through a whole flush.
    runTask(c.key == "pending_order_updates" ? sync().runStep(QStringLiteral("pending_order_updates")) : sync().syncAllOfflineData());
    // The first element is gone and the added one is neither lost nor sent yet; it waits for the
    // next run.
    EXPECT_EQ(queue(c.key), QJsonArray{c.added});
  }
}

TEST_F(SyncQueuesTest, FlushRequestsDuringAFlushGiveOneRerun) {
  setQueue("pending_expenses", QJsonArray{el(1)});
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  // The late answer keeps the first flush under way while the two further calls are made.
  slow.delayMs = 200;
  backend().once("POST", "/api/expenses", slow);
  auto first = sync().syncAllOfflineData();
  // A coroutine task starts at its call, so the flush is already running; waiting for its first
  // request makes sure it is in the middle of its work.
  ASSERT_TRUE(backend().waitForRequests(1));
  EXPECT_TRUE(sync().isFlushing());
  runTask(sync().syncAllOfflineData());
  runTask(sync().syncAllOfflineData());
  runTask(std::move(first));
  EXPECT_FALSE(sync().isFlushing());
  // Two calls during the run are folded into one rerun, making 2 runs and not 3. The rerun finds
  // the expense delivered, hence the single POST.
  EXPECT_EQ(sync().flushRuns(), 2);
  EXPECT_EQ(backend().requestsTo("POST", "/api/expenses").size(), 1);
}

TEST_F(SyncQueuesTest, AStepCalledWhileItRunsSendsNothingTwice) {
  setQueue("pending_attendance", QJsonArray{el(1)});
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 200;
  backend().once("POST", "/api/attendance", slow);
  auto flushing = sync().syncAllOfflineData();
  // Waits for the POST itself and not for just any request: the look-up read comes earlier, and
  // el(1) has to be on its way when the second call is made.
  ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo("POST", "/api/attendance").isEmpty(); }));
  // The attendance screen saves another day and delivers while the flush is at it.
  QJsonArray now = queue("pending_attendance");
  now.append(el(2));
  setQueue("pending_attendance", now);
  runTask(sync().runStep(QStringLiteral("pending_attendance")));
  runTask(std::move(flushing));
  // el(1) goes once although two callers ran the step, and el(2) goes without waiting for another
  // flush. The bodies equal el() exactly because the write key travels as a header and not as a
  // field.
  EXPECT_EQ(bodiesTo("POST", "/api/attendance"), (QList<QJsonValue>{el(1), el(2)}));
  EXPECT_FALSE(prefs().contains("pending_attendance"));
}

TEST_F(SyncQueuesTest, SettingsKeysGoOneByOneAndABadOneStays) {
  // Text that is no JSON cannot be laid over the section, so it is neither sent nor removed, and
  // the three settings behind it still go.
  prefs().setString("pending_business_settings", "not json");
  prefs().setString("pending_receipt_settings", R"({"a":1})");
  prefs().setString("pending_general_settings", R"({"b":2})");
  SecretStore::instance()->write("pending_permissions", R"({"c":3})");
  // Scripted by the path without its query, so this one answer serves the receipt, general and
  // permissions types alike.
  backend().on("PUT", "/api/app_settings", ScriptedResponse::json(200, QJsonObject{}));
  runTask(sync().syncPendingSettings());
  EXPECT_EQ(prefs().getString("pending_business_settings"), "not json");
  EXPECT_FALSE(prefs().contains("pending_receipt_settings"));
  EXPECT_FALSE(prefs().contains("pending_general_settings"));
  EXPECT_FALSE(SecretStore::instance()->read("pending_permissions").found());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/settings.php").isEmpty());
  EXPECT_EQ(backend().requestsTo("PUT", "/api/app_settings").size(), 3);
}

TEST_F(SyncQueuesTest, OrderChangesGoOldestFirstAndNeverOvertakeAFailedOne) {
  auto change = [](const QString& method, const QString& path, int n) {
    return QJsonObject{{"method", method}, {"path", path}, {"body", el(n)}};
  };
  // The first pass fails on change 1, so change 3 to the same path is held back, while 2 and 6 go
  // past them. The GET is not a change, and the full address is not a path on the shop's server:
  // neither is ever sent, and both stay queued.
  const QJsonArray queued{change("PUT", "/api/orders/1/status", 1), change("PUT", "/api/orders/2/status", 2),
                          change("PUT", "/api/orders/1/status", 3), change("GET", "/api/orders/3", 4),
                          change("PUT", "http://elsewhere.example/api/orders/4", 5),
                          change("DELETE", "/api/orders/5", 6)};
  setQueue("pending_order_updates", queued);
  // Scripted for one request, so the same change is accepted by the fallback in the second pass.
  backend().once("PUT", "/api/orders/1/status", ScriptedResponse::json(500, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_order_updates")));
  EXPECT_EQ(traffic(), (QStringList{"PUT /api/orders/1/status", "PUT /api/orders/2/status", "DELETE /api/orders/5"}));
  EXPECT_EQ(queue("pending_order_updates"), (QJsonArray{queued[0], queued[2], queued[3], queued[4]}));

  runTask(sync().runStep(QStringLiteral("pending_order_updates")));
  const auto again = backend().requestsTo("PUT", "/api/orders/1/status");
  // The recorded requests add up over both passes: the refused try of 1, then 1 again and 3. Index
  // 0 is the first pass's.
  ASSERT_EQ(again.size(), 3);
  EXPECT_EQ(again[1].json(), el(1));
  EXPECT_EQ(again[2].json(), el(3));
  EXPECT_EQ(queue("pending_order_updates"), (QJsonArray{queued[3], queued[4]}));
}

// A change the back end refused for good leaves its queue for a person to
// decide on, so the bill's later changes are not held behind it forever.
TEST_F(SyncQueuesTest, AnOrderChangeRefusedForGoodWaitsForAPersonAndBlocksNothing) {
  auto change = [](const QString& status) {
    return QJsonObject{{"method", "PUT"}, {"path", "/api/orders/7/status"}, {"body", QJsonObject{{"status", status}}}};
  };
  const QJsonArray queued{change("Cancelled"), change("Completed")};
  setQueue("pending_order_updates", queued);
  // A 404 is final where a 500 is not: after a 500 the later change to the bill would have been
  // held back, but here "Completed" goes out in the same step, making two PUTs.
  backend().once("PUT", "/api/orders/7/status", ScriptedResponse::json(404, QJsonObject{{"error", "No such order"}}));
  runTask(sync().runStep(QStringLiteral("pending_order_updates")));

  EXPECT_TRUE(queue("pending_order_updates").isEmpty());
  EXPECT_EQ(backend().requestsTo("PUT", "/api/orders/7/status").size(), 2);
  const QList<NotDelivered> listed = not_delivered::all(kBillChangesNotDelivered);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].what, "Cancelled of bill 7");
  EXPECT_EQ(listed[0].reason, "No such order");
  // The whole queued element is kept, with its method and path and not just the status, so that
  // sending it again can put it back in the queue unchanged.
  EXPECT_EQ(listed[0].body, queued[0].toObject());

  ASSERT_TRUE(sendNotDeliveredAgain(kBillChangesNotDelivered, listed[0].key));
  EXPECT_EQ(queue("pending_order_updates"), QJsonArray{queued[0]});
  EXPECT_TRUE(not_delivered::all().isEmpty());
}

// Three changes of a step that must first ask the back end what it holds
// (each may have arrived with its answer lost): one pass reads that list
// once for all three, and sends each once.
TEST_F(SyncQueuesTest, OnePassReadsTheBackEndsListOnceForEveryChangeItLooksUp) {
  struct Send {
    QString method;
    QString route;  // ending in "/": each record's own path under it
    bool takes(const RecordedRequest& r) const {
      // A route without the final "/" must match exactly: PUT /api/expenses/e-4 belongs to
      // "/api/expenses/", while POST /api/expenses belongs to "/api/expenses" alone.
      return r.method == method && (r.path == route || (route.endsWith('/') && r.path.startsWith(route)));
    }
  };
  struct Case {
    const char* step;
    QString list;                 // read to look the changes up
    QList<Send> sends;            // each gone three times
    std::function<void()> make;   // three changes each, tried and their answers lost
  };
  const auto three = [this](const char* key, const std::function<QJsonObject(int)>& one) {
    // The lambda runs later, after the case's fresh(), so it holds its own copies of key and one;
    // filling the queue here at once would be too early.
    return [this, key, one] {
      QJsonArray list;
      for (int n = 1; n <= 3; ++n) list.append(one(n));
      setQueue(QString::fromLatin1(key), list);
    };
  };
  const QDateTime evening(QDate(2025, 5, 29), QTime(21, 0));
  const auto expenseAdds = three("pending_expenses", [](int n) {
    return QJsonObject{{"id", QString("e-%1").arg(n)}, {"name", "Milk"}, {"rate", 40 * n},
                       {"paymentMode", "Cash"}, {"createdAt", "2025-05-30 08:00:00"}};
  });
  // Edits lay their fields over the back end's copy of expenses it holds.
  const auto expenseEdits = three("pending_expense_changes", [](int n) {
    // n + 3 gives e-4 to e-6, apart from the adds' e-1 to e-3, so both sets can be in one pass.
    return QJsonObject{{"id", QString("e-%1").arg(n + 3)}, {"op", "update"}, {"body", QJsonObject{{"rate", 50 * n}}}};
  });
  const Send posted{"POST", "/api/expenses"}, put{"PUT", "/api/expenses/"};
  const Case cases[] = {
      {"pending_expenses", "/api/expenses", {posted}, expenseAdds},
      {"pending_expenses", "/api/expenses", {put}, expenseEdits},
      // Tried adds and waiting edits in one pass: the one read serves both.
      {"pending_expenses", "/api/expenses", {posted, put}, [&] {
         expenseAdds();
         expenseEdits();
       }},
      {"pending_staff", "/api/staff", {{"POST", "/api/staff"}},
       three("pending_staff", [](int n) { return QJsonObject{{"name", QString("Ravi %1").arg(n)}, {"role", "cook"}}; })},
      {"pending_attendance", "/api/attendance", {{"POST", "/api/attendance"}},
       three("pending_attendance",
             [](int n) { return QJsonObject{{"staff_id", n}, {"date", "2025-05-30"}, {"status", "present"}}; })},
      {"pending_salary_slips", "/api/payslips", {{"POST", "/api/payslips"}},
       three("pending_salary_slips", [](int n) { return QJsonObject{{"staff_id", n}, {"month", "2025-05"}}; })},
      {"pending_bookings", "/api/party-halls/2/availability", {{"POST", "/api/party-halls/book"}},
       [] {
         PartyHallService halls;
         // Three slots in the same hall on the same day that do not overlap, so that no booking
         // stands in the way of another. They are made through the service itself, whose sends are
         // dropped while `lose` is set.
         const QStringList from{"10:00:00", "14:00:00", "18:00:00"}, to{"12:00:00", "16:00:00", "20:00:00"};
         for (int n = 0; n < 3; ++n)
           runTask(halls.bookPartyHall(2, QString("Guest %1").arg(n), "9876543210", "2025-06-14", from[n], to[n], 500,
                                       ""));
       }},
      {"pending_cash_counts", "/api/cash-counts", {{"POST", "/api/cash-counts"}},
       [&] {
         // Counts at 21:01, 21:02 and 21:03 with totals 500, 1000 and 1500, so that no two of them
         // are alike.
         for (int n = 1; n <= 3; ++n)
           runTask(ref->read(cashCountsProvider).saveCount(evening.addSecs(60 * n), {{500, n}}, 500 * n));
       }},
  };
  // The expenses the edits were made to, as the back end holds them; the
  // adds' are not among them.
  QJsonArray heldExpenses;
  // Held at 160, 200 and 240, while the edits ask for 50, 100 and 150: none of them is already in
  // place, so all three must be sent.
  for (int n = 4; n <= 6; ++n)
    heldExpenses.append(QJsonObject{{"id", QString("e-%1").arg(n)}, {"name", "Milk"}, {"rate", 40 * n},
                                    {"payment_mode", "Cash"}, {"created_at", "2025-05-30T08:00:00.000"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step + (" " + c.sends.first().method + (c.sends.size() > 1 ? " and more" : "")).toStdString());
    fresh();
    prefs().setString("shop_token", "demo");
    // Read by reference in the fallback below: true while the changes are made, so their sends get
    // no answer, then false for the pass under test.
    bool lose = true;
    backend().setFallback([&](const RecordedRequest& r) {
      // Has to stand before the general GET answer, which would report the edited expenses as not
      // held.
      if (r.method == "GET" && r.path == "/api/expenses") return ScriptedResponse::json(heldExpenses);
      if (r.method == "GET") return ScriptedResponse::json(QJsonArray{});
      for (const Send& s : c.sends)
        if (lose && s.takes(r)) return ScriptedResponse::dropped();
      return ScriptedResponse::json(201, QJsonObject{});
    });
    c.make();
    lose = false;
    // The tries made by c.make() were recorded too; left in, they would be counted among the
    // pass's own reads and sends.
    backend().clearRequests();

    runTask(sync().runStep(QString::fromLatin1(c.step)));

    EXPECT_EQ(backend().requestsTo("GET", c.list).size(), 1) << traffic().join(", ").toStdString();
    for (const Send& s : c.sends) {
      qsizetype sent = 0;
      for (const RecordedRequest& r : backend().requests()) sent += s.takes(r);
      // With adds and edits together this means three POSTs and three PUTs after a single read.
      EXPECT_EQ(sent, 3) << s.method.toStdString() << ": " << traffic().join(", ").toStdString();
    }
    EXPECT_TRUE(queue(QString::fromLatin1(c.step)).isEmpty());
    // Expense edits wait under a key of their own although the pending_expenses step delivers
    // them, so the check above does not cover them.
    EXPECT_TRUE(queue("pending_expense_changes").isEmpty());
  }
}

}  // namespace
}  // namespace tallimor
