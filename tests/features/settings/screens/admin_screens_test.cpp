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
    backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    // A shop whose back end holds no rules yet.
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // Role and PIN changes send in the background; they end before the
    // container that holds their record goes.
    test::runTask(permissions().record().idle());
    ScreenTest::TearDown();
  }
  template <typename S>
  S* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new S(*ref, n); });
    return top<S>();
  }
  void setAdminPin(const QString& pin) {
    test::runTask(permissions().loadState());
    test::runTask(permissions().setAdminPin(pin));
  }
  PermissionsNotifier& permissions() { return ref->read(permissionsProvider); }
  template <typename D = AppDialog>
  D* dialog(QWidget* s, const char* name) {
    D* d = nullptr;
    test::waitUntil([&] { return (d = s->findChild<D*>(name)) && d->isVisible(); });
    return d;
  }
  // Types into the PIN dialog and presses Enter, as a person would.
  static void enter(PinDialog* d, const QString& text) {
    d->field()->lineEdit()->setText(text);
    QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return);
  }
  static void fill(AppDialog* d, const QStringList& texts) {
    const QList<PasswordField*> fields = d->findChildren<PasswordField*>();
    for (int i = 0; i < texts.size(); ++i) fields.at(i)->setText(texts.at(i));
  }
  static void press(AppDialog* d) { QTest::mouseClick(d->findChildren<AppButton*>().last(), Qt::LeftButton); }
  // Whether `pin` stands in `text` as a number of its own. The back end's
  // random port is logged with every failed request, and a port such as
  // 44321 holds 4321 among its digits without holding any PIN.
  static bool holdsPin(const QString& text, const QString& pin) {
    return text.contains(QRegularExpression(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(QRegularExpression::escape(pin))));
  }
  bool storedOrLogged(const test::LogCapture& log, const QString& pin) {
    if (holdsPin(QString::fromUtf8(readBytes(prefs().filePath())), pin)) return true;
    for (const QString& line : log.lines())
      if (holdsPin(line, pin)) return true;
    return false;
  }
};

TEST_F(AdminScreensTest, AFirstPasswordMustMatchAndIsStoredTrimmedAndNowhereInTheClear) {
  test::LogCapture log;
  auto* s = open<PermissionsScreen>();
  auto* setup = dialog(s, "AdminSetupDialog");
  ASSERT_TRUE(setup);
  EXPECT_FALSE(s->isUnlocked());
  shot("settings-permissions-locked");
  const struct {
    QString first, second;
  } refused[] = {{"", ""}, {"   ", "   "}, {"4321", "4322"}};
  for (const auto& c : refused) {
    fill(setup, {c.first, c.second});
    press(setup);
    EXPECT_EQ(snackText(), "Passwords must match and cannot be empty!");
    EXPECT_TRUE(setup->isVisible());
  }
  fill(setup, {" 4321 ", "4321"});
  press(setup);
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  EXPECT_EQ(snackText(), "Admin Password saved to database!");
  EXPECT_EQ(permissions().state().adminPin, "4321");
  EXPECT_FALSE(storedOrLogged(log, "4321"));
}

// The shop's record unread: the gate cannot tell "no password yet" from "not
// read", so it offers no new password (which would replace the shop's) and closes.
TEST_F(AdminScreensTest, AGateWhoseRecordCouldNotBeReadRefusesWithoutOfferingANewPassword) {
  prefs().remove("role_permissions");  // a first start: nothing of the shop's read yet
  backend.on("GET", "/api/app_settings", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}));
  for (const bool shopAdmin : {false, true}) {
    SCOPED_TRACE(shopAdmin);
    QPointer<QWidget> s = shopAdmin ? static_cast<QWidget*>(open<ShopAdminScreen>()) : open<PermissionsScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == kPermissionsUnreadMessage; }));
    EXPECT_TRUE(test::waitUntil([&] { return nav->top() != s; }));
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
  enter(pin, "1234");
  EXPECT_EQ(snackText(), "Incorrect Password / PIN!");
  EXPECT_TRUE(pin->isVisible());
  enter(pin, " 4321 ");
  ASSERT_TRUE(test::waitUntil([&] { return s->isUnlocked(); }));
  nav->pop();

  s = open<PermissionsScreen>();
  pin = dialog<PinDialog>(s, "AdminPinDialog");
  for (int i = 0; i < PermissionsNotifier::kFreeAttempts; ++i) enter(pin, "0000");
  EXPECT_TRUE(pin->lockoutLine()->isVisible());
  EXPECT_EQ(pin->lockoutLine()->text(), "Too many wrong PINs. Try again in 30 s.");
  enter(pin, "4321");  // right, but refused until the lock ends
  EXPECT_FALSE(s->isUnlocked());
  test::saveShot(*pin, "settings-permissions-locked-out");
  QTest::mouseClick(pin->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
}

TEST_F(AdminScreensTest, RolesAndTheDeviceRoleBehindTheUntrimmedPin) {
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
    if (t->property("featureKey") == "reports") reports = t;
  }
  ASSERT_TRUE(reports);
  QTest::mouseClick(reports, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return permissions().state().rolePermissions.contains("Chef"); }));
  EXPECT_EQ(permissions().state().rolePermissions.value("Chef"), QStringList{"reports"});
  EXPECT_TRUE(reports->isChecked());
  shot("settings-permissions");

  s->roleBox()->setCurrentText(kOwnerRole);
  EXPECT_TRUE(s->ownerNote()->isVisible());
  EXPECT_FALSE(s->featureSwitches().first()->isVisible());
  EXPECT_EQ(s->setDeviceButton()->text(), "Set Device to Owner");
  s->roleBox()->setCurrentText("Cashier");
  QTest::mouseClick(s->setDeviceButton(), Qt::LeftButton);
  auto* confirm = dialog<PinDialog>(s, "DeviceRoleDialog");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->field()->eyeButton()->isHidden());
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
  EXPECT_EQ(s->adminPinButton()->text().trimmed().section("  ", 1), "Change Admin Password");
  EXPECT_EQ(s->accountantPinButton()->text().section("  ", 1), "Set Accountant PIN");
  shot("settings-shop-admin");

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
    if (change && change->isVisible()) QTest::mouseClick(change->findChildren<AppButton*>().first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<AppDialog*>("ChangePinDialog"); }));
    SnackBar::hideCurrent(nav);
  }

  for (const QString& entry : {QStringLiteral(" 5555 "), QStringLiteral("")}) {
    QTest::mouseClick(s->accountantPinButton(), Qt::LeftButton);
    auto* accountant = dialog<PinDialog>(s, "AccountantPinDialog");
    ASSERT_TRUE(accountant);
    enter(accountant, entry);
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Accountant PIN updated in database successfully!"; }));
    EXPECT_EQ(permissions().state().accountantPin, entry.trimmed());
    EXPECT_EQ(s->accountantPinButton()->text().section("  ", 1),
              entry.trimmed().isEmpty() ? "Set Accountant PIN" : "Change Accountant PIN");
    SnackBar::hideCurrent(nav);
    ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<PinDialog*>("AccountantPinDialog"); }));
  }

  emit s->roleBox()->activated(allRoles().indexOf("Manager"));
  EXPECT_EQ(permissions().state().activeRole, "Manager");
  EXPECT_EQ(snackText(), "Device locked to Manager role!");
  for (const char* secret : {"4321", "9999", "5555"}) EXPECT_FALSE(storedOrLogged(log, secret)) << secret;
}

}  // namespace
}  // namespace tallimor
