#pragma once

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

// A member added while the back end was away lives under a local (negative)
// id until it takes him. That id never leaves the device: his queued marks and
// slips wait for him, and move with his rows to the back end's id.
namespace tallimor::offline_staff {

// Kept in the member's `pending_staff` item, and left out of what is sent.
inline const QString kLocalIdKey = QStringLiteral("local_id");

// True for a staff id that only this device knows.
bool isLocal(const QJsonValue& staffId);

// Every row of the member (one transaction) and every queued mark and slip
// move from `localId` to `backendId`.
QCoro::Task<void> adopt(qint64 localId, qint64 backendId);

// A member removed before delivery: his queued addition, rows and queued marks
// and slips go; nothing is sent. Throws when a queue cannot be written.
QCoro::Task<void> forget(qint64 localId);

}  // namespace tallimor::offline_staff
