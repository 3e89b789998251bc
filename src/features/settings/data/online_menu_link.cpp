#include "features/settings/data/online_menu_link.h"

#include "core/network/shop_token.h"
#include "core/platform/preferences_store.h"

namespace tallimor {

QString OnlineMenuLink::base() {
  const QString env = qEnvironmentVariable("TALLIMOR_ONLINE_MENU_BASE");
  if (!env.isEmpty()) return env;
  const QString stored = PreferencesStore::instance()->getString(kBaseKey, {});
  return stored.isEmpty() ? defaultBase() : stored;
}

QString OnlineMenuLink::shopId() {
  const QString token = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), {});
  if (token.split(QLatin1Char('.')).size() != 3) return {};
  return shopIdFromToken(token);
}

}  // namespace tallimor
