// A till killed while a merge writes the bills it kept by day: after the next
// start each day lists one whole answer, the one before the kill or the one
// the kill cut short, never a mix of the two nor a broken file.
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/bill_history.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <iostream>

namespace tallimor {
namespace history_kills {

const char* const kHistoryChildVar = "TALLIMOR_BILL_HISTORY_KILL_CHILD";
const QDate kFirstDay(2026, 3, 9);
constexpr int kPerDay = 150;
constexpr qint64 kNewBill = 1000000;

// Answer `n`: the same bills of two days, every one now priced `n`, and one
// bill seen first in this answer.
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

// The child's side: keeps one answer after another, reporting each once
// its write has ended.
TEST(BillHistoryKillChild, KeepsAnswersUntilKilled) {
  const auto first = test::killChildStart(kHistoryChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  test::stepUntilKilled(*first, [](int n) {
    test::runTask(BillHistory::instance().keep(answerOf(n)));
    return true;
  });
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
  test::KillHarness kills("BillHistoryKillChild.*", kHistoryChildVar, dataDir(), backend);
  constexpr int kKills = 50;
  QSet<qint64> written;  // every answer that ended before a kill
  int cutShort = 0;      // kills that landed after a write ended and before it was reported
  for (int round = 0; round < kKills; ++round) {
    const int first = 1 + round * 1000;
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
    // The last answer reported, or the one after it that ended unreported.
    ASSERT_TRUE(shown == last || shown == last + 1) << "round " << round << ": " << shown << " after " << last;
    cutShort += shown == last + 1 ? 1 : 0;
    for (int n = first; n <= shown; ++n) written.insert(n);
    EXPECT_EQ(days.value(kFirstDay).fresh, written) << "round " << round << ": the new bills of the answers";
  }
  PreferencesStore::setInstance(nullptr);
  std::cout << kKills << " kills, " << cutShort << " after a write ended unreported\n";
}

}  // namespace history_kills
}  // namespace tallimor
