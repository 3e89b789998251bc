/*
 * Works the general settings and reminder screens by clicks and typing, then checks the provider's
 * state, the local preferences and the posts that reach the scripted backend. A change is kept
 * locally at once and sent in the background after a short pause, which the fixture shortens for
 * the tests. The fixture also reads the shop's settings first and puts a blank page below the
 * screen, so that leaving it can be tested. The reminder screen is reached through the general
 * one, as a user would reach it.
 */
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_record.h"
#include "core/providers/reminder_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/widgets/app_button.h"
#include "core/widgets/switch_tile.h"
#include "core/widgets/time_picker_dialog.h"
#include "support/shop_settings_read.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/general_settings_screen.h"
#include "features/settings/screens/notification_settings_screen.h"
#include "support/contrast.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class GeneralSettingsScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
    GeneralSettingsScreen::setSendPauseForTests(50);
    test::readShopSettings(backend, *ref);
    // A blank root keeps the navigator filled when a test pops the settings screen.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // Saves send in the background; they end before the container that
    // holds their records goes.
    for (SettingsKind kind : {SettingsKind::Business, SettingsKind::General, SettingsKind::Permissions})
      test::runTask(settingsRecord(*ref, kind).idle());
    // The pause is shared by all screens of the class, so the short one would otherwise carry over
    // into tests that run later in the same process.
    GeneralSettingsScreen::setSendPauseForTests(GeneralSettingsScreen::kSendPauseMs);
    ScreenTest::TearDown();
  }
  GeneralSettingsScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new GeneralSettingsScreen(*ref, n); });
    return top<GeneralSettingsScreen>();
  }
  // Goes through the button of the general screen, which stays below; the last test relies on
  // coming back to it.
  NotificationSettingsScreen* openReminders() {
    QTest::mouseClick(open()->remindersButton(), Qt::LeftButton);
    return top<NotificationSettingsScreen>();
  }
  GeneralSettingsModel general() { return ref->read(generalSettingsProvider).state(); }
  NotificationSettings reminders() { return ref->read(notificationSettingsProvider).state(); }
  // The same address can take other kinds of settings, so posts are sorted out by their type. They
  // keep the order of the backend's list, which lets the tests use first() and last().
  QList<QJsonObject> generalPosts() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("POST", "/api/settings.php"))
      if (r.json().toObject().value("setting_type") == "general") out << r.json().toObject().value("payload").toObject();
    return out;
  }
};

TEST_F(GeneralSettingsScreenTest, EachControlStoresItsField) {
  auto* s = open();
  // QComboBox emits activated only when a user makes a choice, not when code sets the index, so
  // the test emits it itself.
  emit s->currencyBox()->activated(1);
  EXPECT_EQ(general().currency, "$");
  EXPECT_EQ(prefs().getString("gs_currency"), std::optional<QString>("$"));
  // One choice has to reach three places: the provider's state, the stored preference and the
  // global symbol.
  EXPECT_EQ(activeCurrencySymbol, "$");
  QTest::mouseClick(s->hour24(), Qt::LeftButton);
  EXPECT_TRUE(general().is24HourFormat);
  QTest::mouseClick(s->hour12(), Qt::LeftButton);
  EXPECT_FALSE(general().is24HourFormat);
  const struct {
    const char* title;
    bool GeneralSettingsModel::*field;
  } switches[] = {{"Low Stock Warning Popup", &GeneralSettingsModel::enableLowStockAlert},
                  {"Item Track Popup", &GeneralSettingsModel::enableItemTrackPopup},
                  {"Send Transaction SMS", &GeneralSettingsModel::enableTransactionSms},
                  {"Smart Voice Order", &GeneralSettingsModel::enableVoiceOrder}};
  for (const auto& c : switches) {
    // The value is read before the click, so the check holds whichever way the switch starts: on
    // must become off, and off must become on.
    const bool was = general().*c.field;
    QTest::mouseClick(s->switchTile(c.title), Qt::LeftButton);
    EXPECT_EQ(general().*c.field, !was) << c.title;
    EXPECT_EQ(s->switchTile(c.title)->isChecked(), !was);
  }
  QTest::mouseClick(s->supportButton(), Qt::LeftButton);
  EXPECT_EQ(snackText(), "Feedback line is busy. Please try again later.");
  shot("settings-general");
}

TEST_F(GeneralSettingsScreenTest, TheCountryNameReadsOnItsWhiteBox) {
  auto* s = open();
  ASSERT_FALSE(s->countryName()->text().isEmpty());
  // Lets pending layout and paint events run, so the label's place is settled before the picture
  // is taken.
  QApplication::processEvents();
  const QImage box = s->countryBox()->grab().toImage();
  const QRect name = s->countryName()->geometry();
  // Takes the background two pixels inside the label's top right corner, a spot the letters have
  // to leave free. If it were not white, the contrast below would be measured against the wrong
  // colour.
  const QColor paper = box.pixelColor(name.right() - 2, name.top() + 2);
  EXPECT_EQ(paper, QColor(Qt::white));
  // 4.5 to 1 is the least contrast WCAG level AA asks of normal text.
  EXPECT_GE(test::strongestContrast(box, name, paper), 4.5);
}

TEST_F(GeneralSettingsScreenTest, ACurrencyNotListedShowsNoEntry) {
  // Stores the code "AED", while the list's own entry stores the Arabic symbol. The two do not
  // match, so the box shows no entry until entry 11 is picked and its symbol replaces the code.
  test::runTask(ref->read(generalSettingsProvider).saveSettings(general().copyWith({.currency = "AED"}), false));
  auto* s = open();
  EXPECT_EQ(s->currencyBox()->currentIndex(), -1);
  emit s->currencyBox()->activated(11);
  EXPECT_EQ(general().currency, QString::fromUtf8("د.إ"));
  EXPECT_EQ(s->currencyBox()->currentIndex(), 11);
}

TEST_F(GeneralSettingsScreenTest, TheDateFormatIsKeptPerKeystrokeAndSentOncePerPause) {
  auto* s = open();
  QSignalSpy writes(&prefs(), &PreferencesStore::changed);
  const QString before = general().dateFormat;
  s->dateFormatField()->clear();
  QTest::keyClicks(s->dateFormatField(), " ");
  EXPECT_EQ(general().dateFormat, before);  // an empty pattern would print no dates
  s->dateFormatField()->clear();
  QTest::keyClicks(s->dateFormatField(), " dd/MM/yyyy");
  // The leading blank is trimmed: eleven keys are typed and ten characters kept.
  EXPECT_EQ(general().dateFormat, "dd/MM/yyyy");
  EXPECT_EQ(prefs().getString("gs_dateFormat"), std::optional<QString>("dd/MM/yyyy"));
  // The ten characters after the blank build up ten patterns, so the store changes nearly once per
  // key, while the backend below gets a single post for them all.
  EXPECT_GE(writes.size(), 9);
  ASSERT_TRUE(test::waitUntil([&] { return !generalPosts().isEmpty(); }));
  // The posts are counted only after the record reports delivery, since counting at the first
  // arrival could miss a second one still under way.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(generalSettingsProvider).record().isDelivered(); }));
  ASSERT_EQ(generalPosts().size(), 1);
  EXPECT_EQ(generalPosts().first().value("dateFormat"), "dd/MM/yyyy");

  // Leaving before the pause ends still sends what was typed.
  QTest::keyClicks(s->dateFormatField(), " HH");
  // Leaves straight after the last key, without waiting for the pause to run out.
  nav->pop();
  ASSERT_TRUE(test::waitUntil([&] { return generalPosts().size() == 2; }));
  EXPECT_EQ(generalPosts().last().value("dateFormat"), "dd/MM/yyyy HH");
}

TEST_F(GeneralSettingsScreenTest, ChangeCountryOpensTheSettingsModeAndTheScreenFollows) {
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  auto* s = open();
  EXPECT_EQ(s->countryName()->text(), "India");
  const QString dateBefore = s->dateFormatField()->text();
  QTest::mouseClick(s->changeCountryButton(), Qt::LeftButton);
  auto* country = top<CountrySelectionScreen>();
  ASSERT_TRUE(country);
  EXPECT_EQ(country->mainButton()->text(), "Save & Apply");
  QTest::mouseClick(country->tileFor("Germany"), Qt::LeftButton);
  QTest::mouseClick(country->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForTop<GeneralSettingsScreen>());
  // The pointer is still good, as this screen stayed open below the country screen. Its currency
  // box follows the change at once.
  EXPECT_EQ(s->currencyBox()->currentText(), QString::fromUtf8("€ (EUR)"));
  EXPECT_EQ(s->dateFormatField()->text(), dateBefore);  // not refreshed while open
  // A click on the box opens the same screen as the button beside it.
  QTest::mouseClick(s->countryBox(), Qt::LeftButton);
  EXPECT_TRUE(top<CountrySelectionScreen>());
}

TEST_F(GeneralSettingsScreenTest, ReminderRowsHideAndComeBackWithTheirValues) {
  auto* s = openReminders();
  ASSERT_TRUE(s);
  // The first entry is a switch and the others are detail rows, which is why the loops below start
  // at mid(1).
  const QStringList details = {"1 Day Before Reminder", "Today Morning Schedule Time",
                               "Decoration Reminder (Hours Before)", "Staff Prep Reminder (Hours Before)"};
  EXPECT_EQ(s->detailValue("Decoration Reminder (Hours Before)"), "2 hour(s)");
  shot("settings-reminders");
  QTest::mouseClick(s->switchTile("Enable Party Hall Alerts"), Qt::LeftButton);
  EXPECT_FALSE(reminders().partyHallEnabled);
  EXPECT_TRUE(s->switchTile("1 Day Before Reminder")->isHidden());
  for (const QString& d : details.mid(1)) EXPECT_TRUE(s->detailRow(d)->isHidden()) << d.toStdString();
  // Alert Time does not hang on the party hall switch, so it has to stay in sight.
  EXPECT_TRUE(s->detailRow("Alert Time")->isVisible());
  QTest::mouseClick(s->switchTile("Enable Party Hall Alerts"), Qt::LeftButton);
  for (const QString& d : details.mid(1)) EXPECT_TRUE(s->detailRow(d)->isVisible()) << d.toStdString();
  EXPECT_EQ(s->detailValue("Decoration Reminder (Hours Before)"), "2 hour(s)");
  // Hiding the rows must not clear what they hold: the hours and the day-before choice are the
  // same after the switch is turned off and on again.
  EXPECT_TRUE(reminders().partyHall1DayBefore);
}

// A detail row is a white button: its title, value and pencil are written
// in colours of their own, never the kit buttons' white.
TEST_F(GeneralSettingsScreenTest, ADetailRowsTitleValueAndPencilReadOnWhite) {
  auto* s = openReminders();
  QWidget* row = s->detailRow("Decoration Reminder (Hours Before)");
  ASSERT_TRUE(row);
  QApplication::processEvents();
  const QImage shot = row->grab().toImage();
  const QList<QLabel*> texts = row->findChildren<QLabel*>();
  ASSERT_EQ(texts.size(), 3);
  for (QLabel* l : texts) {
    // A label's own position counts from its parent, which need not be the row, so it is mapped to
    // the row's coordinates to match the picture.
    const QRect r(l->mapTo(row, QPoint(0, 0)), l->size());
    EXPECT_GE(test::strongestContrast(shot, r, Qt::white), 4.5) << l->text().toStdString();
  }
}

TEST_F(GeneralSettingsScreenTest, HoursMustBeAWholeNumberNotBelowZero) {
  auto* s = openReminders();
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"-1", false}, {"2.5", false}, {"", false}, {"abc", false}, {"0", true}, {"12", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Refused input must leave this value alone. "2.5" keeps the old hours and the dialog open,
    // whereas "0" is taken, stored as 0 and closes it. The last case stores 12, which the row
    // shows after the loop.
    const int before = reminders().cakePickupHours;
    QTest::mouseClick(s->detailRow("Alert Before Pickup (Hours)"), Qt::LeftButton);
    auto* dialog = s->findChild<AppDialog*>("HoursDialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Pickup Reminder");
    auto* field = dialog->findChild<QLineEdit*>("HoursField");
    field->setText(c.typed);
    // The dialog's buttons are found in order, with Cancel first and Save last.
    QTest::mouseClick(dialog->findChildren<AppButton*>().last(), Qt::LeftButton);  // Save
    EXPECT_EQ(dialog->isVisible(), !c.taken);
    EXPECT_EQ(reminders().cakePickupHours, c.taken ? QString(c.typed).toInt() : before);
    if (!c.taken) QTest::mouseClick(dialog->findChildren<AppButton*>().first(), Qt::LeftButton);  // Cancel
    // Waits until the dialog is really gone; otherwise the next pass could find the old one by its
    // name.
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<AppDialog*>("HoursDialog"); }));
  }
  EXPECT_EQ(s->detailValue("Alert Before Pickup (Hours)"), "12 hour(s)");
}

TEST_F(GeneralSettingsScreenTest, ATimeIsStoredOnlyWhenADifferentOneIsPicked) {
  auto* s = openReminders();
  QSignalSpy writes(&prefs(), &PreferencesStore::changed);
  // The stored time starts at 9:00. Confirming 9:00 writes nothing, picking 10:30 but cancelling
  // writes nothing, and only 10:30 confirmed is stored. The order matters, as storing 10:30
  // earlier would make a later 10:30 no change.
  const struct {
    QTime time;
    bool ok;
    bool stored;
  } cases[] = {{QTime(9, 0), true, false}, {QTime(10, 30), false, false}, {QTime(10, 30), true, true}};
  for (const auto& c : cases) {
    // Starts the count afresh, so each pass sees only its own writes.
    writes.clear();
    QTest::mouseClick(s->detailRow("Alert Time"), Qt::LeftButton);
    auto* picker = s->findChild<TimePickerDialog*>();
    ASSERT_TRUE(picker);
    // The picker has to open on the stored time. That is 9:00 in all three passes, because nothing
    // is stored before the last one is confirmed.
    EXPECT_EQ(picker->time(), reminders().birthdaysTime.hour == 9 ? QTime(9, 0) : QTime(10, 30));
    picker->timeEdit()->setTime(c.time);
    QList<AppButton*> buttons = picker->findChildren<AppButton*>();
    QTest::mouseClick(c.ok ? buttons.last() : buttons.first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<TimePickerDialog*>(); }));
    EXPECT_EQ(writes.isEmpty(), !c.stored);
  }
  EXPECT_EQ(reminders().birthdaysTime, (ReminderTime{10, 30}));

  // This button also closes the reminders and returns to the general screen, where the message is
  // then read.
  QTest::mouseClick(s->reactivateButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForTop<GeneralSettingsScreen>());
  EXPECT_EQ(snackText(), QString::fromUtf8("🔔 Notification settings saved and activated!"));
}

}  // namespace
}  // namespace tallimor
