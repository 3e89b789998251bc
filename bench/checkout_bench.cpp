// The cashier's press to the saved hand-over of an offline bill, on a folder of
// the real disk, with 1,000 back-end orders in memory, 150 cached and 200
// queued bills (each with its vault file) and a 50-line cart; against the
// atomic writes the completion leaves (the queue with the sequence, the vault
// file, the cache) done with the write helper alone. The press runs twice: on a quiet day, and
// with 5,000 of the till's bills made today in the list as well (numbering
// and the day's token see them all; the files written stay the same).
//
// Medians of 5 runs, same machine and load, old code → new (Dec 2026), wall / CPU:
//   press, quiet day          64.1 / 15.8 ms → 55.1 / 9.2 ms
//   press, 5,000 bills today  73.4 / 25.1 ms → 51.7 / 11.3 ms
//   the writes alone          50.2 /  4.0 ms → 49.2 / 3.9 ms
// The disk was shared with other builds: the wall times are mostly waiting;
// the CPU time no longer grows with the day's bills. Those writes were four:
// the sequence had a preferences write of its own before the queue's.
//
// The bill's text written once, its lines spliced in (Dec 2026), medians of
// 7, back to back, load average near 6 on 8 cores from other builds, wall / CPU:
//   press, quiet day          5.58 / 3.14 ms → 4.84 / 3.02 ms
//   press, 5,000 bills today  6.02 / 3.01 ms → 6.18 / 3.22 ms
//   the writes alone          3.06 / 1.03 ms → 3.52 / 1.31 ms
// At that load the runs differ by more than the change; counted instructions
// say it (callgrind, 5,000 bills today): a press after the first 6.05 M →
// 5.39 M, building and storing the order 5.25 M → 4.40 M. The first press of
// a till still reads every number in use once (about 52 M with 5,000 bills).
//
// Dec 2026: the settings row read only when it may have changed, the cache
// written beside the vault file, plain text escaped in runs. The two benches
// above, run one after the other, drift with the shared disk by more than
// the press costs (the writes alone took 2.3 to 4.9 ms within the hour), so
// BM_CheckoutPressOverItsWrites times both in turns; "ratio" over 7 runs of
// 7, quiet machine: quiet day 1.17 to 1.28 (median 1.22), 5,000 bills today
// 1.17 to 1.40 (median 1.28); with the cache still written after the vault
// file, 1.33 to 1.42. A till's first press:
// 15 ms on a quiet day, 21 ms with 5,000 bills today.
#include "core/network/connection_status.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/utils/atomic_file.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/bill_number_reservation.h"
#include "features/counter/providers/cart_provider.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/orders_provider.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "order_files.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace tallimor;
using bench::compact;
using bench::readAll;
using bench::SilentResolver;

namespace {

QJsonObject order(int n, const QString& number) {
  const QJsonArray items{
      QJsonObject{{"product_id", 3}, {"quantity", 2}, {"price", 120.5}, {"name", "Masala Dosa"}},
      QJsonObject{{"product_id", 9}, {"quantity", 1}, {"price", 40}, {"name", "Filter Coffee"}},
  };
  return QJsonObject{{"id", 1700000000000.0 + n},
                     {"order_number", number},
                     {"customer_name", "Walk-in Customer"},
                     {"total", 281.0},
                     {"payment_mode", "Cash"},
                     {"status", "Pending"},
                     {"created_at", "2026-12-14 09:15:42"},
                     {"items", items},
                     {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))}};
}

// One of the till's own bills of today, with its token.
OrderModel todaysBill(int n, const QDate& today) {
  QJsonObject o = order(20000 + n, QStringLiteral("ZT-%1").arg(2000 + n, 4, 10, QLatin1Char('0')));
  const QDateTime at(today, QTime(0, 0).addSecs(n * 17 % 86400));
  o.insert("created_at", at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  o.insert("token_number", n + 1);
  return OrderModel::fromJson(o);
}

struct Till {
  bench::OrderFiles files{QStringLiteral("checkout_bench_XXXXXX")};
  std::unique_ptr<ProviderContainer> ref;
  QString queueText;
  QString cacheText;
  QString lastBillFile;

  explicit Till(int billsToday = 0) {
    QJsonArray queue, cache;
    for (int n = 0; n < 200; ++n) {
      const QJsonObject o = order(n, QStringLiteral("ZT-EST%1").arg(n + 1, 3, 10, QLatin1Char('0')));
      queue.append(o);
      OfflineVaultService::savePendingOrder(o);
    }
    for (int n = 0; n < kOrderCacheLimit; ++n) cache.append(order(1000 + n, QStringLiteral("ZT-%1").arg(n + 1, 4, 10, QLatin1Char('0'))));
    queueText = compact(queue);
    cacheText = compact(cache);
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<SilentResolver>());
    auto& status = ref->read(connectionStatusProvider);
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    QList<OrderModel> backend;
    for (int n = 0; n < 1000; ++n)
      backend.append(OrderModel::fromJson(order(5000 + n, QStringLiteral("ZT-%1").arg(n + 1, 4, 10, QLatin1Char('0')))));
    const QDate today = Clock::instance().now().date();
    for (int n = 0; n < billsToday; ++n) backend.prepend(todaysBill(n, today));
    ref->read(ordersProvider).setState(AsyncValue<QList<OrderModel>>::data(backend));
    QList<CartItem> lines;
    for (int n = 0; n < 50; ++n) {
      CartItem l;
      l.id = QStringLiteral("p-%1").arg(n);
      l.name = QStringLiteral("Item %1").arg(n);
      l.price = 10 + n;
      l.quantity = 1 + n % 3;
      l.category = QStringLiteral("Bakery");
      lines.append(l);
    }
    ref->read(cartProvider).restoreCart(lines);
  }
  // The queue, the cache and the sequence as they stood before the bill; the
  // last bill's vault file goes, so each press writes one and the folder
  // does not grow. The till remembers the numbers it gave, so each press
  // still takes a new one.
  void reset() {
    PreferencesStore::instance()->setString(OrdersNotifier::kPendingOrdersKey, queueText);
    // Each press notes the stock its sale owes; left in place, the list would
    // grow with the run and each round would write more than the last.
    PreferencesStore::instance()->remove(owed_stock::kKey);
    PreferencesStore::instance()->setInt(kOfflineEstSequenceKey, 201);
    AppCacheService::saveOrdersString(cacheText);
    if (!lastBillFile.isEmpty()) QFile::remove(lastBillFile);
  }
  // The new bill's vault file is named by its number and its id, and the id
  // is new with each press.
  static QStringList newBillFiles() {
    const QDir vault(*OfflineVaultService::getVaultDirectory());
    QStringList out;
    for (const QString& name : vault.entryList({QStringLiteral("order_ZT-EST201*.json")}, QDir::Files))
      out << vault.filePath(name);
    return out;
  }
  CompletionResult press() {
    CheckoutInput input;
    input.entries.paymentMode = QStringLiteral("Cash");
    input.entries.phone = QStringLiteral("9876543210");
    CompletionResult r = QCoro::waitFor(completeBill(*ref, input));
    if (const auto* bill = std::get_if<CompletedBill>(&r))
      lastBillFile = QDir(*OfflineVaultService::getVaultDirectory()).filePath(OfflineVaultService::fileNameOf(bill->order));
    return r;
  }
};

}  // namespace

static void BM_CheckoutPressToSavedBill(benchmark::State& state) {
  Till till(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    till.reset();
    state.ResumeTiming();
    const CompletionResult r = till.press();
    if (!std::holds_alternative<CompletedBill>(r)) {
      state.SkipWithError("the bill was refused");
      return;
    }
  }
}
BENCHMARK(BM_CheckoutPressToSavedBill)->ArgName("billsToday")->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same files written with the helper alone: the preferences once (the
// queue and the sequence together), the vault file and the cache.
static void BM_CheckoutFsyncsAlone(benchmark::State& state) {
  Till till;
  till.reset();
  if (!std::holds_alternative<CompletedBill>(till.press())) {
    state.SkipWithError("the bill was refused");
    return;
  }
  const QString prefsPath = AppPaths::preferencesFilePath();
  const QString vaultPath = Till::newBillFiles().value(0);
  const QString cachePath = QDir(AppPaths::applicationSupportDir()).filePath("cache/cache_orders.json");
  const QByteArray prefsBytes = readAll(prefsPath), vaultBytes = readAll(vaultPath), cacheBytes = readAll(cachePath);
  if (prefsBytes.isEmpty() || vaultBytes.isEmpty() || cacheBytes.isEmpty()) {
    state.SkipWithError("the completion left no files");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(atomicWriteFile(prefsPath, prefsBytes));
    benchmark::DoNotOptimize(atomicWriteFile(vaultPath, vaultBytes));
    benchmark::DoNotOptimize(atomicWriteFile(cachePath, cacheBytes));
  }
}
BENCHMARK(BM_CheckoutFsyncsAlone)->Unit(benchmark::kMicrosecond);

// The two above in turns, round by round: on a disk shared with other work
// their times drift apart between runs, and a ratio of two runs says more of
// the disk than of the press. Each round puts the files back, times a press,
// puts them back again and times the writes of the three files that press
// left; "ratio" is the press's wall time over the writes'.
static void BM_CheckoutPressOverItsWrites(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Till till(static_cast<int>(state.range(0)));
  const QString prefsPath = AppPaths::preferencesFilePath();
  const QString cachePath = QDir(AppPaths::applicationSupportDir()).filePath("cache/cache_orders.json");
  // A till past its first bill: the first reads every number in use once,
  // and is timed on its own below.
  till.reset();
  if (!std::holds_alternative<CompletedBill>(till.press())) {
    state.SkipWithError("the bill was refused");
    return;
  }
  double pressSeconds = 0, writesSeconds = 0;
  for (auto _ : state) {
    till.reset();
    const auto pressStart = Clock::now();
    const CompletionResult r = till.press();
    const std::chrono::duration<double> press = Clock::now() - pressStart;
    if (!std::holds_alternative<CompletedBill>(r)) {
      state.SkipWithError("the bill was refused");
      return;
    }
    const QByteArray prefsBytes = readAll(prefsPath), vaultBytes = readAll(till.lastBillFile),
                     cacheBytes = readAll(cachePath);
    till.reset();
    const auto writesStart = Clock::now();
    const bool written = atomicWriteFile(prefsPath, prefsBytes) && atomicWriteFile(till.lastBillFile, vaultBytes) &&
                         atomicWriteFile(cachePath, cacheBytes);
    const std::chrono::duration<double> writes = Clock::now() - writesStart;
    if (!written) {
      state.SkipWithError("the writes failed");
      return;
    }
    state.SetIterationTime(press.count());
    pressSeconds += press.count();
    writesSeconds += writes.count();
  }
  state.counters["writes_us"] = benchmark::Counter(writesSeconds * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = writesSeconds > 0 ? pressSeconds / writesSeconds : 0;
}
BENCHMARK(BM_CheckoutPressOverItsWrites)
    ->ArgName("billsToday")
    ->Arg(0)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A till's first press, which reads every number in use (the list, the queue,
// the vault) once; later presses keep them as bills arrive.
static void BM_CheckoutFirstPressOfATill(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto till = std::make_unique<Till>(static_cast<int>(state.range(0)));
    till->reset();
    state.ResumeTiming();
    if (!std::holds_alternative<CompletedBill>(till->press())) {
      state.SkipWithError("the bill was refused");
      return;
    }
    state.PauseTiming();
    till.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CheckoutFirstPressOfATill)->ArgName("billsToday")->Arg(0)->Arg(5000)->Iterations(8)->Unit(benchmark::kMillisecond);
