#include "core/database/database_helper.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_record.h"
#include "core/network/not_delivered.h"
#include "core/providers/permissions_provider.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/providers/language_provider.h"
#include "core/widgets/switch_tile.h"
#include "support/screen_shots.h"
#include "support/shop_settings_read.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/settings/dialogs/tax_selection_dialog.h"
#include "features/settings/screens/business_settings_screen.h"
#include "features/settings/screens/general_settings_screen.h"
#include "features/settings/screens/country_selection_screen.h"
#include "core/widgets/routes.h"
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/widgets/labelled_text_field.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/form_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class BusinessSettingsScreenTest : public test::ScreenTest {
 protected:
  // The shown title: the translation table renames some labels even in English.
  QString tr(const char* label) { return ref->read(languageProvider).tr(QString::fromUtf8(label)); }
  void SetUp() override {
    ScreenTest::SetUp();
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
    BusinessSettingsScreen::setSaveCountdownForTests(2, 10);
    test::readShopSettings(backend, *ref);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // Saves send in the background; they end before the container that
    // holds their records goes.
    for (SettingsKind kind : {SettingsKind::Business, SettingsKind::General, SettingsKind::Permissions})
      test::runTask(settingsRecord(*ref, kind).idle());
    BusinessSettingsScreen::setSaveCountdownForTests(10, 1000);
    ScreenTest::TearDown();
  }
  BusinessSettingsScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); });
    return top<BusinessSettingsScreen>();
  }
  static void retype(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
  }
  QString stored(const char* field) { return prefs().getString(QStringLiteral("bs_") + field).value_or("<none>"); }
  // The line on `form` that says what the back end refused, or a mark that the form has none.
  static QString refusalOn(QWidget* form) {
    auto* line = form->findChild<QLabel*>(QStringLiteral("RefusalLine"));
    return line ? line->text() : QStringLiteral("<no line on the form>");
  }
  int settingsPosts() const { return backend.requestsTo("POST", "/api/settings.php").size(); }
  QString sqlite(const QString& statement) {
    QProcess p;
    p.start("sqlite3", {dataPath("dolvane.db"), statement});
    EXPECT_TRUE(p.waitForFinished(10000));
    const QByteArray errors = p.readAllStandardError();
    if (!errors.isEmpty()) ADD_FAILURE() << errors.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
};

TEST_F(BusinessSettingsScreenTest, SwitchesSaveOnlyWithAPrefixThatNumbersBills) {
  const struct {
    const char* prefix;
    bool saved;
  } cases[] = {{"", false}, {"   ", false}, {"ZT-", false}, {" MF-0100 ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    auto* s = open();
    retype(s->prefixField(), c.prefix);
    const std::optional<bool> before = prefs().getBool("bs_roundOff");
    const bool was = s->switchTile("Round Off")->isChecked();
    const bool loyalty = ref->read(generalSettingsProvider).state().enableLoyalty;
    QTest::mouseClick(s->switchTile("Round Off"), Qt::LeftButton);
    EXPECT_NE(s->switchTile("Round Off")->isChecked(), was);
    if (!c.saved) EXPECT_EQ(prefs().getBool("bs_roundOff"), before);
    EXPECT_EQ(stored("receiptIdPrefix") == "MF-0100", c.saved);
    // The loyalty switch belongs to the general record, which saves regardless.
    QTest::mouseClick(s->switchTile("Loyalty Program"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return s->switchTile("Loyalty Program")->isChecked() != loyalty; }));
    EXPECT_EQ(prefs().getBool("gs_enableLoyalty"), std::optional<bool>(!loyalty));
    nav->pop();
  }
  EXPECT_EQ(prefs().getBool("bs_roundOff"), std::optional<bool>(true));
  EXPECT_EQ(stored("receiptIdPrefix"), "MF-0100");
}

TEST_F(BusinessSettingsScreenTest, TypedTextIsSavedOnlyWithASwitchOrATaxChoice) {
  auto* s = open();
  retype(s->feeField(0), " 40 ");
  retype(s->paymentModesField(), "Cash, UPI ");
  EXPECT_EQ(stored("deliveryFeeSettings"), "<none>");
  nav->pop();  // the back arrow drops what was typed
  EXPECT_EQ(ref->read(businessSettingsProvider).state().deliveryFeeSettings, "-");

  s = open();
  EXPECT_EQ(s->feeField(0)->text(), "-");
  retype(s->feeField(0), " 40 ");
  retype(s->paymentModesField(), "Cash, UPI ");
  QTest::mouseClick(s->switchTile(tr("Table Management")), Qt::LeftButton);
  EXPECT_EQ(stored("deliveryFeeSettings"), "40");
  EXPECT_EQ(stored("paymentModeSettings"), "Cash, UPI");
  EXPECT_EQ(prefs().getBool("bs_tableManagement"), std::optional<bool>(false));
  // The stored record comes back into the fields, trimmed.
  EXPECT_EQ(s->feeField(0)->text(), "40");
  EXPECT_EQ(ref->read(businessSettingsProvider).state().showPriceDecimal, true);
}

TEST_F(BusinessSettingsScreenTest, TaxDialogFillsFlipsChoosesAndCancels) {
  test::runTask(ref->read(businessSettingsProvider)
                    .saveSettings(ref->read(businessSettingsProvider).state().copyWith({.taxSettings = "VAT (12%)"})));
  auto* s = open();
  QTest::mouseClick(s->taxField(), Qt::LeftButton);
  auto* dialog = s->findChild<TaxSelectionDialog*>();
  ASSERT_TRUE(dialog);
  const auto* vat = dialog->block("VAT");
  EXPECT_EQ(vat->rate->text(), "12");
  EXPECT_EQ(vat->button->text(), "Activated");
  EXPECT_EQ(dialog->disableButton()->text(), "Activate");
  EXPECT_EQ(dialog->block("GST")->mode->currentText(), "Customized Value");
  EXPECT_TRUE(dialog->block("GST")->rate->isHidden());
  test::saveShot(*dialog, "settings-business-tax-dialog");
  retype(vat->rate, "1");
  EXPECT_EQ(vat->button->text(), "Activate");
  QTest::keyClicks(vat->rate, "2");
  EXPECT_EQ(vat->button->text(), "Activated");
  // A changed mode and Cancel change nothing.
  dialog->block("GST")->mode->setCurrentIndex(0);
  EXPECT_TRUE(dialog->block("GST")->rate->isVisible());
  QTest::mouseClick(dialog->findChild<AppButton*>(), Qt::LeftButton);  // Cancel
  EXPECT_EQ(s->taxField()->text(), "VAT (12%)");

  dialog = s->openTaxDialog();
  EXPECT_EQ(dialog->block("GST")->mode->currentText(), "Customized Value");
  const int posts = settingsPosts();
  QTest::mouseClick(dialog->block("GST")->button, Qt::LeftButton);
  EXPECT_EQ(s->taxField()->text(), "GST (Customized)");
  EXPECT_EQ(stored("taxSettings"), "GST (Customized)");
  EXPECT_TRUE(test::waitUntil([&] { return settingsPosts() > posts; }));

  // Without a prefix the choice shows but stores nothing.
  s->prefixField()->clear();
  dialog = s->openTaxDialog();
  QTest::mouseClick(dialog->disableButton(), Qt::LeftButton);
  EXPECT_EQ(s->taxField()->text(), "-");
  EXPECT_EQ(stored("taxSettings"), "GST (Customized)");
}

TEST_F(BusinessSettingsScreenTest, ARecordArrivingWhileOpenIsShown) {
  auto* s = open();
  EXPECT_EQ(s->prefixNote()->text().section('\n', 0, 0), "Next bill starts from: ZT-0001");
  QJsonObject section{{"receiptIdPrefix", "MF-0100"}, {"taxSettings", "VAT (5%)"}, {"roundOff", 1},
                      {"tableManagement", false}, {"serviceFeeSettings", "5%"}};
  ref->read(businessSettingsProvider).syncFromServer(section);
  EXPECT_EQ(s->prefixField()->text(), "MF-0100");
  EXPECT_EQ(s->taxField()->text(), "VAT (5%)");
  EXPECT_EQ(s->feeField(2)->text(), "5%");
  EXPECT_TRUE(s->switchTile("Round Off")->isChecked());
  EXPECT_FALSE(s->switchTile(tr("Table Management"))->isChecked());
  EXPECT_EQ(s->prefixNote()->text().section('\n', 0, 0), "Next bill starts from: MF-0100");
  s->prefixField()->setText("  ");
  EXPECT_EQ(s->prefixNote()->text().section('\n', 0, 0), "Enter your invoice prefix & start number");
  shot("settings-business-no-prefix");
}

TEST_F(BusinessSettingsScreenTest, SaveSaysWhetherTheBackEndGotIt) {
  const struct {
    bool up;
    SnackBar::Kind kind;
    const char* message;
    const char* fee;  // each case's own: a value already stored is no change and sends nothing
  } cases[] = {{true, SnackBar::Kind::Success, "Business Settings synced successfully!", "20"},
               {false, SnackBar::Kind::Warning, "Saved on this device; will sync when online.", "25"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (!c.up) backend.on("POST", "/api/settings.php", ScriptedResponse::dropped());
    auto* s = open();
    retype(s->feeField(1), c.fee);
    shot("settings-business-form");
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(s->saveWaitDialog());
    EXPECT_TRUE(s->saveWaitDialog()->findChild<QLabel*>("SyncCountdown")->text().endsWith("in: 2s"));
    if (c.up) test::saveShot(*s->saveWaitDialog(), "settings-business-sync-wait");
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(snackKind(), c.kind);
    EXPECT_EQ(stored("packingFeeSettings"), c.fee);
  }
  EXPECT_TRUE(prefs().getString("pending_business_settings").has_value());
}

// A save the back end refuses for good is said in its words with the form
// still open on what was typed; nothing waits to be sent again and the stored
// record stays the shop's. Mended and saved again, it goes.
TEST_F(BusinessSettingsScreenTest, ARefusedSaveSaysTheBackEndsWordsAndKeepsTheTypedForm) {
  auto* s = open();
  const QString storedFee = ref->read(businessSettingsProvider).state().packingFeeSettings;
  const QString words = QStringLiteral("Packing fee must be a number");
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
  retype(s->feeField(1), "twenty");
  retype(s->paymentModesField(), "Cash, UPI");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return refusalOn(s).contains(words); })) << refusalOn(s).toStdString();
  EXPECT_EQ(refusalOn(s), "Business Settings not saved: " + words);
  EXPECT_EQ(top<BusinessSettingsScreen>(), s);
  EXPECT_EQ(s->feeField(1)->text(), "twenty");
  EXPECT_EQ(s->paymentModesField()->text(), "Cash, UPI");
  test::saveShot(*nav, "settings-business-refused");
  EXPECT_EQ(ref->read(businessSettingsProvider).state().packingFeeSettings, storedFee);
  EXPECT_TRUE(test::waitUntil([&] { return stored("packingFeeSettings") == storedFee; })) << stored("packingFeeSettings").toStdString();
  EXPECT_FALSE(prefs().contains("pending_business_settings"));
  EXPECT_EQ(settingsPosts(), 1);
  shot("settings-business-refused");

  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  retype(s->feeField(1), "20");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), "Business Settings synced successfully!");
  EXPECT_EQ(stored("packingFeeSettings"), "20");
  const QJsonObject sent = backend.requestsTo("POST", "/api/settings.php").last().json().toObject();
  EXPECT_TRUE(QJsonDocument(sent).toJson(QJsonDocument::Compact).contains("Cash, UPI")) << QJsonDocument(sent).toJson().toStdString();
}

TEST_F(BusinessSettingsScreenTest, SaveRefusesAPrefixThatCannotNumberBills) {
  const struct {
    const char* prefix;
    const char* message;
  } cases[] = {{"  ", "Receipt ID Prefix is required"}, {"INV-", "Receipt ID Prefix must end in a number"}};
  auto* s = open();
  for (const auto& c : cases) {
    retype(s->prefixField(), c.prefix);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
    EXPECT_FALSE(s->saveWaitDialog());
    EXPECT_EQ(top<BusinessSettingsScreen>(), s);
  }
  EXPECT_EQ(settingsPosts(), 0);
}

TEST_F(BusinessSettingsScreenTest, ResetAsksTheAdminPasswordThenEmptiesTheSixTablesOrSaysWhyNot) {
  test::runTask(DatabaseHelper::instance().database());
  const QString fill = QStringLiteral(
      "INSERT INTO products (sku, name, category_id, price, prep_time_minutes, is_active) VALUES ('S', 'Cake', 1, 5, 0, 1);"
      "INSERT INTO orders (order_number, customer_name, customer_phone, delivery_time, status, total, sync_status) "
      "VALUES ('1', 'A', '1', 'now', 'Pending', 5, 'synced');"
      "INSERT INTO staff (name) VALUES ('Asha');"
      "INSERT INTO customers (full_name, mobile_number) VALUES ('Ben', '99');"
      "INSERT INTO payroll_adjustments (staff_id, date, type, amount) VALUES (1, '2026-01-01', 'bonus', 5);"
      "INSERT INTO attendance (staff_id, date, status) VALUES (1, '2026-01-01', 'Present');"
      "INSERT INTO raw_materials (name) VALUES ('Rice');");
  const QString count = QStringLiteral(
      "SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM orders) + (SELECT count(*) FROM staff) + "
      "(SELECT count(*) FROM customers) + (SELECT count(*) FROM payroll_adjustments) + "
      "(SELECT count(*) FROM attendance);");
  sqlite(fill);
  ASSERT_EQ(sqlite(count), "6");
  test::runTask(ref->read(permissionsProvider).setAdminPin("4321"));
  auto* s = open();
  auto pinDialog = [&]() -> PinDialog* {
    PinDialog* d = nullptr;
    test::waitUntil([&] { return (d = s->findChild<PinDialog*>("AdminPinDialog")) && d->isVisible(); });
    return d;
  };
  auto enterPin = [](PinDialog* d, const QString& text) {
    d->field()->lineEdit()->setText(text);
    QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return);
  };
  auto confirmReset = [&] {
    QTest::mouseClick(s->resetButton(), Qt::LeftButton);
    auto* dialog = s->findChild<AppDialog*>("BusinessResetDialog");
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChildren<AppButton*>().last(), Qt::LeftButton);  // RESET
  };

  // The confirmation alone wipes nothing: the shop admin's password does,
  // and a cancelled or wrong one leaves every row and the screen in place.
  confirmReset();
  PinDialog* pin = pinDialog();
  ASSERT_TRUE(pin);
  enterPin(pin, "1234");
  EXPECT_TRUE(pin->isVisible());
  QTest::mouseClick(pin->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<PinDialog*>("AdminPinDialog"); }));
  EXPECT_EQ(sqlite(count), "6");
  EXPECT_EQ(top<BusinessSettingsScreen>(), s);
  SnackBar::hideCurrent(nav);

  confirmReset();
  pin = pinDialog();
  ASSERT_TRUE(pin);
  enterPin(pin, "4321");
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Business data has been reset successfully!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
  EXPECT_EQ(sqlite(count), "0");
  EXPECT_EQ(sqlite("SELECT count(*) FROM raw_materials;"), "1");
  EXPECT_EQ(s->prefixField()->text(), "ZT-0001");
  // The unlock saved the password again; that save ends before the next one.
  test::runTask(settingsRecord(*ref, SettingsKind::Permissions).idle());

  // A reset that fails says so and keeps every row.
  sqlite(fill + "DROP TABLE attendance;");
  SnackBar::hideCurrent(nav);
  ASSERT_TRUE(test::waitUntil([&] { return !s->findChild<AppDialog*>("BusinessResetDialog"); }));
  confirmReset();
  pin = pinDialog();
  ASSERT_TRUE(pin);
  enterPin(pin, "4321");
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_TRUE(snackText().startsWith("Reset failed: ")) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(sqlite("SELECT count(*) FROM products;"), "1");
}

TEST_F(BusinessSettingsScreenTest, ARoleWithoutBusinessSettingsGetsNoScreen) {
  prefs().setString("active_role", "Cashier");
  prefs().setString("role_permissions", "{\"Cashier\": [\"pos_billing\"]}");
  open();
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), kPermissionRefusedMessage);
}

// The three settings screens edit records the back end takes a section at a
// time: the shop's copy is read before any edit may stand, and an edit sends
// what it changed over the section as the back end holds it when sent.
class SettingsScreensOverTheShopsCopyTest : public BusinessSettingsScreenTest {
 protected:
  void SetUp() override {
    BusinessSettingsScreenTest::SetUp();
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}}));
    backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  }
  void TearDown() override {
    for (SettingsKind kind : {SettingsKind::Receipt, SettingsKind::ShopProfile})
      test::runTask(settingsRecord(*ref, kind).idle());
    BusinessSettingsScreenTest::TearDown();
  }
  void backEndHolds(const QString& type, const QJsonObject& section, int status = 200) {
    backend.on("GET", "/api/settings.php",
               ScriptedResponse::json(status, QJsonObject{{"status", "success"}, {"settings", QJsonObject{{type, section}}}}));
  }
  void pull() {
    auto& service = ref->read(settingsSyncProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !service.isBusy(); }));
    test::runTask(service.fetchSettings());
  }
  QList<QJsonObject> sectionsPosted(const QString& type) const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("POST", "/api/settings.php"))
      if (r.json().toObject().value("setting_type") == type) out << r.json().toObject().value("payload").toObject();
    return out;
  }
};

TEST_F(SettingsScreensOverTheShopsCopyTest, AnUnreadRecordRefusesEditsAndAnEditSendsOnlyItsChangeOverTheShopsCopy) {
  struct Screen {
    const char* type;
    SettingsKind kind;
    const char* field;  // what the edit changes
    QJsonValue edited;  // its value once edited
    const char* other;  // what another till changes
    ScreenBuilder open;
    std::function<void()> edit;
    std::function<void()> save;  // nothing for a screen that saves each control as it changes
  };
  const Screen screens[] = {
      {"business", SettingsKind::Business, "packingFeeSettings", "20", "taxSettings",
       [this](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); },
       [&] { retype(top<BusinessSettingsScreen>()->feeField(1), "20"); },
       [&] { QTest::mouseClick(top<BusinessSettingsScreen>()->saveButton(), Qt::LeftButton); }},
      {"general", SettingsKind::General, "enableVoiceOrder", 1, "dateFormat",
       [this](Navigator& n) -> QWidget* { return new GeneralSettingsScreen(*ref, n); },
       [&] { QTest::mouseClick(top<GeneralSettingsScreen>()->switchTile("Smart Voice Order"), Qt::LeftButton); },
       nullptr},
      {"receipt", SettingsKind::Receipt, "phoneNumber", "12345", "thankYouNote",
       [this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); },
       [&] {
         LabelledTextField* phone = top<ReceiptSettingsScreen>()->field("Phone Number");
         phone->lineEdit()->clear();
         QTest::keyClicks(phone->lineEdit(), "12345");
       },
       [&] { QTest::mouseClick(top<ReceiptSettingsScreen>()->saveButton(), Qt::LeftButton); }},
  };
  for (const Screen& c : screens) {
    SCOPED_TRACE(c.type);
    // A new run that has nothing of this record stored and has not read it yet.
    ref = std::make_unique<ProviderContainer>();
    backend.clearRequests();
    const auto openScreen = [&] {
      ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
      ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
      nav->push(c.open);
    };
    const auto closeAll = [&] {
      while (nav->count() > 1) nav->pop();
      QApplication::processEvents();
    };

    // (d) The shop's copy could not be read: the edit is refused, nothing sent or kept.
    backend.on("GET", "/api/settings.php", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    pull();
    openScreen();
    c.edit();
    if (c.save) c.save();
    EXPECT_TRUE(snackText().startsWith("Could not read the shop's settings")) << snackText().toStdString();
    test::runTask(settingsRecord(*ref, c.kind).idle());
    EXPECT_TRUE(sectionsPosted(c.type).isEmpty());
    EXPECT_FALSE(prefs().contains(settingsRoute(c.kind).pendingKey));
    closeAll();

    // (b) Read at last; another till then changes a field this one does not
    // touch: the edit goes over the back end's copy of the moment.
    backEndHolds(c.type, {{"receiptIdPrefix", "ZT-0101"}, {"businessName", "Crumbs"}, {c.other, "Other-1"}});
    pull();
    backEndHolds(c.type, {{"receiptIdPrefix", "ZT-0101"}, {"businessName", "Crumbs"}, {c.other, "Other-2"}});
    openScreen();
    c.edit();
    if (c.save) c.save();
    ASSERT_TRUE(test::waitUntil([&] { return sectionsPosted(c.type).size() == 1; })) << snackText().toStdString();
    test::runTask(settingsRecord(*ref, c.kind).idle());
    const QJsonObject sent = sectionsPosted(c.type).first();
    EXPECT_EQ(sent.value(c.field), c.edited);
    EXPECT_EQ(sent.value(c.other), "Other-2");
    closeAll();

    // (a) Opened and saved untouched: nothing goes.
    if (c.save) {
      openScreen();
      c.save();
      ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
      test::runTask(settingsRecord(*ref, c.kind).idle());
    }
    EXPECT_EQ(sectionsPosted(c.type).size(), 1);
    closeAll();
  }
}

// Each settings form says a refusal for good in the back end's words while it
// stays open with what was typed; the stored record is the shop's copy again
// and nothing waits to be sent again or for a person.
TEST_F(SettingsScreensOverTheShopsCopyTest, ARefusedEditIsSaidOnTheOpenFormInTheBackEndsWordsAndQueuesNothing) {
  GeneralSettingsScreen::setSendPauseForTests(10);
  struct Screen {
    const char* type;
    SettingsKind kind;
    const char* field;  // what the edit changes
    const char* shops;  // the shop's value of it
    const char* typed;
    QString what;       // the form's name in its message
    ScreenBuilder open;
    std::function<QLineEdit*()> text;  // where the edit is typed
    std::function<void()> save;        // nothing for a form that sends as it is typed
  };
  const Screen screens[] = {
      {"business", SettingsKind::Business, "packingFeeSettings", "15", "twenty", "Business Settings",
       [this](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); },
       [&] { return top<BusinessSettingsScreen>()->feeField(1); },
       [&] { QTest::mouseClick(top<BusinessSettingsScreen>()->saveButton(), Qt::LeftButton); }},
      {"general", SettingsKind::General, "dateFormat", "dd/MM/yyyy", "dd.MM.yy", "General Settings",
       [this](Navigator& n) -> QWidget* { return new GeneralSettingsScreen(*ref, n); },
       [&] { return top<GeneralSettingsScreen>()->dateFormatField(); }, nullptr},
      {"receipt", SettingsKind::Receipt, "phoneNumber", "999", "12345", "Receipt Settings",
       [this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); },
       [&] { return top<ReceiptSettingsScreen>()->field("Phone Number")->lineEdit(); },
       [&] { QTest::mouseClick(top<ReceiptSettingsScreen>()->saveButton(), Qt::LeftButton); }},
  };
  for (const Screen& c : screens) {
    SCOPED_TRACE(c.type);
    ref = std::make_unique<ProviderContainer>();
    backend.clearRequests();
    backEndHolds(c.type, {{"receiptIdPrefix", "ZT-0101"}, {"businessName", "Crumbs"}, {c.field, c.shops}});
    pull();
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
    const auto storedValue = [&] {
      QJsonObject stored;
      if (c.kind == SettingsKind::Business) stored = ref->read(businessSettingsProvider).state().toJson();
      else if (c.kind == SettingsKind::General) stored = ref->read(generalSettingsProvider).state().toJson();
      else stored = ref->read(receiptSettingsProvider).state().toJson();
      return stored.value(c.field).toString();
    };
    ASSERT_EQ(storedValue(), c.shops);
    nav->push(c.open);
    QWidget* form = nav->top();
    const QString words = QStringLiteral("That %1 is not allowed").arg(c.field);
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
    c.text()->clear();
    QTest::keyClicks(c.text(), c.typed);
    if (c.save) c.save();
    EXPECT_TRUE(test::waitUntil([&] { return refusalOn(form).contains(words); })) << refusalOn(form).toStdString();
    test::runTask(settingsRecord(*ref, c.kind).idle());
    QTest::qWait(50);
    EXPECT_EQ(refusalOn(form), c.what + " not saved: " + words);
    ASSERT_EQ(nav->top(), form) << "the refused form closed";
    EXPECT_EQ(c.text()->text(), c.typed);
    EXPECT_EQ(storedValue(), c.shops);
    EXPECT_FALSE(prefs().contains(settingsRoute(c.kind).pendingKey));
    EXPECT_FALSE(settingsRecord(*ref, c.kind).refusedForGood()) << "listed for a person";
    EXPECT_EQ(sectionsPosted(c.type).size(), 1);
    test::saveShot(*nav, QStringLiteral("settings-%1-edit-refused").arg(c.type));
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
    while (nav->count() > 1) nav->pop();
    QApplication::processEvents();
  }
  GeneralSettingsScreen::setSendPauseForTests(GeneralSettingsScreen::kSendPauseMs);
}

// The receipt page also saves the shop's details: refused for good, the page
// says so in the back end's words and stays with what was typed, instead of
// promising to send them when online.
TEST_F(SettingsScreensOverTheShopsCopyTest, ShopDetailsTheBackEndRefusesAreSaidOnTheReceiptPageThatStaysOpen) {
  backEndHolds("receipt", {{"businessName", "Crumbs"}, {"phoneNumber", "999"}});
  pull();
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
  const QString words = "Phone number is not valid";
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
  nav->push([this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); });
  auto* s = top<ReceiptSettingsScreen>();
  QLineEdit* phone = s->field("Phone Number")->lineEdit();
  phone->clear();
  QTest::keyClicks(phone, "12");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return refusalOn(s).contains(words); })) << refusalOn(s).toStdString();
  test::runTask(settingsRecord(*ref, SettingsKind::ShopProfile).idle());
  QTest::qWait(50);
  EXPECT_EQ(refusalOn(s), "Shop details not saved: " + words);
  ASSERT_EQ(nav->top(), s) << "the page closed";
  EXPECT_EQ(phone->text(), "12");
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").size(), 1);
  // Said not saved, it is kept nowhere: not in the profile, not waiting to be
  // sent, not listed for a person to send again.
  EXPECT_NE(ref->read(shopProfileProvider).state().value().phone, "12");
  EXPECT_FALSE(prefs().getString(ShopProfileNotifier::kCacheKey).value_or("").contains("\"12\""));
  EXPECT_FALSE(prefs().contains(settingsRoute(SettingsKind::ShopProfile).pendingKey));
  EXPECT_FALSE(settingsRecord(*ref, SettingsKind::ShopProfile).refusedForGood());
}

// A refusal for good stays on its form in the back end's words, where a person
// who looked away reads it when looking back (a note gone after six seconds
// is missed), without moving any control; the next edit or Save takes it away.
TEST_F(SettingsScreensOverTheShopsCopyTest, ARefusalStaysOnItsFormUntilTheNextEditOrSaveAndMovesNoControl) {
  GeneralSettingsScreen::setSendPauseForTests(10);
  struct Form {
    const char* type;
    SettingsKind kind;
    QString what;  // the form's name in its message
    ScreenBuilder open;
    std::function<QLineEdit*(QWidget*)> text;  // where the refused edit is typed
    std::function<QAbstractButton*(QWidget*)> save;  // nothing for a form that sends as it is typed
    // What takes the words away: the next edit, or Save.
    std::function<void(QWidget*)> next;
    const char* nextIs;
  };
  // The business form also says refusals of the general record (its loyalty
  // switch): it opens after the general form's refusal.
  const Form forms[] = {
      {"general", SettingsKind::General, "General Settings",
       [this](Navigator& n) -> QWidget* { return new GeneralSettingsScreen(*ref, n); },
       [](QWidget* f) { return static_cast<GeneralSettingsScreen*>(f)->dateFormatField(); }, nullptr,
       [](QWidget* f) { QTest::keyClick(static_cast<GeneralSettingsScreen*>(f)->dateFormatField(), Qt::Key_Backspace); },
       "typing"},
      {"business", SettingsKind::Business, "Business Settings",
       [this](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); },
       [](QWidget* f) { return static_cast<BusinessSettingsScreen*>(f)->feeField(1); },
       [](QWidget* f) { return static_cast<BusinessSettingsScreen*>(f)->saveButton(); },
       [](QWidget* f) { QTest::mouseClick(static_cast<BusinessSettingsScreen*>(f)->saveButton(), Qt::LeftButton); },
       "Save"},
      {"receipt", SettingsKind::Receipt, "Receipt Settings",
       [this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); },
       [](QWidget* f) { return static_cast<ReceiptSettingsScreen*>(f)->field("Phone Number")->lineEdit(); },
       [](QWidget* f) { return static_cast<ReceiptSettingsScreen*>(f)->saveButton(); },
       [](QWidget* f) { QTest::keyClicks(static_cast<ReceiptSettingsScreen*>(f)->field("Website")->lineEdit(), "w"); },
       "typing"},
  };
  backend.on("GET", "/api/settings.php",
             ScriptedResponse::json(QJsonObject{
                 {"status", "success"},
                 {"settings", QJsonObject{{"business", QJsonObject{{"receiptIdPrefix", "ZT-0101"}}},
                                          {"general", QJsonObject{{"dateFormat", "dd/MM/yyyy"}}},
                                          {"receipt", QJsonObject{{"businessName", "Crumbs"}}}}}}));
  pull();
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
  const QString words = QStringLiteral("That value is not allowed");
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(422, QJsonObject{{"error", words}}));

  // Where each control stands in its window, to see that none moved.
  const auto places = [](QWidget* form) {
    QStringList out;
    for (QWidget* w : form->findChildren<QWidget*>())
      if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<SwitchTile*>(w)))
        out << QStringLiteral("%1 %2,%3").arg(w->metaObject()->className()).arg(w->mapTo(form, QPoint()).x()).arg(w->mapTo(form, QPoint()).y());
    return out;
  };
  // Each form in a window of its own, so one wait below stands for all three.
  std::vector<std::unique_ptr<Navigator>> windows;
  std::vector<QWidget*> opened;
  for (const Form& c : forms) {
    SCOPED_TRACE(c.type);
    auto& window = windows.emplace_back(std::make_unique<Navigator>());
    window->resize(900, 760);
    window->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    window->show();
    window->push(c.open);
    QWidget* form = window->top();
    opened.push_back(form);
    QApplication::processEvents();
    const QStringList before = places(form);
    c.text(form)->clear();
    QTest::keyClicks(c.text(form), "x9");
    if (c.save) QTest::mouseClick(c.save(form), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return refusalOn(form).contains(words); })) << refusalOn(form).toStdString();
    test::runTask(settingsRecord(*ref, c.kind).idle());
    EXPECT_EQ(refusalOn(form), c.what + " not saved: " + words);
    EXPECT_EQ(window->top(), form);
    QApplication::processEvents();
    EXPECT_EQ(places(form), before) << "a control moved when the words came";
  }
  test::saveShot(*windows.front(), "settings-refusal-stays");

  // Longer than any note that goes by itself.
  QTest::qWait(7000);
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(forms[i].type);
    EXPECT_EQ(refusalOn(opened[i]), forms[i].what + " not saved: " + words);
    EXPECT_TRUE(opened[i]->findChild<QLabel*>(QStringLiteral("RefusalLine"))->isVisible());
  }

  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  for (size_t i = 0; i < opened.size(); ++i) {
    SCOPED_TRACE(forms[i].nextIs);
    SCOPED_TRACE(forms[i].type);
    QPointer<QWidget> form(opened[i]);
    forms[i].next(form);
    EXPECT_EQ(refusalOn(form), "");
    // Saved this time, the form closes.
    if (std::string(forms[i].nextIs) == "Save") EXPECT_TRUE(test::waitUntil([&] { return !form; }));
    test::runTask(settingsRecord(*ref, forms[i].kind).idle());
  }
  windows.clear();
  QApplication::processEvents();
  GeneralSettingsScreen::setSendPauseForTests(GeneralSettingsScreen::kSendPauseMs);
}

// What a form saved shows when it opens again, and after a restart whose read
// of the shop's copy fails: the till's own stored copy, not defaults.
TEST_F(SettingsScreensOverTheShopsCopyTest, ASavedFormShowsItsValuesWhenOpenedAgainAndAfterARestart) {
  struct Form {
    const char* type;
    ScreenBuilder open;
    std::function<QLineEdit*()> text;
    std::function<void()> save;
  };
  const Form forms[] = {
      {"business", [this](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); },
       [&] { return top<BusinessSettingsScreen>()->feeField(1); },
       [&] { QTest::mouseClick(top<BusinessSettingsScreen>()->saveButton(), Qt::LeftButton); }},
      {"receipt", [this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); },
       [&] { return top<ReceiptSettingsScreen>()->field("Phone Number")->lineEdit(); },
       [&] { QTest::mouseClick(top<ReceiptSettingsScreen>()->saveButton(), Qt::LeftButton); }},
  };
  for (const Form& c : forms) {
    SCOPED_TRACE(c.type);
    ref = std::make_unique<ProviderContainer>();
    backEndHolds(c.type, {{"receiptIdPrefix", "ZT-0101"}, {"businessName", "Crumbs"}});
    pull();
    const auto openForm = [&] {
      ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
      ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
      nav->push(c.open);
    };
    openForm();
    c.text()->clear();
    QTest::keyClicks(c.text(), "24680");
    c.save();
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; })) << snackText().toStdString();
    for (const bool restart : {false, true}) {
      SCOPED_TRACE(restart ? "after a restart" : "opened again");
      if (restart) {
        test::runTask(settingsRecord(*ref, SettingsKind::Receipt).idle());
        test::runTask(settingsRecord(*ref, SettingsKind::ShopProfile).idle());
        ref = std::make_unique<ProviderContainer>();
        backEndHolds(c.type, {}, 500);
        pull();
      }
      openForm();
      EXPECT_EQ(c.text()->text(), "24680");
      nav->pop();
      QApplication::processEvents();
    }
  }
}

// A country chosen on a shop's till changes the general and business settings:
// refused while they are not read, sent over the shop's copy (another till's
// fields stand), refused for good in the back end's words with the list open
// and the country not taken, and shown again once taken, also after a restart.
TEST_F(SettingsScreensOverTheShopsCopyTest, ACountryChosenOnAShopsTillGoesOverTheShopsCopyOrIsRefusedOnTheList) {
  const auto holds = [&](const char* voiceOrder, const char* packingFee, int status = 200) {
    backend.on("GET", "/api/settings.php",
               ScriptedResponse::json(status, QJsonObject{{"status", "success"},
                                                          {"settings", QJsonObject{{"general", QJsonObject{{"enableVoiceOrder", voiceOrder}}},
                                                                                   {"business", QJsonObject{{"receiptIdPrefix", "ZT-0101"}, {"packingFeeSettings", packingFee}}}}}}));
  };
  const auto choose = [&](const QString& country) {
    nav->push(routes::countrySelection(*ref, false));
    auto* s = top<CountrySelectionScreen>();
    QTest::mouseClick(s->tileFor(country), Qt::LeftButton);
    QTest::mouseClick(s->mainButton(), Qt::LeftButton);
    return s;
  };
  const auto chosenCode = [&] { return prefs().getString("selected_country_code").value_or("<none>"); };
  // A new run that has not read the shop's settings yet.
  ref = std::make_unique<ProviderContainer>();
  const QString codeBefore = chosenCode();

  // (d) Not read: refused with the reason, nothing stored or sent.
  holds("1", "15", 500);
  pull();
  auto* s = choose("Germany");
  ASSERT_TRUE(test::waitUntil([&] { return snackText().contains("Could not read the shop's settings"); })) << snackText().toStdString();
  EXPECT_EQ(top<CountrySelectionScreen>(), s);
  EXPECT_EQ(chosenCode(), codeBefore);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/settings.php").isEmpty());
  nav->pop();

  // (e) Refused for good: the words stay on the list, which stays open; the country is not taken.
  holds("1", "15");
  pull();
  const QString words = QStringLiteral("Currency cannot change while bills are open");
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(422, QJsonObject{{"error", words}}));
  s = choose("Germany");
  ASSERT_TRUE(test::waitUntil([&] { return refusalOn(s).contains(words); })) << refusalOn(s).toStdString();
  EXPECT_EQ(refusalOn(s), "General Settings not saved: " + words);
  EXPECT_EQ(top<CountrySelectionScreen>(), s);
  EXPECT_EQ(chosenCode(), codeBefore);
  EXPECT_NE(ref->read(generalSettingsProvider).state().currency, QString::fromUtf8("€"));
  EXPECT_FALSE(prefs().contains(settingsRoute(SettingsKind::General).pendingKey));
  QTest::mouseClick(s->tileFor("France"), Qt::LeftButton);
  EXPECT_EQ(refusalOn(s), "") << "a new choice takes the words away";
  nav->pop();

  // (b) Taken over the shop's copy of the moment: another till's fields stand.
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  backend.clearRequests();
  holds("0", "25");
  choose("Germany");
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; })) << refusalOn(s).toStdString();
  test::runTask(settingsRecord(*ref, SettingsKind::General).idle());
  test::runTask(settingsRecord(*ref, SettingsKind::Business).idle());
  ASSERT_EQ(sectionsPosted("general").size(), 1);
  ASSERT_EQ(sectionsPosted("business").size(), 1);
  EXPECT_EQ(sectionsPosted("general").first().value("currency"), QString::fromUtf8("€"));
  EXPECT_EQ(sectionsPosted("general").first().value("enableVoiceOrder"), "0");
  EXPECT_EQ(sectionsPosted("business").first().value("packingFeeSettings"), "25");
  EXPECT_EQ(chosenCode(), "DE");

  // (e) On a signed-in till the shop's details go too, while the owner waits:
  // refused for good, the words are said on the list, which stays open; the
  // country is not taken, and nothing of it waits on "Not delivered".
  prefs().setString("shop_token", "sample_jwt");
  const QString profileWords = QStringLiteral("The country of this shop is set by its owner");
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(422, QJsonObject{{"error", profileWords}}));
  backend.clearRequests();
  QPointer<CountrySelectionScreen> listed = choose("France");
  ASSERT_TRUE(test::waitUntil([&] { return !listed || refusalOn(listed).contains(profileWords); }));
  ASSERT_TRUE(listed) << "the list closed";
  test::runTask(settingsRecord(*ref, SettingsKind::ShopProfile).idle());
  EXPECT_EQ(refusalOn(listed), "Shop details not saved: " + profileWords);
  EXPECT_EQ(top<CountrySelectionScreen>(), listed);
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").size(), 1);
  EXPECT_EQ(chosenCode(), "DE");
  EXPECT_TRUE(not_delivered::all().isEmpty());
  EXPECT_FALSE(prefs().contains(settingsRoute(SettingsKind::ShopProfile).pendingKey));
  nav->pop();
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));

  // (f) Opened again and after a restart, the list shows the country taken.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "opened again");
    if (restart) ref = std::make_unique<ProviderContainer>();
    nav->push(routes::countrySelection(*ref, false));
    EXPECT_EQ(top<CountrySelectionScreen>()->highlighted().country, "Germany");
    nav->pop();
  }
}

}  // namespace
}  // namespace tallimor
