// The order store's two hot paths, on a folder of the real disk:
// - the durable part of creating a bill (queue, vault file, cache), with an
//   empty queue and with 200 bills waiting, against writing the same bytes
//   with the atomic write helper alone;
// - one merge of a full answer (1,000 orders) with 150 cached and 200 queued
//   bills, from the decoded answer to the published list and cache text.
#include "order_files.h"
#include "core/network/api_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/utils/atomic_file.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/orders_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;
using bench::compact;
using bench::readAll;
using bench::SilentResolver;

namespace {

QJsonObject bill(int n, const QString& createdAt = QStringLiteral("2025-05-30 09:15:42")) {
  const QJsonArray items{
      QJsonObject{{"product_id", 3}, {"quantity", 2}, {"price", 120.5}, {"name", "Masala Dosa"}, {"note", "less spicy"}},
      QJsonObject{{"product_id", 9}, {"quantity", 1}, {"price", 40}, {"name", "Filter Coffee"}},
  };
  return QJsonObject{{"id", 1700000000000.0 + n},
                     {"order_number", QStringLiteral("INV-%1").arg(n)},
                     {"customer_name", "Walk-in"},
                     {"subtotal", 281.0},
                     {"gst", 14.05},
                     {"total", 295.05},
                     {"payment_mode", "Cash"},
                     {"special_instructions", "PHONE:98450|TABLE:T2"},
                     {"status", "Pending"},
                     {"created_at", createdAt},
                     {"items", items},
                     {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))}};
}

struct Store {
  bench::OrderFiles files{QStringLiteral("orders_bench_XXXXXX")};
  std::unique_ptr<ProviderContainer> ref;
  QString queueText;
  QByteArray cacheText;

  explicit Store(int queued) {
    QJsonArray queue, cache;
    for (int n = 0; n < queued; ++n) queue.append(bill(n));
    for (int n = 0; n < kOrderCacheLimit; ++n) cache.append(bill(1000 + n));
    queueText = compact(queue);
    cacheText = compact(cache).toUtf8();
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<SilentResolver>());
    ref->read(ordersProvider);
  }
  // The queue and the cache as they stood before the bill.
  void reset() {
    PreferencesStore::instance()->setString(QStringLiteral("pending_orders"), queueText);
    AppCacheService::saveOrdersString(QString::fromUtf8(cacheText));
  }
};

}  // namespace

// state.range(0): bills already waiting in the queue.
static void BM_CreateOrderDurable(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  auto& orders = store.ref->read(ordersProvider);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.reset();
    // The same bill with another time each round, so the vault file is written.
    QJsonObject b = bill(999999, QStringLiteral("2025-05-30 09:%1:00").arg(n++ % 60, 2, 10, QLatin1Char('0')));
    state.ResumeTiming();
    benchmark::DoNotOptimize(orders.createOrder(b));
  }
}
BENCHMARK(BM_CreateOrderDurable)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// The three files createOrder leaves, written with the helper alone.
static void BM_AtomicWriteSameBytes(benchmark::State& state) {
  Store store(static_cast<int>(state.range(0)));
  store.reset();
  QJsonObject b = bill(999999);
  store.ref->read(ordersProvider).createOrder(b);
  const QString prefsPath = AppPaths::preferencesFilePath();
  const QString vaultPath = QDir(*OfflineVaultService::getVaultDirectory()).filePath(OfflineVaultService::fileNameOf(b));
  const QString cachePath = QDir(AppPaths::applicationSupportDir()).filePath("cache/cache_orders.json");
  const QByteArray prefsBytes = readAll(prefsPath), vaultBytes = readAll(vaultPath), cacheBytes = readAll(cachePath);
  if (prefsBytes.isEmpty() || vaultBytes.isEmpty() || cacheBytes.isEmpty()) {
    state.SkipWithError("createOrder left no files");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(atomicWriteFile(prefsPath, prefsBytes));
    benchmark::DoNotOptimize(atomicWriteFile(vaultPath, vaultBytes));
    benchmark::DoNotOptimize(atomicWriteFile(cachePath, cacheBytes));
  }
}
BENCHMARK(BM_AtomicWriteSameBytes)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

namespace {

OrderMergeInput fullAnswer() {
  OrderMergeInput in;
  const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
  auto at = [&](int minutes) { return start.addSecs(60 * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
  for (int n = 0; n < 1000; ++n) {
    QJsonObject m = bill(n, at(n));
    m.insert("id", n + 1);
    in.server.append(m);
  }
  // Cached: the newest back-end orders plus a few local bills not sent yet.
  for (int n = 0; n < kOrderCacheLimit; ++n) {
    QJsonObject m = n < 130 ? in.server.at(999 - n).toObject() : bill(5000 + n, at(2000 + n));
    in.cache.append(m);
  }
  for (int n = 0; n < 200; ++n) in.pending.append(bill(6000 + n, at(3000 + n)));
  return in;
}

QJsonArray decoded(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }

}  // namespace

static void BM_MergeFullAnswer(benchmark::State& state) {
  const OrderMergeInput in = fullAnswer();
  const QString cacheText = compact(in.cache);
  for (auto _ : state) {
    const MergedOrders merged = mergeOrders(in);
    const QString text = compact(cacheListOf(merged));
    benchmark::DoNotOptimize(text == cacheText);
    benchmark::DoNotOptimize(merged.records.size());
  }
}
BENCHMARK(BM_MergeFullAnswer)->Unit(benchmark::kMillisecond);

// As a refresh meets it: every list decoded afresh from its text (no copy
// shares its data with the previous round's) and one bill's status moved.
static void BM_MergeFreshAnswer(benchmark::State& state) {
  OrderMergeInput in = fullAnswer();
  const QString cacheText = compact(in.cache);
  const QString pendingText = compact(in.pending);
  QStringList answers;
  for (const char* status : {"Pending", "Completed"}) {
    QJsonObject moved = in.server.at(500).toObject();
    moved.insert("status", status);
    in.server.replace(500, moved);
    answers << compact(in.server);
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    in.server = decoded(answers.at(round++ % 2));
    in.cache = decoded(cacheText);
    in.pending = decoded(pendingText);
    state.ResumeTiming();
    const MergedOrders merged = mergeOrders(in);
    const QString text = compact(cacheListOf(merged));
    benchmark::DoNotOptimize(text == cacheText);
    benchmark::DoNotOptimize(merged.records.size());
  }
}
BENCHMARK(BM_MergeFreshAnswer)->Unit(benchmark::kMillisecond);
