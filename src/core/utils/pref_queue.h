#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>

// A queue kept as a JSON list under one preference key.
namespace tallimor::pref_queue {

// The list under `key`; absent or an empty text is an empty list. A value
// that is not a JSON list is moved aside under "<key>_corrupt_<ms>" (so that
// it neither blocks delivery nor is lost) and none is answered.
std::optional<QJsonArray> read(const QString& key);
// Writes the list whole (atomically, as every preference write); false when
// the store refused.
bool write(const QString& key, const QJsonArray& list);

}  // namespace tallimor::pref_queue
