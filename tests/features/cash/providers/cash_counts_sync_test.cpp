#include "core/network/sync_fixture.h"
#include "features/cash/providers/cash_counts_provider.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QString kPath = QStringLiteral("/api/cash-counts");

class CashCountsSyncTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  }
  QJsonArray queue() {
    return QJsonDocument::fromJson(prefs().getString(CashCountsNotifier::kPendingKey, QStringLiteral("[]")).toUtf8())
        .array();
  }
};

// The synchroniser reads the queue, waits on the back end, then writes the
// queue back without what it delivered; a count the store queued meanwhile
// must still be there afterwards.
TEST_F(CashCountsSyncTest, ACountQueuedWhileADeliveryWaitsSurvivesIt) {
  const QDateTime earlier(QDate(2026, 3, 6), QTime(20, 0));
  const QDateTime later(QDate(2026, 3, 7), QTime(21, 0));
  prefs().setString(CashCountsNotifier::kPendingKey,
                    QString::fromUtf8("[" + cashCountObjectText(earlier, {{500, 1}}, 500) + "]"));
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 400;
  backend().once("POST", kPath, slow);                         // the synchroniser's delivery
  backend().once("POST", kPath, ScriptedResponse::dropped());  // the store's own send

  CashCountsNotifier& store = ref->read(cashCountsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !store.state().isLoading(); }));
  QCoro::Task<void> delivery = sync().runStep(QStringLiteral("pending_cash_counts"));
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("POST", kPath).size() == 1; }));
  EXPECT_TRUE(test::runTask(store.saveCount(later, {{100, 3}}, 300)));
  ASSERT_EQ(queue().size(), 2);
  test::runTask(std::move(delivery));

  const QJsonArray left = queue();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject().value("date").toString(), "2026-03-07");
  EXPECT_EQ(left[0].toObject().value("denominations_json").toString(), R"({"100":3})");
}

// A count whose answer was lost, on a back end that ignores the key and
// already holds an identical count of the same day (counted twice): the
// synchroniser looks it up before posting again, and every try carries the
// count's one key.
TEST_F(CashCountsSyncTest, ACountWhoseAnswerWasLostIsLookedUpBeforeItIsSentAgain) {
  struct Case {
    const char* name;
    bool firstTryStored;  // the answer was lost after the back end stored the count
    bool listFails;       // the look-up meets no list
    int posts;
    int stored;
    int queued;
  };
  const QList<Case> cases{
      {"stored, answer lost", true, false, 1, 2, 0},
      {"lost before it was stored", false, false, 2, 2, 0},
      {"stored, no list to look in", true, true, 1, 2, 1},
  };
  const QDateTime when(QDate(2026, 3, 7), QTime(21, 0));
  const QJsonObject earlier{{"id", 1}, {"date", "2026-03-07"}, {"total_amount", "1500.00"},
                            {"denominations_json", R"({"500":"2","100":5})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    backend().off("GET", kPath);
    // The back end's own state, kept by its handler for as long as it lives.
    struct Held {
      QJsonArray stored;
      bool listFails = false;
      int tries = 0;
    };
    auto held = std::make_shared<Held>();
    held->stored.append(earlier);
    QJsonArray& stored = held->stored;
    backend().setFallback([held, storesFirst = c.firstTryStored](const test::RecordedRequest& r) {
      if (r.path != kPath) return ScriptedResponse::json(404, QJsonObject{});
      if (r.method == "GET")
        return held->listFails ? ScriptedResponse::json(500, QJsonObject{}) : ScriptedResponse::json(held->stored);
      QJsonObject count = QJsonDocument::fromJson(r.body).object();
      if (++held->tries > 1 || storesFirst) {
        count.insert("id", held->stored.size() + 1);
        held->stored.append(count);
      }
      return held->tries == 1 ? ScriptedResponse::dropped() : ScriptedResponse::json(201, count);
    });
    CashCountsNotifier& store = ref->read(cashCountsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData(); }));
    EXPECT_TRUE(test::runTask(store.saveCount(when, {{500, 2}, {100, 5}}, 1500)));
    ASSERT_EQ(queue().size(), 1);

    held->listFails = c.listFails;
    test::runTask(sync().runStep(QStringLiteral("pending_cash_counts")));
    const auto posts = backend().requestsTo("POST", kPath);
    EXPECT_EQ(posts.size(), c.posts);
    EXPECT_EQ(stored.size(), c.stored);
    EXPECT_EQ(queue().size(), c.queued);
    for (const auto& p : posts) {
      EXPECT_EQ(p.header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
      EXPECT_FALSE(p.header("Idempotency-Key").isEmpty());
      EXPECT_FALSE(QJsonDocument::fromJson(p.body).object().contains("matching_before"));
    }
  }
}

// A count saved without a connection shows in the history at once. A read
// of the back end's list answered while it waits, whether started before the
// save or after it, keeps it shown and in the copy kept for use offline; once
// delivered, the history holds it once.
TEST_F(CashCountsSyncTest, AListReadWhileACountWaitsKeepsItShownUntilItIsDeliveredOnce) {
  const QDateTime when(QDate(2026, 3, 7), QTime(21, 0));
  backend().off("GET", kPath);
  struct Held {
    QJsonArray stored{QJsonObject{{"id", 1}, {"date", "2026-03-06"}, {"total_amount", "200.00"},
                                  {"denominations_json", R"({"100":2})"}}};
    bool online = false;
  };
  auto held = std::make_shared<Held>();
  backend().setFallback([held](const test::RecordedRequest& r) {
    if (r.path != kPath) return ScriptedResponse::json(404, QJsonObject{});
    if (r.method == "GET") {
      ScriptedResponse list = ScriptedResponse::json(held->stored);
      list.delayMs = 300;
      return list;
    }
    if (!held->online) return ScriptedResponse::json(503, QJsonObject{});
    QJsonObject count = QJsonDocument::fromJson(r.body).object();
    count.insert("id", held->stored.size() + 1);
    held->stored.append(count);
    return ScriptedResponse::json(201, count);
  });
  CashCountsNotifier& store = ref->read(cashCountsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData(); }));
  const auto shownDays = [&] {
    QStringList days;
    for (const CashCountRecord& r : store.state().valueOrNull().value_or(QList<CashCountRecord>())) days << r.date;
    days.sort();
    return days;
  };
  const auto keptDays = [&] {
    QStringList days;
    for (const QJsonValue& v : QJsonDocument::fromJson(prefs().getString(CashCountsNotifier::kCacheKey, "[]").toUtf8()).array())
      days << v.toObject().value("date").toString();
    days.sort();
    return days;
  };

  // Started before the save, answered after it.
  QCoro::Task<void> earlierRead = store.fetchHistory();
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", kPath).size() == 2; }));
  ASSERT_TRUE(test::runTask(store.saveCount(when, {{500, 1}}, 500)));
  ASSERT_EQ(queue().size(), 1);
  test::runTask(std::move(earlierRead));
  const QStringList both{"2026-03-06", "2026-03-07"};
  EXPECT_EQ(shownDays(), both) << "a read started before the save";
  EXPECT_EQ(keptDays(), both) << "a read started before the save";
  // Started after it.
  test::runTask(store.fetchHistory());
  EXPECT_EQ(shownDays(), both) << "a read started after the save";
  EXPECT_EQ(keptDays(), both) << "a read started after the save";

  held->online = true;
  test::runTask(sync().runStep(QStringLiteral("pending_cash_counts")));
  EXPECT_TRUE(queue().isEmpty());
  EXPECT_EQ(held->stored.size(), 2);
  test::runTask(store.fetchHistory());
  EXPECT_EQ(shownDays(), both) << "once delivered";
  EXPECT_EQ(keptDays(), both) << "once delivered";
}

}  // namespace
}  // namespace tallimor
