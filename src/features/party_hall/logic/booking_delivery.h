#pragma once

#include "core/network/api_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A booking kept on this device after a try whose answer was lost may already
// be on the back end, which need not honour the try's key. No two bookings can
// hold one hall at one time, so a back end booking of the same hall, day,
// times and customer is this one: it is listed once, and not sent again.
namespace tallimor::booking_delivery {

// Whether the back end's `row` is the booking `queued`.
bool sameBooking(const QJsonObject& row, const QJsonObject& queued);
bool listed(const QList<QJsonObject>& rows, const QJsonObject& queued);
bool listed(const QJsonArray& rows, const QJsonObject& queued);
// The back end's row that is the booking `queued`; none when not listed.
std::optional<QJsonObject> find(const QJsonArray& rows, const QJsonObject& queued);

// Set on a queued booking cancelled here while its creation may have reached
// the back end: it is never posted again, and once found there it is cancelled.
inline const QString kCancelledField = QStringLiteral("cancelled");
inline bool isCancelled(const QJsonObject& queued) { return queued.value(kCancelledField).toBool(false); }
// Takes out of `rows` the back end's rows of bookings cancelled here whose
// cancellation has not gone yet.
void hideCancelled(QList<QJsonObject>& rows, const QJsonArray& queue);
// The `queued` bookings not listed in `rows`, in their order. One pass over
// the rows however many wait: the back end's list holds years of bookings.
QList<QJsonObject> notListed(const QList<QJsonObject>& rows, const QList<QJsonObject>& queued);

// The read of the queued booking's hall on its day; none when the booking
// names no hall or day it could be looked up by.
std::optional<ApiRequest> lookUp(const QJsonObject& queued);

}  // namespace tallimor::booking_delivery
