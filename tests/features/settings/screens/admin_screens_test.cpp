/*
 * Drives the permissions and shop admin screens by typing and clicking against a scripted back
 * end. The tests then check what the screens say, what the permissions state and the device's
 * stores hold, and what was sent. A screen opens behind a gate dialog, and whether a password is
 * already set decides if that gate asks for it or offers to set one up. Changes go from the form
 * through the notifier's record to the back end in the background, so tests wait for a condition
 * or for the record to be idle before they judge. Screens opened in one test share the provider
 * container, so the state carries over from one to the next.
 */
#include "core/platform/secret_store.h"
#include "core/providers/permissions_provider.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/switch_tile.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/settings/screens/permissions_screen.h"
#include "features/settings/screens/shop_admin_screen.h"
#include "support/log_capture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class AdminScreensTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Saves succeed by default. A test that scripts the same route again replaces this answer from
    // then on.
    backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    // A shop whose back end holds no rules yet.
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    // A blank page lies under the screens, so a navigator count of 1 means that the screen under
    // test has closed.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // Role and PIN changes send in the background; they end before the
    // container that holds their record goes.
    test::runTask(permissions().record().idle());
    ScreenTest::TearDown();
  }
  // Returns the screen while it is still locked. Its gate dialog may not be showing yet, so
  // callers look for it through dialog(), which waits.
  template <typename S>
  S* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new S(*ref, n); });
    return top<S>();
  }
  // Runs both steps to their end, so a screen opened afterwards finds a password and asks for it
  // instead of offering the setup dialog.
  void setAdminPin(const QString& pin) {
    test::runTask(permissions().loadState());
    test::runTask(permissions().setAdminPin(pin));
  }
  PermissionsNotifier& permissions() { return ref->read(permissionsProvider); }
  // Opens `S` behind the stored password `pin`.
  template <typename S>
  S* unlocked(const QString& pin = QStringLiteral("4321")) {
    // Needs a password that is already set: without one the PIN dialog does not come up and the
    // result is null. It is null as well when `pin` does not unlock in time, so tests assert on it
    // before use.
    S* s = open<S>();
    PinDialog* gate = dialog<PinDialog>(s, "AdminPinDialog");
    if (!gate) return nullptr;
    enter(gate, pin);
    return test::waitUntil([&] { return s->isUnlocked(); }) ? s : nullptr;
  }
  // The line on `form` that says what the back end refused, or a mark that there is none.
  static QString refusalOn(QWidget* form) {
    // The two marks differ from each other and from an empty line, which means that nothing was
    // refused. A failing test therefore prints which of the three it met.
    if (!form) return QStringLiteral("<the form closed>");
    auto* line = form->findChild<QLabel*>(QStringLiteral("RefusalLine"));
    return line ? line->text() : QStringLiteral("<no line on the form>");
  }
  // Looks in the secret store itself, not at the notifier's state, so it tells what is kept on the
  // device for later sending.
  static bool queued() { return SecretStore::instance()->read(PermissionsNotifier::kPendingKey).found(); }
  // Counts from the start of the test, including sends caused by its preparation. Tests compare it
  // with a count taken just before the step they check.
  int puts() const { return backend.requestsTo("PUT", "/api/app_settings").size(); }
  // Waits until the named dialog is both there and visible. After a timeout the result is whatever
  // the last look found, which is null if there was no such dialog.
  template <typename D = AppDialog>
  D* dialog(QWidget* s, const char* name) {
    D* d = nullptr;
    test::waitUntil([&] { return (d = s->findChild<D*>(name)) && d->isVisible(); });
    return d;
  }
  // Types into the PIN dialog and presses Enter, as a person would.
  static void enter(PinDialog* d, const QString& text) {
    // Replaces the whole text, so a second entry in the same dialog does not add to the first.
    d->field()->lineEdit()->setText(text);
    QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return);
  }
  // Texts go to the fields in the order in which they were added to the dialog: first and repeat
  // for a setup; current, new and repeat for a change. There must be no more texts than fields.
  static void fill(AppDialog* d, const QStringList& texts) {
    const QList<PasswordField*> fields = d->findChildren<PasswordField*>();
    for (int i = 0; i < texts.size(); ++i) fields.at(i)->setText(texts.at(i));
  }
  // The confirming button is the last one in the dialog; the first one cancels.
  static void press(AppDialog* d) { QTest::mouseClick(d->findChildren<AppButton*>().last(), Qt::LeftButton); }
  // Whether `pin` stands in `text` as a number of its own. The back end's
  // random port is logged with every failed request, and a port such as
  // 44321 holds 4321 among its digits without holding any PIN.
  static bool holdsPin(const QString& text, const QString& pin) {
    // A digit on either side rules a match out: "pin=4321" counts, "43210" does not.
    return text.contains(QRegularExpression(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(QRegularExpression::escape(pin))));
  }
  // Covers the preferences file as it is on disk and the captured log lines. The secret store is
  // left out on purpose, as the password is expected to be there.
  bool storedOrLogged(const test::LogCapture& log, const QString& pin) {
    if (holdsPin(QString::fromUtf8(readBytes(prefs().filePath())), pin)) return true;
    for (const QString& line : log.lines())
      if (holdsPin(line, pin)) return true;
    return false;
  }
};

TEST_F(AdminScreensTest, AFirstPasswordMustMatchAndIsStoredTrimmedAndNowhereInTheClear) {
  // Starts before the screen opens, so that lines logged during loading are searched too.
  test::LogCapture log;
  auto* s = open<PermissionsScreen>();
  auto* setup = dialog(s, "AdminSetupDialog");
  ASSERT_TRUE(setup);
  EXPECT_FALSE(s->isUnlocked());
  shot("settings-permissions-locked");
  // The blank pair matches itself, so it shows that equal entries are not enough. This screen
  // answers all three cases with one message.
  const struct {
    QString first, second;
  } refused[] = {{"", ""}, {"   ", "   "}, {"4321", "4322"}};
  for (const auto& c : refused) {
    fill(setup, {c.first, c.second});
    press(setup);
    EXPECT_EQ(snackText(), "Passwords must match and cannot be empty!");
    EXPECT_TRUE(setup->isVisible());
  }
  // The two entries are equal only once trimmed, and the trimmed form is what gets stored.
  fill(setup, {" 4321 ", "4321"});
  press(setup);
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  EXPECT_EQ(snackText(), "Admin Password saved to database!");
  EXPECT_EQ(permissions().state().adminPin, "4321");
  EXPECT_FALSE(storedOrLogged(log, "4321"));
}

// A first password the back end refuses for good: its words stay on the
// dialog, which keeps what was typed; no password is set here or waits to be
// sent, and the screen stays locked. Pressed again once taken, it unlocks.
TEST_F(AdminScreensTest, AFirstPasswordTheBackEndRefusesIsSaidOnItsDialogAndSetNowhere) {
  const QString words = QStringLiteral("Passwords must have six characters");
  // A 422 is a final refusal. A 503, used further down, only means "not now".
  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
  auto* s = open<ShopAdminScreen>();
  // The pointer clears itself if the dialog is destroyed, and refusalOn() then reports a closed
  // form instead of reading freed memory.
  QPointer<AppDialog> setup = dialog(s, "AdminSetupDialog");
  ASSERT_TRUE(setup);
  fill(setup, {"4321", "4321"});
  press(setup);
  ASSERT_TRUE(test::waitUntil([&] { return refusalOn(setup).contains(words); })) << refusalOn(setup).toStdString();
  // Only once the record has finished does "nothing queued" mean anything; checked earlier, it
  // could pass before the queue was written.
  test::runTask(permissions().record().idle());
  EXPECT_EQ(refusalOn(setup), "Admin Password not saved: " + words);
  ASSERT_TRUE(setup && setup->isVisible()) << "the dialog closed";
  EXPECT_EQ(setup->findChildren<PasswordField*>().at(0)->text(), "4321");
  EXPECT_EQ(setup->findChildren<PasswordField*>().at(1)->text(), "4321");
  EXPECT_FALSE(s->isUnlocked());
  EXPECT_EQ(permissions().state().adminPin, "");
  // The state above is only the copy in memory; this reads what is stored.
  EXPECT_NE(PermissionsNotifier::readSecret("admin_pin").value, "4321");
  EXPECT_FALSE(queued()) << "waits to be sent";
  EXPECT_FALSE(permissions().record().refusedForGood()) << "listed for a person";

  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  // The fields are not filled again: the dialog must still hold both entries and send them itself.
  press(setup);
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  EXPECT_EQ(permissions().state().adminPin, "4321");
}

// The shop's record unread: the gate cannot tell "no password yet" from "not
// read", so it offers no new password (which would replace the shop's) and closes.
TEST_F(AdminScreensTest, AGateWhoseRecordCouldNotBeReadRefusesWithoutOfferingANewPassword) {
  prefs().remove("role_permissions");  // a first start: nothing of the shop's read yet
  backend.on("GET", "/api/app_settings", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}));
  for (const bool shopAdmin : {false, true}) {
    SCOPED_TRACE(shopAdmin);
    // The screen closes itself in this test, so it is held by a pointer that goes null if it is
    // destroyed.
    QPointer<QWidget> s = shopAdmin ? static_cast<QWidget*>(open<ShopAdminScreen>()) : open<PermissionsScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == kPermissionsUnreadMessage; }));
    EXPECT_TRUE(test::waitUntil([&] { return nav->top() != s; }));
    // Searches the whole navigator, because the screen that would own the dialog may already be
    // gone.
    EXPECT_EQ(nav->findChild<AppDialog*>("AdminSetupDialog"), nullptr);
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/app_settings").isEmpty());
    EXPECT_EQ(permissions().state().adminPin, "");
  }
}

TEST_F(AdminScreensTest, UnlockTrimsWrongEntriesStayAndRepeatedOnesLockOut) {
  setAdminPin("4321");
  auto* s = open<PermissionsScreen>();
  auto* pin = dialog<PinDialog>(s, "AdminPinDialog");
  ASSERT_TRUE(pin);
  EXPECT_TRUE(pin->field()->textHidden());
  // A wrong entry leaves the same dialog open, and the next entry goes into it.
  enter(pin, "1234");
  EXPECT_EQ(snackText(), "Incorrect Password / PIN!");
  EXPECT_TRUE(pin->isVisible());
  enter(pin, " 4321 ");
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  nav->pop();

  // Being unlocked belongs to one screen, not to the session: a newly opened one asks again.
  s = open<PermissionsScreen>();
  pin = dialog<PinDialog>(s, "AdminPinDialog");
  // Takes the limit from the notifier, so the test follows if the number of free attempts changes.
  for (int i = 0; i < PermissionsNotifier::kFreeAttempts; ++i) enter(pin, "0000");
  EXPECT_TRUE(pin->lockoutLine()->isVisible());
  EXPECT_EQ(pin->lockoutLine()->text(), "Too many wrong PINs. Try again in 30 s.");
  enter(pin, "4321");  // right, but refused until the lock ends
  EXPECT_FALSE(s->isUnlocked());
  test::saveShot(*pin, "settings-permissions-locked-out");
  // Cancelling the gate also closes the screen behind it, which leaves just the blank root page.
  QTest::mouseClick(pin->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
}

TEST_F(AdminScreensTest, RolesAndTheDeviceRoleBehindTheUntrimmedPin) {
  // Chef has no entry at all, so its switches must all start off and its key appears in the state
  // only with the first change.
  prefs().setString("role_permissions", "{\"Cashier\": [\"pos_billing\"]}");
  setAdminPin("4321");
  auto* s = open<PermissionsScreen>();
  enter(dialog<PinDialog>(s, "AdminPinDialog"), "4321");
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  EXPECT_EQ(s->editedRole(), "Chef");
  EXPECT_EQ(s->featureSwitches().size(), 17);
  SwitchTile* reports = nullptr;
  for (SwitchTile* t : s->featureSwitches()) {
    EXPECT_FALSE(t->isChecked());
    // The switch is found by its feature key, which does not depend on the text it shows.
    if (t->property("featureKey") == "reports") reports = t;
  }
  ASSERT_TRUE(reports);
  QTest::mouseClick(reports, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return permissions().state().rolePermissions.contains("Chef"); }));
  EXPECT_EQ(permissions().state().rolePermissions.value("Chef"), QStringList{"reports"});
  EXPECT_TRUE(reports->isChecked());
  shot("settings-permissions");

  // For the owner a note is shown and the switches are hidden. The button's text follows the role
  // that is picked.
  s->roleBox()->setCurrentText(kOwnerRole);
  EXPECT_TRUE(s->ownerNote()->isVisible());
  EXPECT_FALSE(s->featureSwitches().first()->isVisible());
  EXPECT_EQ(s->setDeviceButton()->text(), "Set Device to Owner");
  // Picking a role in this box only chooses what to edit. Locking the device to it takes the
  // button and then the PIN.
  s->roleBox()->setCurrentText("Cashier");
  QTest::mouseClick(s->setDeviceButton(), Qt::LeftButton);
  auto* confirm = dialog<PinDialog>(s, "DeviceRoleDialog");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->field()->eyeButton()->isHidden());
  // This dialog compares the entry as typed: " 4321" fails here, although the unlock dialog
  // accepts " 4321 ".
  enter(confirm, " 4321");
  EXPECT_EQ(snackText(), "Incorrect PIN!");
  EXPECT_TRUE(confirm->isVisible());
  enter(confirm, "4321");
  ASSERT_TRUE(test::waitUntil([&] { return permissions().state().activeRole == "Cashier"; }));
  EXPECT_EQ(snackText(), "Device locked to Cashier mode!");
}

TEST_F(AdminScreensTest, ShopAdminChangesPinsOnlyWithTheRightCurrentOne) {
  test::LogCapture log;
  auto* s = open<ShopAdminScreen>();
  auto* setup = dialog(s, "AdminSetupDialog");
  ASSERT_TRUE(setup);
  // Unlike the permissions screen, this one has a separate message for blank entries and for
  // entries that differ.
  const struct {
    QString first, second, message;
  } refused[] = {{"  ", "  ", "Password cannot be empty!"}, {"4321", "4322", "Passwords do not match!"}};
  for (const auto& c : refused) {
    fill(setup, {c.first, c.second});
    press(setup);
    EXPECT_EQ(snackText(), c.message);
  }
  fill(setup, {"4321", "4321"});
  press(setup);
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  EXPECT_EQ(snackText(), "Shop Admin Password saved to database successfully!");
  // The label comes after two blanks, so everything from section 1 on is the label. Trimming first
  // keeps leading blanks from being counted as a section of their own.
  EXPECT_EQ(s->adminPinButton()->text().trimmed().section("  ", 1), "Change Admin Password");
  EXPECT_EQ(s->accountantPinButton()->text().section("  ", 1), "Set Accountant PIN");
  shot("settings-shop-admin");

  // Each row starts from the password the row before left, so the one that succeeds comes last.
  // The second row gets past the current password because " 4321 " is trimmed, and then fails on a
  // new one that is only blanks.
  const struct {
    QString current, fresh, confirm, message, pinAfter;
  } changes[] = {
      {"1111", "9999", "9999", "Current password is incorrect!", "4321"},
      {" 4321 ", "  ", "", "New password cannot be empty!", "4321"},
      {"4321", "9999", "9998", "Passwords do not match!", "4321"},
      {" 4321 ", " 9999 ", "9999", "Admin Password updated in database successfully!", "9999"},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.message.toStdString());
    QTest::mouseClick(s->adminPinButton(), Qt::LeftButton);
    QPointer<AppDialog> change = dialog(s, "ChangePinDialog");  // a saved dialog goes away
    ASSERT_TRUE(change);
    EXPECT_EQ(change->windowTitle(), "Change Admin Password / PIN");
    fill(change, {c.current, c.fresh, c.confirm});
    press(change);
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == c.message; }));
    EXPECT_EQ(permissions().state().adminPin, c.pinAfter);
    // A refused change leaves its dialog open, so it is cancelled here. After a successful one the
    // pointer may already be null.
    if (change && change->isVisible()) QTest::mouseClick(change->findChildren<AppButton*>().first(), Qt::LeftButton);
    // Waits for the old dialog to go, or the next round could find it in place of its own.
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<AppDialog*>("ChangePinDialog"); }));
    SnackBar::hideCurrent(nav);
  }

  // Unlike the admin password, this PIN may be emptied: " 5555 " is stored as 5555, then an empty
  // entry clears it and the button offers to set one again.
  for (const QString& entry : {QStringLiteral(" 5555 "), QStringLiteral("")}) {
    QTest::mouseClick(s->accountantPinButton(), Qt::LeftButton);
    auto* accountant = dialog<PinDialog>(s, "AccountantPinDialog");
    ASSERT_TRUE(accountant);
    enter(accountant, entry);
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Accountant PIN updated in database successfully!"; }));
    EXPECT_EQ(permissions().state().accountantPin, entry.trimmed());
    EXPECT_EQ(s->accountantPinButton()->text().section("  ", 1),
              entry.trimmed().isEmpty() ? "Set Accountant PIN" : "Change Accountant PIN");
    // Both rounds expect the same message, so the first must be gone before the second can prove
    // anything.
    SnackBar::hideCurrent(nav);
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<PinDialog*>("AccountantPinDialog"); }));
  }

  // Changing a combo box from code does not emit activated(), so the signal a person's choice
  // would cause is sent by hand. No PIN dialog follows here, as the screen is already unlocked.
  emit s->roleBox()->activated(allRoles().indexOf("Manager"));
  ASSERT_TRUE(test::waitUntil([&] { return permissions().state().activeRole == "Manager"; }));
  EXPECT_EQ(snackText(), "Device locked to Manager role!");
  for (const char* secret : {"4321", "9999", "5555"}) EXPECT_FALSE(storedOrLogged(log, secret)) << secret;
}

// A change made on the shop admin or permissions screens is sent while the
// person waits on the form. Refused for good, the form says so in the back
// end's words and keeps what was typed, and nothing of the change is kept on
// this till or waits to be sent; not answered, it is kept here and waits, and
// the form says it will be sent, never that it is in the database.
TEST_F(AdminScreensTest, AChangeTheBackEndRefusesIsSaidOnItsFormAndKeptNowhereAndAnUnansweredOneWaits) {
  setAdminPin("4321");
  // An empty list gives Chef a known start with "reports" off. The state is loaded again below to
  // take it in.
  prefs().setString("role_permissions", "{\"Chef\": []}");
  test::runTask(permissions().loadState());
  // One kind of change and how to judge it. `make` returns the widget that carries the refusal
  // line: the dialog for a PIN or password, the screen itself for a role or a switch.
  struct Change {
    const char* what;
    bool onPermissionsScreen;  // else the shop admin screen
    // Makes the change as a person does; answers where its words show.
    std::function<QWidget*(QWidget* screen)> make;
    // What was typed, still in the form after a refusal (nothing for a choice).
    std::function<QString(QWidget* where)> typed;
    // Looks both at the state in memory and at what is stored, since a refused change must be in
    // neither.
    std::function<bool()> keptHere;
  };
  // The password last: once it changed, the next screens open with the new one.
  const Change changes[] = {
      {"Accountant PIN", false,
       [&](QWidget* s) -> QWidget* {
         QTest::mouseClick(static_cast<ShopAdminScreen*>(s)->accountantPinButton(), Qt::LeftButton);
         PinDialog* d = dialog<PinDialog>(s, "AccountantPinDialog");
         if (!d) return nullptr;
         enter(d, "5555");
         return d;
       },
       [](QWidget* d) { return static_cast<PinDialog*>(d)->entry(); },
       [&] {
         return permissions().state().accountantPin == "5555" ||
                PermissionsNotifier::readSecret("accountant_pin").value == "5555";
       }},
      {"Device role", false,
       [](QWidget* s) -> QWidget* {
         QComboBox* box = static_cast<ShopAdminScreen*>(s)->roleBox();
         box->setCurrentIndex(allRoles().indexOf("Manager"));
         emit box->activated(box->currentIndex());
         return s;
       },
       [](QWidget* s) { return static_cast<ShopAdminScreen*>(s)->roleBox()->currentText(); },
       [&] { return permissions().state().activeRole == "Manager" || prefs().getString("active_role") == "Manager"; }},
      {"Roles & Permissions", true,
       [](QWidget* s) -> QWidget* {
         for (SwitchTile* t : static_cast<PermissionsScreen*>(s)->featureSwitches())
           if (t->property("featureKey") == "reports") QTest::mouseClick(t, Qt::LeftButton);
         return s;
       },
       [](QWidget* s) {
         // Answers in words, so that a switch fallen back to "off" can be told from one that is
         // not there.
         for (SwitchTile* t : static_cast<PermissionsScreen*>(s)->featureSwitches())
           if (t->property("featureKey") == "reports") return QString(t->isChecked() ? "on" : "off");
         return QString("no switch");
       },
       [&] {
         return permissions().state().rolePermissions.value("Chef").contains("reports") ||
                prefs().getString("role_permissions").value_or("").contains("reports");
       }},
      {"Admin Password", false,
       [&](QWidget* s) -> QWidget* {
         QTest::mouseClick(static_cast<ShopAdminScreen*>(s)->adminPinButton(), Qt::LeftButton);
         AppDialog* d = dialog(s, "ChangePinDialog");
         if (!d) return nullptr;
         fill(d, {"4321", "9999", "9999"});
         press(d);
         return d;
       },
       [](QWidget* d) { return d->findChildren<PasswordField*>().at(1)->text(); },
       [&] { return permissions().state().adminPin == "9999" || PermissionsNotifier::readSecret("admin_pin").value == "9999"; }},
  };
  const QString words = QStringLiteral("That is not allowed on this shop's plan");
  const struct {
    const char* answer;
    ScriptedResponse response;
    bool refused;
  } answers[] = {
      {"422", ScriptedResponse::json(422, QJsonObject{{"error", words}}), true},
      {"503", ScriptedResponse::json(503, QJsonObject{{"error", "busy"}}), false},
  };
  // The refusals run first. They leave nothing behind, so the second round starts from the same
  // state, and 4321 keeps unlocking the screens until the password change that ends the table.
  for (const auto& a : answers) {
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(a.answer);
      // Set again in each round, because the branch for unanswered changes leaves a successful
      // answer in place.
      backend.on("PUT", "/api/app_settings", a.response);
      QWidget* screen = c.onPermissionsScreen ? static_cast<QWidget*>(unlocked<PermissionsScreen>())
                                              : static_cast<QWidget*>(unlocked<ShopAdminScreen>());
      ASSERT_TRUE(screen);
      // Counted after the unlock, so that just the change itself is measured.
      const int putsBefore = puts();
      QPointer<QWidget> where = c.make(screen);
      ASSERT_TRUE(test::waitUntil([&] { return puts() == putsBefore + 1; }));
      // The request has arrived, but its answer may still be on the way; the outcome is judged
      // once the record is idle.
      test::runTask(permissions().record().idle());
      if (a.refused) {
        ASSERT_TRUE(test::waitUntil([&] { return refusalOn(where).contains(words); })) << refusalOn(where).toStdString();
        EXPECT_EQ(refusalOn(where), QString(c.what) + " not saved: " + words);
        EXPECT_TRUE(where->isVisible()) << "the form closed";
        EXPECT_NE(c.typed(where), "") << "what was typed is gone";
        // The switch must stay as the person left it, even though the rule behind it was not kept.
        EXPECT_NE(c.typed(where), "off");
        EXPECT_FALSE(c.keptHere()) << "kept on this till";
        EXPECT_FALSE(queued()) << "waits to be sent";
        EXPECT_FALSE(permissions().record().refusedForGood()) << "listed for a person";
        // Blanks become dashes, as in "settings-permissions-refused-Accountant-PIN".
        test::saveShot(*nav, QStringLiteral("settings-permissions-refused-%1").arg(c.what).replace(' ', '-'));
      } else {
        ASSERT_TRUE(test::waitUntil([&] { return snackText().contains("will be sent"); })) << snackText().toStdString();
        EXPECT_EQ(snackText(), QString(c.what) + " saved on this device; it will be sent when online.");
        EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
        // Looks at the screen and not at the form, since a dialog whose change was kept may have
        // closed.
        EXPECT_EQ(refusalOn(screen), "");
        EXPECT_TRUE(c.keptHere());
        EXPECT_TRUE(queued());
        // Delivered, the next change goes on its own.
        backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
        test::runTask(permissions().record().deliverQueued());
        EXPECT_FALSE(queued());
      }
      // A refused change is sent once and not tried again. A waiting one is sent twice: the
      // attempt that got the 503, then the delivery from the queue.
      EXPECT_EQ(puts(), putsBefore + (a.refused ? 1 : 2));
      // `where` may be null by now, or be the screen itself; the cast gives null for both, so only
      // a dialog still open is dismissed before the screens are popped.
      if (auto* d = qobject_cast<AppDialog*>(where.data()); d && d->isVisible()) d->reject();
      while (nav->count() > 1) nav->pop();
      SnackBar::hideCurrent(nav);
      QApplication::processEvents();
    }
  }
}

// An unlock changes nothing, so it sends nothing: the record sent again would
// lay this till's copy over what other tills changed, also when the shop's
// copy could not be read.
TEST_F(AdminScreensTest, AnUnlockSendsNothing) {
  setAdminPin("4321");
  // Lets the send caused by setting the password finish, so that it does not show up later as one
  // made by the unlock.
  test::runTask(permissions().record().idle());
  // Both the good and the failed read are tried, because the screen must open with the password
  // held here in either case.
  const struct {
    const char* read;
    ScriptedResponse answer;
  } reads[] = {
      {"read", ScriptedResponse::json(QJsonObject{{"adminPin", "4321"}, {"rolePermissions", QJsonObject{{"Chef", QJsonArray{"reports"}}}}})},
      {"not read", ScriptedResponse::json(500, QJsonObject{{"error", "down"}})},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.read);
    backend.on("GET", "/api/app_settings", r.answer);
    const int before = puts();
    ASSERT_TRUE(unlocked<PermissionsScreen>());
    test::runTask(permissions().record().idle());
    // There is no event to wait for when nothing should happen, so a send that starts late gets a
    // moment to show itself.
    QTest::qWait(50);
    EXPECT_EQ(puts(), before);
    while (nav->count() > 1) nav->pop();
  }
}

// The whole record goes with a change, read just before: what another till
// changed since this screen opened stands.
TEST_F(AdminScreensTest, AChangedPinGoesOverTheRulesAnotherTillSetSinceTheScreenOpened) {
  setAdminPin("4321");
  auto* s = unlocked<ShopAdminScreen>();
  ASSERT_TRUE(s);
  // Scripted only after the screen is unlocked, which plays the part of another till saving its
  // rules in the meantime.
  backend.on("GET", "/api/app_settings",
             ScriptedResponse::json(QJsonObject{{"adminPin", "4321"},
                                                {"rolePermissions", QJsonObject{{"Chef", QJsonArray{"reports"}}}}}));
  const int before = puts();
  QTest::mouseClick(s->adminPinButton(), Qt::LeftButton);
  AppDialog* d = dialog(s, "ChangePinDialog");
  ASSERT_TRUE(d);
  fill(d, {"4321", "9999", "9999"});
  press(d);
  ASSERT_TRUE(test::waitUntil([&] { return puts() == before + 1; }));
  // The password in the request comes from this form, while the Chef rule can only come from a
  // read made after the screen opened.
  const QJsonObject sent = backend.requestsTo("PUT", "/api/app_settings").last().json().toObject();
  EXPECT_EQ(sent.value("adminPin"), "9999");
  EXPECT_EQ(sent.value("rolePermissions").toObject().value("Chef").toArray(), QJsonArray{"reports"});
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Admin Password updated in database successfully!"; }));
}

// A rule switched on shows when the screen opens again, and after a restart
// whose read of the shop's copy fails.
TEST_F(AdminScreensTest, ASwitchedRuleShowsWhenOpenedAgainAndAfterARestart) {
  setAdminPin("4321");
  prefs().setString("role_permissions", "{\"Chef\": []}");
  // Looks the switch up afresh each time, since each opened screen builds its own switches.
  const auto reports = [](PermissionsScreen* s) -> SwitchTile* {
    for (SwitchTile* t : s->featureSwitches())
      if (t->property("featureKey") == "reports") return t;
    return nullptr;
  };
  auto* s = unlocked<PermissionsScreen>();
  ASSERT_TRUE(s);
  ASSERT_FALSE(reports(s)->isChecked());
  QTest::mouseClick(reports(s), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return permissions().state().rolePermissions.value("Chef").contains("reports"); }));
  // The change must be sent and settled before its screen closes and, later, its container is
  // replaced.
  test::runTask(permissions().record().idle());
  nav->pop();
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "opened again");
    if (restart) {
      // A new container starts with no state in memory. No screen may be open at this point,
      // because each holds a reference to the old one. With the read failing as well, the rule can
      // only come from what the device stored.
      ref = std::make_unique<ProviderContainer>();
      backend.on("GET", "/api/app_settings", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    }
    // Unlocking after the restart also shows that the password itself outlived the old container.
    s = unlocked<PermissionsScreen>();
    ASSERT_TRUE(s);
    EXPECT_TRUE(reports(s)->isChecked());
    nav->pop();
  }
}

}  // namespace
}  // namespace tallimor
