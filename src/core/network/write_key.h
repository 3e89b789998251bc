#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

// One write to the back end (a booking, a new member) keeps one key from its
// first try to its last resend, so a back end that stored it before the answer
// was lost takes the resend as the same write, not a second one.
namespace tallimor::write_key {

inline const QByteArray kHeader = QByteArrayLiteral("Idempotency-Key");
// A back end that honours the key marks the answer it gives a key seen
// before (nothing was done again); names are read in lower case.
inline const QByteArray kReplayedHeader = QByteArrayLiteral("idempotent-replayed");
inline bool replayed(const QMap<QByteArray, QByteArray>& answerHeaders) {
  return answerHeaders.value(kReplayedHeader).trimmed().toLower() == "true";
}
// The request headers that carry `key`; none for an empty key.
inline QMap<QByteArray, QByteArray> headerFor(const QString& key) {
  QMap<QByteArray, QByteArray> h;
  if (!key.isEmpty()) h.insert(kHeader, key.toUtf8());
  return h;
}
// Where a queued item keeps its key; it is never part of what is sent.
inline const QString kField = QStringLiteral("idempotency_key");

inline QString fresh() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Takes the key out of a queued item's body; empty when it has none (an item
// queued before keys were kept).
inline QString take(QJsonObject& body) {
  const QString key = body.value(kField).toString();
  body.remove(kField);
  return key;
}

}  // namespace tallimor::write_key
