#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The wallet payments and refills in the money moves journal ("wallet moves").
SyncStep walletMoveSyncStep();

}  // namespace tallimor
