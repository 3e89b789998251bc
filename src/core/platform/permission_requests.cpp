/*
 * Completes at once, whatever permissions are named in the list.
 */
#include "core/platform/permission_requests.h"

namespace tallimor {

QCoro::Task<void> PermissionRequests::request(QStringList) { co_return; }

}  // namespace tallimor
