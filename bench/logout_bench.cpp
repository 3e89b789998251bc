// A logout on a till with a large shop: 100,000 bills, 20,000 customers and
// 5,000 wallet holders in the database, a cached bill list, queued work.
#include "bench_folder.h"
#include "core/database/database_helper.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/auth/data/logout.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace tallimor {
namespace {

// Puts into the stores what a logout has to clear. Each table's rows are built in one list and
// handed to insertRows in a single call, which is waited for before the list is cleared and
// reused. The stores must already be set on the round's folder, since this writes through their
// shared instances.
void fillShop(int orders, int customers, int wallets) {
  auto& db = DatabaseHelper::instance();
  QList<QVariantMap> rows;
  rows.reserve(orders);
  for (int i = 0; i < orders; ++i)
    rows << QVariantMap{{"order_number", QStringLiteral("ZT-%1").arg(i)}, {"customer_name", "Walk-in"},
                        {"customer_phone", ""}, {"delivery_time", "2025-05-30T09:00:00"}, {"status", "paid"},
                        {"total", 100.5}, {"sync_status", "synced"}};
  QCoro::waitFor(db.insertRows(QStringLiteral("orders"), rows));
  rows.clear();
  // The index is padded to eight digits, so customer 42 gets 9800000042 and every mobile number is
  // ten digits long and different.
  for (int i = 0; i < customers; ++i)
    rows << QVariantMap{{"mobile_number", QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                        {"full_name", QStringLiteral("Customer %1").arg(i)}};
  QCoro::waitFor(db.insertRows(QStringLiteral("customers"), rows));
  rows.clear();
  for (int i = 0; i < wallets; ++i)
    rows << QVariantMap{{"customer_id", i + 1}, {"id_no", QStringLiteral("W%1").arg(i)},
                        {"customer_name", QStringLiteral("Customer %1").arg(i)}, {"available_balance", 2500.0}};
  QCoro::waitFor(db.insertRows(QStringLiteral("wallets"), rows));
  QJsonArray cached;
  for (int i = 0; i < 1000; ++i) cached.append(QJsonObject{{"id", i}, {"order_number", QStringLiteral("ZT-%1").arg(i)}});
  AppCacheService::saveOrders(cached);
  const auto prefs = PreferencesStore::instance();
  prefs->setString(QStringLiteral("shop_token"), QStringLiteral("shop-a"));
  prefs->setMany(QJsonObject{{"pending_customers", QJsonArray{QJsonObject{{"name", "Asha"}}}}});
}

// From the confirmed logout to the empty till: setting the queued work
// aside, dropping the holders, emptying the tables, files and secrets, and
// the last write of the preferences.
void BM_LogoutOfALargeShop(benchmark::State& state) {
  for (auto _ : state) {
    // Filling the shop stays off the clock. It is repeated each round because a logout empties
    // what was put there, and a second one would have nothing left to clear.
    state.PauseTiming();
    bench::Folder folder;
    QDir().mkpath(AppPaths::applicationSupportDir());
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
    SecretStore::setInstance(std::make_shared<FileSecretStore>(AppPaths::secretsFilePath()));
    OfflineVaultService::resetForTesting();
    fillShop(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    ProviderContainer ref;
    state.ResumeTiming();
    // waitFor runs the event loop until the task ends, so the clock covers the whole logout; a
    // result that tests true carries the failure text.
    const auto error = QCoro::waitFor(logout::leaveAccount(ref));
    state.PauseTiming();
    if (error) state.SkipWithError(error->toStdString().c_str());
    SecretStore::setInstance(nullptr);
    state.ResumeTiming();
  }
}
// The three arguments reach fillShop as orders, customers and wallets. The round count is fixed at
// three because each round first inserts 125,000 rows off the clock, time the library would not
// count when choosing a number itself.
BENCHMARK(BM_LogoutOfALargeShop)->Args({100000, 20000, 5000})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallimor
