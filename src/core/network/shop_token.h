#pragma once

#include <QString>

namespace tallimor {

// The shop id carried under `shopId` in the payload of a sign-in token (its
// second dot-separated part, base64url, UTF-8 JSON). The signature is not
// checked: the id only picks which shop's data to ask for, and the back end
// checks the token itself. Empty when the token holds no readable id; the
// reason is logged, the token never is.
QString shopIdFromToken(const QString& token);

}  // namespace tallimor
