#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace tallimor::demo {

// The stored booking a new one clashes with, if any.
//
// THE ONE CALL SITE of the hall clash rule in the demo: the demo's booking
// route asks only this. Today it refuses the plain case itself: the same hall
// on the same day with the times ("HH:mm" or "HH:mm:ss") overlapping, an end
// that meets a start being no clash. The program's shared clash rule for halls
// replaces the body of this function when it arrives.
std::optional<QJsonObject> demoHallClash(const QJsonArray& bookings, const QJsonObject& candidate);

}  // namespace tallimor::demo
