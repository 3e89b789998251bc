// Every screen a newcomer meets on the first day, at both window sizes and in
// English and French, measured as drawn: text reads against what is behind
// it, every target is at least 40x40 (a field to type into as a button), the
// printer banner is one line, sheets and dialogs have no black corners, and
// French leaves no label in English.
#include "core/platform/late_module.h"
#include "core/platform/share_service.h"
#include "core/providers/language_provider.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/in_window_dialog.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/clients/screens/client_details_screen.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/products/screens/inventory_management_screen.h"
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"
#include "features/reports/screens/low_stock_report_screen.h"
#include "features/settings/screens/business_settings_screen.h"
#include "features/settings/screens/customized_layout_screen.h"
#include "features/settings/screens/online_menu_settings_screen.h"
#include "features/settings/screens/permissions_screen.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/settings/screens/shop_admin_screen.h"
#include "features/settings/screens/shop_profile_screen.h"
#include "features/staff/screens/attendance_management_screen.h"
#include "features/staff/screens/payroll_screen.h"
#include "features/staff/screens/staff_management_screen.h"
#include "features/staff/screens/store_attendance_screen.h"
#include "features/table_management/screens/table_management_screen.h"
#include "features/wallet/screens/wallet_screen.h"
#include "features/weighing_scale/screens/weighing_machine_screen.h"
#include "features/counter/widgets/table_selection_sheet.h"
#include "features/customers/screens/customers_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/signup_screen.h"
#include "features/customers/screens/customer_form_screen.h"
#include "features/party_hall/dialogs/create_party_hall_dialog.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/screens/add_item_screen.h"
#include "features/products/screens/edit_category_screen.h"
#include "features/products/screens/instant_add_screen.h"
#include "features/products/screens/manage_item_screen.h"
#include "features/products/widgets/barcode_label_section.h"
#include "features/staff/screens/add_staff_screen.h"
#include "features/table_management/screens/table_management_screen.h"
#include "features/wallet/screens/wallet_dialogs.h"
#include "features/counter/dialogs/item_note_popup.h"
#include "core/widgets/pin_dialog.h"
#include "features/bills/dialogs/day_close_dialogs.h"
#include "features/auth/screens/onboarding_screen.h"
#include "features/products/screens/variant_edit_screen.h"
#include "features/products/logic/picker_item.h"
#include "features/bills/widgets/voice_note_player_dialog.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/screens/items_screen.h"
#include "features/products/widgets/quantity_selector_sheet.h"
#include "features/reports/screens/reports_screen.h"
#include "core/widgets/app_bottom_sheet.h"
#include "features/settings/screens/device_printer_settings_screen.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/auth/dialogs/reset_password_dialog.h"
#include "features/clients/dialogs/client_dialogs.h"
#include "features/customers/dialogs/customer_code_dialog.h"
#include "features/customers/dialogs/whatsapp_settings_dialog.h"
#include "features/party_hall/widgets/custom_calendar_dialog.h"
#include "features/settings/dialogs/tax_selection_dialog.h"
#include "features/task_manager/dialogs/task_manager_dialog.h"
#include "features/credits/dialogs/settle_credit_dialog.h"
#include "features/customers/dialogs/settle_due_bill_dialog.h"
#include "features/party_hall/widgets/booking_popup_dialog.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "features/party_hall/screens/party_hall_list_screen.h"
#include "features/printing/widgets/printer_status_bar.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/auth/screens/legal_document_screen.h"
#include "features/bills/screens/live_dashboard_setup_screen.h"
#include "features/staff/screens/attendance_details_screen.h"
#include "features/settings/screens/general_settings_screen.h"
#include "features/settings/screens/language_selection_screen.h"
#include "features/settings/data/language_choices.h"
#include "features/settings/screens/notification_settings_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/shell_links.h"
#include "core/widgets/routes.h"
#include "features/table_management/providers/table_provider.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/support_chat/screens/customer_chat_screen.h"
#include "support/fake_barcode_scanner.h"
#include "support/recording_share_service.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/till_app_test.h"
#include "support/source_texts.h"
#include "core/presentation/update_dialogs.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "features/bills/widgets/reference_image_viewer.h"
#include "features/party_hall/dialogs/booking_details_dialog.h"
#include "features/customers/logic/due_customers.h"
#include "core/providers/general_settings_provider.h"
#include "features/bills/dialogs/bill_edit_loader.h"
#include "features/counter/logic/online_orders.h"
#include "features/counter/providers/voice_order_provider.h"
#include "features/counter/services/scan_line.h"
#include "features/counter/widgets/cart_line_card.h"
#include "features/counter/widgets/voice_order_sheet.h"
#include "features/orders/providers/orders_provider.h"
#include "features/settings/widgets/test_print.h"
#include "features/cash/dialogs/daily_session_dialog.h"
#include "features/counter/dialogs/instant_discount_dialog.h"
#include "features/receipts/dialogs/active_printer_dialog.h"
#include "features/receipts/dialogs/thermal_receipt_preview_dialog.h"
#include "core/services/offline_vault_service.h"
#include "features/bills/logic/bill_receipt_args.h"
#include "features/shell/widgets/app_drawer.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/providers/wallet_refunds.h"
#include "support/backend_test.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QToolButton>
#include "core/platform/clock.h"
#include "core/widgets/app_button.h"
#include "features/products/logic/picker_cart.h"

#include <QAbstractAnimation>
#include <QAnimationGroup>
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeEdit>
#include <QSet>
#include <functional>
#include <iostream>
#include <ostream>

namespace tallimor {
namespace {

struct Look {
  int width;
  int height;
  const char* language;
};
void PrintTo(const Look& l, std::ostream* os) { *os << l.width << "x" << l.height << " " << l.language; }

// The demo shop's goods, tax, expense and tables as it names them: data,
// shown as they are, though the program also writes these words (a
// fallback, a default, the first part of a new table's name).
const QSet<QString> kShopsNames = {QStringLiteral("Sugar"), QStringLiteral("Supplies"), QStringLiteral("GST (18%)"),
                                   QStringLiteral("Electricity Bill"), QStringLiteral("Table-"),
                                   // the name this test gives the receipt it prints
                                   QStringLiteral("Bill 1"),
                                   // the customer of the demo shop's hall booking
                                   QStringLiteral("Test Customer")};
// The live dashboard's times are written as its own lists write them.
const QStringList kJoinedElsewhere = {QStringLiteral("LiveDashboardScreen")};

class ScreenRulesTest : public test::TillAppTest, public testing::WithParamInterface<Look> {
 protected:
  bool french() const { return QLatin1String(GetParam().language) != QLatin1String("English"); }
  QString language() const { return QString::fromUtf8(GetParam().language); }
  QString where(const QString& screen) const {
    return QStringLiteral("%1-%2x%3-%4")
        .arg(french() ? QStringLiteral("fr") : QStringLiteral("en"))
        .arg(GetParam().width)
        .arg(GetParam().height)
        .arg(screen);
  }
  void settleAndPaint(int ms = 60) {
    test::waitUntil([] { return false; }, ms);
    app->repaint();
    QCoreApplication::processEvents();
  }
  // A screen is judged as it comes to rest: a fade measured half-way reads as
  // white on red at 1:1, a page measured mid-slide as cut. A loaded machine
  // stretches these past any fixed wait, so the wait is for every animation
  // with an end to have reached it (a pulse that loops forever is its rest).
  void waitForStill() {
    const auto running = [&] {
      QStringList left;
      for (auto* a : app->findChildren<QAbstractAnimation*>()) {
        if (a->state() != QAbstractAnimation::Running) continue;
        bool endless = false;
        for (QAbstractAnimation* up = a; up && !endless; up = up->group()) endless = up->totalDuration() < 0;
        if (!endless) left << QString::fromLatin1(a->parent()->metaObject()->className());
      }
      return left;
    };
    EXPECT_TRUE(test::waitUntil([&] { return running().isEmpty(); }, 20000)) << running().join(u' ').toStdString();
    settleAndPaint();
  }
  // Measures what `root` shows of `screen` as the window draws it now;
  // `kept`: the shop's words on it, shown as they are in every language.
  void look(const QString& screen, QWidget* root, const QSet<QString>& kept = kShopsNames) {
    // A passing message covers what it lies over; the screen is judged without it.
    SnackBar::hideCurrent(app.get());
    const QString at = where(screen);
    SCOPED_TRACE(at.toStdString());
    waitForStill();
    const QImage image = app->grab().toImage();
    test::saveShot(*app, QStringLiteral("rules-") + at);
    EXPECT_EQ(test::screenFaults(at, root, image) + test::smallFields(at, root), QStringList());
    for (auto* d : app->findChildren<InWindowDialog*>())
      if (d->isVisible() && d->isInWindow()) EXPECT_EQ(test::blackCorners(at, d, image), QStringList());
    if (french()) EXPECT_EQ(test::englishLeft(root), QStringList());
    if (french()) EXPECT_EQ(test::untranslatedLeft(root, language(), kept, kJoinedElsewhere), QStringList());
    // French runs longer than English: its words must still be read whole.
    if (french()) EXPECT_EQ(test::cutTexts(at, root), QStringList());
    // From 1280 px wide a list's columns have the room to show their cells whole.
    if (GetParam().width >= 1280) EXPECT_EQ(test::cutCells(at, root), QStringList());
    // Last, as it scrolls: what is not in sight can be scrolled to and pressed.
    EXPECT_EQ(test::unreachableControls(at, root), QStringList());
  }
  // The two looks where every row of the checks of moves is driven: the
  // shortest English window but one and the shortest French one. Every
  // form driven at the four other looks as well would add near eight
  // minutes of runs to the suite; there only a row whose places can differ
  // with the size is driven (followsTheSize).
  bool everyRowLook() const {
    return GetParam().width == 1024 && GetParam().height == (french() ? 600 : 700);
  }
  // Whether `root`'s places can differ from those at this language's look
  // where every row is driven: it scrolls at this size, or, at another width
  // than that look's, it is as wide as the window and shows a line wrapped
  // at this width (at another it takes another count of lines). A dialog of
  // its own width wraps alike at every size.
  bool followsTheSize(QWidget* root) const {
    for (auto* bar : root->findChildren<QScrollBar*>())
      if (bar->isVisible() && bar->maximum() > 0) return true;
    if (GetParam().width == 1024 || root->width() < root->window()->width() * 9 / 10) return false;
    for (auto* l : root->findChildren<QLabel*>())
      if (l->wordWrap() && l->isVisible() && l->textFormat() != Qt::RichText &&
          l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
        return true;
    return false;
  }
  QWidget* openScreen(const ScreenBuilder& build) {
    QWidget* before = nav().top();
    nav().push(build);
    EXPECT_TRUE(test::waitUntil([&] { return nav().top() != before; }));
    settleAndPaint(150);
    return nav().top();
  }
  // The English or the French of a text, as the run is.
  QString said(const char* english, const char* french) const {
    return QString::fromUtf8(this->french() ? french : english);
  }
  static QString labelsOf(QWidget* root) {
    QStringList texts;
    for (auto* l : root->findChildren<QLabel*>())
      if (l->isVisible()) texts << l->text();
    return texts.join(QLatin1Char('|'));
  }
  struct Screen {
    const char* name;
    std::function<QWidget*(Navigator&)> build;
  };
  // The screens off the till the drawer, More and the settings lead to.
  QList<Screen> offTheTill() {
    return {
        {"DailyOrdersScreen", [this](Navigator& n) { return new DailyOrdersScreen(c(), n); }},
        {"LoyaltyScreen", [this](Navigator& n) { return new LoyaltyScreen(c(), n); }},
        {"WalletScreen", [this](Navigator& n) { return new WalletScreen(c(), n); }},
        {"CashFlowScreen", [this](Navigator& n) { return new CashFlowScreen(c(), n); }},
        {"StoreAttendanceScreen", [this](Navigator& n) { return new StoreAttendanceScreen(c(), n); }},
        {"AttendanceManagementScreen", [this](Navigator& n) { return new AttendanceManagementScreen(c(), n); }},
        {"InventoryManagementScreen", [this](Navigator& n) { return new InventoryManagementScreen(c(), n, 0); }},
        {"LowStockReportScreen", [this](Navigator& n) { return new LowStockReportScreen(c(), n); }},
        {"OnlineMenuSettingsScreen", [this](Navigator& n) { return new OnlineMenuSettingsScreen(c(), n); }},
        {"ClientDetailsScreen", [this](Navigator& n) { return new ClientDetailsScreen(c(), n); }},
        {"PayrollScreen", [](Navigator& n) { return new PayrollScreen(n); }},
        {"StaffManagementScreen", [this](Navigator& n) { return new StaffManagementScreen(c(), n); }},
        {"BusinessSettingsScreen", [this](Navigator& n) { return new BusinessSettingsScreen(c(), n); }},
        {"ReceiptSettingsScreen", [this](Navigator& n) { return new ReceiptSettingsScreen(c(), n); }},
        {"PrinterSettingsScreen", [this](Navigator& n) { return new PrinterSettingsScreen(c(), n); }},
        {"ShopProfileScreen", [this](Navigator& n) { return new ShopProfileScreen(c(), n); }},
        {"ShopAdminScreen", [this](Navigator& n) { return new ShopAdminScreen(c(), n); }},
        {"PermissionsScreen", [this](Navigator& n) { return new PermissionsScreen(c(), n); }},
        {"CustomizedLayoutScreen", [this](Navigator& n) { return new CustomizedLayoutScreen(c(), n); }},
        {"TableManagementScreen", [this](Navigator& n) { return new TableManagementScreen(c(), n); }},
        {"PartyHallBookingDetailsScreen", [this](Navigator& n) { return new PartyHallBookingDetailsScreen(c(), n); }},
        {"WeighingMachineScreen", [this](Navigator& n) { return new WeighingMachineScreen(c(), n); }},
    };
  }
  // Screens off the till whose changes are driven elsewhere (forms, the
  // first run's pickers, a member's month): looked at here only.
  QList<Screen> lookedAtOnly() {
    return {
        {"CountrySelectionScreen", [this](Navigator& n) { return new CountrySelectionScreen(c(), n, true); }},
        {"LanguageSelectionScreen", [this](Navigator& n) { return new LanguageSelectionScreen(c(), n, false); }},
        {"LegalDocumentScreen",
         [](Navigator& n) {
           return new LegalDocumentScreen(QStringLiteral("Terms & Conditions"),
                                          LegalDocumentScreen::load(QStringLiteral(":/legal/terms.txt")), n);
         }},
        {"LiveDashboardInstructionScreen", [this](Navigator& n) { return new LiveDashboardInstructionScreen(c(), n); }},
        {"AttendanceDetailsScreen", [this](Navigator& n) { return new AttendanceDetailsScreen(c(), n, aStaff()); }},
        {"PayrollDetailsScreen",
         [this](Navigator& n) {
           return new PayrollDetailsScreen(c(), n, aStaff(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
         }},
        {"AddItemScreen", [this](Navigator& n) { return new AddItemScreen(c(), n); }},
        {"InstantAddScreen", [this](Navigator& n) { return new InstantAddScreen(c(), n, QString()); }},
        {"AddCustomerScreen", [this](Navigator& n) { return new AddCustomerScreen(c(), n, Customer{}); }},
        {"AddStaffScreen", [this](Navigator& n) { return new AddStaffScreen(c(), n); }},
        {"ManageTableScreen", [this](Navigator& n) { return new ManageTableScreen(c(), n); }},
        {"ManageSpaceScreen", [this](Navigator& n) { return new ManageSpaceScreen(c(), n); }},
        {"SignupScreen", [this](Navigator& n) { return new SignupScreen(c(), n); }},
        {"OnboardingScreen", [this](Navigator& n) { return new OnboardingScreen(c(), n); }},
        {"DevicePrinterSettingsScreen",
         [this](Navigator& n) { return new DevicePrinterSettingsScreen(c(), n, QStringLiteral("Counter Printer")); }},
        // The editors of what the shop keeps, each over a stored record.
        {"CustomerProfileScreen", [this](Navigator& n) { return new CustomerProfileScreen(c(), n, aCustomer(), false); }},
        {"CustomerProfileScreen-wallet",
         [this](Navigator& n) { return new CustomerProfileScreen(c(), n, aCustomer(), true); }},
        {"EditCategoryScreen", [this](Navigator& n) { return new EditCategoryScreen(c(), n, aCategory()); }},
        {"ManageItemScreen",
         [this](Navigator& n) {
           const QList<Product> item = anItem();
           return new ManageItemScreen(c(), n, item.value(0).name, item);
         }},
        {"VariantEditScreen", [this](Navigator& n) { return variantEditor(n, anItem().value(0)); }},
        {"PartyHallBookingScreen",
         [this](Navigator& n) { return new PartyHallBookingScreen(c(), n, aHall(), aBooking()); }},
        {"CustomerChatScreen", [this](Navigator& n) { return new CustomerChatScreen(c(), n); }},
        // Headless there is no camera: the page as it shows without one, asking for the code typed.
        {"CustomBarcodeScannerPage",
         [](Navigator& n) {
           test::FakeBarcodeScanner::install(false);
           return new CustomBarcodeScannerPage(n);
         }},
        // wallet
        // A refund owed to a holder: the banner of moves waiting on a person.
        {"WalletScreen-moves",
         [this](Navigator& n) {
           money_moves::resetForTesting();
           wallet_refunds::owe(QStringLiteral("ZT-0007"), wallet_refunds::holderFields(1, QStringLiteral("STU-001"), {}), 6000);
           return new WalletScreen(c(), n);
         }},
    };
  }
  static Customer aCustomer() {
    Customer asha;
    asha.id = 7;
    asha.fullName = QStringLiteral("Asha Menon");
    asha.mobileNumber = QStringLiteral("9876543210");
    asha.emailAddress = QStringLiteral("asha@example.com");
    asha.gender = QStringLiteral("Female");
    asha.dateOfBirth = QStringLiteral("1990-05-14");
    asha.idNo = QStringLiteral("R-204");
    asha.address = QStringLiteral("12 Lake Road");
    asha.notes = QStringLiteral("Eggless cakes only");
    return asha;
  }
  Category aCategory() {
    test::waitUntil([&] { return !c().read(categoriesProvider).currentCategories().isEmpty(); }, 5000);
    return c().read(categoriesProvider).currentCategories().value(0);
  }
  // The demo shop's item sold in the most variants, with its products.
  QList<Product> anItem() {
    QHash<QString, QList<Product>> byName;
    QList<Product> most;
    for (const Product& p : c().read(productsProvider).currentProducts()) {
      QList<Product>& same = byName[p.name];
      same << p;
      if (same.size() > most.size()) most = same;
    }
    return most;
  }
  // A booking of the hall for a later day, as the back end keeps it.
  static QJsonObject aBooking() {
    return {{"id", 11},
            {"hall_id", aHall().id},
            {"customer_name", "Asha Menon"},
            {"customer_phone", "9876543210"},
            {"booking_date", "2026-12-20"},
            {"start_time", "18:00:00"},
            {"end_time", "20:00:00"},
            {"advance_payment", 500}};
  }
  static Staff aStaff() {
    Staff s;
    s.id = QStringLiteral("1");
    s.name = QStringLiteral("Meena");
    s.role = QStringLiteral("Cashier");
    s.phone = QStringLiteral("9876500001");
    s.salaryAmount = 15000;
    s.shiftHours = 8;
    return s;
  }
  // Dialogs met off the till, built as the screens that open them build them.
  static QDialog* taxOptions(QWidget* over) { return new TaxSelectionDialog(over, QStringLiteral("GST (18%)")); }
  static QDialog* taskSettings(QWidget* over) {
    TaskManagerSettingItem open, count;
    open.taskKey = QStringLiteral("open_shop");
    open.name = QStringLiteral("Sweep the floor");
    open.isEnabled = true;
    count.taskKey = QStringLiteral("count_cash");
    count.name = QStringLiteral("Count the cash");
    count.sort = 1;
    return new TaskManagerSettingsDialog({open, count}, [](QList<TaskManagerSettingItem>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                         over);
  }
  static QDialog* clientForm(QWidget* over) {
    return makeAddClientDialog(over, [](NewClient) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
  }
  static QDialog* clientProduct(QWidget* over) {
    ClientItem school;
    school.id = 4;
    school.name = QStringLiteral("Green Valley School");
    return makeAddProductDialog(over, school, [](QString, double) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    });
  }
  static QDialog* customerCode(QWidget* over) {
    return new CustomerCodeDialog(QStringLiteral("CUST-42"), QStringLiteral("Asha"), QStringLiteral("9876543210"),
                                  QStringLiteral("barcode"), over);
  }
  // The editor of a variant of `product`.
  QWidget* variantEditor(Navigator& n, const Product& product) {
    VariantInputs in;
    in.product = product;
    in.itemName = product.name;
    in.basePrice = product.price;
    return new VariantEditScreen(c(), n, in);
  }
  QDialog* addOffer(QWidget* offers) {
    static_cast<OffersScreen*>(offers)->showAddOfferDialog();
    return app->findChild<QDialog*>(QStringLiteral("AddOfferSheet"));
  }
  // The quantity sheet of an item in three sizes, over the items screen `over`.
  QDialog* quantitySheet(QWidget* over) {
    test::waitUntil([&] { return !c().read(productsProvider).currentProducts().isEmpty(); }, 5000);
    const QList<PickerItem> items = groupPickerItems(c().read(productsProvider).currentProducts(),
                                                     c().read(categoriesProvider).currentCategories(), QStringLiteral("\u20B9"));
    if (items.isEmpty()) return nullptr;
    PickerItem item = items.first();
    const Product base = item.products.first();
    item.variants = {QStringLiteral("Small"), QStringLiteral("Large"), QStringLiteral("Family pack")};
    item.prices = {item.price, item.price + 100, item.price + 250};
    item.mrps = {std::nullopt, std::nullopt, std::nullopt};
    item.products = {base, base, base};
    QuantitySelectorSheet::present(c(), over, item, item.name);
    return AppBottomSheet::current(over);
  }
  // The sheet a variant is added on, over the new item's form `over`.
  QDialog* variantSheet(QWidget* over) {
    asking.push_back(static_cast<AddItemScreen*>(over)->showAddVariantSheet());
    return app->findChild<QDialog*>(QStringLiteral("AddVariantSheet"));
  }
  QAbstractButton* modeChip(ReceiptBottomSheet* sheet, const QString& mode) {
    for (auto* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("ModeChip")))
      if (chip->property("paymentMode").toString() == mode) return chip;
    return nullptr;
  }

  // A dialog or sheet as a person meets it: over the screen that opens it
  // (the till when none), opened as that screen opens it. Filled as a form,
  // `save` is pressed with nothing in it, and `outside` is a change it takes
  // from elsewhere, driven last (`outsideRedraws`: it draws what it shows
  // anew, another month's days).
  struct DialogCase {
    const char* name;
    std::function<QWidget*(Navigator&)> screen;
    std::function<QDialog*(QWidget*)> open;
    const char* save = nullptr;
    std::function<void(QWidget*)> outside = {};
    bool outsideRedraws = false;
  };
  // The dialogs and sheets holding a form, each as it opens.
  QList<DialogCase> formDialogs() {
    return {
      {"AddCategoryDialog", {},
       [this](QWidget* over) { return new AddCategoryDialog(c(), [](AddCategoryDialog*, const auto&) {}, over); },
       "AddCategoryButton"},
      {"CreatePartyHallDialog", {}, [](QWidget* over) { return new CreatePartyHallDialog([] {}, std::nullopt, over); },
       "saveHall"},
      {"RefillDialog", {},
       [this](QWidget* over) {
         WalletCustomer holder;
         holder.id = 1;
         holder.customerId = 1;
         holder.customerName = QStringLiteral("Asha");
         holder.customerPhone = QStringLiteral("9876543210");
         return new RefillDialog(c(), holder, over);
       },
       "Next"},
      {"BookingPopupDialog", {},
       [this](QWidget* over) {
         return new BookingPopupDialog(c(), QDate(2026, 12, 20), aHall(), [] {}, PartyHallCartModel{}, over);
       },
       "Confirm Booking"},
      {"SettleCreditDialog", {},
       [this](QWidget* over) {
         CreditBookRow row;
         row.orderId = 1;
         row.billNo = QStringLiteral("B-1");
         row.customerName = QStringLiteral("Ravi");
         row.customerPhone = QStringLiteral("9876500000");
         row.totalAmount = 500;
         row.amount = 500;
         return new SettleCreditDialog(c(), row, over);
       },
       "confirmButton"},
      {"SettleDueBillDialog", {},
       [this](QWidget* over) {
         SettleDueBillDialog::Bill bill;
         bill.ref.billNo = QStringLiteral("B-2");
         bill.ref.orderId = 2;
         bill.customerName = QStringLiteral("Asha");
         bill.customerPhone = QStringLiteral("9876543210");
         bill.totalAmount = 400;
         return new SettleDueBillDialog(c(), bill, over);
       },
       "ConfirmButton"},
      {"PrintSetupDialog", {},
       [](QWidget* over) {
         return new PrintSetupDialog(QStringLiteral("Rose Milk"), QStringLiteral("40"), QStringLiteral("8901234567890"),
                                     over);
       },
       "PrintExport"},
      {"ItemNotePopup", {},
       [](QWidget* over) {
         return new ItemNotePopup(over, QString(), std::nullopt, [](const QString&, const std::optional<QString>&) {});
       },
       nullptr},
      {"ClientFormDialog", {}, clientForm, "Add Client"},
      {"features/clients/dialogs/client_dialogs.cpp", {}, clientProduct, "Add Product"},
      {"PinDialog", {},
       [](QWidget* over) {
         PinDialog::Options o;
         o.title = QStringLiteral("Admin Password");
         o.label = QStringLiteral("Password");
         return new PinDialog(over, o);
       },
       nullptr, lockedOut},
      {"ResetPasswordDialog", {}, [](QWidget* over) { return new ResetPasswordDialog(over); }, nullptr},
      {"WhatsAppSettingsDialog", {},
       [](QWidget* over) {
         return new WhatsAppSettingsDialog(QStringLiteral("Hello {name}"), QStringLiteral("Dear {name}, {amount} is due"),
                                           [](const QString&, const QString&) {}, over);
       },
       nullptr,
       // The other message's page, typed into: its preview follows.
       [](QWidget* d) {
         if (auto* tabs = d->findChild<QTabWidget*>()) tabs->setCurrentIndex(1);
         for (auto* e : d->findChildren<QPlainTextEdit*>())
           if (e->isVisible()) QTest::keyClicks(e, QStringLiteral(" Thank you"));
       }},
      {"TaskManagerSettingsDialog", {}, taskSettings, nullptr},
      {"CustomerCodeDialog", {}, customerCode, nullptr},
      {"TimePickerDialog", {}, [](QWidget* over) { return new TimePickerDialog(over, QStringLiteral("Pickup"), QTime(10, 0)); },
       nullptr},
      {"TaxSelectionDialog", {}, taxOptions, nullptr},
      {"VoiceNotePlayerDialog", {},
       [](QWidget* over) { return new VoiceNotePlayerDialog(QStringLiteral("/uploads/voice/none.m4a"), over); }, nullptr,
       // Play pressed: the note plays, or says why it cannot.
       [](QWidget* d) {
         QTest::mouseClick(static_cast<VoiceNotePlayerDialog*>(d)->playButton(), Qt::LeftButton);
         test::waitUntil([d] { return static_cast<VoiceNotePlayerDialog*>(d)->problemLabel()->isVisible(); }, 3000);
       }},
      // The task manager's reminder prompt, over the task manager, which
      // goes with it.
      {"features/task_manager/dialogs/task_manager_dialog.cpp", {},
       [this](QWidget* over) -> QDialog* {
         auto* tasks = new TaskManagerDialog(c(), nav(), placeholderTaskTargets(), over);
         tasks->setAttribute(Qt::WA_DeleteOnClose);
         tasks->open();
         tasks->openReminderPrompt();
         QDialog* prompt = opened("EmergencyReminderPrompt");
         if (prompt) QObject::connect(prompt, &QObject::destroyed, tasks, &QDialog::reject);
         return prompt;
       },
       "AddReminder"},
      {"TaskManagerDialog", {}, [this](QWidget* over) { return new TaskManagerDialog(c(), nav(), placeholderTaskTargets(), over); },
       nullptr,
       // The first task marked done, then the day before looked at: its
       // table is drawn anew, the header stays.
       [](QWidget* d) {
         auto* tasks = static_cast<TaskManagerDialog*>(d);
         tasks->chooseStatus(0, QStringLiteral("Completed"));
         test::waitUntil([] { return false; }, 300);
         QTest::mouseClick(tasks->previousButton(), Qt::LeftButton);
       },
       true},
      {"features/bills/dialogs/day_close_dialogs.cpp", {},
       [this](QWidget* over) {
         waiting.push_back(editDayCash(over, QStringLiteral("Cash"), 1200));
         return opened("DayCashEditDialog");
       },
       // Saved empty, it keeps the count it had and closes: the refusal is
       // met with a count that does not read.
       nullptr,
       [](QWidget* d) {
         d->findChild<QLineEdit*>(QStringLiteral("DayCashField"))->setText(QStringLiteral("1,500"));
         for (auto* b : d->findChildren<QAbstractButton*>())
           if (b->text() == shownText(QStringLiteral("Save"))) QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"CustomCalendarDialog", {}, [](QWidget* over) { return new CustomCalendarDialog(over, 1, QDate(2026, 12, 20)); }, nullptr,
       // On to a month of six weeks from one of five.
       [](QWidget* d) {
         QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("nextMonth")), Qt::LeftButton);
       },
       true},
      {"features/settings/screens/notification_settings_screen.cpp",
       [this](Navigator& n) { return new NotificationSettingsScreen(c(), n); },
       [this](QWidget* s) {
         asking.push_back(static_cast<NotificationSettingsScreen*>(s)->editHours(QStringLiteral("Alert Before Pickup (Hours)")));
         return opened("HoursDialog");
       },
       "Save"},
      {"features/staff/screens/attendance_management_screen.cpp",
       [this](Navigator& n) { return new AttendanceManagementScreen(c(), n); },
       [](QWidget* s) {
         return static_cast<AttendanceManagementScreen*>(s)->showHoursDialog(aStaff(), DailyAttendance::HoursKind::Overtime);
       },
       "Save"},
      {"features/staff/screens/payroll_details_screen.cpp",
       [this](Navigator& n) {
         return new PayrollDetailsScreen(c(), n, aStaff(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
       },
       [](QWidget* s) { return static_cast<PayrollDetailsScreen*>(s)->showAdjustmentDialog(QStringLiteral("Bonus")); },
       "Save"},
      {"ChangePinDialog", [this](Navigator& n) { return new ShopAdminScreen(c(), n); },
       [this](QWidget* s) -> QDialog* {
         QTest::mouseClick(static_cast<ShopAdminScreen*>(s)->adminPinButton(), Qt::LeftButton);
         QDialog* d = nullptr;
         test::waitUntil([&] { return (d = app->findChild<QDialog*>(QStringLiteral("ChangePinDialog"))) != nullptr; });
         return d;
       },
       nullptr, lockedOut},
      {"features/offers/screens/offers_screen.cpp", [this](Navigator& n) { return new OffersScreen(c(), n); },
       [this](QWidget* s) { return addOffer(s); }, "saveOffer"},
      {"features/bills/screens/daily_orders_screen.cpp", [this](Navigator& n) { return new DailyOrdersScreen(c(), n); },
       [this](QWidget* s) {
         static_cast<DailyOrdersScreen*>(s)->selectDate();
         return opened("BoardDateDialog");
       },
       nullptr, monthBeforeAndADay, true},
      {"features/expenses/screens/expense_bills_screen.cpp", [this](Navigator& n) { return new ExpenseBillsScreen(c(), n); },
       [this](QWidget* s) {
         static_cast<ExpenseBillsScreen*>(s)->selectDate();
         return opened("ExpenseDateDialog");
       },
       nullptr, monthBeforeAndADay, true},
      {"features/reports/screens/reports_screen.cpp", [this](Navigator&) { return new ReportsScreen(c()); },
       [this](QWidget* s) {
         static_cast<ReportsScreen*>(s)->onTimeFilterChanged(TimeFilter::Custom);
         return opened("ReportRangeDialog");
       },
       nullptr, monthBeforeAndADay, true},
      {"features/products/screens/inventory_management_screen.cpp",
       [this](Navigator& n) {
         someTags();
         return new InventoryManagementScreen(c(), n, 0);
       },
       [this](QWidget* s) {
         asking.push_back(static_cast<InventoryManagementScreen*>(s)->showTagSheet());
         return opened("TagFilterSheet");
       },
       nullptr},
      {"features/products/widgets/quantity_selector_sheet.cpp", [this](Navigator&) { return new ItemsScreen(c()); },
       [this](QWidget* s) { return quantitySheet(s); },
       nullptr,
       // "+" pressed up to ten: the count takes another digit.
       [](QWidget* d) {
         for (auto* b : d->findChildren<QAbstractButton*>())
           if (b->isVisible() && b->text() == QLatin1String("+"))
             for (int i = 0; i < 9; ++i) QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"features/products/screens/variant_edit_screen.cpp",
       [this](Navigator& n) { return variantEditor(n, aCake()); },
       // The expiry tracked, its day picked.
       [this](QWidget* s) -> QDialog* {
         if (auto* track = s->findChild<QAbstractButton*>(QStringLiteral("ExpiryCheck")); track && !track->isChecked())
           track->click();
         QAbstractButton* pick = nullptr;
         test::waitUntil([&] {
           pick = s->findChild<QAbstractButton*>(QStringLiteral("ExpiryDateButton"));
           return pick && pick->isVisible();
         });
         if (!pick) return nullptr;
         pick->click();
         return opened("ExpiryDateDialog");
       },
       nullptr, monthBeforeAndADay, true},
      {"features/products/screens/add_item_screen.cpp", [this](Navigator& n) { return new AddItemScreen(c(), n); },
       [this](QWidget* s) { return variantSheet(s); }, "ADD"},
      {"features/bills/screens/daily_orders_filter_sheet.cpp",
       [this](Navigator& n) { return new DailyOrdersScreen(c(), n); },
       [](QWidget* s) { return static_cast<DailyOrdersScreen*>(s)->showCategoryFilter(); }, nullptr},
    };
  }
  // Opens `f` over its screen, or over the till, and waits until it shows.
  QDialog* openDialog(const DialogCase& f) {
    QWidget* over = f.screen ? openScreen(f.screen) : &home();
    SnackBar::hideCurrent(app.get());
    QPointer<QDialog> d = f.open(over);
    if (!d) return nullptr;
    // Over the till nothing else owns it.
    if (!f.screen) d->setAttribute(Qt::WA_DeleteOnClose);
    if (!d->isVisible()) d->open();
    test::waitUntil([&] { return d && d->isVisible(); });
    return d && d->isVisible() ? d.data() : nullptr;
  }
  // Closes `d` and goes back to the till.
  bool closeDialog(QPointer<QDialog> d) {
    if (d) d->reject();
    if (!test::waitUntil([&] { return !d || !d->isVisible(); })) return false;
    nav().popToRoot();
    return waitForHome();
  }
  QDialog* opened(const char* name) { return app->findChild<QDialog*>(QString::fromLatin1(name)); }
  // Too many wrong entries: the check locks the dialog out for a while.
  static void lockedOut(QWidget* d) {
    if (auto* line = d->findChild<PinLockoutLine*>()) line->start(30);
  }
  // A calendar's month before, and a day of it picked: the days are drawn
  // anew, and the month's name is another length.
  static void monthBeforeAndADay(QWidget* d) {
    for (auto* calendar : d->findChildren<QCalendarWidget*>()) {
      calendar->showPreviousMonth();
      calendar->setSelectedDate(QDate(calendar->yearShown(), calendar->monthShown(), 1));
    }
  }
  // The shop's tags, as its back end lists them.
  void someTags() {
    QList<QVariantMap> tags;
    for (const char* name : {"Bestseller", "Eggless", "Sugar free", "Seasonal"})
      tags << QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)}};
    c().read(tagsProvider).setState(RowsState::data(tags));
  }
  static PartyHall aHall() {
    PartyHall hall;
    hall.id = 1;
    hall.name = QStringLiteral("Rose Hall");
    hall.pricePerHour = 500;
    return hall;
  }
  // The demo shop's first item.
  Product aCake() {
    const QList<Product> products = c().read(productsProvider).currentProducts();
    return products.isEmpty() ? Product{} : products.first();
  }
  // Steps of work a dialog opened and waits on, kept until the test ends.
  std::vector<QCoro::Task<void>> asking;
  std::vector<QCoro::Task<std::optional<double>>> waiting;
  void TearDown() override {
    asking.clear();
    waiting.clear();
    TillAppTest::TearDown();
    test::FakeBarcodeScanner::reset();
  }
};

TEST_P(ScreenRulesTest, EveryScreenReadsAndTakesAClick) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  start(GetParam().width, GetParam().height);

  // First run: splash, the sign-in choice and the sign-in.
  ASSERT_TRUE(test::waitUntil([&] { return focusName() == QLatin1String("GetStarted"); }, 8000));
  look(QStringLiteral("splash"), nav().top());
  for (int i = 0; i < 3; ++i) {
    QWidget* before = nav().top();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return nav().top() != before && focus(); }));
  }
  look(QStringLiteral("sign-in-choice"), nav().top());
  {
    QWidget* before = nav().top();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return nav().top() != before && qobject_cast<QLineEdit*>(focus()); }));
  }
  look(QStringLiteral("sign-in"), nav().top());
  typeAndEnter(QStringLiteral("quib"), 200);
  typeAndEnter(QStringLiteral("quib"), 200);
  ASSERT_TRUE(waitForHome());

  // The till with a cart, and the checkout in each way to pay.
  if (focus() != search()) press(Qt::Key_Tab, 1000);
  typeAndEnter(QStringLiteral("pine"), 200);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
  look(QStringLiteral("till-with-cart"), &home());

  auto* receipt = qobject_cast<QAbstractButton*>(receiptButton());
  ASSERT_TRUE(receipt);
  QTest::mouseClick(receipt, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
  ReceiptBottomSheet* sheet = checkout();
  settleAndPaint(400);  // the sheet has slid up
  QStringList modes;
  for (auto* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("ModeChip")))
    modes << chip->property("paymentMode").toString();
  ASSERT_FALSE(modes.isEmpty());
  for (const QString& mode : modes) {
    QTest::mouseClick(modeChip(sheet, mode), Qt::LeftButton);
    look(QStringLiteral("checkout-") + mode.toLower().remove(QLatin1Char(' ')), sheet);
    // The amount asked, in sight whole however long its words run.
    auto* total = sheet->findChild<QLabel*>(QStringLiteral("GrandTotal"));
    ASSERT_TRUE(total);
    EXPECT_EQ(test::seenRect(total).height(), total->height()) << where(QStringLiteral("checkout-") + mode).toStdString();
  }
  // Cash short of the total is refused in a dialog over the sheet, its words
  // in the cashier's language around the amounts.
  QTest::mouseClick(modeChip(sheet, QStringLiteral("Cash")), Qt::LeftButton);
  sheet->cashField()->setText(QStringLiteral("1"));
  QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("CompletePayment")), Qt::LeftButton);
  InWindowDialog* refusal = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    refusal = app->findChild<InWindowDialog*>(QStringLiteral("CheckoutRefusal"));
    return refusal && refusal->isVisible();
  }));
  look(QStringLiteral("checkout-refused"), refusal);
  EXPECT_TRUE(labelsOf(refusal).contains(said("The cash received (₹1.00) is less than the required amount",
                                              "Les espèces reçues (₹1.00) sont inférieures au montant dû")))
      << labelsOf(refusal).toStdString();
  for (auto* ok : refusal->findChildren<QAbstractButton*>())
    if (ok->isVisible() && ok->text() == QLatin1String("OK")) QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* d = app->findChild<InWindowDialog*>(QStringLiteral("CheckoutRefusal"));
    return !d || !d->isVisible();
  }));
  sheet->cashField()->clear();
  clock->advanceMs(3000);  // a second press this soon would be taken for a double tap
  QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("CompletePayment")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return top<ReceiptScreen>() != nullptr; }, 10000));
  ReceiptScreen* bill = top<ReceiptScreen>();
  test::waitUntil([&] { return !bill->graphicsEffect(); }, 3000);  // faded in
  look(QStringLiteral("bill"), bill);
  press(Qt::Key_Escape, 10);
  ASSERT_TRUE(waitForHome());

  // The home pages, the live dashboard beside the till, and the drawer.
  // The day's figures with their counts read in the shown language: the demo
  // shop's bill of the morning and the sale above. A page that fetches them
  // is judged once they are in.
  struct Page {
    const char* name;
    HomePage page;
    QString figures;
  };
  for (const Page& p : {Page{"today", kTodayPage, said("Collected Today (2 Bills)", "Encaissé aujourd'hui (2 factures)")},
                        Page{"reports", kReportsPage, said("1 Sold (₹60.00)", "Vendu(s) : 1 (₹60.00)")},
                        Page{"more", kMorePage, {}}, Page{"items", kItemsPage, {}}, Page{"counter", kCounterPage, {}}}) {
    c().read(bottomNavIndexProvider).setState(p.page);
    EXPECT_TRUE(test::waitUntil([&] { return labelsOf(&home()).contains(p.figures); }, 20000))
        << p.name << ": " << labelsOf(&home()).toStdString();
    look(QString::fromLatin1(p.name), &home());
  }
  c().read(bottomNavIndexProvider).setState(kCounterPage);
  settleAndPaint(150);
  // The picker's rail: its first entry is the program's word, the letters are not.
  auto* rail = home().findChild<QListWidget*>(QStringLiteral("PickerRail"));
  ASSERT_TRUE(rail && rail->count() > 0);
  EXPECT_EQ(rail->item(0)->text(), said("All", "Tout"));
  c().read(showRightDashboardProvider).setState(true);
  settleAndPaint(150);
  look(QStringLiteral("live-dashboard"), &home());
  c().read(showRightDashboardProvider).setState(false);

  home().drawerHost()->openDrawer();
  settleAndPaint(400);
  look(QStringLiteral("drawer"), home().drawerHost()->drawer());
  home().drawerHost()->closeDrawer();
  settleAndPaint(400);

  // A receipt the printer did not take: the banner over the till.
  test::runTask(c().read(printerProvider).printBytes("bill", QStringLiteral("Bill 1"), true));
  auto* banner = home().findChild<PrinterStatusBar*>();
  ASSERT_TRUE(banner);
  ASSERT_TRUE(test::waitUntil([&] { return banner->isVisible(); }));
  look(QStringLiteral("printer-banner"), &home());
  EXPECT_LE(banner->height(), 40) << where(QStringLiteral("printer-banner")).toStdString();

  // The screens the drawer and More lead to.
  const Screen screens[] = {
      {"show-bills", [this](Navigator& n) { return new BillsScreen(c(), n); }},
      {"settings", [this](Navigator& n) { return new GeneralSettingsScreen(c(), n); }},
      {"notification-settings", [this](Navigator& n) { return new NotificationSettingsScreen(c(), n); }},
      {"offers", [this](Navigator& n) { return new OffersScreen(c(), n); }},
      {"customers", [this](Navigator& n) { return new CustomersScreen(c(), n); }},
      {"expenses", [this](Navigator& n) { return new ExpenseBillsScreen(c(), n); }},
      {"bookings", [this](Navigator& n) { return new PartyHallListScreen(c(), n); }},
  };
  for (const Screen& s : screens) {
    QWidget* screen = openScreen(s.build);
    look(QString::fromLatin1(s.name), screen);
    // The settings' own lines, not labels of other screens, read in French too.
    if (french() && QLatin1String(s.name) == QLatin1String("settings"))
      for (const char* english : {"Low Stock Warning Popup", "Show microphone icon on Counter screen", "Date Format",
                                  "Device Local Push Notifications"})
        EXPECT_FALSE(labelsOf(screen).contains(QString::fromLatin1(english))) << english;
    // So do the hall bookings' headings, columns and links.
    if (french() && QLatin1String(s.name) == QLatin1String("bookings")) {
      QStringList shown;
      for (auto* w : screen->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) shown << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) shown << b->text();
      }
      for (const char* english : {"Check Availability", "Upcoming Bookings", "Time Slot", "Status", "Booked",
                                  "View All Today's Bookings  \u203A"})
        EXPECT_FALSE(shown.contains(QString::fromUtf8(english))) << english;
    }
    if (auto* totals = screen->findChild<QLabel*>(QStringLiteral("BillsTotals"))) {
      EXPECT_TRUE(totals->text().contains(said("Total Bills: 2", "Total factures : 2"))) << totals->text().toStdString();
      EXPECT_TRUE(totals->text().contains(said("Collected: ₹630.80", "Encaissé : ₹630.80"))) << totals->text().toStdString();
    }
    nav().pop();
    ASSERT_TRUE(waitForHome());
  }
}

// The screens off the till the drawer, More and the settings lead to, at
// the till's sizes and the shortest window too: each one's faults as the
// gallery measures them. A screen listed as pending may still have faults
// (its mends are not done yet, see the conformance table); any other must
// have none.
using OffTheTillRulesTest = ScreenRulesTest;

TEST_P(OffTheTillRulesTest, EveryScreenOffTheTillReadsAndTakesAClick) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  const QList<Screen> screens = offTheTill() + lookedAtOnly();

  // Screens whose faults are known and not mended yet ("fr:" before the
  // name: in French only). A screen put here must still show a fault, or
  // the test says to take it off.
  static const QSet<QString> pending = {};
  // The languages are offered each in its own name, and by the names the
  // language table knows them by: names, not words to translate.
  QSet<QString> languageNames = kShopsNames;
  for (const LanguageChoice& l : languageChoices()) languageNames << l.native << l.shownName << l.name;

  for (const Screen& sc : screens) {
    const QString name = QString::fromLatin1(sc.name);
    SCOPED_TRACE(sc.name);
    QWidget* screen = openScreen(sc.build);
    SnackBar::hideCurrent(app.get());
    waitForStill();
    const QString at = where(name);
    const QImage image = app->grab().toImage();
    test::saveShot(*app, QStringLiteral("rules-") + at);
    QStringList faults = test::screenFaults(at, screen, image) + test::smallFields(at, screen);
    const QSet<QString>& names = name == QLatin1String("LanguageSelectionScreen") ? languageNames : kShopsNames;
    if (french())
      faults << test::englishLeft(screen) << test::untranslatedLeft(screen, language(), names) << test::cutTexts(at, screen);
    if (GetParam().width >= 1280) faults << test::cutCells(at, screen);
    faults << test::unreachableControls(at, screen);
    if (!pending.contains(name) && !(french() && pending.contains(QStringLiteral("fr:") + name))) {
      EXPECT_EQ(faults, QStringList());
    } else {
      // A mended screen left on the list would let its faults come back unseen.
      EXPECT_FALSE(faults.isEmpty()) << sc.name << " has no fault left at " << at.toStdString()
                                     << ": take it off the pending list";
      RecordProperty(sc.name, int(faults.size()));
      if (qEnvironmentVariableIsSet("TALLIMOR_SHOW_PENDING"))
        for (const QString& f : faults) std::cerr << "PENDING " << f.toStdString() << "\n";
    }
    nav().popToRoot();
    ASSERT_TRUE(waitForHome());
  }
}

// A choice made on a screen (a chip, a toggle, a tick) moves no control a
// pointer may be on its way to: each choice of the screens off the till and
// of the home pages is pressed in turn and every enabled control in sight is
// compared before and after. Beyond the two looks where every screen is
// driven, only a screen whose places follow the window's size is
// (everyRowLook).
using ChoicesMoveNothingTest = ScreenRulesTest;

TEST_P(ChoicesMoveNothingTest, EveryChoiceOffTheTillLeavesTheControlsInPlace) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  QList<Screen> screens = offTheTill();
  screens << Screen{"BillsScreen", [this](Navigator& n) { return new BillsScreen(c(), n); }}
          << Screen{"CustomersScreen", [this](Navigator& n) { return new CustomersScreen(c(), n); }}
          << Screen{"ExpenseBillsScreen", [this](Navigator& n) { return new ExpenseBillsScreen(c(), n); }}
          << Screen{"OffersScreen", [this](Navigator& n) { return new OffersScreen(c(), n); }}
          << Screen{"GeneralSettingsScreen", [this](Navigator& n) { return new GeneralSettingsScreen(c(), n); }}
          << Screen{"PartyHallListScreen", [this](Navigator& n) { return new PartyHallListScreen(c(), n); }};
  QStringList moved;
  const auto pressEachChoice = [&](const QString& name, QWidget* root) {
    QList<QPointer<QAbstractButton>> choices;
    for (auto* b : root->findChildren<QAbstractButton*>())
      if (b->isCheckable() && b->isVisible() && b->isEnabled() && b->window() == root->window() &&
          !test::seenRect(b).isEmpty())
        choices << b;
    for (const QPointer<QAbstractButton>& b : std::as_const(choices)) {
      if (!b || !b->isVisible() || !b->isEnabled() || test::seenRect(b).isEmpty()) continue;
      const QString pressed = test::describe(b);
      QCoreApplication::processEvents();
      const auto before = test::controlPlaces(root);
      QWidget* top = nav().top();
      QTest::mouseClick(b, Qt::LeftButton);
      settleAndPaint(300);
      for (const QString& m : test::movedControls(before, root))
        moved << QStringLiteral("%1: %2 pressed: %3").arg(where(name), pressed, m);
      // A choice that opened something is closed again before the next one.
      for (auto* d : app->findChildren<InWindowDialog*>())
        if (d->isVisible()) d->reject();
      if (nav().top() != top) return;
    }
  };
  for (const Screen& sc : screens) {
    SCOPED_TRACE(sc.name);
    QWidget* screen = openScreen(sc.build);
    SnackBar::hideCurrent(app.get());
    if (everyRowLook() || followsTheSize(screen)) pressEachChoice(QString::fromLatin1(sc.name), screen);
    nav().popToRoot();
    ASSERT_TRUE(waitForHome());
  }
  for (const HomePage page : {kTodayPage, kReportsPage}) {
    c().read(bottomNavIndexProvider).setState(page);
    settleAndPaint(150);
    // The page's own choices; the bar's toggles change the layout on purpose.
    PageSlider* pages = home().pages();
    pressEachChoice(page == kTodayPage ? QStringLiteral("today") : QStringLiteral("reports"),
                    pages->page(pages->currentPage()));
  }
  EXPECT_EQ(moved, QStringList());
}

// Picking on a screen that is a list of tiles to pick from (the country and
// the language, at the first run and from the settings) moves nothing: the
// pick's mark, its border and the words it changes (the currency and tax it
// sets, the language itself) stay in the room kept for them. The tiles in
// sight are pressed in turn; every enabled control is compared before and
// after each press. The tiles flow into as many columns as the width
// holds: every picker is driven at every look.
using PicksMoveNothingTest = ScreenRulesTest;

TEST_P(PicksMoveNothingTest, EachPickOnAPickerLeavesTheControlsInPlace) {
  const QString language = french() ? QString::fromUtf8(GetParam().language) : LanguageNotifier::kDefault;
  if (french()) prefs().setString(LanguageNotifier::kKey, language);
  startSignedIn(GetParam().width, GetParam().height);
  struct Picker {
    const char* name;
    std::function<QWidget*(Navigator&)> build;
    const char* tile;
  };
  const Picker pickers[] = {
      {"CountrySelectionScreen-first-run", [this](Navigator& n) { return new CountrySelectionScreen(c(), n, true); },
       "CountryTile"},
      {"CountrySelectionScreen", [this](Navigator& n) { return new CountrySelectionScreen(c(), n, false); }, "CountryTile"},
      {"LanguageSelectionScreen-first-run", [this](Navigator& n) { return new LanguageSelectionScreen(c(), n, true); },
       "LanguageTile"},
      {"LanguageSelectionScreen", [this](Navigator& n) { return new LanguageSelectionScreen(c(), n, false); },
       "LanguageTile"},
  };
  // The languages picked: this run's and the other one measured; a
  // language written right to left turns the screen round on purpose.
  const QStringList languages = {QStringLiteral("English"), QStringLiteral("Fran\u00E7ais")};
  QStringList moved;
  for (const Picker& p : pickers) {
    SCOPED_TRACE(p.name);
    QWidget* screen = openScreen(p.build);
    SnackBar::hideCurrent(app.get());
    QList<QPointer<QAbstractButton>> tiles;
    for (auto* b : screen->findChildren<QAbstractButton*>(QString::fromLatin1(p.tile))) {
      if (test::seenRect(b).isEmpty()) continue;
      if (QLatin1String(p.tile) == QLatin1String("LanguageTile") && !languages.contains(b->accessibleName())) continue;
      tiles << b;
    }
    ASSERT_GE(tiles.size(), 2);
    // Each one twice, from another pick: the second press finds the first's mark on another tile.
    tiles << tiles;
    for (const QPointer<QAbstractButton>& tile : std::as_const(tiles)) {
      if (!tile) continue;
      const QString pressed = test::describe(tile) + QLatin1Char(' ') + tile->accessibleName();
      QCoreApplication::processEvents();
      const auto before = test::controlPlaces(screen);
      QTest::mouseClick(tile, Qt::LeftButton);
      settleAndPaint(300);
      for (const QString& m : test::movedControls(before, screen))
        moved << QStringLiteral("%1: %2 pressed: %3").arg(where(QString::fromLatin1(p.name)), pressed, m);
    }
    c().read(languageProvider).changeLanguage(language);
    nav().popToRoot();
    ASSERT_TRUE(waitForHome());
  }
  EXPECT_EQ(moved, QStringList());
}

// Filling a form moves nothing a pointer may be on its way to. Each form is
// driven as a person fills it in: what it shows typed is cleared, its save
// pressed with nothing in it (the "Required" lines appear), each field typed
// into in turn (each line clears, a note may show), each choice pressed and
// each drop-down moved on. Every enabled control in sight is compared before
// and after each step. A choice may open a section under itself, pushing
// straight down only what lies below it; nothing else may move. A form that
// scrolls to a refused field is put back where it was before comparing: the
// scroll is the form's answer, not a control sliding away. Beyond the two
// looks where every form is filled, only a form whose places follow the
// window's size is (everyRowLook).
using FormsMoveNothingTest = ScreenRulesTest;

TEST_P(FormsMoveNothingTest, FillingEachFormLeavesTheControlsInPlace) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  ASSERT_TRUE(test::waitUntil([&] { return c().read(categoriesProvider).state().hasData(); }, 5000));
  const QList<Category> categories = c().read(categoriesProvider).currentCategories();
  ASSERT_FALSE(categories.isEmpty());
  QList<Product> cakes;
  for (const Product& p : c().read(productsProvider).currentProducts())
    if (cakes.isEmpty() || p.name == cakes.first().name) cakes << p;
  ASSERT_FALSE(cakes.isEmpty());
  const PartyHall hall = aHall();
  QStringList moved;
  // The steps compared on each form: a form driven through none is not
  // measured, whatever the table says.
  QHash<QString, int> compared;
  // Forms whose moves are known and not mended yet. None is left; a form
  // put here must still move, or the test says to take it off.
  static const QSet<QString> stillMoving = {};
  QHash<QString, QStringList> knownMoves;

  // The save of a form: its name, or its words as the run shows them.
  const auto saveOf = [](QWidget* root, const char* save) -> QAbstractButton* {
    const QString name = QString::fromLatin1(save);
    for (auto* b : root->findChildren<QAbstractButton*>())
      if (b->isVisible() && (b->objectName() == name || b->text() == shownText(name))) return b;
    return nullptr;
  };
  // `outside` is a change the form takes from elsewhere (a lock-out the
  // check answers with), driven last.
  const auto drive = [&](const QString& name, QWidget* form, const char* save,
                         const std::function<void(QWidget*)>& outside = {}, bool outsideRedraws = false) {
    QPointer<QWidget> root(form);
    const auto gone = [&] { return !root || !root->isVisible(); };
    // One step: `act`, then every control compared with where it was.
    // `under` is the pressed choice whose section may push what is below it.
    // `redraws`: the step draws what it shows anew (another month's days);
    // only the controls that stay are compared.
    const auto step = [&](const QString& what, const std::function<void()>& act, QPointer<QWidget> under,
                          bool redraws = false) {
      QCoreApplication::processEvents();
      QList<QPointer<QScrollBar>> bars;
      QList<int> at;
      for (auto* bar : root->findChildren<QScrollBar*>()) {
        bars << bar;
        at << bar->value();
      }
      QSet<QWidget*> open;
      for (auto* d : app->findChildren<InWindowDialog*>())
        if (d->isVisible()) open.insert(d);
      const auto placed = test::placedControls(root);
      QHash<QString, QRect> before;
      for (auto it = placed.cbegin(); it != placed.cend(); ++it) before.insert(it.key(), it.value().place);
      const QRect pressedAt = under ? QRect(under->mapTo(under->window(), QPoint(0, 0)), under->size()) : QRect();
      QWidget* top = nav().top();
      act();
      settleAndPaint(300);
      // What the step opened over the form is closed before the next one.
      for (auto* d : app->findChildren<InWindowDialog*>())
        if (d->isVisible() && !open.contains(d) && d != root) d->reject();
      settleAndPaint(100);
      if (gone() || nav().top() != top) return false;
      for (int i = 0; i < bars.size(); ++i)
        if (bars[i]) bars[i]->setValue(at[i]);
      QCoreApplication::processEvents();
      ++compared[name];
      const auto now = test::placesNow(placed, root);
      for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key()) || now.value(it.key()) == it.value()) continue;
        if (redraws && !placed.value(it.key()).widget) continue;
        const QRect was = it.value(), is = now.value(it.key());
        const bool pushedDown = pressedAt.isValid() && was.top() >= pressedAt.bottom() && is.x() == was.x() &&
                                is.size() == was.size();
        if (pushedDown) continue;
        (stillMoving.contains(name) ? knownMoves[name] : moved)
            << QStringLiteral("%1: %2: %3: %4,%5 %6x%7 -> %8,%9 %10x%11")
                     .arg(where(name), what, it.key())
                     .arg(was.x()).arg(was.y()).arg(was.width()).arg(was.height())
                     .arg(is.x()).arg(is.y()).arg(is.width()).arg(is.height());
      }
      return true;
    };
    const auto inSight = [&]<typename T>(T*) {
      QList<QPointer<T>> found;
      for (auto* w : root->findChildren<T*>())
        if (w->isVisible() && w->isEnabled() && w->window() == root->window() && !test::seenRect(w).isEmpty())
          found << w;
      return found;
    };
    const auto fields = inSight(static_cast<QLineEdit*>(nullptr));
    for (const QPointer<QLineEdit>& e : fields) {
      if (gone()) return;
      if (!e || e->isReadOnly() || e->text().isEmpty() || !e->isVisible()) continue;
      e->setFocus();
      QCoreApplication::processEvents();
      if (!e) continue;  // the form drew itself again meanwhile
      if (!step(QStringLiteral("cleared ") + test::describe(e) + QLatin1Char(' ') + e->accessibleName(), [&] {
            if (!e) return;
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
          }, nullptr))
        return;
    }
    // A form whose save closes it whatever it holds (a note, a print) is
    // filled without it.
    // A save that cannot be pressed with nothing in it is passed by.
    if (!save) {
    } else if (QAbstractButton* b = saveOf(root, save); !b) {
      ADD_FAILURE() << name.toStdString() << ": no save " << save;
    } else if (b->isEnabled()) {
      if (!step(QStringLiteral("saved with nothing in it"), [&] { QTest::mouseClick(b, Qt::LeftButton); }, nullptr))
        return;
    }
    // Each field typed into in turn, one line and then many; false once the form is gone.
    const auto typeInEach = [&]<typename T>(const QList<QPointer<T>>& each) {
      for (const QPointer<T>& e : each) {
        if (gone()) return false;
        if (!e || e->isReadOnly() || !e->isVisible() || !e->isEnabled()) continue;
        // The focus first: bringing a field into sight is the person's own scroll.
        e->setFocus();
        QCoreApplication::processEvents();
        if (!e) continue;
        if (!step(QStringLiteral("typed in ") + test::describe(e) + QLatin1Char(' ') + e->accessibleName(),
                  [&] { if (e) QTest::keyClicks(e, QStringLiteral("1")); }, nullptr))
          return false;
      }
      return true;
    };
    if (!typeInEach(fields) || !typeInEach(inSight(static_cast<QPlainTextEdit*>(nullptr)))) return;
    for (const QPointer<QAbstractButton>& b : inSight(static_cast<QAbstractButton*>(nullptr))) {
      if (gone()) return;
      if (!b || !b->isCheckable() || !b->isVisible() || !b->isEnabled() || test::seenRect(b).isEmpty()) continue;
      if (!step(QStringLiteral("pressed ") + test::describe(b), [&] { if (b) QTest::mouseClick(b, Qt::LeftButton); }, b.data()))
        return;
    }
    for (const QPointer<QComboBox>& box : inSight(static_cast<QComboBox*>(nullptr))) {
      if (gone()) return;
      if (!box || box->count() < 2 || !box->isVisible()) continue;
      if (!step(QStringLiteral("picked in ") + test::describe(box),
                [&] { if (box) box->setCurrentIndex((box->currentIndex() + 1) % box->count()); }, box.data()))
        return;
    }
    if (outside && !gone())
      step(QStringLiteral("told from outside"), [&] { if (root) outside(root); }, nullptr, outsideRedraws);
    // The form as the last step left it: its lines shown, in the room kept for them.
    if (!gone()) test::saveShot(*app, QStringLiteral("forms-") + where(QString(name).replace(QLatin1Char('/'), QLatin1Char('_'))));
  };

  struct Form {
    const char* name;
    std::function<QWidget*(Navigator&)> build;
    const char* save;
  };
  const Form screens[] = {
      {"AddItemScreen", [this](Navigator& n) { return new AddItemScreen(c(), n); }, "AddItemSave"},
      {"InstantAddScreen", [this](Navigator& n) { return new InstantAddScreen(c(), n, QString()); }, "InstantAddSave"},
      {"AddCustomerScreen", [this](Navigator& n) { return new AddCustomerScreen(c(), n, Customer{}); }, "SaveButton"},
      {"AddStaffScreen", [this](Navigator& n) { return new AddStaffScreen(c(), n); }, "saveButton"},
      {"EditCategoryScreen",
       [this, &categories](Navigator& n) { return new EditCategoryScreen(c(), n, categories.first()); }, "EditCategorySave"},
      {"ManageItemScreen",
       [this, &cakes](Navigator& n) { return new ManageItemScreen(c(), n, cakes.first().name, cakes); }, "SaveButton"},
      {"PartyHallBookingScreen", [this, &hall](Navigator& n) { return new PartyHallBookingScreen(c(), n, hall); },
       "bookButton"},
      {"ManageTableScreen", [this](Navigator& n) { return new ManageTableScreen(c(), n); }, "SaveTable"},
      {"ManageSpaceScreen", [this](Navigator& n) { return new ManageSpaceScreen(c(), n); }, "SaveSpace"},
      {"LoginScreen", [this](Navigator& n) { return new LoginScreen(c(), n); }, "Sign In"},
      {"SignupScreen", [this](Navigator& n) { return new SignupScreen(c(), n); }, "Create Account"},
      {"OnboardingScreen", [this](Navigator& n) { return new OnboardingScreen(c(), n); }, "Complete Setup"},
      {"CustomerProfileScreen",
       [this](Navigator& n) {
         Customer asha;
         asha.id = 7;
         asha.fullName = QStringLiteral("Asha");
         asha.mobileNumber = QStringLiteral("9876543210");
         return new CustomerProfileScreen(c(), n, asha, false);
       },
       "SaveButton"},
      {"VariantEditScreen",
       [this, &cakes](Navigator& n) { return variantEditor(n, cakes.first()); },
       nullptr},
      {"NotificationSettingsScreen", [this](Navigator& n) { return new NotificationSettingsScreen(c(), n); }, nullptr},
      {"DevicePrinterSettingsScreen",
       [this](Navigator& n) { return new DevicePrinterSettingsScreen(c(), n, QStringLiteral("Counter Printer")); }, nullptr},
  };
  for (const Form& f : screens) {
    SCOPED_TRACE(f.name);
    QWidget* screen = openScreen(f.build);
    SnackBar::hideCurrent(app.get());
    if (everyRowLook() || followsTheSize(screen)) drive(QString::fromLatin1(f.name), screen, f.save);
    for (auto* d : app->findChildren<InWindowDialog*>())
      if (d->isVisible()) d->reject();
    nav().popToRoot();
    ASSERT_TRUE(waitForHome());
  }

  // The dialogs and sheets holding a form.
  for (const DialogCase& f : formDialogs()) {
    SCOPED_TRACE(f.name);
    QPointer<QDialog> d = openDialog(f);
    ASSERT_TRUE(d) << f.name;
    settleAndPaint(300);
    if (everyRowLook() || followsTheSize(d)) drive(QString::fromLatin1(f.name), d, f.save, f.outside, f.outsideRedraws);
    ASSERT_TRUE(closeDialog(d));
  }
  if (qEnvironmentVariableIsSet("TALLIMOR_SHOW_DRIVEN"))
    for (auto it = compared.cbegin(); it != compared.cend(); ++it)
      std::cerr << "DRIVEN " << it.key().toStdString() << ": " << it.value() << "\n";
  for (const QString& form : stillMoving) {
    EXPECT_FALSE(knownMoves.value(form).isEmpty()) << form.toStdString() << " moves nothing now: take it off the list";
    if (qEnvironmentVariableIsSet("TALLIMOR_SHOW_PENDING"))
      for (const QString& m : knownMoves.value(form)) std::cerr << "PENDING " << m.toStdString() << "\n";
  }
  EXPECT_EQ(moved, QStringList());
}

// The dialogs and sheets off the till as a person meets them, at the till's
// sizes and the shortest window, in both languages: every button and field
// a finger's 40x40, every control in reach, text readable, and in French no
// English text of the program's own and no word cut, and no field opening
// with a number that typing adds to. A dialog with a second face (another
// kind of code) is looked at in both.
using DialogRulesTest = ScreenRulesTest;

TEST_P(DialogRulesTest, EachDialogReadsAndTakesAFinger) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  // The program shares through the desktop's service. The customer pass hands
  // its card to it as it opens and is looked at once that ended, as a person
  // sees it: with no service the hand-over failed in the test's own English
  // words, seen or not as the machine's speed had it.
  const auto shares = std::make_shared<test::RecordingShareService>();
  ShareService::setInstance(shares);
  const auto noShares = qScopeGuard([] { ShareService::setInstance(nullptr); });
  QList<DialogCase> dialogs = formDialogs();
  // Where no QR code can be drawn, the pass says why in the shown language.
  dialogs << DialogCase{"CustomerCodeDialog-without-qr", {}, [](QWidget* over) -> QDialog* {
                          const WithheldModule missing(QStringLiteral("tallimor_barcodes"));
                          return new CustomerCodeDialog(QStringLiteral("CUST-42"), QStringLiteral("Asha"),
                                                        QStringLiteral("9876543210"), QStringLiteral("qr"), over);
                        }};
  // Dialogs that hold no form: the scale's scan (its answer: none found) and
  // the till's table picker with the demo shop's tables.
  dialogs << DialogCase{"ScaleDeviceDialog", {}, [this](QWidget* over) -> QDialog* {
                          return new ScaleDeviceDialog(c(), over);
                        }}
          << DialogCase{"TableSelectionSheet", {}, [this](QWidget* over) -> QDialog* {
                          test::waitUntil([&] { return c().read(tableManagementProvider).loadFinished(); });
                          auto* sheet = new TableSelectionSheet(over, c());
                          sheet->present();
                          return sheet;
                        }};
  const auto pressed = [](const char* chip) {
    return [chip](QDialog* d) {
      for (auto* b : d->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().contains(QString::fromUtf8(chip))) QTest::mouseClick(b, Qt::LeftButton);
    };
  };
  // A second face, looked at too: the other kind of code.
  const QHash<QString, std::function<void(QDialog*)>> thenShown = {{QStringLiteral("CustomerCodeDialog"), pressed("\u25A6")}};
  // Dialogs that edit what is stored: their numbers are the record's, shown to be changed.
  static const QSet<QString> holdsStored = {QStringLiteral("TaxSelectionDialog"),
                                            // the cash counted for the day, as kept
                                            QStringLiteral("features/bills/dialogs/day_close_dialogs.cpp"),
                                            // the hours before a pickup the shop set
                                            QStringLiteral("features/settings/screens/notification_settings_screen.cpp")};
  // Dialogs whose faults are known and not mended yet, with why ("fr:"
  // before the name: in French only). One put here must still show a
  // fault, or the test says to take it off.
  static const QHash<QString, QString> pending = {};

  for (const DialogCase& shown : std::as_const(dialogs)) {
    const QString name = QString::fromLatin1(shown.name);
    SCOPED_TRACE(shown.name);
    const qsizetype sharedBefore = shares->requests.size();
    QPointer<QDialog> d = openDialog(shown);
    ASSERT_TRUE(d) << shown.name;
    if (const QPointer<CustomerCodeDialog> pass = qobject_cast<CustomerCodeDialog*>(d.data())) {
      ASSERT_TRUE(test::waitUntil([&] {
        return !pass || (!pass->isBusy() && (shares->requests.size() > sharedBefore || !pass->problem().isEmpty()));
      })) << shown.name << ": its opening download never ended";
      // Its passing "downloaded" message goes, as the till's do before each look.
      if (pass) SnackBar::hideCurrent(pass);
    }
    QStringList faults;
    const auto lookAt = [&](const QString& face) {
      SnackBar::hideCurrent(app.get());
      waitForStill();
      const QString at = where(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) + face);
      const QImage image = app->grab().toImage();
      test::saveShot(*app, QStringLiteral("dialogs-") + at);
      faults << test::screenFaults(at, d, image) << test::smallFields(at, d);
      if (french())
        faults << test::englishLeft(d) << test::untranslatedLeft(d, language(), kShopsNames) << test::cutTexts(at, d);
      faults << test::unreachableControls(at, d);
      if (!holdsStored.contains(name)) faults << test::appendedFields(at, d);
    };
    lookAt(QString());
    if (const auto then = thenShown.value(name); then && d) {
      then(d);
      lookAt(QStringLiteral("-then"));
    }
    if (!pending.contains(name) && !(french() && pending.contains(QStringLiteral("fr:") + name))) {
      EXPECT_EQ(faults, QStringList());
    } else {
      // A mended dialog left on the list would let its faults come back unseen.
      EXPECT_FALSE(faults.isEmpty()) << shown.name << " has no fault left: take it off the pending list";
      if (qEnvironmentVariableIsSet("TALLIMOR_SHOW_PENDING"))
        for (const QString& f : std::as_const(faults)) std::cerr << "PENDING " << f.toStdString() << "\n";
    }
    ASSERT_TRUE(closeDialog(d));
  }
}

// Dialogs that hold no form, and the questions the program asks through the
// dialog kit, as a person meets them at each size and in both languages:
// the same measures as the forms' dialogs above.
class ViewRulesTest : public ScreenRulesTest {
 protected:
  // A dialog to look at: opened as its screen opens it, and `then` a second
  // face of it, looked at too.
  struct View {
    const char* name;
    std::function<QWidget*(Navigator&)> screen;
    std::function<QDialog*(QWidget*)> open;
    std::function<void(QDialog*)> then = {};
    // What its closing leads to, waited for (a sale goes on to its receipt).
    std::function<void()> after = {};
  };
  // Every fault of `d` as drawn now; `typed`: its fields hold what a person typed.
  QStringList faultsOf(const QString& name, QDialog* d, bool typed = false) {
    SnackBar::hideCurrent(app.get());
    waitForStill();
    const QString at = where(QString(name).replace(QLatin1Char('/'), QLatin1Char('_')));
    const QImage image = app->grab().toImage();
    test::saveShot(*app, QStringLiteral("views-") + at);
    QStringList faults = test::screenFaults(at, d, image) + test::smallFields(at, d);
    if (french())
      faults << test::englishLeft(d) << test::untranslatedLeft(d, language(), kShopsNames) << test::cutTexts(at, d);
    faults << test::unreachableControls(at, d);
    if (!typed) faults << test::appendedFields(at, d);
    return faults;
  }
  // Opens `v`, looks at it (and at its second face), and closes it: a
  // dialog only its own buttons close is closed as they would.
  QStringList look(const View& v) {
    SCOPED_TRACE(v.name);
    QPointer<QDialog> d = openDialog(DialogCase{v.name, v.screen, v.open});
    if (!d) return {QStringLiteral("%1 did not open").arg(QString::fromLatin1(v.name))};
    QStringList faults = faultsOf(QString::fromLatin1(v.name), d);
    if (v.then && d) {
      v.then(d);
      faults << faultsOf(QString::fromLatin1(v.name) + QStringLiteral("-then"), d, true);
    }
    if (d) d->done(QDialog::Rejected);
    EXPECT_TRUE(closeDialog(d)) << v.name;
    if (v.after) v.after();
    return faults;
  }
  static QDate today() { return Clock::instance().now().date(); }
  // The dialog `name` once it shows.
  QDialog* shown(const char* name) {
    QDialog* d = nullptr;
    test::waitUntil([&] { return (d = opened(name)) && d->isVisible(); }, 5000);
    return d;
  }
  // The demo shop's bill of the morning, as the bills list opens it.
  ReceiptArgs morningBill() {
    auto& orders = c().read(ordersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !orders.state().valueOrNull().value_or(QList<OrderModel>{}).isEmpty(); }, 10000));
    const QList<OrderModel> bills = orders.state().valueOrNull().value_or(QList<OrderModel>{});
    return bills.isEmpty() ? ReceiptArgs{} : bills::billReceiptArgs(bills.first(), c().read(productsProvider).currentProducts());
  }
  // Presses the drawer's row `entry`, opening the drawer first.
  void tapInDrawer(const QString& entry) {
    auto* homeScreen = qobject_cast<HomeScreen*>(nav().top());
    ASSERT_TRUE(homeScreen) << "the drawer is the home screen's";
    DrawerHost* host = homeScreen->drawerHost();
    if (!host->isDrawerOpen()) host->openDrawer();
    auto* drawer = qobject_cast<AppDrawer*>(host->drawer());
    QWidget* row = nullptr;
    ASSERT_TRUE(drawer && test::waitUntil([&] { return (row = drawer->row(entry)) && row->isVisible(); }, 5000))
        << entry.toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The passbook of the demo shop's holder `id`, once its movements are read.
  QDialog* passbookOf(qint64 id, QWidget* over) {
    auto& wallets = c().read(walletProvider);
    std::optional<WalletCustomer> holder;
    test::waitUntil([&] {
      for (const WalletCustomer& w : wallets.state().valueOrNull().value_or(QList<WalletCustomer>{}))
        if (w.id == id) holder = w;
      return holder.has_value();
    }, 5000);
    if (!holder) return nullptr;
    AppBottomSheet* sheet = openPassbook(c(), *holder, over);
    auto* view = sheet->findChild<PassbookView*>();
    test::waitUntil([&] { return view && !view->isLoading(); }, 5000);
    return sheet;
  }
  // A bill the back end has not taken yet, as a sale offline leaves it.
  void unsentBill() {
    const QJsonObject order{{"order_number", "ZT-0009"}, {"total", 60}, {"items_json", "[]"}, {"created_at", "2026-12-14T09:50:00"}};
    prefs().setString(QStringLiteral("pending_orders"),
                      QString::fromUtf8(QJsonDocument(QJsonArray{order}).toJson(QJsonDocument::Compact)));
    OfflineVaultService::savePendingOrder(order);
  }
  WidgetUpdatePrompts prompts;
  std::vector<QCoro::Task<bool>> offered;
  std::unique_ptr<UpdatePrompts::Handle> checking;
  std::unique_ptr<UpdatePrompts::Progress> progress;
  void TearDown() override {
    offered.clear();
    checking.reset();
    progress.reset();
    BusinessSettingsScreen::setSaveCountdownForTests(10, 1000);
    ScreenRulesTest::TearDown();
  }
};

TEST_P(ViewRulesTest, EachDialogWithoutAFormReadsAndTakesAFinger) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  // The wait of a business save lasts while it is looked at.
  BusinessSettingsScreen::setSaveCountdownForTests(600, 1000);
  ReleaseInfo release;
  release.hasUpdate = true;
  release.version = QStringLiteral("2.4.0");
  release.build = 240;
  release.releaseNotes = QStringLiteral("Faster checkout\nPrinter fixes");
  WalletCustomer asha;
  asha.id = 1;
  asha.customerId = 1;
  asha.idNo = QStringLiteral("STU-7");
  asha.customerName = QStringLiteral("Asha");
  const ReceiptArgs morning = morningBill();
  // The counter's dialogs open over a bill in progress: the demo shop's
  // goods on the till, a cake's line open to be written on.
  const auto sold = [this](const QString& name) {
    CartItem line;
    test::waitUntil([&] {
      for (const Product& p : c().read(productsProvider).currentProducts())
        if (p.name == name) line = scannedLine(p, c().read(categoriesProvider).currentCategories());
      return !line.id.isEmpty();
    }, 5000);
    EXPECT_FALSE(line.id.isEmpty()) << name.toStdString() << " is not on sale";
    return line;
  };
  const auto cakeLine = [this, sold]() -> CartLineCard* {
    const CartItem cake = sold(QStringLiteral("Chocolate Truffle"));
    if (quantityOf(cake.name) == 0) c().read(cartProvider).addItem(cake);
    CartLineCard* card = nullptr;
    test::waitUntil([&] {
      card = counter()->card(cake.id);
      return card && card->findChild<QPushButton*>(QStringLiteral("cart_name_") + cake.id);
    });
    if (!card) return nullptr;
    if (!card->panel() || !card->panel()->isVisible())
      QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("cart_name_") + cake.id), Qt::LeftButton);
    test::waitUntil([&] { return card->panel() && card->panel()->isVisible(); });
    settleAndPaint(150);
    return card;
  };
  // The dialog a button of the cake's line opens.
  const auto pressedOnCake = [this, cakeLine](const char* button, const char* dialog) {
    return [this, cakeLine, button, dialog](QWidget*) -> QDialog* {
      CartLineCard* card = cakeLine();
      auto* pressed = card ? card->findChild<QPushButton*>(
                                 QStringLiteral("cart_%1_Chocolate Truffle").arg(QLatin1String(button)))
                           : nullptr;
      if (!pressed) return nullptr;
      QTest::mouseClick(pressed, Qt::LeftButton);
      return shown(dialog);
    };
  };
  const View views[] = {
      {"ActivePrinterDialog", {},
       [](QWidget* over) -> QDialog* {
         PrinterState network;
         network.connectionType = AppPrinterType::network;
         network.ipAddress = QStringLiteral("192.168.1.50");
         return new ActivePrinterDialog(network, over);
       }},
      {"DailySessionDialog", {}, [](QWidget* over) -> QDialog* { return new DailySessionDialog(over, QStringLiteral("Milk")); }},
      // A balance receipt, then an amount typed: the new figures appear.
      {"InstantDiscountDialog", {},
       [](QWidget* over) -> QDialog* {
         return new InstantDiscountDialog(over, {450, std::nullopt, true, 100.0, true});
       },
       [](QDialog* d) { static_cast<InstantDiscountDialog*>(d)->amountField()->lineEdit()->setText(QStringLiteral("50")); }},
      {"RechargePortalDialog", {}, [asha](QWidget* over) -> QDialog* { return new RechargePortalDialog(asha, over); }},
      {"RechargePortalDialog-school", {},
       [](QWidget* over) -> QDialog* { return new RechargePortalDialog(std::nullopt, over); }},
      {"ReferenceImageViewer", {},
       [](QWidget* over) -> QDialog* {
         QImage image(900, 700, QImage::Format_RGB32);
         image.fill(QColor(QStringLiteral("#C8E6C9")));
         return new ReferenceImageViewer(image, over);
       }},
      {"ThermalReceiptPreviewDialog", {},
       [](QWidget* over) -> QDialog* {
         QString paper = QStringLiteral("Bill ZT-1\n");
         for (int i = 1; i <= 30; ++i) paper += QStringLiteral("Rose Milk x%1          40.00\n").arg(i);
         return new ThermalReceiptPreviewDialog(paper, over);
       }},
      // A booking with its figures, and one with nothing but a name.
      {"features/party_hall/dialogs/booking_details_dialog.cpp", {},
       [](QWidget* over) -> QDialog* {
         return makeBookingDetailsDialog(over,
                                         QJsonObject{{QStringLiteral("customer_name"), QStringLiteral("Ravi")},
                                                     {QStringLiteral("booking_date"), QStringLiteral("2026-12-20")},
                                                     {QStringLiteral("start_time"), QStringLiteral("18:30:00")},
                                                     {QStringLiteral("advance_payment"), 1500},
                                                     {QStringLiteral("notes"), QStringLiteral("|||JSON|||{\"grand_total\":5000}")}},
                                         QStringLiteral("Rose Hall"));
       }},
      {"features/party_hall/dialogs/booking_details_dialog.cpp-plain", {},
       [](QWidget* over) -> QDialog* {
         return makeBookingDetailsDialog(over, QJsonObject{{QStringLiteral("customer_name"), QStringLiteral("Asha")}},
                                         QStringLiteral("Rose Hall"));
       }},
      // The printer's log lines, as its log keeps them.
      {"features/settings/widgets/test_print.cpp", {},
       [](QWidget* over) -> QDialog* {
         QStringList lines;
         for (int i = 0; i < 40; ++i) lines << QStringLiteral("[10:%1:00] 192.168.1.50:9100 OK").arg(i, 2, 10, QLatin1Char('0'));
         return openPrintDebugLogs(over, lines);
       }},
      // A customer's dues: two bills, one settled.
      {"features/customers/screens/customers_screen.cpp", [this](Navigator& n) { return new CustomersScreen(c(), n); },
       [this](QWidget* s) -> QDialog* {
         due_customers::DueCustomerEntry asha;
         asha.key = QStringLiteral("9876543210");
         asha.name = QStringLiteral("Asha");
         asha.phone = QStringLiteral("9876543210");
         asha.totalBills = 2;
         asha.settledBills = 1;
         asha.dueBills = 1;
         asha.totalDue = 400;
         for (const bool settled : {false, true}) {
           due_customers::DueBill bill;
           bill.orderId = settled ? 2 : 1;
           bill.billNo = settled ? QStringLiteral("ZT-0042") : QStringLiteral("ZT-0041");
           bill.customerName = asha.name;
           bill.totalAmount = 400;
           bill.remainingDue = settled ? 0 : 400;
           bill.isSettled = settled;
           bill.createdAt = QDateTime(QDate(2026, 12, 16), QTime(10, 30));
           bill.products = QStringLiteral("Rose Milk x2");
           asha.bills << bill;
         }
         static_cast<CustomersScreen*>(s)->showDueCustomerDetails(asha);
         return shown("DueCustomerSheet");
       }},
      // The sheet that adds a table or a space.
      {"features/table_management/screens/table_management_screen.cpp", {},
       [this](QWidget* over) -> QDialog* { return showAddTableSpaceBottomSheet(over, c(), nav()); }},
      // The first admin password, asked by a screen behind the gate when the shop has none.
      {"SetupDialog", [this](Navigator& n) { return new ShopAdminScreen(c(), n); },
       [this](QWidget*) { return shown("AdminSetupDialog"); }},
      // The wait of a business save.
      {"SyncWaitDialog", [this](Navigator& n) { return new BusinessSettingsScreen(c(), n); },
       [](QWidget* s) -> QDialog* {
         auto* settings = static_cast<BusinessSettingsScreen*>(s);
         QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
         test::waitUntil([&] { return settings->saveWaitDialog() && settings->saveWaitDialog()->isVisible(); }, 5000);
         return settings->saveWaitDialog();
       }},
      // The update service's dialogs: an update offered, then the check, the
      // download and its question, and the messages.
      {"StickyDialog", {},
       [this, release](QWidget* over) {
         offered.push_back(prompts.offerUpdate(over, release, UpdatePrompts::Offer::DownloadAndVerify));
         return shown("UpdateDialog");
       }},
      {"core/presentation/update_dialogs.cpp-checking", {},
       [this](QWidget* over) {
         checking = prompts.showChecking(over);
         return shown("UpdateCheckingDialog");
       }},
      {"core/presentation/update_dialogs.cpp-progress", {},
       [this](QWidget* over) {
         progress = prompts.showProgress(over);
         progress->setStatus(QStringLiteral("Downloading..."), 0.4);
         return shown("UpdateProgressDialog");
       },
       [this](QDialog*) { offered.push_back(progress->askToOpen()); }},
      {"core/presentation/update_dialogs.cpp-up-to-date", {},
       [this](QWidget* over) {
         prompts.showUpToDate(over);
         return shown("UpToDateDialog");
       }},
      {"core/presentation/update_dialogs.cpp-check-failed", {},
       [this](QWidget* over) {
         prompts.showCheckFailed(over, QStringLiteral("Connection refused"));
         return shown("UpdateCheckFailedDialog");
       }},
      {"core/presentation/update_dialogs.cpp-restart", {},
       [this](QWidget* over) {
         offered.push_back(prompts.confirmRestart(over));
         return shown("TroubleshootDialog");
       }},
      // receipts
      // The demo shop's bill of the morning, deleted: the two ways offered.
      {"features/receipts/screens/receipt_screen/receipt_screen.cpp",
       [this, morning](Navigator& n) -> QWidget* { return new ReceiptScreen(c(), n, morning); },
       [this](QWidget* s) -> QDialog* {
         QPushButton* remove = static_cast<ReceiptScreen*>(s)->actionButton(QStringLiteral("DELETE"));
         if (!remove || !test::waitUntil([&] { return remove->isVisible(); }, 5000)) return nullptr;
         QTest::mouseClick(remove, Qt::LeftButton);
         return shown("DeleteBillDialog");
       }},
      // The same bill shared by SMS: it has no phone, so the number is asked.
      {"features/receipts/screens/receipt_screen/receipt_screen_share.cpp",
       [this, morning](Navigator& n) -> QWidget* { return new ReceiptScreen(c(), n, morning); },
       [this](QWidget* s) -> QDialog* {
         auto* sms = s->findChild<QToolButton*>(QStringLiteral("SMSButton"));
         if (!sms) return nullptr;
         QTest::mouseClick(sms, Qt::LeftButton);
         return shown("SmsShareDialog");
       }},
      // settings
      // A table's QR, for a shop whose token names it.
      {"features/settings/screens/online_menu_settings_screen.cpp",
       [this](Navigator& n) -> QWidget* {
         prefs().setString(QStringLiteral("shop_token"), test::tokenWith(R"({"shopId":12})", 3));
         return new OnlineMenuSettingsScreen(c(), n);
       },
       [this](QWidget* s) -> QDialog* {
         auto* menu = static_cast<OnlineMenuSettingsScreen*>(s);
         const bool ready =
             test::waitUntil([&] { return !menu->shopId().isEmpty() && !menu->tableTitles().isEmpty(); }, 5000);
         // The screen has read the shop's id: the demo's own token again for what follows.
         prefs().setString(QStringLiteral("shop_token"), QStringLiteral("sample_jwt"));
         return ready ? menu->openDownload(0) : nullptr;
       }},
      // shell
      {"features/shell/widgets/app_drawer.cpp-restaurants", {},
       [this](QWidget*) -> QDialog* {
         tapInDrawer(QStringLiteral("Account & Access"));
         tapInDrawer(QStringLiteral("All Restaurants"));
         return shown("SelectRestaurantDialog");
       }},
      {"features/shell/widgets/app_drawer.cpp-back-office", {},
       [this](QWidget*) -> QDialog* {
         tapInDrawer(QStringLiteral("Web Back Office"));
         return shown("WebBackOfficeDialog");
       }},
      // A bill and a held bill not sent yet when the shop logs out.
      {"features/shell/widgets/app_drawer.cpp-unsent", {},
       [this](QWidget*) -> QDialog* {
         unsentBill();
         tapInDrawer(QStringLiteral("Account & Access"));
         tapInDrawer(QStringLiteral("Logout"));
         return shown("LogoutWarningDialog");
       }},
      // wallet
      {"features/wallet/screens/wallet_dialogs.cpp-freeze", {},
       [asha](QWidget* over) -> QDialog* { return makeFreezeDialog(asha, over); }},
      {"features/wallet/screens/wallet_dialogs.cpp-unfreeze", {},
       [asha](QWidget* over) -> QDialog* {
         WalletCustomer frozen = asha;
         frozen.isFrozen = true;
         return makeFreezeDialog(frozen, over);
       }},
      // The demo holder's passbook: a refill and a purchase.
      {"features/wallet/screens/wallet_dialogs.cpp-passbook", {},
       [this](QWidget* over) -> QDialog* {
         for (const QJsonObject& move :
              {QJsonObject{{"wallet_id", 1}, {"customer_id", 1}, {"type", "REFILL"}, {"amount", 500.0}, {"balance_after", 500.0},
                           {"payment_mode", "UPI"}, {"created_at", "2026-12-13T09:30:00"}},
               QJsonObject{{"wallet_id", 1}, {"customer_id", 1}, {"type", "PAYMENT"}, {"amount", 60.0}, {"balance_after", 440.0},
                           {"bill_number", "ZT-0007"}, {"created_at", "2026-12-14T09:45:00"}}})
           DemoDatabase::insert(QStringLiteral("wallet_transactions"), move);
         return passbookOf(1, over);
       }},
      // A holder with no movement yet.
      {"features/wallet/screens/wallet_dialogs.cpp-passbook-empty", {},
       [this](QWidget* over) -> QDialog* { return passbookOf(2, over); }},
      // A refund owed to the demo holder, paid from the wallet's banner.
      {"features/wallet/screens/wallet_screen.cpp",
       [this](Navigator& n) -> QWidget* {
         money_moves::resetForTesting();
         wallet_refunds::owe(QStringLiteral("ZT-0007"), wallet_refunds::holderFields(1, QStringLiteral("STU-001"), {}), 6000);
         return new WalletScreen(c(), n);
       },
       [this](QWidget* s) -> QDialog* {
         auto* wallet = static_cast<WalletScreen*>(s);
         QPushButton* pay = wallet->moveButton(QStringLiteral("payRefund"));
         if (!test::waitUntil([&] { return pay->isVisible() && pay->isEnabled(); }, 5000)) return nullptr;
         QTest::mouseClick(pay, Qt::LeftButton);
         return shown("refundDialog");
       }},
      // counter, bills and customers
      // A stored bill taken back to be changed while three lines are on the till.
      {"features/bills/dialogs/bill_edit_loader.cpp", {},
       [this, sold](QWidget* over) -> QDialog* {
         for (const char* name : {"Chocolate Truffle", "Pineapple Pastry", "Rose Milk"})
           c().read(cartProvider).addItem(sold(QString::fromLatin1(name)));
         offered.push_back(loadBillForEditing(over, c(), [] { return std::optional<qint64>(1); }, ReceiptArgs{}));
         return shown("ReplaceCartQuestion");
       },
       {}, [this] { c().read(cartProvider).clearCart(); }},
      // A cake's line: its catalogue number, its pick-up day and time.
      {"features/counter/widgets/cart_line_card.cpp-catalogue", {},
       [this, cakeLine](QWidget*) -> QDialog* {
         CartLineCard* card = cakeLine();
         auto* reference = card ? card->findChild<QComboBox*>(QStringLiteral("cart_reference_Chocolate Truffle")) : nullptr;
         if (!reference) return nullptr;
         reference->setCurrentIndex(reference->findText(QStringLiteral("Catalogue")));
         emit reference->activated(reference->currentIndex());
         return shown("CatalogueNumberDialog");
       }},
      {"features/counter/widgets/cart_line_card.cpp-date", {}, pressedOnCake("date", "PickupDateDialog")},
      // Another hour picked: the clock reads as the shown language writes it.
      {"features/counter/widgets/cart_line_card.cpp-time", {}, pressedOnCake("time", "PickupTimeDialog"),
       [this](QDialog* d) {
         auto* edit = d->findChild<QTimeEdit*>();
         ASSERT_TRUE(edit);
         edit->setTime(QTime(17, 15));
         EXPECT_EQ(edit->text(), french() ? QStringLiteral("17:15") : QStringLiteral("5:15 PM")) << where(QStringLiteral("pick-up time")).toStdString();
       },
       [this] { c().read(cartProvider).clearCart(); }},
      // A sale of the last few of a product the shop counts, in a shop that
      // asks each line's serial number: the warning, then the question.
      {"features/counter/screens/counter_screen/after_sale.cpp-low-stock", {},
       [this, sold](QWidget*) -> QDialog* {
         DemoDatabase::insert(QStringLiteral("products"),
                              QJsonObject{{"name", "Glass Cake Stand"}, {"price", "250.00"}, {"category_id", 2},
                                          {"stock", 3}, {"auto_update_stock", true}, {"is_available", true}});
         c().read(productsProvider).fetchProducts();
         GeneralSettingsModel settings = c().read(generalSettingsProvider).state();
         settings.enableLowStockAlert = true;
         settings.enableItemTrackPopup = true;
         c().read(generalSettingsProvider).setState(settings);
         c().read(cartProvider).addItem(sold(QStringLiteral("Glass Cake Stand")));
         QTest::mouseClick(qobject_cast<QAbstractButton*>(receiptButton()), Qt::LeftButton);
         if (!test::waitUntil([&] { return checkout() != nullptr; })) return nullptr;
         settleAndPaint(400);  // the sheet has slid up
         QTest::mouseClick(checkout()->findChild<QAbstractButton*>(QStringLiteral("CompletePayment")), Qt::LeftButton);
         return shown("LowStockWarning");
       }},
      {"features/counter/screens/counter_screen/after_sale.cpp-tracking", {},
       [this](QWidget*) { return shown("TrackingQuestion"); },
       {},
       [this] {
         // The sale ends on its receipt; the till is where the next dialog opens.
         EXPECT_TRUE(test::waitUntil([&] { return top<ReceiptScreen>() != nullptr; }, 10000));
         nav().popToRoot();
         EXPECT_TRUE(waitForHome());
       }},
      // An order placed on the online menu, as the back end lists it.
      {"features/counter/widgets/online_order_desk.cpp", {},
       [this](QWidget*) -> QDialog* {
         online::resetAskedForTesting();
         OrderModel order;
         order.status = QStringLiteral("pending_acceptance");
         order.customerId = QStringLiteral("Walk-in");
         order.customerName = QStringLiteral("Asha Menon");
         order.customerPhone = QStringLiteral("9876543210");
         order.specialInstructions = QStringLiteral("Online Order - Table: 5");
         order.subtotal = order.total = 620;
         order.createdAt = Clock::instance().now();
         order.itemsJson = QString::fromUtf8(QJsonDocument(QJsonArray{
             QJsonObject{{"product_id", 1}, {"name", "Chocolate Truffle"}, {"price", 500}, {"quantity", 1}},
             QJsonObject{{"product_id", 2}, {"name", "Pineapple Pastry"}, {"price", 60}, {"quantity", 2}}})
                                                 .toJson(QJsonDocument::Compact));
         DemoDatabase::insert(QStringLiteral("orders"), order.toJson());
         c().read(ordersProvider).fetchOrders();
         return shown("onlineOrderDialog");
       }},
      // The voice order sheet as it opens, and once a spoken order found no
      // key to ask the model with.
      {"features/counter/widgets/voice_order_sheet.cpp", {},
       [this](QWidget* over) -> QDialog* { return showVoiceOrderBottomSheet(over, c()); },
       [this](QDialog*) {
         VoiceOrderNotifierState failed;
         failed.recognizedText = QStringLiteral("one chocolate truffle, happy birthday Asha");
         failed.failure = {QStringLiteral("Failed: %1"), {QStringLiteral("no API key is set for the voice order service")}};
         failed.error = failed.failure.english();
         failed.needsApiKey = true;
         c().read(voiceOrderProvider).setState(failed);
       }},
      // party hall
      // A time taken by the demo shop's booking of today, 10:00 to 12:00.
      {"features/party_hall/screens/party_hall_booking_screen.cpp-already-booked",
       [this](Navigator& n) { return new PartyHallBookingScreen(c(), n, aHall(), std::nullopt, today()); },
       [this](QWidget* s) -> QDialog* {
         auto* form = static_cast<PartyHallBookingScreen*>(s);
         test::waitUntil([form] { return form->hallsLoaded(); });
         form->pickStart(QTime(11, 0));
         return shown("alreadyBookedDialog");
       }},
      // A booking for a free afternoon, saved.
      {"features/party_hall/screens/party_hall_booking_screen.cpp-saved",
       [this](Navigator& n) { return new PartyHallBookingScreen(c(), n, aHall(), std::nullopt, today().addDays(2)); },
       [this](QWidget* s) -> QDialog* {
         auto* form = static_cast<PartyHallBookingScreen*>(s);
         test::waitUntil([form] { return form->hallsLoaded(); });
         s->findChild<QLineEdit*>(QStringLiteral("customerName"))->setText(QStringLiteral("Asha Menon"));
         s->findChild<QLineEdit*>(QStringLiteral("customerPhone"))->setText(QStringLiteral("9876543210"));
         form->pickStart(QTime(15, 0));
         s->findChild<QAbstractButton*>(QStringLiteral("bookButton"))->click();
         return shown("bookingSavedDialog");
       }},
      // The day of the demo shop's booking, picked on the hall calendar.
      {"features/party_hall/screens/party_hall_list_screen.cpp",
       [this](Navigator& n) { return new PartyHallListScreen(c(), n); },
       [this](QWidget* s) -> QDialog* {
         auto* list = static_cast<PartyHallListScreen*>(s);
         test::waitUntil([list] { return !list->isLoading() && !list->halls().isEmpty(); });
         list->tapDay(today());
         return shown("dayBookingsDialog");
       }},
      // The same day on the booking form's calendar: its booked times. The
      // calendar closes with them, as it would once they are answered.
      {"features/party_hall/widgets/custom_calendar_dialog.cpp", {},
       [this](QWidget* over) -> QDialog* {
         auto* calendar = new CustomCalendarDialog(over, aHall().id, today());
         calendar->setAttribute(Qt::WA_DeleteOnClose);
         calendar->open();
         test::waitUntil([calendar] { return !calendar->isLoading(); });
         calendar->dayButton(today().day())->click();
         QDialog* timings = shown("bookedTimingsDialog");
         if (timings) QObject::connect(timings, &QDialog::finished, calendar, &QDialog::reject);
         test::waitUntil([timings] { return timings && !timings->findChild<QLabel*>(QStringLiteral("bookedTimings"))->text().startsWith(QStringLiteral("Loading")); });
         return timings;
       }},
      // products
      {"features/products/dialogs/item_pickers.cpp-sell-mode", {},
       [this](QWidget* over) -> QDialog* {
         asking.push_back([](QWidget* o) -> QCoro::Task<void> { co_await item_pickers::pickSellMode(o); }(over));
         return shown("UnitPickerSheet");
       }},
      // The demo shop's categories to choose from.
      {"features/products/dialogs/item_pickers.cpp-category", {},
       [this](QWidget* over) -> QDialog* {
         asking.push_back(
             [](ProviderContainer& r, QWidget* o) -> QCoro::Task<void> { co_await item_pickers::pickCategory(r, o); }(c(), over));
         QDialog* sheet = shown("CategoryPickerSheet");
         test::waitUntil([sheet] { return sheet && sheet->findChild<QWidget*>(QStringLiteral("CategoryCard")); });
         return sheet;
       }},
      // An item typed as the demo shop already keeps it in its category.
      {"features/products/screens/instant_add_screen.cpp",
       [this](Navigator& n) { return new InstantAddScreen(c(), n, QString()); },
       [this](QWidget* s) -> QDialog* {
         auto* form = static_cast<InstantAddScreen*>(s);
         Product kept;
         for (const Product& p : c().read(productsProvider).currentProducts())
           if (p.categoryId) kept = p;
         test::waitUntil([&] { return form->categoryBox()->findData(*kept.categoryId) >= 0; }, 5000);
         form->categoryBox()->setCurrentIndex(form->categoryBox()->findData(*kept.categoryId));
         form->nameField()->lineEdit()->setText(kept.name);
         form->priceEdit()->setText(QStringLiteral("120"));
         form->saveBox()->setChecked(true);
         form->addButton()->click();
         return shown("ExistingItemDialog");
       }},
      // The deletion questions of an item and of one of its variants.
      {"features/products/screens/item_form_parts.cpp-item",
       [this](Navigator& n) {
         const QList<Product> item = anItem();
         return new ManageItemScreen(c(), n, item.value(0).name, item);
       },
       [this](QWidget* s) -> QDialog* {
         s->findChild<QAbstractButton*>(QStringLiteral("DeleteButton"))->click();
         return shown("DeleteItemDialog");
       }},
      {"features/products/screens/item_form_parts.cpp-variant",
       [this](Navigator& n) { return variantEditor(n, anItem().value(0)); },
       [this](QWidget* s) -> QDialog* {
         s->findChild<QAbstractButton*>(QStringLiteral("DeleteButton"))->click();
         return shown("DeleteVariantDialog");
       }},
      // A save of an item one of whose variants the back end no longer has:
      // what failed, for the support desk.
      {"features/products/screens/manage_item_screen.cpp",
       [this](Navigator& n) {
         QList<Product> item = anItem();
         Product gone = item.value(0);
         gone.id = 9999;
         gone.name += QStringLiteral(" 750");
         item << gone;
         return new ManageItemScreen(c(), n, item.value(0).name, item);
       },
       [this](QWidget* s) -> QDialog* {
         s->findChild<QAbstractButton*>(QStringLiteral("SaveButton"))->click();
         return shown("SaveDebugDialog");
       }},
      // A client's daily product already on the bill in the morning, and in the evening.
      {"features/products/screens/items_screen.cpp-morning-taken", [this](Navigator&) { return new ItemsScreen(c()); },
       [this](QWidget* s) -> QDialog* {
         static_cast<ItemsScreen*>(s)->askSession(int(DailyDecision::AskMorningTaken), QStringLiteral("Milk"), [](auto) {});
         return shown("DailySessionDialog");
       }},
      {"features/products/screens/items_screen.cpp-evening-taken", [this](Navigator&) { return new ItemsScreen(c()); },
       [this](QWidget* s) -> QDialog* {
         static_cast<ItemsScreen*>(s)->askSession(int(DailyDecision::AskEveningTaken), QStringLiteral("Milk"), [](auto) {});
         return shown("DailySessionDialog");
       }},
  };
  // Dialogs whose faults are known and not mended yet, with why. One put
  // here must still show a fault, or the test says to take it off.
  static const QHash<QString, QString> pending = {};
  QStringList faults;
  for (const View& v : views) {
    const QStringList found = look(v);
    if (!pending.contains(QString::fromLatin1(v.name))) {
      faults << found;
      continue;
    }
    EXPECT_FALSE(found.isEmpty()) << v.name << " has no fault left: take it off the pending list";
    if (qEnvironmentVariableIsSet("TALLIMOR_SHOW_PENDING"))
      for (const QString& f : found) std::cerr << "PENDING " << f.toStdString() << "\n";
  }
  EXPECT_EQ(faults, QStringList());
}

// A question the program asks through the dialog kit, as its source writes
// it: the words of its title, its text and its buttons when each is written
// whole (a sentence joined in code or filled with .arg() is not: the table
// cannot hold it), and whether it has a body of its own under the words.
struct KitQuestion {
  QString file;  // relative to src/
  QStringList words;  // title, text (empty when none), then the buttons
  QList<bool> primary;  // of each button: the one Enter presses
  bool whole = true;
  bool body = false;
};

// The text between the parenthesis at `open` and its match, and the index
// of the match (-1 when none).
std::pair<QString, qsizetype> inParentheses(const QString& s, qsizetype open) {
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = open; i < s.size(); ++i) {
    const QChar ch = s.at(i);
    if (quoted) {
      if (ch == u'\\') ++i;
      else if (ch == u'"') quoted = false;
    } else if (ch == u'"') {
      quoted = true;
    } else if (ch == u'(' || ch == u'{') {
      ++depth;
    } else if ((ch == u')' || ch == u'}') && --depth == 0) {
      return {s.mid(open + 1, i - open - 1), i};
    }
  }
  return {QString(), -1};
}

// `s` cut at each `sep` outside quotes and brackets.
QStringList splitTop(const QString& s, QChar sep) {
  QStringList out;
  QString piece;
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar ch = s.at(i);
    if (quoted) {
      piece += ch;
      if (ch == u'\\' && i + 1 < s.size()) piece += s.at(++i);
      else if (ch == u'"') quoted = false;
      continue;
    }
    if (ch == u'"') quoted = true;
    if (ch == u'(' || ch == u'{' || ch == u'[') ++depth;
    if (ch == u')' || ch == u'}' || ch == u']') --depth;
    if (ch == sep && depth == 0) {
      out << piece.trimmed();
      piece.clear();
    } else {
      piece += ch;
    }
  }
  out << piece.trimmed();
  return out;
}

// The text a C++ string literal's pieces ("..." "...") write.
QString literalText(const QString& pieces) {
  static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  QString out;
  for (auto m = piece.globalMatch(pieces); m.hasNext();) {
    const QString raw = m.next().captured(1);
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw.at(i) != u'\\' || i + 1 >= raw.size()) {
        out += raw.at(i);
        continue;
      }
      const QChar e = raw.at(++i);
      if (e == u'n') out += u'\n';
      else if (e == u't') out += u'\t';
      else if (e == u'u' || e == u'U') {
        const int digits = e == u'u' ? 4 : 8;
        const char32_t code = raw.mid(i + 1, digits).toUInt(nullptr, 16);
        out += QString::fromUcs4(&code, 1);
        i += digits;
      } else out += e;
    }
  }
  return out;
}

// The words `expression` writes when it is a text written whole (literals
// joined with +, one looked up with tr(), a constant of the file `source`,
// or words with their values filled in the shown language by shownText(),
// filled here with a name); none when it is made in code.
std::optional<QString> wholeText(const QString& expression, const QString& source) {
  static const QRegularExpression literal(QStringLiteral(
      R"re(^(?:tr\(\s*)?(?:QStringLiteral|QString::fromUtf8|QLatin1String)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)\s*\)?$)re"));
  static const QRegularExpression filled(QStringLiteral(
      R"re(^shownText\(\s*QStringLiteral\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)\s*,\s*\{(.*)\}\s*\)$)re"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression constant(QStringLiteral(R"(^k\w+$)"));
  QString text;
  for (const QString& part : splitTop(expression, u'+')) {
    if (const auto m = literal.match(part); m.hasMatch()) {
      text += literalText(m.captured(1));
    } else if (const auto f = filled.match(part); f.hasMatch()) {
      QStringList names;
      for (qsizetype i = splitTop(f.captured(2), u',').size(); i > 0; --i) names << QStringLiteral("Asha");
      text += shownText(literalText(f.captured(1)), names);
    } else if (constant.match(part).hasMatch()) {
      const QRegularExpression defined(QStringLiteral(R"(%1\s*=\s*([^;]+);)").arg(part));
      const auto d = defined.match(source);
      const std::optional<QString> value = d.hasMatch() ? wholeText(d.captured(1).trimmed(), QString()) : std::nullopt;
      if (!value) return std::nullopt;
      text += *value;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

// Every question built with the kit in the program's sources.
QList<KitQuestion> kitQuestions() {
  static const QRegularExpression built(QStringLiteral(R"((?:auto\*\s*(\w+)\s*=\s*)?new AppDialog\()"));
  QList<KitQuestion> out;
  const auto& sources = test::programSources();
  for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
    if (!it.key().endsWith(QLatin1String(".cpp")) || it.key() == QLatin1String("core/widgets/app_dialog.cpp")) continue;
    const QString& s = it.value();
    for (auto m = built.globalMatch(s); m.hasNext();) {
      const auto found = m.next();
      const auto [arguments, end] = inParentheses(s, found.capturedEnd() - 1);
      if (end < 0) continue;
      KitQuestion q;
      q.file = it.key();
      const QStringList args = splitTop(arguments, u',');
      const QString name = found.captured(1);
      // What follows, up to the next dialog the file builds.
      const qsizetype next = s.indexOf(QLatin1String("new AppDialog("), end);
      const QString after = s.mid(end, next < 0 ? 2500 : std::min<qsizetype>(next - end, 2500));
      // Title and text (empty when none), then the buttons.
      QStringList expressions = args.mid(1, 2);
      if (expressions.size() == 1) expressions << QStringLiteral("QStringLiteral(\"\")");
      if (!name.isEmpty()) {
        const QRegularExpression button(QStringLiteral(R"(\b%1->add(Checked)?Button\()").arg(name));
        for (auto b = button.globalMatch(after); b.hasNext();) {
          const auto found = b.next();
          const QStringList buttonArgs = splitTop(inParentheses(after, found.capturedEnd() - 1).first, u',');
          expressions << buttonArgs.first();
          // addButton(text, result, primary); addCheckedButton(text, primary)
          const qsizetype flag = found.captured(1).isEmpty() ? 2 : 1;
          q.primary << (buttonArgs.size() > flag && buttonArgs.at(flag) == QLatin1String("true"));
        }
        q.body = after.contains(QRegularExpression(QStringLiteral(R"(\b%1->setBody\()").arg(name)));
      }
      for (const QString& e : expressions) {
        const std::optional<QString> text = wholeText(e, s);
        q.whole = q.whole && text.has_value();
        q.words << text.value_or(e);
      }
      out << q;
    }
  }
  std::sort(out.begin(), out.end(), [](const KitQuestion& a, const KitQuestion& b) {
    return std::tie(a.file, a.words) < std::tie(b.file, b.words);
  });
  return out;
}

// Each question the kit asks with words written whole and nothing under
// them, drawn as the kit draws it with its caller's words, looked at as the
// dialogs above. A question with a body is its own dialog (a row of its
// own, or of the file's dialogs); one whose words are joined in code cannot
// be read from here and is named in the file's row.
TEST_P(ViewRulesTest, EachQuestionTheKitAsksReadsAndTakesAFinger) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  const QList<KitQuestion> questions = kitQuestions();
  ASSERT_GT(questions.size(), 40) << "the kit's questions were not found in the sources";
  QStringList faults;
  int asked = 0;
  for (const KitQuestion& q : questions) {
    if (!q.whole || q.body) continue;
    ++asked;
    const QString name = q.file + QLatin1Char('-') + QString::number(asked);
    QPointer<QDialog> d = openDialog(DialogCase{"question", {}, [&q](QWidget* over) -> QDialog* {
                                                  auto* ask = new AppDialog(over, q.words.at(0), q.words.at(1));
                                                  for (qsizetype i = 2; i < q.words.size(); ++i)
                                                    ask->addButton(q.words.at(i), int(i), q.primary.at(i - 2));
                                                  return ask;
                                                }});
    ASSERT_TRUE(d) << name.toStdString();
    faults << faultsOf(name, d);
    EXPECT_TRUE(closeDialog(d)) << name.toStdString();
  }
  EXPECT_GT(asked, 15);
  EXPECT_EQ(faults, QStringList());
}

// The till as its states change under a cashier's hands: something typed
// in the search, a first line sold (the empty cart becomes a bill), another
// line, a line's count stepped, the search emptied, the bill cleared. No
// control in sight on the till moves between one state and the next.
using TillStatesMoveNothingTest = ScreenRulesTest;

TEST_P(TillStatesMoveNothingTest, EachStateOfTheTillLeavesTheControlsInPlace) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  if (focus() != search()) search()->setFocus();
  // The till at rest: its table bar and held bills read in.
  ASSERT_TRUE(test::waitUntil([&] { return c().read(tableManagementProvider).loadFinished(); }));
  settleAndPaint(300);
  test::KeptPlaces places(&home());
  const auto state = [&](const char* name) {
    settleAndPaint(150);
    places.look(where(QString::fromLatin1(name)));
    test::saveShot(*app, QStringLiteral("till-") + where(QString::fromLatin1(name)));
  };
  type(QStringLiteral("pine"), 200);
  state("typed");
  press(Qt::Key_Return, 200);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
  state("first-line");
  clock->advanceMs(1000);
  typeAndEnter(kScanCode, 15);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Rose Milk")) == 1; }));
  state("second-line");
  if (focus() != search()) search()->setFocus();
  press(Qt::Key_Up, 300);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Rose Milk")) == 2; }));
  state("count-stepped");
  type(QStringLiteral("zzz"), 200);
  state("nothing-matches");
  search()->clear();
  state("search-emptied");
  c().read(cartProvider).clearCart();
  state("bill-cleared");
  // A line sold goes on top of the bill, as the cart orders its lines, and
  // pushes the lines under it down. Whether the newest line may go below
  // instead is a decision left open: these moves are listed apart, and
  // every other move fails.
  QStringList known, moved;
  for (const QString& m : places.moved())
    (m.contains(QLatin1String("-second-line: ")) && m.contains(QLatin1String("<CartLines<")) ? known : moved) << m;
  EXPECT_FALSE(known.isEmpty()) << "a new line pushes the lines under it down no more: take this exception off";
  EXPECT_EQ(moved, QStringList());
}

// A screen opens with the keys on the field a person types into first: a
// search, a new record's first field. Each screen the program pushes
// (through the route table, the shell's links and the galleries above) is
// opened from the till, its keys where a sale leaves them, and a digit
// typed must land in the screen's first field that takes typing. A screen
// whose first task is not typing has its reason in the table, and so has
// one opened elsewhere; a screen the sources push without a row fails, as
// does a row whose screen is gone.
using FirstFieldTest = ScreenRulesTest;

TEST_P(FirstFieldTest, EachScreenOpensWithTheKeysOnTheFieldTypedIntoFirst) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  // Null: the screen's first task is typing. Otherwise why it is not, or
  // where its keys are measured.
  constexpr const char* kTyped = nullptr;
  constexpr const char* kList = "a list to look through and tap; a search there opens from its magnifier";
  constexpr const char* kStored = "an editor over stored values: the field changed is the person's pick, and a stray "
                                  "key must not land in a stored name";
  constexpr const char* kChoices = "switches and choices to press, no field to type";
  constexpr const char* kRead = "a page to read";
  constexpr const char* kTill = "a page of the till's home: its search takes the keys "
                                "(HandAndKeyboardTest.AfterTryTheDemoTypingANameSellsIt, KeysAtTheTillTest)";
  struct Row {
    const char* screen;
    const char* why;
  };
  static const Row kRows[] = {
      {"AddCustomerScreen", kStored},  // it changes an existing customer
      {"AddItemScreen", kTyped},
      {"AddStaffScreen", kTyped},
      {"AttendanceDetailsScreen", kRead},
      {"AttendanceManagementScreen", kList},
      {"AuthSelectionScreen", "two ways in to choose; the keys on the first, Enter takes it"},
      {"BillsScreen", kTyped},
      {"BusinessSettingsScreen", kStored},
      {"CashFlowScreen", kTyped},
      {"ClientDetailsScreen", kTyped},
      {"CounterScreen", kTill},
      {"CountrySelectionScreen", "tiles to pick from; the keys on Continue, so Enter takes the proposed pick"},
      {"CustomBarcodeScannerPage", kTyped},  // headless there is no camera: the code is typed
      {"CustomerChatScreen", kTyped},
      {"CustomerProfileScreen", kStored},
      {"CustomersScreen", kList},
      {"CustomizedLayoutScreen", kChoices},
      {"DailyOrdersScreen", "the day's orders on a board to look at and tap"},
      {"DevicePrinterSettingsScreen", "a printer to pick from a list"},
      {"EditCategoryScreen", kStored},
      {"ExpenseBillsScreen", kTyped},
      {"GeneralSettingsScreen", kChoices},
      {"HomeScreen", kTill},
      {"InstantAddScreen", kTyped},
      {"InventoryManagementScreen", kList},
      {"ItemsScreen", kTill},
      {"LanguageSelectionScreen", "tiles to pick from; the keys on Continue, so Enter takes the proposed pick"},
      {"LegalDocumentScreen", kRead},
      {"LiveDashboardInstructionScreen", kRead},
      {"LiveDashboardScreen", "the kitchen's board beside the till, tapped"},
      {"LoginScreen", kTyped},
      {"LowStockReportScreen", kTyped},
      {"LoyaltyScreen", kTyped},
      {"ManageItemScreen", kStored},
      {"ManageSpaceScreen", kTyped},  // a new space; a stored one is an editor
      {"ManageTableScreen", kTyped},  // a new table; a stored one is an editor
      {"MoreScreen", kTill},
      {"NotificationSettingsScreen", kChoices},
      {"OffersScreen", kList},
      {"OnboardingScreen", kTyped},
      {"OnlineMenuSettingsScreen", kStored},
      {"PartyHallBookingDetailsScreen", kRead},
      {"PartyHallBookingScreen", kTyped},  // a new booking; a stored one is an editor
      {"PartyHallListScreen", "a calendar and the day's bookings to tap"},
      {"PayrollDetailsScreen", kRead},
      {"PayrollScreen", kList},
      {"PermissionsScreen", kTyped},  // its admin password is asked first
      {"PrinterSettingsScreen", kList},
      {"ReceiptScreen", "the bill just made, its actions pressed; its Escape gives the till its keys "
                        "(KeysAtTheTillTest.KeysOnlyFirstDayAt1366x800)"},
      {"ReceiptSettingsScreen", kStored},
      {"ReportsScreen", kRead},
      {"ShopAdminScreen", kTyped},  // its admin password is asked first
      {"ShopProfileScreen", kStored},
      {"SignupScreen", kTyped},
      {"SplashScreen", "the first run's welcome; the keys on Get Started (ScreenRulesTest)"},
      {"StaffManagementScreen", kList},
      {"StoreAttendanceScreen", kList},
      {"TableManagementScreen", kList},
      {"TodayScreen", kTill},
      {"VariantEditScreen", kStored},
      {"WalletScreen", kTyped},
      {"WeighingMachineScreen", "a scale to find and connect, pressed"},
  };
  QHash<QString, const Row*> rows;
  for (const Row& r : kRows) rows.insert(QString::fromLatin1(r.screen), &r);

  // Every screen the sources push, and every row's screen among them.
  static const QRegularExpression pushed(QStringLiteral(R"(new ([A-Z]\w*(?:Screen|Page))\(|(?:plain|screen)<(\w+)>)"));
  QSet<QString> inSources;
  for (const QString& text : test::programSources())
    for (auto m = pushed.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      inSources.insert(found.captured(1).isEmpty() ? found.captured(2) : found.captured(1));
    }
  inSources.remove(QStringLiteral("PlaceholderPage"));  // the stand-in of a page still being built
  QStringList faults;
  for (const QString& s : std::as_const(inSources))
    if (!rows.contains(s)) faults << s + QStringLiteral(": no row");
  for (const Row& r : kRows)
    if (!inSources.contains(QString::fromLatin1(r.screen))) faults << QString::fromLatin1(r.screen) + QStringLiteral(": no such screen");

  // The screens as the program reaches them: its route table and the shell's
  // links first, then the galleries' own.
  QList<Screen> screens;
  const auto routed = [this](const char* route, routes::RouteArgs args = {}) {
    return [this, route, args](Navigator& n) { return routes::named(c(), QLatin1String(route), args)(n); };
  };
  screens << Screen{"OnboardingScreen", routed(routes::kOnboarding)}
          << Screen{"AuthSelectionScreen", routed(routes::kAuthSelection)} << Screen{"LoginScreen", routed(routes::kLogin)}
          << Screen{"SignupScreen", routed(routes::kSignup)}
          << Screen{"LegalDocumentScreen",
                    routed(routes::kLegalDocument, {QStringLiteral("Terms & Conditions"), QStringLiteral(":/legal/terms.txt")})}
          << Screen{"CountrySelectionScreen", routed(routes::kCountrySelection, {{}, {}, true})}
          << Screen{"LanguageSelectionScreen", routed(routes::kLanguageSelection, {{}, {}, true})};
  const MoreLinks more = shellMoreLinks(c());
  screens << Screen{"DailyOrdersScreen", more.dailyOrders} << Screen{"OnlineMenuSettingsScreen", more.onlineMenu}
          << Screen{"ExpenseBillsScreen", more.expenseBills} << Screen{"StoreAttendanceScreen", more.attendance}
          << Screen{"PayrollScreen", more.payroll} << Screen{"CustomersScreen", more.customers}
          << Screen{"LowStockReportScreen", more.lowStock} << Screen{"InventoryManagementScreen", more.inventory}
          << Screen{"PartyHallListScreen", more.partyHall} << Screen{"LoyaltyScreen", more.loyalty}
          << Screen{"WalletScreen", more.wallet} << Screen{"OffersScreen", more.offers}
          << Screen{"ClientDetailsScreen", more.clients};
  const TaskTargets tasks = shellTaskTargets(c(), &home());
  const QDate today(2026, 12, 18);
  screens << Screen{"CashFlowScreen", tasks(QStringLiteral("closing"), today)}
          << Screen{"ReportsScreen", tasks(QStringLiteral("tax"), today)}
          << Screen{"BillsScreen", [this](Navigator& n) { return new BillsScreen(c(), n); }}
          << Screen{"GeneralSettingsScreen", [this](Navigator& n) { return new GeneralSettingsScreen(c(), n); }}
          << Screen{"NotificationSettingsScreen", [this](Navigator& n) { return new NotificationSettingsScreen(c(), n); }}
          // New records, as their lists open them; the galleries open stored ones.
          << Screen{"PartyHallBookingScreen", [this](Navigator& n) { return new PartyHallBookingScreen(c(), n, aHall()); }};
  QSet<QString> listed;
  for (const Screen& s : std::as_const(screens)) listed.insert(QString::fromLatin1(s.name));
  for (const Screen& s : offTheTill() + lookedAtOnly())
    if (!listed.contains(QString::fromLatin1(s.name))) {
      screens << s;
      listed.insert(QString::fromLatin1(s.name));
    }

  // The first field that takes typing, in the order Tab walks the screen.
  const auto firstField = [](QWidget* screen) -> QWidget* {
    for (QWidget* w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
      if (!screen->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || test::seenRect(w).isEmpty()) continue;
      if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly()) return e;
      if (auto* e = qobject_cast<QPlainTextEdit*>(w); e && !e->isReadOnly()) return e;
    }
    return nullptr;
  };
  const auto textOf = [](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    return QString();
  };
  QSet<QString> opened;
  for (const Screen& sc : std::as_const(screens)) {
    const QString name = QString::fromLatin1(sc.name).section(QLatin1Char('-'), 0, 0);
    SCOPED_TRACE(sc.name);
    const Row* row = rows.value(name);
    if (!row) {
      faults << name + QStringLiteral(": no row");
      continue;
    }
    opened.insert(name);
    // The keys where a sale leaves them: on the till's search.
    search()->setFocus();
    QWidget* screen = openScreen(sc.build);
    const QString at = where(QString::fromLatin1(sc.name));
    if (row->why) {
      // Not typed into first; still, no key may reach the till behind it.
      if (focus() && !screen->isAncestorOf(focus()) && focus() != screen)
        faults << at + QStringLiteral(": the keys stay behind it on ") + test::describe(focus());
    } else {
      QPointer<QWidget> field;
      test::waitUntil([&] { return (field = firstField(screen)) && focus() == field; }, 3000);
      const QString was = field ? textOf(field) : QString();
      if (field && focus() == field) type(QStringLiteral("4"), 200);
      if (!field)
        faults << at + QStringLiteral(": no field to type into");
      else if (textOf(field) == was)
        faults << at + QStringLiteral(": typed into ") + test::describe(field) + QLatin1Char(' ') + field->accessibleName() +
                      QStringLiteral(" lands on ") + (focus() ? test::describe(focus()) : QStringLiteral("nothing"));
    }
    nav().popToRoot();
    ASSERT_TRUE(waitForHome());
  }
  for (const Row& r : kRows)
    if (!r.why && !opened.contains(QString::fromLatin1(r.screen)))
      faults << QString::fromLatin1(r.screen) + QStringLiteral(": typed into first, and not opened here");
  EXPECT_EQ(faults, QStringList());
}

// A cake's line on the till with its panel open (the writing, the quick
// texts, the note, the reference, the pick-up and the design charge): the
// till's gallery only ever shows a line closed.
using CakeLineRulesTest = ScreenRulesTest;

TEST_P(CakeLineRulesTest, ACakeLinesOpenPanelReadsAndTakesAClick) {
  if (french()) prefs().setString(LanguageNotifier::kKey, QString::fromUtf8(GetParam().language));
  startSignedIn(GetParam().width, GetParam().height);
  CartItem cake;
  ASSERT_TRUE(test::waitUntil([&] {
    for (const Product& p : c().read(productsProvider).currentProducts())
      if (p.name == QLatin1String("Chocolate Truffle"))
        cake = scannedLine(p, c().read(categoriesProvider).currentCategories());
    return !cake.id.isEmpty();
  }, 5000));
  c().read(cartProvider).addItem(cake);
  QPushButton* name = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    CartLineCard* card = counter()->card(cake.id);
    return card && (name = card->findChild<QPushButton*>(QStringLiteral("cart_name_") + cake.id));
  }));
  QTest::mouseClick(name, Qt::LeftButton);
  CartLineCard* card = counter()->card(cake.id);
  ASSERT_TRUE(test::waitUntil([&] { return card->panel() && card->panel()->isVisible(); }));
  // The quick texts are what the shop writes on a cake as customers ask for
  // it, in their words: the shop's, kept in every language.
  QSet<QString> kept = kShopsNames;
  for (auto* chip : card->findChildren<QAbstractButton*>())
    if (chip->objectName().startsWith(QLatin1String("quick_"))) kept << chip->text();
  EXPECT_EQ(kept.size(), kShopsNames.size() + 5);
  look(QStringLiteral("cake-line"), &home(), kept);
}

// A run's name: its language and window size ("fr1024x600").
std::string lookName(const testing::TestParamInfo<Look>& i) {
  return std::string(QLatin1String(i.param.language) == QLatin1String("English") ? "en" : "fr") +
         std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
}
// Both languages at the till's two sizes and the shortest window.
const Look kEveryLook[] = {{1366, 800, "English"},   {1024, 700, "English"},   {1024, 600, "English"},
                           {1366, 800, "Française"}, {1024, 700, "Française"}, {1024, 600, "Française"}};

INSTANTIATE_TEST_SUITE_P(Looks, DialogRulesTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, ViewRulesTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, FormsMoveNothingTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, PicksMoveNothingTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, TillStatesMoveNothingTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, ChoicesMoveNothingTest, testing::ValuesIn(kEveryLook), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, FirstFieldTest,
                         testing::Values(Look{1366, 800, "English"}, Look{1024, 600, "Française"}), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, OffTheTillRulesTest, testing::ValuesIn(kEveryLook), lookName);

// The till's looks: every look, and French at 1280 wide, where the longest
// French words of its bars first run short. The shortest window too: what it
// cannot show whole is reached by scrolling.
const Look kTillLooks[] = {{1366, 800, "English"},   {1024, 700, "English"},   {1024, 600, "English"},
                           {1366, 800, "Française"}, {1280, 800, "Française"}, {1024, 700, "Française"},
                           {1024, 600, "Française"}};

INSTANTIATE_TEST_SUITE_P(Looks, CakeLineRulesTest, testing::ValuesIn(kTillLooks), lookName);

INSTANTIATE_TEST_SUITE_P(Looks, ScreenRulesTest, testing::ValuesIn(kTillLooks), lookName);

}  // namespace
}  // namespace tallimor
