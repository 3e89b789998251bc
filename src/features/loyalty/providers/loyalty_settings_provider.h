#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/loyalty/models/loyalty_settings_model.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

// The loyalty settings in force. The stored record is read while the holder
// is made, so no reader ever sees defaults in place of stored settings.
class LoyaltySettingsNotifier : public StateNotifier<LoyaltySettingsModel> {
 public:
  static constexpr const char* kKey = "loyalty_settings";

  LoyaltySettingsNotifier();

  // Makes the record the state and stores it; answers the write's error (the
  // state keeps the new record for this run), none on success.
  QCoro::Task<std::optional<QString>> saveSettings(LoyaltySettingsModel settings);

 private:
  void loadSettings();
};

extern const Provider<LoyaltySettingsNotifier> loyaltySettingsProvider;

}  // namespace tallimor
