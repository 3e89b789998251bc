#include "features/products/providers/item_search_providers.h"

#include <memory>

namespace tallimor {
namespace {

template <typename T>
Provider<StateNotifier<T>> plainState(const char* name, T initial) {
  return Provider<StateNotifier<T>>(QString::fromLatin1(name), [initial](ProviderContainer&) {
    return std::make_shared<StateNotifier<T>>(initial);
  });
}

}  // namespace

const Provider<StateNotifier<QString>> itemSearchQueryProvider = plainState("itemSearchQueryProvider", QString());
const Provider<StateNotifier<int>> itemSelectedIndexProvider = plainState("itemSelectedIndexProvider", -1);
const Provider<StateNotifier<int>> itemSearchUpTriggerProvider = plainState("itemSearchUpTriggerProvider", 0);
const Provider<StateNotifier<int>> itemSearchDownTriggerProvider = plainState("itemSearchDownTriggerProvider", 0);
const Provider<StateNotifier<int>> itemSearchDeleteTriggerProvider = plainState("itemSearchDeleteTriggerProvider", 0);
const Provider<StateNotifier<bool>> itemSearchEnterTriggerProvider = plainState("itemSearchEnterTriggerProvider", false);

}  // namespace tallimor
