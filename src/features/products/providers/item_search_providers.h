#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QString>

namespace tallimor {

// The item search of the home screen's search bar, read by the item picker.
extern const Provider<StateNotifier<QString>> itemSearchQueryProvider;
extern const Provider<StateNotifier<int>> itemSelectedIndexProvider;
extern const Provider<StateNotifier<int>> itemSearchUpTriggerProvider;
extern const Provider<StateNotifier<int>> itemSearchDownTriggerProvider;
extern const Provider<StateNotifier<int>> itemSearchDeleteTriggerProvider;
extern const Provider<StateNotifier<bool>> itemSearchEnterTriggerProvider;


}  // namespace tallimor
