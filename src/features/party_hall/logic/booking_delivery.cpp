/*
 * Decides whether a booking waiting in the queue is already among the back end's rows, and shapes
 * what is sent for it. sameBooking compares a row with one form of the booking; matches widens
 * that to the forms kept by edited, and listed, find and hideCancelled build on matches. notListed
 * gives the same kind of answer for many bookings at once through an index by hall and day.
 * lookUps names the reads that supply rows, after which find picks the row whose id a change or
 * cancellation is addressed to, with changeBody and changeKey filling in the change.
 */
#include "features/party_hall/logic/booking_delivery.h"

#include "core/network/write_key.h"
#include "core/utils/json_read.h"
#include "features/party_hall/logic/booking_clash.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tallimor::booking_delivery {
namespace {

QString textOf(const QJsonObject& o, const char* key, const char* other = nullptr) {
  std::optional<QString> text = json::readText(o.value(QLatin1String(key)));
  if (!text && other) text = json::readText(o.value(QLatin1String(other)));
  return text.value_or(QString()).trimmed();
}

// "18:30", "18:30:00" and "6:30 PM" are one time; unreadable texts compare as written.
bool sameTime(const QString& a, const QString& b) {
  const std::optional<int> x = hall_clash::minutesOf(a), y = hall_clash::minutesOf(b);
  if (x && y) return *x == *y;
  return a == b;
}

}  // namespace

bool sameBooking(const QJsonObject& row, const QJsonObject& queued) {
  const std::optional<qint64> hall = json::readWhole(row.value(QLatin1String("hall_id")));
  // A row without a readable hall matches nothing; without this test two missing halls would count
  // as equal.
  if (!hall || hall != json::readWhole(queued.value(QLatin1String("hall_id")))) return false;
  const QString day = textOf(queued, "booking_date").left(10);
  // Only the first ten characters count, so "2025-06-10T00:00:00" and "2025-06-10" are one day. An
  // empty day matches nothing.
  if (day.isEmpty() || textOf(row, "booking_date").left(10) != day) return false;
  if (!sameTime(textOf(row, "start_time", "startTime"), textOf(queued, "start_time", "startTime")) ||
      !sameTime(textOf(row, "end_time", "endTime"), textOf(queued, "end_time", "endTime")))
    return false;
  if (textOf(row, "customer_name").compare(textOf(queued, "customer_name"), Qt::CaseInsensitive) != 0) return false;
  // A back end that leaves the phone out of a list still names the customer.
  const QString phone = textOf(row, "customer_phone");
  return phone.isEmpty() || phone == textOf(queued, "customer_phone");
}

namespace {

// The booking as it now reads, then each earlier form, newest last.
QList<QJsonObject> formsOf(const QJsonObject& queued) {
  QList<QJsonObject> forms{queued};
  for (const QJsonValue& v : queued.value(kEarlierField).toArray())
    if (v.isObject()) forms.append(v.toObject());
  return forms;
}

// The fields a person edits, as the edit form names them; the creation also
// carries both times under their second names.
const char* const kEditedFields[] = {"customer_name", "customer_phone", "notes", "advance_payment",
                                     "booking_date",  "start_time",     "end_time"};

}  // namespace

bool matches(const QJsonObject& row, const QJsonObject& queued) {
  // An unedited booking has a single form, so the list of forms need not be built.
  if (!isEdited(queued)) return sameBooking(row, queued);
  const QList<QJsonObject> forms = formsOf(queued);
  return std::any_of(forms.begin(), forms.end(), [&row](const QJsonObject& f) { return sameBooking(row, f); });
}

QJsonObject edited(const QJsonObject& queued, const QJsonObject& change) {
  QJsonObject out = queued;
  for (const char* k : kEditedFields) {
    const QJsonValue v = change.value(QLatin1String(k));
    if (!v.isUndefined()) out.insert(QLatin1String(k), v);
  }
  // The second names are refreshed only where the booking already carries them. Left alone, they
  // would still hold the old times beside the new ones in the creation that is posted.
  if (out.contains(QLatin1String("startTime"))) out.insert(QLatin1String("startTime"), out.value(QLatin1String("start_time")));
  if (out.contains(QLatin1String("endTime"))) out.insert(QLatin1String("endTime"), out.value(QLatin1String("end_time")));
  // An edit that changes nothing must not add a form, because changeKey counts the forms and would
  // give the same change a new key.
  if (out == queued) return out;
  QJsonObject before = queued;
  // The form is stored without its own history, which keeps the list flat: after two edits it
  // holds two plain forms, not one nested in the other.
  before.remove(kEarlierField);
  before.remove(kCancelledField);
  QJsonArray earlier = queued.value(kEarlierField).toArray();
  earlier.append(before);
  out.insert(kEarlierField, earlier);
  return out;
}

QJsonObject creationBody(QJsonObject queued) {
  queued.remove(kEarlierField);
  queued.remove(kCancelledField);
  return queued;
}

QJsonObject changeBody(const QJsonObject& queued) {
  QJsonObject out;
  // The hall is not among these fields, so a change leaves it as the back end has it. A field the
  // booking lacks is left out rather than sent as null.
  for (const char* k : kEditedFields) {
    const QJsonValue v = queued.value(QLatin1String(k));
    if (!v.isUndefined()) out.insert(QLatin1String(k), v);
  }
  return out;
}

QString changeKey(const QJsonObject& queued) {
  const QString key = queued.value(write_key::kField).toString();
  if (key.isEmpty()) return {};
  // A booking with key "k" edited twice gives "k/edit-2". The number stays the same on each resend
  // until another edit adds a form.
  return key + QStringLiteral("/edit-") + QString::number(queued.value(kEarlierField).toArray().size());
}

bool listed(const QList<QJsonObject>& rows, const QJsonObject& queued) {
  // A negative id is this device's own copy of a booking waiting to be sent.
  for (const QJsonObject& r : rows)
    if (r.value(QLatin1String("id")).toDouble() >= 0 && matches(r, queued)) return true;
  return false;
}

bool listed(const QJsonArray& rows, const QJsonObject& queued) {
  QList<QJsonObject> objects;
  for (const QJsonValue& v : rows)
    if (v.isObject()) objects.append(v.toObject());
  return listed(objects, queued);
}

std::optional<QJsonObject> find(const QJsonArray& rows, const QJsonObject& queued) {
  for (const QJsonValue& v : rows) {
    const QJsonObject r = v.toObject();
    // The id must be above zero, because the caller puts it in the path of the change or
    // cancellation. A row without an id reads as 0 here and is passed over, though listed would
    // count it.
    if (v.isObject() && r.value(QLatin1String("id")).toDouble() > 0 && matches(r, queued)) return r;
  }
  return std::nullopt;
}

void hideCancelled(QList<QJsonObject>& rows, const QJsonArray& queue) {
  QList<QJsonObject> cancelled;
  for (const QJsonValue& v : queue)
    if (v.isObject() && isCancelled(v.toObject())) cancelled.append(v.toObject());
  if (cancelled.isEmpty()) return;
  rows.removeIf([&](const QJsonObject& r) {
    // Rows with a negative id stay in the list: those are this device's own copies, not the back
    // end's.
    return r.value(QLatin1String("id")).toDouble() > 0 &&
           std::any_of(cancelled.begin(), cancelled.end(), [&](const QJsonObject& c) { return matches(r, c); });
  });
}

QList<QJsonObject> notListed(const QList<QJsonObject>& rows, const QList<QJsonObject>& queued) {
  // Matching each queued booking against each row would cost rows times bookings. Instead the
  // slots of the queued forms are gathered first, the rows are then sorted into those slots, and
  // each booking is compared only with the rows of its own slots.
  if (queued.isEmpty()) return {};
  // Only a row of a queued booking's hall and day can be that booking.
  const auto slotKey = [](const QJsonObject& o) -> std::optional<QString> {
    const std::optional<qint64> hall = json::readWhole(o.value(QLatin1String("hall_id")));
    const QString day = textOf(o, "booking_date").left(10);
    if (!hall || day.isEmpty()) return std::nullopt;
    return QString::number(*hall) + QLatin1Char('|') + day;
  };
  QSet<qint64> halls;
  // Holds pointers into `rows`, which is valid only because `rows` is not altered while this
  // function runs.
  QHash<QString, QList<const QJsonObject*>> candidates;
  for (const QJsonObject& q : queued) {
    for (const QJsonObject& form : formsOf(q)) {
      if (const std::optional<QString> key = slotKey(form)) {
        halls.insert(*json::readWhole(form.value(QLatin1String("hall_id"))));
        // The empty list marks the slot as wanted; rows of any other slot find no entry below and
        // are dropped.
        candidates.insert(*key, {});
      }
    }
  }
  for (const QJsonObject& r : rows) {
    // A negative id is this device's own copy of a booking waiting to be sent.
    if (r.value(QLatin1String("id")).toDouble() < 0) continue;
    const std::optional<qint64> hall = json::readWhole(r.value(QLatin1String("hall_id")));
    // Testing the hall number first spares building a key text for the rows of halls nobody is
    // waiting on.
    if (!hall || !halls.contains(*hall)) continue;
    const std::optional<QString> key = slotKey(r);
    if (!key) continue;
    const auto at = candidates.find(*key);
    if (at != candidates.end()) at->append(&r);
  }
  QList<QJsonObject> out;
  for (const QJsonObject& q : queued) {
    bool there = false;
    for (const QJsonObject& form : formsOf(q)) {
      const std::optional<QString> key = slotKey(form);
      // A form without a hall or day has no candidates, so a booking with only such forms is
      // reported as not listed.
      const QList<const QJsonObject*> same = key ? candidates.value(*key) : QList<const QJsonObject*>{};
      there = std::any_of(same.begin(), same.end(), [&form](const QJsonObject* r) { return sameBooking(*r, form); });
      if (there) break;
    }
    if (!there) out.append(q);
  }
  return out;
}

QList<ApiRequest> lookUps(const QJsonObject& queued) {
  QList<ApiRequest> out;
  QSet<QString> asked;
  for (const QJsonObject& form : formsOf(queued)) {
    const std::optional<qint64> hall = json::readWhole(form.value(QLatin1String("hall_id")));
    const QString day = textOf(form, "booking_date").left(10);
    if (!hall || day.isEmpty()) continue;
    const QString path = QStringLiteral("/api/party-halls/%1/availability").arg(*hall);
    // Forms that differ only in time share one read. A booking moved from 10 June to 12 June asks
    // for both days, since either form may be the one that arrived.
    if (asked.contains(path + day)) continue;
    asked.insert(path + day);
    ApiRequest r;
    r.method = QStringLiteral("GET");
    r.path = path;
    r.query.addQueryItem(QStringLiteral("date"), day);
    r.body = QJsonValue::Undefined;
    out.append(r);
  }
  return out;
}

}  // namespace tallimor::booking_delivery
