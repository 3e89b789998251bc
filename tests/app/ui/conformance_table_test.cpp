// The conformance table: every screen the program pushes and every dialog
// or sheet it builds, found in its sources, with a row saying for each rule
// where it is measured, or why it does not apply, or why it is not measured
// yet. A screen or dialog added without a row fails here, and so does a row
// whose screen or dialog is gone, or a cell naming a test that does not
// exist. Columns:
//   geometry  nothing moves under the pointer when a state of it changes
//   keys      a sheet or dialog keeps the keyboard: Tab round it, Escape
//             closes it, a message closed inside it gives the keys back
//   targets   every target at least 40x40 and reachable at each window size,
//             text readable; a target is a button, a chip or a tick, and a
//             field to type into or pick from (a line, a drop-down, a spin
//             box) on screens as in dialogs
//   language  no English left on a French screen, no text cut
// Dates go through the shared formatter everywhere (ShownDatesTest below).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace tallimor {
namespace {
namespace conformance {

QString sourceRoot() { return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../.."); }

// Every file under `dir` of the tree, relative to `dir`, with its text.
QHash<QString, QString> filesUnder(const QString& dir) {
  QHash<QString, QString> out;
  const QDir root(sourceRoot() + QLatin1Char('/') + dir);
  QDirIterator it(root.absolutePath(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) out.insert(root.relativeFilePath(path), QString::fromUtf8(f.readAll()));
  }
  return out;
}

// What the program opens, as its sources name it: the screens it pushes
// (built with `new`, or through the route table and the shell's links), the
// classes of its dialogs and sheets, the files that build a kit dialog or
// sheet directly, or a file dialog, and the files that pop a menu up (as
// "<file> menus": a menu is no dialog, yet a person reads and presses it).
// The value tells whether it is drawn in the window.
struct Opened {
  QHash<QString, bool> things;  // name -> drawn inside the window
};

Opened openedBySources() {
  static const QRegularExpression pushed(QStringLiteral(R"(new ([A-Z]\w*(?:Screen|Page))\()"));
  static const QRegularExpression routed(QStringLiteral(R"((?:plain|screen)<(\w+)>)"));
  static const QRegularExpression dialogClass(
      QStringLiteral(R"(class (\w+)\s*(?:final\s*)?:\s*public (InWindowDialog|AppBottomSheet|AppDialog|PinDialog|QDialog)\b)"));
  static const QRegularExpression direct(
      QStringLiteral(R"(new (AppDialog|QDialog|QFileDialog|AppBottomSheet|InWindowDialog)\()"));
  static const QRegularExpression menu(QStringLiteral(R"(new QMenu\()"));
  Opened out;
  const QHash<QString, QString> files = filesUnder(QStringLiteral("src"));
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString& text = it.value();
    for (auto m = pushed.globalMatch(text); m.hasNext();) out.things.insert(m.next().captured(1), true);
    if (it.key().endsWith(QLatin1String("app_routes.cpp")) || it.key().endsWith(QLatin1String("shell_links.cpp")))
      for (auto m = routed.globalMatch(text); m.hasNext();) out.things.insert(m.next().captured(1), true);
    for (auto m = dialogClass.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      // The in-window kit is itself a QDialog underneath, drawn in the window.
      out.things.insert(found.captured(1), found.captured(2) != QLatin1String("QDialog") ||
                                               found.captured(1) == QLatin1String("InWindowDialog"));
    }
    if (it.key() == QLatin1String("core/widgets/app_dialog.cpp") || !it.key().endsWith(QLatin1String(".cpp"))) continue;
    // A popup of its own over the window, as Qt draws a menu.
    if (menu.match(text).hasMatch()) out.things.insert(it.key() + QStringLiteral(" menus"), false);
    bool any = false, plain = false;
    for (auto m = direct.globalMatch(text); m.hasNext();) {
      any = true;
      // Taken before the test: a short-circuit would never step the iterator on.
      const QString kind = m.next().captured(1);
      const bool isPlain = kind == QLatin1String("QDialog") || kind == QLatin1String("QFileDialog");
      plain = plain || isPlain;
    }
    if (any) out.things.insert(it.key(), !plain);
  }
  out.things.remove(QStringLiteral("PlaceholderPage"));  // the stand-in of a page still being built
  return out;
}

// A cell: "run: <Suite>.<Test>" where it is measured, "n/a: <why>", or
// "pending: <why>" for what is not measured yet (listed in the report).
constexpr const char* kGallery = "run: ScreenRulesTest.EveryScreenReadsAndTakesAClick";
constexpr const char* kOffTheTill = "run: OffTheTillRulesTest.EveryScreenOffTheTillReadsAndTakesAClick";
constexpr const char* kNotOpened = "pending: not opened by the gallery yet";
constexpr const char* kChoices = "run: ChoicesMoveNothingTest.EveryChoiceOffTheTillLeavesTheControlsInPlace";
constexpr const char* kPicks = "run: PicksMoveNothingTest.EachPickOnAPickerLeavesTheControlsInPlace";
constexpr const char* kForms = "run: FormsMoveNothingTest.FillingEachFormLeavesTheControlsInPlace";
constexpr const char* kScreenKeys = "n/a: a screen; the keys of its sheets and dialogs are their rows";
constexpr const char* kDemoFocus = "run: HandAndKeyboardTest.AfterTryTheDemoTypingANameSellsIt";
constexpr const char* kArrows = "run: HandAndKeyboardTest.TheArrowsAddAndTakeOneOfTheLastLineWithNothingTyped";
constexpr const char* kReceiptBar = "run: ReceiptScreenBillsTest.TheDiscountDialogRefusesBadAmountsAndAppliesAGoodOne";
constexpr const char* kCheckoutGeometry = "run: ReceiptBottomSheetTest.NothingMovesUnderThePointerAsTheSheetChanges";
constexpr const char* kCheckoutKeys = "run: HandAndKeyboardTest.AMessageOverTheCheckoutGivesTheKeysBackToTheSheet";
constexpr const char* kKeysKept = "run: InWindowDialogTest.TheKeysStayWithTheSheetOnTopWhateverTakesThem";
constexpr const char* kDialogLooks = "run: DialogRulesTest.EachDialogReadsAndTakesAFinger";
constexpr const char* kDialogDriven = "run: DialogsInWindowTest.EachDialogKeepsTheKeysInsideTheWindowAndEscapeClosesIt";
constexpr const char* kQuestion = "n/a: questions and messages, fixed words and their answers; nothing on them changes while open";
constexpr const char* kOwnWindow = "pending: a window of its own, not drawn in the window yet";
// A file dialog is a window the desktop or Qt draws over the program's:
// the program gives it a title and its fields' words, Qt lays it out.
constexpr const char* kFileDialogGeometry = "n/a: Qt's file dialog, laid out by Qt; nothing the program places on it moves";
constexpr const char* kFileDialogKeys =
    "n/a: a window of its own, the desktop's or Qt's file dialog, that cannot be drawn in the window: it holds the keys "
    "while open and Escape closes it (FileDialogsTest.TheirTitlesAndWordsReadInTheShownLanguage)";
constexpr const char* kFileDialogTargets =
    "n/a: a window of its own, the desktop's or Qt's file dialog, that cannot be drawn in the window: its buttons, "
    "fields and folder list are Qt's, at Qt's sizes";
constexpr const char* kFileDialogWords =
    "run: FileDialogsTest.TheirTitlesAndWordsReadInTheShownLanguage (the title and the words the program gives it); "
    "Qt's own words on it (the list's column heads and its files' kinds, the side list's \"Computer\", its menus) "
    "stay English: Qt's translations are not installed with the program";
constexpr const char* kKit = "n/a: the kit itself; each use of it is a row";
// A menu's entries are fixed while it is open; Qt's popup holds the keys
// (the arrows walk it, Enter picks, Escape closes it). The hook of shown
// texts and the style serve every menu alike.
constexpr const char* kMenuGeometry = "n/a: a menu's entries are fixed while it is open";
constexpr const char* kMenuKeys = "n/a: Qt's popup menu holds the keys while open: the arrows walk it, Escape closes it";
constexpr const char* kMenus = "run: ShownTextsTest.AMenusEntriesReadInTheShownLanguageAndEachTakesAFinger";
constexpr const char* kViews = "run: ViewRulesTest.EachDialogWithoutAFormReadsAndTakesAFinger";
// Every question of the file is the kit's own layout with words written whole:
// each is drawn with its words and measured.
constexpr const char* kKitQuestions = "run: ViewRulesTest.EachQuestionTheKitAsksReadsAndTakesAFinger";

struct Row {
  const char* what;  // a screen or dialog class, or the file that builds a kit dialog
  const char* geometry;
  const char* keys;
  const char* targets;
  const char* language;
};

const Row kRows[] = {
    {"AddCustomerScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"AddItemScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"AddStaffScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"AttendanceDetailsScreen", "run: AttendanceScreensTest.HistoryListsTheDaysSinceJoiningOrTheLastThirty", kScreenKeys, kOffTheTill, kOffTheTill},
    {"AttendanceManagementScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"AuthSelectionScreen", "n/a: two choices, each opening its screen; nothing on it changes", kScreenKeys, kGallery, kGallery},
    {"BillsScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"BusinessSettingsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"CashFlowScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ClientDetailsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"CounterScreen", "run: TillStatesMoveNothingTest.EachStateOfTheTillLeavesTheControlsInPlace", kScreenKeys, kGallery, kGallery},
    {"CountrySelectionScreen", kPicks, kScreenKeys, kOffTheTill, kOffTheTill},
    {"CustomBarcodeScannerPage", "run: ScannerPageTest.FramesAndAFailureLeaveTheControlsInPlace", kScreenKeys, kOffTheTill, kOffTheTill},
    {"CustomerChatScreen", "run: ChatScreenTest.AClosedEmptyTicketOffersQuickRepliesAndANewConversation", kScreenKeys, kOffTheTill, kOffTheTill},
    {"CustomerProfileScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"CustomersScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"CustomizedLayoutScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"DailyOrdersScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"DevicePrinterSettingsScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"EditCategoryScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ExpenseBillsScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"GeneralSettingsScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"HomeScreen", kChoices, kDemoFocus, kGallery, kGallery},
    {"InstantAddScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"InventoryManagementScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ItemsScreen", "run: ItemsScreenTest.ACatalogueOnItsWayOrRefusedSaysSoAndNothingMovesWhenItArrives", kArrows, kGallery, kGallery},
    {"LanguageSelectionScreen", kPicks, kScreenKeys, kOffTheTill, kOffTheTill},
    {"LegalDocumentScreen", "n/a: a document and a back arrow; nothing on it changes", kScreenKeys, kOffTheTill, kOffTheTill},
    {"LiveDashboardInstructionScreen", "n/a: the steps read only and one button that leaves; nothing on it changes", kScreenKeys, kOffTheTill, kOffTheTill},
    {"LiveDashboardScreen", "run: LiveDashboardScreenTest.FinishMovesTheTicketToReady", kScreenKeys, kGallery, kGallery},
    {"LoginScreen", kForms, kScreenKeys, kGallery, kGallery},
    {"LowStockReportScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"LoyaltyScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ManageItemScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ManageSpaceScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ManageTableScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"MoreScreen", "run: MoreScreenTest.TheCustomerCountIsNotKnownUntilCountedAndTakesTheFetchedNumber", kScreenKeys, kGallery, kGallery},
    {"NotificationSettingsScreen", kForms, kScreenKeys, kGallery, kGallery},
    {"OffersScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"OnboardingScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"OnlineMenuSettingsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"PartyHallBookingDetailsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"PartyHallBookingScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"PartyHallListScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"PayrollDetailsScreen", "run: PayrollScreensTest.SteppingFromMonthToMonthLeavesTheControlsInPlace", kScreenKeys, kOffTheTill, kOffTheTill},
    {"PayrollScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"PermissionsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"PrinterSettingsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ReceiptScreen", kReceiptBar, kScreenKeys, kGallery, kGallery},
    {"ReceiptSettingsScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ReportsScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"ShopAdminScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ShopProfileScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"SignupScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"SplashScreen", "n/a: Get Started appears once the start is decided, and is its only control: nothing else on it to move", kScreenKeys, kGallery, kGallery},
    {"StaffManagementScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"StoreAttendanceScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"TableManagementScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"TodayScreen", kChoices, kScreenKeys, kGallery, kGallery},
    {"VariantEditScreen", kForms, kScreenKeys, kOffTheTill, kOffTheTill},
    {"WalletScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"WeighingMachineScreen", kChoices, kScreenKeys, kOffTheTill, kOffTheTill},
    {"ActivePrinterDialog", "n/a: the printer as it stood when opened; each button closes it", kKeysKept, kViews, kViews},
    {"AddCategoryDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"AppBottomSheet", kKit, kKeysKept, kKit, kKit},
    {"AppDialog", kKit, kKeysKept, kKit, kKit},
    {"BookingPopupDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"ChangePinDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"ClientFormDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"CreatePartyHallDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"CustomCalendarDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"CustomerCodeDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"DailySessionDialog", "n/a: a question with its three answers; nothing on it changes while open", kKeysKept, kViews, kViews},
    {"InWindowDialog", kKit, kKeysKept, kKit, kKit},
    {"InstantDiscountDialog", kReceiptBar, kKeysKept, kViews, kViews},
    {"ItemNotePopup", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"PinDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"PrintSetupDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"ReceiptBottomSheet", kCheckoutGeometry, kCheckoutKeys, kGallery, kGallery},
    {"RechargePortalDialog", "n/a: a link and its QR code; each button copies or shares the link and closes it", kDialogDriven, kViews, kViews},
    {"ReferenceImageViewer", "n/a: one picture and a close button; nothing on it changes", kDialogDriven, kViews, kViews},
    {"RefillDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"ResetPasswordDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"ScaleDeviceDialog", "run: WeighingMachineScreenTest.TheScanListsWhatItFindsAndCancelOrEscapeStopsItAndCloses", kDialogDriven, kDialogLooks, kDialogLooks},
    {"SettleCreditDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"SettleDueBillDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"SetupDialog", "n/a: its refusals pass over the window, not in it; the eye shows the typed text, nothing else changes", kKeysKept, kViews, kViews},
    {"StickyDialog", "run: AppDrawerTest.UpdateDialogsShowTheirStates", kKeysKept, kViews, kViews},
    {"SyncWaitDialog", "n/a: a wait with no control of its own", kKeysKept, kViews, kViews},
    {"TableSelectionSheet", "run: TableSelectionSheetTest.LoadingThenSpacesWithTheirTables", kKeysKept, kDialogLooks, kDialogLooks},
    {"TaskManagerDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"TaskManagerSettingsDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"TaxSelectionDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"ThermalReceiptPreviewDialog", "n/a: the paper's text as printed and a close button; nothing on it changes", kDialogDriven, kViews, kViews},
    {"TimePickerDialog", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"VoiceNotePlayerDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"WhatsAppSettingsDialog", kForms, kDialogDriven, kDialogLooks, kDialogLooks},
    {"core/platform/ui/desktop_share_service.cpp", kFileDialogGeometry, kFileDialogKeys, kFileDialogTargets, kFileDialogWords},
    {"core/platform/ui/image_picker.cpp", kFileDialogGeometry, kFileDialogKeys, kFileDialogTargets, kFileDialogWords},
    {"core/presentation/update_dialogs.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/auth/screens/signup_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/bills/dialogs/bill_edit_loader.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/bills/dialogs/day_close_dialogs.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/bills/screens/bills_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/bills/screens/daily_orders_filter_sheet.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/bills/screens/daily_orders_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/clients/dialogs/client_dialogs.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/counter/screens/counter_screen/after_sale.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/counter/screens/counter_screen/receipt_bottom_sheet.cpp", kQuestion, kCheckoutKeys, kGallery, kGallery},
    {"features/counter/widgets/cart_line_card.cpp", "run: CounterScreenTest.PickupTimeDateModifiersAndSession", kKeysKept, kViews, kViews},
    {"features/counter/widgets/counter_hold_buttons.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/counter/widgets/hold_order_card.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/counter/widgets/online_order_desk.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/counter/widgets/voice_order_sheet.cpp", "run: VoiceOrderSheetTest.ProblemsShowInTheBandAndAMissingKeyCanBeTyped", kKeysKept, kViews, kViews},
    {"features/customers/screens/customer_form_screen.cpp menus", kMenuGeometry, kMenuKeys, kMenus, kMenus},
    {"features/customers/screens/customers_screen.cpp", "n/a: a deletion's question, and a customer's dues read only whose one button closes the sheet; nothing on them changes", kKeysKept, kViews, kViews},
    {"features/expenses/screens/expense_bills_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/offers/screens/offers_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    // Its deletion question is measured with the kit's other questions.
    {"features/party_hall/dialogs/booking_details_dialog.cpp", "n/a: a booking's details read only, and the question of its deletion; nothing on them changes", kKeysKept, kViews, kViews},
    {"features/party_hall/dialogs/create_party_hall_dialog.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    // "Timing Unavailable" and "Fully Booked" are measured with the kit's other questions.
    {"features/party_hall/screens/party_hall_booking_screen.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/party_hall/screens/party_hall_list_screen.cpp", "n/a: a day's bookings read only; each entry's button and New Booking close the dialog; nothing on it changes", kKeysKept, kViews, kViews},
    {"features/party_hall/widgets/custom_calendar_dialog.cpp", "n/a: a day's booked times read only, and a message; nothing on them changes", kKeysKept, kViews, kViews},
    {"features/products/dialogs/item_pickers.cpp", "run: AddItemScreenTest.TheCategoryPickerShowsItsStatesAndANewCategoryIsChosen", kKeysKept, kViews, kViews},
    {"features/party_hall/screens/party_hall_list_screen.cpp menus", kMenuGeometry, kMenuKeys,
     "run: HallListsTest.ABookingsMenuReadsInTheShownLanguageAndEachEntryTakesAFinger", "run: HallListsTest.ABookingsMenuReadsInTheShownLanguageAndEachEntryTakesAFinger"},
    {"features/products/screens/add_item_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/products/screens/instant_add_screen.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/products/screens/inventory_management_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    // Its deletion question as the item and the variant editors ask it.
    {"features/products/screens/item_form_parts.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/products/screens/items_screen.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/products/screens/manage_item_screen.cpp", "n/a: a text to read and a close button; nothing on it changes", kKeysKept, kViews, kViews},
    {"features/products/screens/items_screen.cpp menus", kMenuGeometry, kMenuKeys, kMenus, kMenus},
    {"features/products/screens/variant_edit_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/products/widgets/quantity_selector_sheet.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    // Its three questions with whole words are also asked by ViewRulesTest.EachQuestionTheKitAsksReadsAndTakesAFinger.
    {"features/receipts/screens/receipt_screen/receipt_screen.cpp", kQuestion, kKeysKept, kViews, kViews},
    {"features/receipts/screens/receipt_screen/receipt_screen_balance.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/receipts/screens/receipt_screen/receipt_screen_share.cpp", "run: ReceiptShareTest.SmsAsksForTheNumberWhenTheBillHasNone", kKeysKept, kViews, kViews},
    {"features/reports/screens/reports_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/settings/screens/business_settings_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/settings/screens/general_settings_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/settings/screens/notification_settings_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/settings/screens/online_menu_settings_screen.cpp", "n/a: a table's QR code to download and two buttons that close it; nothing on it changes", kKeysKept, kViews, kViews},
    {"features/settings/screens/printer_settings_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/settings/widgets/test_print.cpp", "n/a: the printer's log lines read only and a close button; nothing on it changes", kKeysKept, kViews, kViews},
    {"features/shell/widgets/app_drawer.cpp", "n/a: the shop to pick (its row closes it), the unsent-data question, and the back office's token field whose buttons close it; nothing on them changes", kKeysKept, kViews, kViews},
    {"features/staff/screens/attendance_management_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/staff/screens/payroll_details_screen.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/staff/screens/payroll_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/staff/screens/staff_management_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
    {"features/table_management/screens/table_management_screen.cpp", "n/a: two cards, each opening its own screen; nothing on the sheet changes", kKeysKept, kViews, kViews},
    {"features/task_manager/dialogs/task_manager_dialog.cpp menus", kMenuGeometry, kMenuKeys, kMenus, kMenus},
    {"features/task_manager/dialogs/task_manager_dialog.cpp", kForms, kKeysKept, kDialogLooks, kDialogLooks},
    {"features/wallet/screens/wallet_dialogs.cpp", "n/a: a freeze question with fixed words, and a passbook read only with no control; nothing on them changes", kKeysKept, kViews, kViews},
    {"features/wallet/screens/wallet_screen.cpp", "n/a: a refund's question with a password field (its dots only) and two buttons that close it; nothing else on it changes", kKeysKept, kViews, kViews},
    {"features/weighing_scale/screens/weighing_machine_screen.cpp", kQuestion, kKeysKept, kKitQuestions, kKitQuestions},
};

TEST(ConformanceTableTest, EveryScreenAndDialogTheProgramOpensHasARow) {
  const Opened opened = openedBySources();
  ASSERT_GT(opened.things.size(), 100) << "the sources were not found at " << sourceRoot().toStdString();
  QSet<QString> rows;
  for (const Row& r : kRows) {
    const QString what = QString::fromLatin1(r.what);
    EXPECT_FALSE(rows.contains(what)) << "two rows for " << r.what;
    rows.insert(what);
    EXPECT_TRUE(opened.things.contains(what)) << "a row for what the program no longer opens: " << r.what;
  }
  for (auto it = opened.things.cbegin(); it != opened.things.cend(); ++it)
    EXPECT_TRUE(rows.contains(it.key())) << "no row for " << it.key().toStdString();
}

TEST(ConformanceTableTest, EveryCellRunsOrSaysWhyNot) {
  // The tests that exist, as "<Suite>.<Name>", read from the tests' sources.
  static const QRegularExpression declared(QStringLiteral(R"(TEST(?:_F|_P)?\((\w+),\s*(\w+)\))"));
  QSet<QString> tests;
  const QHash<QString, QString> files = filesUnder(QStringLiteral("tests"));
  for (const QString& text : files)
    for (auto m = declared.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      tests.insert(found.captured(1) + QLatin1Char('.') + found.captured(2));
    }
  const Opened opened = openedBySources();
  QStringList pending;
  for (const Row& r : kRows) {
    for (const char* cell : {r.geometry, r.keys, r.targets, r.language}) {
      const QString c = QString::fromLatin1(cell);
      if (c.startsWith(QLatin1String("run: "))) {
        // The test's name, then what it leaves out, if anything.
        EXPECT_TRUE(tests.contains(c.mid(5).section(QLatin1Char(' '), 0, 0))) << r.what << ": no test " << cell;
      } else if (c.startsWith(QLatin1String("pending: "))) {
        pending << QStringLiteral("%1: %2").arg(QString::fromLatin1(r.what), c);
      } else {
        EXPECT_TRUE(c.startsWith(QLatin1String("n/a: "))) << r.what << ": " << cell;
      }
    }
    // A dialog mended into the window leaves its "own window" cell behind;
    // one that is not drawn in the window cannot be said to keep the keys.
    const bool inWindow = opened.things.value(QString::fromLatin1(r.what), true);
    if (r.keys == kOwnWindow || r.keys == kFileDialogKeys) EXPECT_FALSE(inWindow) << r.what << " is drawn in the window now";
    if (r.keys == kKeysKept || r.keys == kDialogDriven) EXPECT_TRUE(inWindow) << r.what << " is a window of its own";
  }
  RecordProperty("pending", int(pending.size()));
}

// Dates a person reads are written by the shared formatter, one way per
// kind. A date format written anywhere else in the features is a second way
// to write a date, unless it is listed here with why.
TEST(ShownDatesTest, GoThroughTheSharedFormatter) {
  // toString(..."<format>"...) with a format that writes a day, a month or a year.
  static const QRegularExpression format(
      QStringLiteral(R"re(toString\([^;]*?QStringLiteral\("([dMyhHmsapAPzT ,.:/\-]*(?:yy|MM|dd)[dMyhHmsapAPzT ,.:/\-]*)"\))re"));
  // Formats that are stored, sent or used as keys, never shown.
  static const QRegularExpression stored(QStringLiteral(R"(^(yyyy-MM-dd|yyyy_MM_dd|yyyyMMdd|yyyy-MM)([T ]HH:mm(:ss(\.zzz)?)?)?$)"));
  // "file: format" -> why it is not the shared formatter's (yet).
  static const QHash<QString, QString> exceptions = {
      {"bills/export/bills_export.cpp: dd/MM/yyyy", "the export file's own column, read by spreadsheets"},
      {"bills/export/bills_export.cpp: dd MMM yyyy", "the export file's title"},
      {"bills/logic/bills_list.cpp: dd/MM/yyyy", "stored in a settlement row's tags, read back as written"},
      {"receipts/logic/receipt_text.cpp: dd-MM-yy, h:mm AP", "the paper's own layout"},
      {"receipts/logic/receipt_text.cpp: dd-MM-yy", "the paper's own layout"},
      {"receipts/logic/web_receipt.cpp: dd-MM-yy h:mm AP", "the web receipt's own layout"},
      {"receipts/logic/receipt_renderer.cpp: dd-MM-yy h:mm AP", "the paper's own layout"},
      {"receipts/logic/receipt_preview_model.cpp: dd-MM-yy h:mm AP", "the paper's own layout"},
      {"settings/providers/test_receipt.cpp: yyyy-MM-dd hh:mm:ss AP", "the test page's own layout"},
      {"checkout/logic/bill_record.cpp: dd-MM-yyyy", "the bill record's stored text"},
      {"checkout/logic/bill_record.cpp: dd MMM yyyy", "the bill record's stored text"},
      {"reports/logic/report_formats.cpp: MMM d", "a chart's axis, short by design"},
      {"staff/screens/payroll_screen.cpp: MMM yyyy", "a month, not a day"},
      {"party_hall/screens/party_hall_booking_screen.cpp: dd/MM/yyyy", "a form field's day, in the order the picker writes it"},
      {"party_hall/logic/quick_booking.cpp: MMM dd, yyyy", "the booking message sent to the customer"},
      {"bills/screens/daily_orders_screen.cpp: dd MMM yyyy, dddd", "the board's heading names the weekday too"},
  };
  QStringList elsewhere;
  QSet<QString> found;
  const QHash<QString, QString> files = filesUnder(QStringLiteral("src/features"));
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    for (auto m = format.globalMatch(it.value()); m.hasNext();) {
      const QString f = m.next().captured(1);
      if (stored.match(f).hasMatch()) continue;
      const QString key = it.key() + QStringLiteral(": ") + f;
      found.insert(key);
      if (!exceptions.contains(key)) elsewhere << key;
    }
  elsewhere.sort();
  EXPECT_EQ(elsewhere, QStringList()) << "dates written outside core/utils/shown_dates";
  for (auto it = exceptions.cbegin(); it != exceptions.cend(); ++it)
    EXPECT_TRUE(found.contains(it.key())) << "an exception nothing needs now: " << it.key().toStdString();
}

}  // namespace conformance
}  // namespace
}  // namespace tallimor
