#include "features/products/providers/catalogue_sync_steps.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/products/providers/catalogue_sync.h"

namespace tallimor {
namespace {

QCoro::Task<void> pushModifiers(SyncService& sync) {
  co_await catalogue_sync::pushModifiersMaster(sync.ref().readShared(apiClientProvider));
}

QCoro::Task<void> deliverStock(SyncService& sync) {
  takeOverOwedStock(sync.ref());
  co_await catalogue_sync::deliverPendingStockUpdates(sync.ref().readShared(apiClientProvider));
}

}  // namespace

// Only a change made here is pushed: the table as read from the back end
// would only be sent back to it.
SyncStep modifiersSyncStep() {
  return guardedStep(QStringLiteral("modifiers"), pushModifiers, &catalogue_sync::modifiersWaiting);
}

SyncStep stockSyncStep() { return guardedStep(QStringLiteral("stock"), deliverStock); }

}  // namespace tallimor
