#pragma once

#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

namespace tallimor::test {

// A fresh application folder, a fake back end on loopback that the shared
// client talks to, and a container of providers.
class CatalogueTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    ref = std::make_unique<ProviderContainer>();
  }
  void TearDown() override {
    ref.reset();
    AppTest::TearDown();
  }

  // Drops every provider, as a restart of the program would.
  void restart() {
    ref = std::make_unique<ProviderContainer>();
    AppCacheService::resetForTesting();
  }

  void offline(const QString& method, const QString& path) { backend.on(method, path, ScriptedResponse::dropped()); }

  // A file where the cache folder should be: no cache file can be written.
  void blockCacheFolder() {
    // A write still queued would make the folder again behind this one.
    AppCacheService::waitForProductWrites();
    QDir(dataPath(QStringLiteral("cache"))).removeRecursively();
    writeBytes(dataPath(QStringLiteral("cache")), "in the way");
  }

  static QJsonArray list(const char* json) { return QJsonDocument::fromJson(json).array(); }

  FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

}  // namespace tallimor::test
