/*
 * Converts a hall between its JSON record and the typed struct. Reading checks the fields one
 * after another and stops at the first bad one, reporting it through `why`, so a caller gets
 * either a complete hall or none. Settings are the exception: unreadable ones become an empty
 * object and do not reject the hall. Writing puts out every field, with null for an absent lock or
 * booking list.
 */
#include "features/party_hall/models/party_hall.h"

#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <QJsonDocument>

namespace tallimor {
namespace {

// Lets a check report and leave in one statement; `why` may be null when the caller does not want
// the reason.
std::optional<PartyHall> fail(QString* why, const char* text) {
  if (why) *why = QString::fromLatin1(text);
  return std::nullopt;
}

// Only a JSON number with no fraction is a whole number here: a hall id given
// as text is a sign of a different record.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  return json::readWhole(v);
}

// Returns whether the value is acceptable, not whether a list was found. An absent list succeeds
// and leaves `out` unset, which stays distinct from an empty list that was sent.
bool readBookings(const QJsonValue& v, std::optional<QJsonArray>& out) {
  if (isAbsentJson(v)) return true;
  if (!v.isArray()) return false;
  // One entry that is no object rejects the whole list. `out` is assigned only after this loop, so
  // a failure leaves it untouched.
  for (const QJsonValue& e : v.toArray())
    if (!e.isObject()) return false;
  out = v.toArray();
  return true;
}

}  // namespace

QJsonObject PartyHall::parseSettings(const QJsonValue& value) {
  if (value.isObject()) return value.toObject();
  if (!value.isString() || value.toString().trimmed().isEmpty()) return {};
  // Settings stored as text are decoded once: the text {"a":1} gives an object with `a`, while [1]
  // or broken JSON gives an empty one.
  const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
  return doc.isObject() ? doc.object() : QJsonObject{};
}

std::optional<PartyHall> PartyHall::fromJson(const QJsonObject& json, QString* why) {
  PartyHall h;
  const auto id = wholeNumber(json.value(QLatin1String("id")));
  const auto capacity = wholeNumber(json.value(QLatin1String("capacity")));
  if (!id) return fail(why, "id is not a whole number");
  if (!capacity) return fail(why, "capacity is not a whole number");
  const QJsonValue name = json.value(QLatin1String("name"));
  const QJsonValue image = json.value(QLatin1String("image_url"));
  if (!name.isString()) return fail(why, "name is not a text");
  // A hall without a picture (one the demo store kept as it was sent, say) is
  // still a hall; only a picture of the wrong kind spoils the list.
  if (!image.isString() && !isAbsentJson(image)) return fail(why, "image_url is not a text");
  const auto price = json::readReal(json.value(QLatin1String("price_per_hour")));
  if (!price) return fail(why, "price_per_hour is not a number");
  h.id = *id;
  h.capacity = *capacity;
  h.name = name.toString();
  // A missing picture becomes an empty text, and toJson writes it as such, not as null.
  h.imageUrl = image.toString();
  h.pricePerHour = *price;
  h.settings = parseSettings(json.value(QLatin1String("settings")));

  const QJsonValue locked = json.value(QLatin1String("locked_until"));
  if (!isAbsentJson(locked)) {
    // A value of another kind is turned into an invalid date on purpose, so it fails through the
    // same check as an unreadable text.
    const QDateTime at = locked.isString() ? QDateTime::fromString(locked.toString(), Qt::ISODateWithMs) : QDateTime();
    if (!at.isValid()) return fail(why, "locked_until is not an ISO date and time");
    h.lockedUntil = at;
  }
  if (!readBookings(json.value(QLatin1String("today_bookings")), h.todayBookings))
    return fail(why, "today_bookings is not a list of bookings");
  if (!readBookings(json.value(QLatin1String("tomorrow_bookings")), h.tomorrowBookings))
    return fail(why, "tomorrow_bookings is not a list of bookings");
  return h;
}

QJsonObject PartyHall::toJson() const {
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("name"), name);
  o.insert(QLatin1String("capacity"), capacity);
  o.insert(QLatin1String("price_per_hour"), pricePerHour);
  o.insert(QLatin1String("image_url"), imageUrl);
  o.insert(QLatin1String("settings"), settings);
  // The same ISO form with milliseconds is used for reading, so the lock time keeps its
  // milliseconds when a hall is written and read again.
  o.insert(QLatin1String("locked_until"), lockedUntil ? QJsonValue(lockedUntil->toString(Qt::ISODateWithMs))
                                                      : QJsonValue(QJsonValue::Null));
  o.insert(QLatin1String("today_bookings"), json::orNull(todayBookings));
  o.insert(QLatin1String("tomorrow_bookings"), json::orNull(tomorrowBookings));
  return o;
}

}  // namespace tallimor
