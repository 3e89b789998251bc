#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/state/provider_container.h"
#include "features/customers/providers/customer_provider.h"
#include "features/pos/providers/credit_settlements_provider.h"
#include "features/wallet/providers/wallet_provider.h"

namespace tallimor {

QCoro::Task<void> SyncService::syncPendingCustomers() {
  co_await guarded(QStringLiteral("customers"), [this]() -> QCoro::Task<void> {
    const auto delivered = co_await customer_sync::deliverPending(ref_.readShared(apiClientProvider));
    if (!delivered.isEmpty()) co_await ref_.read(customerProvider).fetchCustomers();
  });
}

QCoro::Task<void> SyncService::syncPendingWalletMoves() {
  co_await guarded(QStringLiteral("wallet moves"), [this]() -> QCoro::Task<void> {
    co_await ref_.read(walletProvider).deliverPendingMoves();
  });
}

QCoro::Task<void> SyncService::syncPendingCreditSettlements() {
  co_await guarded(QStringLiteral("credit settlements"), [this]() -> QCoro::Task<void> {
    co_await ref_.read(creditSettlementsProvider).deliverPendingSettlements();
  });
}

}  // namespace tallimor
