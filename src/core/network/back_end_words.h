#pragma once

#include "core/network/api_types.h"

#include <QString>

namespace tallimor {

// The back end's own words in `answer` (its "error", else its "message"), as
// short plain text: markup a proxy or the back end sent is read as text.
// Empty when the answer carries none.
QString backEndWords(const ApiResponse& answer);

}  // namespace tallimor
