/*
 * Checks that expenses survive lost connections, restarts and logouts, and reach the back end
 * without being doubled or dropped. ExpensesNotifier shows a change at once and tries to send it.
 * What gets no answer waits in stored queues, adds under kPendingKey and edits and deletes under
 * kChangesKey, until syncPendingExpenses() delivers them, adds first. A load lays the waiting work
 * over the list received, or over the cached list when the load fails. The tests script the back
 * end first, then drive the store, and compare the shown list, the queues and the requests.
 */
#include "features/pos/providers/expenses_provider.h"

#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "features/auth/data/logout.h"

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

// Builds an expense as the back end lists it, with payment_mode and created_at. The store sends
// and queues the same values as paymentMode and createdAt, so the two forms cannot be swapped.
QJsonObject readForm(const QString& id, const QString& name, const QJsonValue& rate, const QString& mode,
                     const QString& createdAt = QStringLiteral("2025-05-30T08:00:00")) {
  return {{"id", id}, {"name", name}, {"product", "Box"}, {"rate", rate}, {"payment_mode", mode},
          {"created_at", createdAt}};
}

class ExpensesTest : public test::SyncTest {
 protected:
  // The first read creates the store, which starts a load by itself. Answers that this load should
  // get have to be scripted before the call.
  ExpensesNotifier& store() { return ref->read(expensesProvider); }
  // The store after its first load has answered.
  ExpensesNotifier& loaded() {
    // At least two loads have run when this returns: the one started by creation and the explicit
    // one. An answer scripted with once() goes to the first, and the second gets the standing
    // answer, or a 404 if there is none.
    ExpensesNotifier& s = store();
    EXPECT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", kPath).size() >= 1; }));
    test::runTask(s.loadExpenses());
    return s;
  }
  // Read from storage on each call, so the result is a snapshot that later changes do not touch.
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

TEST_F(ExpensesTest, ReadRulesFillDefaultsAndRefuseBrokenEntries) {
  const QJsonArray list{QJsonObject{{"name", "Water"}, {"rate", "12.5"}, {"created_at", "2025-05-30 10:00:00"}},
                        QJsonObject{{"id", 7}, {"rate", "abc"}, {"payment_mode", "UPI"},
                                    {"created_at", "2025-05-29T23:30:00Z"}}};
  // The same list is parsed twice so that the ids given to the entry without one can be compared.
  const QList<ExpenseModel> a = ExpensesNotifier::parseExpenses(list);
  const QList<ExpenseModel> b = ExpensesNotifier::parseExpenses(list);
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[0].paymentMode, "Cash");
  EXPECT_DOUBLE_EQ(a[0].rate, 12.5);
  EXPECT_EQ(a[0].id.size(), 36);
  EXPECT_NE(a[0].id, b[0].id) << "an entry without an id gets a fresh one at every read";
  EXPECT_EQ(a[1].id, "7");
  // A rate that is not a number becomes 0 and does not refuse the list, unlike the wrong types and
  // dates below.
  EXPECT_EQ(a[1].rate, 0);
  // The trailing Z marks UTC, so the time is converted to local time. One hour east of UTC, 23:30
  // on 29 May becomes 00:30 on 30 May, and the expense belongs to another day.
  EXPECT_EQ(a[1].createdAt, QDateTime(QDate(2025, 5, 29), QTime(23, 30), Qt::UTC).toLocalTime());

  // A name or payment mode of the wrong type, a missing date and an unreadable date each refuse
  // the entry, where a missing payment mode merely gets its default.
  const QList<QJsonObject> broken{
      {{"name", 5}, {"created_at", "2025-05-30T08:00:00"}},
      {{"payment_mode", true}, {"created_at", "2025-05-30T08:00:00"}},
      {{"name", "No date"}},
      {{"name", "Bad date"}, {"created_at", "yesterday"}},
  };
  // A good entry comes first in each list: one broken entry must refuse the whole list, not return
  // the part read before it.
  for (const QJsonObject& entry : broken)
    EXPECT_THROW(ExpensesNotifier::parseExpenses(QJsonArray{readForm("1", "ok", 1, "Cash"), entry}),
                 ExpenseFormatError)
        << QJsonDocument(entry).toJson().toStdString();
}

TEST_F(ExpensesTest, LoadCachesTheListAndFallsBackToTheCacheOnEveryKindOfFailure) {
  // Served once only, so the second load in loaded() fails and has to show Rent from the cache
  // that the first one wrote.
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  EXPECT_EQ(names(loaded().state()), QStringList{"Rent"}) << "the second load answered 404";
  ASSERT_EQ(cache().size(), 1);

  const QList<std::pair<const char*, ScriptedResponse>> failures{
      {"no connection", ScriptedResponse::dropped()},
      {"error status", ScriptedResponse::json(500, QJsonObject{})},
      {"object instead of list", ScriptedResponse::json(QJsonObject{{"id", "x"}})},
  };
  // An object with a success status counts as a failure too, because the body is not a list. None
  // of the failures may empty the list or the cache.
  for (const auto& [label, answer] : failures) {
    backend().once("GET", kPath, answer);
    test::runTask(store().loadExpenses());
    EXPECT_EQ(names(store().state()), QStringList{"Rent"}) << label;
    EXPECT_EQ(cache().size(), 1) << label;
  }

  // Another 2xx leaves everything as it was.
  backend().once("GET", kPath, ScriptedResponse::json(202, QJsonArray{}));
  // The 202 carries an empty list, so treating it like a 200 would make Rent disappear.
  test::runTask(store().loadExpenses());
  EXPECT_EQ(names(store().state()), QStringList{"Rent"});
}

TEST_F(ExpensesTest, AnExpenseAddedOfflineIsShownAtOnceAndQueuedInTheWriteForm) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  ExpensesNotifier& s = loaded();
  // Set after loaded(), so only the send of the new expense is lost. The list stays reachable.
  backend().on("POST", kPath, ScriptedResponse::dropped());
  test::runTask(s.addExpense(expense("e-1", "Tape roll", 45)));

  EXPECT_EQ(names(s.state()), (QStringList{"Rent", "Tape roll"}));
  const QJsonArray q = pending();
  ASSERT_EQ(q.size(), 1);
  const QJsonObject entry = q[0].toObject();
  const QStringList keys = entry.keys();
  // The exact set of keys matters: the queued entry is in the write form. It has no mark for never
  // having been sent either, since the request got out and only its answer was lost.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
            (QSet<QString>{"id", "name", "product", "rate", "paymentMode", "createdAt"}));
  EXPECT_EQ(entry.value("createdAt").toString(), "2025-05-30T09:15:00.000");
  EXPECT_EQ(entry.value("rate").toDouble(), 45);
}

TEST_F(ExpensesTest, AnExpenseAddedOnlineShowsOnlyOnceTheReloadBringsIt) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  ExpensesNotifier& s = store();
  // The first load has to take the empty list before the standing answer changes below. Otherwise
  // the expense could appear without the reload this test is about.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", kPath).size() == 1; }));
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("e-1", "Tape roll", 45, "UPI")}));
  test::runTask(s.addExpense(expense("e-1", "Tape roll", 45)));
  // addExpense() returns before the reload it triggers has finished, and on success it does not
  // add the row itself. The row appears only when the list read brings it.
  EXPECT_TRUE(s.state().isEmpty());
  EXPECT_TRUE(test::waitUntil([&] { return s.state().size() == 1; }));
  EXPECT_TRUE(pending().isEmpty());
}

TEST_F(ExpensesTest, EditingOfflineRewritesTheCacheUnderBothKeysAndTheQueuedEntry) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash"),
                                                                 readForm("b", "Milk", 60, "UPI")}));
  ExpensesNotifier& s = store();
  // Waits on the state and does not call loaded(), so the single scripted answer is enough and no
  // second load gets in between.
  ASSERT_TRUE(test::waitUntil([&] { return s.state().size() == 2; }));
  backend().on("GET", kPath, ScriptedResponse::dropped());
  backend().on("POST", kPath, ScriptedResponse::dropped());
  backend().on("PUT", kPath + "/a", ScriptedResponse::dropped());
  backend().on("PUT", kPath + "/q", ScriptedResponse::dropped());
  // The lost post leaves this add in the queue. It is shown after the two received rows, which
  // makes it index 2 for the edit below.
  test::runTask(s.addExpense(expense("q", "Queued", 10)));

  // copyWith() takes name, product, rate and payment mode in that order, and std::nullopt keeps
  // the old value. This edit changes name and rate and leaves the product alone.
  test::runTask(s.updateExpense(s.state()[0].copyWith(QStringLiteral("Rent May"), std::nullopt, 950.0)));
  test::runTask(s.updateExpense(s.state()[2].copyWith(std::nullopt, std::nullopt, 12.0, QStringLiteral("Credit"))));

  EXPECT_EQ(names(s.state()), (QStringList{"Rent May", "Milk", "Queued"}));
  const QJsonObject edited = cache()[0].toObject();
  // The edited cache entry holds both spellings of payment mode and date with equal values. Were
  // only the write form updated, a later read of the cache would take the old value from the read
  // form.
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
  // The edit replaces the waiting add in place. A second entry would post the expense twice.
  ASSERT_EQ(q.size(), 1);
  EXPECT_EQ(q[0].toObject().value("rate").toDouble(), 12);
  EXPECT_EQ(q[0].toObject().value("paymentMode"), "Credit");
  EXPECT_TRUE(backend().requestsTo("PUT", kPath + "/q").isEmpty()) << "a queued expense is edited in its queue";
  // Its lost post may have reached the back end, which keeps what the first
  // post made: the edit waits as a change too, sent after the add.
  const QJsonArray changes = queue(ExpensesNotifier::kChangesKey);
  // The changes keep the order in which they were made, a before q.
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
  // This list stays the same until the end of the test: the back end does not know of the changes,
  // so what the store shows has to come from its own queues laid over it.
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash"),
                                                                readForm("b", "Milk", 60, "UPI")}));
  ExpensesNotifier& s = loaded();
  // The add goes to the plain path and changes go to a path with the id, so both sets of answers
  // must be lost.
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
  // The store is read again after the restart. What it shows now can only come from stored data
  // and the back end's unchanged list.
  ExpensesNotifier& after = loaded();
  EXPECT_EQ(names(after.state()), expected) << "after a restart";
  EXPECT_EQ(after.state()[0].rate, 9000);

  // Drops the requests of the offline phase, so the list compared below holds only what the
  // synchroniser sends.
  backend().clearRequests();
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  backend().on("PUT", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", kPath + "/b", ScriptedResponse::json(QJsonObject{}));
  // A 404 on a delete means the expense is already absent, which is what the delete wanted. It
  // counts as delivered and leaves the queue.
  backend().on("DELETE", kPath + "/tea", ScriptedResponse::json(404, QJsonObject{{"error", "Expense not found"}}));
  test::runTask(sync().syncPendingExpenses());
  // The second pass must find nothing left to send. A change that stayed queued would show up
  // twice in the traffic.
  test::runTask(sync().syncPendingExpenses());
  // The add goes first, then the changes in the order they were made. Tea is not posted, because
  // deleting it removed its waiting add, but its delete still goes out.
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
  // The queues are filled before the store is first read, as if left over from an earlier run.
  setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("gas", "Gas", 1100).toJson()});
  setQueue(ExpensesNotifier::kChangesKey,
           QJsonArray{QJsonObject{{"id", "a"}, {"op", "update"}, {"body", QJsonObject{{"rate", 950}}}}});
  loaded();
  // A 422 will not change on a retry, so the add leaves the queue and is listed with the back
  // end's own error text. A 401 says nothing about the change itself, so that one stays queued.
  backend().on("POST", kPath, ScriptedResponse::json(422, QJsonObject{{"error", "Rate too high"}}));
  backend().on("PUT", kPath + "/a", ScriptedResponse::json(401, QJsonObject{}));

  test::runTask(sync().syncPendingExpenses());

  EXPECT_TRUE(pending().isEmpty());
  EXPECT_EQ(queue(ExpensesNotifier::kChangesKey).size(), 1) << "a 401 holds: it waits for a sign-in";
  const QList<NotDelivered> listed = not_delivered::all("expenses");
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].key, "gas");
  EXPECT_EQ(listed[0].reason, "Rate too high");
  // The rate of 1100 is listed in hundredths: 1100 * 100 = 110000.
  EXPECT_EQ(listed[0].amountCents, 110000);
}

// Typing in a rate cell changes the expense per keystroke: one request is in
// flight at a time, then the latest value once, and no reload per keystroke.
TEST_F(ExpensesTest, KeystrokesWhileAnEditTravelsSendOnlyTheLatestValue) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 9, "Cash")}));
  ExpensesNotifier& s = loaded();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  // The delay keeps the first PUT unanswered while the three further edits below are made.
  slow.delayMs = 300;
  backend().on("PUT", kPath + "/a", slow);
  backend().clearRequests();

  // The task runs up to its first wait as soon as it is created, so the first PUT is on its way
  // and the list already shows 90 when the loop starts.
  QCoro::Task<DeliveryAnswer> first = s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 90.0));
  // Each of these finds a PUT in flight and only replaces the value to be sent next. The last
  // value equals the first one in the loop, so 9000 must not win by being the largest or the first
  // to differ.
  for (double rate : {900.0, 9000.0, 900.0})
    test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, rate)));
  EXPECT_EQ(test::runTask(std::move(first)).kind, DeliveryAnswer::Kind::Recorded);

  const auto puts = backend().requestsTo("PUT", kPath + "/a");
  // Four edits make two requests: 90, then 900 once its answer is in. The 900 and 9000 in between
  // are not sent.
  ASSERT_EQ(puts.size(), 2);
  EXPECT_EQ(puts[0].json().toObject().value("rate").toDouble(), 90);
  EXPECT_EQ(puts[1].json().toObject().value("rate").toDouble(), 900);
  EXPECT_TRUE(backend().requestsTo("GET", kPath).isEmpty());
  EXPECT_EQ(s.state()[0].rate, 900);
}

TEST_F(ExpensesTest, AnUnreadableAnswerLeavesTheCacheAsItWas) {
  backend().once("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
  ExpensesNotifier& s = loaded();
  // The status is fine but the name is a number, so parsing refuses the list. It has to be parsed
  // before it is cached, or the unreadable list would replace the last good one.
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{QJsonObject{{"name", 5}}}));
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
  // The list stays empty although the back end holds the expense, so a look-up there finds nothing
  // and the add is posted again. That leaves the idempotency key as the only guard against a
  // double.
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  QHash<QString, QJsonObject> held;
  // The first lost answer is for the store's own post, the second for the synchroniser's first
  // pass. The third post is answered.
  int answersToDrop = 2;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "POST" && r.path == kPath) {
      // Stored before the answer is dropped: the request took effect and only the reply is
      // missing. A repeated key overwrites its entry and adds no second one.
      held.insert(QString::fromUtf8(r.header("Idempotency-Key")), r.json().toObject());
      if (answersToDrop-- > 0) return ScriptedResponse::dropped();
      return ScriptedResponse::json(201, QJsonObject{});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  ExpensesNotifier& s = loaded();
  test::runTask(s.addExpense(expense("e-9", "Gas", 700)));
  ASSERT_EQ(pending().size(), 1);

  test::runTask(sync().syncPendingExpenses());
  EXPECT_EQ(pending().size(), 1) << "an expense whose answer was lost stays queued";
  test::runTask(sync().syncPendingExpenses());
  EXPECT_TRUE(pending().isEmpty());

  const auto posts = backend().requestsTo("POST", kPath);
  // One post from the store and one from each of the two passes.
  ASSERT_EQ(posts.size(), 3);
  // The expense's id serves as the key, so it is the same whoever posts it. A new key per try
  // would make the back end store three expenses.
  for (const auto& p : posts) EXPECT_EQ(p.header("Idempotency-Key"), "e-9");
  EXPECT_EQ(held.size(), 1);
  EXPECT_EQ(held.value("e-9").value("name"), "Gas");
}

TEST_F(ExpensesTest, AnExpenseQueuedWhileADeliveryWaitsStaysQueued) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  setQueue(ExpensesNotifier::kPendingKey, QJsonArray{expense("old", "Old", 5).toJson()});
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 400;
  // Answers given with once() are used up in order: the slow 201 goes to the synchroniser's post
  // of "old", the lost one to the store's post of "new".
  backend().once("POST", kPath, slow);
  backend().once("POST", kPath, ScriptedResponse::dropped());
  ExpensesNotifier& s = loaded();

  QCoro::Task<void> delivery = sync().syncPendingExpenses();
  // Seeing the post proves that the synchroniser has read the queue and is now waiting. Only then
  // is the second expense added.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("POST", kPath).size() == 1; }));
  test::runTask(s.addExpense(expense("new", "New", 6)));
  test::runTask(std::move(delivery));

  const QJsonArray left = pending();
  // Only the delivered entry may be taken out. Writing back the queue as it was read before the
  // wait, minus "old", would erase "new".
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject().value("id"), "new");
}

// A back end that ignores the Idempotency-Key: every post it gets is stored
// once more, and its answer is lost. Its list reads may be lost too.
struct KeylessExpenseBackEnd {
  // Kept as a list and not by id, so a second post of the same expense shows up as a second entry.
  QList<QJsonObject> held;
  int listReadsToDrop = 0;

  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path != kPath) return ScriptedResponse::json(404, QJsonObject{});
    if (r.method == "POST") {
      const QJsonObject b = r.json().toObject();
      // The post arrives in the write form and is kept in the read form, so the list read below
      // returns something the store can parse and find by id.
      held.append(readForm(b.value("id").toString(), b.value("name").toString(), b.value("rate"),
                           b.value("paymentMode").toString(), b.value("createdAt").toString()));
      return ScriptedResponse::dropped();
    }
    // Only list reads get this far, and each lost one uses up one of the drops. With a count of 1
    // the first look-up fails and the next one succeeds.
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
    // Each case starts over, so queues and request counts from the case before do not mix with
    // this one.
    fresh();
    KeylessExpenseBackEnd keyless;
    backend().setFallback([&](const RecordedRequest& r) { return keyless.answer(r); });
    ExpensesNotifier& s = loaded();
    if (c.storePostsFirst) {
      EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
    } else {
      QJsonObject neverSent = expense("gas", "Gas cylinder", 1100).toJson();
      // The mark says that no post of this expense has got out, so the synchroniser posts it
      // straight away. Without it, the entry would be looked up first.
      neverSent.insert(ExpensesNotifier::kNeverSentField, true);
      setQueue(ExpensesNotifier::kPendingKey, QJsonArray{neverSent});
      test::runTask(sync().syncPendingExpenses());
    }
    // The back end has the expense while the device still counts it as waiting. This is the state
    // that tempts a second post.
    ASSERT_EQ(keyless.held.size(), 1);
    EXPECT_EQ(pending().size(), 1) << "no answer came";
    if (c.restartAfterPost) restart();
    // Set only now, so that the loads above do not use up the lost read that is meant for the
    // look-up.
    keyless.listReadsToDrop = c.listReadsToDrop;

    // One pass is enough when the look-up is answered. When it is lost, the add must stay queued
    // without a new post, and a later pass finds it. The remaining passes show that nothing more
    // is sent.
    for (int pass = 0; pass < 3; ++pass) test::runTask(sync().syncPendingExpenses());

    // This is the post made before the passes. A look-up without an answer must not be taken as
    // proof that the expense is missing.
    EXPECT_EQ(backend().requestsTo("POST", kPath).size(), 1);
    EXPECT_EQ(keyless.held.size(), 1);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
  }
}

// The look-up finds the add with the values its lost post carried; an edit
// made since then still reaches the back end, as a change.
TEST_F(ExpensesTest, AnAddFoundByTheLookUpStillGetsTheEditMadeAfterItsPost) {
  KeylessExpenseBackEnd keyless;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "PUT" && r.path == kPath + "/gas") {
      // Changes the stored entry itself, so the test can tell whether the edit arrived and not
      // merely whether a PUT was sent.
      keyless.held[0].insert("rate", r.json().toObject().value("rate"));
      return ScriptedResponse::json(QJsonObject{});
    }
    return keyless.answer(r);
  });
  ExpensesNotifier& s = loaded();
  test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100)));
  ASSERT_TRUE(test::waitUntil([&] { return s.state().size() == 1; }));
  // The back end already holds the add with 1100, so editing only the queued entry would lose the
  // new rate once the look-up removes that entry. The edit has to wait as a change of its own.
  EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 1250.0))).kind,
            DeliveryAnswer::Kind::Queued);

  test::runTask(sync().syncPendingExpenses());

  // The one pass finds the add in the list, takes it off the queue and sends the edit as a PUT:
  // still one post, and the stored rate goes from 1100 to 1250.
  EXPECT_EQ(backend().requestsTo("POST", kPath).size(), 1);
  ASSERT_EQ(keyless.held.size(), 1);
  EXPECT_EQ(keyless.held[0].value("rate").toDouble(), 1250);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// A post that could not even connect reached nothing: editing the queued add
// changes what will be posted, deleting it leaves nothing to send, and no
// look-up precedes its first post.
TEST_F(ExpensesTest, AnAddThatNeverLeftIsEditedAndDeletedOnThisDeviceOnly) {
  backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  ExpensesNotifier& s = loaded();
  // Kept so that the address of the fake back end can be put back after the unreachable phase.
  const QByteArray reachable = qgetenv("TALLIMOR_API_BASE");
  // Nothing listens on port 0: every connection is refused.
  qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:0");
  EXPECT_EQ(test::runTask(s.addExpense(expense("gas", "Gas cylinder", 1100))).kind, DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(s.addExpense(expense("tea", "Tea", 40))).kind, DeliveryAnswer::Kind::Queued);
  ASSERT_EQ(pending().size(), 2);
  // A refused connection proves that nothing was sent, unlike a lost answer, and the mark records
  // that difference in the queue.
  for (const QJsonValue& v : pending()) EXPECT_TRUE(v.toObject().value(ExpensesNotifier::kNeverSentField).toBool());

  EXPECT_EQ(test::runTask(s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 1250.0))).kind,
            DeliveryAnswer::Kind::Queued);
  // Recorded and not Queued: the add is simply taken out, and no delete is left to send for
  // something the back end has not seen.
  EXPECT_EQ(test::runTask(s.deleteExpense("tea")).kind, DeliveryAnswer::Kind::Recorded)
      << "nothing of it is anywhere but here";
  EXPECT_EQ(names(s.state()), QStringList{"Gas cylinder"});
  // The edit went into the waiting add itself, so there is no separate change to deliver.
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());

  // A pass while still unreachable keeps it marked as never sent.
  test::runTask(sync().syncPendingExpenses());
  ASSERT_EQ(pending().size(), 1);
  // Losing the mark here would make the entry look like an add whose answer was lost, and later
  // edits and deletes would be queued for the back end.
  EXPECT_TRUE(pending()[0].toObject().value(ExpensesNotifier::kNeverSentField).toBool());

  qputenv("TALLIMOR_API_BASE", reachable);
  restart();
  backend().clearRequests();
  backend().on("POST", kPath, ScriptedResponse::json(201, QJsonObject{}));
  test::runTask(sync().syncPendingExpenses());

  // One post carries both the add and its edit, so no PUT follows, and nothing is sent for the
  // deleted tea.
  EXPECT_EQ(traffic().filter(QRegularExpression("^(POST|PUT|DELETE)")), QStringList{"POST /api/expenses"});
  const QJsonObject posted = backend().requestsTo("POST", kPath).value(0).json().toObject();
  EXPECT_EQ(posted.value("rate").toDouble(), 1250);
  // The mark is for this device only and is stripped before the body goes out.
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
  // The delay leaves time to delete the row while the PUT is still unanswered, and after it the
  // answer is lost.
  slowLoss.delayMs = 300;
  backend().on("PUT", kPath + "/a", slowLoss);
  backend().on("DELETE", kPath + "/a", ScriptedResponse::dropped());
  backend().clearRequests();

  QCoro::Task<DeliveryAnswer> edit = s.updateExpense(s.state()[0].copyWith(std::nullopt, std::nullopt, 950.0));
  // The delete may only start once the PUT has reached the back end. Otherwise the test would not
  // cover an edit in flight.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", kPath + "/a").size() == 1; }));
  QCoro::Task<DeliveryAnswer> remove = s.deleteExpense("a");
  // Checked before either task is run to its end: the row disappears without waiting for the
  // edit's answer.
  EXPECT_TRUE(s.state().isEmpty()) << "gone from the list at once";
  EXPECT_EQ(test::runTask(std::move(remove)).kind, DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(test::runTask(std::move(edit)).kind, DeliveryAnswer::Kind::Queued);

  // The lost edit left a change waiting; the delete takes its place there.
  EXPECT_TRUE(backend().requestsTo("DELETE", kPath + "/a").isEmpty());
  const QJsonArray changes = queue(ExpensesNotifier::kChangesKey);
  // One entry per expense: the delete replaces the edit. Keeping both would send a PUT for a row
  // the user has removed.
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].toObject().value("op"), "delete");
  test::runTask(s.loadExpenses());
  EXPECT_TRUE(s.state().isEmpty()) << "a load still shows it deleted";

  backend().clearRequests();
  backend().on("DELETE", kPath + "/a", ScriptedResponse::json(QJsonObject{}));
  test::runTask(sync().syncPendingExpenses());
  // The replaced edit is not sent at all, only the delete.
  EXPECT_EQ(traffic().filter(QRegularExpression("^(POST|PUT|DELETE)")), QStringList{"DELETE /api/expenses/a"});
  EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
}

// The shop logs out while an add or a delete travels and its answer is lost
// afterwards: what the logout set aside is the shop's, and the next shop to
// sign in here must find none of it queued.
TEST_F(ExpensesTest, AChangeWhoseAnswerIsLostAfterALogoutIsNotQueuedForTheNextShop) {
  // Adds and deletes wait in different queues, so both are tried.
  for (const bool add : {true, false}) {
    SCOPED_TRACE(add ? "add" : "delete");
    fresh();
    // A signed-in shop is needed for the logout to have something to end.
    prefs().setString("shop_token", "shop-a");
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{readForm("a", "Rent", 900, "Cash")}));
    ExpensesNotifier& s = loaded();
    ScriptedResponse lateLoss = ScriptedResponse::dropped();
    lateLoss.delayMs = 2000;  // long past the logout's end on a busy machine
    const QString method = add ? "POST" : "DELETE";
    const QString path = add ? kPath : kPath + "/a";
    backend().on(method, path, lateLoss);

    QCoro::Task<DeliveryAnswer> change = add ? s.addExpense(expense("gas", "Gas", 1100)) : s.deleteExpense("a");
    // The logout begins only after the request has arrived, so its answer is lost when the shop is
    // already signed out.
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo(method, path).size() == 1; }));
    ASSERT_FALSE(test::runTask(logout::performLogout(*ref)).has_value());
    // The change reports Refused and not Queued, because nothing will deliver it from here any
    // more.
    EXPECT_EQ(test::runTask(std::move(change)).kind, DeliveryAnswer::Kind::Refused);

    // Both queues are checked whichever change was made. An entry written after the logout would
    // be sent under the next shop's sign-in.
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(queue(ExpensesNotifier::kChangesKey).isEmpty());
  }
}

}  // namespace
}  // namespace tallimor
