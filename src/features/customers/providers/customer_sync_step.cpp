#include "features/customers/providers/customer_sync_step.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "features/customers/providers/customer_provider.h"

namespace tallimor {
namespace {

QCoro::Task<void> deliverCustomers(SyncService& sync) {
  std::weak_ptr<int> alive = sync.life();
  const auto delivered = co_await customer_sync::deliverPending(sync.ref().readShared(apiClientProvider));
  // The container may have gone with the service while the customers travelled.
  if (!delivered.isEmpty() && !alive.expired()) co_await sync.ref().read(customerProvider).fetchCustomers();
}

}  // namespace

SyncStep customerSyncStep() { return guardedStep(QStringLiteral("customers"), deliverCustomers); }

}  // namespace tallimor
