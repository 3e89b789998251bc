// Start-up repair after a power cut with a long queue: the damaged preferences
// (1,000 queued bills, escaped inside the file) are rescued into a vault that
// already holds 1,000 files, the file is restored, and the vault is reconciled
// with the queue. Compared with simply reading the same bytes from disk.
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/offline_vault_service.h"
#include "core/services/startup_sanitizer.h"
#include "core/utils/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kBills = 1000;

QJsonObject bill(int n) {
  const QJsonArray items{
      QJsonObject{{"product_id", 3}, {"quantity", 2}, {"price", 120.5}, {"name", "Masala Dosa"}, {"note", "less spicy"}},
      QJsonObject{{"product_id", 9}, {"quantity", 1}, {"price", 40}, {"name", "Filter Coffee"}},
  };
  return QJsonObject{{"id", 1700000000000.0 + n},
                     {"order_number", QStringLiteral("INV-%1").arg(n)},
                     {"total", 281.0},
                     {"payment_mode", "Cash"},
                     {"status", "Pending"},
                     {"created_at", "2025-05-30 09:15:42"},
                     {"items", items},
                     {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))}};
}

// The on-disk state a power cut leaves: a zero-padded preferences file whose
// queue holds every bill, and a vault file for each of them.
struct Scene {
  QTemporaryDir dir;
  QByteArray healthyPrefs;
  QByteArray damagedPrefs;
  QList<QPair<QString, QByteArray>> vaultFiles;

  Scene() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
    QJsonArray queue;
    for (int n = 0; n < kBills; ++n) {
      queue.append(bill(n));
      vaultFiles.append({QStringLiteral("order_INV-%1.json").arg(n), QJsonDocument(bill(n)).toJson(QJsonDocument::Compact)});
    }
    const QJsonObject prefs{{"shop_token", "t"},
                            {"pending_orders", QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact))}};
    healthyPrefs = QJsonDocument(prefs).toJson(QJsonDocument::Compact);
    damagedPrefs = healthyPrefs + QByteArray(4096, '\0');
  }

  void lay(bool damaged = true) const {
    QDir(AppPaths::applicationSupportDir()).removeRecursively();
    const QDir vault(QDir(AppPaths::applicationSupportDir()).filePath("vault"));
    QDir().mkpath(vault.path());
    for (const auto& [name, bytes] : vaultFiles) {
      QFile f(vault.filePath(name));
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
    }
    QFile f(AppPaths::preferencesFilePath());
    f.open(QIODevice::WriteOnly);
    f.write(damaged ? damagedPrefs : healthyPrefs);
  }

  qint64 readEverything() const {
    qint64 total = 0;
    const QDir vault(QDir(AppPaths::applicationSupportDir()).filePath("vault"));
    for (const QString& name : vault.entryList(QDir::Files)) {
      QFile f(vault.filePath(name));
      f.open(QIODevice::ReadOnly);
      total += f.readAll().size();
    }
    QFile f(AppPaths::preferencesFilePath());
    f.open(QIODevice::ReadOnly);
    return total + f.readAll().size();
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

}  // namespace

// state.range(0): 1 when the power cut damaged the preferences file, 0 for an
// ordinary start with the same queue and vault.
static void BM_RepairAndReconcile(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    scene().lay(state.range(0) == 1);
    OfflineVaultService::resetForTesting();
    state.ResumeTiming();
    StartupSanitizer::run();
    auto prefs = PreferencesStore::open(AppPaths::preferencesFilePath());
    OfflineVaultService::syncWithPreferences(*prefs);
    benchmark::DoNotOptimize(prefs->value(QStringLiteral("pending_orders")));
  }
}
BENCHMARK(BM_RepairAndReconcile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_ReadTheSameBytes(benchmark::State& state) {
  scene().lay();
  for (auto _ : state) benchmark::DoNotOptimize(scene().readEverything());
}
BENCHMARK(BM_ReadTheSameBytes)->Unit(benchmark::kMillisecond);
