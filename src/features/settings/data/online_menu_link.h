#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace tallimor {

// The link each table's QR code carries to the shop's public online menu.
class OnlineMenuLink {
 public:
  static inline const QString kBaseKey = QStringLiteral("online_menu_base_url");
  static QString defaultBase() { return QStringLiteral("https://menu.tallimor.com"); }

  // The online menu's address (scheme and host): the environment variable
  // TALLIMOR_ONLINE_MENU_BASE, else the preference, else the default.
  static QString base();
  // True while the shop has set no address of its own.
  static bool baseIsDefault();
  // A typed menu address as it is stored: https and a host only, such as
  // "https://menu.myshop.in"; none for anything else (a path or query would
  // come before the table's own part of the link).
  static std::optional<QString> readBase(const QString& typed);
  // Each value percent-encoded: a table called "5&shop_id=99" must not name
  // another shop, nor "#" or "/" cut the link short.
  static QString forTable(const QString& base, const QString& shopId, const QString& tableNo) {
    return base + QStringLiteral("/#/?shop_id=") + QString::fromLatin1(QUrl::toPercentEncoding(shopId)) +
           QStringLiteral("&table_no=") + QString::fromLatin1(QUrl::toPercentEncoding(tableNo));
  }
  // The shop id of `shop_token` alone, when it is a three-part token; else empty.
  static QString shopId();
};

}  // namespace tallimor
