#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The unsent bills ("pending_orders"): a pass every period and first in a
// flush. One step for both, so they share what the step remembers.
SyncStep orderUploadStep();
// Changes of orders the back end holds already ("pending_order_updates").
SyncStep orderUpdateStep();

}  // namespace tallimor
