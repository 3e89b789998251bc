/*
 * Settles which address the online menu links start with, checks a typed one before it is stored,
 * and takes the shop id from the stored token. An empty variable or preference counts as unset.
 */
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

bool OnlineMenuLink::baseIsDefault() {
  return qEnvironmentVariable("TALLIMOR_ONLINE_MENU_BASE").isEmpty() &&
         PreferencesStore::instance()->getString(kBaseKey, {}).isEmpty();
}

std::optional<QString> OnlineMenuLink::readBase(const QString& typed) {
  QString text = typed.trimmed();
  if (text.endsWith(QLatin1Char('/'))) text.chop(1);
  if (text.isEmpty() || text.contains(QLatin1Char(' '))) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  // port() is -1 only when no port was typed, so even ":443" is refused.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty() ||
      url.port() != -1 || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
    return std::nullopt;
  // Rebuilt from the host alone, in its encoded ASCII form.
  return QStringLiteral("https://") + url.host(QUrl::FullyEncoded);
}

QString OnlineMenuLink::shopId() {
  const QString token = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), {});
  if (token.split(QLatin1Char('.')).size() != 3) return {};
  return shopIdFromToken(token);
}

}  // namespace tallimor
