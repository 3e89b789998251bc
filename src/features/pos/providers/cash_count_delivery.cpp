/*
 * Recognises a cash count among the back end's records and prepares it for sending. A queued entry
 * is the count's own JSON plus two extra fields, a key and a base number. post strips both and
 * sends the key as a header, while arrived compares the number of equal records with the base.
 */
#include "features/pos/providers/cash_count_delivery.h"

#include "core/utils/json_text.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace tallimor::cash_count_delivery {
namespace {

// Whole hundredths make amounts comparable: 12.5 and " 12.50 " both give 1250. Other types,
// unreadable text and infinities give nullopt.
std::optional<qint64> cents(const QJsonValue& v) {
  double amount = 0;
  if (v.isDouble()) {
    amount = v.toDouble();
  } else if (v.isString()) {
    bool ok = false;
    amount = v.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(amount)) return std::nullopt;
  return std::llround(amount * 100);
}

// Face value → count; the back end may write the counts as texts.
QJsonObject faces(const QJsonValue& v) {
  const QJsonObject raw =
      v.isString() ? QJsonDocument::fromJson(v.toString().toUtf8()).object() : v.toObject();
  QJsonObject out;
  for (auto it = raw.begin(); it != raw.end(); ++it) {
    // Counts are scaled too, so 3 and "3" both become 300. Zeros are dropped, which makes a face
    // listed with 0 equal to one left out.
    const auto n = cents(it.value());
    if (n && *n != 0) out.insert(it.key(), double(*n));
  }
  return out;
}

// Compares day, total and faces; two unreadable totals do not count as equal.
bool same(const QJsonObject& a, const QJsonObject& b) {
  const auto ta = cents(a.value(QStringLiteral("total_amount")));
  return jsonValueText(a.value(QStringLiteral("date"))).left(10) ==
             jsonValueText(b.value(QStringLiteral("date"))).left(10) &&
         ta && ta == cents(b.value(QStringLiteral("total_amount"))) &&
         faces(a.value(QStringLiteral("denominations_json"))) == faces(b.value(QStringLiteral("denominations_json")));
}

}  // namespace

int matching(const QJsonArray& records, const QJsonObject& count) {
  int n = 0;
  for (const QJsonValue& r : records)
    if (r.isObject() && same(r.toObject(), count)) ++n;
  return n;
}

QByteArray queuedText(const QByteArray& countText, const QString& key, int base) {
  // Needs an object with at least one member: its closing brace is cut off and the new fields
  // follow a comma.
  QByteArray text = countText.trimmed();
  text.chop(1);
  // Passing through a one-element array lets Qt do the escaping; ["k1"] then loses its brackets
  // and leaves "k1".
  text += ",\"" + kKeyField.toUtf8() + "\":" + QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  text += ",\"" + kBaseField.toUtf8() + "\":" + QByteArray::number(base) + '}';
  return text;
}

ApiRequest post(const QJsonObject& queued) {
  QJsonObject body = queued;
  body.remove(kKeyField);
  body.remove(kBaseField);
  ApiRequest r;
  r.method = QStringLiteral("POST");
  r.path = kPath;
  r.body = body;
  const QString key = queued.value(kKeyField).toString();
  if (!key.isEmpty()) r.headers.insert(QByteArrayLiteral("Idempotency-Key"), key.toUtf8());
  return r;
}

bool needsLookUp(const QJsonObject& queued) { return queued.value(kBaseField).toInt(-1) >= 0; }

// Strictly more: with a base of 1, a single match proves nothing and a second one does. A missing
// base reads as -1, which even zero matches exceed, so needsLookUp has to be asked first.
bool arrived(const QJsonArray& records, const QJsonObject& queued) {
  return matching(records, queued) > queued.value(kBaseField).toInt(-1);
}

}  // namespace tallimor::cash_count_delivery
