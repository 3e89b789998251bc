/*
 * Builds the sync step that sends the credit payments waiting in the journal, together with a test
 * that tells whether the journal holds any.
 */
#include "features/credits/providers/credit_settlement_sync_step.h"

#include "core/network/sync_service.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/wallet/providers/money_moves.h"

namespace tallimor {

SyncStep creditSettlementSyncStep() {
  return guardedStep(
      QStringLiteral("credit settlements"),
      [](SyncService& sync) { return sync.ref().read(creditSettlementsProvider).deliverPendingSettlements(); },
      [] { return money_moves::holdsAny(QLatin1String(money_moves::kCreditKey)); });
}

}  // namespace tallimor
