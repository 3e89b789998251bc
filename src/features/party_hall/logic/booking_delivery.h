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

// Whether the back end's `row` is the booking `queued` as it now reads.
bool sameBooking(const QJsonObject& row, const QJsonObject& queued);
// Whether the back end's `row` is the booking `queued` as it reads now or as
// any earlier form of it that may have reached the back end reads.
bool matches(const QJsonObject& row, const QJsonObject& queued);
bool listed(const QList<QJsonObject>& rows, const QJsonObject& queued);
bool listed(const QJsonArray& rows, const QJsonObject& queued);
// The back end's row that is the booking `queued`; none when not listed.
std::optional<QJsonObject> find(const QJsonArray& rows, const QJsonObject& queued);

// Set on a queued booking cancelled here while its creation may have reached
// the back end: it is never posted again, and once found there it is cancelled.
inline const QString kCancelledField = QStringLiteral("cancelled");
inline bool isCancelled(const QJsonObject& queued) { return queued.value(kCancelledField).toBool(false); }
// Kept on a queued booking edited here: the earlier forms of it, oldest first.
// Its first try may have reached the back end with its answer lost, and a
// back end keeps what the first try of a key made, so an edit cannot ride on
// the creation alone: the queued booking reads as edited (and is posted so if
// nothing of it is there), and one found there in an earlier form is changed
// under the back end's id.
inline const QString kEarlierField = QStringLiteral("was");
inline bool isEdited(const QJsonObject& queued) { return !queued.value(kEarlierField).toArray().isEmpty(); }
// The queued booking with the fields of `change` (the edit form's fields),
// its form before kept among the earlier ones.
QJsonObject edited(const QJsonObject& queued, const QJsonObject& change);
// What a creation of the queued booking posts: it as it now reads.
QJsonObject creationBody(QJsonObject queued);
// What a change of the booking found on the back end puts there.
QJsonObject changeBody(const QJsonObject& queued);
// The key of that change: the booking's own key and how many times it was
// edited here, so that every try of one edit, a resend after a lost answer
// included, is one change for a back end that honours keys, and a later edit
// is a change of its own. Empty for a booking queued without a key.
QString changeKey(const QJsonObject& queued);

// Takes out of `rows` the back end's rows of bookings cancelled here whose
// cancellation has not gone yet.
void hideCancelled(QList<QJsonObject>& rows, const QJsonArray& queue);
// The `queued` bookings not listed in `rows`, in their order. One pass over
// the rows however many wait: the back end's list holds years of bookings.
QList<QJsonObject> notListed(const QList<QJsonObject>& rows, const QList<QJsonObject>& queued);

// The reads of the queued booking's hall on each day it was ever booked for;
// none when the booking names no hall or day it could be looked up by.
QList<ApiRequest> lookUps(const QJsonObject& queued);

}  // namespace tallimor::booking_delivery
