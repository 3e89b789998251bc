#pragma once

#include "core/state/provider.h"
#include "core/state/provider_container.h"

#include <QObject>

namespace tallimor {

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
