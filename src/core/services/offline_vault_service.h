#pragma once

namespace tallimor {

class PreferencesStore;

// Keeps every unsent order as a file of its own, beside the pending-orders queue.
class OfflineVaultService {
 public:
  // Merges the vault's orders into `pending_orders`. Never throws.
  static void syncWithPreferences(PreferencesStore& prefs);
};

}  // namespace tallimor
