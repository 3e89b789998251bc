#include "features/party_hall/logic/demo_hall_clash.h"

#include "core/network/demo/demo_database.h"
#include "features/party_hall/logic/booking_clash.h"

#include <QDate>

namespace tallimor::demo {

namespace {

// The hall's id, whether sent as a number or a text; none when it reads as neither.
std::optional<qint64> clashHallOf(const QJsonObject& booking) {
  const QJsonValue v = booking.value(QStringLiteral("hall_id"));
  if (const auto n = DemoDatabase::wholeNumber(v)) return *n;
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

std::optional<QJsonObject> demoHallClash(const QJsonArray& bookings, const QJsonObject& candidate) {
  const QDate day = QDate::fromString(candidate.value(QStringLiteral("booking_date")).toString().left(10), Qt::ISODate);
  const QString start = candidate.value(QStringLiteral("start_time")).toString();
  const QString end = candidate.value(QStringLiteral("end_time")).toString();
  if (!day.isValid() || !hall_clash::spanOf(day, start, end))
    throw DemoStoreError(QStringLiteral("A booking needs a date, a start and an end time"));
  QList<QJsonObject> others;
  for (const QJsonValue& v : bookings) others << v.toObject();
  // The same rule as the till's own check, so the demo refuses what a shop's back end would.
  return hall_clash::firstClash(day, start, end, others, clashHallOf(candidate));
}

}  // namespace tallimor::demo
