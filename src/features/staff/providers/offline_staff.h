#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// A member added while the back end was away lives under a local (negative)
// id until it takes him. That id never leaves the device: his queued marks and
// slips wait for him, and move with his rows to the back end's id.
//
// A try whose answer was lost may have reached the back end, which need not
// honour the try's key: before such a member is posted again the back end's
// list is read, and a member equal to him (name and phone) that this device
// did not know when it first tried is taken as him.
namespace tallimor::offline_staff {

inline const QString kStaffQueue = QStringLiteral("pending_staff");
inline const QString kDeletesQueue = QStringLiteral("pending_staff_deletes");
// Kept in the member's `pending_staff` item, and left out of what is sent.
inline const QString kLocalIdKey = QStringLiteral("local_id");
// Set on an item none of whose tries can have reached the back end.
inline const QString kNeverSentField = QStringLiteral("never_sent");
// Set on an item removed here whose creation may have arrived: it is never
// posted again, and once found its back-end id is deleted.
inline const QString kRemovedField = QStringLiteral("removed");
// The back-end ids of members equal to him that this device knew before his
// first try: none of them is him.
inline const QString kKnownAlikeField = QStringLiteral("known_alike");

// A queued body's password waits in the secret store under this reference,
// never in the preferences file that holds the queues.
inline const QString kPasswordRefField = QStringLiteral("password_ref");

// Moves the body's "password" into the secret store, a reference left in its
// place. False when the store would not take it: nothing may be queued then.
// A body that is then not queued must drop its password (dropPassword).
bool setPasswordAside(QJsonObject& body);
// The body as sent: its password read back in place of the reference. Nothing
// while the store cannot be read (the body waits; it is not sent without it).
std::optional<QJsonObject> withPassword(QJsonObject body);
// The body's password, set aside, goes from the store.
void dropPassword(const QJsonObject& body);

// True for a staff id that only this device knows.
bool isLocal(const QJsonValue& staffId);

// What is posted for a queued item: none of the device's own fields.
QJsonObject postBody(QJsonObject item);

// Whether the back end's `row` holds the same person as the queued `item`.
bool sameMember(const QJsonObject& row, const QJsonObject& item);
// The ids of `rows` (back-end members) equal to `item`, for kKnownAlikeField.
QJsonArray alikeIds(const QList<QJsonObject>& rows, const QJsonObject& item);

// Every row of the member (one transaction) and every queued mark and slip
// move from `localId` to `backendId`.
QCoro::Task<void> adopt(qint64 localId, qint64 backendId);

// A member removed here. When no try of his can have reached the back end,
// his queued addition, rows and queued marks and slips go and nothing is
// sent; otherwise his rows and marks go and his addition stays, marked
// removed, until the back end's list tells whether it arrived. Throws when a
// queue cannot be written.
QCoro::Task<void> forget(qint64 localId);

// The queued member of `localId` reached the back end as `backendId`: he
// takes that id (or, removed meanwhile, that id is queued for deletion) and
// leaves the queue. Throws when a queue cannot be written.
QCoro::Task<void> arrived(qint64 localId, qint64 backendId);

// Whether a change of the back end's member `id` made here still waits to be
// sent (an edit, a mark, a slip): his removal waits behind it.
bool changesWaiting(qint64 id);

// Counts the removals of members made or delivered in this run: a list read
// of the back end answered after one may still hold him, and is read again.
int removalsSeen();
void noteRemoval();

// Looks in the back end's `members` for every queued addition that may have
// arrived, and settles those found (see arrived). Answers how many.
QCoro::Task<int> settleArrived(QList<QJsonObject> members);

}  // namespace tallimor::offline_staff
