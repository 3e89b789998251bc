#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;
class PreferencesStore;

// A time of day of a reminder.
struct ReminderTime {
  int hour = 0;
  int minute = 0;
  // "8:5" for five past eight: no leading zeros.
  QString toStored() const { return QString::number(hour) + QLatin1Char(':') + QString::number(minute); }
  // An absent or empty text, one without exactly two parts, or parts that are
  // not whole numbers in range give `fallback`.
  static ReminderTime parse(const std::optional<QString>& stored, ReminderTime fallback);
  bool operator==(const ReminderTime&) const = default;
};

// The shop's reminders about hall bookings, birthdays and cake orders.
struct NotificationSettings {
  bool partyHallEnabled = true;
  bool partyHall1DayBefore = true;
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

  static NotificationSettings fromPrefs(const PreferencesStore& prefs);
  void writeTo(PreferencesStore& prefs) const;

  bool operator==(const NotificationSettings&) const = default;
};

class NotificationSettingsNotifier : public StateNotifier<NotificationSettings> {
 public:
  NotificationSettingsNotifier();
  QCoro::Task<void> updateSettings(NotificationSettings settings);

 private:
  QCoro::Task<void> _loadSettings();
};

extern const Provider<NotificationSettingsNotifier> notificationSettingsProvider;

}  // namespace tallimor
