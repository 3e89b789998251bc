#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tallimor {

// `text` written as one URI component, the way web pages encode a query
// value: ASCII letters, digits and - _ . ! ~ * ' ( ) stay; every other
// character becomes the percent escapes of its UTF-8 bytes (a space is %20,
// never "+").
inline QByteArray uriComponent(const QString& text) { return QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")); }

}  // namespace tallimor
