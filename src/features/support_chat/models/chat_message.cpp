/*
 * Turns one JSON object from the support desk into a ChatMessage, field by field, and throws at
 * the first required value it cannot read. The id is taken leniently, since it serves only as text
 * to compare and store.
 */
#include "features/support_chat/models/chat_message.h"

#include <QJsonValue>

namespace tallimor {
namespace {

// A number 42 and a string "42" both give "42", so either form matches a stored id. A missing id
// becomes the text "null".
QString idText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // 42.0 survives the trip through a whole number and gives "42"; 42.5 does not and keeps its
    // fraction.
    if (d == static_cast<double>(static_cast<qint64>(d))) return QString::number(static_cast<qint64>(d));
    return QString::number(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
  return QString();
}

}  // namespace

ChatMessage ChatMessage::fromJson(const QJsonObject& o) {
  ChatMessage m;
  m.id = idText(o.value(QStringLiteral("id")));
  const QJsonValue sender = o.value(QStringLiteral("sender"));
  if (!sender.isString()) throw ChatFormatError("message without a sender");
  m.sender = sender.toString();
  const QJsonValue text = o.value(QStringLiteral("message_text"));
  if (!text.isNull() && !text.isUndefined()) {
    if (!text.isString()) throw ChatFormatError("message_text is not a text");
    m.messageText = text.toString();
  }
  const QJsonValue attachment = o.value(QStringLiteral("attachment_url"));
  // Unlike a bad text, an attachment of another type is not an error; it counts as none.
  if (attachment.isString()) m.attachmentUrl = attachment.toString();
  const QJsonValue created = o.value(QStringLiteral("created_at"));
  if (!created.isString()) throw ChatFormatError("message without created_at");
  // A text with Z stays UTC; one without a zone is local time.
  m.createdAt = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
  if (!m.createdAt.isValid()) throw ChatFormatError("created_at cannot be read: " + created.toString().toStdString());
  return m;
}

}  // namespace tallimor
