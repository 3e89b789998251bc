/*
 * Works out which fields an edit changed and merges just those into a record, descending into
 * nested objects in both directions.
 */
#include "features/party_hall/logic/edit_changes.h"

namespace tallimor::edit_changes {

QJsonObject since(const QJsonObject& opened, const QJsonObject& shown) {
  QJsonObject changes;
  // Only keys of `shown` are visited, so a key present in `opened` but missing here is not
  // reported as a change.
  for (auto it = shown.begin(); it != shown.end(); ++it) {
    const QJsonValue before = opened.value(it.key());
    if (it.value().isObject() && before.isObject()) {
      const QJsonObject inner = since(before.toObject(), it.value().toObject());
      // An unchanged inner object is left out, which keeps the result empty when nothing differs.
      if (!inner.isEmpty()) changes.insert(it.key(), inner);
    } else if (before != it.value()) {
      changes.insert(it.key(), it.value());
    }
  }
  return changes;
}

QJsonObject laidOver(QJsonObject stored, const QJsonObject& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const QJsonValue now = stored.value(it.key());
    if (it.value().isObject() && now.isObject())
      stored.insert(it.key(), laidOver(now.toObject(), it.value().toObject()));
    else
      stored.insert(it.key(), it.value());
  }
  return stored;
}

}  // namespace tallimor::edit_changes
