#include "features/expenses/providers/expense_sync_step.h"

#include "core/network/sync_service.h"
#include "features/expenses/providers/expenses_provider.h"

namespace tallimor {

SyncStep expenseSyncStep() {
  // Adds carry the expense's id as their idempotency key: a delivery whose
  // answer was lost is sent again, and the back end must see it as the same one.
  return guardedStep(QStringLiteral("pending_expenses"), [](SyncService& sync) {
    return expense_delivery::deliver([&sync](ApiRequest r) { return sync.send(std::move(r)); });
  });
}

}  // namespace tallimor
