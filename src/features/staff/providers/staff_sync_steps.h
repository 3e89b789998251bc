#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The staff queues, in the order a flush takes them: changes of members the
// back end holds, their deletes, new members, then the attendance marks and
// salary slips (which wait for their member to reach the back end).
SyncStep staffUpdateSyncStep();
SyncStep staffDeleteSyncStep();
SyncStep newStaffSyncStep();
SyncStep attendanceSyncStep();
SyncStep salarySlipSyncStep();

}  // namespace tallimor
