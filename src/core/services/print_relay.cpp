#include "core/services/print_relay.h"

#include "core/platform/preferences_store.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"

#include <QHostAddress>

namespace tallimor {

PrintRelay::BaseUrl PrintRelay::baseUrl() {
  const QString text = PreferencesStore::instance()->getString(kBaseUrlKey, QString()).trimmed();
  if (text.isEmpty()) return {{}, notSetUpMessage()};
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const QString host = url.host();
  const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
  if (!url.isValid() || host.isEmpty() || !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback))) {
    return {{}, notSetUpMessage() + QStringLiteral(": the relay address must start with https://")};
  }
  if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
  return {url, {}};
}

PrintRelay::Topic PrintRelay::topic(ProviderContainer& ref) {
  const auto& profile = ref.read(shopProfileProvider).state().valueOrNull();
  if (!profile || profile->phone.isEmpty()) return {{}, noPhoneMessage()};
  return {QStringLiteral("tallimor_print_") + profile->phone, {}};
}

}  // namespace tallimor
