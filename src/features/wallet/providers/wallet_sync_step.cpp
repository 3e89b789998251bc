/*
 * Hands the sync run a guarded step that delivers the wallet moves still waiting, paired with a
 * check whether the wallet journal holds any.
 */
#include "features/wallet/providers/wallet_sync_step.h"

#include "core/network/sync_service.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"

namespace tallimor {

SyncStep walletMoveSyncStep() {
  return guardedStep(
      QStringLiteral("wallet moves"),
      [](SyncService& sync) { return sync.ref().read(walletProvider).deliverPendingMoves(); },
      [] { return money_moves::holdsAny(QLatin1String(money_moves::kWalletKey)); });
}

}  // namespace tallimor
