// A till killed at any moment while it makes bills, with the back end away in
// some rounds and taking bills in others: after start-up's repair every bill
// whose createOrder returned is queued with its vault file or is held by the
// back end, and no file is torn.
#include "app/startup.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/orders_backend.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_ORDERS_KILL_CHILD";

// The child's side: makes bills until it is killed, printing the number of
// each bill whose createOrder has returned.
TEST(OrdersKillChild, MakesBillsUntilKilled) {
  const auto first = test::killChildStart(kChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& store = ref.read(ordersProvider);
  test::stepUntilKilled(*first, [&](int n) {
    QJsonObject bill = test::sampleBill(n);
    return !store.createOrder(bill);
  });
}

class OrdersKillTest : public test::AppTest {
 protected:
  // Start-up after a kill, as main runs it; the preferences it opened.
  std::shared_ptr<PreferencesStore> startAgain() {
    PreferencesStore::setInstance(nullptr);
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    OrderDelivery::instance().resetForTesting();
    return test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
  }
};

TEST_F(OrdersKillTest, KilledTillLosesNoBillWhoseCreateOrderReturned) {
  test::FakeBackend backend;
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/sync-log", test::ScriptedResponse::json(QJsonObject{}));
  QSet<QString> held;  // numbers the back end answered with its own id
  bool accepting = false;
  int nextId = 1;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders" && accepting) {
      held.insert(r.json().toObject().value("order_number").toString());
      return test::ScriptedResponse::json(QJsonObject{{"id", nextId++}});
    }
    return test::ScriptedResponse::dropped();
  });

  test::KillHarness kills("OrdersKillChild.MakesBillsUntilKilled", kChildVar, dataDir(), backend);
  QSet<int> confirmed;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    accepting = round % 2 == 1;
    test::KillRound kill{.first = round * 100000, .atLeast = 1};
    // In a round that takes bills, kill while uploads are going on.
    if (accepting) {
      kill.beforePause = [&] {
        const qsizetype before = held.size();
        test::waitUntil([&] { return held.size() > before; }, 5000);
      };
    }
    ASSERT_TRUE(kills.run(kill)) << "round " << round;
    for (int n : kills.reported()) confirmed.insert(n);

    const auto prefs = startAgain();
    ASSERT_TRUE(prefs) << "round " << round;
    QSet<QString> queued;
    QHash<QString, QString> fileOf;  // number → vault file name
    for (const auto& v : QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array()) {
      queued.insert(OfflineVaultService::queueKey(v.toObject()));
      fileOf.insert(OfflineVaultService::queueKey(v.toObject()), OfflineVaultService::fileNameOf(v.toObject()));
    }
    const QDir vault(dataPath("vault"));
    for (int n : std::as_const(confirmed)) {
      const QString number = QStringLiteral("INV-%1").arg(n);
      const bool safe = held.contains(number) ||
                        (queued.contains(number) && vault.exists(fileOf.value(number)));
      ASSERT_TRUE(safe) << "round " << round << " lost bill " << number.toStdString();
    }
    for (const QString& name : vault.entryList({"*.json"}, QDir::Files)) {
      QJsonParseError err{};
      QJsonDocument::fromJson(readBytes(vault.filePath(name)), &err);
      ASSERT_EQ(err.error, QJsonParseError::NoError) << name.toStdString();
    }
    ASSERT_TRUE(QJsonDocument::fromJson(readBytes(AppPaths::preferencesFilePath())).isObject());
    const QString cache = dataPath("cache/cache_orders.json");
    if (QFile::exists(cache)) ASSERT_TRUE(QJsonDocument::fromJson(readBytes(cache)).isArray()) << "round " << round;
  }
  EXPECT_GE(confirmed.size(), kRounds);
  EXPECT_FALSE(held.isEmpty()) << "no round delivered a bill";
}

const char* const kChangesChildVar = "TALLIMOR_ORDER_CHANGES_KILL_CHILD";
// What the changes child prints besides a bill's number n: -n once bill n's
// cancel returned, kEditedMark + n once its edit returned.
constexpr int kEditedMark = 100000000;
const QString kEditedNote = QStringLiteral("PHONE:98450|TABLE:T2|EDITED");

// A bill of its own second: the back end files every bill under a number of
// its own, and only total, second and lines tell its copies apart then.
QJsonObject billOfItsOwnSecond(int n) {
  QJsonObject bill = test::sampleBill(n);
  bill.insert("created_at", QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(n).toString("yyyy-MM-dd HH:mm:ss"));
  return bill;
}

// The child's side: makes bills and now and then cancels or edits one it made
// before, until it is killed.
TEST(OrdersKillChild, MakesCancelsAndEditsBillsUntilKilled) {
  const auto first = test::killChildStart(kChangesChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& store = ref.read(ordersProvider);
  auto* rng = QRandomGenerator::global();
  QList<std::pair<int, qint64>> open;  // bills neither cancelled nor edited yet: number, id
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int n = *first; std::chrono::steady_clock::now() < deadline; ++n) {
    QJsonObject bill = billOfItsOwnSecond(n);
    if (store.createOrder(bill)) _exit(3);
    test::reportStep(n);
    open.append({n, qint64(bill.value("id").toDouble())});
    QCoreApplication::processEvents();  // uploads go out between bills
    const int pick = int(rng->bounded(4));
    if (pick > 1 || open.size() < 2) continue;
    const auto [number, id] = open.takeAt(int(rng->bounded(int(open.size()))));
    if (pick == 0) {
      if (!test::runTask(store.cancelOrder(id))) test::reportStep(-number);
    } else if (!test::runTask(store.updateOrder(id, kEditedNote, 0, 295.05))) {
      test::reportStep(kEditedMark + number);
    }
  }
  _exit(0);
}

// Bills cancelled and edited while they travel, a back end that files each
// bill under a number of its own, and one answer in ten lost after the back end
// stored the bill: after each kill the repair loses nothing, and after a
// drain the back end holds every bill once, with its last status and edit.
TEST_F(OrdersKillTest, ChangedAndRenumberedBillsAreStoredOnceWithTheirLastChange) {
  test::FakeBackend backend;
  test::OrdersBackend server(backend);
  server.renumber = true;
  bool loseSome = true;
  auto* rng = QRandomGenerator::global();
  server.onPost = [&](const QJsonObject&) {
    if (loseSome && rng->bounded(10) == 0) server.dropAfterStore = 1;
  };
  // Away: no bill reaches the back end and no list comes back.
  const auto setAccepting = [&](bool accepting) {
    for (const char* method : {"GET", "POST"}) {
      if (accepting) backend.off(method, "/api/orders");
      else backend.on(method, "/api/orders", test::ScriptedResponse::dropped());
    }
  };

  test::KillHarness kills("OrdersKillChild.MakesCancelsAndEditsBillsUntilKilled", kChangesChildVar, dataDir(), backend);
  QSet<int> made, cancelled, edited;
  constexpr int kRounds = 12;
  // A kill may come before a round's cancel or edit is done (a loaded machine
  // makes each step slow): more rounds, until both were seen, up to a bound.
  for (int round = 0; round < kRounds || ((cancelled.isEmpty() || edited.isEmpty()) && round < 3 * kRounds);
       ++round) {
    setAccepting(round % 3 != 0);
    ASSERT_TRUE(kills.run({.first = round * 100000, .atLeast = 4, .pauseBelowMs = 80})) << "round " << round;
    for (int n : kills.reported()) {
      if (n < 0) cancelled.insert(-n);
      else if (n >= kEditedMark) edited.insert(n - kEditedMark);
      else made.insert(n);
    }
    ASSERT_TRUE(startAgain()) << "round " << round;
  }

  // The drain: the back end takes everything and answers every time.
  setAccepting(true);
  loseSome = false;
  {
    test::KillRestart till(backend);
    const auto queued = [] {
      const auto prefs = PreferencesStore::instance();
      return QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array().size() +
             QJsonDocument::fromJson(prefs->getString("pending_order_updates", "[]").toUtf8()).array().size();
    };
    ASSERT_TRUE(till.deliverUntil(
        [](SyncService& sync) {
          test::runTask(sync.runStep(QStringLiteral("pending_orders")));
          test::runTask(sync.runStep(QStringLiteral("pending_order_updates")));
        },
        [&] { return queued() == 0; }, 4));
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(not_delivered::all(kBillsNotDelivered).isEmpty());
    EXPECT_TRUE(not_delivered::all(kBillChangesNotDelivered).isEmpty());
  }

  QHash<QString, QJsonObject> byNumber;
  QHash<QString, int> copiesOf;  // the number a bill was posted under → orders stored
  for (const QJsonValue& v : server.stored()) {
    const QString number = v.toObject().value("sent_number").toString();
    byNumber.insert(number, v.toObject());
    copiesOf[number] += 1;
  }
  for (auto it = copiesOf.cbegin(); it != copiesOf.cend(); ++it)
    EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " stored more than once";
  for (int n : std::as_const(made)) {
    const QString number = QStringLiteral("INV-%1").arg(n);
    ASSERT_TRUE(byNumber.contains(number)) << number.toStdString() << " never reached the back end";
    const QJsonObject o = byNumber.value(number);
    if (cancelled.contains(n)) EXPECT_EQ(o.value("status").toString(), "Cancelled") << number.toStdString();
    if (edited.contains(n))
      EXPECT_EQ(o.value("special_instructions").toString(), kEditedNote) << number.toStdString();
  }
  EXPECT_FALSE(cancelled.isEmpty());
  EXPECT_FALSE(edited.isEmpty());
}

const char* const kDeleteChildVar = "TALLIMOR_BILL_DELETE_KILL_CHILD";

// The child's side: deletes for good, one by one, the bills the back end
// lists, printing each delete that returned (taken or refused).
TEST(OrdersKillChild, DeletesBillsUntilKilled) {
  const auto first = test::killChildStart(kDeleteChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& store = ref.read(ordersProvider);
  if (!test::waitUntil([&] { return !store.isFetching() && store.state().hasData(); }, 20000)) _exit(4);
  test::stepUntilKilled(*first, [&](int) {
    const QList<OrderModel> listed = store.state().value();
    if (listed.isEmpty()) return true;
    test::runTask(store.hardDeleteOrder(listed.first().id));
    return true;
  });
}

// Bills deleted for good while the till is killed, with the back end taking a
// delete and losing its answer in some rounds and out of reach in others:
// after a restart and a read of the list, each bill is gone from the back end
// and the till alike, or held by both.
TEST_F(OrdersKillTest, ABillDeletedByAKilledTillIsGoneFromBothOrInBoth) {
  test::FakeBackend backend;
  QJsonArray held;
  for (int id = 1; id <= 400; ++id)
    held.append(QJsonObject{{"id", id}, {"order_number", QStringLiteral("ZT-%1").arg(id, 4, 10, QLatin1Char('0'))},
                            {"total", 100}, {"subtotal", 100}, {"status", "Completed"}, {"payment_mode", "Cash"},
                            {"created_at", "2026-03-10 12:00:00"}});
  bool lossy = false;
  bool away = false;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/orders") return test::ScriptedResponse::json(held);
    static const QRegularExpression one(QStringLiteral("^/api/orders/(\\d+)$"));
    const auto m = one.match(r.path);
    if (r.method != "DELETE" || !m.hasMatch()) return test::ScriptedResponse::json(QJsonObject{});
    if (away) return test::ScriptedResponse::dropped();
    for (qsizetype i = 0; i < held.size(); ++i) {
      if (QString::number(held[i].toObject().value("id").toInteger()) != m.captured(1)) continue;
      held.removeAt(i);
      if (lossy) return test::ScriptedResponse::dropped();
      test::ScriptedResponse ok = test::ScriptedResponse::json(QJsonObject{{"message", "Order deleted"}});
      ok.delayMs = 20;
      return ok;
    }
    return test::ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  });

  test::KillHarness kills("OrdersKillChild.DeletesBillsUntilKilled", kDeleteChildVar, dataDir(), backend);
  constexpr int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    lossy = round % 4 == 1;
    away = round % 4 == 3;
    ASSERT_TRUE(kills.run({.first = round * 100000, .atLeast = 1})) << "round " << round;
    ASSERT_TRUE(startAgain()) << "round " << round;
  }
  ASSERT_LT(held.size(), 400) << "no delete reached the back end";

  lossy = away = false;
  test::KillRestart till(backend);
  auto& store = till.ref().read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !store.isFetching(); }));
  test::runTask(store.fetchOrders());
  QSet<qint64> onBackEnd, onTill, cached;
  for (const QJsonValue& v : std::as_const(held)) onBackEnd.insert(v.toObject().value("id").toInteger());
  for (const OrderModel& o : store.state().value()) onTill.insert(o.id);
  for (const QJsonValue& v : AppCacheService::getOrdersList()) cached.insert(v.toObject().value("id").toInteger());
  EXPECT_EQ(onTill, onBackEnd);
  // The cache keeps only the newest bills the till lists: none the back end lacks.
  EXPECT_EQ(cached.size(), std::min<qsizetype>(onBackEnd.size(), kOrderCacheLimit));
  EXPECT_TRUE(cached.subtract(onBackEnd).isEmpty()) << cached.size() << " cached bills the back end deleted";
}

}  // namespace
}  // namespace tallimor
