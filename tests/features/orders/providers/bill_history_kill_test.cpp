// A till killed while a merge writes the bills it kept by day: after the next
// start each day lists one whole answer, the one before the kill or the one
// the kill cut short, never a mix of the two nor a broken file. Each answer
// also lacks the bill the one before saw first (deleted on the back end): the
// answer's bills and that bill's leaving land together or not at all.
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <chrono>
#include <iostream>
#include <unistd.h>

namespace tallimor {
namespace history_kills {

const char* const kHistoryChildVar = "TALLIMOR_BILL_HISTORY_KILL_CHILD";
const QDate kFirstDay(2026, 3, 9);
constexpr int kPerDay = 150;
constexpr qint64 kNewBill = 1000000;

// Answer `n`: the same bills of two days, every one now priced `n`, and one
// bill seen first in this answer (so the one the answer before saw first is
// gone).
QList<OrderModel> answerOf(int n) {
  QList<OrderModel> out;
  for (int day = 0; day < 2; ++day)
    for (int i = 0; i < kPerDay; ++i) {
      OrderModel b;
      b.id = 1 + day * kPerDay + i;
      b.orderNumber = QStringLiteral("H-%1").arg(b.id);
      b.total = b.subtotal = n;
      b.status = QStringLiteral("Completed");
      b.createdAt = QDateTime(kFirstDay.addDays(day), QTime(9, 0)).addSecs(60LL * i);
      out.append(b);
    }
  OrderModel fresh;
  fresh.id = kNewBill + n;
  fresh.orderNumber = QStringLiteral("N-%1").arg(n);
  fresh.total = fresh.subtotal = n;
  fresh.status = QStringLiteral("Completed");
  fresh.createdAt = QDateTime(kFirstDay, QTime(20, 0));
  out.append(fresh);
  return out;
}

QJsonArray answerJson(int n) {
  QJsonArray out;
  for (const OrderModel& b : answerOf(n)) out.append(b.toJson());
  return out;
}

// The answer the store's list shows, by its bills' price; 0 before any.
int answerShown(const OrdersNotifier& store) {
  for (const OrderModel& b : store.state().valueOrNull().value_or(QList<OrderModel>{}))
    if (b.id < kNewBill) return static_cast<int>(qRound64(b.total));
  return 0;
}

// The child's side: the store merges one answer after another, and each merge
// whose history write has ended is reported by the answer it merged. The
// store fetches once by itself when it starts, so the answers the back end
// handed out do not line up with the child's own fetches.
TEST(BillHistoryKillChild, MergesAnswersUntilKilled) {
  const auto first = test::killChildStart(kHistoryChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  OrdersNotifier& store = ref.read(ordersProvider);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!test::waitUntil([&] { return !store.isFetching(); })) _exit(3);
    test::runTask(store.fetchOrders());
    if (!test::waitUntil([&] { return !store.isFetching() && BillHistory::instance().idle(); })) _exit(3);
    test::reportStep(answerShown(store));
    QCoreApplication::processEvents();
  }
  _exit(0);
}

struct DayOnDisk {
  QSet<qint64> totals;  // the prices of the day's answered bills
  int answered = 0;     // the day's rows of the bills every answer holds
  QSet<qint64> fresh;   // the bills first seen in an answer
};

// The kept days as the file holds them, read apart from the program.
QMap<QDate, DayOnDisk> daysOnDisk(const QString& file, QString* integrity) {
  QMap<QDate, DayOnDisk> out;
  const QString name = QUuid::createUuid().toString();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (db.open()) {
      QSqlQuery q(db);
      q.exec(QStringLiteral("PRAGMA integrity_check"));
      if (q.next()) *integrity = q.value(0).toString();
      q.exec(QStringLiteral("SELECT day, bill FROM bill_history"));
      while (q.next()) {
        const QJsonObject bill = QJsonDocument::fromJson(q.value(1).toByteArray()).object();
        DayOnDisk& day = out[QDate::fromString(q.value(0).toString(), Qt::ISODate)];
        const qint64 id = bill.value("id").toInteger();
        if (id >= kNewBill) {
          day.fresh.insert(id - kNewBill);
        } else {
          ++day.answered;
          day.totals.insert(qRound64(bill.value("total").toDouble()));
        }
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return out;
}

class BillHistoryKillTest : public test::AppTest {};

TEST_F(BillHistoryKillTest, EachDayListsTheAnswerBeforeOrAfterTheKilledWrite) {
  test::FakeBackend backend;
  int next = 0;  // the answer the back end hands out next
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/orders") return test::ScriptedResponse::json(answerJson(next++));
    return test::ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  });
  test::KillHarness kills("BillHistoryKillChild.*", kHistoryChildVar, dataDir(), backend);
  constexpr int kKills = 50;
  int cutShort = 0;  // kills that landed after a merge's write ended and before it was reported
  for (int round = 0; round < kKills; ++round) {
    const int first = 1 + round * 1000;
    next = first;
    ASSERT_TRUE(kills.run({.first = first, .atLeast = 1, .pauseBelowMs = 150})) << "round " << round;
    const int last = kills.reported().isEmpty() ? first - 1 : kills.reported().last();
    QString integrity;
    const QMap<QDate, DayOnDisk> days = daysOnDisk(dataPath(QStringLiteral("dolvane.db")), &integrity);
    ASSERT_EQ(integrity, "ok") << "round " << round;
    ASSERT_EQ(days.size(), 2) << "round " << round;
    qint64 shown = -1;
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
      ASSERT_EQ(it->answered, kPerDay) << "round " << round << ", " << it.key().toString().toStdString();
      ASSERT_EQ(it->totals.size(), 1) << "round " << round << ": a day holds two answers' prices";
      const qint64 total = *it->totals.cbegin();
      if (shown < 0) shown = total;
      ASSERT_EQ(total, shown) << "round " << round << ": the days hold different answers";
    }
    // The last answer reported, or one handed out after it whose merge ended unreported.
    ASSERT_TRUE(shown >= last && shown < next) << "round " << round << ": " << shown << " after " << last;
    cutShort += shown > last ? 1 : 0;
    // The new bill of the answer shown, without the one it found deleted.
    EXPECT_EQ(days.value(kFirstDay).fresh, QSet<qint64>{shown}) << "round " << round << ": the new bills kept";
  }
  PreferencesStore::setInstance(nullptr);
  std::cout << kKills << " kills, " << cutShort << " after a merge's write ended unreported\n";
}

}  // namespace history_kills
}  // namespace tallimor
