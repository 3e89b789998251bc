#include "core/providers/reminder_settings_provider.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"

#include <QStringList>

namespace tallimor {

namespace {
using N = NotificationSettings;

// Keys in the order the record lists its fields; every save writes all of them.
struct BoolKey { const char* key; bool N::*field; };
struct IntKey { const char* key; int N::*field; };
struct TimeKey { const char* key; ReminderTime N::*field; };

const BoolKey kBools[] = {
    {"notif_party_hall_enabled", &N::partyHallEnabled},
    {"notif_party_hall_1day", &N::partyHall1DayBefore},
    {"notif_birthdays_enabled", &N::birthdaysEnabled},
    {"notif_daily_cake_enabled", &N::dailyCakeSummaryEnabled},
    {"notif_tomorrow_cake_enabled", &N::tomorrowCakeSummaryEnabled},
    {"notif_cake_pickup_enabled", &N::cakePickupReminderEnabled},
};
const IntKey kInts[] = {
    {"notif_party_hall_decor", &N::partyHallDecorationHours},
    {"notif_party_hall_staff", &N::partyHallStaffHours},
    {"notif_cake_pickup_hours", &N::cakePickupHours},
};
const TimeKey kTimes[] = {
    {"notif_party_hall_morning", &N::partyHallMorningTime},
    {"notif_birthdays_time", &N::birthdaysTime},
    {"notif_daily_cake_time", &N::dailyCakeSummaryTime},
    {"notif_tomorrow_cake_time", &N::tomorrowCakeSummaryTime},
};

template <typename T>
void apply(T& field, const std::optional<T>& v) {
  if (v) field = *v;
}
}  // namespace

ReminderTime ReminderTime::parse(const std::optional<QString>& stored, ReminderTime fallback) {
  if (!stored || stored->isEmpty()) return fallback;
  const QStringList parts = stored->split(QLatin1Char(':'));
  if (parts.size() != 2) return fallback;
  bool okH = false, okM = false;
  const int h = parts[0].toInt(&okH);
  const int m = parts[1].toInt(&okM);
  if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return fallback;
  return {h, m};
}

NotificationSettings NotificationSettings::copyWith(const Changes& c) const {
  NotificationSettings n = *this;
  apply(n.partyHallEnabled, c.partyHallEnabled);
  apply(n.partyHall1DayBefore, c.partyHall1DayBefore);
  apply(n.partyHallMorningTime, c.partyHallMorningTime);
  apply(n.partyHallDecorationHours, c.partyHallDecorationHours);
  apply(n.partyHallStaffHours, c.partyHallStaffHours);
  apply(n.birthdaysEnabled, c.birthdaysEnabled);
  apply(n.birthdaysTime, c.birthdaysTime);
  apply(n.dailyCakeSummaryEnabled, c.dailyCakeSummaryEnabled);
  apply(n.tomorrowCakeSummaryEnabled, c.tomorrowCakeSummaryEnabled);
  apply(n.dailyCakeSummaryTime, c.dailyCakeSummaryTime);
  apply(n.tomorrowCakeSummaryTime, c.tomorrowCakeSummaryTime);
  apply(n.cakePickupReminderEnabled, c.cakePickupReminderEnabled);
  apply(n.cakePickupHours, c.cakePickupHours);
  return n;
}

NotificationSettings NotificationSettings::fromPrefs(const PreferencesStore& prefs) {
  N n;
  for (const auto& k : kBools) n.*k.field = prefs.getBool(QLatin1String(k.key), n.*k.field);
  for (const auto& k : kInts) n.*k.field = prefs.getInt(QLatin1String(k.key), n.*k.field);
  for (const auto& k : kTimes) n.*k.field = ReminderTime::parse(prefs.getString(QLatin1String(k.key)), n.*k.field);
  return n;
}

void NotificationSettings::writeTo(PreferencesStore& prefs) const {
  for (const auto& k : kBools) prefs.setBool(QLatin1String(k.key), this->*k.field);
  for (const auto& k : kInts) prefs.setInt(QLatin1String(k.key), this->*k.field);
  for (const auto& k : kTimes) prefs.setString(QLatin1String(k.key), (this->*k.field).toStored());
}

NotificationSettingsNotifier::NotificationSettingsNotifier() : StateNotifier(NotificationSettings::defaultSettings()) {
  _loadSettings();
}

QCoro::Task<void> NotificationSettingsNotifier::_loadSettings() {
  setState(NotificationSettings::fromPrefs(*PreferencesStore::instance()));
  co_return;
}

QCoro::Task<void> NotificationSettingsNotifier::updateSettings(NotificationSettings settings) {
  setState(settings);
  settings.writeTo(*PreferencesStore::instance());
  co_return;
}

const Provider<NotificationSettingsNotifier> notificationSettingsProvider{
    QStringLiteral("notificationSettingsProvider"),
    [](ProviderContainer&) { return std::make_shared<NotificationSettingsNotifier>(); }};

}  // namespace tallimor
