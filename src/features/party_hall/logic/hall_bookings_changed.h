#pragma once

namespace tallimor {

// Set when a booking was deleted from the all-bookings screen, so the hall
// overview under it reloads the next time it draws (and clears it).
inline bool hallBookingsChanged = false;

}  // namespace tallimor
