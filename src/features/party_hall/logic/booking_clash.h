#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Whether two hall bookings hold the hall at the same time. The booking form,
// the counter's quick dialog, the offline check before a booking is queued and
// the demo store all ask here, so they never disagree about a slot.
namespace tallimor::hall_clash {

// Minutes from the day's midnight of "18:30", "18:30:00", "6:30 PM" or
// "12:05 am"; none when the text is no time of day.
std::optional<int> minutesOf(const QString& text);

// A booking's hold on the hall in minutes counted from `origin`'s midnight. An
// end not after the start runs past midnight into the next day.
struct Span {
  qint64 from = 0;
  qint64 to = 0;
};
std::optional<Span> spanOf(const QDate& day, const QString& start, const QString& end);

// The first of `others` holding the hall during the new booking. Only the same
// hall counts when both name one; `ignoreId` is the booking being edited. A
// neighbour whose day or times cannot be read is skipped with a log line: it
// never hides a readable clash nor stops the check. Touching slots are free.
std::optional<QJsonObject> firstClash(const QDate& day, const QString& start, const QString& end,
                                      const QList<QJsonObject>& others, std::optional<qint64> hallId = std::nullopt,
                                      const QJsonValue& ignoreId = QJsonValue::Undefined);

}  // namespace tallimor::hall_clash
