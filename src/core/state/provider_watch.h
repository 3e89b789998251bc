#pragma once

#include "core/state/provider_container.h"
#include "core/state/state_notifier.h"

#include <QObject>
#include <memory>
#include <type_traits>
#include <utility>

namespace tallimor {

// How a screen follows a provider. The connection lives as long as `context`
// (the screen) and follows the holder across invalidation: logout discards
// state holders, and a screen still on show must then listen to the fresh
// one instead of a dead instance.
//
// watch: `onChanged()` runs after every change, and once when the holder was
// replaced (its value may differ from what the screen shows).
template <typename T, typename F>
void watch(ProviderContainer& ref, const Provider<T>& provider, QObject* context, F onChanged) {
  static_assert(std::is_base_of_v<StateNotifierBase, T>, "watch follows state notifiers");
  auto conn = std::make_shared<QMetaObject::Connection>();
  auto attach = [&ref, &provider, context, conn, onChanged]() {
    QObject::disconnect(*conn);
    *conn = QObject::connect(&ref.read(provider), &StateNotifierBase::changed, context, onChanged);
  };
  attach();
  QObject::connect(&ref, &ProviderContainer::invalidated, context,
                   [&provider, attach, onChanged](const QString& name) {
                     if (name != provider.name()) return;
                     attach();
                     onChanged();
                   });
}

// listen: `onChange(previous, next)` with the values before and after each
// change, for reactions to a transition (a page becoming Counter, a text
// becoming empty) rather than to the value itself.
template <typename T, typename F>
void listen(ProviderContainer& ref, const Provider<T>& provider, QObject* context, F onChange) {
  using S = std::decay_t<decltype(std::declval<T&>().state())>;
  auto previous = std::make_shared<S>(ref.read(provider).state());
  watch(ref, provider, context, [&ref, &provider, previous, onChange]() {
    S next = ref.read(provider).state();
    S prev = std::exchange(*previous, next);
    onChange(prev, next);
  });
}

// The provider of one simple value that screens read and write directly:
//   const Provider<StateNotifier<bool>> fooProvider = stateProvider("fooProvider", false);
template <typename S>
Provider<StateNotifier<S>> stateProvider(const char* name, S initial) {
  return Provider<StateNotifier<S>>(QString::fromLatin1(name), [initial](ProviderContainer&) {
    return std::make_shared<StateNotifier<S>>(initial);
  });
}

// Makes `self` depend on `dependency`: when the container discards the
// dependency's instance, it discards `instance` (the current instance of
// `self`) too, so the next read builds it afresh over the new dependency.
inline void rebuildWhenInvalidated(ProviderContainer& ref, const ProviderBase& dependency, const ProviderBase& self,
                                   QObject* instance) {
  const QString name = dependency.name();
  const auto connection = QObject::connect(&ref, &ProviderContainer::invalidated, &ref,
                                           [&ref, &self, name](const QString& gone) {
                                             if (gone == name) ref.invalidate(self);
                                           });
  QObject::connect(instance, &QObject::destroyed, &ref, [connection] { QObject::disconnect(connection); });
}

}  // namespace tallimor
