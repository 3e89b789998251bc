/*
 * Reads the token preferences afresh on each call, in a fixed order, and builds at most one
 * header.
 */
#include "core/network/store_headers.h"

#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"

namespace tallimor {

QMap<QByteArray, QByteArray> storeAuthHeaders() {
  auto prefs = PreferencesStore::instance();
  for (const char* key : {"shop_token", "token", "admin_token", "superadmin_token"}) {
    const QJsonValue v = prefs->value(QLatin1String(key));
    // A stored null counts as absent, so the next key is tried.
    if (v.isUndefined() || v.isNull()) continue;
    const QString token = json::readText(v).value_or(QString());
    // Unreadable text ends the search too.
    if (token.isEmpty()) return {};
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
  }
  return {};
}

}  // namespace tallimor
