/*
 * Gives two app-wide signals their starting values: the last scan time begins at kNeverScanned,
 * and the checkout request begins as false.
 */
#include "features/counter/providers/scan_providers.h"

#include "core/state/provider_watch.h"

namespace tallimor {

const Provider<StateNotifier<qint64>> lastBarcodeScanTimeProvider = stateProvider("lastBarcodeScanTimeProvider", kNeverScanned);
const Provider<StateNotifier<bool>> triggerReceiptProvider = stateProvider("triggerReceiptProvider", false);

}  // namespace tallimor
