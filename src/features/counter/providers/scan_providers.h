#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QString>
#include <limits>

namespace tallimor {

// The time of the last barcode scan on the monotonic clock
// (Clock::monotonicMs). It starts long ago, so nothing is guarded at start.
inline constexpr qint64 kNeverScanned = std::numeric_limits<qint64>::min() / 2;
extern const Provider<StateNotifier<qint64>> lastBarcodeScanTimeProvider;
// Set by the home screen; the counter opens the checkout and resets it.
extern const Provider<StateNotifier<bool>> triggerReceiptProvider;

}  // namespace tallimor
