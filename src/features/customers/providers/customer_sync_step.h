#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The customers added or changed while the back end was out of reach ("customers").
SyncStep customerSyncStep();

}  // namespace tallimor
