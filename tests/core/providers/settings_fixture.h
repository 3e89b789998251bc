#pragma once

#include "core/providers/settings_record.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <memory>

namespace tallimor::test {

// A fresh application folder, a fake back end on loopback that the shared
// client talks to, and a container of providers.
class SettingsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppCacheService::resetForTesting();
    // A shop whose back end holds no settings yet; each send reads it first.
    backend.on("GET", "/api/settings.php",
               ScriptedResponse::json(QJsonObject{{"status", "success"}, {"settings", QJsonObject{}}}));
    ref = std::make_unique<ProviderContainer>();
  }
  void TearDown() override {
    ref.reset();
    AppTest::TearDown();
  }

  // Discards every provider, as a restart of the program would.
  void restart() { ref = std::make_unique<ProviderContainer>(); }

  // The back end out of reach for `method path`.
  void offline(const QString& method, const QString& path) {
    backend.on(method, path, ScriptedResponse::dropped());
  }

  static QString pendingKey(SettingsKind kind) { return settingsRoute(kind).pendingKey; }
  static QJsonObject parse(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

  // Keys written to the preferences while it lives.
  struct WriteLog {
    explicit WriteLog(PreferencesStore& p) : spy(&p, &PreferencesStore::changed) {}
    QStringList keys() const {
      QStringList k;
      for (const auto& args : spy) k << args.at(0).toString();
      return k;
    }
    QSignalSpy spy;
  };

  FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

}  // namespace tallimor::test
