#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The synchroniser's steps as the program runs them: the bills and the held
// bills each period, and every queue in the order the back end needs the
// data in a flush.
SyncTable appSyncTable();

}  // namespace tallimor
