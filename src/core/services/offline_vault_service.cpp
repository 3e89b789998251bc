#include "core/services/offline_vault_service.h"

namespace tallimor {

// Placeholder: the vault lands with the durable local files work.
void OfflineVaultService::syncWithPreferences(PreferencesStore&) {}

}  // namespace tallimor
