#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The catalogue's steps, last in a flush: the modifiers table pushed whole
// ("modifiers"), then the stock counts the back end has not taken yet ("stock").
SyncStep modifiersSyncStep();
SyncStep stockSyncStep();

}  // namespace tallimor
