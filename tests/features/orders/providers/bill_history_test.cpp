#include "features/orders/providers/bill_history.h"

#include "core/database/database_helper.h"
#include "core/network/demo/demo_database.h"
#include "core/platform/clock.h"
#include "core/utils/global_args.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/logout.h"
#include "features/bills/board/daily_orders_board.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/backend_test.h"
#include "support/bills.h"
#include "support/held_bill_reads.h"
#include "support/held_bill_writes.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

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

// Rows of the table as a fresh connection of its own reads them, and the
// file's own check: what a restart would find.
struct OnDisk {
  int rows = -1;
  QString integrity;
};
OnDisk readOnDisk(const QString& path) {
  OnDisk out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bill_history_test_reader"));
    db.setDatabaseName(path);
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT COUNT(*) FROM bill_history")) && q.next()) out.rows = q.value(0).toInt();
      if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next()) out.integrity = q.value(0).toString();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bill_history_test_reader"));
  return out;
}

QList<OrderModel> dayOfBills(int first, int count) {
  QList<OrderModel> out;
  for (int i = 0; i < count; ++i)
    out << keptBill(first + i, QStringLiteral("INV-%1").arg(first + i), 100 + i % 7, "[]",
                    QTime(8, 0).addSecs(i * 20));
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
    // The history's worker lets go of the file before it goes.
    BillHistory::instance().waitForWrites();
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
  test::runTask(BillHistory::instance().keep({keptBill(1, "INV-1", 150, "[]")}));
  const QStringList before = globalAppArgs();
  globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard")};
  test::runTask(BillHistory::instance().keep({keptBill(2, "INV-2", 150, "[]")}));
  test::runTask(BillHistory::instance().forget(1));
  globalAppArgs() = before;
  EXPECT_EQ(rowsOf(test::runTask(BillHistory::instance().billsOf(kDay))), QStringList{"1 INV-1 150"});
}

// Writes land in the order asked, and a read made while one is out sees the
// rows before it; `changed` comes once the rows are there to be read.
TEST_F(BillHistoryTest, WritesLandInTheOrderAskedAndAreAnnouncedOnceReadable) {
  test::runTask(BillHistory::instance().keep({keptBill(1, "INV-1", 150, "[]")}));
  test::HeldBillWrites held;
  QList<QStringList> seenOnChange;
  const auto connection = QObject::connect(&BillHistory::instance(), &BillHistory::changed, [&] {
    seenOnChange << rowsOf(test::runTask(BillHistory::instance().billsOf(kDay)));
  });
  BillHistory::instance().keep({keptBill(1, "INV-1", 175, "[]"), keptBill(2, "INV-2", 80, "[]")});
  BillHistory::instance().forget(1);
  BillHistory::instance().keep({keptBill(3, "INV-3", 60, "[]")});
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
  EXPECT_EQ(rowsOf(test::runTask(BillHistory::instance().billsOf(kDay))), QStringList{"1 INV-1 150"});
  EXPECT_FALSE(BillHistory::instance().idle());

  const QList<QStringList> expected = {{"1 INV-1 175", "2 INV-2 80"}, {"2 INV-2 80"}, {"2 INV-2 80", "3 INV-3 60"}};
  for (qsizetype i = 0; i < expected.size(); ++i) {
    held.release(1);
    ASSERT_TRUE(test::waitUntil([&] { return seenOnChange.size() == i + 1; })) << "write " << i;
    EXPECT_EQ(seenOnChange[i], expected[i]) << "write " << i;
  }
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  QObject::disconnect(connection);
}

// A shop leaving the till: its writes still out never land after the clear,
// whether one was under way or waiting behind it.
TEST_F(BillHistoryTest, ALogoutsClearIsNotUndoneByTheOldShopsWritesStillOut) {
  ProviderContainer ref;
  test::runTask(BillHistory::instance().keep(dayOfBills(1, 5)));
  test::HeldBillWrites held;
  BillHistory::instance().keep(dayOfBills(100, 300));
  BillHistory::instance().keep(dayOfBills(500, 300));
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
  // Let go as soon as the logout waits for anything.
  QTimer::singleShot(0, [&] { held.release(); });
  ASSERT_EQ(test::runTask(logout::performLogout(ref)), std::nullopt);
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsOf(kDay)).isEmpty());
  EXPECT_EQ(readOnDisk(dataPath(QStringLiteral("dolvane.db"))).rows, 0);

  // The next shop's bills are kept as usual.
  test::runTask(BillHistory::instance().keep(dayOfBills(1000, 2)));
  EXPECT_EQ(test::runTask(BillHistory::instance().billsOf(kDay)).size(), 2);
}

// Bills a shop read before it left are not kept after: a merge whose fetch
// began before the logout and lands after it writes nothing for the next
// shop, whenever its write is asked.
TEST_F(BillHistoryTest, BillsReadBeforeALogoutAreNotKeptAfterIt) {
  ProviderContainer ref;
  const quint64 readUnder = BillHistory::instance().generation();
  std::atomic<int> writes{0};
  BillHistory::setWriteHookForTests([&] { ++writes; });
  ASSERT_EQ(test::runTask(logout::performLogout(ref)), std::nullopt);
  test::runTask(BillHistory::instance().keep(dayOfBills(1, 3), readUnder));
  BillHistory::setWriteHookForTests({});
  EXPECT_EQ(writes.load(), 0) << "the old shop's write reached the table";
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsOf(kDay)).isEmpty());

  // The next shop's reads are kept as usual.
  test::runTask(BillHistory::instance().keep(dayOfBills(10, 2), BillHistory::instance().generation()));
  EXPECT_EQ(test::runTask(BillHistory::instance().billsOf(kDay)).size(), 2);
}

// A store rebuilt while the shop leaves begins a fetch after the history
// dropped the old writes: neither what it keeps while the logout runs nor
// its answer landing after the logout writes the old shop's bills for the
// next one.
TEST_F(BillHistoryTest, BillsReadWhileTheShopLeavesAreNotKeptForTheNext) {
  ProviderContainer ref;
  const quint64 before = BillHistory::instance().generation();
  std::optional<QCoro::Task<std::optional<QString>>> leaving;
  quint64 readWhileLeaving = 0;
  {
    test::HeldBillWrites held;
    BillHistory::instance().keep(dayOfBills(1, 3));
    ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
    // The logout waits in the history for the write under way.
    leaving.emplace(logout::performLogout(ref));
    ASSERT_TRUE(test::waitUntil([&] { return BillHistory::instance().generation() != before; }));
    // The rebuilt store's fetch begins now, and a merge keeps its bills now.
    readWhileLeaving = BillHistory::instance().generation();
    BillHistory::instance().keep(dayOfBills(100, 3));
    held.release();
    ASSERT_EQ(test::runTask(std::move(*leaving)), std::nullopt);
  }
  std::atomic<int> writes{0};
  BillHistory::setWriteHookForTests([&] { ++writes; });
  // The fetch begun while the shop left answers after it has gone.
  test::runTask(BillHistory::instance().keep(dayOfBills(200, 3), readWhileLeaving));
  BillHistory::instance().waitForWrites();
  BillHistory::setWriteHookForTests({});
  EXPECT_EQ(writes.load(), 0) << "the old shop's answer reached the table";
  EXPECT_EQ(readOnDisk(dataPath(QStringLiteral("dolvane.db"))).rows, 0);

  // The next shop's bills are kept as usual.
  test::runTask(BillHistory::instance().keep(dayOfBills(1000, 2)));
  EXPECT_EQ(test::runTask(BillHistory::instance().billsOf(kDay)).size(), 2);
}

// The program's exit waits for the writes still out: each lands whole.
TEST_F(BillHistoryTest, AnExitWaitsForTheWritesStillOutAndEachLandsWhole) {
  test::runTask(BillHistory::instance().keep(dayOfBills(1, 1)));
  test::HeldBillWrites held;
  BillHistory::instance().keep(dayOfBills(100, 2000));
  BillHistory::instance().keep(dayOfBills(5000, 500));
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
  std::thread releaser([&] { held.release(); });
  BillHistory::instance().waitForWrites();
  releaser.join();
  const OnDisk disk = readOnDisk(dataPath(QStringLiteral("dolvane.db")));
  EXPECT_EQ(disk.rows, 2501);
  EXPECT_EQ(disk.integrity, "ok");
}

// The worker keeps one connection from write to write, and none is left
// holding the file once a shop has left or the program ends.
TEST_F(BillHistoryTest, TheWorkersConnectionLastsFromWriteToWriteAndGoesWithTheShopAndTheProgram) {
  const auto workerConnections = [] {
    return QSqlDatabase::connectionNames().filter(QStringLiteral("tallimor_bill_history"));
  };
  test::runTask(BillHistory::instance().keep(dayOfBills(1, 2)));
  const QStringList first = workerConnections();
  ASSERT_EQ(first.size(), 1);
  test::runTask(BillHistory::instance().keep(dayOfBills(10, 2)));
  test::runTask(BillHistory::instance().forget(1));
  EXPECT_EQ(workerConnections(), first) << "a write opened a connection of its own";

  ProviderContainer ref;
  ASSERT_EQ(test::runTask(logout::performLogout(ref)), std::nullopt);
  EXPECT_EQ(workerConnections(), QStringList()) << "the old shop's file is still held";

  test::runTask(BillHistory::instance().keep(dayOfBills(100, 3)));
  EXPECT_EQ(workerConnections().size(), 1);
  BillHistory::instance().waitForWrites();
  EXPECT_EQ(workerConnections(), QStringList()) << "the exit left a connection open";

  // A write after the exit's wait still lands.
  test::runTask(BillHistory::instance().keep(dayOfBills(200, 1)));
  EXPECT_EQ(rowsOf(test::runTask(BillHistory::instance().billsOf(kDay))).size(), 4);
}

// A bill made in the demo is kept by its day like any other, and leaving the
// demo leaves none of them for the shop that signs in next.
class KeptDemoBillsTest : public test::BackendTest {};

TEST_F(KeptDemoBillsTest, ABillMadeInTheDemoIsKeptByDayAndLeavesWithTheDemo) {
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kDay, QTime(10, 30))));
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  prefs().setString(QStringLiteral("shop_token"), AuthService::kDemoToken);
  DemoDatabase::initializeIfEmpty();
  ProviderContainer& c = makeContainer(false);  // the program's own client, which answers from the demo
  OrdersNotifier& store = c.read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData() && !store.isFetching(); }));

  QJsonObject bill = test::sampleBill(7);
  bill.remove(QStringLiteral("created_at"));  // made now, as the checkout makes it
  ASSERT_EQ(store.createOrder(bill), std::nullopt);
  auto kept = [] {
    QStringList numbers;
    for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(kDay))) numbers << b.orderNumber;
    return numbers;
  };
  EXPECT_TRUE(test::waitUntil([&] {
    if (!store.isFetching()) store.fetchOrders();
    return BillHistory::instance().idle() && kept().contains("INV-7");
  })) << kept().join(", ").toStdString();
  EXPECT_EQ(backend.requestCount(), 0) << "the demo sent a request";

  ASSERT_EQ(test::runTask(logout::performLogout(c)), std::nullopt);
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  EXPECT_TRUE(kept().isEmpty()) << kept().join(", ").toStdString();
  EXPECT_EQ(readOnDisk(dataPath(QStringLiteral("dolvane.db"))).rows, 0);
}

// A day or a period read once is answered again from memory: every kind of
// write that changes its rows, and a shop's leaving, shows at the next read.
TEST_F(BillHistoryTest, AReadAfterAnyWriteSeesItThoughTheSameDaysWereReadBefore) {
  ProviderContainer ref;
  const QDate last = kDay.addDays(2);
  auto on = [](OrderModel b, QDate day) {
    b.createdAt = QDateTime(day, b.createdAt.time());
    return b;
  };
  auto onCredit = [](OrderModel b) {
    b.paymentMode = QStringLiteral("Credit");
    return b;
  };
  test::runTask(BillHistory::instance().keep({keptBill(1, "INV-1", 150, "[]"), onCredit(keptBill(2, "INV-2", 80, "[]")),
                                              on(keptBill(7, "INV-7", 70, "[]"), last)}));
  AnswerSpan backEnd;
  backEnd.all = true;
  backEnd.ids = {1, 3};
  struct Case {
    const char* name;
    std::function<void()> write;
    QStringList day;
    QStringList period;
    QStringList credit;
  };
  const QList<Case> cases = {
      {"an edit", [&] { test::runTask(BillHistory::instance().keep({onCredit(keptBill(1, "INV-1", 175, "[]"))})); },
       {"1 INV-1 175", "2 INV-2 80"}, {"1 INV-1 175", "2 INV-2 80", "7 INV-7 70"}, {"1 INV-1 175", "2 INV-2 80"}},
      {"a bill of another day of the period",
       [&] { test::runTask(BillHistory::instance().keep({on(keptBill(3, "INV-3", 30, "[]"), kDay.addDays(1))})); },
       {"1 INV-1 175", "2 INV-2 80"}, {"1 INV-1 175", "2 INV-2 80", "3 INV-3 30", "7 INV-7 70"},
       {"1 INV-1 175", "2 INV-2 80"}},
      {"a bill deleted for good", [] { test::runTask(BillHistory::instance().forget(2)); },
       {"1 INV-1 175"}, {"1 INV-1 175", "3 INV-3 30", "7 INV-7 70"}, {"1 INV-1 175"}},
      {"a bill the back end deleted",
       [&] {
         test::runTask(BillHistory::instance().keep({}, BillHistory::instance().generation(), backEnd));
       },
       {"1 INV-1 175"}, {"1 INV-1 175", "3 INV-3 30"}, {"1 INV-1 175"}},
      {"the shop leaving", [&] { ASSERT_EQ(test::runTask(logout::performLogout(ref)), std::nullopt); }, {}, {}, {}},
  };
  auto read = [&] {
    return std::tuple{rowsOf(test::runTask(BillHistory::instance().billsOf(kDay))),
                      rowsOf(test::runTask(BillHistory::instance().billsBetween(kDay, last))),
                      rowsOf(test::runTask(BillHistory::instance().creditBills()))};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read();
    c.write();
    ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
    const auto [day, period, credit] = read();
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(period, c.period);
    EXPECT_EQ(credit, c.credit);
  }
}

// A view following a period reads again only the days a write touched; what
// it then lists is what a read of the whole period gives, in its order.
TEST_F(BillHistoryTest, AFollowedPeriodTakesInTheDaysWrittenAsAWholeReadWould) {
  ProviderContainer ref;
  const QDate last = kDay.addDays(2);
  auto at = [](qint64 id, QDate day, QTime time) {
    OrderModel b = keptBill(id, QStringLiteral("INV-%1").arg(id), 10 + id, "[]");
    b.createdAt = QDateTime(day, time);
    return b;
  };
  test::runTask(BillHistory::instance().keep({at(1, kDay, QTime(9, 0)), at(2, kDay.addDays(1), QTime(9, 0)),
                                              at(3, kDay.addDays(1), QTime(12, 0)), at(4, last, QTime(8, 0))}));
  KeptBills view(ref);
  QSignalSpy changed(&view, &KeptBills::changed);
  view.followDays(kDay, last);
  ASSERT_TRUE(test::waitUntil([&] { return view.hasRead(); }));
  auto ids = [](const QList<OrderModel>& bills) {
    QList<qint64> out;
    for (const OrderModel& b : bills) out << b.id;
    return out;
  };
  ASSERT_EQ(ids(view.kept()), (QList<qint64>{1, 2, 3, 4}));
  changed.clear();

  // The middle day gains an earlier bill and loses one; the last day's bill
  // is edited; a day outside the period changes too.
  OrderModel edited = at(4, last, QTime(8, 0));
  edited.total = 99;
  test::runTask(BillHistory::instance().keep({at(5, kDay.addDays(1), QTime(7, 0)), edited,
                                              at(6, kDay.addDays(5), QTime(7, 0))}));
  test::runTask(BillHistory::instance().forget(3));
  ASSERT_TRUE(test::waitUntil([&] { return changed.size() >= 2; }));
  const QList<OrderModel> whole = test::runTask(BillHistory::instance().billsBetween(kDay, last));
  EXPECT_EQ(ids(whole), (QList<qint64>{1, 5, 2, 4}));
  EXPECT_EQ(view.kept(), whole);
}

// A day's board lists the bills sold before it for pick-up on it from the
// history alone, once each however many of their lines are for that day; a
// bill whose pick-up moves, or that is deleted, leaves the day it was for.
TEST_F(BillHistoryTest, ADaysBoardFindsTheKeptBillsSoldBeforeForPickUpOnIt) {
  ProviderContainer ref;
  const QDate sold = kDay;
  const QDate made = kDay.addDays(2);
  const QDate later = kDay.addDays(3);
  auto lines = [](const QStringList& pickups) {
    QStringList out;
    for (const QString& p : pickups)
      out << (p.isEmpty() ? QStringLiteral(R"({"name":"Bun","price":10,"quantity":1})")
                          : QStringLiteral(R"({"name":"Cake","price":10,"quantity":1,"pickupDate":"%1"})").arg(p));
    return QStringLiteral("[%1]").arg(out.join(QLatin1Char(',')));
  };
  auto bill = [&](qint64 id, QDate day, const QStringList& pickups) {
    OrderModel b = keptBill(id, QStringLiteral("INV-%1").arg(id), 10, lines(pickups));
    b.createdAt = QDateTime(day, QTime(9, 0).addSecs(id));
    b.status = QStringLiteral("Pending");
    return b;
  };
  const QString madeText = made.toString(Qt::ISODate);
  OrderModel advance = bill(1, sold, {madeText + QStringLiteral("T10:00:00.000Z"), madeText + QStringLiteral(" 18:00"), {}});
  test::runTask(BillHistory::instance().keep({advance, bill(2, made, {{}}), bill(3, sold, {later.toString(Qt::ISODate)}),
                                              bill(4, sold, {{}})}));
  auto boardOf = [&](KeptBills& view, QDate day) {
    QStringList out;
    for (const DailyOrderItem& line : boardLinesOfDay(view.bills(), day, {}, {}))
      if (!out.contains(line.order.orderNumber)) out << line.order.orderNumber;
    return QStringLiteral("%1 orders: %2").arg(countBoardLines(boardLinesOfDay(view.bills(), day, {}, {})).total).arg(out.join(' '));
  };

  KeptBills view(ref);
  view.followMadeOn(made);
  ASSERT_TRUE(test::waitUntil([&] { return view.hasRead(); }));
  EXPECT_EQ(rowsOf(view.kept()), (QStringList{"1 INV-1 10", "2 INV-2 10"}));
  EXPECT_EQ(boardOf(view, made), QStringLiteral("2 orders: INV-1 INV-2"));

  // The pick-up moves a day on: the board of the day it was for lets it go,
  // the next day's finds it.
  OrderModel moved = bill(1, sold, {later.toString(Qt::ISODate)});
  moved.total = 11;
  test::runTask(BillHistory::instance().keep({moved}));
  EXPECT_TRUE(test::waitUntil([&] { return rowsOf(view.kept()) == QStringList{"2 INV-2 10"}; }))
      << rowsOf(view.kept()).join(", ").toStdString();
  KeptBills next(ref);
  next.followMadeOn(later);
  ASSERT_TRUE(test::waitUntil([&] { return next.hasRead(); }));
  EXPECT_EQ(boardOf(next, later), QStringLiteral("2 orders: INV-1 INV-3"));

  // Deleted: gone from the day it was for, though it was sold on another.
  test::runTask(BillHistory::instance().forget(3));
  EXPECT_TRUE(test::waitUntil([&] { return rowsOf(next.kept()) == QStringList{"1 INV-1 11"}; }))
      << rowsOf(next.kept()).join(", ").toStdString();
  EXPECT_TRUE(test::runTask(BillHistory::instance().billsMadeOn(made.addDays(5))).isEmpty());
}

// A long span read aside runs on the worker: until it lands the view holds
// nothing (its screen shows the busy ring, never part of the figures); then
// it holds what the history holds, the writes made during the read included,
// and so does the next read of the span. A shop that leaves during the read
// leaves nothing of it.
TEST_F(BillHistoryTest, AViewReadingAsideHoldsNothingUntilItLandsThenEveryWriteMadeMeanwhile) {
  ProviderContainer ref;
  const QDate last = kDay.addDays(2);
  auto bill = [](qint64 id, QDate day, double total) {
    OrderModel b = keptBill(id, QStringLiteral("INV-%1").arg(id), total, "[]");
    b.createdAt = QDateTime(day, QTime(9, 0).addSecs(id));
    b.paymentMode = QStringLiteral("Credit");
    return b;
  };
  std::optional<QCoro::Task<std::optional<QString>>> leaving;
  struct Case {
    const char* name;
    bool credit;
    std::function<void(qint64 base)> meanwhile;
    QStringList shown;
  };
  auto editAddAndDelete = [&](qint64 base) {
    // Not awaited: each waits on the worker behind the read.
    BillHistory::instance().keep({bill(base + 2, kDay.addDays(1), 250), bill(base + 4, last, 400)});
    BillHistory::instance().forget(base + 1);
  };
  const QList<Case> cases = {
      {"a period", false, editAddAndDelete, {"12 INV-12 250", "13 INV-13 300", "14 INV-14 400"}},
      {"every day's credit bills", true, editAddAndDelete,
       {"12 INV-12 250", "13 INV-13 300", "14 INV-14 400", "22 INV-22 250", "23 INV-23 300", "24 INV-24 400"}},
      {"the shop leaving", false, [&](qint64) { leaving.emplace(logout::performLogout(ref)); }, {}},
  };
  qint64 base = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base += 10;
    test::runTask(BillHistory::instance().keep({bill(base + 1, kDay, 100), bill(base + 2, kDay.addDays(1), 200),
                                                bill(base + 3, last, 300)}));
    test::HeldBillReads held;
    KeptBills view(ref);
    view.readLongSpansAside();
    c.credit ? view.followCredit() : view.followDays(kDay, last);
    ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
    EXPECT_FALSE(view.hasRead());
    EXPECT_TRUE(view.kept().isEmpty());
    c.meanwhile(base);
    held.release();
    ASSERT_TRUE(test::waitUntil([&] {
      return view.hasRead() && BillHistory::instance().idle() && (!leaving || leaving->isReady()) &&
             rowsOf(view.kept()) == c.shown;
    })) << rowsOf(view.kept()).join(", ").toStdString();
    QCoro::Task<QList<OrderModel>> next = c.credit ? BillHistory::instance().creditBills({}, BillHistory::Reading::Aside)
                                                   : BillHistory::instance().billsBetween(kDay, last, BillHistory::Reading::Aside);
    EXPECT_EQ(rowsOf(test::runTask(std::move(next))), c.shown);
  }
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
