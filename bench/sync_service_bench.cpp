// One delivery pass over 200 queued bills against a loopback back end that
// answers at once, beside 200 plain round trips of the same bodies on the
// shared client: what the pass adds to the network cost is its own.
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/orders_provider.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tallimor;

namespace {

// Shared by the three benchmarks of this file, whose names carry the 200. Bills of the shown list
// that are not queued start one above it.
constexpr int kBills = 200;

// The lines add up to the total: 2 x 120.5 + 40 = 281. They are carried twice, as an array and
// again as compact JSON text, so each body is larger than its array alone suggests. The id is a
// double, exact at this size, so neighbouring bills keep distinct ids.
QJsonObject bill(int n) {
  const QJsonArray items{QJsonObject{{"product_id", 3}, {"quantity", 2}, {"price", 120.5}, {"name", "Masala Dosa"}},
                         QJsonObject{{"product_id", 9}, {"quantity", 1}, {"price", 40}, {"name", "Filter Coffee"}}};
  return QJsonObject{{"id", 1700000000000.0 + n},
                     {"order_number", QStringLiteral("INV-%1").arg(n)},
                     {"customer_name", "Walk-in"},
                     {"total", 281.0},
                     {"payment_mode", "Cash"},
                     {"status", "Pending"},
                     {"created_at", "2025-05-30 09:15:42"},
                     {"items", items},
                     {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))}};
}

// A fresh data folder and a back end on loopback that accepts everything at once.
struct Loopback {
  // Has to be built before the container and before the preferences are asked for: the data folder
  // is set first, then the store and both services left by an earlier benchmark are dropped, so
  // nothing carries over between runs.
  Loopback() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
    PreferencesStore::setInstance(nullptr);
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    server.route("/api/orders", QHttpServerRequest::Method::Post,
                 [] { return QHttpServerResponse(QJsonObject{}, QHttpServerResponse::StatusCode::Created); });
    server.route("/api/orders", QHttpServerRequest::Method::Get, [] { return QJsonArray{}; });
    server.route("/api/sync-log", [] { return QJsonObject{}; });
    // Port 0 lets the system pick a free one. The number is known only once the server listens, so
    // the base address is exported last.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    qputenv("TALLIMOR_API_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
  }
  // Declared before the server, so it is destroyed after it: the server stops first, then the
  // folder is removed.
  QTemporaryDir dir;
  QHttpServer server;
};

// Highest number first: INV-200 down to INV-1.
QJsonArray bills() {
  QJsonArray list;
  for (int n = kBills; n >= 1; --n) list.append(bill(n));
  return list;
}

}  // namespace

static void BM_SyncPassOver200Bills(benchmark::State& state) {
  Loopback loopback;
  ProviderContainer ref;
  SyncService& sync = ref.read(syncServiceProvider);
  const QString queued = QString::fromUtf8(QJsonDocument(bills()).toJson(QJsonDocument::Compact));
  auto prefs = PreferencesStore::instance();
  for (auto _ : state) {
    state.PauseTiming();
    // A pass empties the queue, so it is refilled before each one with the clock stopped. Without
    // this, every iteration after the first would time an empty queue.
    prefs->setString(QStringLiteral("pending_orders"), queued);
    state.ResumeTiming();
    // Blocks by running the event loop. The loopback server lives on this same thread, so the time
    // it takes to answer is part of the figure.
    QCoro::waitFor(sync.runStep(QStringLiteral("pending_orders")));
  }
  // Looked at once, after the loop: the refill overwrites what earlier passes left, so this speaks
  // for the last pass only.
  if (!prefs->getString(QStringLiteral("pending_orders"), QString()).startsWith(QLatin1String("[]")))
    state.SkipWithError("the pass left bills behind");
}
BENCHMARK(BM_SyncPassOver200Bills)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same pass while the order store shows the day's list: the 200 queued
// bills among 1,000 more, each renamed there as it is delivered.
static void BM_SyncPassOver200BillsWithTheListShown(benchmark::State& state) {
  Loopback loopback;
  QJsonArray shown = bills();
  // Numbers 201 to 1200, so none collides with a queued bill and the list holds 1,200 in all.
  for (int n = kBills + 1; n <= kBills + 1000; ++n) shown.append(bill(n));
  // Saved before the container exists, so the cache already holds the list when the orders
  // provider is first read.
  AppCacheService::saveOrders(shown);
  ProviderContainer ref;
  OrdersNotifier& orders = ref.read(ordersProvider);
  SyncService& sync = ref.read(syncServiceProvider);
  const QString queued = QString::fromUtf8(QJsonDocument(bills()).toJson(QJsonDocument::Compact));
  auto prefs = PreferencesStore::instance();
  for (auto _ : state) {
    // A fetch still running after the previous pass would otherwise spill into the timed part.
    // Pumping events lets it finish while the clock is stopped.
    state.PauseTiming();
    while (orders.isFetching()) QCoreApplication::processEvents();
    prefs->setString(QStringLiteral("pending_orders"), queued);
    state.ResumeTiming();
    QCoro::waitFor(sync.runStep(QStringLiteral("pending_orders")));
  }
  if (!prefs->getString(QStringLiteral("pending_orders"), QString()).startsWith(QLatin1String("[]")))
    state.SkipWithError("the pass left bills behind");
  // A state without a value counts as an empty list and fails too. The bound is 200 + 1000 = 1200.
  if (orders.state().valueOrNull().value_or(QList<OrderModel>{}).size() < kBills + 1000)
    state.SkipWithError("the list does not show the bills");
}
BENCHMARK(BM_SyncPassOver200BillsWithTheListShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_200PlainRoundTripsOfTheSameBodies(benchmark::State& state) {
  Loopback loopback;
  ProviderContainer ref;
  ApiClient& client = ref.read(apiClientProvider);
  const QJsonArray list = bills();
  for (auto _ : state) {
    for (const QJsonValue& b : list) {
      // Each post waits for its answer before the next one starts, so the round trips never
      // overlap.
      const ApiResponse answer = QCoro::waitFor(client.post(QStringLiteral("/api/orders"), b));
      benchmark::DoNotOptimize(answer.statusCode);
    }
  }
}
BENCHMARK(BM_200PlainRoundTripsOfTheSameBodies)->Unit(benchmark::kMillisecond)->MinTime(2.0);
