#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/state/provider_container.h"
#include "features/customers/providers/customer_provider.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"

namespace tallimor {
namespace {

// The stores load their lists when first read: an empty journal must not
// bring them up just to find nothing to send.
bool holdsMoves(const char* key) { return !money_moves::entries(QLatin1String(key)).value_or(QJsonArray()).isEmpty(); }

}  // namespace

QCoro::Task<void> SyncService::syncPendingCustomers() {
  co_await guarded(QStringLiteral("customers"), [this]() -> QCoro::Task<void> {
    std::weak_ptr<int> alive = life_;
    const auto delivered = co_await customer_sync::deliverPending(ref_.readShared(apiClientProvider));
    // The container may have gone with the service while the customers travelled.
    if (!delivered.isEmpty() && !alive.expired()) co_await ref_.read(customerProvider).fetchCustomers();
  });
}

QCoro::Task<void> SyncService::syncPendingWalletMoves() {
  if (!holdsMoves(money_moves::kWalletKey)) co_return;
  co_await guarded(QStringLiteral("wallet moves"), [this]() -> QCoro::Task<void> {
    co_await ref_.read(walletProvider).deliverPendingMoves();
  });
}

QCoro::Task<void> SyncService::syncPendingCreditSettlements() {
  if (!holdsMoves(money_moves::kCreditKey)) co_return;
  co_await guarded(QStringLiteral("credit settlements"), [this]() -> QCoro::Task<void> {
    co_await ref_.read(creditSettlementsProvider).deliverPendingSettlements();
  });
}

}  // namespace tallimor
