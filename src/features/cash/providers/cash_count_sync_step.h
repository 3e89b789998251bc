#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The cash counts of days closed while the back end was out of reach
// ("pending_cash_counts").
SyncStep cashCountSyncStep();

}  // namespace tallimor
