#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QString>
#include <optional>

namespace tallimor {

// Which optional areas the shop offers: the preset they came from and twelve
// switches. Readers hide an area while its switch is off.
struct LayoutSettingsModel {
  QString presetMode = QStringLiteral("B2C");
  bool enableTables = true;
  bool enablePartyHall = true;
  bool enableOffers = true;
  bool enableCustomerWallet = true;
  bool enableLoyalty = true;
  bool enableOnlineMenu = true;
  bool enableLiveDashboard = true;
  bool enableWeighingMachine = true;
  bool enableVoiceOrder = true;
  bool enableAttendancePayroll = true;
  bool enableExpenses = true;
  bool enableTaskManager = true;

  // Retail shop or cafe: everything on.
  static LayoutSettingsModel b2c();
  // Wholesale: everything off but expenses and the task manager.
  static LayoutSettingsModel b2b();

  struct Toggles {
    std::optional<bool> enableTables, enablePartyHall, enableOffers, enableCustomerWallet, enableLoyalty,
        enableOnlineMenu, enableLiveDashboard, enableWeighingMachine, enableVoiceOrder, enableAttendancePayroll,
        enableExpenses, enableTaskManager;
  };
  // The given switches replaced; a single change makes the layout "Custom".
  LayoutSettingsModel copyWith(const Toggles& t) const;

  bool operator==(const LayoutSettingsModel&) const = default;
};

class LayoutSettingsNotifier : public StateNotifier<LayoutSettingsModel> {
 public:
  static inline const QString kPresetKey = QStringLiteral("layout_preset_mode");

  // Starts as B2C and then shows the stored record.
  LayoutSettingsNotifier();

  // "B2B" gives the wholesale record, anything else the retail one; the text
  // itself is stored as the preset name.
  void setPreset(const QString& preset);
  void updateToggle(const LayoutSettingsModel::Toggles& toggles);

  // The twelve switch keys with the record's values, in their fixed order.
  static QList<QPair<QString, bool>> switchValues(const LayoutSettingsModel& m);

 private:
  void _loadSettings();
  // Publishes first, then stores: readers never wait for the disk, and a
  // failed write leaves the new record in force for this run.
  void publishAndStore(const LayoutSettingsModel& m, const QString& presetText);
  void _saveAllFlags(const LayoutSettingsModel& m);
};

extern const Provider<LayoutSettingsNotifier> layoutSettingsProvider;

}  // namespace tallimor
