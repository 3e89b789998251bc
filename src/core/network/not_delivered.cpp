/*
 * Keeps changes that were refused as a JSON array in the preferences store, with queue and key
 * together naming an entry. Nothing is cached: the functions that change the list read it whole,
 * build a filtered copy and write that back, and their result says whether the store took it.
 * `refusalOf` only builds an entry from an exception; it is stored once it is passed to `add`.
 */
#include "core/network/not_delivered.h"

#include "core/network/api_types.h"
#include "core/network/back_end_words.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {

QJsonObject NotDelivered::toJson() const {
  return QJsonObject{{"queue", queue},
                     {"key", key},
                     {"what", what},
                     {"amount_cents", double(amountCents)},
                     {"reason", reason},
                     {"status", status},
                     {"at", at.toUTC().toString(Qt::ISODateWithMs)},
                     {"body", body}};
}

std::optional<NotDelivered> NotDelivered::fromJson(const QJsonObject& json) {
  NotDelivered e;
  e.queue = json.value(QStringLiteral("queue")).toString();
  e.key = json.value(QStringLiteral("key")).toString();
  if (e.queue.isEmpty() || e.key.isEmpty()) return std::nullopt;
  e.what = json.value(QStringLiteral("what")).toString();
  // Cents travel as a JSON double, which is exact for whole numbers up to 2^53.
  e.amountCents = qint64(json.value(QStringLiteral("amount_cents")).toDouble());
  e.reason = json.value(QStringLiteral("reason")).toString();
  e.status = json.value(QStringLiteral("status")).toInt();
  e.at = QDateTime::fromString(json.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
  e.body = json.value(QStringLiteral("body")).toObject();
  return e;
}

namespace not_delivered {
namespace {

QJsonArray stored() { return PreferencesStore::instance()->value(kKey).toArray(); }

// Compares the raw JSON, so entries that `fromJson` cannot read stay in the list when others are
// rewritten.
bool sameEntry(const QJsonValue& v, const QString& queue, const QString& key) {
  const QJsonObject o = v.toObject();
  return o.value(QStringLiteral("queue")).toString() == queue && o.value(QStringLiteral("key")).toString() == key;
}

bool write(const QJsonArray& list) {
  auto prefs = PreferencesStore::instance();
  // An empty list is stored as no key at all. `remove` returning false still counts as success if
  // the key is not there.
  if (list.isEmpty()) return prefs->remove(kKey) || !prefs->contains(kKey);
  return prefs->setMany(QJsonObject{{kKey, list}});
}

}  // namespace

bool add(const NotDelivered& entry) {
  QJsonArray kept;
  for (const QJsonValue& v : stored())
    if (!sameEntry(v, entry.queue, entry.key)) kept.append(v);
  NotDelivered stamped = entry;
  if (!stamped.at.isValid()) stamped.at = QDateTime::currentDateTimeUtc();
  // A replaced entry moves to the end: adding A again to [A, B] leaves [B, A], which keeps the
  // list in order of arrival.
  kept.append(stamped.toJson());
  return write(kept);
}

QList<NotDelivered> all(const QString& queue) {
  QList<NotDelivered> out;
  for (const QJsonValue& v : stored()) {
    const auto e = NotDelivered::fromJson(v.toObject());
    if (e && (queue.isEmpty() || e->queue == queue)) out << *e;
  }
  return out;
}

bool resolve(const QString& queue, const QString& key) {
  const QJsonArray list = stored();
  QJsonArray kept;
  for (const QJsonValue& v : list)
    if (!sameEntry(v, queue, key)) kept.append(v);
  // Equal sizes mean nothing matched, so there is nothing to write.
  if (kept.size() == list.size()) return true;
  return write(kept);
}

bool sendAgainInto(const QString& queueKey, const QString& queue, const QString& key, const QJsonValue& element) {
  const QJsonArray list = stored();
  QJsonArray kept;
  for (const QJsonValue& v : list)
    if (!sameEntry(v, queue, key)) kept.append(v);
  // Returning before the queue is touched keeps a repeated "send again" from queueing the element
  // twice.
  if (kept.size() == list.size()) return true;
  auto prefs = PreferencesStore::instance();
  const QJsonValue current = prefs->value(queueKey);
  QJsonArray queued;
  // The queue may be held as an array or as JSON text; both are read, and it is written back as
  // text.
  if (current.isArray()) queued = current.toArray();
  else if (current.isString() && !current.toString().trimmed().isEmpty())
    queued = QJsonDocument::fromJson(current.toString().toUtf8()).array();
  queued.append(element);
  QJsonObject values{{queueKey, QString::fromUtf8(QJsonDocument(queued).toJson(QJsonDocument::Compact))}};
  QStringList removals;
  if (kept.isEmpty()) removals << kKey;
  else values.insert(kKey, kept);
  // Queue and list change in one call. With two, a failure in between could lose the change or
  // leave it in both places.
  return prefs->setMany(values, removals);
}

// `amountCents` stays 0 here, so a caller whose change moves money has to set it.
NotDelivered refusalOf(QString queue, QString key, QString what, const ApiException& e, QJsonObject body) {
  NotDelivered entry;
  entry.queue = std::move(queue);
  entry.key = std::move(key);
  entry.what = std::move(what);
  entry.reason = reasonOf(e);
  entry.status = e.statusCode();
  entry.at = Clock::instance().now();
  entry.body = std::move(body);
  return entry;
}

QString reasonOf(const ApiException& e) {
  const QString words = backEndWords(e.response);
  if (!words.isEmpty()) return words;
  // Status 422 without words gives "Refused (status 422)"; status 0 falls back to the exception's
  // own message.
  return e.statusCode() ? QStringLiteral("Refused (status %1)").arg(e.statusCode()) : e.message;
}

}  // namespace not_delivered
}  // namespace tallimor
