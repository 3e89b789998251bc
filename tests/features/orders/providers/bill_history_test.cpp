#include "features/orders/providers/bill_history.h"

#include "core/database/database_helper.h"
#include "core/utils/global_args.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <algorithm>

namespace tallimor {
namespace {

constexpr qint64 kLocalId = 1773136800123;  // a bill made on this till: its creation in ms
const QDate kDay(2026, 3, 10);

OrderModel keptBill(qint64 id, const QString& number, double total, const QString& lines,
                    QTime at = QTime(10, 0, 0)) {
  OrderModel b;
  b.id = id;
  b.orderNumber = number;
  b.total = b.subtotal = total;
  b.itemsJson = lines;
  b.createdAt = QDateTime(kDay, at);
  return b;
}

QStringList rowsOf(const QList<OrderModel>& bills) {
  QStringList out;
  for (const OrderModel& b : bills) out << QStringLiteral("%1 %2 %3").arg(b.id).arg(b.orderNumber).arg(b.total);
  out.sort();
  return out;
}

using BillHistoryTest = test::AppTest;

// A merge keeps one row per bill, by the same identity the order list uses.
TEST_F(BillHistoryTest, OneRowPerBillAsTheOrderListKnowsIt) {
  const QString bread = QStringLiteral(R"([{"name":"Bread","quantity":1}])");
  const QString cake = QStringLiteral(R"([{"name":"Cake","quantity":1}])");
  struct Case {
    const char* name;
    QList<OrderModel> first;
    QList<OrderModel> second;
    QStringList rows;
  };
  const QList<Case> cases = {
      {"a bill delivered later under its back-end id",
       {keptBill(kLocalId, "INV-1", 150, bread)},
       {keptBill(501, "INV-1", 150, bread)},
       {"501 INV-1 150"}},
      {"a bill the back end stored under a number of its own",
       {keptBill(kLocalId, "T-1", 150, bread)},
       {keptBill(502, "INV-9", 150, bread)},
       {"502 INV-9 150"}},
      {"two back-end bills alike in number, total and second stay two",
       {keptBill(10, "INV-1", 150, bread)},
       {keptBill(11, "INV-1", 150, bread)},
       {"10 INV-1 150", "11 INV-1 150"}},
      {"a number and its total alone make no local bill one with another",
       {keptBill(kLocalId, "INV-1", 150, bread, QTime(9, 0, 0))},
       {keptBill(503, "INV-1", 150, cake, QTime(11, 0, 0))},
       {QStringLiteral("%1 INV-1 150").arg(kLocalId), "503 INV-1 150"}},
      {"an edit of a bill replaces its row",
       {keptBill(20, "INV-2", 150, bread)},
       {keptBill(20, "INV-2", 175, bread)},
       {"20 INV-2 175"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseHelper::resetForTests();
    QFile::remove(dataPath(QStringLiteral("dolvane.db")));
    test::runTask(BillHistory::instance().keep(c.first));
    test::runTask(BillHistory::instance().keep(c.second));
    EXPECT_EQ(rowsOf(test::runTask(BillHistory::instance().billsOf(kDay))), c.rows);
  }
}

// Only what changed is written, each day to itself, and a restart keeps it.
TEST_F(BillHistoryTest, WritesOnlyWhatChangedAndKeepsItOverARestart) {
  OrderModel early = keptBill(1, "INV-1", 150, "[]");
  OrderModel late = keptBill(2, "INV-2", 80, "[]");
  late.createdAt = QDateTime(kDay.addDays(1), QTime(23, 59, 59));
  OrderModel timeless = keptBill(3, "INV-3", 60, "[]");
  timeless.createdAt = QDateTime();
  QSignalSpy changed(&BillHistory::instance(), &BillHistory::changed);
  test::runTask(BillHistory::instance().keep({early, late, timeless}));
  ASSERT_EQ(changed.size(), 1);
  QList<QDate> days = changed.takeFirst().at(0).value<QList<QDate>>();
  std::sort(days.begin(), days.end());
  EXPECT_EQ(days, (QList<QDate>{kDay, kDay.addDays(1)}));

  test::runTask(BillHistory::instance().keep({early, late}));
  EXPECT_EQ(changed.size(), 0) << "nothing changed, nothing written";

  late.status = QStringLiteral("Cancelled");
  test::runTask(BillHistory::instance().keep({early, late}));
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.takeFirst().at(0).value<QList<QDate>>(), QList<QDate>{kDay.addDays(1)});

  DatabaseHelper::resetForTests();
  EXPECT_EQ(test::runTask(BillHistory::instance().billsOf(kDay)), QList<OrderModel>{early});
  const QList<OrderModel> next = test::runTask(BillHistory::instance().billsOf(kDay.addDays(1)));
  ASSERT_EQ(next.size(), 1);
  EXPECT_EQ(next[0].status, "Cancelled");
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsOf(kDay.addDays(2))).isEmpty());

  // A bill deleted for good leaves its day.
  test::runTask(BillHistory::instance().forget(1));
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsOf(kDay)).isEmpty());
}

TEST_F(BillHistoryTest, TheLiveDashboardKeepsNothing) {
  const QStringList before = globalAppArgs();
  globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard")};
  test::runTask(BillHistory::instance().keep({keptBill(1, "INV-1", 150, "[]")}));
  globalAppArgs() = before;
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsOf(kDay)).isEmpty());
}

// The store's copy of a bill is the one shown; kept bills add what it lacks.
TEST(KeptBillsTest, TheStoresCopyWinsAndKeptBillsAddWhatItLacks) {
  OrderModel storeCopy = keptBill(1, "INV-1", 175, "[]");
  const QList<OrderModel> store{storeCopy, keptBill(9, "INV-9", 10, "[]")};
  const QList<OrderModel> kept{keptBill(1, "INV-1", 150, "[]"), keptBill(2, "INV-2", 80, "[]")};
  EXPECT_EQ(rowsOf(withKeptBills(store, kept)), (QStringList{"1 INV-1 175", "2 INV-2 80", "9 INV-9 10"}));
  EXPECT_EQ(withKeptBills(store, {}), store);
}

}  // namespace
}  // namespace tallimor
