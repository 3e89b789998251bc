// A till killed at any moment while it makes bills, with the back end away in
// some rounds and taking bills in others: after start-up's repair every bill
// whose createOrder returned is queued with its vault file or is held by the
// back end, and no file is torn.
#include "app/startup.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/fake_backend.h"
#include "support/kill_child.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_ORDERS_KILL_CHILD";

// The child's side: makes bills until it is killed, printing the number of
// each bill whose createOrder has returned.
TEST(OrdersKillChild, MakesBillsUntilKilled) {
  const QByteArray first = qgetenv(kChildVar);
  if (first.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  ProviderContainer ref;
  ref.overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
  auto& store = ref.read(ordersProvider);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int n = first.toInt(); std::chrono::steady_clock::now() < deadline; ++n) {
    QJsonObject bill = test::sampleBill(n);
    if (store.createOrder(bill)) _exit(3);
    std::printf("%d\n", n);
    std::fflush(stdout);
    QCoreApplication::processEvents();  // uploads go out between bills
  }
  _exit(0);
}

class OrdersKillTest : public test::AppTest {};

TEST_F(OrdersKillTest, KilledTillLosesNoBillWhoseCreateOrderReturned) {
  test::FakeBackend backend;
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/sync-log", test::ScriptedResponse::json(QJsonObject{}));
  QSet<QString> held;  // numbers the back end answered with its own id
  bool accepting = false;
  int nextId = 1;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders" && accepting) {
      held.insert(r.json().toObject().value("order_number").toString());
      return test::ScriptedResponse::json(QJsonObject{{"id", nextId++}});
    }
    return test::ScriptedResponse::dropped();
  });

  auto* rng = QRandomGenerator::global();
  QSet<int> confirmed;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    accepting = round % 2 == 1;
    QProcessEnvironment env;
    env.insert(kChildVar, QString::number(round * 100000));
    env.insert("TALLIMOR_DATA_DIR", dataDir());
    env.insert("TALLIMOR_API_BASE", backend.baseUrl());
    test::KillChild child("OrdersKillChild.*", env);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNumbers(1, 30000))
        << "round " << round << ": the till never made a bill: " << child.errors().toStdString();
    // In a round that takes bills, kill while uploads are going on.
    if (accepting) {
      const qsizetype before = held.size();
      test::waitUntil([&] { return held.size() > before; }, 5000);
    }
    QTest::qWait(static_cast<int>(rng->bounded(0, 60)));
    ASSERT_TRUE(child.kill()) << "round " << round << ": the till stopped by itself";
    const QList<int>& made = child.numbers();
    for (int n : std::as_const(made)) confirmed.insert(n);

    // Start-up, as main runs it.
    PreferencesStore::setInstance(nullptr);
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    auto prefs = test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
    ASSERT_TRUE(prefs) << "round " << round;
    QSet<QString> queued;
    QHash<QString, QString> fileOf;  // number → vault file name
    for (const auto& v : QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array()) {
      queued.insert(OfflineVaultService::queueKey(v.toObject()));
      fileOf.insert(OfflineVaultService::queueKey(v.toObject()), OfflineVaultService::fileNameOf(v.toObject()));
    }
    const QDir vault(dataPath("vault"));
    for (int n : std::as_const(confirmed)) {
      const QString number = QStringLiteral("INV-%1").arg(n);
      const bool safe = held.contains(number) ||
                        (queued.contains(number) && vault.exists(fileOf.value(number)));
      ASSERT_TRUE(safe) << "round " << round << " lost bill " << number.toStdString();
    }
    for (const QString& name : vault.entryList({"*.json"}, QDir::Files)) {
      QJsonParseError err{};
      QJsonDocument::fromJson(readBytes(vault.filePath(name)), &err);
      ASSERT_EQ(err.error, QJsonParseError::NoError) << name.toStdString();
    }
    ASSERT_TRUE(QJsonDocument::fromJson(readBytes(AppPaths::preferencesFilePath())).isObject());
    const QString cache = dataPath("cache/cache_orders.json");
    if (QFile::exists(cache)) ASSERT_TRUE(QJsonDocument::fromJson(readBytes(cache)).isArray()) << "round " << round;
  }
  EXPECT_GE(confirmed.size(), kRounds);
  EXPECT_FALSE(held.isEmpty()) << "no round delivered a bill";
}

}  // namespace
}  // namespace tallimor
