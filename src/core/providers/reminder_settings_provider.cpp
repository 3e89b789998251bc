/*
 * Holds the reminder settings as state backed by the preferences alone. One table pairs each
 * preference key with its field and serves both reading and writing, so the two cannot drift
 * apart. The notifier reads the stored values on construction, and updateSettings replaces the
 * state before writing it back.
 */
#include "core/providers/reminder_settings_provider.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"


namespace tallimor {

namespace {
// Only an empty optional leaves the field alone; one that holds false or zero still overwrites it.
template <typename T>
void apply(T& field, const std::optional<T>& v) {
  if (v) field = *v;
}
}  // namespace

const SettingFields<NotificationSettings>& NotificationSettings::fields() {
  using N = NotificationSettings;
  // These are the full preference keys, prefix included, which is why reading and writing both
  // pass an empty prefix. A field left out of this table would be neither loaded nor saved.
  static const SettingFields<N> f = {
      {"notif_party_hall_enabled", &N::partyHallEnabled},
      {"notif_party_hall_1day", &N::partyHall1DayBefore},
      {"notif_party_hall_morning", &N::partyHallMorningTime},
      {"notif_party_hall_decor", &N::partyHallDecorationHours},
      {"notif_party_hall_staff", &N::partyHallStaffHours},
      {"notif_birthdays_enabled", &N::birthdaysEnabled},
      {"notif_birthdays_time", &N::birthdaysTime},
      {"notif_daily_cake_enabled", &N::dailyCakeSummaryEnabled},
      {"notif_tomorrow_cake_enabled", &N::tomorrowCakeSummaryEnabled},
      {"notif_daily_cake_time", &N::dailyCakeSummaryTime},
      {"notif_tomorrow_cake_time", &N::tomorrowCakeSummaryTime},
      {"notif_cake_pickup_enabled", &N::cakePickupReminderEnabled},
      {"notif_cake_pickup_hours", &N::cakePickupHours},
  };
  return f;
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
  return fieldsFromPrefs(prefs, QString(), fields(), defaultSettings());
}

// The read happens while the base is constructed, so the first state seen is already the stored
// one and there is no loading phase.
NotificationSettingsNotifier::NotificationSettingsNotifier()
    : StateNotifier(NotificationSettings::fromPrefs(*PreferencesStore::instance())) {}

QCoro::Task<std::optional<QString>> NotificationSettingsNotifier::updateSettings(NotificationSettings settings) {
  // The state changes before the write and is not rolled back: after a failed write the new
  // settings stay in force in memory, and the caller gets the error text.
  setState(settings);
  // Every key, changed or not, in one write.
  auto prefs = PreferencesStore::instance();
  if (prefs->setMany(fieldsToPreferences(settings, QString(), NotificationSettings::fields()))) co_return std::nullopt;
  co_return QStringLiteral("The reminder settings could not be saved: %1").arg(prefs->lastError());
}

const Provider<NotificationSettingsNotifier> notificationSettingsProvider{
    QStringLiteral("notificationSettingsProvider"),
    [](ProviderContainer&) { return std::make_shared<NotificationSettingsNotifier>(); }};

}  // namespace tallimor
