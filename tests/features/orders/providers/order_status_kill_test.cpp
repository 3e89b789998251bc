// A till killed while it cancels bills the back end holds, the back end taking
// some cancels and answering others "busy" only after a while: after the next
// start every bill the till shows cancelled is cancelled on the back end or has
// its cancel waiting to be sent, and after a drain both sides agree on every
// bill, and the back end's stock holds the goods of each cancelled bill once.
#include "app/startup.h"
#include "core/network/sync_service.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/keyed_creations.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kStatusChildVar = "TALLIMOR_ORDER_STATUS_KILL_CHILD";
constexpr int kCancelsPerRound = 100;
constexpr qint64 kStartCakes = 100000;
constexpr qint64 kCakesPerBill = 2;

qint64 cancelKillBillId(int n) { return 1000 + n; }

// The child's side: cancels each bill of its round in turn, printing the
// number of each bill whose cancel returned.
TEST(OrderStatusKillChild, CancelsBillsUntilKilled) {
  const auto first = test::killChildStart(kStatusChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& orders = ref.read(ordersProvider);
  const bool loaded = test::waitUntil(
      [&] { return orders.state().hasData() && !orders.state().valueOrNull()->isEmpty() && !orders.isFetching(); },
      20000);
  if (!loaded) _exit(5);
  const int from = *first;
  for (int n = from; n < from + kCancelsPerRound; ++n) {
    if (test::runTask(orders.cancelOrder(cancelKillBillId(n)))) _exit(4);
    test::reportStep(n);
  }
  _exit(0);
}

// The round's bills as the back end keeps them. A cancel it takes is stored
// at once and answered late; one it cannot take now is answered 503 late, so
// a kill often lands while either is on its way. Each bill sold two cakes; a
// late catalogue keeps the till's stock moves waiting when the kill comes.
class StatusKillShop {
 public:
  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/products") {
      test::ScriptedResponse list = test::ScriptedResponse::json(QJsonArray{QJsonObject{
          {"id", 1}, {"name", "Cake"}, {"price", 20}, {"stock_available", cakes}, {"auto_update_stock", 1}}});
      list.delayMs = catalogueLateMs;
      return list;
    }
    if (r.method == "PUT" && r.path == "/api/products/1") {
      // A count's key seen again changes nothing.
      if (stockKeys.seenBefore(r)) return test::SeenKeys::replayed(test::ScriptedResponse::json(r.json()));
      cakes = r.json().toObject().value("stock_available").toInteger();
      return test::ScriptedResponse::json(r.json());
    }
    if (r.method == "GET" && r.path == "/api/orders") {
      QJsonArray list;
      for (int n = from; n < from + kCancelsPerRound; ++n) list.append(bill(n));
      return test::ScriptedResponse::json(list);
    }
    if (r.method == "PUT" && r.path.startsWith("/api/orders/") && r.path.endsWith("/status")) {
      const qint64 id = r.path.section('/', 3, 3).toLongLong();
      if (!takesAll && QRandomGenerator::global()->bounded(2) == 0) {
        test::ScriptedResponse busy = test::ScriptedResponse::json(503, QJsonObject{{"error", "Busy"}});
        busy.delayMs = 40;
        return busy;
      }
      status.insert(id, r.json().toObject().value("status").toString());
      test::ScriptedResponse late = test::ScriptedResponse::json(bill(int(id - 1000)));
      late.delayMs = takesAll ? 0 : 30;
      return late;
    }
    return test::ScriptedResponse::json(QJsonArray{});
  }
  QJsonObject bill(int n) const {
    return {{"id", cancelKillBillId(n)},
            {"order_number", QStringLiteral("S%1").arg(n)},
            {"total", 40},
            {"status", status.value(cancelKillBillId(n), "Completed")},
            {"items_json", QStringLiteral(R"([{"name":"Cake","quantity":%1,"price":20}])").arg(kCakesPerBill)},
            // Each round's bills are newer than the last's, so the cache keeps them.
            {"created_at", QStringLiteral("2025-05-30 08:%1:00").arg(n / kCancelsPerRound, 2, 10, QLatin1Char('0'))}};
  }

  qint64 cancelled() const {
    qint64 n = 0;
    for (const QString& s : status) n += s == "Cancelled" ? 1 : 0;
    return n;
  }

  int from = 0;
  bool takesAll = false;
  QHash<qint64, QString> status;
  qint64 cakes = kStartCakes;
  int catalogueLateMs = 0;
  test::SeenKeys stockKeys;
};

class OrderStatusKillTest : public test::AppTest {};

TEST_F(OrderStatusKillTest, ACancelCutOffByAKillIsEitherWaitingToBeSentOrNotShownAtAll) {
  test::FakeBackend backend;
  StatusKillShop shop;
  backend.setFallback([&](const test::RecordedRequest& r) { return shop.answer(r); });
  test::KillHarness kills("OrderStatusKillChild.*", kStatusChildVar, dataDir(), backend);
  constexpr int kRounds = 8;
  int notTakenYet = 0;  // cancels the till shows that the back end had not taken at the restart
  for (int round = 0; round < kRounds; ++round) {
    shop.from = round * kCancelsPerRound;
    shop.takesAll = false;
    shop.catalogueLateMs = round % 2 == 1 ? 60000 : 0;
    ASSERT_TRUE(kills.run({.first = shop.from, .pauseBelowMs = 80})) << "round " << round;
    shop.catalogueLateMs = 0;

    // The next start, as main runs it.
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    const auto prefs = test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
    ASSERT_TRUE(prefs) << "round " << round;
    QHash<qint64, QString> shown;
    for (const QJsonValue& v : AppCacheService::getOrdersList())
      shown.insert(v.toObject().value("id").toInteger(), v.toObject().value("status").toString());
    QSet<qint64> waiting;
    for (const QJsonValue& v : QJsonDocument::fromJson(prefs->getString("pending_order_updates", "[]").toUtf8()).array())
      if (v.toObject().value("body").toObject().value("status").toString() == "Cancelled")
        waiting.insert(v.toObject().value("path").toString().section('/', 3, 3).toLongLong());
    // What the till lists: the cached copy with the changes still waiting laid over it.
    const auto listsCancelled = [&](qint64 id) { return shown.value(id) == "Cancelled" || waiting.contains(id); };
    for (int n = shop.from; n < shop.from + kCancelsPerRound; ++n) {
      const qint64 id = cancelKillBillId(n);
      const bool atBackEnd = shop.status.value(id) == "Cancelled";
      if (shown.value(id) == "Cancelled" && !atBackEnd) {
        ++notTakenYet;
        ASSERT_TRUE(waiting.contains(id))
            << "round " << round << ": bill " << id << " shows cancelled, and nothing will tell the back end";
      }
      ASSERT_TRUE(!atBackEnd || listsCancelled(id))
          << "round " << round << ": the back end cancelled bill " << id << " but the till does not show it";
    }

    // The drain: the back end takes every change and answers at once.
    shop.takesAll = true;
    const auto stockSettled = [] {
      return !PreferencesStore::instance()->contains("pending_stock_effects") && pending_stock::entries().isEmpty();
    };
    {
      test::KillRestart till(backend);
      test::runTask(till.ref().read(syncServiceProvider).runStep(QStringLiteral("pending_order_updates")));
      ASSERT_TRUE(till.flushEnded()) << "round " << round;
      ASSERT_TRUE(till.deliverUntil(
          [&](SyncService& sync) {
            test::runTask(sync.runStep(QStringLiteral("stock")));
            test::waitUntil(stockSettled, 2000);
          },
          stockSettled))
          << "round " << round;
    }
    ASSERT_TRUE(stockSettled()) << "round " << round;
    ASSERT_EQ(shop.cakes, kStartCakes + kCakesPerBill * shop.cancelled())
        << "round " << round << ": the stock of " << shop.cancelled() << " cancelled bills";
    EXPECT_EQ(QJsonDocument::fromJson(PreferencesStore::instance()->getString("pending_order_updates", "[]").toUtf8()).array().size(), 0)
        << "round " << round;
    for (int n = shop.from; n < shop.from + kCancelsPerRound; ++n) {
      const qint64 id = cancelKillBillId(n);
      ASSERT_EQ(shop.status.value(id) == "Cancelled", listsCancelled(id))
          << "round " << round << ": the till and the back end disagree on bill " << id;
    }
  }
  PreferencesStore::setInstance(nullptr);
  // The back end's "busy" leaves some cancels for the synchroniser in every round.
  EXPECT_GT(notTakenYet, 0);
}

}  // namespace
}  // namespace tallimor
