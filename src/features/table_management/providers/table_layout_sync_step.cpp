#include "features/table_management/providers/table_layout_sync_step.h"

#include "core/network/sync_service.h"
#include "core/platform/preferences_store.h"
#include "features/table_management/providers/table_provider.h"

namespace tallimor {

SyncStep tableLayoutSyncStep() {
  return {QStringLiteral("table layout"),
          [] { return PreferencesStore::instance()->contains(TableManagementNotifier::kUnsyncedKey); },
          [](SyncService& sync) { return sync.ref().read(tableManagementProvider).sendUnsentLayout(); }};
}

}  // namespace tallimor
