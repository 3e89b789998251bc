/*
 * Checks how reminder times turn into text and back, and how the notification settings are kept in
 * the preferences. The notifier builds its state from the store, so a test that plants values does
 * so before it first calls notifier().
 */
#include "core/providers/reminder_settings_provider.h"
#include "settings_fixture.h"

namespace tallimor {
namespace {

// The stored form is hour, colon, minute without padding, so 7:05 is kept as "7:5". Other shapes
// give the fallback: "7:5:0" has a part too many, "x:5" has no hour, and 25 is past the end of the
// day.
TEST(ReminderTime, ParseAndStore) {
  // 8:00 differs from each valid row, so a row that wrongly fell back would show.
  const ReminderTime fallback{8, 0};
  const struct {
    std::optional<QString> stored;
    ReminderTime expected;
  } cases[] = {
      {std::nullopt, fallback}, {"", fallback},       {"7:5", {7, 5}},   {"20:0", {20, 0}},
      {"0705", fallback},       {"7:5:0", fallback},  {"x:5", fallback}, {"25:00", fallback},
  };
  for (const auto& c : cases) {
    const ReminderTime t = ReminderTime::parse(c.stored, fallback);
    EXPECT_EQ(t, c.expected) << c.stored.value_or("<none>").toStdString();
  }
  EXPECT_EQ((ReminderTime{7, 5}).toStored(), "7:5");
  EXPECT_EQ((ReminderTime{20, 0}).toStored(), "20:0");
}

class ReminderSettingsTest : public test::SettingsTest {
 protected:
  NotificationSettingsNotifier& notifier() { return ref->read(notificationSettingsProvider); }
};

TEST_F(ReminderSettingsTest, EmptyStoreGivesTheDefaults) {
  const NotificationSettings s = notifier().state();
  EXPECT_EQ(s, NotificationSettings::defaultSettings());
  EXPECT_EQ(s.partyHallMorningTime, (ReminderTime{8, 0}));
  EXPECT_EQ(s.birthdaysTime, (ReminderTime{9, 0}));
  EXPECT_EQ(s.tomorrowCakeSummaryTime, (ReminderTime{20, 0}));
  EXPECT_EQ(s.partyHallDecorationHours, 2);
  EXPECT_EQ(s.cakePickupHours, 1);
}

TEST_F(ReminderSettingsTest, AnUpdateWritesEveryKeyAndSurvivesARestart) {
  const NotificationSettings changed = notifier().state().copyWith(
      {.partyHallMorningTime = ReminderTime{7, 5}, .tomorrowCakeSummaryEnabled = false, .cakePickupHours = 3});
  test::runTask(notifier().updateSettings(changed));
  EXPECT_EQ(prefs().getString("notif_party_hall_morning"), "7:5");
  EXPECT_EQ(prefs().getBool("notif_tomorrow_cake_enabled"), false);
  EXPECT_EQ(prefs().getInt("notif_cake_pickup_hours"), 3);
  // Three fields changed, yet all 13 keys are there: an update writes the whole set.
  EXPECT_EQ(prefs().keys().filter(QRegularExpression("^notif_")).size(), 13);

  restart();
  EXPECT_EQ(notifier().state(), changed);
}

TEST_F(ReminderSettingsTest, AStoredTimeWithoutAColonLoadsTheDefault) {
  // "930" is not read as 9:30; it gives the default of 9:00. The valid "6:45" beside it must still
  // load.
  prefs().setString("notif_birthdays_time", "930");
  prefs().setString("notif_daily_cake_time", "6:45");
  EXPECT_EQ(notifier().state().birthdaysTime, (ReminderTime{9, 0}));
  EXPECT_EQ(notifier().state().dailyCakeSummaryTime, (ReminderTime{6, 45}));
}

}  // namespace
}  // namespace tallimor
