#pragma once

#include "core/network/api_types.h"

#include <QString>

namespace tallimor {

// The back end's own words in `answer` (its "error", else its "message"), as
// short plain text: markup a proxy or the back end sent is read as text.
// Empty when the answer carries none.
QString backEndWords(const ApiResponse& answer);

// The program's own sentences for a failure whose answer carries no words:
// the server failed (a 5xx, a proxy's error page), or it refused the request.
inline QString serverNotAnswering() {
  return QStringLiteral("The shop's server is not answering right now. Please try again in a moment.");
}
inline QString requestNotTaken() { return QStringLiteral("The shop's server did not take the request."); }

}  // namespace tallimor
