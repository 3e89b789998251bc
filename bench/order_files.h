#pragma once

#include "core/platform/app_paths.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace tallimor::bench {

// Never answers, so no lookup or request runs while the disk work is timed.
class SilentResolver : public HostResolver {
 public:
  int lookup(const QString&, Done) override { return 1; }
  void abort(int) override {}
};

inline QString compact(const QJsonArray& a) {
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder of the real disk holding the order store's files (preferences,
// vault, cache), with a back end that refuses at once.
struct OrderFiles {
  QTemporaryDir dir;
  explicit OrderFiles(const QString& pattern) : dir(QDir::temp().filePath(pattern)) {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
    qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:9");
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
  }
  ~OrderFiles() { PreferencesStore::setInstance(nullptr); }
};

}  // namespace tallimor::bench
