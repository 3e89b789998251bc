/*
 * Keeps the reminder settings as a plain value with its defaults in the member initialisers, and
 * declares the notifier and provider that carry it as shared state. A changed record is made with
 * copyWith and handed whole to updateSettings, so an edit of one field starts from the current
 * state to keep the others. The field table gives each member its preference key.
 */
#pragma once

#include "core/providers/settings_fields.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;
class PreferencesStore;

// The shop's reminders about hall bookings, birthdays and cake orders.
struct NotificationSettings {
  bool partyHallEnabled = true;
  bool partyHall1DayBefore = true;
  // Hour, then minute: eight in the morning, which toStored writes as "8:0".
  ReminderTime partyHallMorningTime{8, 0};
  int partyHallDecorationHours = 2;
  int partyHallStaffHours = 1;
  bool birthdaysEnabled = true;
  ReminderTime birthdaysTime{9, 0};
  bool dailyCakeSummaryEnabled = true;
  bool tomorrowCakeSummaryEnabled = true;
  ReminderTime dailyCakeSummaryTime{8, 0};
  ReminderTime tomorrowCakeSummaryTime{20, 0};
  bool cakePickupReminderEnabled = true;
  int cakePickupHours = 1;

  static NotificationSettings defaultSettings() { return {}; }

  // An empty optional is distinct from false and 0, so a change can turn a switch off or set an
  // hour count to 0.
  struct Changes {
    std::optional<bool> partyHallEnabled;
    std::optional<bool> partyHall1DayBefore;
    std::optional<ReminderTime> partyHallMorningTime;
    std::optional<int> partyHallDecorationHours;
    std::optional<int> partyHallStaffHours;
    std::optional<bool> birthdaysEnabled;
    std::optional<ReminderTime> birthdaysTime;
    std::optional<bool> dailyCakeSummaryEnabled;
    std::optional<bool> tomorrowCakeSummaryEnabled;
    std::optional<ReminderTime> dailyCakeSummaryTime;
    std::optional<ReminderTime> tomorrowCakeSummaryTime;
    std::optional<bool> cakePickupReminderEnabled;
    std::optional<int> cakePickupHours;
  };
  NotificationSettings copyWith(const Changes& c) const;

  // The thirteen fields under their preference keys.
  static const SettingFields<NotificationSettings>& fields();
  static NotificationSettings fromPrefs(const PreferencesStore& prefs);

  // Compares member by member, times included, so a field added above takes part without further
  // code.
  bool operator==(const NotificationSettings&) const = default;
};

class NotificationSettingsNotifier : public StateNotifier<NotificationSettings> {
 public:
  NotificationSettingsNotifier();
  // Writes all thirteen preferences in one write; the error text when that failed.
  QCoro::Task<std::optional<QString>> updateSettings(NotificationSettings settings);
};

extern const Provider<NotificationSettingsNotifier> notificationSettingsProvider;

}  // namespace tallimor
