#pragma once

#include <QJsonValue>
#include <QString>

namespace tallimor {

// A JSON value as a person would write it: texts unchanged, whole numbers
// without a fraction ("1001", not "1001.0"), other numbers in their shortest
// exact form, lists and objects as compact JSON, null as "null".
QString jsonValueText(const QJsonValue& value);

// The text of a JSON list of at least one element with `item` (the JSON text
// of one value) put first, made without reading the list.
QString withFirstInJsonList(QStringView nonEmptyList, QStringView item);

// True when the key is missing or holds null.
inline bool isAbsentJson(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

}  // namespace tallimor
