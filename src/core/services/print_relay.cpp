/*
 * Works out where print jobs travel: a relay address from the preferences, and a topic from the
 * stored key or, without one, the shop's phone. Both answers pair a value with an error text, and
 * an empty error marks the value as usable. Nothing is cached here, so a key changed through
 * saveKey or removeKey counts from the next topic call.
 */
#include "core/services/print_relay.h"

#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>

namespace tallimor {

PrintRelay::BaseUrl PrintRelay::baseUrl() {
  const QString text = PreferencesStore::instance()->getString(kBaseUrlKey, QString()).trimmed();
  if (text.isEmpty()) return {{}, notSetUpMessage()};
  QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const QString host = url.host();
  // A host name gives a null QHostAddress, which is not loopback, so "localhost" is compared by
  // name.
  const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
  if (!url.isValid() || host.isEmpty() || !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback))) {
    return {{}, notSetUpMessage() + QStringLiteral(": the relay address must start with https://")};
  }
  // A path "/push" becomes "/push/"; without the slash, resolving a relative URL would replace
  // "push".
  if (!url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path() + QLatin1Char('/'));
  return {url, {}};
}

PrintRelay::Topic PrintRelay::topic(ProviderContainer& ref) {
  QString error;
  if (const auto key = storedKey(&error)) return {topicForKey(*key), {}};
  // storedKey returns nothing both for no key and for a failed read; only the error text tells
  // them apart before the phone is used.
  if (!error.isEmpty()) return {{}, keyUnreadableMessage()};
  const auto& profile = ref.read(shopProfileProvider).state().valueOrNull();
  if (!profile || profile->phone.isEmpty()) return {{}, noPhoneMessage()};
  return {QStringLiteral("tallimor_print_") + profile->phone, {}};
}

QString PrintRelay::topicForKey(const QString& key) {
  // Hashes the key's text, not the bytes its digits spell, so case and dashes matter; readKey
  // evens them out.
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("tallimor_print_k") + QString::fromLatin1(digest.left(32));
}

QString PrintRelay::newKey() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString out;
  // Padding keeps leading zeros: 0x1f gives "0000001f", so the key always has the 32 digits
  // readKey demands.
  for (quint32 w : words) out += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
  return out;
}

std::optional<QString> PrintRelay::readKey(const QString& typed) {
  QString key;
  for (const QChar c : typed) {
    if (c.isSpace() || c == QLatin1Char('-')) continue;
    // Characters outside Latin-1 become 0 and fail the range test.
    const char l = c.toLower().toLatin1();
    if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return std::nullopt;
    key += QLatin1Char(l);
  }
  if (key.size() < 32 || key.size() > 128) return std::nullopt;
  return key;
}

std::optional<QString> PrintRelay::storedKey(QString* error) {
  const SecretRead read = SecretStore::instance()->read(kKeySecret);
  if (read.unreadable()) {
    // Never left empty, since topic would take that as no key.
    if (error) *error = read.error.isEmpty() ? keyUnreadableMessage() : read.error;
    return std::nullopt;
  }
  if (!read.found() || read.value.isEmpty()) return std::nullopt;
  return read.value;
}

bool PrintRelay::saveKey(const QString& key) {
  if (!SecretStore::instance()->write(kKeySecret, key)) return false;
  // Sent after the write, so a listener that asks for the topic gets the new one.
  emit PrintRelayKeyNotice::instance().changed();
  return true;
}

bool PrintRelay::removeKey() {
  if (!SecretStore::instance()->remove(kKeySecret)) return false;
  emit PrintRelayKeyNotice::instance().changed();
  return true;
}

PrintRelayKeyNotice& PrintRelayKeyNotice::instance() {
  static PrintRelayKeyNotice notice;
  return notice;
}

}  // namespace tallimor
