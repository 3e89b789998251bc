/*
 * Unpacks the token's middle part in stages, from base64url to UTF-8 to JSON, each stage logging
 * its own reason and returning an empty id on failure.
 */
#include "core/network/shop_token.h"

#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tallimor {

QString shopIdFromToken(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() < 2) {
    TLOG(lcSync) << "Shop token: not a signed token, no shop id";
    return {};
  }
  // Padding is restored to a multiple of four: a payload of 10 characters gains two '='.
  QByteArray payload = parts.at(1).toLatin1();
  while (payload.size() % 4 != 0) payload.append('=');
  // Without the abort option Qt skips illegal characters and decodes the rest.
  const auto decoded = QByteArray::fromBase64Encoding(
      payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    TLOG(lcSync) << "Shop token: payload is not base64url, no shop id";
    return {};
  }
  // A stateful decoder is used because QString::fromUtf8 would replace bad bytes without reporting
  // them.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(*decoded);
  if (utf8.hasError()) {
    TLOG(lcSync) << "Shop token: payload is not UTF-8, no shop id";
    return {};
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    TLOG(lcSync) << "Shop token: payload is not a JSON object, no shop id";
    return {};
  }
  const QJsonValue id = doc.object().value(QStringLiteral("shopId"));
  // A numeric id passes too and leaves as text.
  if (!id.isString() && !id.isDouble()) {
    TLOG(lcSync) << "Shop token: payload carries no shopId";
    return {};
  }
  return jsonValueText(id);
}

}  // namespace tallimor
