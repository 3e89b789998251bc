// A bill reaches the back end once, and every change made to it on the way or
// just after reaches it too, whether the order store's own upload or the
// synchroniser's pass delivered it.
#include "features/orders/providers/order_delivery.h"

#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "core/platform/app_paths.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/orders_provider.h"
#include "support/bills.h"
#include "support/orders_backend.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QSignalSpy>
#include <optional>

namespace tallimor {
namespace {

using test::OrdersBackend;
using test::sampleBill;

class CountingStock : public OrderStockEffects {
 public:
  void putBack(const OrderModel& o) override { calls << QStringLiteral("putBack ") + o.orderNumber; }
  void takeAgain(const OrderModel& o) override { calls << QStringLiteral("takeAgain ") + o.orderNumber; }
  QStringList calls;
};

// Copies a folder with everything below it.
void copyFolderForRestart(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
    QDir().mkpath(QFileInfo(target).absolutePath());
    ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
  }
}

enum class Path { Store, Pass };
const char* nameOf(Path p) { return p == Path::Store ? "the order store's upload" : "the synchroniser's pass"; }

class OrderDeliveryTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    prepare();
  }
  void again() { fresh(); }
  void prepare() {
    stock = std::make_shared<CountingStock>();
    ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, stock);
  }

  OrdersNotifier& store() {
    auto& s = ref->read(ordersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
    return s;
  }

  // Puts bill INV-n on its way by `path`: the store's createOrder, or the queue,
  // vault and cache as createOrder leaves them, and one pass.
  QJsonObject send(Path path, int n, bool refusedForGood = false) {
    QJsonObject bill = sampleBill(n);
    if (path == Path::Store) {
      // The upload is done once its bill is recorded: the upload's mark ends
      // before the record (and, for an answer without an id, its look-up).
      QSignalSpy recorded(&OrderDelivery::instance(), &OrderDelivery::delivered);
      EXPECT_EQ(store().createOrder(bill), std::nullopt);
      const QString key = bill.value("order_number").toString();
      test::waitUntil([&] { return OrderUploads::instance().inFlight(key); }, 2000);
      EXPECT_TRUE(test::waitUntil([&] { return !OrderUploads::instance().inFlight(key); }));
      // A bill still queued had its answer lost, one refused for good left
      // the queue: nothing is recorded then.
      const auto stillQueued = [&] {
        for (const QJsonValue& v : queue("pending_orders"))
          if (v.toObject().value("order_number").toString() == key) return true;
        return false;
      };
      if (!refusedForGood) EXPECT_TRUE(test::waitUntil([&] { return recorded.count() > 0 || stillQueued(); }));
    } else {
      setQueue("pending_orders", QJsonArray{bill});
      OfflineVaultService::savePendingOrder(bill);
      AppCacheService::saveOrders(QJsonArray{bill});
      store();
      pass();
    }
    return bill;
  }

  // The till restarts first when asked, then the synchroniser runs its flush and one more pass.
  void deliverWaitingBills(bool restartFirst) {
    if (restartFirst) {
      restart();
      prepare();
    }
    flush();
    pass();
  }

  // The next start after a stop, from what the disk held at that moment
  // (copied to `stopped`).
  void restartFrom(const QString& stopped) {
    restart();
    prepare();
    PreferencesStore::setInstance(nullptr);
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    copyFolderForRestart(stopped, dataDir());
    OfflineVaultService::syncWithPreferences(prefs());
  }

  // No request names the id the till made the bill with.
  void expectNoRequestNames(const QJsonValue& localId) {
    const QString id = QString::number(localId.toInteger());
    for (const auto& r : backend().requests()) EXPECT_FALSE(r.path.contains(id)) << r.method.toStdString() << ' ' << r.path.toStdString();
  }

  // Waits for a cancel started while bills travelled to answer and to reach
  // the back end, then lets everything still waiting go out.
  void settleCancel(const OrdersBackend& server, std::optional<QCoro::Task<std::optional<QString>>>& cancel,
                    const QJsonValue& id) {
    ASSERT_TRUE(cancel);
    EXPECT_EQ(test::runTask(std::move(*cancel)), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.statusOf(id) == "Cancelled"; }));
    flush();
    pass();
  }

  // INV-1 (made with `localId`) is on the back end once, cancelled; its stock
  // went back once; nothing waits and no request named its local id.
  void expectStoredOnceCancelled(const OrdersBackend& server, const QJsonValue& localId) {
    EXPECT_EQ(server.copiesOf(localId), 1);
    EXPECT_EQ(server.statusOf(localId), "Cancelled");
    EXPECT_EQ(stock->calls, QStringList{"putBack INV-1"});
    expectNoRequestNames(localId);
    expectNothingLeft();
  }

  // INV-1's cancel was refused for good: it is listed with the back end's
  // words and the bill shows the status the back end kept, its goods taken
  // again; sent again, it is cancelled here and there, its goods put back.
  void expectRefusedCancelUndoneUntilSentAgain(OrdersBackend& server, const QJsonObject& bill,
                                               const std::function<QString()>& statusShown) {
    const QList<NotDelivered> listed = not_delivered::all(kBillChangesNotDelivered);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].reason, "The bill is closed");
    EXPECT_EQ(statusShown(), "Pending");
    EXPECT_EQ(stock->calls, (QStringList{"putBack INV-1", "takeAgain INV-1"}));
    EXPECT_TRUE(queue("pending_order_updates").isEmpty());

    server.refuseChanges = false;
    ASSERT_TRUE(sendBillAgain(*ref, kBillChangesNotDelivered, listed[0].key));
    EXPECT_EQ(statusShown(), "Cancelled");
    flush();
    EXPECT_EQ(server.statusOf(bill.value("id")), "Cancelled");
    EXPECT_EQ(stock->calls, (QStringList{"putBack INV-1", "takeAgain INV-1", "putBack INV-1"}));
    expectNothingLeft();
    EXPECT_TRUE(not_delivered::all().isEmpty());
  }

  // Queue, vault and queued changes all empty.
  void expectNothingLeft() {
    EXPECT_TRUE(queue("pending_orders").isEmpty());
    EXPECT_TRUE(OfflineVaultService::getAllVaultOrders().isEmpty());
    EXPECT_TRUE(queue("pending_order_updates").isEmpty()) << queue("pending_order_updates").size();
  }

  std::shared_ptr<CountingStock> stock;
};

// The back end took the bill, but the disk refused the write that takes it
// out of the queue (full): the bill stays queued and in the vault, and the
// next pass finds it on the back end instead of posting it a second time.
TEST_F(OrderDeliveryTest, ABillTheDiskCouldNotTakeOutOfTheQueueStaysAndIsFoundNotPostedAgain) {
  for (const Path path : {Path::Store, Path::Pass}) {
    SCOPED_TRACE(nameOf(path));
    again();
    OrdersBackend server(backend());
    server.onPost = [](const QJsonObject&) {
      PreferencesStore::setInstance(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
    };
    const QJsonObject bill = send(path, 1);
    EXPECT_EQ(queue("pending_orders").size(), 1);
    EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);

    server.onPost = nullptr;
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
    pass();
    pass();
    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    expectNothingLeft();
  }
}

TEST_F(OrderDeliveryTest, ACancelMadeWhileTheBillTravelsReachesTheBackEndWithTheBillStoredOnce) {
  struct Case {
    Path path;
    bool strict;
  };
  for (const Case c : {Case{Path::Store, false}, Case{Path::Store, true}, Case{Path::Pass, false},
                       Case{Path::Pass, true}}) {
    SCOPED_TRACE(std::string(nameOf(c.path)) + (c.strict ? ", strict back end" : ", lenient back end"));
    again();
    OrdersBackend server(backend());
    server.strict = c.strict;
    std::optional<QCoro::Task<std::optional<QString>>> cancel;
    server.onPost = [&](const QJsonObject& posted) {
      if (!cancel) cancel.emplace(ref->read(ordersProvider).cancelOrder(posted.value("id").toInteger()));
    };
    const QJsonObject bill = send(c.path, 1);
    settleCancel(server, cancel, bill.value("id"));

    EXPECT_EQ(server.posts(), 1);
    expectStoredOnceCancelled(server, bill.value("id"));
  }
}

// A sale's own post is answered while a pass that read the queue before waits
// on its progress report: the pass must go by the queue as it is when it
// reaches the bill, or it posts a bill whose post has already ended.
TEST_F(OrderDeliveryTest, ASaleItsOwnPostDeliveredWhileAPassWaitedIsNotPostedAgainByThePass) {
  struct Case {
    const char* name;
    bool wholeFlush;
    bool renumber;
  };
  for (const Case c : {Case{"a pass", false, false}, Case{"a flush", true, false},
                       Case{"a pass, the back end renumbering", false, true}}) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    server.renumber = c.renumber;
    backend().holdFrom("POST", "/api/orders");
    QJsonObject bill = sampleBill(1);
    EXPECT_EQ(store().createOrder(bill), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return server.posts() == 1; }));
    std::optional<QCoro::Task<void>> running;
    running.emplace(c.wholeFlush ? sync().syncAllOfflineData() : sync().runStep(QStringLiteral("pending_orders")));
    ASSERT_TRUE(test::waitUntil([&] { return !backend().requestsTo("POST", "/api/sync-log").isEmpty(); }));
    backend().release();
    test::runTask(std::move(*running));
    flush();
    pass();

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    expectNothingLeft();
  }
}

// A bill answered without its id, and the look-up for that id lost: the
// cancel made while it travelled waits under the id the till made it with.
// Sent once the back end's id is found and refused there for good, it is
// listed under the id it was sent to, and taken back on the bill the till
// lists by that id; Send again cancels it again.
TEST_F(OrderDeliveryTest, AStatusRefusedUnderTheBackEndsIdIsTakenBackOnTheBillAsListed) {
  OrdersBackend server(backend());
  server.answerIds = false;
  std::optional<QCoro::Task<std::optional<QString>>> cancel;
  qsizetype listReads = 0;
  server.onPost = [&](const QJsonObject& posted) {
    if (cancel) return;
    cancel.emplace(ref->read(ordersProvider).cancelOrder(posted.value("id").toInteger()));
    listReads = backend().requestsTo("GET", "/api/orders").size();
    server.loseLists = true;
  };
  const QJsonObject bill = send(Path::Store, 1);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(test::runTask(std::move(*cancel)), std::nullopt);
  // The look-up for the id has been asked and lost.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/orders").size() > listReads; }));
  test::waitUntil([] { return false; }, 200);
  server.loseLists = false;
  const QString localId = QString::number(bill.value("id").toInteger());
  ASSERT_EQ(queue("pending_order_updates").size(), 1);
  ASSERT_TRUE(queue("pending_order_updates").at(0).toObject().value("path").toString().contains(localId));
  ASSERT_EQ(server.stored().size(), 1);
  const qint64 backEndId = server.stored().at(0).toObject().value("id").toInteger();
  test::runTask(store().fetchOrders());
  const auto statusShown = [&] {
    for (const OrderModel& o : store().state().valueOrNull().value_or(QList<OrderModel>{}))
      if (o.id == backEndId) return o.status;
    return QString("not listed");
  };
  ASSERT_EQ(statusShown(), "Cancelled");
  ASSERT_EQ(stock->calls, QStringList{"putBack INV-1"});

  server.refuseChanges = true;
  flush();
  expectRefusedCancelUndoneUntilSentAgain(server, bill, statusShown);
  expectNoRequestNames(bill.value("id"));
}

// A cancel made while the bill travelled goes right after the back end took
// the bill; refused for good there, it is listed, and the bill shows the
// status the back end kept with its goods taken again, until Send again.
TEST_F(OrderDeliveryTest, ACancelMadeWhileTheBillTravelledAndRefusedThenIsTakenBackUntilSentAgain) {
  for (const Path path : {Path::Store, Path::Pass}) {
    SCOPED_TRACE(nameOf(path));
    again();
    OrdersBackend server(backend());
    server.refuseChanges = true;
    std::optional<QCoro::Task<std::optional<QString>>> cancel;
    server.onPost = [&](const QJsonObject& posted) {
      if (!cancel) cancel.emplace(ref->read(ordersProvider).cancelOrder(posted.value("id").toInteger()));
    };
    QSignalSpy answered(&OrderDelivery::instance(), &OrderDelivery::changeAnswered);
    const QJsonObject bill = send(path, 1);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(test::runTask(std::move(*cancel)), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return answered.count() > 0; }));
    const auto statusShown = [&] {
      for (const OrderModel& o : store().state().valueOrNull().value_or(QList<OrderModel>{}))
        if (o.orderNumber == "INV-1") return o.status;
      return QString("not listed");
    };
    EXPECT_EQ(server.statusOf(bill.value("id")), "Pending");
    expectRefusedCancelUndoneUntilSentAgain(server, bill, statusShown);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
  }
}

// The pass takes the bills it delivered out of the queue together, so a bill
// delivered earlier in the pass may still be queued while the next one
// travels: a cancel made then reaches the back end, and the bill is stored once.
TEST_F(OrderDeliveryTest, ACancelOfABillDeliveredEarlierInThePassReachesTheBackEnd) {
  OrdersBackend server(backend());
  const QJsonObject first = sampleBill(1);
  const QJsonObject second = sampleBill(2);
  setQueue("pending_orders", QJsonArray{first, second});
  OfflineVaultService::savePendingOrder(first);
  OfflineVaultService::savePendingOrder(second);
  AppCacheService::saveOrders(QJsonArray{first, second});
  store();
  std::optional<QCoro::Task<std::optional<QString>>> cancel;
  server.onPost = [&](const QJsonObject& posted) {
    if (!cancel && posted.value("id") == second.value("id"))
      cancel.emplace(ref->read(ordersProvider).cancelOrder(first.value("id").toInteger()));
  };
  pass();
  settleCancel(server, cancel, first.value("id"));

  EXPECT_EQ(server.posts(), 2);
  EXPECT_EQ(server.statusOf(second.value("id")), "Pending");
  expectStoredOnceCancelled(server, first.value("id"));
}

// The till stops while it sends what was changed on a bill during the bill's
// post: the answer to the post has been recorded, the change has not arrived.
// What the disk held at that moment is all the next start has, and the change
// still reaches the back end from it.
TEST_F(OrderDeliveryTest, AChangeMadeWhileTheBillTravelledSurvivesAStopWhileItIsSent) {
  const QString note = QStringLiteral("PHONE:98450|TABLE:T2|EDITED");
  struct Case {
    Path path;
    bool cancel;  // else an edit of the bill's note
  };
  for (const Case c : {Case{Path::Store, true}, Case{Path::Store, false}, Case{Path::Pass, true},
                       Case{Path::Pass, false}}) {
    SCOPED_TRACE(std::string(nameOf(c.path)) + (c.cancel ? ", cancelled" : ", edited"));
    again();
    OrdersBackend server(backend());
    std::optional<QCoro::Task<std::optional<QString>>> change;
    server.onPost = [&](const QJsonObject& posted) {
      if (change) return;
      OrdersNotifier& s = ref->read(ordersProvider);
      const qint64 id = posted.value("id").toInteger();
      change.emplace(c.cancel ? s.cancelOrder(id) : s.updateOrder(id, note, 0, 295.05));
    };
    const QString stopped = QDir(tempDir()).filePath("stopped");
    // From the first change on, nothing the stopped till sends arrives (nor a
    // resend by the network layer).
    server.dropChanges = 1;
    server.onChange = [&](const test::RecordedRequest&) {
      if (QFileInfo::exists(stopped)) return;
      copyFolderForRestart(dataDir(), stopped);
      server.dropChanges = 1000;
    };
    QSignalSpy answered(&OrderDelivery::instance(), &OrderDelivery::changeAnswered);
    const QJsonObject bill = send(c.path, 1);
    ASSERT_TRUE(change);
    EXPECT_EQ(test::runTask(std::move(*change)), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return answered.count() > 0; }));
    ASSERT_TRUE(QFileInfo::exists(stopped)) << "the change was never sent";

    // The next start, from what the disk held when the till stopped.
    server.dropChanges = 0;
    restartFrom(stopped);
    flush();
    pass();

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    if (c.cancel) {
      EXPECT_EQ(server.statusOf(bill.value("id")), "Cancelled");
    } else {
      ASSERT_EQ(server.stored().size(), 1);
      EXPECT_EQ(server.stored().first().toObject().value("special_instructions").toString(), note);
    }
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
  }
}

TEST_F(OrderDeliveryTest, ACancelJustAfterDeliveryGoesToTheBackEndsIdEvenFromAScreenThatHoldsTheOldOne) {
  struct Case {
    Path path;
    bool answerIds;  // else the back end's list tells the id
  };
  for (const Case c : {Case{Path::Store, true}, Case{Path::Store, false}, Case{Path::Pass, true},
                       Case{Path::Pass, false}}) {
    SCOPED_TRACE(std::string(nameOf(c.path)) + (c.answerIds ? ", answer with id" : ", answer without id"));
    again();
    OrdersBackend server(backend());
    server.answerIds = c.answerIds;
    const QJsonObject bill = send(c.path, 1);
    ASSERT_TRUE(queue("pending_orders").isEmpty());

    EXPECT_EQ(test::runTask(store().cancelOrder(bill.value("id").toInteger())), std::nullopt);
    flush();

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.statusOf(bill.value("id")), "Cancelled");
    EXPECT_EQ(stock->calls, QStringList{"putBack INV-1"});
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    test::runTask(store().fetchOrders());
    const auto list = store().state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().status, "Cancelled");
  }
}

// A list read answered before the pass's delete reached the back end still
// lists the bill: merged after the delete went, it must not bring the bill
// back to the list or the cache, where no later answer would sweep it away.
TEST_F(OrderDeliveryTest, ABillTheBackEndTookADeleteOfWhileAListReadWasOutStaysDeleted) {
  OrdersBackend server(backend());
  send(Path::Store, 1);
  ASSERT_EQ(server.stored().size(), 1);
  const qint64 backEndId = server.stored().at(0).toObject().value("id").toInteger();
  test::runTask(store().fetchOrders());
  const auto listed = [&] {
    for (const OrderModel& o : store().state().valueOrNull().value_or(QList<OrderModel>{}))
      if (o.id == backEndId) return true;
    return false;
  };
  const auto cached = [&] {
    for (const QJsonValue& v : AppCacheService::getOrdersList())
      if (v.toObject().value("id").toVariant().toLongLong() == backEndId) return true;
    return false;
  };
  ASSERT_TRUE(listed());
  setQueue("pending_order_updates",
           QJsonArray{QJsonObject{{"method", "DELETE"},
                                  {"path", QStringLiteral("/api/orders/%1").arg(backEndId)},
                                  {"body", QJsonObject()}}});
  // Deleted here, its delete waiting to go: the till lists it no more.
  test::runTask(store().fetchOrders());
  ASSERT_FALSE(listed());

  // The list as it stands now, answered only once the pass has delivered the delete.
  const int reads = backend().requestsTo("GET", "/api/orders").size();
  test::ScriptedResponse before = test::ScriptedResponse::json(server.stored());
  before.delayMs = 2000;
  backend().once("GET", "/api/orders", before);
  auto reading = store().fetchOrders();
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/orders").size() > reads; }));
  flush();
  ASSERT_EQ(server.stored().size(), 0);
  ASSERT_TRUE(queue("pending_order_updates").isEmpty());
  test::runTask(std::move(reading));

  EXPECT_FALSE(listed()) << "the answer read before the delete brought it back";
  EXPECT_FALSE(cached());
  test::runTask(store().fetchOrders());
  EXPECT_FALSE(listed());
}

// Whether or not the back end keeps the post's key, the bill it stored is
// found and not stored again.
TEST_F(OrderDeliveryTest, ABillTheBackEndRenumberedAndWhoseAnswerWasLostIsNotStoredAgain) {
  for (const auto& [path, honoursKeys] : {std::pair{Path::Store, false}, std::pair{Path::Pass, false},
                                          std::pair{Path::Store, true}, std::pair{Path::Pass, true}}) {
    SCOPED_TRACE(std::string(nameOf(path)) + (honoursKeys ? ", a back end keeping keys" : ", a keyless back end"));
    again();
    OrdersBackend server(backend());
    server.honoursKeys = honoursKeys;
    server.renumber = true;
    server.dropAfterStore = 1;
    const QJsonObject bill = send(path, 1);
    EXPECT_EQ(queue("pending_orders").size(), 1);
    // A refresh meanwhile puts the back end's B-101 into the order cache.
    test::runTask(store().fetchOrders());
    flush();
    pass();

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    expectNothingLeft();
    const QJsonObject cached = AppCacheService::getOrdersList().first().toObject();
    EXPECT_EQ(cached.value("order_number").toString(), "B-101");
    EXPECT_EQ(cached.value("id").toInt(), 501);
  }
}

// The answer to the post is lost, the bill is cancelled (and maybe restored)
// while it waits in the queue, and the till may restart before the lookup
// finds the back end's copy: that copy still says Pending, so the status set
// here is sent after the lookup, once, whether or not the back end keeps the
// post's key.
TEST_F(OrderDeliveryTest, AStatusSetAfterTheAnswerWasLostReachesTheCopyTheLookupFinds) {
  struct Case {
    Path path;
    bool restartFirst;
    bool restored;  // restored after the cancel
    bool honoursKeys = false;
  };
  for (const Case c : {Case{Path::Store, false, false}, Case{Path::Store, true, false}, Case{Path::Pass, false, false},
                       Case{Path::Pass, true, false}, Case{Path::Store, false, true}, Case{Path::Store, true, true},
                       Case{Path::Pass, false, true}, Case{Path::Pass, true, true}, Case{Path::Store, true, true, true},
                       Case{Path::Pass, false, false, true}}) {
    SCOPED_TRACE(std::string(nameOf(c.path)) + (c.restartFirst ? ", restarted before the lookup" : "") +
                 (c.restored ? ", restored" : "") + (c.honoursKeys ? ", a back end keeping keys" : ""));
    again();
    OrdersBackend server(backend());
    server.honoursKeys = c.honoursKeys;
    server.renumber = true;
    server.dropAfterStore = 1;
    server.statusByItsRoute = true;
    const QJsonObject bill = send(c.path, 1);
    ASSERT_EQ(queue("pending_orders").size(), 1);
    EXPECT_EQ(test::runTask(store().cancelOrder(bill.value("id").toInteger())), std::nullopt);
    if (c.restored) EXPECT_EQ(test::runTask(store().restoreDeletedOrder(bill.value("id").toInteger())), std::nullopt);
    EXPECT_EQ(stock->calls, c.restored ? QStringList({"putBack INV-1", "takeAgain INV-1"}) : QStringList{"putBack INV-1"});
    deliverWaitingBills(c.restartFirst);

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    EXPECT_EQ(server.statusOf(bill.value("id")), c.restored ? "Completed" : "Cancelled");
    EXPECT_EQ(backend().requestsTo("PUT", "/api/orders/501/status").size(), 1);
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
  }
}

// The answer to the post is lost and the cashier then edits the bill's lines
// and total while it waits in the queue. The back end holds the bill as it
// was posted, so the look-up must know it by that, not by the edited copy:
// else a lenient back end stores it twice and a strict one's "Duplicate
// entry" sets it aside as another bill's.
TEST_F(OrderDeliveryTest, AnEditOfTheTotalAfterTheAnswerWasLostStillFindsTheBillAsPosted) {
  struct Case {
    Path path;
    bool strict;
    bool renumber;
    bool restartFirst;
  };
  const QJsonArray lines{QJsonObject{{"product_id", 3}, {"quantity", 1}, {"price", 120.5}, {"name", "Masala Dosa"}}};
  const QString editedLines = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
  for (const Case c : {Case{Path::Store, false, true, false}, Case{Path::Store, true, false, false},
                       Case{Path::Pass, false, true, true}, Case{Path::Pass, true, false, true},
                       Case{Path::Pass, true, true, false}}) {
    SCOPED_TRACE(std::string(nameOf(c.path)) + (c.strict ? ", strict" : ", lenient") +
                 (c.renumber ? ", renumbering" : "") + (c.restartFirst ? ", restarted before the lookup" : ""));
    again();
    OrdersBackend server(backend());
    server.strict = c.strict;
    server.renumber = c.renumber;
    server.dropAfterStore = 1;
    const QJsonObject bill = send(c.path, 1);
    ASSERT_EQ(queue("pending_orders").size(), 1);
    EXPECT_EQ(test::runTask(store().updateOrder(bill.value("id").toInteger(), "PHONE:98450|TABLE:T2", 0, 126.53,
                                                std::nullopt, editedLines)),
              std::nullopt);
    deliverWaitingBills(c.restartFirst);

    EXPECT_EQ(server.posts(), 1);
    ASSERT_EQ(server.copiesOf(bill.value("id")), 1);
    QJsonObject held;
    for (const QJsonValue& v : server.stored())
      if (v.toObject().value("local_id") == bill.value("id")) held = v.toObject();
    EXPECT_DOUBLE_EQ(held.value("total").toDouble(), 126.53);
    EXPECT_EQ(held.value("items_json").toString(), editedLines);
    EXPECT_FALSE(held.contains(kOrderEarlierCopiesKey));
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    EXPECT_TRUE(not_delivered::all().isEmpty());
  }
}

// The cashier edits the total and lines of a bill the back end holds as it
// was first sent (the post's answer lost, or an answer without the back end's
// id). Until the edit arrives, the bills list shows the bill once, as edited;
// then the edit reaches the back end's copy and the list shows that one.
TEST_F(OrderDeliveryTest, ABillEditedBeforeTheBackEndHasTheEditIsListedOnceAndTheEditArrives) {
  struct Case {
    const char* name;
    Path path;
    bool renumber;
    bool answerLost;  // else the answer names no id and the bill leaves the queue
  };
  const Case cases[] = {
      {"answer lost, the order store's upload", Path::Store, false, true},
      {"answer lost, the synchroniser's pass, renumbered", Path::Pass, true, true},
      {"answer without an id, the order store's upload", Path::Store, false, false},
      {"answer without an id, the synchroniser's pass, renumbered", Path::Pass, true, false},
  };
  const QJsonArray lines{QJsonObject{{"product_id", 3}, {"quantity", 1}, {"price", 120.5}, {"name", "Masala Dosa"}}};
  const QString editedLines = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    server.renumber = c.renumber;
    server.answerIds = false;
    server.dropAfterStore = c.answerLost ? 1 : 0;
    const QJsonObject bill = send(c.path, 1);
    ASSERT_EQ(queue("pending_orders").size(), c.answerLost ? 1 : 0);
    EXPECT_EQ(test::runTask(store().updateOrder(bill.value("id").toInteger(), "PHONE:98450|TABLE:T2", 0, 126.53,
                                                std::nullopt, editedLines)),
              std::nullopt);

    test::runTask(store().fetchOrders());
    auto listed = store().state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_DOUBLE_EQ(listed.first().total, 126.53);

    flush();
    pass();
    EXPECT_EQ(server.posts(), 1);
    ASSERT_EQ(server.stored().size(), 1);
    const QJsonObject held = server.stored().first().toObject();
    EXPECT_DOUBLE_EQ(held.value("total").toDouble(), 126.53);
    EXPECT_EQ(held.value("items_json").toString(), editedLines);
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    test::runTask(store().fetchOrders());
    listed = store().state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, 501);
    EXPECT_DOUBLE_EQ(listed.first().total, 126.53);
  }
}

TEST_F(OrderDeliveryTest, AChangeTheBackEndRefusesIsAnErrorAndMovesNoStock) {
  backend().on("GET", "/api/orders",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 9}, {"order_number", "12"}, {"total", 100},
                                                                   {"status", "Completed"},
                                                                   {"created_at", "2025-05-30 10:00:00"}}}));
  backend().on("PUT", "/api/orders/9/status", test::ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}}));
  const auto answer = test::runTask(store().cancelOrder(9));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->startsWith("Failed to cancel order: ")) << answer->toStdString();
  EXPECT_TRUE(stock->calls.isEmpty());
  EXPECT_TRUE(queue("pending_order_updates").isEmpty());
}

// An edit of a delivered bill counts as saved only once the back end took it
// or it waits, stored, to be sent; a refusal or a failing disk is an error.
TEST_F(OrderDeliveryTest, AnEditIsSavedOnlyOnceTheBackEndHasItOrItWaitsOnDisk) {
  struct Case {
    const char* name;
    test::ScriptedResponse answer;
    bool diskFails;
    bool saved;
    int waiting;  // changes queued when updateOrder returns
    bool sent;    // an edit that cannot be stored to wait is not sent either
  };
  const Case cases[] = {
      {"the back end takes it", test::ScriptedResponse::json(200, QJsonObject{{"id", 9}}), false, true, 0, true},
      {"the back end refuses it", test::ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}}), false,
       false, 0, true},
      {"no answer: it waits on disk", test::ScriptedResponse::dropped(), false, true, 1, true},
      {"the disk fails", test::ScriptedResponse::dropped(), true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    backend().on("PUT", "/api/orders/9", c.answer);
    store();
    if (c.diskFails) PreferencesStore::setInstance(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
    const auto answer = test::runTask(store().updateOrder(9, QStringLiteral("EDITED"), 0, 100));
    EXPECT_EQ(!answer, c.saved) << (answer ? answer->toStdString() : "saved");
    EXPECT_EQ(!backend().requestsTo("PUT", "/api/orders/9").isEmpty(), c.sent);
    EXPECT_EQ(queue("pending_order_updates").size(), c.waiting);
    store();
  }
}

// An edit of a bill the back end holds waits on disk before it goes out. A
// till stopped while it travels sends it after the next start, once; one the
// back end refuses is an error and the till shows the bill as the back end
// keeps it; one met by "signed out" waits for the next sign-in.
TEST_F(OrderDeliveryTest, AnEditIsOnDiskBeforeItGoesAndARefusedOneIsNotShown) {
  const QString note = QStringLiteral("PHONE:98450|TABLE:T2|EDITED");
  const QString path = QStringLiteral("/api/orders/501");
  enum class Answer { Taken, StoredAnswerLost, None, Refused, SignedOut };
  struct Case {
    const char* name;
    Answer answer;
    bool stops;  // the till stops while the edit travels
    std::optional<QString> said;
    bool byMadeId = false;  // named by a screen opened before the bill was delivered
  };
  const Case cases[] = {
      {"taken", Answer::Taken, false, std::nullopt},
      {"taken, named by the id the bill was made with", Answer::Taken, false, std::nullopt, true},
      {"stored, its answer lost, the till stopped", Answer::StoredAnswerLost, true, std::nullopt},
      {"no answer, the till stopped", Answer::None, true, std::nullopt},
      {"refused", Answer::Refused, false, QStringLiteral("Failed to update order: Day is closed")},
      {"signed out", Answer::SignedOut, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    const QJsonObject bill = send(Path::Store, 1);
    ASSERT_TRUE(queue("pending_orders").isEmpty());
    const QJsonObject kept = server.stored().first().toObject();
    // Once the stopped till's edit went out, none of its requests arrive.
    if (c.answer == Answer::StoredAnswerLost) server.dropChangeAnswers = 1000;
    if (c.answer == Answer::None) server.dropChanges = 1000;
    if (c.answer == Answer::Refused) {
      backend().once("PUT", path, test::ScriptedResponse::json(422, QJsonObject{{"error", "Day is closed"}}));
      // No list from the back end puts its copy over the till's.
      backend().on("GET", "/api/orders", test::ScriptedResponse::dropped());
    }
    if (c.answer == Answer::SignedOut)
      backend().on("PUT", path, test::ScriptedResponse::json(401, QJsonObject{{"error", "Unauthenticated"}}));
    const QString stopped = QDir(tempDir()).filePath("stopped");
    QJsonArray waitingAsItWent;
    bool went = false;
    const auto onArrival = [&] {
      if (std::exchange(went, true)) return;
      waitingAsItWent = queue("pending_order_updates");
      if (c.stops) copyFolderForRestart(dataDir(), stopped);
    };
    server.onChange = [&](const test::RecordedRequest&) { onArrival(); };
    // Scripted answers bypass the back end's own handler.
    QObject::connect(&backend(), &test::FakeBackend::requestReceived, &backend(), [&] {
      if (backend().requestsTo("PUT", path).size() == 1) onArrival();
    });

    const qint64 named = c.byMadeId ? bill.value("id").toInteger() : 501;
    EXPECT_EQ(test::runTask(store().updateOrder(named, note, 0, 295.05)), c.said);
    ASSERT_TRUE(went) << "the edit never went out";
    ASSERT_EQ(waitingAsItWent.size(), 1) << "the edit was not on disk when it went out";
    EXPECT_EQ(waitingAsItWent.first().toObject().value("path").toString(), path);

    expectNoRequestNames(bill.value("id"));

    const auto shown = [&] {
      test::runTask(store().fetchOrders());
      const auto list = store().state().valueOrNull().value_or(QList<OrderModel>{});
      EXPECT_EQ(list.size(), 1);
      return list.isEmpty() ? QString() : list.first().specialInstructions.value_or(QString());
    };
    if (c.answer == Answer::Refused) {
      EXPECT_EQ(shown(), kept.value("special_instructions").toString());
      EXPECT_EQ(AppCacheService::getOrdersList().first().toObject().value("special_instructions").toString(),
                kept.value("special_instructions").toString());
      EXPECT_EQ(server.stored().first().toObject().value("special_instructions").toString(),
                kept.value("special_instructions").toString());
      EXPECT_TRUE(not_delivered::all().isEmpty());
      expectNothingLeft();
      continue;
    }
    EXPECT_EQ(shown(), note);
    if (c.answer == Answer::SignedOut) {
      flush();
      EXPECT_EQ(queue("pending_order_updates").size(), 1) << "held while signed out, not lost";
      backend().off("PUT", path);
    }
    if (c.stops) {
      server.dropChanges = server.dropChangeAnswers = 0;
      restartFrom(stopped);
    }
    const qsizetype before = backend().requestsTo("PUT", path).size();
    flush();
    flush();
    EXPECT_EQ(backend().requestsTo("PUT", path).size(), before + (c.answer == Answer::Taken ? 0 : 1));
    EXPECT_EQ(server.stored().first().toObject().value("special_instructions").toString(), note);
    EXPECT_EQ(shown(), note);
    expectNothingLeft();
  }
}

// A bill edited again at the checkout goes, as its whole map, to the bill the
// back end knows: a queued bill carries it in its queued copy and its one
// post; a delivered one gets it under its back-end id, on disk before it goes.
// The status the back end's answer lacks goes by the status step: refused,
// the cashier hears it and the till shows the back end's status; unanswered,
// it waits on disk and arrives after a restart.
TEST_F(OrderDeliveryTest, ABillEditedAgainAtTheCheckoutReachesTheBillTheBackEndKnows) {
  const QString note = QStringLiteral("PHONE:98450|TABLE:T2|EDITED");
  const QString path = QStringLiteral("/api/orders/501");
  enum class Answer { Taken, EditAnswerLost, StatusRefused, StatusUnanswered };
  struct Case {
    const char* name;
    bool queued;    // the bill has not reached the back end yet
    bool byMadeId;  // named by the id the bill was made with
    Answer answer;
    QString wanted;  // the status the edited map names
    std::optional<QString> said;
  };
  const Case cases[] = {
      {"still queued", true, true, Answer::Taken, "Completed", std::nullopt},
      {"delivered", false, false, Answer::Taken, "Completed", std::nullopt},
      {"delivered, named by the id it was made with", false, true, Answer::Taken, "Completed", std::nullopt},
      {"the edit's answer lost, the till stopped", false, false, Answer::EditAnswerLost, "Pending", std::nullopt},
      {"the status refused", false, false, Answer::StatusRefused, "Completed",
       QStringLiteral("Failed to update order: Day is closed")},
      {"the status unanswered, the till stopped", false, false, Answer::StatusUnanswered, "Completed",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    server.statusByItsRoute = true;
    QJsonObject bill = sampleBill(1);
    if (c.queued) {
      // Made while the back end could not be reached: only this till holds it.
      setQueue("pending_orders", QJsonArray{bill});
      OfflineVaultService::savePendingOrder(bill);
      AppCacheService::saveOrders(QJsonArray{bill});
      store();
    } else {
      bill = send(Path::Store, 1);
      ASSERT_TRUE(queue("pending_orders").isEmpty());
    }
    QJsonObject edited = bill;
    edited.insert("customer_name", "Ravi");
    edited.insert("special_instructions", note);
    edited.insert("total", 321.5);
    edited.insert("status", c.wanted);

    const QString stopped = QDir(tempDir()).filePath("stopped");
    const bool stops = c.answer == Answer::EditAnswerLost || c.answer == Answer::StatusUnanswered;
    QJsonArray waitingAsItWent;
    // From the lost answer on, nothing the stopped till sends arrives.
    server.onChange = [&](const test::RecordedRequest& r) {
      const bool status = r.path.endsWith("/status");
      if (!status && waitingAsItWent.isEmpty()) waitingAsItWent = queue("pending_order_updates");
      if (QFileInfo::exists(stopped)) return;
      if (c.answer == Answer::EditAnswerLost && !status) {
        copyFolderForRestart(dataDir(), stopped);
        server.dropChangeAnswers = 1000;
      }
      if (c.answer == Answer::StatusUnanswered && status) {
        copyFolderForRestart(dataDir(), stopped);
        server.dropChanges = 1000;
      }
    };
    if (c.answer == Answer::StatusRefused)
      backend().once("PUT", path + "/status", test::ScriptedResponse::json(422, QJsonObject{{"error", "Day is closed"}}));

    const qint64 named = c.byMadeId ? bill.value("id").toInteger() : 501;
    EXPECT_EQ(test::runTask(store().updateFullOrder(named, edited)), c.said);
    const QString kept = c.answer == Answer::StatusRefused ? QStringLiteral("Pending") : c.wanted;
    if (c.queued) {
      EXPECT_EQ(server.posts(), 0);
      ASSERT_EQ(queue("pending_orders").size(), 1);
      const QJsonObject waiting = queue("pending_orders").first().toObject();
      EXPECT_EQ(waiting.value("id"), bill.value("id"));
      EXPECT_EQ(waiting.value("special_instructions").toString(), note);
      EXPECT_EQ(waiting.value("status").toString(), c.wanted);
      const QList<QJsonObject> vault = OfflineVaultService::getAllVaultOrders();
      ASSERT_EQ(vault.size(), 1);
      EXPECT_EQ(vault.first().value("special_instructions").toString(), note);
    } else {
      ASSERT_EQ(waitingAsItWent.size(), 1) << "the edit was not on disk when it went out";
      EXPECT_EQ(waitingAsItWent.first().toObject().value("path").toString(), path);
      const auto listed = store().state().valueOrNull().value_or(QList<OrderModel>{});
      ASSERT_EQ(listed.size(), 1);
      EXPECT_EQ(listed.first().status, kept);
      EXPECT_EQ(AppCacheService::getOrdersList().first().toObject().value("status").toString(), kept);
    }

    if (stops) {
      ASSERT_TRUE(QFileInfo::exists(stopped));
      server.dropChanges = server.dropChangeAnswers = 0;
      restartFrom(stopped);
    }
    flush();
    flush();
    EXPECT_EQ(server.posts(), 1);
    ASSERT_EQ(server.stored().size(), 1);
    const QJsonObject held = server.stored().first().toObject();
    EXPECT_EQ(held.value("special_instructions").toString(), note);
    EXPECT_EQ(held.value("customer_name").toString(), "Ravi");
    EXPECT_DOUBLE_EQ(held.value("total").toDouble(), 321.5);
    EXPECT_EQ(held.value("status").toString(), kept);
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    test::runTask(store().fetchOrders());
    const auto listed = store().state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, 501);
    EXPECT_EQ(listed.first().status, kept);
    EXPECT_EQ(listed.first().specialInstructions.value_or(QString()), note);
  }
}

// A whole-bill edit that changes the status of a bill the back end may hold
// under an id the till has not learnt yet: the status travels with the bill's
// queued copy or waits on disk, and still reaches a back end whose whole-bill
// PUT passes a status over, with the bill stored once.
TEST_F(OrderDeliveryTest, AStatusAWholeBillEditGivesABillOnItsWayReachesTheBackEnd) {
  const QString note = QStringLiteral("PHONE:98450|TABLE:T2|EDITED");
  const QString wanted = QStringLiteral("Cancelled");
  enum class When { WhileItIsPosted, AfterItsAnswerWasLost, BeforeItsIdIsKnown, WhileTheEditIsUnanswered };
  struct Case {
    const char* name;
    Path path;
    When when;
    bool restartFirst;  // the till restarts before the waiting changes go
  };
  const Case cases[] = {
      {"while the store's upload posts it", Path::Store, When::WhileItIsPosted, false},
      {"while the pass posts it", Path::Pass, When::WhileItIsPosted, false},
      {"after its answer was lost", Path::Store, When::AfterItsAnswerWasLost, false},
      {"after its answer was lost, restarted", Path::Pass, When::AfterItsAnswerWasLost, true},
      {"delivered, its answer without an id", Path::Pass, When::BeforeItsIdIsKnown, false},
      {"delivered, its answer without an id, restarted", Path::Pass, When::BeforeItsIdIsKnown, true},
      {"delivered, the edit unanswered, restarted", Path::Store, When::WhileTheEditIsUnanswered, true},
  };
  const auto editOf = [&](QJsonObject bill) {
    bill.insert("special_instructions", note);
    bill.insert("status", wanted);
    return bill;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    server.statusByItsRoute = true;
    server.answerIds = c.when != When::BeforeItsIdIsKnown;
    if (c.when == When::AfterItsAnswerWasLost) server.dropAfterStore = 1;
    std::optional<QCoro::Task<std::optional<QString>>> edit;
    if (c.when == When::WhileItIsPosted)
      server.onPost = [&](const QJsonObject& posted) {
        if (!edit) edit.emplace(ref->read(ordersProvider).updateFullOrder(posted.value("id").toInteger(), editOf(posted)));
      };
    const QJsonObject bill = send(c.path, 1);
    if (c.when == When::WhileTheEditIsUnanswered) server.dropChanges = 1000;
    if (!edit) edit.emplace(store().updateFullOrder(bill.value("id").toInteger(), editOf(bill)));
    EXPECT_EQ(test::runTask(std::move(*edit)), std::nullopt);
    server.dropChanges = 0;
    deliverWaitingBills(c.restartFirst);
    flush();

    EXPECT_EQ(server.posts(), 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), 1);
    EXPECT_EQ(server.statusOf(bill.value("id")), wanted);
    ASSERT_EQ(server.stored().size(), 1);
    EXPECT_EQ(server.stored().first().toObject().value("special_instructions").toString(), note);
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    test::runTask(store().fetchOrders());
    const auto listed = store().state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().status, wanted);
  }
}

// A bill deleted for good never has a delete sent under the id it was made
// with, nor is it posted after the delete: one the back end never got goes
// with no request; one posted and not answered, whose answer was lost, or
// left queued by an earlier run is deleted under the id the back end gives it
// (or dropped when the back end turns out not to hold it); a delivered one
// under its back-end id. The back end ends with no copy.
TEST_F(OrderDeliveryTest, ABillDeletedForGoodIsDeletedUnderTheBackEndsIdOrNowhere) {
  enum class When { OnlyHere, WhileItIsPosted, AfterItsAnswerWasLost, AfterItsPostWasLost, AfterItsPostWasAnswered };
  enum class Restart { Never, BeforeTheDelete, AfterTheDelete };
  enum class Answer { Stored, StoredWithoutItsId, RefusedForGood };
  struct Case {
    const char* name;
    Path path;
    When when;
    Restart restart = Restart::Never;
    Answer answer = Answer::Stored;
    bool alreadyGone = false;  // the back end answers the delete 404: deleted already
    bool byBackEndId = false;  // named by the id the back end gave it, else the one it was made with
  };
  const Case cases[] = {
      {"left queued by an earlier run, never posted", Path::Pass, When::OnlyHere},
      {"while the store's upload posts it", Path::Store, When::WhileItIsPosted},
      {"while the pass posts it", Path::Pass, When::WhileItIsPosted},
      {"while the store's upload posts it, answered without its id", Path::Store, When::WhileItIsPosted,
       Restart::Never, Answer::StoredWithoutItsId},
      {"while the pass posts it, answered without its id", Path::Pass, When::WhileItIsPosted, Restart::Never,
       Answer::StoredWithoutItsId},
      {"while the store's upload posts it, refused for good", Path::Store, When::WhileItIsPosted, Restart::Never,
       Answer::RefusedForGood},
      {"while the pass posts it, refused for good", Path::Pass, When::WhileItIsPosted, Restart::Never,
       Answer::RefusedForGood},
      {"after its answer was lost", Path::Store, When::AfterItsAnswerWasLost},
      {"after its answer was lost, restarted", Path::Pass, When::AfterItsAnswerWasLost, Restart::AfterTheDelete},
      {"after its answer was lost and a restart", Path::Store, When::AfterItsAnswerWasLost, Restart::BeforeTheDelete},
      {"after its answer was lost and a restart, by the pass", Path::Pass, When::AfterItsAnswerWasLost,
       Restart::BeforeTheDelete},
      {"after its answer was lost, deleted there already", Path::Pass, When::AfterItsAnswerWasLost, Restart::Never,
       Answer::Stored, true},
      {"after its post was lost before the back end stored it", Path::Store, When::AfterItsPostWasLost},
      {"after its post was lost before the back end stored it, restarted", Path::Pass, When::AfterItsPostWasLost,
       Restart::BeforeTheDelete},
      {"delivered", Path::Store, When::AfterItsPostWasAnswered, Restart::Never, Answer::Stored, false, true},
      {"delivered, named by the id it was made with", Path::Pass, When::AfterItsPostWasAnswered},
      {"refused for good by the store's upload", Path::Store, When::AfterItsPostWasAnswered, Restart::Never,
       Answer::RefusedForGood},
      {"refused for good by the pass", Path::Pass, When::AfterItsPostWasAnswered, Restart::Never,
       Answer::RefusedForGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    OrdersBackend server(backend());
    if (c.when == When::AfterItsAnswerWasLost) server.dropAfterStore = 1;
    if (c.when == When::AfterItsPostWasLost) server.dropPosts = 1;
    server.answerIds = c.answer != Answer::StoredWithoutItsId;
    if (c.answer == Answer::RefusedForGood) server.refusePosts = 1;
    if (c.alreadyGone)
      backend().once("DELETE", "/api/orders/501", test::ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}}));
    std::optional<QCoro::Task<std::optional<QString>>> removal;
    if (c.when == When::WhileItIsPosted)
      server.onPost = [&](const QJsonObject& posted) {
        if (!removal) removal.emplace(ref->read(ordersProvider).hardDeleteOrder(posted.value("id").toInteger()));
      };
    QJsonObject bill = sampleBill(1);
    if (c.when == When::OnlyHere) {
      setQueue("pending_orders", QJsonArray{bill});
      OfflineVaultService::savePendingOrder(bill);
      AppCacheService::saveOrders(QJsonArray{bill});
      store();
    } else {
      bill = send(c.path, 1, c.answer == Answer::RefusedForGood);
    }
    if (c.restart == Restart::BeforeTheDelete) {
      restart();
      prepare();
    }
    if (!removal) removal.emplace(store().hardDeleteOrder(c.byBackEndId ? 501 : bill.value("id").toInteger()));
    EXPECT_EQ(test::runTask(std::move(*removal)), std::nullopt);
    EXPECT_EQ(stock->calls, QStringList{"putBack INV-1"});
    // Gone from the list at once, though the bill may wait queued for its id.
    test::runTask(store().fetchOrders());
    EXPECT_TRUE(store().state().valueOrNull().value_or(QList<OrderModel>{}).isEmpty());
    deliverWaitingBills(c.restart == Restart::AfterTheDelete);
    flush();

    const bool stored = c.when != When::OnlyHere && c.when != When::AfterItsPostWasLost &&
                        c.answer != Answer::RefusedForGood;
    EXPECT_EQ(server.posts(), c.when == When::OnlyHere ? 0 : 1);
    EXPECT_EQ(server.copiesOf(bill.value("id")), c.alreadyGone ? 1 : 0);
    EXPECT_EQ(backend().requestsTo("DELETE", "/api/orders/501").size(), stored ? 1 : 0);
    expectNoRequestNames(bill.value("id"));
    expectNothingLeft();
    EXPECT_TRUE(not_delivered::all().isEmpty());
    if (c.alreadyGone) continue;
    test::runTask(store().fetchOrders());
    EXPECT_TRUE(store().state().valueOrNull().value_or(QList<OrderModel>{}).isEmpty());
  }
}

// Two tills can make a bill in the same millisecond: the key a bill is posted
// under carries the till's number with its id, so a back end taking each key
// once keeps both. A bill made before keys carried the till keeps its id
// alone, the key it may already be stored under.
TEST_F(OrderDeliveryTest, EveryPostOfABillCarriesAKeyNoOtherTillsBillOfTheSameMomentShares) {
  const qint64 made = 1700000000001;  // sampleBill(1)'s id
  struct Case {
    const char* name;
    const char* till;
    qint64 keysSince;
    QByteArray key;
  };
  const Case cases[] = {
      {"a bill made once keys carried the till", "5001", made, "5001-1700000000001"},
      {"another till's bill of the same millisecond", "6002", made - 1, "6002-1700000000001"},
      {"a bill made before", "5001", made + 1, "1700000000001"},
  };
  for (const Case& c : cases)
    for (const Path path : {Path::Store, Path::Pass}) {
      SCOPED_TRACE(std::string(c.name) + ", " + nameOf(path));
      again();
      prefs().setString("device_hold_till_id", c.till);
      prefs().setMany(QJsonObject{{kBillKeysSinceKey, c.keysSince}});
      OrdersBackend server(backend());
      const QJsonObject bill = send(path, 1);
      ASSERT_EQ(bill.value("id").toInteger(), made);
      const auto posts = backend().requestsTo("POST", "/api/orders");
      ASSERT_EQ(posts.size(), 1);
      EXPECT_EQ(posts.first().header("Idempotency-Key"), c.key);
    }
}

// One table of copies: which pairs are one bill.
TEST(OrderIdentity, CopiesAreOneBillByNumberTotalAndTimeAndARenumberedOneByTimeAndLines) {
  const QJsonObject bill = sampleBill(1);
  auto with = [&](std::initializer_list<std::pair<const char*, QJsonValue>> changes) {
    QJsonObject o = bill;
    o.insert("id", 501);
    for (const auto& [k, v] : changes) o.insert(k, v);
    return o;
  };
  struct Case {
    const char* name;
    QJsonObject remote;
    bool same;
  };
  const Case cases[] = {
      {"the same number, total and second", with({}), true},
      {"the same number and lines at another time (another till's)", with({{"created_at", "2025-05-30 10:00:00"}}), false},
      {"the same number and time, total within 0.01", with({{"total", "295.0550"}}), true},
      {"the same number, another total", with({{"total", 300}}), false},
      {"the same number and total only", with({{"created_at", "2025-05-30 10:00:00"}, {"items_json", "[]"}}), false},
      {"renumbered, same total, second and lines", with({{"order_number", "B-101"}, {"created_at", "2025-05-30T09:15:42.000Z"}}), true},
      {"renumbered, another second", with({{"order_number", "B-101"}, {"created_at", "2025-05-30 09:15:43"}}), false},
      {"renumbered, other lines", with({{"order_number", "B-101"}, {"items_json", "[]"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSameBill(bill, c.remote), c.same);
  }
  // A blank number matches nothing: two blank bills need time and lines alike.
  QJsonObject blank = bill;
  blank.insert("order_number", " ");
  EXPECT_FALSE(isSameBill(blank, with({{"order_number", ""}, {"items_json", "[]"}})));
  EXPECT_TRUE(isSameBill(blank, with({{"order_number", ""}})));
  // One back-end order answers for one bill only; its own number first.
  const QJsonArray server{with({{"order_number", "B-101"}}), with({})};
  EXPECT_EQ(findOnServer(server, bill), 1);
  EXPECT_EQ(findOnServer(server, bill, {1}), 0);
  EXPECT_EQ(findOnServer(server, bill, {0, 1}), std::nullopt);
  // A copy under a number this till gave out belongs to that bill, however alike.
  EXPECT_EQ(findOnServer(server, bill, {1}, {"B-101"}), std::nullopt);
}

}  // namespace
}  // namespace tallimor
