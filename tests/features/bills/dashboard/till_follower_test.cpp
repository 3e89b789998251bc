// The live dashboard beside a running till: it reads the till's files and
// shows what the till writes later, without writing anything itself.
#include "features/bills/dashboard/till_follower.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/utils/atomic_file.h"
#include "core/utils/global_args.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "support/backend_test.h"
#include "support/task_runner.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tallimor {
namespace {

// Each bill has lines of its own: two bills alike in total, second and lines
// are one bill renumbered to the order merge.
QJsonObject bill(qint64 id, const QString& number) {
  const QString lines = QStringLiteral(R"([{"name":"%1","quantity":1,"price":100}])").arg(number);
  return {{"id", id},     {"order_number", number},                {"status", "Pending"},
          {"total", 100}, {"created_at", "2026-03-10 13:00:00"}, {"items_json", lines}};
}

QJsonObject held(const QString& id, const QString& label) {
  HoldOrder h;
  h.id = id;
  h.customerName = label;
  h.totalAmount = 50;
  h.createdAt = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
  return h.toJson();
}

QByteArray compact(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

class TillFollowerTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    args = globalAppArgs();
    globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard")};
    // The back end is down: all the dashboard knows is in the till's files.
    backend.on("GET", "/api/orders", test::ScriptedResponse::json(503, QJsonObject{{"error", "down"}}));
    cacheFile = QDir(AppPaths::applicationSupportDir()).filePath("cache/cache_orders.json");
    holdsFile = QDir(AppPaths::applicationSupportDir()).filePath("cache/held_bills.json");
    prefsFile = AppPaths::preferencesFilePath();
  }
  void TearDown() override {
    ref.reset();
    AppCacheService::resetForTesting();
    globalAppArgs() = args;
    BackendTest::TearDown();
  }

  // As the till writes: a whole new file renamed over the old one.
  static void tillWrites(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.commit());
  }
  void writeTill(const QJsonArray& cache, const QJsonArray& queue, const QJsonArray& holds) {
    tillWrites(cacheFile, compact(cache));
    tillWrites(prefsFile, compact(QJsonObject{{"pending_orders", QString::fromUtf8(compact(queue))}}));
    tillWrites(holdsFile, compact(QJsonObject{{"holds", holds}}));
  }

  // Bytes and times of every file under the support folder.
  QMap<QString, QPair<QByteArray, QDateTime>> snapshot() const {
    QMap<QString, QPair<QByteArray, QDateTime>> out;
    QDirIterator it(AppPaths::applicationSupportDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f = it.nextFileInfo();
      out.insert(f.absoluteFilePath(), {readBytes(f.absoluteFilePath()), f.lastModified()});
    }
    return out;
  }

  // Files added, removed or changed in bytes or time since `before`.
  QStringList changedSince(const QMap<QString, QPair<QByteArray, QDateTime>>& before) const {
    const auto now = snapshot();
    QStringList out;
    for (auto it = now.begin(); it != now.end(); ++it)
      if (before.value(it.key()) != it.value()) out << it.key();
    for (auto it = before.begin(); it != before.end(); ++it)
      if (!now.contains(it.key())) out << it.key();
    return out;
  }

  QStringList numbers() {
    QStringList out;
    for (const OrderModel& o : ref->read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{}))
      out << o.orderNumber;
    out.sort();
    return out;
  }
  QStringList holdIds() {
    QStringList out;
    for (const HoldOrder& h : ref->read(holdOrderProvider).state()) out << h.id;
    out.sort();
    return out;
  }

  QStringList args;
  QString cacheFile;
  QString holdsFile;
  QString prefsFile;
};

// The till fetches, queues a bill offline and parks one: the dashboard shows
// all three from the folder watch, and no file of the folder changes by its
// hand.
TEST_F(TillFollowerTest, WhatTheTillWritesLaterShowsAndNothingIsWrittenHere) {
  writeTill({bill(1, "ORD-1")}, {bill(1700000000001, "ORD-Q1")}, {held("H5001001", "T1")});
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefsFile));
  AppCacheService::resetForTesting();
  makeContainer();
  ASSERT_TRUE(test::waitUntil([&] { return numbers() == QStringList({"ORD-1", "ORD-Q1"}); }))
      << numbers().join(',').toStdString();
  EXPECT_EQ(holdIds(), QStringList({"H5001001"}));
  // No timed read within the test: only the watch can bring the change.
  TillFollower follower(*ref, 600'000);
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });

  writeTill({bill(1, "ORD-1"), bill(2, "ORD-2")}, {bill(1700000000001, "ORD-Q1"), bill(1700000000002, "ORD-Q2")},
            {held("H5001001", "T1"), held("H5001002", "T2")});
  const auto written = snapshot();

  EXPECT_TRUE(test::waitUntil([&] { return numbers() == QStringList({"ORD-1", "ORD-2", "ORD-Q1", "ORD-Q2"}); },
                              20'000))
      << numbers().join(',').toStdString();
  EXPECT_TRUE(test::waitUntil([&] { return holdIds() == QStringList({"H5001001", "H5001002"}); }, 20'000));
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  EXPECT_EQ(changedSince(written), QStringList());
}

// A file caught while the till rewrites it, damaged, or gone leaves what is
// shown as it was: the dashboard never shows an empty or half list.
TEST_F(TillFollowerTest, AFileThatDoesNotReadLeavesTheListsAsTheyWere) {
  writeTill({bill(1, "ORD-1")}, {bill(1700000000001, "ORD-Q1")}, {held("H5001001", "T1")});
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefsFile));
  AppCacheService::resetForTesting();
  makeContainer();
  ASSERT_TRUE(test::waitUntil([&] { return numbers() == QStringList({"ORD-1", "ORD-Q1"}); }));
  ASSERT_EQ(holdIds(), QStringList({"H5001001"}));
  TillFollower follower(*ref, 600'000);
  const QList<QByteArray> broken = {"", "{\"holds\": [", "not json", "[]"};
  for (const QByteArray& bytes : broken) {
    SCOPED_TRACE(bytes.toStdString());
    tillWrites(holdsFile, bytes);
    tillWrites(prefsFile, bytes);
    follower.follow();
    test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
    EXPECT_EQ(holdIds(), QStringList({"H5001001"}));
    EXPECT_EQ(numbers(), QStringList({"ORD-1", "ORD-Q1"}));
    EXPECT_TRUE(QFileInfo::exists(holdsFile)) << "the till's file is not moved aside here";
  }
}

// The till killed at any point of its writes: what the dashboard reads next
// is a whole list, the old or the new one, never a torn or an empty one.
TEST_F(TillFollowerTest, ATillKilledWhileItWritesNeverLeavesAHalfList) {
  writeTill({bill(1, "ORD-1")}, {}, {held("H5001001", "T1")});
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefsFile));
  AppCacheService::resetForTesting();
  makeContainer();
  ASSERT_TRUE(test::waitUntil([&] { return numbers() == QStringList{"ORD-1"}; }));
  TillFollower follower(*ref, 600'000);
  const auto whole = [](QStringList shown, const QString& prefix, int first) {
    QStringList expected;
    for (int i = 0; i < shown.size(); ++i) expected << prefix + QString::number(first + i);
    expected.sort();
    return !shown.isEmpty() && shown == expected;
  };
  for (int round = 0; round < 50; ++round) {
    const int delayUs = QRandomGenerator::global()->bounded(200, 20'000);
    SCOPED_TRACE(QStringLiteral("round %1, killed after %2 us").arg(round).arg(delayUs).toStdString());
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The till: longer lists, written the way it writes every file, until killed.
      globalAppArgs() = {QStringLiteral("tallimor")};
      for (int n = 2;; ++n) {
        QJsonArray cache;
        QJsonArray holds;
        for (int i = 1; i <= n; ++i) {
          cache.append(bill(i, QStringLiteral("ORD-%1").arg(i)));
          holds.append(held(QStringLiteral("H%1").arg(5001000 + i), QStringLiteral("T%1").arg(i)));
        }
        atomicWriteFile(cacheFile, compact(cache));
        atomicWriteFile(holdsFile, compact(QJsonObject{{"holds", holds}}));
      }
    }
    ::usleep(useconds_t(delayUs));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    follower.follow();
    test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
    EXPECT_TRUE(whole(numbers(), "ORD-", 1)) << numbers().join(',').toStdString();
    EXPECT_TRUE(whole(holdIds(), "H", 5001001)) << holdIds().join(',').toStdString();
  }
}

}  // namespace
}  // namespace tallimor
