/*
 * Checks the rules that choose bill and token numbers, mostly as plain functions run over tables
 * of cases. NumberingSources gathers the bills known from memory, cache, queue and vault;
 * onlineBillNumber and offlineBillNumber take it and return a number together with the counter
 * value to store next. The online series starts from the receipt prefix, the offline one from a
 * stored sequence, and both move past numbers already in use. The fixture tests at the end fill
 * the stores first and go through NumberingSources::read.
 */
#include "features/pos/checkout/bill_numbering.h"

#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));
const QDateTime kYesterday = kNow.addDays(-1);

OrderModel bill(const QString& number, const QDateTime& at, std::optional<QString> token = std::nullopt) {
  OrderModel o;
  o.orderNumber = number;
  o.createdAt = at;
  o.tokenNumber = std::move(token);
  return o;
}

QJsonObject storedBill(const QString& number, const QDateTime& at = {}) {
  QJsonObject m{{QStringLiteral("order_number"), number}};
  if (at.isValid()) m.insert(QStringLiteral("created_at"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return m;
}

// Only the last run of digits counts, so A1B09 becomes A1B10. Leading zeros hold the width until a
// carry outgrows it, as from 9999 to 10000, and a text without trailing digits gets a 1.
TEST(IncrementReceiptId, CountsUpTheTrailingRunKeepingItsWidth) {
  const std::pair<const char*, const char*> cases[] = {
      {"ZT-0007", "ZT-0008"}, {"ZT-0099", "ZT-0100"}, {"ZT-9999", "ZT-10000"}, {"INV", "INV1"},
      {"A1B09", "A1B10"},     {"", "1"},
      // Longer than any integer: still one more, not a wrap to 0.
      {"X99999999999999999999", "X100000000000000000000"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(incrementReceiptId(QString::fromLatin1(in)), QLatin1String(out)) << in;
}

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

// Today's highest bill lifts the start: prefix 0005 with 0009 today gives 0010, while 0003 today
// leaves 0005. Then numbers in use from other days are stepped over: with 0005 and 0006 queued
// yesterday the bill gets 0007, and taken names the first one passed, 0005. Running past today's
// bills is no skip, so taken stays empty there. A prefix without digits starts at 0001, and blanks
// around it are ignored.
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
    if (c.taken)
      EXPECT_EQ(got.taken.value_or(QStringLiteral("<none>")), QLatin1String(c.taken)) << c.name;
    else
      EXPECT_FALSE(got.taken) << c.name << " skipped " << got.taken->toStdString();
  }
}

struct OfflineCase {
  const char* name;
  const char* prefix;
  std::optional<int> stored;
  QList<QJsonObject> vault;
  QJsonArray cached;
  const char* number;
  int nextSequence;
};

// The number is the larger of the stored sequence and one more than the highest in the same
// series: a stored 3 with EST009 in the cache gives 010, and 11 is stored next. A missing or
// negative sequence counts as 1. AB-EST050 belongs to another series and ZT-ESTX has no number, so
// neither lifts it. Three digits are the least width, not a limit.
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

// One more than the highest token that qualifies: only the 4 does, so the next is 5. With no
// orders the count starts at 1.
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

class NumberingSourcesTest : public test::AppTest {};

TEST_F(NumberingSourcesTest, ADamagedQueueIsSkippedWhileTheVaultStillCounts) {
  // Cut off in the middle, so it does not parse. The other sources must still be read, or a number
  // already given could come out again.
  ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey, QStringLiteral("[{\"order_number\":")));
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(storedBill("ZT-0005", kYesterday)));
  ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{storedBill("ZT-0006", kYesterday)}));

  test::LogCapture log;
  const NumberingSources s = NumberingSources::read({bill("ZT-0007", kYesterday)});
  EXPECT_TRUE(log.contains(QStringLiteral("Bill numbering: the order queue is unreadable"))) << log.lines().join('\n').toStdString();
  EXPECT_EQ(s.usedNumbers(), (QSet<QString>{QStringLiteral("ZT-0005"), QStringLiteral("ZT-0006"), QStringLiteral("ZT-0007")}));
  // The three bills are from yesterday, so they do not lift the start; 0005, 0006 and 0007 are
  // stepped over one by one.
  EXPECT_EQ(onlineBillNumber(QStringLiteral("ZT-0005"), s, kNow).number, QStringLiteral("ZT-0008"));
}

// One queue feeds both series: EST003 lifts the offline number to 004 and today's 0011 lifts the
// online one to 0012, neither disturbing the other.
TEST_F(NumberingSourcesTest, QueuedBillsOnDiskCount) {
  const QJsonArray queue{storedBill("ZT-EST003"), storedBill("ZT-0011", kNow)};
  ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey,
                                QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact))));
  const NumberingSources s = NumberingSources::read({});
  EXPECT_EQ(offlineBillNumber(QStringLiteral("ZT-0001"), std::nullopt, s).number, QStringLiteral("ZT-EST004"));
  EXPECT_EQ(onlineBillNumber(QStringLiteral("ZT-0001"), s, kNow).number, QStringLiteral("ZT-0012"));
}

}  // namespace
}  // namespace tallimor
