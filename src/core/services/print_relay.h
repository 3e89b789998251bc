#pragma once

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

  // "tallimor_print_" + the shop's phone as stored, or an error text while no
  // phone is loaded: a shared fallback topic would carry every shop's jobs.
  struct Topic {
    QString topic;
    QString error;
  };
  static Topic topic(ProviderContainer& ref);

  static QString notSetUpMessage() { return QStringLiteral("Cloud printing is not set up"); }
  static QString noPhoneMessage() { return QStringLiteral("Cloud printing needs the shop's phone number"); }
};

}  // namespace tallimor
