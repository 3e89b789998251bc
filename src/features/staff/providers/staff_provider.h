#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace tallimor {

class ApiClient;

// The staff list: the back end's when it answers, the local table's copy
// otherwise. Additions, changes and deletions made without a connection are
// queued (`pending_staff`, `pending_staff_updates`, `pending_staff_deletes`)
// for the synchroniser.
class StaffNotifier : public StateNotifier<AsyncValue<QList<Staff>>> {
 public:
  // Starts fetching at once.
  explicit StaffNotifier(std::shared_ptr<ApiClient> api);

  // Never fails to its caller.
  QCoro::Task<void> fetchStaff();
  // Nothing on success or when queued offline; the message otherwise. An
  // answer that is not a staff record is thrown.
  // `password` is sent only when given: an empty one would lock the member out.
  QCoro::Task<std::optional<QString>> createStaff(Staff staff, QString password = {});
  // Changes the stored member `member` by his id; `changes` holds only the
  // body keys the edit changed, so another till's change to the rest stands. Without a connection the change waits
  // in `pending_staff_updates`; a member not yet delivered takes it into his
  // queued addition. Nothing on success or when queued; the message otherwise.
  QCoro::Task<std::optional<QString>> updateStaff(Staff member, QJsonObject changes);
  QCoro::Task<std::optional<QString>> deleteStaff(qint64 id);

  static inline const QString kPendingStaff = QStringLiteral("pending_staff");
  static inline const QString kPendingUpdates = QStringLiteral("pending_staff_updates");
  static inline const QString kPendingDeletes = QStringLiteral("pending_staff_deletes");

 private:
  std::shared_ptr<ApiClient> api_;
};

extern const Provider<StaffNotifier> staffProvider;

}  // namespace tallimor
