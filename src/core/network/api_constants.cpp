/*
 * Works out the back end's base address and judges other addresses against it. Once an older
 * preference key has been moved over, the address comes from the environment variable, else the
 * preference, else the built-in default. Image addresses and the origin check build on that
 * lookup; the loopback and cleartext checks look only at the address given.
 */
#include "core/network/api_constants.h"

#include "core/platform/preferences_store.h"

#include <QHostAddress>
#include <QJsonObject>

namespace tallimor {
namespace {

QString withoutTrailingSlash(QString url) {
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

int effectivePort(const QUrl& url) {
  return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

}  // namespace

QString ApiConstants::baseUrl() {
  const auto prefs = PreferencesStore::instance();
  if (!prefs->contains(baseUrlPreferenceKey()) && prefs->contains(legacyBaseUrlPreferenceKey())) {
    // One write moves it; a store that refuses writes keeps answering the old key.
    QJsonObject moved;
    moved.insert(baseUrlPreferenceKey(), prefs->value(legacyBaseUrlPreferenceKey()));
    if (!prefs->setMany(moved, {legacyBaseUrlPreferenceKey()})) {
      const QString old = prefs->getString(legacyBaseUrlPreferenceKey(), QString()).trimmed();
      return old.isEmpty() ? defaultBaseUrl() : withoutTrailingSlash(old);
    }
  }
  const QString fromEnv = qEnvironmentVariable("TALLIMOR_API_BASE").trimmed();
  if (!fromEnv.isEmpty()) return withoutTrailingSlash(fromEnv);
  const QString fromPrefs = prefs->getString(baseUrlPreferenceKey(), QString()).trimmed();
  if (!fromPrefs.isEmpty()) return withoutTrailingSlash(fromPrefs);
  return defaultBaseUrl();
}

QString ApiConstants::buildImageUrl(const QString& path) {
  if (path.isEmpty()) return {};
  if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) return path;
  const QString base = baseUrl();
  return path.startsWith(QLatin1Char('/')) ? base + path : base + QLatin1Char('/') + path;
}

bool ApiConstants::isBackendOrigin(const QUrl& url) {
  const QUrl base(baseUrl());
  // A relative address has no host, so it never counts as the back end's.
  if (!url.isValid() || !base.isValid() || url.host().isEmpty()) return false;
  return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
         url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(base);
}

bool ApiConstants::isLoopbackHost(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool ApiConstants::isCleartextRemote(const QUrl& url) {
  return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !isLoopbackHost(url);
}

}  // namespace tallimor
