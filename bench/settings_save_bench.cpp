// A receipt settings save on a shop whose preferences file has grown to
// 1.5 MB (queues and demo tables live there too). Every field changes on each
// save, as on the first save of a new shop. The save as the notifier does it
// (the row, the image files, one write of the preferences) is compared with
// writing the same preferences one key at a time, each key its own atomic
// write of the whole file.
#include "core/database/database_helper.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr qsizetype kFileBytes = 1536 * 1024;

struct Shop {
  QTemporaryDir dir;
  std::unique_ptr<ProviderContainer> ref;

  Shop() {
    qputenv("TALLIMOR_DATA_DIR", QDir(dir.path()).filePath("support").toUtf8());
    qputenv("TALLIMOR_DOCUMENTS_DIR", QDir(dir.path()).filePath("documents").toUtf8());
    QDir(dir.path()).mkpath("support");
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    auto prefs = PreferencesStore::open(QDir(dir.path()).filePath("support/shared_preferences.json"));
    prefs->setString(QStringLiteral("demo_db_orders"), QString(kFileBytes, QLatin1Char('o')));
    // The demo back end answers the send at once, so only the local save is timed.
    prefs->setBool(QStringLiteral("is_demo_mode"), true);
    PreferencesStore::setInstance(prefs);
    ref = std::make_unique<ProviderContainer>();
  }
  ~Shop() {
    ref.reset();
    DatabaseHelper::resetForTests();
    PreferencesStore::setInstance(nullptr);
    SecretStore::setInstance(nullptr);
  }
};

// Two records that differ in every field the preferences keep.
ReceiptSettingsModel variant(int n) {
  ReceiptSettingsModel m;
  const QString tag = QString::number(n % 2);
  for (const auto& f : ReceiptSettingsModel::fields()) {
    if (auto text = f.as<QString>()) m.*text = QStringLiteral("value %1 of ").arg(tag) + f.key();
    else if (auto flag = f.as<bool>()) m.*flag = n % 2 == 0;
  }
  return m;
}

void BM_ReceiptSave(benchmark::State& state) {
  Shop shop;
  auto& notifier = shop.ref->read(receiptSettingsProvider);
  int n = 0;
  for (auto _ : state) {
    const auto error = QCoro::waitFor(notifier.saveSettings(variant(n++)));
    if (error) state.SkipWithError(error->toUtf8().constData());
  }
  state.counters["file_bytes"] = double(QFileInfo(PreferencesStore::instance()->filePath()).size());
}
BENCHMARK(BM_ReceiptSave)->Unit(benchmark::kMillisecond);

// The same preferences written key by key, as each field's own write.
void BM_ReceiptPreferencesKeyByKey(benchmark::State& state) {
  Shop shop;
  auto prefs = PreferencesStore::instance();
  int n = 0;
  for (auto _ : state) {
    const QJsonObject values = fieldsToPreferences(variant(n++), QStringLiteral("rs_"), ReceiptSettingsModel::fields());
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.value().isBool()) prefs->setBool(it.key(), it.value().toBool());
      else prefs->setString(it.key(), it.value().toString());
    }
  }
}
BENCHMARK(BM_ReceiptPreferencesKeyByKey)->Unit(benchmark::kMillisecond);

}  // namespace
