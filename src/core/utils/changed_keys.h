#pragma once

#include <QLatin1StringView>
#include <QStringList>

namespace tallimor {

// The keys of `after` whose values differ from `before`'s, the record's "id"
// aside: the fields an edit changed, for a record kept as a key-value map
// (QVariantMap, QJsonObject). A key only `before` holds is no change here.
template <typename Map>
QStringList changedKeys(const Map& before, const Map& after) {
  QStringList out;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (it.key() != QLatin1StringView("id") && before.value(it.key()) != it.value()) out << it.key();
  return out;
}

}  // namespace tallimor
