#pragma once

#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace tallimor::test {

// The lists the synchroniser reads to learn whether an earlier try arrived. A
// fake that keeps none of them lists none: a 200 that is no list tells nothing.
inline bool isLookUpList(const RecordedRequest& r) {
  static const QStringList paths{"/api/attendance", "/api/payslips", "/api/expenses", "/api/customers", "/api/staff"};
  return r.method == "GET" && (paths.contains(r.path) || r.path.endsWith("/availability"));
}

// A fresh application folder, a fake back end on loopback that the shared
// client talks to (progress reports and the order list answered), a fixed
// clock and a container of providers.
class SyncTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    backend_ = std::make_unique<FakeBackend>();
    qputenv("TALLIMOR_API_BASE", backend_->baseUrl().toUtf8());
    OrderUploads::instance().resetForTesting();
    OrderDelivery::instance().resetForTesting();
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 5, 30), QTime(9, 0)));
    Clock::setInstance(clock);
    backend().on("POST", "/api/sync-log", ScriptedResponse::json(200, QJsonObject{}));
    backend().on("GET", "/api/orders", ScriptedResponse::json(200, QJsonArray{}));
    makeProviders();
  }
  void TearDown() override {
    ref.reset();
    backend_.reset();
    OrderUploads::instance().resetForTesting();
    OrderDelivery::instance().resetForTesting();
    AppTest::TearDown();
  }

  // Starts the next case of a table on empty folders, a new back end and new providers.
  void fresh() {
    TearDown();
    for (const QString& dir : {dataDir(), docsDir(), tempDir()}) QDir(dir).removeRecursively();
    SetUp();
  }

  SyncService& sync() { return ref->read(syncServiceProvider); }
  // Discards every provider and the record of uploads, as a restart would.
  void restart() {
    makeProviders();
    OrderUploads::instance().resetForTesting();
    OrderDelivery::instance().resetForTesting();
  }
  // Unless a test says otherwise the back end's host does not resolve before
  // the check gives up, so no check starts a flush behind a test's back.
  void makeProviders() {
    ref = std::make_unique<ProviderContainer>();
    resolver = std::make_shared<ScriptedHostResolver>();
    resolver->fail(60000);
    ref->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
  }
  void pass() { runTask(sync().runStep(QStringLiteral("pending_orders"))); }
  void flush() { runTask(sync().syncAllOfflineData()); }

  void setQueue(const QString& key, const QJsonArray& list) {
    prefs().setString(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  }
  QJsonArray queue(const QString& key) {
    return QJsonDocument::fromJson(prefs().getString(key, QStringLiteral("[]")).toUtf8()).array();
  }
  QStringList syncErrors() { return prefs().getStringList(QStringLiteral("sync_errors")).value_or(QStringList()); }

  // The progress reports in the order they arrived.
  QList<QJsonObject> reports() const {
    QList<QJsonObject> out;
    for (const auto& r : backend().requestsTo("POST", "/api/sync-log")) out << r.json().toObject();
    return out;
  }
  // Every request but the progress reports, as "METHOD path".
  QStringList traffic() const {
    QStringList out;
    for (const auto& r : backend().requests()) {
      if (r.path == QLatin1String("/api/sync-log")) continue;
      QString line = r.method + QLatin1Char(' ') + r.path;
      if (!r.query.isEmpty() && r.method != QLatin1String("GET")) line += QLatin1Char('?') + r.query.toString();
      out << line;
    }
    return out;
  }

  // A new back end for every run of SetUp, so a table of cases starts each case afresh.
  std::unique_ptr<FakeBackend> backend_;
  FakeBackend& backend() const { return *backend_; }
  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<ScriptedHostResolver> resolver;
  std::unique_ptr<ProviderContainer> ref;
};

}  // namespace tallimor::test
