#pragma once

#include <QByteArray>
#include <QMap>

namespace tallimor {

// The "Authorization" header the customer and wallet stores add themselves:
// the first of the token preferences that is present decides, even when it
// holds an empty text (then no header is added).
QMap<QByteArray, QByteArray> storeAuthHeaders();

}  // namespace tallimor
