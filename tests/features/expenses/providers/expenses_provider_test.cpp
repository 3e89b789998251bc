#include "features/expenses/providers/expenses_provider.h"

#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "features/auth/data/logout.h"
#include "support/backend_test.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

const QString kPath = QStringLiteral("/api/expenses");

QJsonObject readForm(const QString& id, const QString& name, const QJsonValue& rate, const QString& mode,
                     const QString& createdAt = QStringLiteral("2025-05-30T08:00:00")) {
  return {{"id", id}, {"name", name}, {"product", "Box"}, {"rate", rate}, {"payment_mode", mode},
          {"created_at", createdAt}};
}

class ExpensesTest : public test::SyncTest {
 protected:
  ExpensesNotifier& store() { return ref->read(expensesProvider); }
  // The store after its first load has answered.
  ExpensesNotifier& loaded() {
    ExpensesNotifier& s = store();
    EXPECT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", kPath).size() >= 1; }));
    test::runTask(s.loadExpenses());
    return s;
  }
  QJsonArray pending() { return queue(ExpensesNotifier::kPendingKey); }
  QJsonArray cache() { return queue(ExpensesNotifier::kCacheKey); }
  static QStringList names(const QList<ExpenseModel>& list) {
    QStringList out;
    for (const auto& e : list) out << e.name;
    return out;
  }
  ExpenseModel expense(const QString& id, const QString& name, double rate) {
    return ExpenseModel(QStringLiteral("UPI"), QDateTime(QDate(2025, 5, 30), QTime(9, 15)), id, name,
                        QStringLiteral("Tape"), rate);
  }
};

// An entry that cannot be read is skipped with a line in the log, in the
// back end's answer and in the cache alike: the rest of the list is read.
TEST_F(ExpensesTest, ReadRulesFillDefaultsAndSkipOnlyAnEntryThatCannotBeRead) {
  const QJsonArray list{QJsonObject{{"name", "Water"}, {"rate", "12.5"}, {"created_at", "2025-05-30 10:00:00"}},
                        QJsonObject{{"id", 7}, {"rate", "abc"}, {"payment_mode", "UPI"},
                                    {"created_at", "2025-05-29T23:30:00Z"}}};
  const QList<ExpenseModel> a = ExpensesNotifier::parseExpenses(list);
  const QList<ExpenseModel> b = ExpensesNotifier::parseExpenses(list);
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[0].paymentMode, "Cash");
  EXPECT_DOUBLE_EQ(a[0].rate, 12.5);
  EXPECT_EQ(a[0].id.size(), 36);
  EXPECT_NE(a[0].id, b[0].id) << "an entry without an id gets a fresh one at every read";
  EXPECT_EQ(a[1].id, "7");
  EXPECT_EQ(a[1].rate, 0);
  EXPECT_EQ(a[1].createdAt, QDateTime(QDate(2025, 5, 29), QTime(23, 30), Qt::UTC).toLocalTime());

  const QJsonValue broken[]{
      QJsonObject{{"id", "x"}, {"name", 5}, {"created_at", "2025-05-30T08:00:00"}},
      QJsonObject{{"id", "x"}, {"payment_mode", true}, {"created_at", "2025-05-30T08:00:00"}},
      QJsonObject{{"id", "x"}, {"name", "No date"}},
      QJsonObject{{"id", "x"}, {"name", "Bad date"}, {"created_at", "yesterday"}},
      QJsonValue("not an expense"),
  };
  for (const QJsonValue& entry : broken) {
    const std::string what = QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact).toStdString();
    SCOPED_TRACE(what);
    const QJsonArray answer{readForm("a", "Rent", 900, "Cash"), entry, readForm("b", "Gas", 700, "UPI")};
    test::LogCapture log;
    EXPECT_EQ(names(ExpensesNotifier::parseExpenses(answer)), (QStringList{"Rent", "Gas"}));
    EXPECT_EQ(log.count("An expense that cannot be read is skipped"), 1) << log.lines().join('\n').toStdString();

    // Loaded from the back end, then from the cache once it cannot answer.
    fresh();
    backend().on("GET", kPath, ScriptedResponse::json(answer));
    EXPECT_EQ(names(loaded().state()), (QStringList{"Rent", "Gas"}));
    backend().on("GET", kPath, ScriptedResponse::json(503, QJsonObject{}));
    test::runTask(store().loadExpenses());
    EXPECT_EQ(names(store().state()), (QStringList{"Rent", "Gas"}));
  }
}

TEST_F(ExpensesTest, LoadCachesTheListAndFallsBackToTheCacheOnEveryKindOfFailure) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  EXPECT_EQ(names(loaded().state()), QStringList{"Rent"}) << "the second load answered 404";
  ASSERT_EQ(cache().size(), 1);

  const QList<std::pair<const char*, ScriptedResponse>> failures{
      {"no connection", ScriptedResponse::dropped()},
      {"error status", ScriptedResponse::json(500, QJsonObject{})},
      {"object instead of list", ScriptedResponse::json(QJsonObject{{"id", "x"}})},
  };
  for (const auto& [label, answer] : failures) {
    backend().once("GET", kPath, answer);
    test::runTask(store().loadExpenses());
    EXPECT_EQ(names(store().state()), QStringList{"Rent"}) << label;
    EXPECT_EQ(cache().size(), 1) << label;
  }

  // Another 2xx leaves everything as it was.
  backend().once("GET", kPath, ScriptedResponse::json(202, QJsonArray{}));
  test::runTask(store().loadExpenses());
  EXPECT_EQ(names(store().state()), QStringList{"Rent"});
}

TEST_F(ExpensesTest, AnExpenseAddedOfflineIsShownAtOnceAndQueuedInTheWriteForm) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  ExpensesNotifier& s = loaded();
  backend().on("POST", kPath, ScriptedResponse::dropped());
  test::runTask(s.addExpense(expense("e-1", "Tape roll", 45)));

  EXPECT_EQ(names(s.state()), (QStringList{"Rent", "Tape roll"}));
  const QJsonArray q = pending();
  ASSERT_EQ(q.size(), 1);
  const QJsonObject entry = q[0].toObject();
  const QStringList keys = entry.keys();
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
            (QSet<QString>{"id", "name", "product", "rate", "paymentMode", "createdAt"}));
  EXPECT_EQ(entry.value("createdAt").toString(), "2025-05-30T09:15:00.000");
  EXPECT_EQ(entry.value("rate").toDouble(), 45);
}

TEST_F(ExpensesTest, AnExpenseAddedOnlineShowsOnlyOnceTheReloadBringsIt) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  ExpensesNotifier& s = store();
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", kPath).size() == 1; }));
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("e-1", "Tape roll", 45, "UPI")}));
  test::runTask(s.addExpense(expense("e-1", "Tape roll", 45)));
  EXPECT_TRUE(s.state().isEmpty());
  EXPECT_TRUE(test::waitUntil([&] { return s.state().size() == 1; }));
  EXPECT_TRUE(pending().isEmpty());
}

// Each answer of the back end read the one shared way: any 2xx took the
// change; 401/403 hold it for a sign-in, 408/429/5xx/no answer retry it, 409
// waits to be looked up; any other 4xx refuses it (a delete of an expense
// already gone is done). A refusal of a change made on screen is said there;
// one met by the synchroniser goes on the "Not delivered" list.
TEST_F(ExpensesTest, EveryAnswerIsReadByTheSharedRules) {
  using K = DeliveryAnswer::Kind;
  struct Case {
    const char* label;
    ScriptedResponse answer;
    K add, edit, remove;
    bool deliveredBySync;
    bool listed;
  };
  ScriptedResponse noContent;
  noContent.status = 204;
  const QList<Case> cases{
      {"200", ScriptedResponse::json(200, QJsonObject{}), K::Recorded, K::Recorded, K::Recorded, true, false},
      {"201", ScriptedResponse::json(201, QJsonObject{}), K::Recorded, K::Recorded, K::Recorded, true, false},
      {"202", ScriptedResponse::json(202, QJsonObject{}), K::Recorded, K::Recorded, K::Recorded, true, false},
      {"204", noContent, K::Recorded, K::Recorded, K::Recorded, true, false},
      {"401", ScriptedResponse::json(401, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"403", ScriptedResponse::json(403, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"408", ScriptedResponse::json(408, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"409", ScriptedResponse::json(409, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"429", ScriptedResponse::json(429, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"503", ScriptedResponse::json(503, QJsonObject{}), K::Queued, K::Queued, K::Queued, false, false},
      {"no answer", ScriptedResponse::dropped(), K::Queued, K::Queued, K::Queued, false, false},
      {"400", ScriptedResponse::json(400, QJsonObject{{"error", "Bad"}}), K::Refused, K::Refused, K::Refused, false, true},
      {"404", ScriptedResponse::json(404, QJsonObject{{"error", "Gone"}}), K::Refused, K::Refused, K::Recorded, false,
       true},
      {"422", ScriptedResponse::json(422, QJsonObject{{"error", "Bad"}}), K::Refused, K::Refused, K::Refused, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    QJsonArray list{readForm("a", "Rent", 900, "Cash"), readForm("b", "Milk", 60, "UPI")};
    backend().on("GET", kPath, ScriptedResponse::json(list));
    ExpensesNotifier& s = loaded();
    for (const QString& method : {"POST", "PUT", "DELETE"})
      for (const QString& path : {kPath, kPath + "/a", kPath + "/b"}) backend().on(method, path, c.answer);
    // What a reload shows once the back end took the add.
    list.append(readForm("gas", "Gas", 1100, "Cash"));
    backend().on("GET", kPath, ScriptedResponse::json(list));

    const DeliveryAnswer added = test::runTask(s.addExpense(expense("gas", "Gas", 1100)));
    EXPECT_EQ(added.kind, c.add);
    EXPECT_EQ(pending().size(), c.add == K::Queued ? 1 : 0);
    if (c.add != K::Refused)
      EXPECT_TRUE(test::waitUntil([&] { return names(s.state()).contains("Gas"); })) << "shown as taken or queued";
    const DeliveryAnswer edited = test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0)));
    EXPECT_EQ(edited.kind, c.edit);
    EXPECT_EQ(test::runTask(s.deleteExpense("b")).kind, c.remove);
    QStringList waiting;
    for (const QJsonValue& v : queue(ExpensesNotifier::kChangesKey)) waiting << v.toObject().value("id").toString();
    EXPECT_EQ(waiting, (c.edit == K::Queued ? QStringList{"a", "b"} : QStringList{}));
    for (const DeliveryAnswer& a : {added, edited})
      if (a.kind == K::Refused) EXPECT_FALSE(a.error.isEmpty());

    // The synchroniser meets the same answer.
    setQueue(ExpensesNotifier::kChangesKey, {});
    QJsonObject queued = expense("tea", "Tea", 40).toJson();
    queued.insert(ExpensesNotifier::kNeverSentField, true);
    setQueue(ExpensesNotifier::kPendingKey, QJsonArray{queued});
    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    EXPECT_EQ(pending().isEmpty(), c.deliveredBySync || c.listed);
    EXPECT_EQ(not_delivered::all("expenses").size(), c.listed ? 1 : 0);
  }
}

TEST_F(ExpensesTest, EditingOfflineRewritesTheCacheUnderBothKeysAndTheQueuedEntry) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash"),
                                                                 readForm("b", "Milk", 60, "UPI")}));
  ExpensesNotifier& s = store();
  ASSERT_TRUE(test::waitUntil([&] { return s.state().size() == 2; }));
  backend().on("GET", kPath, ScriptedResponse::dropped());
  backend().on("POST", kPath, ScriptedResponse::dropped());
  backend().on("PUT", kPath + "/a", ScriptedResponse::dropped());
  backend().on("PUT", kPath + "/q", ScriptedResponse::dropped());
  test::runTask(s.addExpense(expense("q", "Queued", 10)));

  test::runTask(s.updateExpense(s.state()[0].copyWith(QStringLiteral("Rent May"), std::nullopt, 950.0)));
  test::runTask(s.updateExpense(s.state()[2].copyWith(std::nullopt, std::nullopt, 12.0, QStringLiteral("Credit"))));

  EXPECT_EQ(names(s.state()), (QStringList{"Rent May", "Milk", "Queued"}));
  const QJsonObject edited = cache()[0].toObject();
  EXPECT_EQ(edited.value("payment_mode"), "Cash");
  EXPECT_EQ(edited.value("paymentMode"), "Cash");
  EXPECT_EQ(edited.value("created_at"), edited.value("createdAt"));
  EXPECT_EQ(edited.value("rate").toDouble(), 950);
  EXPECT_EQ(cache()[1].toObject().value("name"), "Milk") << "other cache entries stay as received";
  // A reload without a connection reads the edited entry back, and the
  // queued expense with it.
  test::runTask(s.loadExpenses());
  EXPECT_EQ(names(s.state()), (QStringList{"Rent May", "Milk", "Queued"}));

  const QJsonArray q = pending();
  ASSERT_EQ(q.size(), 1);
  EXPECT_EQ(q[0].toObject().value("rate").toDouble(), 12);
  EXPECT_EQ(q[0].toObject().value("paymentMode"), "Credit");
  EXPECT_TRUE(backend().requestsTo("PUT", kPath + "/q").isEmpty()) << "a queued expense is edited in its queue";
  // Its lost post may have reached the back end, which keeps what the first
  // post made: the edit waits as a change too, sent after the add.
  const QJsonArray changes = queue(ExpensesNotifier::kChangesKey);
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[0].toObject().value("id"), "a");
  EXPECT_EQ(changes[0].toObject().value("body").toObject().value("rate").toDouble(), 950);
  EXPECT_EQ(changes[1].toObject().value("id"), "q");
  EXPECT_EQ(changes[1].toObject().value("body").toObject().value("rate").toDouble(), 12);
}

// The back end is away while the shop works; the till restarts before it
// returns. Every change shows at once, survives loads and the restart, and
// reaches the back end once.
TEST_F(ExpensesTest, OfflineAddsEditsAndDeletesSurviveARestartAndAreDeliveredOnce) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash"),
                                                                readForm("b", "Milk", 60, "UPI")}));
  ExpensesNotifier& s = loaded();
  for (const char* method : {"POST", "PUT", "DELETE"}) backend().on(method, kPath, ScriptedResponse::dropped());
  for (const char* id : {"/a", "/b", "/gas", "/tea"})
    for (const char* method : {"PUT", "DELETE"}) backend().on(method, kPath + id, ScriptedResponse::dropped());

  EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
  test::runTask(s.addExpense(expense("tea", "Tea", 40)));
  EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 9000.0))).kind,
            DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(s.deleteExpense("b")).kind, DeliveryAnswer::Kind::Queued);
  // Tea's post was lost, not refused: the back end may hold it, so its delete waits too.
  EXPECT_EQ(test::runTask(s.deleteExpense("tea")).kind, DeliveryAnswer::Kind::Queued);
  const QStringList expected{"Rent", "Gas cylinder"};
  EXPECT_EQ(names(s.state()), expected);

  // A load answered by the back end as it still is, then a restart.
  test::runTask(s.loadExpenses());
  EXPECT_EQ(names(s.state()), expected) << "laid over the back end's list";
  restart();
  ExpensesNotifier& after = loaded();
  EXPECT_EQ(names(after.state()), expected) << "after a restart";
  EXPECT_EQ(after.state()[0].rate, 9000);

  backend().clearRequests();
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  backend().on("PUT", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", kPath + "/b", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", kPath + "/tea", ScriptedResponse::json(404, QJsonObject{{"error", "Expense not found"}}));
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  EXPECT_EQ(traffic().filter(QRegularExpression("^(POST|PUT|DELETE)")),
            (QStringList{"POST /api/expenses", "PUT /api/expenses/a", "DELETE /api/expenses/b",
                         "DELETE /api/expenses/tea"}));
  EXPECT_EQ(backend().requestsTo("POST", kPath).value(0).json().toObject().value("id"), "gas");
  EXPECT_EQ(backend().requestsTo("PUT", kPath + "/a").value(0).json().toObject().value("rate").toDouble(), 9000);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

TEST_F(ExpensesTest, ARefusalForGoodLeavesItsQueueForTheNotDeliveredList) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("gas", "Gas", 1100).toJson()});
  setQueue(ExpensesNotifier::kChangesKey,
           QJsonArray{QJsonObject{{"id", "a"}, {"op", "update"}, {"body", QJsonObject{{"rate", 950}}}}});
  loaded();
  backend().on("POST", kPath, ScriptedResponse::json(422, QJsonObject{{"error", "Rate too high"}}));
  backend().on("PUT", kPath + "/a", ScriptedResponse::json(401, QJsonObject{}));

  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

  EXPECT_TRUE(pending().isEmpty());
  EXPECT_EQ(queue(ExpensesNotifier::kChangesKey).size(), 1) << "a 401 holds: it waits for a sign-in";
  const QList<NotDelivered> listed = not_delivered::all("expenses");
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].key, "gas");
  EXPECT_EQ(listed[0].reason, "Rate too high");
  EXPECT_EQ(listed[0].amountCents, 110000);
}

// Typing in a rate cell changes the expense per keystroke: one request is in
// flight at a time, then the latest value once, and no reload per keystroke.
TEST_F(ExpensesTest, KeystrokesWhileAnEditTravelsSendOnlyTheLatestValue) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 9, "Cash")}));
  ExpensesNotifier& s = loaded();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  slow.delayMs = 300;
  backend().on("PUT", kPath + "/a", slow);
  backend().clearRequests();

  QCoro::Task<DeliveryAnswer> first = s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 90.0));
  for (double rate : {900.0, 9000.0, 900.0})
    test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, rate)));
  EXPECT_EQ(test::runTask(std::move(first)).kind, DeliveryAnswer::Kind::Recorded);

  const auto puts = backend().requestsTo("PUT", kPath + "/a");
  ASSERT_EQ(puts.size(), 2);
  EXPECT_EQ(puts[0].json().toObject().value("rate").toDouble(), 90);
  EXPECT_EQ(puts[1].json().toObject().value("rate").toDouble(), 900);
  // At most the read of the shop's copy before each send, none per keystroke.
  EXPECT_LE(backend().requestsTo("GET", kPath).size(), puts.size());
  EXPECT_EQ(s.state()[0].rate, 900);
}

// A row shown from the cache after a failed read is the till's old copy: an
// edit of it sends only its own field, once the back end's copy can be read,
// laid over it (another till's rate stands), never the whole cached row.
TEST_F(ExpensesTest, AnEditOfARowShownFromTheCacheWaitsAndGoesOnlyWithItsFieldOverTheShopsCopy) {
  setQueue(ExpensesNotifier::kCacheKey, QJsonArray{readForm("a", "Rent", 900, "Cash")});
  backend().on("GET", kPath, ScriptedResponse::json(500, QJsonObject{}));
  backend().on("PUT", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
  ExpensesNotifier& s = loaded();
  ASSERT_EQ(names(s.state()), QStringList{"Rent"});

  const DeliveryAnswer answer = test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, QStringLiteral("Boxes"))));
  EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Queued);
  EXPECT_TRUE(backend().requestsTo("PUT", kPath + "/a").isEmpty()) << "nothing goes over a copy not read";
  EXPECT_EQ(s.state()[0].product, "Boxes");

  // Another till changed the rate meanwhile.
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 950, "Cash")}));
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  const auto puts = backend().requestsTo("PUT", kPath + "/a");
  ASSERT_EQ(puts.size(), 1);
  const QJsonObject sent = puts[0].json().toObject();
  EXPECT_EQ(sent.value("product"), "Boxes");
  EXPECT_EQ(sent.value("rate").toDouble(), 950) << puts[0].body.toStdString();
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// An edit made while an earlier one travels is on disk when it answers
// "queued": a restart before the first answer keeps it, the synchroniser
// never sends it beside the one in flight, and the first answer, whatever it
// is, neither drops it nor replaces it with the older value.
TEST_F(ExpensesTest, AnEditMadeWhileAnotherTravelsWaitsOnDiskAndGoesOnceAfterIt) {
  struct Case {
    const char* label;
    ScriptedResponse firstAnswer;
    bool restartBeforeIt;
    DeliveryAnswer::Kind first;
  };
  const QList<Case> cases{
      {"answered", ScriptedResponse::json(QJsonObject{}), false, DeliveryAnswer::Kind::Recorded},
      {"answered after a restart", ScriptedResponse::json(QJsonObject{}), true, DeliveryAnswer::Kind::Recorded},
      {"answer lost", ScriptedResponse::dropped(), false, DeliveryAnswer::Kind::Queued},
  };
  const auto rates = [this] {
    QList<double> out;
    for (const auto& put : backend().requestsTo("PUT", kPath + "/a"))
      out << put.json().toObject().value("rate").toDouble();
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
    ExpensesNotifier& s = loaded();
    backend().on("PUT", kPath + "/a", c.firstAnswer);
    backend().clearRequests();
    // The edit reads the shop's copy first; it is the PUT that travels.
    backend().holdFrom("PUT", kPath + "/a");

    QCoro::Task<DeliveryAnswer> first = s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0));
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", kPath + "/a").size() == 1; }));
    EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 990.0))).kind,
              DeliveryAnswer::Kind::Queued);
    const QJsonArray waiting = queue(ExpensesNotifier::kChangesKey);
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].toObject().value("body").toObject().value("rate").toDouble(), 990);
    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    EXPECT_EQ(rates(), QList<double>{950}) << "one request per expense in flight";

    if (c.restartBeforeIt) restart();
    backend().release();
    EXPECT_EQ(test::runTask(std::move(first)).kind, c.first);
    if (c.restartBeforeIt) EXPECT_EQ(loaded().state()[0].rate, 990);
    backend().on("PUT", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    // The client may try a lost PUT again; the newer value still goes last, once.
    const QList<double> sent = rates();
    EXPECT_EQ(sent.count(990.0), 1);
    EXPECT_EQ(sent.value(sent.size() - 1), 990);
    EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
  }
}

TEST_F(ExpensesTest, AnUnreadableAnswerLeavesTheCacheAsItWas) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  ExpensesNotifier& s = loaded();
  backend().on("GET", kPath, ScriptedResponse::json(QJsonObject{{"expenses", QJsonArray{}}}));
  test::runTask(s.loadExpenses());
  EXPECT_EQ(names(s.state()), QStringList{"Rent"});
  ASSERT_EQ(cache().size(), 1);
  EXPECT_EQ(cache()[0].toObject().value("name"), "Rent");
}

// The back end here keeps one expense per idempotency key, as a back end that
// honours the key does. The store's own POST and the synchroniser's first try
// both reach it but their answers are lost; the expense must end up there
// once, and leave the queue once an answer arrives.
TEST_F(ExpensesTest, TheSynchroniserDeliversTheQueueWithoutDoublingAnExpenseWhoseAnswerWasLost) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  QHash<QString, QJsonObject> held;
  int answersToDrop = 2;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "POST" && r.path == kPath) {
      held.insert(QString::fromUtf8(r.header("Idempotency-Key")), r.json().toObject());
      if (answersToDrop-- > 0) return ScriptedResponse::dropped();
      return ScriptedResponse::json(201, QJsonObject{});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  ExpensesNotifier& s = loaded();
  test::runTask(s.addExpense(expense("e-9", "Gas", 700)));
  ASSERT_EQ(pending().size(), 1);

  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  EXPECT_EQ(pending().size(), 1) << "an expense whose answer was lost stays queued";
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  EXPECT_TRUE(pending().isEmpty());

  const auto posts = backend().requestsTo("POST", kPath);
  ASSERT_EQ(posts.size(), 3);
  for (const auto& p : posts) EXPECT_EQ(p.header("Idempotency-Key"), "e-9");
  EXPECT_EQ(held.size(), 1);
  EXPECT_EQ(held.value("e-9").value("name"), "Gas");
}

TEST_F(ExpensesTest, AnExpenseQueuedWhileADeliveryWaitsStaysQueued) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("old", "Old", 5).toJson()});
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 400;
  backend().once("POST", kPath, slow);
  backend().once("POST", kPath, ScriptedResponse::dropped());
  ExpensesNotifier& s = loaded();

  QCoro::Task<void> delivery = sync().runStep(QStringLiteral("pending_expenses"));
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("POST", kPath).size() == 1; }));
  test::runTask(s.addExpense(expense("new", "New", 6)));
  test::runTask(std::move(delivery));

  const QJsonArray left = pending();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject().value("id"), "new");
}

// A back end that ignores the Idempotency-Key: every post it gets is stored
// once more, and its answer is lost. Its list reads may be lost too.
struct KeylessExpenseBackEnd {
  QList<QJsonObject> held;
  int listReadsToDrop = 0;
  int postsLostOnTheWay = 0;  // dropped before they are stored

  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path != kPath) return ScriptedResponse::json(404, QJsonObject{});
    if (r.method == "POST" && postsLostOnTheWay > 0) {
      --postsLostOnTheWay;
      return ScriptedResponse::dropped();
    }
    if (r.method == "POST") {
      const QJsonObject b = r.json().toObject();
      held.append(readForm(b.value("id").toString(), b.value("name").toString(), b.value("rate"),
                           b.value("paymentMode").toString(), b.value("createdAt").toString()));
      return ScriptedResponse::dropped();
    }
    if (listReadsToDrop > 0) {
      --listReadsToDrop;
      return ScriptedResponse::dropped();
    }
    QJsonArray list;
    for (const QJsonObject& e : held) list.append(e);
    return ScriptedResponse::json(list);
  }
};

// Whoever posted it and whatever stopped in between, an add whose answer was
// lost is found in the back end's list and not posted again.
TEST_F(ExpensesTest, AnAddWhoseAnswerWasLostIsLookedUpInsteadOfPostedAgain) {
  struct Case {
    const char* label;
    bool storePostsFirst;  // else it waits as never sent, and the synchroniser posts it
    bool restartAfterPost;
    int listReadsToDrop;
  };
  const QList<Case> cases{
      {"the store's own post was lost", true, false, 0},
      {"the store's post was lost, then a restart", true, true, 0},
      {"the synchroniser's post was lost, then a restart", false, true, 0},
      {"the look-up itself got no answer once", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    KeylessExpenseBackEnd keyless;
    backend().setFallback([&](const RecordedRequest& r) { return keyless.answer(r); });
    ExpensesNotifier& s = loaded();
    if (c.storePostsFirst) {
      EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
    } else {
      QJsonObject neverSent = expense("gas", "Gas cylinder", 1100).toJson();
      neverSent.insert(ExpensesNotifier::kNeverSentField, true);
      setQueue(ExpensesNotifier::kPendingKey, QJsonArray{neverSent});
      test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    }
    ASSERT_EQ(keyless.held.size(), 1);
    EXPECT_EQ(pending().size(), 1) << "no answer came";
    if (c.restartAfterPost) restart();
    keyless.listReadsToDrop = c.listReadsToDrop;

    for (int pass = 0; pass < 3; ++pass) test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

    EXPECT_EQ(backend().requestsTo("POST", kPath).size(), 1);
    EXPECT_EQ(keyless.held.size(), 1);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
  }
}

// Another till's expense, alike in all but its id, is on the back end while
// this till's add waits after a post that never arrived: it is not taken for
// this one, which is still posted, and stored once.
TEST_F(ExpensesTest, AnotherTillsExpenseAlikeIsNotTakenForOneWhoseAnswerWasLost) {
  KeylessExpenseBackEnd keyless;
  keyless.held.append(readForm("till-2-gas", "Gas cylinder", 1100, "UPI", "2025-05-30T09:15:00"));
  keyless.postsLostOnTheWay = 1;
  backend().setFallback([&](const RecordedRequest& r) { return keyless.answer(r); });
  ExpensesNotifier& s = loaded();
  EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
  ASSERT_EQ(keyless.held.size(), 1);

  for (int pass = 0; pass < 3; ++pass) test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

  EXPECT_EQ(backend().requestsTo("POST", kPath).size(), 2);
  ASSERT_EQ(keyless.held.size(), 2);
  EXPECT_EQ(keyless.held[1].value("id").toString(), "gas");
  EXPECT_TRUE(pending().isEmpty());
}

// The look-up finds the add with the values its lost post carried; an edit
// made since then still reaches the back end, as a change.
TEST_F(ExpensesTest, AnAddFoundByTheLookUpStillGetsTheEditMadeAfterItsPost) {
  KeylessExpenseBackEnd keyless;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "PUT" && r.path == kPath + "/gas") {
      keyless.held[0].insert("rate", r.json().toObject().value("rate"));
      return ScriptedResponse::json(QJsonObject{});
    }
    return keyless.answer(r);
  });
  ExpensesNotifier& s = loaded();
  test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100)));
  ASSERT_TRUE(test::waitUntil([&] { return s.state().size() == 1; }));
  EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 1250.0))).kind,
            DeliveryAnswer::Kind::Queued);

  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

  EXPECT_EQ(backend().requestsTo("POST", kPath).size(), 1);
  ASSERT_EQ(keyless.held.size(), 1);
  EXPECT_EQ(keyless.held[0].value("rate").toDouble(), 1250);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// A pass holding a tried add (its answer lost) and a waiting edit reads the
// back end's list once for both, and each takes that one answer by its own
// rule: with no such list (refused), the add goes under its key, but the edit
// waits for a copy to lay its field over; an unreadable row is not a gone one.
TEST_F(ExpensesTest, OneReadOfThePassServesTheTriedAddAndTheWaitingEditEachByItsRule) {
  const QJsonObject rent = readForm("rent", "Rent", 900, "Cash");
  const QJsonObject gas = readForm("gas", "Gas cylinder", 1100, "UPI");
  QJsonObject rentUnreadable = rent;
  rentUnreadable.remove("created_at");
  struct Case {
    const char* label;
    ScriptedResponse list;
    int posts;
    bool addLeaves;  // found or posted, it leaves its queue
    bool edited;     // else the edit waits in its queue
  };
  const Case cases[] = {
      {"the add listed", ScriptedResponse::json(QJsonArray{rent, gas}), 0, true, true},
      {"the add not listed", ScriptedResponse::json(QJsonArray{rent}), 1, true, true},
      {"no such list", ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}}), 1, true, false},
      // A failure answered as a 200 tells nothing: the add may be there.
      {"an answer that is no list", ScriptedResponse::json(QJsonObject{}), 0, false, false},
      {"no answer", ScriptedResponse::json(503, QJsonObject{}), 0, false, false},
      {"the edited row unreadable", ScriptedResponse::json(QJsonArray{rentUnreadable}), 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    prefs().setString("shop_token", "demo");
    backend().on("GET", kPath, c.list);
    backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
    backend().on("PUT", kPath + "/rent", ScriptedResponse::json(QJsonObject{}));
    setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("gas", "Gas cylinder", 1100).toJson()});
    setQueue(ExpensesNotifier::kChangesKey,
             QJsonArray{QJsonObject{{"id", "rent"}, {"op", "update"}, {"body", QJsonObject{{"rate", 950}}}}});

    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

    EXPECT_EQ(backend().requestsTo("GET", kPath).size(), 1) << traffic().join(", ").toStdString();
    EXPECT_EQ(backend().requestsTo("POST", kPath).size(), c.posts);
    EXPECT_EQ(pending().isEmpty(), c.addLeaves);
    const auto puts = backend().requestsTo("PUT", kPath + "/rent");
    ASSERT_EQ(puts.size(), c.edited ? 1 : 0);
    if (c.edited)
      EXPECT_EQ(puts[0].json().toObject(),
                (QJsonObject{{"name", "Rent"}, {"product", "Box"}, {"rate", 950}, {"paymentMode", "Cash"}}));
    EXPECT_EQ(queue(ExpensesNotifier::kChangesKey).isEmpty(), c.edited) << "an edit that did not go was dropped";
  }
}

// An add posted in a pass is not in that pass's read of the list, made
// before the post: its waiting edit goes on the next pass, over the copy that
// read finds, not dropped as an edit of an expense deleted elsewhere.
TEST_F(ExpensesTest, AnEditOfAnAddPostedInThePassGoesOverTheNextPassesRead) {
  QList<QJsonObject> held;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.path == kPath && r.method == "GET") {
      QJsonArray list;
      for (const QJsonObject& e : held) list.append(e);
      return ScriptedResponse::json(list);
    }
    if (r.path == kPath && r.method == "POST") {
      const QJsonObject b = r.json().toObject();
      held.append(readForm(b.value("id").toString(), b.value("name").toString(), b.value("rate"),
                           b.value("paymentMode").toString(), b.value("createdAt").toString()));
      return ScriptedResponse::json(201, QJsonObject{});
    }
    if (r.path == kPath + "/gas" && r.method == "PUT" && !held.isEmpty()) {
      held[0].insert("rate", r.json().toObject().value("rate"));
      return ScriptedResponse::json(QJsonObject{});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  prefs().setString("shop_token", "demo");
  setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("gas", "Gas cylinder", 1100).toJson()});
  setQueue(ExpensesNotifier::kChangesKey,
           QJsonArray{QJsonObject{{"id", "gas"}, {"op", "update"}, {"body", QJsonObject{{"rate", 1250}}}}});

  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    backend().clearRequests();
    test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
    EXPECT_EQ(backend().requestsTo("GET", kPath).size(), 1) << traffic().join(", ").toStdString();
  }

  ASSERT_EQ(held.size(), 1);
  EXPECT_EQ(held[0].value("rate").toDouble(), 1250);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// A post that could not even connect reached nothing: editing the queued add
// changes what will be posted, deleting it leaves nothing to send, and no
// look-up precedes its first post.
TEST_F(ExpensesTest, AnAddThatNeverLeftIsEditedAndDeletedOnThisDeviceOnly) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  ExpensesNotifier& s = loaded();
  const QByteArray reachable = qgetenv("TALLIMOR_API_BASE");
  // Nothing listens on port 0: every connection is refused.
  qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:0");
  EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(s.addExpense(expense("tea", "Tea", 40))).kind, DeliveryAnswer::Kind::Queued);
  ASSERT_EQ(pending().size(), 2);
  for (const QJsonValue& v : pending()) EXPECT_TRUE(v.toObject().value(ExpensesNotifier::kNeverSentField).toBool());

  EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 1250.0))).kind,
            DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(s.deleteExpense("tea")).kind, DeliveryAnswer::Kind::Recorded)
      << "nothing of it is anywhere but here";
  EXPECT_EQ(names(s.state()), QStringList{"Gas cylinder"});
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());

  // A pass while still unreachable keeps it marked as never sent.
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  ASSERT_EQ(pending().size(), 1);
  EXPECT_TRUE(pending()[0].toObject().value(ExpensesNotifier::kNeverSentField).toBool());

  qputenv("TALLIMOR_API_BASE", reachable);
  restart();
  backend().clearRequests();
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));

  EXPECT_EQ(traffic().filter(QRegularExpression("^(POST|PUT|DELETE)")), QStringList{"POST /api/expenses"});
  const QJsonObject posted = backend().requestsTo("POST", kPath).value(0).json().toObject();
  EXPECT_EQ(posted.value("rate").toDouble(), 1250);
  EXPECT_FALSE(posted.contains(ExpensesNotifier::kNeverSentField));
  EXPECT_TRUE(pending().isEmpty());
}

// A row deleted while an edit of it travels: the delete leaves after the
// edit's answer, so when both are lost the delete is what waits, and the
// expense does not come back.
TEST_F(ExpensesTest, ADeleteWhileAnEditTravelsIsNeitherOvertakenNorReplacedByIt) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  ExpensesNotifier& s = loaded();
  ScriptedResponse slowLoss = ScriptedResponse::dropped();
  slowLoss.delayMs = 300;
  backend().on("PUT", kPath + "/a", slowLoss);
  backend().on("DELETE", kPath + "/a", ScriptedResponse::dropped());
  backend().clearRequests();

  QCoro::Task<DeliveryAnswer> edit = s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0));
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", kPath + "/a").size() == 1; }));
  QCoro::Task<DeliveryAnswer> remove = s.deleteExpense("a");
  EXPECT_TRUE(s.state().isEmpty()) << "gone from the list at once";
  EXPECT_EQ(test::runTask(std::move(remove)).kind, DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(std::move(edit)).kind, DeliveryAnswer::Kind::Queued);

  // The lost edit left a change waiting; the delete takes its place there.
  EXPECT_TRUE(backend().requestsTo("DELETE", kPath + "/a").isEmpty());
  const QJsonArray changes = queue(ExpensesNotifier::kChangesKey);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].toObject().value("op"), "delete");
  test::runTask(s.loadExpenses());
  EXPECT_TRUE(s.state().isEmpty()) << "a load still shows it deleted";

  backend().clearRequests();
  backend().on("DELETE", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
  test::runTask(sync().runStep(QStringLiteral("pending_expenses")));
  EXPECT_EQ(traffic().filter(QRegularExpression("^(POST|PUT|DELETE)")), QStringList{"DELETE /api/expenses/a"});
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// A change whose answer arrives after the logout wrote the preferences:
// the next shop to sign in here must find none of it queued, cached or on
// its "Not delivered" list.
TEST_F(ExpensesTest, AnAnswerAfterALogoutWritesNothingForTheNextShop) {
  enum class Op { Add, Delete, Edit, Load, Deliver };
  struct Case {
    const char* label;
    Op op;
    QString method;
    QString path;
    ScriptedResponse answer;
  };
  const QList<Case> cases{
      {"add, answer lost", Op::Add, "POST", kPath, ScriptedResponse::dropped()},
      {"delete, answer lost", Op::Delete, "DELETE", kPath + "/a", ScriptedResponse::dropped()},
      {"edit, answer lost", Op::Edit, "PUT", kPath + "/a", ScriptedResponse::dropped()},
      {"load", Op::Load, "GET", kPath, ScriptedResponse::json(QJsonArray{readForm("b", "Milk", 60, "UPI")})},
      {"the synchroniser's post, refused", Op::Deliver, "POST", kPath,
       ScriptedResponse::json(422, QJsonObject{{"error", "No"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    prefs().setString("shop_token", "shop-a");
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
    ExpensesNotifier& s = loaded();
    backend().on(c.method, c.path, c.answer);
    const qsizetype before = backend().requestsTo(c.method, c.path).size();
    backend().holdFrom(c.method, c.path);

    std::optional<QCoro::Task<DeliveryAnswer>> change;
    std::optional<QCoro::Task<void>> other;
    switch (c.op) {
      case Op::Add: change.emplace(s.addExpense(expense("gas", "Gas", 1100))); break;
      case Op::Delete: change.emplace(s.deleteExpense("a")); break;
      case Op::Edit: change.emplace(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0))); break;
      case Op::Load: other.emplace(s.loadExpenses()); break;
      case Op::Deliver: {
        QJsonObject neverSent = expense("gas", "Gas", 1100).toJson();
        neverSent.insert(ExpensesNotifier::kNeverSentField, true);
        setQueue(ExpensesNotifier::kPendingKey, QJsonArray{neverSent});
        other.emplace(sync().runStep(QStringLiteral("pending_expenses")));
        break;
      }
    }
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo(c.method, c.path).size() > before; }));
    ASSERT_FALSE(test::runTask(logout::performLogout(*ref)).has_value());
    backend().release();
    if (change) EXPECT_EQ(test::runTask(std::move(*change)).kind, DeliveryAnswer::Kind::Refused);
    if (other) test::runTask(std::move(*other));

    for (const QString& key : prefs().keys())
      EXPECT_FALSE(key.startsWith("pending_") || key == ExpensesNotifier::kCacheKey) << key.toStdString();
    EXPECT_TRUE(not_delivered::all("expenses").isEmpty());
  }
}

// A change made while a logout runs and answered before it ends: what it
// queued goes aside with the shop's unsent work and comes back when the
// shop signs in again; nothing of it stays for the next shop.
TEST_F(ExpensesTest, AChangeAnsweredWhileALogoutRunsIsSetAsideWithTheShop) {
  struct Case {
    const char* label;
    QString method;
    QString path;
    ScriptedResponse answer;
    DeliveryAnswer::Kind kind;
    QString setAsideIn;  // the queue the change comes back in; empty: it needs none
  };
  const QList<Case> cases{
      {"add, back end failing", "POST", kPath, ScriptedResponse::json(500, QJsonObject{}), DeliveryAnswer::Kind::Queued,
       ExpensesNotifier::kPendingKey},
      {"add, taken", "POST", kPath, ScriptedResponse::json(201, QJsonObject{}), DeliveryAnswer::Kind::Recorded, {}},
      {"edit, answer lost", "PUT", kPath + "/a", ScriptedResponse::dropped(), DeliveryAnswer::Kind::Queued,
       ExpensesNotifier::kChangesKey},
      {"delete, back end failing", "DELETE", kPath + "/a", ScriptedResponse::json(503, QJsonObject{}),
       DeliveryAnswer::Kind::Queued, ExpensesNotifier::kChangesKey},
  };
  const QString token = test::tokenWith(R"({"shopId":7})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    prefs().setString("shop_token", token);
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
    ExpensesNotifier& s = loaded();
    backend().on(c.method, c.path, c.answer);
    backend().holdFrom(c.method, c.path);

    std::optional<QCoro::Task<DeliveryAnswer>> change;
    logout::setStepHook([&](const QString& step) {
      if (step == "set aside remaining") {
        if (c.method == "POST") change.emplace(s.addExpense(expense("gas", "Gas", 1100)));
        else if (c.method == "PUT") change.emplace(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0)));
        else change.emplace(s.deleteExpense("a"));
        ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo(c.method, c.path).isEmpty(); }));
      }
      if (step == "remove files") {
        backend().release();
        ASSERT_TRUE(test::waitUntil([&] { return change->isReady(); }));
      }
    });
    const auto logoutError = test::runTask(logout::performLogout(*ref));
    logout::setStepHook({});
    ASSERT_FALSE(logoutError.has_value());
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(test::runTask(std::move(*change)).kind, c.kind);
    for (const QString& key : prefs().keys())
      EXPECT_FALSE(key.startsWith("pending_") || key == ExpensesNotifier::kCacheKey) << key.toStdString();

    // The shop signs in here again.
    prefs().setString("shop_token", token);
    EXPECT_EQ(test::runTask(logout::takeBackSetAside("7")), c.setAsideIn.isEmpty() ? 0 : 1);
    if (c.setAsideIn.isEmpty()) continue;
    const QJsonArray back = queue(c.setAsideIn);
    EXPECT_EQ(back.size(), 1);
    if (back.isEmpty()) continue;
    EXPECT_EQ(back[0].toObject().value("id"), c.method == "POST" ? "gas" : "a");
  }
}

}  // namespace
}  // namespace tallimor
