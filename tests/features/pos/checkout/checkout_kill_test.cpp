// A till killed at any moment while the cashier completes bills, online and
// offline in turn: after start-up's repair every bill whose completion
// answered is queued with its vault file or held by the back end, and no two
// bills carry one number.
#include "app/startup.h"
#include "core/network/connection_status.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/pos/checkout/bill_completion.h"
#include "features/pos/providers/cart_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_CHECKOUT_KILL_CHILD";

QString customerOf(int n) { return QStringLiteral("C%1").arg(n); }

// The child's side: completes bills until it is killed, printing the index of
// each bill whose completion answered with a saved bill.
TEST(CheckoutKillChild, CompletesBillsUntilKilled) {
  const auto first = test::killChildStart(kChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& status = ref.read(connectionStatusProvider);
  status.dispose();
  CartItem tea;
  tea.id = QStringLiteral("p-1");
  tea.name = QStringLiteral("Tea");
  tea.price = 20;
  test::stepUntilKilled(*first, [&](int n) {
    status.setState(n % 2 ? ConnectionDotStatus::offline : ConnectionDotStatus::online);
    ref.read(cartProvider).restoreCart({tea});
    CheckoutInput input;
    input.entries.name = customerOf(n);
    input.entries.paymentMode = QStringLiteral("Cash");
    const CompletionResult result = test::runTask(completeBill(ref, input));
    return std::holds_alternative<CompletedBill>(result);
  });
}

class CheckoutKillTest : public test::AppTest {};

TEST_F(CheckoutKillTest, KilledTillKeepsEveryAnsweredBillAndNeverRepeatsANumber) {
  test::FakeBackend backend;
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/sync-log", test::ScriptedResponse::json(QJsonObject{}));
  QHash<QString, QString> held;  // customer → number, for bills the back end took
  bool accepting = false;
  int nextId = 1;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders" && accepting) {
      const QJsonObject bill = r.json().toObject();
      held.insert(bill.value("customer_name").toString(), bill.value("order_number").toString());
      return test::ScriptedResponse::json(QJsonObject{{"id", nextId++}});
    }
    return test::ScriptedResponse::dropped();
  });

  test::KillHarness kills("CheckoutKillChild.*", kChildVar, dataDir(), backend);
  QSet<int> answered;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    accepting = round % 2 == 1;
    test::KillRound kill{.first = round * 100000, .pauseBelowMs = 80};
    // In a round that takes bills, kill while uploads are going on.
    if (accepting) {
      kill.beforePause = [&] {
        const qsizetype before = held.size();
        test::waitUntil([&] { return held.size() > before; }, 5000);
      };
    }
    ASSERT_TRUE(kills.run(kill)) << "round " << round;
    for (int n : kills.reported()) answered.insert(n);

    // Start-up, as main runs it.
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    auto prefs = test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
    ASSERT_TRUE(prefs) << "round " << round;
    QHash<QString, QString> queued;  // customer → number
    QHash<QString, QString> fileOf;  // customer → vault file name
    for (const auto& v : QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array()) {
      const QJsonObject bill = v.toObject();
      queued.insert(bill.value("customer_name").toString(), OfflineVaultService::queueKey(bill));
      fileOf.insert(bill.value("customer_name").toString(), OfflineVaultService::fileNameOf(bill));
    }
    const QDir vault(dataPath("vault"));
    for (int n : std::as_const(answered)) {
      const QString who = customerOf(n);
      const bool safe = held.contains(who) || (queued.contains(who) && vault.exists(fileOf.value(who)));
      ASSERT_TRUE(safe) << "round " << round << " lost the bill of " << who.toStdString();
    }
    // Every bill anywhere, answered or cut off, has a number of its own.
    QHash<QString, QString> numberOf = held;
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
      ASSERT_TRUE(!numberOf.contains(it.key()) || numberOf.value(it.key()) == it.value())
          << it.key().toStdString() << " changed its number";
      numberOf.insert(it.key(), it.value());
    }
    QHash<QString, QString> ownerOf;
    for (auto it = numberOf.cbegin(); it != numberOf.cend(); ++it) {
      ASSERT_FALSE(ownerOf.contains(it.value()))
          << "round " << round << ": " << it.value().toStdString() << " is carried by "
          << ownerOf.value(it.value()).toStdString() << " and " << it.key().toStdString();
      ownerOf.insert(it.value(), it.key());
    }
  }
  EXPECT_GE(answered.size(), 2 * kRounds);
  EXPECT_FALSE(held.isEmpty()) << "no round delivered a bill";
}

}  // namespace
}  // namespace tallimor
