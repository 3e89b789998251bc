/*
 * Runs the cash-count store against a scripted back end and real preference texts. A save posts
 * the count; when that fails, the count goes into a queue text and to the front of a cached
 * history text, and the save still reports success as long as the cache is readable. The tests
 * script the back end and seed the preferences first, then call settled(), which reads the store
 * and waits for its first load, and then save(). That order matters, because the first load would
 * otherwise meet the wrong answers. The table at the end checks how one record is read from JSON.
 */
#include "features/cash/providers/cash_counts_provider.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fixture.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QString kPath = QStringLiteral("/api/cash-counts");
// The time of day never reaches the count's text: 18:45:10 on this day is written as "2026-03-07",
// so two counts of one day carry the same date.
const QDateTime kWhen(QDate(2026, 3, 7), QTime(18, 45, 10));
// The fixed clock's reading, which a count saved offline takes as the id of its cached and shown
// record.
const qint64 kNowMs = 1772900000123;

// 500 × 2 and 100 × 5 with the zeros the calculator passes along.
CashCounts tillCounts() { return {{500, 2}, {200, 0}, {100, 5}, {50, 0}}; }
// Compared byte for byte, so the form matters: the total keeps its point (1500.0), the
// denominations are JSON text inside JSON, hence the escaped quotes, and the zero rows for 200 and
// 50 are gone. The total agrees with the rest: 500 × 2 + 100 × 5 = 1500.
const QByteArray kTillText =
    R"({"date":"2026-03-07","total_amount":1500.0,"denominations_json":"{\"500\":2,\"100\":5}"})";

// The queue entry of the till's count: the count, then its key (each save
// draws its own; read here as "K") and how many like it the back end held.
QByteArray queuedTill(int base) {
  // Takes off the closing brace so the two extra fields can follow the count's own, then puts it
  // back. A base of -1 stands for a save made before any list was read from the back end; 0 means
  // a list was read and held no match.
  return kTillText.chopped(1) + R"(,"idempotency_key":"K","matching_before":)" + QByteArray::number(base) + "}";
}

QJsonObject record(qint64 id, const QString& date, double total, const QString& denominations) {
  return {{"id", id}, {"date", date}, {"total_amount", total}, {"denominations_json", denominations}};
}

class CashCountsTest : public test::SettingsTest {
 protected:
  // Pins the clock, the token and the timeout before a test first reads the store, so the first
  // load already works with them.
  void SetUp() override {
    SettingsTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime::fromMSecsSinceEpoch(kNowMs)));
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-1"));
    useTimeout(CashCountsNotifier::kRequestTimeoutMs);
  }

  // Has to run before the store is first read, since it decides how the store is built. The lambda
  // captures ms by value because it runs after this function has returned.
  void useTimeout(int ms) {
    ref->overrideWith(cashCountsProvider,
                      [ms](ProviderContainer&) { return std::make_shared<CashCountsNotifier>(ms); });
  }
  void restartWithTimeout(int ms) {
    restart();
    useTimeout(ms);
  }

  CashCountsNotifier& store() { return ref->read(cashCountsProvider); }
  // The first call also starts the load, because it is what reads the store. A load still running
  // after 20 seconds is reported with EXPECT, so the test goes on and returns the loading state.
  const AsyncValue<QList<CashCountRecord>>& settled() {
    auto& s = store();
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }, 20000));
    return s.state();
  }
  // Runs the save to its end, so the queue and cache can be inspected on the next line. The result
  // is the store's own answer: true also covers a count that was merely queued.
  bool save(CashCounts counts = tillCounts(), double total = 1500) {
    return test::runTask(store().saveCount(kWhen, std::move(counts), total));
  }
  // Replaces each 36-character key with "K" so the queue can be compared as a whole text. A key of
  // another shape stays as it is and makes the comparison fail, so the shape is checked too.
  QString pending() {
    QString text = prefs().getString(CashCountsNotifier::kPendingKey, QString());
    text.replace(QRegularExpression(R"("idempotency_key":"[0-9a-f-]{36}")"), R"("idempotency_key":"K")");
    return text;
  }
  QString cache() { return prefs().getString(CashCountsNotifier::kCacheKey, QString()); }
  void setCache(const QJsonArray& list) {
    prefs().setString(CashCountsNotifier::kCacheKey, QString::fromUtf8(QJsonDocument(list).toJson()));
  }
  static QStringList dates(const AsyncValue<QList<CashCountRecord>>& s) {
    QStringList out;
    for (const auto& r : s.value()) out << r.date;
    return out;
  }
};

// Faces keep the order they were given in, so 1 stays ahead of 1000, and the total is written as
// passed: 1003.5 stands although the faces add up to 1003. An id, when given, comes first.
TEST_F(CashCountsTest, CountObjectTextKeepsItsPointOrderAndNoZeros) {
  EXPECT_EQ(cashCountObjectText(kWhen, tillCounts(), 1500), kTillText);
  EXPECT_EQ(cashCountObjectText(kWhen, {{10, 0}, {5, 0}}, 0),
            R"({"date":"2026-03-07","total_amount":0.0,"denominations_json":"{}"})");
  EXPECT_EQ(cashCountObjectText(kWhen, {{1, 3}, {1000, 1}}, 1003.5, 42),
            R"({"id":42,"date":"2026-03-07","total_amount":1003.5,"denominations_json":"{\"1\":3,\"1000\":1}"})");
}

TEST_F(CashCountsTest, EverySuccessStatusIsSavedAndReloadsTheHistory) {
  for (int status : {200, 201, 202, 204}) {
    restart();
    useTimeout(CashCountsNotifier::kRequestTimeoutMs);
    // Each round counts its own requests; without this the single POST expected below would add up
    // over the four statuses.
    backend.clearRequests();
    backend.on("GET", kPath, ScriptedResponse::json(QJsonArray{record(9, "2026-03-07", 1500, R"({"500":2})")}));
    ScriptedResponse taken = ScriptedResponse::json(status, QJsonObject{{"id", 9}});
    if (status == 204) taken.body.clear();  // no content, as the status says
    backend.once("POST", kPath, taken);
    settled();
    EXPECT_TRUE(save()) << status;
    // The three are the first load, the POST and the reload that follows it. The reload may still
    // be on its way when save() returns, so it is waited for.
    ASSERT_TRUE(backend.waitForRequests(3));
    const auto posts = backend.requestsTo("POST", kPath);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, kTillText);
    EXPECT_EQ(posts[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
    EXPECT_EQ(backend.requestsTo("GET", kPath).size(), 2);
    EXPECT_EQ(backend.requestsTo("GET", kPath)[0].header("Authorization"), "Bearer tok-1");
    EXPECT_TRUE(pending().isEmpty());
  }
}

TEST_F(CashCountsTest, OfflineSaveQueuesWithoutIdAndShowsFirstWithOne) {
  setCache(QJsonArray{record(5, "2026-03-01", 700, R"({"500":1,"200":1})")});
  offline("GET", kPath);
  offline("POST", kPath);
  ASSERT_EQ(dates(settled()), QStringList{"2026-03-01"});
  test::LogCapture log;
  EXPECT_TRUE(save());
  EXPECT_TRUE(log.contains("Error saving cash count (storing offline): "));
  // The history shown came from the cache, not from the back end, so the base is -1 even though a
  // list is on screen.
  EXPECT_EQ(pending(), QString::fromUtf8("[" + queuedTill(-1) + "]"));
  const QJsonArray cached = QJsonDocument::fromJson(cache().toUtf8()).array();
  ASSERT_EQ(cached.size(), 2);
  // Compared as text rather than as parsed JSON, which would hide both the place of the id and the
  // point in 1500.0.
  EXPECT_TRUE(cache().startsWith(QStringLiteral(R"([{"id":1772900000123,"date":"2026-03-07","total_amount":1500.0,)")));
  const auto& s = store().state();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(dates(s), (QStringList{"2026-03-07", "2026-03-01"}));
  EXPECT_EQ(s.value()[0].id, kNowMs);
  EXPECT_EQ(s.value()[0].totalAmount, 1500.0);

  // A second count of the same day carries the same date and queues behind the first.
  EXPECT_TRUE(save({{100, 1}}, 100));
  const QJsonArray queued = QJsonDocument::fromJson(pending().toUtf8()).array();
  ASSERT_EQ(queued.size(), 2);
  EXPECT_EQ(queued[1].toObject().value("date").toString(), "2026-03-07");
  EXPECT_FALSE(queued[1].toObject().contains("id"));
}

// The save reports success here although the count is kept nowhere, so true alone does not prove
// that a count was stored.
TEST_F(CashCountsTest, DemoModeShowsNothingAndStoresNothing) {
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  EXPECT_TRUE(settled().value().isEmpty());
  EXPECT_TRUE(save());
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_TRUE(pending().isEmpty());
  EXPECT_TRUE(cache().isEmpty());
  EXPECT_TRUE(store().state().value().isEmpty());
}

TEST_F(CashCountsTest, WithoutATokenACountIsQueuedAndCachedNotDropped) {
  prefs().remove(QStringLiteral("shop_token"));
  EXPECT_TRUE(settled().value().isEmpty());
  EXPECT_TRUE(save());
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_EQ(pending(), QString::fromUtf8("[" + queuedTill(-1) + "]"));
  EXPECT_EQ(dates(store().state()), QStringList{"2026-03-07"});
}

TEST_F(CashCountsTest, ABackEndThatNeverAnswersTimesOutAndQueues) {
  // The 300 ms limit has to stay well below the 5000 ms delay scripted further down; otherwise the
  // answer would arrive in time and nothing would be queued.
  restartWithTimeout(300);
  backend.on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  settled();
  ScriptedResponse late = ScriptedResponse::json(QJsonObject{});
  late.delayMs = 5000;
  backend.on("POST", kPath, late);
  EXPECT_TRUE(save());
  // The first load was answered with an empty list, so the base is 0 here and not -1.
  EXPECT_EQ(pending(), QString::fromUtf8("[" + queuedTill(0) + "]"));

  // A load that times out falls back to the copy, which now holds the count.
  backend.on("GET", kPath, late);
  test::runTask(store().fetchHistory());
  EXPECT_EQ(dates(store().state()), QStringList{"2026-03-07"});
}

// The cache receives the body itself, not a rewriting of the parsed records: shop_id, the text id
// "4" and the text total "20" all survive in it, while the shown record reads them as 4 and 20.0.
TEST_F(CashCountsTest, ALoadedListReplacesTheCacheTextAsAnswered) {
  const QByteArray body =
      R"([{"id":3,"date":"2026-03-02","total_amount":50.0,"denominations_json":"{\"50\":1}","shop_id":8},)"
      R"({"id":"4","date":"2026-03-01","total_amount":"20"}])";
  ScriptedResponse answer;
  answer.body = body;
  backend.on("GET", kPath, answer);
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(dates(s), (QStringList{"2026-03-02", "2026-03-01"}));
  EXPECT_EQ(s.value()[1].id, 4);
  EXPECT_EQ(s.value()[1].totalAmount, 20.0);
  EXPECT_EQ(cache(), QString::fromUtf8(body));
}

// One bad record, here a date written as a number, rejects the whole answer. The good record of
// 2026-03-02 is neither shown nor cached.
TEST_F(CashCountsTest, AListWithAnUnreadableRecordLeavesTheCacheAsItWas) {
  setCache(QJsonArray{record(5, "2026-03-01", 700, "{}")});
  const QString before = cache();
  backend.on("GET", kPath,
             ScriptedResponse::json(QJsonArray{record(6, "2026-03-02", 10, "{}"),
                                               QJsonObject{{"id", 7}, {"date", 20260303}}}));
  test::LogCapture log;
  const auto& s = settled();
  EXPECT_TRUE(log.contains("Error fetching cash counts, loading from cache: "));
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(dates(s), QStringList{"2026-03-01"});
  EXPECT_EQ(cache(), before);
}

TEST_F(CashCountsTest, FailedLoadsShowTheCacheOrAnError) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    std::optional<QString> cacheText;
    QStringList expected;  // empty: an error
    QString error;
  };
  const QString good = QString::fromUtf8(QJsonDocument(QJsonArray{record(1, "2026-02-01", 5, "{}")}).toJson());
  // An unreachable back end, an error status or an answer of the wrong shape falls back to the
  // cache. A 202 does not: it ends in an error even with a good cache at hand.
  const QList<Case> cases{
      {"unreachable with cache", ScriptedResponse::dropped(), good, {"2026-02-01"}, {}},
      {"unreachable without cache", ScriptedResponse::dropped(), std::nullopt, {}, {}},
      {"error status with cache", ScriptedResponse::json(500, QJsonObject{}), good, {"2026-02-01"}, {}},
      {"answer not a list", ScriptedResponse::json(QJsonObject{{"data", 1}}), good, {"2026-02-01"}, {}},
      {"cache not JSON", ScriptedResponse::dropped(), QStringLiteral("[{\"id\":1,"), {}, {}},
      {"cached record unreadable", ScriptedResponse::dropped(), QStringLiteral(R"([{"date":5}])"), {}, {}},
      {"other success status", ScriptedResponse::json(202, QJsonArray{}), good, {}, "Failed to load history"},
  };
  for (const auto& c : cases) {
    restartWithTimeout(CashCountsNotifier::kRequestTimeoutMs);
    // Clears what the previous case cached, so a case without cacheText really starts with none.
    prefs().remove(CashCountsNotifier::kCacheKey);
    if (c.cacheText) prefs().setString(CashCountsNotifier::kCacheKey, *c.cacheText);
    backend.on("GET", kPath, c.answer);
    const auto& s = settled();
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(s.hasError()) << c.name;
      if (!c.error.isEmpty()) {
        EXPECT_EQ(s.errorMessage(), c.error) << c.name;
      }
      EXPECT_FALSE(s.errorMessage().isEmpty()) << c.name;
    } else {
      ASSERT_TRUE(s.hasData()) << c.name;
      EXPECT_EQ(dates(s), c.expected) << c.name;
    }
  }
}

// The count reaches the queue even though the cache cannot be extended, so false here does not
// mean the count is lost. The unreadable cache text is left as it was.
TEST_F(CashCountsTest, UnreadableCacheFailsTheSaveButTheCountStaysQueued) {
  prefs().setString(CashCountsNotifier::kCacheKey, QStringLiteral("not json"));
  offline("GET", kPath);
  offline("POST", kPath);
  EXPECT_TRUE(settled().hasError());
  EXPECT_FALSE(save());
  EXPECT_EQ(pending(), QString::fromUtf8("[" + queuedTill(-1) + "]"));
  EXPECT_EQ(cache(), QStringLiteral("not json"));
}

// The broken text moves to its own key instead of being overwritten, and the new queue starts with
// just this count.
TEST_F(CashCountsTest, UnreadableQueueIsKeptAsideAndTheCountStillQueues) {
  prefs().setString(CashCountsNotifier::kPendingKey, QStringLiteral("[{\"date\":"));
  offline("GET", kPath);
  offline("POST", kPath);
  settled();
  EXPECT_TRUE(save());
  EXPECT_EQ(pending(), QString::fromUtf8("[" + queuedTill(-1) + "]"));
  EXPECT_EQ(prefs().getString(CashCountsNotifier::kUnreadablePendingKey, QString()), QStringLiteral("[{\"date\":"));
}

// Only the spaces around the entry go; the entry keeps 5.0 and its field order. Passing it through
// QJsonDocument would write 5 and sort the keys.
TEST_F(CashCountsTest, AQueueAppendKeepsTheEntriesAlreadyThereByteForByte) {
  const QString earlier = QStringLiteral(R"([ {"date":"2026-01-01","total_amount":5.0,"denominations_json":"{}"} ])");
  prefs().setString(CashCountsNotifier::kPendingKey, earlier);
  offline("GET", kPath);
  offline("POST", kPath);
  settled();
  EXPECT_TRUE(save());
  EXPECT_EQ(pending(), QStringLiteral(R"([{"date":"2026-01-01","total_amount":5.0,"denominations_json":"{}"},)") +
                           QString::fromUtf8(queuedTill(-1)) + QStringLiteral("]"));
}

struct RecordCase {
  const char* name;
  QJsonObject json;
  // When false, fromJson must throw and the fields below are not looked at.
  bool readable;
  qint64 id;
  QString date;
  double total;
  QStringList faces;
};

TEST(CashCountRecord, ReadsFieldsAsTheBackEndMayWriteThem) {
  // A bad id or total reads as 0, and a fractional id such as 1.5 becomes 0 rather than 1. A date
  // or denominations value of the wrong kind throws instead.
  const QList<RecordCase> cases{
      {"complete", record(7, "2026-03-07", 1500, R"({"500":2,"100":5,"20":1})"), true, 7, "2026-03-07", 1500,
       {"500", "100", "20"}},
      {"missing everything", QJsonObject{}, true, 0, "", 0, {}},
      {"text id and total", QJsonObject{{"id", "12"}, {"total_amount", "99.5"}}, true, 12, "", 99.5, {}},
      {"unreadable id and total", QJsonObject{{"id", "x1"}, {"total_amount", "abc"}}, true, 0, "", 0, {}},
      {"fractional id", QJsonObject{{"id", 1.5}}, true, 0, "", 0, {}},
      {"null denominations", QJsonObject{{"denominations_json", QJsonValue::Null}}, true, 0, "", 0, {}},
      {"date a number", QJsonObject{{"date", 20260307}}, false, 0, "", 0, {}},
      {"denominations an object", QJsonObject{{"denominations_json", QJsonObject{{"5", 1}}}}, false, 0, "", 0, {}},
      {"denominations a list text", QJsonObject{{"denominations_json", "[1,2]"}}, false, 0, "", 0, {}},
      {"denominations not JSON", QJsonObject{{"denominations_json", "{\"5\":"}}, false, 0, "", 0, {}},
  };
  for (const auto& c : cases) {
    if (!c.readable) {
      EXPECT_THROW(CashCountRecord::fromJson(c.json), CashCountFormatError) << c.name;
      continue;
    }
    const CashCountRecord r = CashCountRecord::fromJson(c.json);
    EXPECT_EQ(r.id, c.id) << c.name;
    EXPECT_EQ(r.date, c.date) << c.name;
    EXPECT_EQ(r.totalAmount, c.total) << c.name;
    QStringList faces;
    for (const auto& [face, count] : r.denominations) faces << face;
    EXPECT_EQ(faces, c.faces) << c.name;
  }
}

}  // namespace
}  // namespace tallimor
