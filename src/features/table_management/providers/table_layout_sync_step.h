#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// A table layout the back end has not taken goes with the rest when the
// connection returns, not only at the next start ("table layout").
SyncStep tableLayoutSyncStep();

}  // namespace tallimor
