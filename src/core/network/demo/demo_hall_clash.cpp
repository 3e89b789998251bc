/*
 * Finds the first stored booking that holds the same hall on the same day at an overlapping time.
 * The candidate's times are checked before the search, and unreadable or reversed ones throw. A
 * stored booking with unreadable times is passed over, so one bad record does not block new
 * bookings.
 */
#include "core/network/demo/demo_hall_clash.h"

#include "core/network/demo/demo_database.h"

#include <QTime>

namespace tallimor::demo {

namespace {

// Minutes after midnight of "HH:mm" or "HH:mm:ss"; nullopt for anything else.
std::optional<int> clashMinuteOf(const QJsonValue& v) {
  const QString text = v.toString().trimmed();
  for (const char* format : {"HH:mm:ss", "HH:mm"}) {
    const QTime t = QTime::fromString(text, QLatin1String(format));
    if (t.isValid()) return t.hour() * 60 + t.minute();
  }
  return std::nullopt;
}

// The hall's id as text, whether sent as a number or a text.
QString clashHallOf(const QJsonObject& booking) {
  const QJsonValue v = booking.value(QStringLiteral("hall_id"));
  // A hall sent as 3 and one stored as "3" both become the text 3, so they compare equal.
  if (const auto n = DemoDatabase::wholeNumber(v)) return QString::number(*n);
  return v.toString().trimmed();
}

}  // namespace

std::optional<QJsonObject> demoHallClash(const QJsonArray& bookings, const QJsonObject& candidate) {
  const auto start = clashMinuteOf(candidate.value(QStringLiteral("start_time")));
  const auto end = clashMinuteOf(candidate.value(QStringLiteral("end_time")));
  if (!start || !end) throw DemoStoreError(QStringLiteral("A booking needs a start and an end time"));
  // Seconds are dropped, so times within one minute count as equal and are refused, as is a
  // booking that runs past midnight.
  if (*end <= *start) throw DemoStoreError(QStringLiteral("A booking must end after it starts"));
  const QString hall = clashHallOf(candidate);
  const QString day = candidate.value(QStringLiteral("booking_date")).toString();
  for (const QJsonValue& v : bookings) {
    const QJsonObject other = v.toObject();
    if (clashHallOf(other) != hall || other.value(QStringLiteral("booking_date")).toString() != day) continue;
    const auto otherStart = clashMinuteOf(other.value(QStringLiteral("start_time")));
    const auto otherEnd = clashMinuteOf(other.value(QStringLiteral("end_time")));
    if (!otherStart || !otherEnd) continue;
    // Strict on both sides: 10:00-12:00 is 600-720, so 11:30 clashes (690 < 720) while a start at
    // 12:00 does not.
    if (*start < *otherEnd && *otherStart < *end) return other;
  }
  return std::nullopt;
}

}  // namespace tallimor::demo
