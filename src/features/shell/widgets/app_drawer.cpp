/*
 * Builds the side menu as a scrolled column of rows and carries out what the rows do. The
 * constructor watches the providers the rows read, and a change makes rebuild() drop the whole
 * column and lay out a new one from the current state; the connection chip and the support icon
 * are updated in place instead. Rows that lead to a screen go through open(), which checks the
 * permission, closes the drawer and pushes the screen. Dialogs and messages hang on the navigator,
 * not on the drawer. Logging out and the web login wait on dialogs and the network, so they must
 * allow for the drawer being gone when they resume.
 */
#include "features/shell/widgets/app_drawer.h"

#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/connection_status.h"
#include "core/network/sync_service.h"
#include "core/platform/permission_requests.h"
#include "core/platform/preferences_store.h"
#include "core/platform/url_launcher.h"
#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/auto_update_service.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/routes.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/logout.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/live_dashboard_setup_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/products/screens/inventory_management_screen.h"
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/business_settings_screen.h"
#include "features/settings/screens/customized_layout_screen.h"
#include "features/settings/screens/general_settings_screen.h"
#include "features/settings/screens/permissions_screen.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/settings/screens/shop_admin_screen.h"
#include "features/settings/screens/shop_profile_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/staff/screens/staff_management_screen.h"
#include "features/support_chat/providers/chat_provider.h"
#include "features/support_chat/screens/customer_chat_screen.h"
#include "features/support_chat/widgets/pulsing_chat_icon.h"
#include "features/table_management/screens/table_management_screen.h"
#include "features/wallet/screens/wallet_screen.h"
#include "features/weighing_scale/screens/weighing_machine_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// These strings are both the choices offered and the values given to setLayout, and their order is
// the combo box's index order. Rewording one makes a value stored earlier unknown, and the box
// then shows the first.
const QStringList kGridOptions = {QStringLiteral("Auto"), QStringLiteral("3 Columns"), QStringLiteral("4 Columns"),
                                  QStringLiteral("5 Columns"), QStringLiteral("6 Columns")};
// Settings whose values are this shop's choice; the device keeps them across logouts.
const QString kWebOfficeKey = QStringLiteral("web_back_office_url");
const QString kWebOfficeDefault = QStringLiteral("https://office.tallimor.com");
const QString kFeedbackKey = QStringLiteral("web_feedback_url");
const QString kFeedbackDefault = QStringLiteral("https://tallimor.com/app/feedback");

// Lets the mouse through a label to the button it lies on, so the row reacts as one piece. Returns
// the same label, so it can wrap a new one inside a call.
QLabel* passive(QLabel* l) {
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QString chipStyle(const QString& colour) {
  return QStringLiteral("background: %1; color: white; border-radius: 8px; padding: 1px 8px; "
                        "font-size: 11px; font-weight: 700;")
      .arg(colour);
}

QLabel* chip(const QString& text, const QString& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("DrawerChip"));
  l->setStyleSheet(chipStyle(colour));
  return passive(l);
}

QStringList cameraPermission() { return {QStringLiteral("camera")}; }

// A token alone is not enough: with a token stored and demo mode on this is false, and loginRow()
// goes straight to the login page without the logout steps.
bool realShopSignedIn() {
  const auto prefs = PreferencesStore::instance();
  return !prefs->getString(QStringLiteral("shop_token"), QString()).isEmpty() &&
         !prefs->getBool(QStringLiteral("is_demo_mode"), false);
}

}  // namespace

// Keeps references to the container, the navigator and the host, so none of them may go before the
// drawer does. The scroll area has to exist before the first rebuild(), which takes its old
// content out of it.
AppDrawer::AppDrawer(ProviderContainer& ref, Navigator& nav, DrawerHost& host, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), host_(host) {
  setObjectName(QStringLiteral("DrawerPanel"));
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "QWidget#DrawerPanel { background: white; }"
      "QPushButton#DrawerRow { text-align: left; border: none; padding: 0; background: transparent; }"
      "QPushButton#DrawerRow:hover { background: #F3F3F3; }"
      "QLabel#DrawerSection { color: #616161; font-size: 12px; font-weight: 700; padding: 12px 16px 4px 16px; }"
      "QLabel#DrawerRowTitle { font-size: 14px; color: #212121; }"
      "QLabel#DrawerRowSubtitle { font-size: 11px; color: #777; }"
      "QFrame#DrawerDivider { background: #E6E6E6; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  // The full redraw, for state that can change which rows exist or what they say: the shop's name
  // and picture, the layout switches, the language, the printer count and the grid choice. Labels
  // are translated while a row is built, so a new language needs new rows.
  const auto redraw = [this] { rebuild(); };
  watch(ref_, shopProfileProvider, this, redraw);
  watch(ref_, layoutSettingsProvider, this, redraw);
  watch(ref_, languageProvider, this, redraw);
  watch(ref_, printerProvider, this, redraw);
  // Only the chip follows the connection: a rebuild would move the rows under the pointer.
  watch(ref_, connectionStatusProvider, this, [this] { showReach(); });
  watch(ref_, gridLayoutProvider, this, redraw);
  // Built afresh each time it opens: the account group starts folded.
  connect(&host_, &DrawerHost::drawerOpenChanged, this, [this](bool open) {
    if (!open) return;
    accountOpen_ = false;
    rebuild();
  });
  // The first build also sets content_, which row() and shownEntries() read without a null check.
  rebuild();
}

QString AppDrawer::t(const QString& label) const { return ref_.read(languageProvider).tr(label); }

// Finds a row by its untranslated label, kept in the "entry" property, so the lookup works in
// whatever language the drawer shows. isHidden looks at the row itself and not at its parents, so
// a closed drawer does not by itself rule a row out. Null when no row matches, as for "Logout"
// while the account group is folded.
QWidget* AppDrawer::row(const QString& entry) const {
  for (auto* w : content_->findChildren<QWidget*>(QStringLiteral("DrawerRow")))
    if (w->property("entry").toString() == entry && !w->isHidden()) return w;
  return nullptr;
}

QStringList AppDrawer::shownEntries() const {
  QStringList out;
  for (auto* w : content_->findChildren<QWidget*>(QStringLiteral("DrawerRow")))
    if (!w->isHidden()) out << w->property("entry").toString();
  return out;
}

// --- building ---------------------------------------------------------------

void AppDrawer::showReach() {
  // Null while rebuild() is between dropping the old chip and making the new one.
  if (!reach_) return;
  // Just the offline state reads OFFLINE; whatever else the provider reports is shown as ONLINE.
  const bool offline = ref_.read(connectionStatusProvider).state() == ConnectionDotStatus::offline;
  reach_->setText(offline ? QStringLiteral("OFFLINE") : QStringLiteral("ONLINE"));
  reach_->setStyleSheet(chipStyle(offline ? QStringLiteral("#616161") : QStringLiteral("#2E7D32")));
}

// Replaces the whole column. takeWidget hands the old content back to the caller, so it must be
// deleted here, and deleteLater puts that off until the handler that led here has returned. The
// new column is filled first and given to the scroll area last, which then owns it.
void AppDrawer::rebuild() {
  // Rows may be rebuilt from inside their own click: the old ones go later.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("DrawerContent"));
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 12);
  col->setSpacing(0);
  // Both point into the content just dropped. Cleared now, they cannot be used for widgets that
  // are about to be deleted.
  grid_ = nullptr;
  reach_ = nullptr;
  // One copy serves the whole build, so the optional rows all follow the same settings. A row that
  // is switched off is not made at all, rather than hidden.
  const LayoutSettingsModel layout = ref_.read(layoutSettingsProvider).state();

  buildHeader(col);
  addDivider(col);
  // The one row that stays in the drawer: it flips the fold and rebuilds. The rebuild is queued so
  // that it runs after the click has been dealt with, not in the middle of it. The arrow points up
  // while the group is open.
  auto* group = addRow(col, QStringLiteral("Account & Access"), {}, [this] {
    accountOpen_ = !accountOpen_;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  }, {}, passive(new QLabel(accountOpen_ ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"))));
  group->setProperty("group", true);
  if (accountOpen_) {
    addRow(col, QStringLiteral("All Restaurants"), {}, [this] { selectRestaurant(); });
    addRow(col, QStringLiteral("Login"), {}, [this] { loginRow(); });
    addRow(col, QStringLiteral("Logout"), {}, [this] { logout(); }, {}, nullptr, true);
  }

  addSection(col, t(QStringLiteral("Management")));
  // Screens still being built elsewhere open as named placeholders until linked.
  addRow(col, QStringLiteral("Show Bills"), QStringLiteral("show_bills"),
         [this] { open(QStringLiteral("show_bills"), [this](Navigator& n) { return new BillsScreen(ref_, n); }); });
  if (layout.enableExpenses)
    addRow(col, QStringLiteral("Expense Bills"), QStringLiteral("expenses"),
           [this] { open(QStringLiteral("expenses"), [this](Navigator& n) { return new ExpenseBillsScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Credit Settlement"), QStringLiteral("credit_settlement"),
         [this] { open(QStringLiteral("credit_settlement"), [this](Navigator& n) { return new CashFlowScreen(ref_, n); }); });
  if (layout.enableCustomerWallet)
    addRow(col, QStringLiteral("Customer Wallet"), {},
           [this] { open({}, [this](Navigator& n) { return new WalletScreen(ref_, n); }); });
  // Either switch is enough. With tables on and the party hall off, both this row and "Tables"
  // below are shown.
  if (layout.enablePartyHall || layout.enableTables)
    addRow(col, QStringLiteral("Hall/ table Booking details"), QStringLiteral("party_hall"), [this] {
      open(QStringLiteral("party_hall"), [this](Navigator& n) { return new PartyHallBookingDetailsScreen(ref_, n); });
    });
  addRow(col, QStringLiteral("Inventory Management"), QStringLiteral("inventory"),
         [this] { open(QStringLiteral("inventory"), [this](Navigator& n) { return new InventoryManagementScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Staff Management"), QStringLiteral("staff_management"),
         [this] { open(QStringLiteral("staff_management"), [this](Navigator& n) { return new StaffManagementScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Shop Admin"), {}, [this] {
    open({}, [this](Navigator& n) { return new ShopAdminScreen(ref_, n); });
  });
  if (layout.enableTables)
    addRow(col, QStringLiteral("Tables"), QStringLiteral("table_booking"),
           [this] { open(QStringLiteral("table_booking"), [this](Navigator& n) { return new TableManagementScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Web Back Office"), QStringLiteral("web_back_office"), [this] { webBackOffice(); });
  auto* support = new QWidget;
  auto* supportRow = new QHBoxLayout(support);
  supportRow->setContentsMargins(0, 0, 0, 0);
  auto* chatIcon = new PulsingChatIcon(QStringLiteral("\U0001F3A7"), QColor(0x2E, 0x7D, 0x32), support);
  chatIcon->setObjectName(QStringLiteral("SupportChatIcon"));
  auto& chat = ref_.read(chatProvider);
  auto showUnread = [chatIcon, &chat] { chatIcon->setUnread(chat.state().hasUnread, chat.state().unreadCount); };
  // The icon is the connection's context, so the connection ends when a rebuild deletes the icon,
  // and rebuilds do not pile up handlers on the long-lived chat notifier. The signal tells of
  // later changes only, hence the direct call that follows for the present count.
  connect(&chat, &StateNotifierBase::changed, chatIcon, showUnread);
  showUnread();
  supportRow->addWidget(chatIcon);
  // Made blank and then filled by showReach(), so the wording and colours of the two states are
  // kept in one place.
  reach_ = chip({}, {}, support);
  reach_->setObjectName(QStringLiteral("ConnectionChip"));
  showReach();
  supportRow->addWidget(reach_);
  // Covers the icon and the chip inside as well, so a click on either still counts as a click on
  // the row.
  support->setAttribute(Qt::WA_TransparentForMouseEvents);
  addRow(col, QStringLiteral("Live Support 24/7"), {},
         [this] { open({}, [this](Navigator& n) { return new CustomerChatScreen(ref_, n); }); }, {}, support);
  if (layout.enableLiveDashboard)
    addRow(col, QStringLiteral("Live Dashboard"), {},
           [this] { open({}, [this](Navigator& n) { return new LiveDashboardInstructionScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Feedback"), {}, [this] { feedback(); });
  addDivider(col);

  addSection(col, t(QStringLiteral("Other apps")));
  auto* gridBox = new QWidget;
  auto* gridRow = new QVBoxLayout(gridBox);
  gridRow->setContentsMargins(16, 0, 16, 8);
  gridRow->addWidget(new QLabel(QStringLiteral("Item screen layout")));
  grid_ = new QComboBox(gridBox);
  grid_->setObjectName(QStringLiteral("GridLayoutChoice"));
  // The box shows what shownText makes of an option, which need not be the stored string. The pick
  // is therefore mapped back by index, never by the text on screen.
  for (const QString& option : kGridOptions) grid_->addItem(shownText(option));
  const QString stored = ref_.read(gridLayoutProvider).state();
  // indexOf gives -1 for a value not in the list, and qMax turns that into 0: "4 Columns" selects
  // index 2, while "7 Columns" selects "Auto".
  grid_->setCurrentIndex(qMax(0, int(kGridOptions.indexOf(stored))));
  // Only a person's pick is stored; showing "Auto" for an unknown value is not.
  connect(grid_, &QComboBox::activated, this, [this](int index) {
    // Storing the pick changes a watched provider, so it can lead to a rebuild that drops this
    // very combo box while its signal is being handled. The deferred delete in rebuild() is what
    // allows that.
    ref_.read(gridLayoutProvider).setLayout(kGridOptions.value(index, kGridOptions.first()));
  });
  gridRow->addWidget(grid_);
  col->addWidget(gridBox);
  addDivider(col);

  addSection(col, t(QStringLiteral("Settings")));
  // Every settings screen is reached from here: a record the back end refused
  // for good waits here, above them, for a person to send it again or let it go.
  auto* refused = new NotDeliveredPanel(
      {kSettingsNotDeliveredQueue}, [this](const QString&, const QString& key) { return sendSettingsAgain(ref_, key); });
  refused->setObjectName(QStringLiteral("SettingsNotDelivered"));
  // Both callbacks ignore the queue name, since the panel is given a single queue. Adding a second
  // queue above means telling them apart here.
  refused->setLetGo([this](const QString&, const QString& key) { return letSettingsGo(ref_, key); });
  col->addWidget(refused);
  addRow(col, QStringLiteral("Language - English"), {},
         [this] { open({}, routes::languageSelection(ref_, false)); });
  if (layout.enableWeighingMachine)
    addRow(col, QStringLiteral("Weighing Machine"), {},
           [this] { open({}, [this](Navigator& n) { return new WeighingMachineScreen(ref_, n); }); }, {},
           chip(QStringLiteral("NEW"), QStringLiteral("#E51D34"), nullptr));
  addRow(col, QStringLiteral("Receipt Settings"), {},
         [this] { open({}, [this](Navigator& n) { return new ReceiptSettingsScreen(ref_, n); }); });
  addRow(col, QStringLiteral("Business Settings"), QStringLiteral("business_settings"), [this] {
    open(QStringLiteral("business_settings"), [this](Navigator& n) { return new BusinessSettingsScreen(ref_, n); });
  });
  const QString preset = layout.presetMode;
  addRow(col, QStringLiteral("Customized Layout"), {},
         [this] { open({}, [this](Navigator& n) { return new CustomizedLayoutScreen(ref_, n); }); },
         preset == QLatin1String("B2B")   ? QStringLiteral("B2B Mode Active")
         : preset == QLatin1String("B2C") ? QStringLiteral("B2C Mode Active")
                                          : QStringLiteral("Custom Layout"));
  addRow(col, QStringLiteral("General settings"), QStringLiteral("general_settings"), [this] {
    open(QStringLiteral("general_settings"), [this](Navigator& n) { return new GeneralSettingsScreen(ref_, n); });
  });
  addRow(col, QStringLiteral("Roles & Permissions"), {},
         [this] { open({}, [this](Navigator& n) { return new PermissionsScreen(ref_, n); }); });
  // The printers found, as a number; nothing when there are none.
  auto* badge = new CountBadge(CountBadge::Tone::Red, 99);
  badge->setObjectName(QStringLiteral("PrinterCountBadge"));
  // Read once per build; the watch on the printer provider redraws the drawer when the list
  // changes.
  badge->setCount(int(ref_.read(printerProvider).state().devices.size()));
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  addRow(col, QStringLiteral("Printer Setup"), QStringLiteral("printer_settings"),
         [this] {
           open(QStringLiteral("printer_settings"),
                [this](Navigator& n) { return new PrinterSettingsScreen(ref_, n); });
         },
         {}, badge);
  addDivider(col);
  addRow(col, QStringLiteral("App Update"), {}, [this] {
         // The navigator outlives the drawer, so the update dialogs stay.
         QPointer<Navigator> nav(&nav_);
         host_.closeDrawer();
         AutoUpdateService::instance().checkManualUpdate(nav);
       },
       AppRelease::label(), chip(QStringLiteral("Check"), QStringLiteral("#1565C0"), nullptr));
  addRow(col, QStringLiteral("Troubleshooting"), {}, [this] {
         QPointer<Navigator> nav(&nav_);
         host_.closeDrawer();
         AutoUpdateService::instance().runTroubleshooting(nav);
       },
       t(QStringLiteral("Clear background & Safe restart")));
  addDivider(col);
  col->addStretch(1);

  scroll_->setWidget(content_);
}

// Tells three states of the profile apart: loading shows a busy bar and "Loading...", data shows
// the shop's picture and name, and neither (a failed load, say) shows the placeholder and "My
// Shop". The picture is a button in all three and opens the shop profile without a permission key.
void AppDrawer::buildHeader(QVBoxLayout* col) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("DrawerHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 16, 16, 12);
  const auto& profile = ref_.read(shopProfileProvider).state();
  auto* picture = new QPushButton(header);
  picture->setObjectName(QStringLiteral("DrawerShopPicture"));
  picture->setFixedSize(48, 48);
  picture->setFlat(true);
  auto* pictureLayout = new QVBoxLayout(picture);
  pictureLayout->setContentsMargins(0, 0, 0, 0);
  if (profile.isLoading()) {
    auto* busy = new QProgressBar(picture);
    // A range of 0 to 0 makes the bar a moving busy sign instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureLayout->addWidget(busy);
  } else {
    const QString path = profile.hasData() ? profile.value().profileImage : QString();
    auto* placeholder = passive(new QLabel(QStringLiteral("\U0001F5BC")));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setStyleSheet(QStringLiteral("font-size: 26px; background: #EEE; border-radius: 8px;"));
    QWidget* image = path.isEmpty() ? placeholder : ApiConstants::buildImageWidget(path, placeholder, picture);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureLayout->addWidget(image);
  }
  connect(picture, &QPushButton::clicked, this, [this] {
    open({}, [this](Navigator& n) { return new ShopProfileScreen(ref_, n); });
  });
  row->addWidget(picture);
  QString name = QStringLiteral("Loading...");
  if (!profile.isLoading()) {
    name = profile.hasData() ? profile.value().name.trimmed() : QString();
    // The name is trimmed first, so one made of spaces alone also ends up as "My Shop".
    if (name.isEmpty()) name = QStringLiteral("My Shop");
  }
  auto* title = new QLabel(name, header);
  title->setObjectName(QStringLiteral("DrawerShopName"));
  // QLabel guesses the format by default, and a shop name that looks like markup would be rendered
  // as rich text. The other labels that show shop data do the same.
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
  row->addWidget(title, 1);
  col->addWidget(header);
}

// Makes one clickable row and adds it to the column. The entry is both the row's identity and the
// label to translate, so callers pass it untranslated; the subtitle is shown as given. The key is
// only recorded as a property: the check itself happens in the action, so a new guarded row must
// name its key here and again in open(). The trailing widget may come without a parent, as the
// row's layout adopts it. The row is returned for callers that want to mark it further.
QWidget* AppDrawer::addRow(QVBoxLayout* col, const QString& entry, const QString& key, std::function<void()> action,
                           const QString& subtitle, QWidget* trailing, bool danger) {
  auto* b = new QPushButton;
  b->setObjectName(QStringLiteral("DrawerRow"));
  b->setProperty("entry", entry);
  b->setProperty("permission", key);
  b->setCursor(Qt::PointingHandCursor);
  // A click on a row leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  auto* row = new QHBoxLayout(b);
  row->setContentsMargins(16, 8, 16, 8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  // "Live Support 24/7" and "Live Dashboard" are not in the translation table.
  auto* title = passive(new QLabel(t(entry)));
  title->setObjectName(QStringLiteral("DrawerRowTitle"));
  title->setTextFormat(Qt::PlainText);
  if (danger) title->setStyleSheet(QStringLiteral("color: #E51D34; font-weight: 600;"));
  texts->addWidget(title);
  if (!subtitle.isEmpty()) {
    auto* sub = passive(new QLabel(subtitle));
    sub->setObjectName(QStringLiteral("DrawerRowSubtitle"));
    texts->addWidget(sub);
  }
  row->addLayout(texts, 1);
  if (trailing) row->addWidget(trailing);
  // A push button works out its size from its own text and icon, not from a layout placed inside
  // it. Without a minimum height the row would be too low for its labels, the more so with a
  // second line.
  b->setMinimumHeight(subtitle.isEmpty() ? 42 : 52);
  connect(b, &QPushButton::clicked, this, std::move(action));
  col->addWidget(b);
  return b;
}

// Shows the title as it is given, so callers translate it first, unlike addRow(), which does so
// itself.
void AppDrawer::addSection(QVBoxLayout* col, const QString& title) {
  auto* l = new QLabel(title);
  l->setObjectName(QStringLiteral("DrawerSection"));
  col->addWidget(l);
}

void AppDrawer::addDivider(QVBoxLayout* col) {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("DrawerDivider"));
  line->setFixedHeight(1);
  col->addWidget(line);
}

// --- actions ----------------------------------------------------------------

void AppDrawer::open(const QString& key, std::function<QWidget*(Navigator&)> screen) {
  // An empty key means the screen is open to everyone. When the permission is refused, the drawer
  // stays open and nothing is pushed; refusalSnack is given the navigator to report on. The check
  // comes first so that a refused click changes nothing else.
  if (!key.isEmpty() && !checkPermission(ref_, key, refusalSnack(&nav_))) return;
  host_.closeDrawer();
  nav_.push(screen);
}

// Offers the signed-in shop as the one entry, or a line of text when no profile is loaded.
// Choosing it writes the shop's name into the receipt settings and closes the dialog. The work is
// done in the click handler, so the dialog's result is not looked at.
void AppDrawer::selectRestaurant() {
  host_.closeDrawer();
  auto* d = new AppDialog(&nav_, QStringLiteral("Select Restaurant"));
  d->setObjectName(QStringLiteral("SelectRestaurantDialog"));
  auto* body = new QWidget(d);
  body->setFixedHeight(300);
  auto* col = new QVBoxLayout(body);
  const auto& profile = ref_.read(shopProfileProvider).state();
  if (profile.hasData()) {
    auto* shop = new QPushButton(body);
    shop->setObjectName(QStringLiteral("RestaurantRow"));
    shop->setFlat(true);
    auto* row = new QHBoxLayout(shop);
    row->addWidget(passive(new QLabel(QStringLiteral("\U0001F3EA"))));
    auto* texts = new QVBoxLayout;
    auto* name = passive(new QLabel(profile.value().name));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(name);
    auto* mail = passive(new QLabel(profile.value().email));
    mail->setTextFormat(Qt::PlainText);
    texts->addWidget(mail);
    row->addLayout(texts, 1);
    shop->setMinimumHeight(56);
    // Copied for the handler, because the profile reference belongs to the provider and may hold
    // other data by the time of the click.
    const QString shopName = profile.value().name;
    connect(shop, &QPushButton::clicked, d, [this, d, shopName] {
      auto& receipts = ref_.read(receiptSettingsProvider);
      receipts.saveSettings(receipts.state().copyWith(shopName));
      d->done(1);
    });
    col->addWidget(shop);
  } else {
    col->addWidget(new QLabel(QStringLiteral("No restaurants saved.")));
  }
  col->addStretch(1);
  d->setBody(body);
  d->addButton(QStringLiteral("Close"), 0);
  openAndWait(d);
}

// With a real shop signed in this becomes a logout, which ends on the login page by itself, so
// nothing is pushed here. Without a token, or in demo mode, the login page is pushed on top of the
// current screen.
void AppDrawer::loginRow() {
  // Another shop's sign-in must not start on top of this one's unsent data.
  if (realShopSignedIn()) {
    logout();
    return;
  }
  host_.closeDrawer();
  nav_.push(routes::login(ref_));
}

// Runs as a coroutine across dialogs and network calls, during which the drawer may be deleted.
// The navigator and the container are therefore copied to local pointers, and self is tested after
// each wait before a member is touched. loggingOut_ makes a second click do nothing while the
// first is still under way, so each way out that leaves the shop signed in has to clear it.
QCoro::Task<void> AppDrawer::logout() {
  if (loggingOut_) co_return;
  loggingOut_ = true;
  QPointer<AppDrawer> self(this);
  Navigator* nav = &nav_;
  ProviderContainer* ref = &ref_;
  // Counts afresh on each pass, and leaves the loop when nothing is unsent or the person chooses
  // to go on regardless. With 5 records waiting and a sync that sends 3, the dialog comes back
  // listing 2; once the count is 0, logout goes ahead without asking.
  for (;;) {
    const UnsentCounts counts = logout::countUnsent(*ref);
    if (counts.total() == 0) break;
    if (self) host_.closeDrawer();
    QStringList lines;
    for (const FilledText& line : counts.lines()) lines << shownText(line.pattern, line.args);
    auto* d = new AppDialog(nav, QStringLiteral("Unsent data on this till"),
                            shownText(QStringLiteral("These have not reached the back end yet. Logging out now leaves "
                                                     "them behind on this computer, and the next shop that signs in "
                                                     "here will not send them:\n\n%1"),
                                      {lines.join(QLatin1Char('\n'))}));
    d->setObjectName(QStringLiteral("LogoutWarningDialog"));
    d->addButton(QStringLiteral("Cancel"), 0);
    d->addButton(QStringLiteral("Log out anyway"), 2);
    d->addButton(QStringLiteral("Sync now"), 1, true);
    const int choice = co_await openAndWait(d);
    if (!self) co_return;
    if (choice == 1) {
      // Sends the offline data and then the held orders still owed. Neither outcome is examined
      // here: the next count shows what is left.
      co_await ref->read(syncServiceProvider).syncAllOfflineData();
      if (!self) co_return;
      co_await ref->read(holdOrderProvider).flushOwed();
      if (!self) co_return;
      continue;
    }
    // Takes in Cancel and any other way of closing the dialog, so dismissing it never logs out.
    if (choice != 2) {
      loggingOut_ = false;
      co_return;
    }
    // Has to succeed before the logout itself. If the unsent records cannot be put aside, the shop
    // stays signed in and its data stays where it is.
    if (const auto error = logout::setAsideUnsent(*ref)) {
      SnackBar::show(nav, QStringLiteral("Could not keep the unsent bills aside, so you are still logged in: ") + *error,
                     SnackBar::Kind::Error, 5000);
      loggingOut_ = false;
      co_return;
    }
    break;
  }
  const std::optional<QString> error = co_await logout::performLogout(*ref);
  if (error) {
    SnackBar::show(nav, QStringLiteral("Could not log out: ") + *error, SnackBar::Kind::Error, 5000);
    // Only the flag needs the drawer; the message above goes through the navigator and is shown
    // either way.
    if (self) loggingOut_ = false;
    co_return;
  }
  SnackBar::show(nav, QStringLiteral("Logged out"), SnackBar::Kind::Info, 3000);
  if (self) host_.closeDrawer();
  // The home screen (and this drawer) go; there is no way back to them.
  nav->setRoot(routes::login(*ref));
}

void AppDrawer::webBackOffice() {
  // Checks the permission itself, since this row opens a dialog and so does not pass through
  // open().
  if (!checkPermission(ref_, QStringLiteral("web_back_office"), refusalSnack(&nav_))) return;
  host_.closeDrawer();
  auto* d = new AppDialog(&nav_, QStringLiteral("Web Back Office Login"));
  d->setObjectName(QStringLiteral("WebBackOfficeDialog"));
  auto* body = new QWidget(d);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  const QString address = PreferencesStore::instance()->getString(kWebOfficeKey, kWebOfficeDefault);
  auto* steps = new QLabel(body);
  setShownText(steps,
               QStringLiteral("Steps:\n1. Open %1 on a computer.\n2. Scan the QR code displayed there.\n"
                              "3. Manage your inventory, import Excel, and view reports."),
               {address});
  steps->setTextFormat(Qt::PlainText);
  steps->setWordWrap(true);
  col->addWidget(steps);
  auto* scan = new AppButton(QStringLiteral("\U0001F4F7 Scan QR Code"), AppButton::Variant::Primary, body);
  scan->setObjectName(QStringLiteral("ScanQrButton"));
  col->addWidget(scan);
  auto* orLine = new QLabel(QStringLiteral("OR (If testing on PC without camera)"), body);
  orLine->setAlignment(Qt::AlignCenter);
  col->addWidget(orLine);
  auto* field = new QLineEdit(body);
  field->setObjectName(QStringLiteral("SessionTokenField"));
  field->setPlaceholderText(QStringLiteral("Paste Session Token"));
  col->addWidget(field);
  auto* withToken = new AppButton(QStringLiteral("Login with Token"), AppButton::Variant::Secondary, body);
  withToken->setObjectName(QStringLiteral("LoginWithTokenButton"));
  col->addWidget(withToken);
  d->setBody(body);
  d->addButton(QStringLiteral("Close"), QDialog::Rejected);
  // The dialog's results are 2 for the scanner, 1 for a pasted token and Rejected for Close; the
  // coroutine below branches on them. With the field empty, the token button does nothing and the
  // dialog stays.
  connect(scan, &QPushButton::clicked, d, [d] { d->done(2); });
  connect(withToken, &QPushButton::clicked, d, [d, field] {
    if (!field->text().isEmpty()) d->done(1);
  });

  // Captures nothing on purpose: captures live in the lambda object, which is gone once
  // webBackOffice() returns, while the coroutine is still waiting. Parameters are copied into the
  // coroutine's own frame and last as long as it does.
  auto run = [](QPointer<AppDrawer> self, AppDialog* dialog, QPointer<QLineEdit> tokenField, Navigator* nav)
      -> QCoro::Task<void> {
    QString typed;
    // Takes the text at the moment the dialog finishes, because the field may already be deleted
    // when the wait below returns. The string lives in the coroutine's frame, so the reference to
    // it holds while the dialog is open.
    QObject::connect(dialog, &QDialog::finished, tokenField, [&typed, tokenField] { typed = tokenField->text(); });
    const int choice = co_await openAndWait(dialog);
    if (!self) co_return;
    if (choice == 1) {
      co_await self->approveWebSession(typed);
      co_return;
    }
    if (choice != 2) co_return;
    // This desktop asks no one for the camera; where a platform does, it
    // answers here.
    co_await PermissionRequests::request(cameraPermission());
    if (!self) co_return;
    const QVariant result =
        co_await nav->pushForResult([](Navigator& n) { return new CustomBarcodeScannerPage(n); });
    // An invalid result means that the page was left without one. Blank codes and the scanner's
    // own cancel value are dropped as well, so neither is sent as a token.
    if (!self || !result.isValid()) co_return;
    const QString code = result.toString();
    if (code.trimmed().isEmpty() || code == CustomBarcodeScannerPage::kCancelled) co_return;
    co_await self->approveWebSession(code);
  };
  run(QPointer<AppDrawer>(this), d, QPointer<QLineEdit>(field), &nav_);
}

// The token comes by value because the coroutine goes on after its caller's string may be gone.
// The navigator pointer and the client are fetched before the request, and no member is used after
// it, so the answer can be reported even when the drawer has been deleted meanwhile.
QCoro::Task<void> AppDrawer::approveWebSession(QString token) {
  // A pasted token often carries a stray space or line end.
  token = token.trimmed();
  if (token.isEmpty()) co_return;
  QPointer<Navigator> nav(&nav_);
  auto client = ref_.readShared(apiClientProvider);
  QJsonObject body;
  body.insert(QStringLiteral("token"), token);
  try {
    const ApiResponse answer = co_await client->post(QStringLiteral("/api/web-auth/session/approve"), body);
    if (nav && answer.statusCode == 200)
      SnackBar::show(nav, QStringLiteral("Web Login Successful!"), SnackBar::Kind::Success, 3000);
  } catch (const ApiException& e) {
    // Prefers the error text carried by the answer and falls back to the exception's message when
    // there is none.
    const QString why = e.errorText().isEmpty() ? e.message : e.errorText();
    if (nav) SnackBar::show(nav, QStringLiteral("Failed: ") + why, SnackBar::Kind::Error, 4000);
  } catch (const std::exception& e) {
    if (nav) SnackBar::show(nav, QStringLiteral("Failed: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
}

void AppDrawer::feedback() {
  host_.closeDrawer();
  // A link stored on the device wins over the built-in one. The drawer is closed by now, so a
  // failure to open it is reported on the navigator.
  const QUrl link(PreferencesStore::instance()->getString(kFeedbackKey, kFeedbackDefault));
  if (!UrlLauncher::instance().open(link))
    SnackBar::show(&nav_, QStringLiteral("Could not open feedback link"), SnackBar::Kind::Error, 3000);
}

}  // namespace tallimor
