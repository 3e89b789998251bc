#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How the booking lists show a booking: the same readings on the all-bookings
// screen and the hall overview.
namespace tallimor::hall_booking_view {

// The notes shown: the part before the payload mark, trimmed; all of it when
// there is no mark.
QString shownNote(const QJsonObject& booking);
// Booked with an advance above 0.
bool isPaid(const QJsonObject& booking);
// The whole notes text (payload included) speaks of decorations or a party.
bool isDecorated(const QJsonObject& booking);
// The badges of the Type column: "Paid", "Decorations", or "Free" alone.
QStringList badges(const QJsonObject& booking);
// The advance as the details show it: the shortest form that keeps a digit
// after the point (500.0, 1250.5).
QString advanceText(double advance);
// A stored start or end for the bookings' lists: texts with AM/PM as they
// are, "HH:mm[:ss]" as "h:mm AP", anything else unchanged. On a 24-hour
// clock every readable time as "HH:mm".
QString listTime(const QJsonValue& value, bool twentyFourHour = false);
// The start or end of a booking under `key`, else under `fallback`.
QJsonValue timeValue(const QJsonObject& booking, const char* key, const char* fallback);
// The booking's start and end in list form, "6:30 PM - 9:00 PM"; a missing
// end leaves the start alone (no dangling dash), and neither gives "".
QString timeSlot(const QJsonObject& booking, bool twentyFourHour = false);
// The booking's day as the lists show it, "Feb 10, 2025"; a stored text that
// is no date is shown as it is, none gives "".
QString listDate(const QJsonObject& booking);

}  // namespace tallimor::hall_booking_view
