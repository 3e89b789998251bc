#pragma once

#include "core/database/database_helper.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"

#include <QTemporaryDir>

namespace tallimor::bench {

// A fresh application-support folder for one benchmark, and a back end that
// refuses at once, so nothing timed waits on the network.
struct Folder {
  QTemporaryDir dir;
  Folder() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath(QStringLiteral("support")).toUtf8());
    // Nothing listens there: requests fail at once.
    qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:9");
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
  }
  ~Folder() {
    DatabaseHelper::resetForTests();
    PreferencesStore::setInstance(nullptr);
  }
};

}  // namespace tallimor::bench
