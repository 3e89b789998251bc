#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The credit settlements in the money moves journal ("credit settlements").
SyncStep creditSettlementSyncStep();

}  // namespace tallimor
