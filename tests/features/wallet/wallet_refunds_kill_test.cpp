// A till killed while it cancels wallet bills, the back end taking each cancel
// and answering late: after the next start every bill the back end holds
// cancelled owes its holder what it took, once.
#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/providers/wallet_refunds.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QSet>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kRefundsChildVar = "TALLIMOR_WALLET_REFUNDS_KILL_CHILD";
constexpr int kBillsPerRound = 300;

qint64 refundKillBillId(int n) { return 1000 + n; }
QString refundKillBillNumber(int n) { return QStringLiteral("W%1").arg(n); }

// The child's side: pays each bill of its round from the wallet, then cancels
// it, printing the number of each bill whose cancel returned.
TEST(WalletRefundsKillChild, PaysAndCancelsUntilKilled) {
  const auto first = test::killChildStart(kRefundsChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  ref.read(apiClientProvider).setTimeouts(5000, 2000);
  auto& wallets = ref.read(walletProvider);
  auto& orders = ref.read(ordersProvider);
  const bool loaded = test::waitUntil(
      [&] { return orders.state().hasData() && !orders.state().valueOrNull()->isEmpty() && !orders.isFetching(); },
      20000);
  if (!loaded) _exit(5);
  // What the run killed before left in the journal goes first, as the synchroniser would send it.
  test::runTask(wallets.deliverPendingMoves());
  const int from = *first;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int n = from; n < from + kBillsPerRound && std::chrono::steady_clock::now() < deadline; ++n) {
    const QVariantMap paid = test::runTask(wallets.processPayment(refundKillBillNumber(n), 1, QString(), QString(), 30));
    if (!paid.value(QStringLiteral("success")).toBool()) _exit(3);
    // Held behind a move in doubt: only a bill the back end has charged is cancelled here.
    if (paid.value(QStringLiteral("pending")).toBool()) continue;
    if (test::runTask(orders.cancelOrder(refundKillBillId(n)))) _exit(4);
    test::reportStep(n);
  }
  _exit(0);
}

// The bills of the running round as the back end keeps them; a status change
// is stored at once and answered late, so a kill often lands between the two.
class RefundKillShop {
 public:
  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/orders") {
      QJsonArray list;
      for (int n = from; n < from + kBillsPerRound; ++n) list.append(bill(n));
      return test::ScriptedResponse::json(list);
    }
    if (r.method == "GET" && r.path == "/api/wallet")
      return test::ScriptedResponse::json(
          QJsonArray{QJsonObject{{"id", 1}, {"customer_id", 1}, {"balance_after", 1000000}}});
    if (r.method == "POST" && r.path == "/api/wallet/pay") return test::ScriptedResponse::json(QJsonObject{{"success", true}});
    if (r.method == "PUT" && r.path.startsWith("/api/orders/")) {
      const qint64 id = r.path.section('/', 3, 3).toLongLong();
      status.insert(id, r.json().toObject().value("status").toString());
      test::ScriptedResponse late = test::ScriptedResponse::json(bill(int(id - 1000)));
      late.delayMs = 30;
      return late;
    }
    return test::ScriptedResponse::json(QJsonArray{});
  }
  QJsonObject bill(int n) const {
    return {{"id", refundKillBillId(n)},     {"order_number", refundKillBillNumber(n)},
            {"payment_mode", "Wallet"},      {"total", 30},
            {"subtotal", 30},                {"status", status.value(refundKillBillId(n), "Completed")},
            {"customer_id", "Asha"},         {"created_at", "2025-05-30T08:00:00"}};
  }

  int from = 0;
  QHash<qint64, QString> status;
};

class WalletRefundsKillTest : public test::AppTest {};

TEST_F(WalletRefundsKillTest, ABillCancelledAtTheBackEndOwesItsRefundOnceWhereverTheTillWasKilled) {
  test::FakeBackend backend;
  RefundKillShop shop;
  backend.setFallback([&](const test::RecordedRequest& r) { return shop.answer(r); });

  test::KillHarness kills("WalletRefundsKillChild.*", kRefundsChildVar, dataDir(), backend);
  constexpr int kRounds = 8;
  QSet<QString> owedWithoutCancel;  // bills owing a refund the back end never saw cancelled
  for (int round = 0; round < kRounds; ++round) {
    shop.from = round * kBillsPerRound;
    ASSERT_TRUE(kills.run({.first = shop.from, .pauseBelowMs = 80})) << "round " << round;

    // The next start.
    AppCacheService::resetForTesting();
    QHash<QString, qint64> owed;
    {
      test::KillRestart till(backend);
      auto& wallets = till.ref().read(walletProvider);
      ASSERT_TRUE(test::waitUntil([&] { return wallets.state().hasData(); }));
      for (const QJsonObject& o : wallets.refundsOwed())
        owed[o.value("bill").toString()] += wallet_refunds::centsOf(o);
    }

    QSet<QString> cancelled;
    for (auto it = shop.status.cbegin(); it != shop.status.cend(); ++it)
      if (it.value() == "Cancelled") cancelled.insert(refundKillBillNumber(int(it.key() - 1000)));
    for (const QString& bill : std::as_const(cancelled))
      ASSERT_EQ(owed.value(bill), 3000) << "round " << round << ": " << bill.toStdString()
                                        << " is cancelled and does not owe its refund once";
    for (auto it = owed.cbegin(); it != owed.cend(); ++it) {
      ASSERT_LE(it.value(), 3000) << "round " << round << ": " << it.key().toStdString() << " owes more than it took";
      // Only a cancel cut off before it left may owe ahead of the back end:
      // one a round at most. Nothing sends it in this test, so it stays.
      if (!cancelled.contains(it.key())) owedWithoutCancel.insert(it.key());
    }
    ASSERT_LE(owedWithoutCancel.size(), round + 1) << "round " << round;
  }
  PreferencesStore::setInstance(nullptr);
  EXPECT_GE(shop.status.size(), kRounds * 2);
}

}  // namespace
}  // namespace tallimor
