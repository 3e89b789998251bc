#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The expenses written while the back end was out of reach ("pending_expenses").
SyncStep expenseSyncStep();

}  // namespace tallimor
