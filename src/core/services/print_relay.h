#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The relay is a public push service, so it stays off until the shop sets its
// address: both print paths (sending and listening) ask here first.
struct PrintRelay {
  static inline const QString kBaseUrlKey = QStringLiteral("device_print_relay_base_url");

  // The relay base address ending in "/", or an error text: unset, or not
  // https (plain http only on loopback, which is how tests reach a fake one).
  struct BaseUrl {
    QUrl url;
    QString error;
  };
  static BaseUrl baseUrl();

  // The topic is all it takes to print on the shop's printer or read its
  // jobs, and the phone printed on every receipt is no secret. With a relay
  // key (kept in the secret store, never in the preferences) the topic is
  // derived from the key and the phone's topic is no longer used: the back
  // office then prints here only once it has the same key.
  static inline const QString kKeySecret = QStringLiteral("print_relay_key");

  // With a key: "tallimor_print_k" + the first 32 hex digits of the SHA-256
  // of the key. Without one: "tallimor_print_" + the shop's phone as stored,
  // or an error text while no phone is loaded (a shared fallback topic would
  // carry every shop's jobs). A key that cannot be read is an error too:
  // falling back to the phone's topic would undo what the key is for.
  struct Topic {
    QString topic;
    QString error;
  };
  static Topic topic(ProviderContainer& ref);
  static QString topicForKey(const QString& key);

  // 128 random bits as 32 hex digits, made on one till and typed on the others.
  static QString newKey();
  // A typed key without spaces or dashes, in lower case, when it is 32 to 128
  // hex digits; nothing otherwise.
  static std::optional<QString> readKey(const QString& typed);
  // The key as stored, or nothing when none is set; `error` is filled when
  // the secret store could not be read.
  static std::optional<QString> storedKey(QString* error = nullptr);
  // Stored or removed in the secret store; false when the store refused.
  // Listeners are told, so a stream on the old topic ends at once.
  static bool saveKey(const QString& key);
  static bool removeKey();

  static QString notSetUpMessage() { return QStringLiteral("Cloud printing is not set up"); }
  static QString noPhoneMessage() { return QStringLiteral("Cloud printing needs the shop's phone number"); }
  static QString keyUnreadableMessage() { return QStringLiteral("The cloud printing key could not be read"); }
};

// Tells whoever listens on the relay that the key changed.
class PrintRelayKeyNotice : public QObject {
  Q_OBJECT
 public:
  static PrintRelayKeyNotice& instance();
 signals:
  void changed();
};

}  // namespace tallimor
