#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace tallimor {

// Where the back end lives and how its stored image paths become addresses and views.
class ApiConstants {
 public:
  ApiConstants() = delete;

  // Preference that overrides the built-in base address; the environment
  // variable TALLIMOR_API_BASE overrides both. It belongs to the device, so a
  // logout keeps it; the key it had before is moved over on first read.
  static QString baseUrlPreferenceKey() { return QStringLiteral("device_api_base_url"); }
  static QString legacyBaseUrlPreferenceKey() { return QStringLiteral("api_base_url"); }
  static QString defaultBaseUrl() { return QStringLiteral("https://api.tallimor.com"); }

  // The back end's base address, without a trailing slash. Read afresh on every
  // call so a changed setting takes effect with the next request.
  static QString baseUrl();

  // "" for an empty path, full http(s) addresses unchanged, anything else joined
  // to the base address with exactly one "/" between them.
  static QString buildImageUrl(const QString& path);

  // True when `url` has the same scheme, host and port as the base address:
  // only such addresses may carry the shop's token.
  static bool isBackendOrigin(const QUrl& url);
  // True for an address whose host is this machine (localhost, 127.0.0.0/8, ::1).
  static bool isLoopbackHost(const QUrl& url);
  // True for plain http to a host other than this machine: no token or
  // password may travel to such an address.
  static bool isCleartextRemote(const QUrl& url);

  // An image view of a stored image path: inline "data:image" addresses are
  // decoded from memory, others are loaded from the network. `errorWidget` (or
  // a plain image icon when none) shows when there is nothing to show. The view
  // takes ownership of `errorWidget`.
  static QWidget* buildImageWidget(const QString& path, QWidget* errorWidget = nullptr, QWidget* parent = nullptr);
};

}  // namespace tallimor
