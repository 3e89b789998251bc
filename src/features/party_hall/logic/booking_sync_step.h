#pragma once

#include "core/network/sync_step.h"

namespace tallimor {

// The hall bookings made while the back end was out of reach ("pending_bookings").
SyncStep bookingSyncStep();

}  // namespace tallimor
