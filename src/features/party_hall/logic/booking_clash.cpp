/*
 * Puts each booking on one running count of minutes, so bookings on different days, or running
 * past midnight, compare as plain ranges. minutesOf reads a time text, spanOf joins two of them
 * with the day, and firstClash compares the new booking's span with each neighbour's in list
 * order. An unreadable part leaves the whole span empty. For the new booking that also gives "no
 * clash", so a caller that must tell the two apart asks spanOf first.
 */
#include "features/party_hall/logic/booking_clash.h"

#include "core/utils/json_read.h"
#include "core/utils/logging.h"

namespace tallimor::hall_clash {
namespace {

std::optional<int> wholeIn(const QString& text, int low, int high) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < low || n > high) return std::nullopt;
  return n;
}

QString textOf(const QJsonObject& o, const char* snake, const char* camel) {
  const QJsonValue v = o.value(QLatin1String(snake));
  return v.isString() ? v.toString() : o.value(QLatin1String(camel)).toString();
}

}  // namespace

std::optional<int> minutesOf(const QString& text) {
  QString t = text.trimmed().toLower();
  std::optional<bool> pm;
  if (t.endsWith(QLatin1String("am")) || t.endsWith(QLatin1String("pm"))) {
    pm = t.endsWith(QLatin1String("pm"));
    t.chop(2);
  }
  const QStringList parts = t.trimmed().split(QLatin1Char(':'));
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  // With am or pm the hour runs from 1 to 12, so "0:30 am" and "13:00 pm" are turned down.
  auto hour = wholeIn(parts[0], pm ? 1 : 0, pm ? 12 : 23);
  const auto minute = wholeIn(parts[1], 0, 59);
  if (!hour || !minute || (parts.size() == 3 && !wholeIn(parts[2], 0, 59))) return std::nullopt;
  // Twelve wraps to zero before the half day is added: "12:05 am" gives 5, "12:05 pm" gives 725.
  if (pm) *hour = (*hour % 12) + (*pm ? 12 : 0);
  return *hour * 60 + *minute;
}

std::optional<Span> spanOf(const QDate& day, const QString& start, const QString& end) {
  const auto from = minutesOf(start);
  const auto to = minutesOf(end);
  if (!day.isValid() || !from || !to) return std::nullopt;
  const qint64 midnight = day.toJulianDay() * 1440;
  // 22:00 to 02:00 becomes 1320 to 1560 past midnight; equal times hold the hall for a full 24
  // hours.
  return Span{midnight + *from, midnight + *to + (*to <= *from ? 1440 : 0)};
}

std::optional<QJsonObject> firstClash(const QDate& day, const QString& start, const QString& end,
                                      const QList<QJsonObject>& others, std::optional<qint64> hallId,
                                      const QJsonValue& ignoreId) {
  const auto mine = spanOf(day, start, end);
  if (!mine) return std::nullopt;
  for (const QJsonObject& other : others) {
    if (!ignoreId.isUndefined() && !ignoreId.isNull() && other.value(QLatin1String("id")) == ignoreId) continue;
    if (hallId) {
      const auto theirHall = json::readWhole(other.value(QLatin1String("hall_id")));
      // A neighbour naming no readable hall is still compared.
      if (theirHall && *theirHall != *hallId) continue;
    }
    const QString dayText = textOf(other, "booking_date", "bookingDate");
    // An answer for one day may leave the day out: it is that day.
    const QDate theirDay = dayText.isEmpty() ? day : QDate::fromString(dayText.left(10), Qt::ISODate);
    const auto theirs = spanOf(theirDay, textOf(other, "start_time", "startTime"), textOf(other, "end_time", "endTime"));
    if (!theirs) {
      TWARN(lcNetwork) << "A hall booking with an unreadable day or time is left out of the clash check: "
                       << other.value(QLatin1String("id")).toVariant().toString();
      continue;
    }
    if (mine->from < theirs->to && theirs->from < mine->to) return other;
  }
  return std::nullopt;
}

}  // namespace tallimor::hall_clash
