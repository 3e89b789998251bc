/*
 * Two steps of the synchroniser, each awaiting one catalogue push over the shared API client. The
 * stock step calls takeOverOwedStock on every run, before it starts the delivery.
 */
#include "core/network/api_client.h"
#include "core/network/catalogue_sync.h"
#include "core/network/sync_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/order_stock_effects.h"

namespace tallimor {

QCoro::Task<void> SyncService::syncModifiersMaster() {
  co_await catalogue_sync::pushModifiersMaster(ref_.readShared(apiClientProvider));
}

QCoro::Task<void> SyncService::syncPendingStockUpdates() {
  takeOverOwedStock(ref_);
  co_await catalogue_sync::deliverPendingStockUpdates(ref_.readShared(apiClientProvider));
}

}  // namespace tallimor
