/*
 * Turns raw booking records into what the hall overview shows. groupBookings makes one pass that
 * counts bookings per day and splits off the chosen day and the days after it, then sorts both
 * lists. inSlot narrows bookings by the hour that hourOf reads from the start time, and
 * cartModelOf converts a booking for the counter, with its times worded by shownTime. Days are
 * compared as texts, which follows the calendar for dates written year first with leading zeros.
 */
#include "features/party_hall/logic/hall_overview.h"

#include "core/utils/json_read.h"
#include "features/party_hall/models/hall_booking.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QDateTime>

#include <algorithm>

namespace tallimor::hall_overview {

const QStringList& slotOptions() {
  static const QStringList options{kAnySlot, QStringLiteral("Morning (8 AM - 12 PM)"),
                                   QStringLiteral("Afternoon (12 PM - 4 PM)"), QStringLiteral("Evening (4 PM - 11 PM)")};
  return options;
}

namespace {

QString startText(const QJsonObject& b) {
  const QJsonValue v = hall_booking_view::timeValue(b, "start_time", "startTime");
  return json::readText(v).value_or(QString());
}

// The day a booking is for. A booking date sent with a time ("2025-06-10
// 00:00:00", "2025-06-10T00:00:00.000Z") is still that date: compared as
// text it would sort after the day itself and fall under the days after.
QString dayOf(const QString& date) {
  // Only a valid date in the first ten characters is cut out; other texts are kept whole and so
  // are counted under their own key.
  if (date.size() > 10 && QDate::fromString(date.left(10), QStringLiteral("yyyy-MM-dd")).isValid()) return date.left(10);
  return date;
}

}  // namespace

Grouped groupBookings(const QList<QJsonObject>& bookings, const QList<PartyHall>& halls, const QDate& selected) {
  Grouped g;
  const QString day = hall_booking::dateText(selected);
  // Each booking is taken as a copy, since hall_name and parsed_date are written into it and the
  // caller's list must stay as it was.
  for (QJsonObject b : bookings) {
    if (b.value(QLatin1String("status")) == QJsonValue(QStringLiteral("Cancelled"))) continue;
    const QJsonValue date = b.value(QLatin1String("booking_date"));
    if (!date.isString()) continue;
    const QString key = dayOf(date.toString());
    // Counted before the split by day, so past days get a count too although their bookings go
    // into neither list.
    g.counts[key] += 1;
    if (b.value(QLatin1String("hall_name")).isUndefined() || b.value(QLatin1String("hall_name")).isNull()) {
      // The text "null" equals no hall number, so a booking without a readable hall id simply
      // stays without a name.
      const QString id = json::readText(b.value(QLatin1String("hall_id"))).value_or(QStringLiteral("null"));
      for (const auto& h : halls) {
        if (QString::number(h.id) != id) continue;
        b.insert(QStringLiteral("hall_name"), h.name);
        break;
      }
    }
    if (key == day) {
      b.insert(QStringLiteral("parsed_date"), day);
      g.day.append(b);
    }
    // Every later day: a booking made for next month is upcoming too, not
    // "no bookings" until three days before it.
    if (key > day) {
      b.insert(QStringLiteral("parsed_date"), key);
      g.upcoming.append(b);
    }
  }
  std::stable_sort(g.day.begin(), g.day.end(),
                   [](const QJsonObject& a, const QJsonObject& b) { return startText(a) < startText(b); });
  std::stable_sort(g.upcoming.begin(), g.upcoming.end(), [](const QJsonObject& a, const QJsonObject& b) {
    // Sorts by parsed_date, which was set above without any time part. The raw dates could put two
    // bookings of one day in the wrong order when only one of them carries a time.
    const QString da = a.value(QLatin1String("parsed_date")).toString();
    const QString db = b.value(QLatin1String("parsed_date")).toString();
    return da != db ? da < db : startText(a) < startText(b);
  });
  return g;
}

int hourOf(const QJsonValue& time) {
  if (time.isUndefined() || time.isNull()) return 0;
  const QStringList parts = json::readText(time).value_or(QString()).split(QLatin1Char(':'));
  if (parts.size() < 2) return 0;
  bool ok = false;
  const int h = parts[0].toInt(&ok);
  return ok ? h : 0;
}

QString shownTime(const QJsonValue& time, bool twentyFourHour) {
  if (time.isUndefined() || time.isNull()) return QStringLiteral("Unknown");
  return hall_booking_view::listTime(time, twentyFourHour);
}

bool inSlot(const QJsonObject& booking, const QString& slot) {
  if (slot == kAnySlot) return true;
  const int h = hourOf(hall_booking_view::timeValue(booking, "start_time", "startTime"));
  // The slots are told apart by the first word of the texts in slotOptions, so the two must change
  // together. Only the hour counts: 11:59 is still morning and 15:59 still afternoon. Hours before
  // 8 also fall under morning, as does a time that cannot be read, because hourOf gives 0 for it.
  if (slot.startsWith(QLatin1String("Morning"))) return h <= 11;
  if (slot.startsWith(QLatin1String("Afternoon"))) return h >= 12 && h <= 15;
  if (slot.startsWith(QLatin1String("Evening"))) return h >= 16;
  return false;
}

PartyHallCartModel cartModelOf(const QJsonObject& b, const QDate& selected) {
  PartyHallCartModel m;
  // An id that is missing or not a number becomes 0.
  m.hallId = json::readText(b.value(QLatin1String("hall_id"))).value_or(QString()).toLongLong();
  m.hallName = json::readText(b.value(QLatin1String("hall_name"))).value_or(QStringLiteral("Mini Hall"));
  m.customerName = json::readText(b.value(QLatin1String("customer_name"))).value_or(QString());
  m.customerPhone = json::readText(b.value(QLatin1String("customer_phone"))).value_or(QString());
  // The date comes from the chosen day, not from the booking's own booking_date, so the caller
  // must pass the day the booking belongs to.
  m.date = hall_booking::dateText(selected);
  m.startTime = shownTime(hall_booking_view::timeValue(b, "start_time", "startTime"));
  m.endTime = shownTime(hall_booking_view::timeValue(b, "end_time", "endTime"));
  m.advance = hall_booking::advance(b);
  m.notes = hall_booking_view::shownNote(b);
  return m;
}

}  // namespace tallimor::hall_overview
