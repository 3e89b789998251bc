#include "features/table_management/providers/table_layout_sync_step.h"

#include "core/network/sync_service.h"
#include "core/network/whole_list.h"
#include "features/table_management/providers/table_provider.h"

namespace tallimor {

SyncStep tableLayoutSyncStep() {
  return {QStringLiteral("table layout"),
          [] { return whole_list::waiting(TableManagementNotifier::layoutList()); },
          [](SyncService& sync) { return sync.ref().read(tableManagementProvider).sendUnsentLayout(); }};
}

}  // namespace tallimor
