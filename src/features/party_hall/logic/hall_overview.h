#pragma once

#include "features/checkout/models/party_hall_cart_model.h"
#include "features/party_hall/models/party_hall.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The hall overview's readings of the bookings list: counts per day, the
// chosen day's bookings and those of the days after it, and the time-slot filter.
namespace tallimor::hall_overview {

inline const QString kAnySlot = QStringLiteral("Select Time Slot");
const QStringList& slotOptions();

struct Grouped {
  QMap<QString, int> counts;     // per booking date, cancelled bookings left out
  QList<QJsonObject> day;        // the chosen day's, by start time text
  QList<QJsonObject> upcoming;   // every later day's, by date and start time
};
// Fills in a missing `hall_name` from the halls (ids compared as text) and
// `parsed_date` on the listed bookings.
Grouped groupBookings(const QList<QJsonObject>& bookings, const QList<PartyHall>& halls, const QDate& selected);

// The hour of a stored time; 0 when it cannot be read.
int hourOf(const QJsonValue& time);
// A stored time as "2:30 PM" (or "14:30" on a 24-hour clock); unreadable
// texts as stored, none as "Unknown".
QString shownTime(const QJsonValue& time, bool twentyFourHour = false);
bool inSlot(const QJsonObject& booking, const QString& slot);

// The booking as the counter's linked booking, dated on the chosen day.
PartyHallCartModel cartModelOf(const QJsonObject& booking, const QDate& selected);

}  // namespace tallimor::hall_overview
