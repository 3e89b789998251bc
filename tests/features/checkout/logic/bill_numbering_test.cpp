/*
 * Checks how the next online number, offline number and counter token follow from a receipt
 * prefix, a stored sequence and the bills already known. Table cases put a few bills into a
 * NumberingSources (memory, cache, queue, vault) and call the numbering functions with a fixed
 * time. A further test adds bills one by one to both a NumberingSources and a KnownNumbers, whose
 * answers must stay those of one built afresh. The fixture tests at the end fill the preferences,
 * vault and cache before calling NumberingSources::read, which gathers the bills from there.
 */
#include "features/checkout/logic/bill_numbering.h"

#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Local time, because the numbering works by local day. A fixed moment keeps the results
// independent of when the tests run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));
const QDateTime kYesterday = kNow.addDays(-1);

OrderModel bill(const QString& number, const QDateTime& at, std::optional<QString> token = std::nullopt) {
  OrderModel o;
  o.orderNumber = number;
  o.createdAt = at;
  o.tokenNumber = std::move(token);
  return o;
}

// Without a valid time the created_at key is left out altogether, which gives a bill that belongs
// to no day but still holds its number.
QJsonObject storedBill(const QString& number, const QDateTime& at = {}) {
  QJsonObject m{{QStringLiteral("order_number"), number}};
  if (at.isValid()) m.insert(QStringLiteral("created_at"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return m;
}

// Only the digits at the very end count: A1B09 becomes A1B10 and the 1 further left stays. Text
// without trailing digits gets a 1 appended.
TEST(IncrementReceiptId, CountsUpTheTrailingRunKeepingItsWidth) {
  const std::pair<const char*, const char*> cases[] = {
      {"ZT-0007", "ZT-0008"}, {"ZT-0099", "ZT-0100"}, {"ZT-9999", "ZT-10000"}, {"INV", "INV1"},
      {"A1B09", "A1B10"},     {"", "1"},
      // Longer than any integer: still one more, not a wrap to 0.
      {"X99999999999999999999", "X100000000000000000000"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(incrementReceiptId(QString::fromLatin1(in)), QLatin1String(out)) << in;
}

// The rows are filled by position, so a field added here has to be added at the same place in each
// row.
struct OnlineCase {
  const char* name;
  const char* prefix;
  QList<OrderModel> memory;
  QJsonArray cached;
  QJsonArray pending;
  QList<QJsonObject> vault;
  const char* number;
  const char* nextPrefix;
  const char* taken;  // nullptr: no number was skipped
};

// The candidate is the prefix's own number or one above today's highest bill, whichever is larger;
// it then moves on while any bill of any day holds it. With prefix ZT-0005 and queued bills 0005
// and 0006 from yesterday, the result is ZT-0007 and taken names the first number skipped,
// ZT-0005. Running ahead of the prefix because of today's bills is not a skip, so taken stays
// empty there.
TEST(OnlineBillNumber, FollowsThePrefixAndNeverRepeatsAGivenNumber) {
  const OnlineCase cases[] = {
      {"prefix on a quiet day", "ZT-0007", {}, {}, {}, {}, "ZT-0007", "ZT-0008", nullptr},
      {"today's bills ran past the prefix", "ZT-0005", {bill("ZT-0009", kNow)}, {}, {}, {}, "ZT-0010", "ZT-0011",
       nullptr},
      {"prefix moved forward by hand", "ZT-0005", {bill("ZT-0003", kNow)}, {}, {}, {}, "ZT-0005", "ZT-0006", nullptr},
      {"no digits in the prefix", "INV", {}, {}, {}, {}, "INV0001", "INV0002", nullptr},
      {"today's bill wider than the prefix", "ZT-99", {bill("ZT-0120", kNow)}, {}, {}, {}, "ZT-0121", "ZT-0122",
       nullptr},
      {"cached bill of today counts", " ZT-0005 ", {}, {storedBill("ZT-0012", kNow)}, {}, {}, "ZT-0013", "ZT-0014",
       nullptr},
      {"yesterday's bill holds the number", "ZT-0003", {bill("ZT-0003", kYesterday)}, {}, {}, {}, "ZT-0004",
       "ZT-0005", "ZT-0003"},
      {"queued bill holds the next two", "ZT-0005", {}, {},
       QJsonArray{storedBill("ZT-0005", kYesterday), storedBill("ZT-0006", kYesterday)}, {}, "ZT-0007", "ZT-0008",
       "ZT-0005"},
      {"vault file without a date holds it", "ZT-0007", {}, {}, {}, {storedBill("ZT-0007")}, "ZT-0008", "ZT-0009",
       "ZT-0007"},
  };
  for (const OnlineCase& c : cases) {
    NumberingSources s{c.memory, c.cached, c.pending, c.vault};
    const OnlineBillNumber got = onlineBillNumber(QString::fromLatin1(c.prefix), s, kNow);
    EXPECT_EQ(got.number, QLatin1String(c.number)) << c.name;
    EXPECT_EQ(got.nextPrefix, QLatin1String(c.nextPrefix)) << c.name;
    // The null check has to come before the pointer is used as text. In the other branch the
    // dereference of got.taken is evaluated only when the expectation fails, which is when it
    // holds a value.
    if (c.taken)
      EXPECT_EQ(got.taken.value_or(QStringLiteral("<none>")), QLatin1String(c.taken)) << c.name;
    else
      EXPECT_FALSE(got.taken) << c.name << " skipped " << got.taken->toStdString();
  }
}

// An empty stored means no sequence was saved yet; nextSequence is the value to save after this
// bill.
struct OfflineCase {
  const char* name;
  const char* prefix;
  std::optional<int> stored;
  QList<QJsonObject> vault;
  QJsonArray cached;
  const char* number;
  int nextSequence;
};

// The series name is the prefix up to its dash, or up to its digits when it has none, followed by
// -EST. The number is the larger of the stored sequence and one above the highest in that series,
// and at least 1: stored 3 with ZT-EST009 cached gives ZT-EST010 and then 11. Three digits are a
// minimum width, not a limit.
TEST(OfflineBillNumber, KeepsItsOwnSeriesAboveEveryNumberInUse) {
  const OfflineCase cases[] = {
      {"first offline bill", "ZT-0042", std::nullopt, {}, {}, "ZT-EST001", 2},
      {"prefix without a dash", "BILL0042", std::nullopt, {}, {}, "BILL-EST001", 2},
      {"stored sequence", "ZT-0042", 7, {}, {}, "ZT-EST007", 8},
      {"past 999 the number grows", "ZT-0001", 1000, {}, {}, "ZT-EST1000", 1001},
      {"sequence lost with bills still queued", "ZT-0042", std::nullopt, {storedBill("ZT-EST004")},
       QJsonArray{storedBill("ZT-EST002")}, "ZT-EST005", 6},
      {"sequence set back below a cached bill", "ZT-0042", 3, {}, QJsonArray{storedBill("ZT-EST009")}, "ZT-EST010",
       11},
      {"other series do not push it", "ZT-0042", std::nullopt, {storedBill("AB-EST050"), storedBill("ZT-ESTX")}, {},
       "ZT-EST001", 2},
      {"nonsense stored value", "ZT-0042", -4, {}, {}, "ZT-EST001", 2},
  };
  for (const OfflineCase& c : cases) {
    NumberingSources s{{}, c.cached, {}, c.vault};
    const OfflineBillNumber got = offlineBillNumber(QString::fromLatin1(c.prefix), c.stored, s);
    EXPECT_EQ(got.number, QLatin1String(c.number)) << c.name;
    EXPECT_EQ(got.nextSequence, c.nextSequence) << c.name;
  }
}

// The answer is one above the highest token that counts, here 4, and 1 when there is none.
TEST(NextTokenNumber, CountsOnlyTodaysCounterBills) {
  EXPECT_EQ(nextTokenNumber({}, kNow.date()), 1);
  const QList<OrderModel> orders{
      bill("ZT-0001", kNow, QStringLiteral("4")),
      bill("ONL-0009", kNow, QStringLiteral("40")),      // online orders keep their own tokens
      bill("ZT-0000", kYesterday, QStringLiteral("30")),  // yesterday's
      bill("ZT-0002", kNow, QStringLiteral("x7")),        // not a number
      bill("ZT-0003", kNow),                              // no token
  };
  EXPECT_EQ(nextTokenNumber(orders, kNow.date()), 5);
}

TEST(KnownNumbers, KeptBillByBillAnswersWhatAFreshReadAnswers) {
  // Every question is asked before the first arrival too, so an answer worked
  // out early must follow every bill that arrives after it.
  NumberingSources sources{{bill("ZT-0003", kNow, QStringLiteral("2"))}, QJsonArray{storedBill("ZT-EST004")}, {}, {}};
  KnownNumbers kept = KnownNumbers::of(sources);
  using Add = std::function<void(NumberingSources&, KnownNumbers&)>;
  // Each arrival must go into both the sources and the kept numbers; if one were missed, the
  // comparison with a fresh build would be between different sets of bills. The bill is captured
  // by value because the returned function outlives this parameter.
  auto listed = [](OrderModel o) -> Add {
    return [o](NumberingSources& s, KnownNumbers& k) {
      s.memory.append(o);
      k.see(o);
    };
  };
  auto queued = [](QJsonObject m) -> Add {
    return [m](NumberingSources& s, KnownNumbers& k) {
      s.pending.append(m);
      k.see(m);
    };
  };
  const std::pair<const char*, Add> arrivals[] = {
      {"a higher number of today from the back end", listed(bill("ZT-0040", kNow, QStringLiteral("9")))},
      {"a wider number of today", listed(bill("ZT-00041", kNow))},
      {"yesterday's number above today's", listed(bill("ZT-0100", kYesterday, QStringLiteral("50")))},
      {"tomorrow's first bill", listed(bill("ZT-0007", kNow.addDays(1), QStringLiteral("3")))},
      {"an offline number on disk", queued(storedBill("ZT-EST009", kYesterday))},
      {"another series today", queued(storedBill("AB-0012", kNow))},
      {"the number the prefix points at, on another day", queued(storedBill("ZT-0042", kYesterday))},
      {"an online order's token", listed(bill("ONL-0001", kNow, QStringLiteral("77")))},
      {"a late token of today", listed(bill("ZT-0002", kNow, QStringLiteral("12")))},
      {"a number without a day",
       [](NumberingSources& s, KnownNumbers& k) {
         // Today's wider ZT-00041 makes ZT-00042 the next candidate, and this undated bill holds
         // it, so the final answer below moves on to ZT-00043. ZT-0042 is a different number,
         // since the width is part of the text.
         s.vault.append(storedBill("ZT-00042"));
         k.see(storedBill("ZT-00042"));
       }},
  };
  // Rebuilds from all sources gathered so far, so a failure names the arrival after which the kept
  // answers went wrong.
  auto same = [&](const std::string& after) {
    const KnownNumbers fresh = KnownNumbers::of(sources);
    // Tomorrow is asked too, because one arrival is dated then and a day's highest number and
    // token must be kept apart from another day's.
    for (const QDateTime& at : {kNow, kNow.addDays(1)}) {
      for (const char* prefix : {"ZT-0001", "ZT-0041", "AB-0001", "0001"}) {
        const OnlineBillNumber a = onlineBillNumber(QLatin1String(prefix), kept, at);
        const OnlineBillNumber b = onlineBillNumber(QLatin1String(prefix), fresh, at);
        EXPECT_EQ(a.number, b.number) << after << ", " << prefix;
        EXPECT_EQ(a.taken, b.taken) << after << ", " << prefix;
      }
      // Tokens are checked against the memory list alone; the bills added to the queue and the
      // vault carry none.
      EXPECT_EQ(kept.nextToken(at.date()), nextTokenNumber(sources.memory, at.date())) << after;
    }
    // With no stored sequence the answer rests entirely on the numbers seen.
    for (const char* prefix : {"ZT-0001", "AB-7"}) {
      EXPECT_EQ(offlineBillNumber(QLatin1String(prefix), std::nullopt, kept).number,
                offlineBillNumber(QLatin1String(prefix), std::nullopt, fresh).number)
          << after << ", " << prefix;
    }
  };
  same("at the start");
  for (const auto& [what, add] : arrivals) {
    add(sources, kept);
    same(std::string("after ") + what);
  }
  // Not a comparison of two empty answers: the kept numbers moved on.
  EXPECT_EQ(onlineBillNumber(QStringLiteral("ZT-0001"), kept, kNow).number, QStringLiteral("ZT-00043"));
  EXPECT_EQ(offlineBillNumber(QStringLiteral("ZT-0001"), std::nullopt, kept).number, QStringLiteral("ZT-EST010"));
  // Today's counter tokens are 2, 9 and 12. The 50 is yesterday's, the 3 tomorrow's and the 77 an
  // online order's.
  EXPECT_EQ(kept.nextToken(kNow.date()), 13);
}

// The last second of one day and the first of the next are where a slip in time zone shows as a
// wrong date.
TEST(LocalDayOf, StoredTimesGiveTheirLocalDay) {
  const QDateTime late(QDate(2026, 3, 10), QTime(23, 59, 59));
  const QDateTime early(QDate(2026, 3, 11), QTime(0, 0, 0));
  for (const QDateTime& local : {late, early, kNow}) {
    // As a stored time comes back from its text, and as the same moment in UTC.
    const QDateTime stored = *readDateTime(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(localDayOf(stored), local.date()) << local.toString().toStdString();
    // The UTC date can differ from the local one: at UTC+5:30, local midnight on the 11th is 18:30
    // on the 10th in UTC.
    EXPECT_EQ(localDayOf(local.toUTC()), local.date()) << local.toString().toStdString();
    EXPECT_EQ(localDayOf(local), local.date());
  }
}

class NumberingSourcesTest : public test::AppTest {};

// All the bills are yesterday's, so none raises today's highest number; they matter only as
// numbers already in use.
TEST_F(NumberingSourcesTest, ADamagedQueueIsSkippedWhileTheVaultStillCounts) {
  // The JSON stops after the key, so the text cannot be parsed.
  ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey, QStringLiteral("[{\"order_number\":")));
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(storedBill("ZT-0005", kYesterday)));
  ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{storedBill("ZT-0006", kYesterday)}));

  // Has to exist before the read, or the message logged there would be missed.
  test::LogCapture log;
  const NumberingSources s = NumberingSources::read({bill("ZT-0007", kYesterday)});
  EXPECT_TRUE(log.contains(QStringLiteral("Bill numbering: the order queue is unreadable"))) << log.lines().join('\n').toStdString();
  EXPECT_EQ(s.usedNumbers(), (QSet<QString>{QStringLiteral("ZT-0005"), QStringLiteral("ZT-0006"), QStringLiteral("ZT-0007")}));
  // The candidate ZT-0005 is in the vault, 0006 in the cache and 0007 in memory, so 0008 is the
  // first free one.
  EXPECT_EQ(onlineBillNumber(QStringLiteral("ZT-0005"), s, kNow).number, QStringLiteral("ZT-0008"));
}

TEST_F(NumberingSourcesTest, QueuedBillsOnDiskCount) {
  // One bill of each series, so each number below must come from its own: EST003 leads to EST004,
  // and today's 0011 to 0012.
  const QJsonArray queue{storedBill("ZT-EST003"), storedBill("ZT-0011", kNow)};
  ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey,
                                QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact))));
  const NumberingSources s = NumberingSources::read({});
  EXPECT_EQ(offlineBillNumber(QStringLiteral("ZT-0001"), std::nullopt, s).number, QStringLiteral("ZT-EST004"));
  EXPECT_EQ(onlineBillNumber(QStringLiteral("ZT-0001"), s, kNow).number, QStringLiteral("ZT-0012"));
}

}  // namespace
}  // namespace tallimor
