#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// Each period: the shop's held bills the back end did not take yet go out,
// then the shop's list of held bills is pulled ("held bills").
SyncStep heldBillPullStep();

}  // namespace tallimor
