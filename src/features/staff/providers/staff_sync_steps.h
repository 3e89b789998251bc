#pragma once

#include "core/network/sync_step.h"

#include <QStringList>

namespace tallimor {

// The staff queues, in the order a flush takes them: changes of members the
// back end holds, their deletes, new members, then the attendance marks and
// salary slips (which wait for their member to reach the back end).
SyncStep staffUpdateSyncStep();
SyncStep staffDeleteSyncStep();
SyncStep newStaffSyncStep();
SyncStep attendanceSyncStep();
SyncStep salarySlipSyncStep();

// The "Not delivered" lists of these queues, and "Send again" for an entry of
// one of them (back into the queue it came from).
inline const QStringList kStaffNotDelivered{QStringLiteral("staff"), QStringLiteral("attendance"),
                                            QStringLiteral("salary_slips")};
bool sendStaffChangeAgain(const QString& queue, const QString& key);
// "Let go" of such an entry: the password a member's addition or change kept
// in the secret store for its sending goes with it.
bool letStaffChangeGo(const QString& queue, const QString& key);

}  // namespace tallimor
