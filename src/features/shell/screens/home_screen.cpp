#include "features/shell/screens/home_screen.h"

#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/media/barcode_scanner.h"
#include "core/platform/media/click_sound.h"
#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/auto_update_service.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/utils/responsive.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/page_slider.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/cash/widgets/calculator_dialog.h"
#include "features/counter/models/cart_item.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/counter/screens/counter_screen.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/counter/services/scan_line.h"
#include "features/orders/providers/orders_provider.h"
#include "features/printing/widgets/printer_status_bar.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/items_screen.h"
#include "features/reports/screens/reports_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/shell_links.h"
#include "features/shell/screens/split_pos_view.h"
#include "features/shell/widgets/app_drawer.h"
#include "features/support_chat/providers/chat_provider.h"
#include "features/support_chat/screens/customer_chat_screen.h"
#include "features/support_chat/widgets/pulsing_chat_icon.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace tallimor {
namespace {

struct PageInfo {
  const char* label;
  const char* permission;  // empty: open to every role
  const char* icon;
};
const PageInfo kPages[] = {
    {"Reports", "reports", "\U0001F4CA"},
    {"Today", "today_collection", "\U0001F3F7"},
    {"Counter", "pos_billing", "\U0001F5A5"},
    {"Items", "inventory", "\u2630"},
    {"More", "", "\u25A6"},
};

constexpr int kBarRowHeight = 55;
constexpr int kHintHeight = 16;

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
bool isTab(const QKeyEvent* e) { return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab; }

// The character a key press types, as the scan buffer takes it: control
// characters (Tab, Backspace, Escape) type nothing.
QString typedText(const QKeyEvent* e) {
  const QString t = e->text();
  for (const QChar c : t) {
    if (!c.isPrint()) return {};
  }
  return t;
}

bool isTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || w->inherits("QAbstractSpinBox") || w->inherits("QComboBox");
}

QToolButton* toolButton(const QString& glyph, const QString& tip, const char* name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  // A finger's width each way, as every target on the till.
  b->setMinimumSize(40, 40);
  b->setObjectName(QString::fromLatin1(name));
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

HomeScreen::HomeScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), wedge_(Clock::instance().monotonicMs()) {
  setObjectName(QStringLiteral("HomeScreen"));
  setFocusPolicy(Qt::StrongFocus);

  // A role that may not bill starts where it may look instead of on a page
  // that would only refuse it.
  if (!pagePermitted(currentPage(), false)) ref_.read(bottomNavIndexProvider).setState(firstPermittedPage());

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  drawerHost_ = new DrawerHost(this);
  auto* column = new QWidget;
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Jobs the printer did not take stay in sight above everything else.
  col->addWidget(new PrinterStatusBar(ref_, column));
  bar_ = new AppBar(column);
  bar_->setFixedHeight(kBarRowHeight);
  buildAppBar();
  col->addWidget(bar_);
  // Held changes are not lost, but nothing reaches the back end until someone
  // signs in again: a person has to know.
  signInNote_ = new QLabel(kSignInNeededText, column);
  signInNote_->setObjectName(QStringLiteral("SignInNeededNote"));
  signInNote_->setWordWrap(true);
  signInNote_->setContentsMargins(12, 6, 12, 6);
  signInNote_->setStyleSheet(QStringLiteral("background:#FEF3C7;color:#92400E;font-weight:600;"));
  signInNote_->setVisible(ref_.read(signInNeededProvider).state());
  col->addWidget(signInNote_);
  searchRow_ = new QWidget(column);
  searchRow_->setObjectName(QStringLiteral("SearchRow"));
  searchRow_->setFixedHeight(kBarRowHeight + kHintHeight);
  auto* searchColumn = new QVBoxLayout(searchRow_);
  searchColumn->setContentsMargins(12, 4, 12, 2);
  searchColumn->setSpacing(0);
  auto* sr = new QHBoxLayout;
  searchColumn->addLayout(sr);
  search_ = new QLineEdit(searchRow_);
  search_->setObjectName(QStringLiteral("HomeSearch"));
  // The magnifier only says what the field is for: a picture inside it, not
  // a button (an action there would be one, and too small to hit).
  auto* magnifier = new QLabel(QStringLiteral("\U0001F50D"), search_);
  magnifier->setObjectName(QStringLiteral("SearchMagnifier"));
  magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* inside = new QHBoxLayout(search_);
  inside->setContentsMargins(10, 0, 0, 0);
  inside->addWidget(magnifier);
  inside->addStretch();
  search_->setTextMargins(22, 0, 0, 0);
  addClearButton(search_);
  camera_ = toolButton(QStringLiteral("\U0001F4F7"), QStringLiteral("Scan barcode"), "CameraButton", searchRow_);
  camera_->setFixedSize(44, 40);
  sr->addWidget(search_, 1);
  sr->addWidget(camera_);
  // The keys of the search are not discoverable otherwise.
  auto* hint = new QLabel(kSearchKeysHint, searchRow_);
  hint->setObjectName(QStringLiteral("SearchKeysHint"));
  hint->setFixedHeight(kHintHeight);
  hint->setStyleSheet(QStringLiteral("color: #616161; font-size: 11px;"));
  searchColumn->addWidget(hint);
  col->addWidget(searchRow_);
  pages_ = new PageSlider(column);
  for (int i = 0; i < 5; ++i) pages_->addPage(new QWidget);
  col->addWidget(pages_, 1);
  buildBottomNav();
  col->addWidget(bottomNav_);
  drawerHost_->setContent(column);
  drawerHost_->setDrawer(new AppDrawer(ref_, nav_, *drawerHost_));
  outer->addWidget(drawerHost_, 1);
  rightPanel_ = new LiveDashboardScreen(ref_, this);
  rightPanel_->setObjectName(QStringLiteral("RightDashboardPanel"));
  outer->addWidget(rightPanel_);
  installCalculatorOverlay(ref_, this);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    ref_.read(itemSearchQueryProvider).setState(text);
    ref_.read(itemSelectedIndexProvider).setState(-1);
  });
  connect(search_, &QLineEdit::returnPressed, this, &HomeScreen::submitSearch);
  connect(camera_, &QToolButton::clicked, this, &HomeScreen::openCameraScanner);
  connect(pages_, &PageSlider::dragLanded, this, &HomeScreen::onDragLanded);

  const auto redraw = [this] { refresh(); };
  watch(ref_, languageProvider, this, [this] {
    refreshLabels();
    refresh();
  });
  watch(ref_, layoutSettingsProvider, this, redraw);
  watch(ref_, combineModeProvider, this, redraw);
  watch(ref_, productViewModeProvider, this, redraw);
  watch(ref_, calculatorVisibilityProvider, this, redraw);
  watch(ref_, showRightDashboardProvider, this, redraw);
  watch(ref_, signInNeededProvider, this,
        [this] { signInNote_->setVisible(ref_.read(signInNeededProvider).state()); });
  // A permission withdrawn while its page is on show sends home to a page the
  // role may still see.
  watch(ref_, permissionsProvider, this, [this] {
    if (!pagePermitted(currentPage(), false)) ref_.read(bottomNavIndexProvider).setState(firstPermittedPage());
    refresh();
  });
  watch(ref_, shopProfileProvider, this, redraw);
  watch(ref_, receiptSettingsProvider, this, redraw);
  watch(ref_, cartProvider, this, redraw);
  listen(ref_, bottomNavIndexProvider, this, [this](int prev, int next) { onPageChanged(prev, next); });
  listen(ref_, itemSearchQueryProvider, this, [this](const QString&, const QString& next) {
    if (next.isEmpty() && !search_->text().isEmpty()) search_->clear();
  });
  const auto reindex = [this] {
    const auto& products = ref_.read(productsProvider).state();
    // A reload keeps the codes of the list it replaces: a scan meanwhile still finds its item.
    if (const auto& list = products.valueOrNull()) barcodes_.rebuild(*list);
    else barcodes_.clear();
  };
  watch(ref_, productsProvider, this, reindex);
  reindex();
  ref_.read(categoriesProvider);

  qApp->installEventFilter(this);
  refreshLabels();
  refresh();
  pages_->jumpTo(qBound(0, currentPage(), 4));
}

HomeScreen::~HomeScreen() {
  qApp->removeEventFilter(this);
  AutoUpdateService::instance().stopPeriodicUpdateCheck();
}

// --- building -------------------------------------------------------------

void HomeScreen::buildAppBar() {
  auto* menu = toolButton(QStringLiteral("\u2630"), QStringLiteral("Menu"), "MenuButton", bar_);
  connect(menu, &QToolButton::clicked, this, [this] { drawerHost_->openDrawer(); });
  bar_->addLeading(menu);
  combineToggle_ = toolButton(QStringLiteral("\u25EB"), QStringLiteral("Toggle Combine Mode"), "CombineToggle", bar_);
  combineToggle_->setCheckable(true);
  connect(combineToggle_, &QToolButton::clicked, this, [this] { ref_.read(combineModeProvider).set(!combined()); });
  viewMode_ = toolButton({}, {}, "ViewModeButton", bar_);
  connect(viewMode_, &QToolButton::clicked, this, [this] { ref_.read(productViewModeProvider).toggleMode(); });
  calculatorButton_ = toolButton(QStringLiteral("\U0001F5A9"), QStringLiteral("Calculator"), "CalculatorButton", bar_);
  connect(calculatorButton_, &QToolButton::clicked, this, [this] {
    auto& shown = ref_.read(calculatorVisibilityProvider);
    shown.setState(!shown.state());
  });
  auto* tasks = new TaskManagerButton(ref_, bar_);
  tasks->setCursor(Qt::PointingHandCursor);
  tasks->setFocusPolicy(Qt::NoFocus);
  tasks->setMinimumSize(40, 40);
  tasks->setAccessibleName(tasks->toolTip());
  taskButton_ = tasks;
  connect(taskButton_, &QToolButton::clicked, this, [this] {
    auto* d = new TaskManagerDialog(ref_, nav_, shellTaskTargets(ref_, &nav_), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
  });
  dashboardToggle_ = toolButton(QStringLiteral("\U0001F5B5"), QStringLiteral("Toggle Live Dashboard"), "DashboardToggle", bar_);
  dashboardToggle_->setCheckable(true);
  connect(dashboardToggle_, &QToolButton::clicked, this, [this] {
    auto& shown = ref_.read(showRightDashboardProvider);
    shown.setState(!shown.state());
  });
  syncButton_ = toolButton(QStringLiteral("\u21BB"), QStringLiteral("Sync All Bills & Data"), "SyncButton", bar_);
  connect(syncButton_, &QToolButton::clicked, this, [this] {
    SnackBar::show(this, QStringLiteral("Syncing latest bills & data with server..."), SnackBar::Kind::Info, 900);
    // Orders first, then products; each reload reports its own failures.
    auto reload = [](QPointer<HomeScreen> self, ProviderContainer* ref) -> QCoro::Task<void> {
      co_await ref->read(ordersProvider).fetchOrders();
      if (self) co_await ref->read(productsProvider).fetchProducts();
    };
    reload(QPointer<HomeScreen>(this), &ref_);
  });
  chatButton_ = toolButton({}, QStringLiteral("Help Chat"), "ChatButton", bar_);
  chatButton_->setMinimumSize(40, 40);
  auto* chatIcon = new PulsingChatIcon(QStringLiteral("\U0001F4AC"), QColor(0x44, 0x44, 0x44), chatButton_);
  chatIcon->setObjectName(QStringLiteral("ChatIcon"));
  chatIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* chatBox = new QHBoxLayout(chatButton_);
  chatBox->setContentsMargins(0, 0, 0, 0);
  chatBox->addWidget(chatIcon, 0, Qt::AlignCenter);
  // On the dark bar of the More page the button is a plain white bubble with a
  // green dot for unread answers; the pulsing icon belongs to the light bar.
  auto* plainIcon = new QLabel(QStringLiteral("\U0001F5E8"), chatButton_);
  plainIcon->setObjectName(QStringLiteral("PlainChatIcon"));
  plainIcon->setAlignment(Qt::AlignCenter);
  plainIcon->setFixedSize(34, 34);
  plainIcon->setStyleSheet(QStringLiteral("color:white;font-size:20px;background:transparent;"));
  plainIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* unreadDot = new QLabel(plainIcon);
  unreadDot->setObjectName(QStringLiteral("ChatUnreadDot"));
  unreadDot->setFixedSize(10, 10);
  unreadDot->move(plainIcon->width() - 12, 2);
  unreadDot->setStyleSheet(QStringLiteral("background:#22C55E;border:1px solid #2F4F4F;border-radius:5px;"));
  chatBox->addWidget(plainIcon, 0, Qt::AlignCenter);
  auto& chat = ref_.read(chatProvider);
  auto showUnread = [chatIcon, unreadDot, &chat] {
    chatIcon->setUnread(chat.state().hasUnread, chat.state().unreadCount);
    unreadDot->setVisible(chat.state().hasUnread);
  };
  connect(&chat, &StateNotifierBase::changed, chatIcon, showUnread);
  showUnread();
  connect(chatButton_, &QToolButton::clicked, this,
          [this] { nav_.push([this](Navigator& n) { return new CustomerChatScreen(ref_, n); }); });
  for (QToolButton* b : {combineToggle_, viewMode_, calculatorButton_, taskButton_, dashboardToggle_, syncButton_, chatButton_})
    bar_->addAction(b);
}

void HomeScreen::buildBottomNav() {
  bottomNav_ = new QFrame;
  bottomNav_->setObjectName(QStringLiteral("BottomNav"));
  bottomNav_->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(bottomNav_);
  row->setContentsMargins(0, 2, 0, 2);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(bottomNav_);
    b->setObjectName(QStringLiteral("BottomNavItem"));
    b->setProperty("page", i);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, [this, i] { tapPage(i); });
    navItems_[i] = b;
    row->addWidget(b);
  }
  cartBadge_ = new CountBadge(CountBadge::Tone::Green, 0, navItems_[kCounterPage]);
  cartBadge_->setObjectName(QStringLiteral("CountBadge"));
}

QWidget* HomeScreen::buildPage(int index, bool combinedView) {
  // Each page's own screen takes its place here as it is built.
  if ((index == kCounterPage || index == kItemsPage) && combinedView) return new SplitPOSView(ref_, nav_);
  if (index == kCounterPage) return new CounterScreen(ref_, nav_);
  if (index == kItemsPage) return new ItemsScreen(ref_);
  if (index == kTodayPage) return new TodayScreen(ref_, nav_, shellTodayLinks(ref_));
  if (index == kMorePage) return new MoreScreen(ref_, nav_, shellMoreLinks(ref_));
  if (index == kReportsPage) return new ReportsScreen(ref_);
  return new PlaceholderPage(t(QString::fromLatin1(kPages[index].label)));
}

// --- drawing --------------------------------------------------------------

QString HomeScreen::t(const QString& label) const { return ref_.read(languageProvider).tr(label); }

int HomeScreen::currentPage() const { return ref_.read(bottomNavIndexProvider).state(); }

bool HomeScreen::combined() const {
  const int w = width();
  // The combined view is the Counter's cart and checkout beside the items: a
  // role that may not bill gets the Items page alone.
  return (Responsive::isDesktop(w) || Responsive::isTablet(w)) && ref_.read(combineModeProvider).state() &&
         ref_.read(permissionsProvider).state().hasPermission(QString::fromLatin1(kPages[kCounterPage].permission));
}

bool HomeScreen::itemSearchActive() const {
  const int page = currentPage();
  return page == kItemsPage || (page == kCounterPage && combined());
}

bool HomeScreen::cartEmpty() const { return ref_.read(cartProvider).state().isEmpty(); }

bool HomeScreen::scanGuardActive() const {
  return BarcodeWedge::guarded(Clock::instance().monotonicMs(), ref_.read(lastBarcodeScanTimeProvider).state());
}

void HomeScreen::refreshLabels() {
  for (int i = 0; i < 5; ++i) {
    navItems_[i]->setText(QString::fromUtf8(kPages[i].icon) + QLatin1Char('\n') + t(QString::fromLatin1(kPages[i].label)));
  }
  search_->setPlaceholderText(t(QStringLiteral("I want to sell...")));
  chatButton_->setToolTip(t(QStringLiteral("Help Chat")));
  chatButton_->setAccessibleName(chatButton_->toolTip());
  refreshPages();
  for (int i = 0; i < 5; ++i) {
    if (auto* p = qobject_cast<PlaceholderPage*>(pages_->page(i)); p && !p->property("split").toBool())
      p->setTitle(t(QString::fromLatin1(kPages[i].label)));
  }
}

void HomeScreen::refreshPages() {
  const bool c = combined();
  const bool first = !pagesBuilt_;
  if (!first && c == pagesCombined_) return;
  pagesBuilt_ = true;
  pagesCombined_ = c;
  for (int i = 0; i < 5; ++i) {
    // The More page exists only while it is shown: it starts a settings pull
    // and keeps the bookings poll running for as long as it is built. The
    // Reports page waits for its first visit: from then on its engine works
    // through the report again after every bill.
    if (first && (i == kMorePage || i == kReportsPage) && currentPage() != i) pages_->setPage(i, new QWidget);
    else if (first || i == kCounterPage || i == kItemsPage) pages_->setPage(i, buildPage(i, c));
  }
}

void HomeScreen::refresh() {
  const int w = width();
  const int page = currentPage();
  const bool wideClass = Responsive::isDesktop(w) || Responsive::isTablet(w);
  const auto& layout = ref_.read(layoutSettingsProvider).state();
  const bool onMore = page == kMorePage;
  const bool searchActive = itemSearchActive();
  refreshPages();

  // Shop name: the profile's when it has one, else the receipt's business name.
  const auto& profile = ref_.read(shopProfileProvider).state();
  QString name = ref_.read(receiptSettingsProvider).state().businessName;
  if (profile.hasData() && !profile.value().name.isEmpty()) name = profile.value().name;
  bar_->setTitle(name);
  const QString role = ref_.read(permissionsProvider).state().activeRole;
  bar_->setNote(!onMore && role != kOwnerRole ? QStringLiteral("(") + role + QLatin1Char(')') : QString());

  bar_->setDark(onMore);
  combineToggle_->setVisible(!onMore && wideClass && (page == kCounterPage || page == kItemsPage));
  combineToggle_->setChecked(combined());
  combineToggle_->setText(combined() ? QStringLiteral("\u25EB") : QStringLiteral("\u25A5"));
  const ProductViewMode mode = ref_.read(productViewModeProvider).state();
  viewMode_->setVisible(!onMore && searchActive);
  viewMode_->setToolTip(ProductViewModeNotifier::label(mode));
  viewMode_->setAccessibleName(viewMode_->toolTip());
  viewMode_->setText(mode == ProductViewMode::grid ? QStringLiteral("\u25A6")
                     : mode == ProductViewMode::list ? QStringLiteral("\u2261")
                                                     : QStringLiteral("\u25C9"));
  calculatorButton_->setVisible(!onMore);
  // The task manager's count of pending tasks feeds the badge once it exists.
  taskButton_->setVisible(!onMore && layout.enableTaskManager);
  const bool dashboardShown = ref_.read(showRightDashboardProvider).state();
  dashboardToggle_->setVisible(layout.enableLiveDashboard && wideClass && w > (onMore ? 1150 : 1200));
  dashboardToggle_->setChecked(dashboardShown);
  syncButton_->setVisible(!onMore);
  chatButton_->setVisible(true);
  chatButton_->findChild<PulsingChatIcon*>(QStringLiteral("ChatIcon"))->setVisible(!onMore);
  chatButton_->findChild<QLabel*>(QStringLiteral("PlainChatIcon"))->setVisible(onMore);

  const int barHeight = !onMore && searchActive ? 2 * kBarRowHeight : kBarRowHeight;
  searchRow_->setVisible(!onMore && searchActive);
  Q_UNUSED(barHeight);

  for (int i = 0; i < 5; ++i) navItems_[i]->setChecked(i == (page > 4 || page < 0 ? 0 : page));
  qint64 quantity = 0;
  for (const CartItem& line : ref_.read(cartProvider).state()) quantity += line.quantity;
  cartBadge_->setCount(int(qMin<qint64>(quantity, std::numeric_limits<int>::max())));
  cartBadge_->move(navItems_[kCounterPage]->width() / 2 + 6, 2);

  const bool panel = layout.enableLiveDashboard && wideClass && w > 1150 && dashboardShown;
  rightPanel_->setVisible(panel);
  rightPanel_->setFixedWidth(w > 1600 ? 380 : w > 1360 ? 340 : 315);

}

void HomeScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  refresh();
}

void HomeScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Back from a screen pushed over home (a bill, a form): the search again.
  if (started_) {
    // Once the navigator has settled on home as its top.
    QTimer::singleShot(0, this, [this] { refocusAfterClose(); });
    return;
  }
  setFocus();
  started_ = true;
  QTimer::singleShot(0, this, [this] {
    // The first thing typed on a fresh till is an item's name.
    refocusAfterClose();
    startAfterFirstFrame();
  });
}

void HomeScreen::startAfterFirstFrame() {
  // Runs alongside the screen; never throws.
  ref_.read(settingsSyncProvider).fetchSettings();
  AutoUpdateService::instance().startPeriodicUpdateCheck(this);
}

// --- pages ----------------------------------------------------------------

bool HomeScreen::pagePermitted(int index, bool showRefusal) {
  if (index < 0 || index > 4) return true;
  const QString key = QString::fromLatin1(kPages[index].permission);
  if (key.isEmpty()) return true;
  if (!showRefusal) return ref_.read(permissionsProvider).state().hasPermission(key);
  return checkPermission(ref_, key, refusalSnack(this));
}

int HomeScreen::firstPermittedPage() {
  for (int i = 0; i < 5; ++i) {
    if (pagePermitted(i, false)) return i;
  }
  return kMorePage;
}

void HomeScreen::tapPage(int index) {
  if (!pagePermitted(index, true)) {
    refresh();  // the bar keeps showing the current page
    return;
  }
  ref_.read(bottomNavIndexProvider).setState(index);
}

void HomeScreen::onDragLanded(int index) {
  if (index != currentPage() && pagePermitted(index, true)) {
    ref_.read(bottomNavIndexProvider).setState(index);
    return;
  }
  pages_->animateTo(qBound(0, currentPage(), 4), 200, QEasingCurve::InQuad);
}

bool HomeScreen::mayBill(bool showRefusal) { return pagePermitted(kCounterPage, showRefusal); }

void HomeScreen::triggerCheckout() {
  if (mayBill(true)) ref_.read(triggerReceiptProvider).setState(true);
}

bool HomeScreen::switchToPageAtOnce(int index) {
  if (!pagePermitted(index, true)) return false;
  jumpNext_ = true;
  ref_.read(bottomNavIndexProvider).setState(index);
  jumpNext_ = false;
  pages_->jumpTo(index);
  return true;
}

void HomeScreen::onPageChanged(int previous, int next) {
  // Whoever set a page the role may not see (a shortcut, a screen elsewhere),
  // it does not open: home goes back where it was, or to the first page the
  // role may see.
  if (!pagePermitted(next, false)) {
    ref_.read(bottomNavIndexProvider).setState(pagePermitted(previous, false) ? previous : firstPermittedPage());
    return;
  }
  if (next == kCounterPage && !ref_.read(combineModeProvider).state() && search_->hasFocus()) leaveSearch();
  const int target = qBound(0, next, 4);
  // The More page shows live counts: each visit builds it anew, so they are fresh.
  if (target == kMorePage && pagesBuilt_) pages_->setPage(kMorePage, buildPage(kMorePage, combined()));
  if (target == kReportsPage && pagesBuilt_ && !qobject_cast<ReportsScreen*>(pages_->page(kReportsPage)))
    pages_->setPage(kReportsPage, buildPage(kReportsPage, combined()));
  if (target != kMorePage && qobject_cast<MoreScreen*>(pages_->page(kMorePage))) {
    // Left once the slide away from it is over.
    QTimer::singleShot(400, this, [this] {
      if (qBound(0, currentPage(), 4) != kMorePage && qobject_cast<MoreScreen*>(pages_->page(kMorePage)))
        pages_->setPage(kMorePage, new QWidget);
    });
  }
  if (pages_->currentPage() != target || pages_->isAnimating()) {
    if (jumpNext_) pages_->jumpTo(target);
    else pages_->animateTo(target, 300, QEasingCurve::InOutCubic);
  }
  refresh();
}

// --- keyboard -------------------------------------------------------------

// The capture listens only where a scan can be meant for the cart: home is the
// screen on show in the active window, nothing modal is open, and the focus is
// in the search box or in no text field. A PIN or password typed fast into a
// dialog never reaches it.
bool HomeScreen::captureOpen() const {
  if (nav_.top() != this || !isVisible()) return false;
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || InWindowDialog::openOver(this))
    return false;
  if (QApplication::activeWindow() != window()) return false;
  const QWidget* focus = QApplication::focusWidget();
  if (!focus || focus == search_) return true;
  return !isTextField(focus);
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // A dialog or sheet opened over home hands the keyboard back to the search.
  if (type == QEvent::Hide && qobject_cast<QDialog*>(watched)) {
    QTimer::singleShot(0, this, [this] { refocusAfterClose(); });
    return QWidget::eventFilter(watched, event);
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // The application filter sees a key event once for each widget it passes
  // on its way out; the capture takes it at its first receiver only.
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  if (watched != first) return QWidget::eventFilter(watched, event);
  if (capture(key)) return true;
  // A dialog or sheet drawn over home has the keys, as a modal window would:
  // Tab goes round it, not along home's chain.
  if (InWindowDialog::openOver(this)) return QWidget::eventFilter(watched, event);
  const bool inHome = first == this || isAncestorOf(first);
  // The calculator is drawn over everything: Escape closes it first.
  if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && inHome && captureOpen() &&
      ref_.read(calculatorVisibilityProvider).state()) {
    ref_.read(calculatorVisibilityProvider).setState(false);
    refocusAfterClose();
    return true;
  }
  // Tab outside a text field, or on a stop of home's own chain, is home's
  // shortcut; a page that holds the focus (the counter) would otherwise move
  // the focus with it.
  if (type == QEvent::KeyPress && isTab(key) && watched != search_ && inHome && first != this &&
      (!isTextField(first) || tabChain().contains(first)) && shortcutKey(key))
    return true;
  // The search box's own handler comes next, before the box types the key.
  if (watched == search_ && type == QEvent::KeyPress) return searchKey(key);
  return QWidget::eventFilter(watched, event);
}

bool HomeScreen::capture(QKeyEvent* e) {
  if (!captureOpen()) {
    wedge_.reset();
    return false;
  }
  BarcodeWedge::Key k;
  k.press = e->type() == QEvent::KeyPress;
  k.autoRepeat = e->isAutoRepeat();
  k.enter = isEnter(e);
  k.text = typedText(e);
  const qint64 now = Clock::instance().monotonicMs();
  auto& lastScan = ref_.read(lastBarcodeScanTimeProvider);
  const BarcodeWedge::Outcome out = wedge_.feed(k, now, lastScan.state());
  switch (out.verdict) {
    case BarcodeWedge::Verdict::PassOn: return false;
    case BarcodeWedge::Verdict::Swallow: return true;
    case BarcodeWedge::Verdict::Scan: break;
  }
  // A person quick at the keys types as fast as a scanner. What they type
  // into the search box is a scan only when a product carries it as its
  // code; anything else is a search, and its Enter goes on to the box.
  if (QApplication::focusWidget() == search_ && barcodes_.find(out.code) < 0) return false;
  lastScan.setState(now);
  clearSearchIfHolds(out.code);
  handleBarcodeScanned(out.code);
  return true;
}

void HomeScreen::clearSearchIfHolds(const QString& code) {
  if (search_->text().contains(code)) {
    search_->clear();
    ref_.read(itemSearchQueryProvider).setState(QString());
  }
  if (search_->hasFocus()) leaveSearch();
}

bool HomeScreen::searchKey(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    search_->clear();
    ref_.read(itemSearchQueryProvider).setState(QString());
    return true;
  }
  if (isEnter(e)) {
    if (scanGuardActive()) return true;
    // A search with text: its highlighted item, else its results, on any page.
    if (!search_->text().trimmed().isEmpty()) {
      submitSearch();
      return true;
    }
    if (cartEmpty()) return shortcutKey(e);
    leaveSearch();
    if (currentPage() == kItemsPage) {
      if (!switchToPageAtOnce(kCounterPage)) return true;
      if (!ref_.read(combineModeProvider).state()) return true;
    }
    if (currentPage() != kCounterPage) return shortcutKey(e);
    triggerCheckout();
    return true;
  }
  // Undo and Tab mean the same in the search box as anywhere in home.
  const bool undo = e->key() == Qt::Key_Z && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (undo || isTab(e)) return shortcutKey(e);
  // Delete past the last character has nothing to delete: it removes the
  // highlighted item's line instead.
  if (e->key() == Qt::Key_Delete && !search_->hasSelectedText() && search_->cursorPosition() == search_->text().size())
    return shortcutKey(e);
  return false;
}

bool HomeScreen::event(QEvent* e) {
  // Tab would move the focus before keyPressEvent could see it.
  if (e->type() == QEvent::KeyPress && isTab(static_cast<QKeyEvent*>(e)) && shortcutKey(static_cast<QKeyEvent*>(e)))
    return true;
  return QWidget::event(e);
}

void HomeScreen::keyPressEvent(QKeyEvent* e) {
  if (!shortcutKey(e)) QWidget::keyPressEvent(e);
}

bool HomeScreen::shortcutKey(QKeyEvent* e) {
  const int key = e->key();
  const bool searchActive = itemSearchActive();
  if (key == Qt::Key_Escape && searchActive && !search_->hasFocus()) {
    search_->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  if (key == Qt::Key_Z && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    if (mayBill(false)) ref_.read(cartProvider).undo();
    return true;
  }
  if (key == Qt::Key_Delete && searchActive) {
    auto& t = ref_.read(itemSearchDeleteTriggerProvider);
    t.setState(t.state() + 1);
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (searchActive) {
      moveAlongTabChain(key == Qt::Key_Backtab);
      return true;
    }
    if (key == Qt::Key_Tab && currentPage() == kCounterPage && !combined()) {
      if (!switchToPageAtOnce(kItemsPage)) return true;
      QTimer::singleShot(0, search_, [s = QPointer<QLineEdit>(search_)] {
        if (s) s->setFocus();
      });
      return true;
    }
  }
  if ((key == Qt::Key_Down || key == Qt::Key_Up) && searchActive) {
    auto& t = ref_.read(key == Qt::Key_Down ? itemSearchDownTriggerProvider : itemSearchUpTriggerProvider);
    t.setState(t.state() + 1);
    return true;
  }
  if (!isEnter(e)) return false;
  if (scanGuardActive()) return true;
  switch (currentPage()) {
    case kItemsPage:
      if (!search_->text().trimmed().isEmpty() || ref_.read(itemSelectedIndexProvider).state() >= 0 || cartEmpty()) {
        ref_.read(itemSearchEnterTriggerProvider).setState(true);
      } else {
        const bool wasCombined = combined();
        if (switchToPageAtOnce(kCounterPage) && wasCombined) triggerCheckout();
      }
      break;
    case kCounterPage: triggerCheckout(); break;
    default: switchToPageAtOnce(kCounterPage); break;
  }
  return true;
}

QList<QWidget*> HomeScreen::tabChain() const {
  QList<QWidget*> chain{search_};
  QWidget* page = pages_->page(qBound(0, currentPage(), 4));
  if (!page) return chain;
  const auto shown = [](QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
  if (auto* results = page->findChild<QWidget*>(QStringLiteral("PickerTiles")); shown(results)) chain << results;
  if (auto* counter = page->findChild<CounterScreen*>()) {
    // The cart is entered at its first line's quantity.
    for (auto* box : counter->findChildren<QLineEdit*>()) {
      if (box->property("role").toString() == QLatin1String("quantity") && shown(box)) {
        chain << box;
        break;
      }
    }
    if (auto* receipt = counter->findChild<QWidget*>(QStringLiteral("ReceiptButton")); shown(receipt)) chain << receipt;
  }
  return chain;
}

void HomeScreen::moveAlongTabChain(bool back) {
  const QList<QWidget*> chain = tabChain();
  qsizetype at = -1;
  for (QWidget* w = QApplication::focusWidget(); w && at < 0; w = w->parentWidget()) at = chain.indexOf(w);
  const Qt::FocusReason reason = back ? Qt::BacktabFocusReason : Qt::TabFocusReason;
  // From outside the chain Tab jumps into the search.
  if (at < 0) {
    search_->setFocus(reason);
    return;
  }
  const qsizetype n = chain.size();
  chain[(at + (back ? n - 1 : 1)) % n]->setFocus(reason);
}

void HomeScreen::leaveSearch() {
  // Home itself takes the keys: with no focus at all they would reach the
  // window, past home's shortcuts.
  if (search_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void HomeScreen::refocusAfterClose() {
  // A message closed over a sheet that is still up: the sheet keeps the keys.
  if (QApplication::activeModalWidget() || InWindowDialog::openOver(this)) return;
  // Without a window manager nothing hands the keys back to the window a
  // dialog was opened over: no window would have them at all.
  if (!QApplication::activeWindow() && window()->isVisible()) window()->activateWindow();
  if (nav_.top() != this || !isVisible()) return;
  if (itemSearchActive()) search_->setFocus(Qt::OtherFocusReason);
  else setFocus(Qt::OtherFocusReason);
}

void HomeScreen::submitSearch() {
  if (scanGuardActive()) return;
  const QString text = search_->text().trimmed();
  if (!text.isEmpty()) {
    if (barcodes_.find(text) >= 0) {
      handleBarcodeScanned(text);
      search_->clear();
      ref_.read(itemSearchQueryProvider).setState(QString());
    } else {
      ref_.read(itemSearchEnterTriggerProvider).setState(true);
    }
    return;
  }
  if (cartEmpty()) return;
  leaveSearch();
  if (currentPage() == kItemsPage) {
    if (!switchToPageAtOnce(kCounterPage)) return;
    if (!ref_.read(combineModeProvider).state()) return;
  } else if (currentPage() != kCounterPage) {
    return;
  }
  triggerCheckout();
}

void HomeScreen::openCameraScanner() {
  // The page is built outside the coroutine body (GCC 12 and temporaries).
  auto run = [](QPointer<HomeScreen> self, Navigator* nav, ScreenBuilder page) -> QCoro::Task<void> {
    const QVariant result = co_await nav->pushForResult(std::move(page));
    if (!self || !result.isValid()) co_return;
    const QString code = result.toString().trimmed();
    if (code == CustomBarcodeScannerPage::kCancelled) co_return;
    self->handleBarcodeScanned(code);
  };
  run(QPointer<HomeScreen>(this), &nav_, [](Navigator& n) -> QWidget* { return new CustomBarcodeScannerPage(n); });
}

void HomeScreen::handleBarcodeScanned(const QString& raw) {
  const QString code = raw.trimmed();
  if (code.isEmpty() || code == QLatin1String("-1")) return;
  ref_.read(lastBarcodeScanTimeProvider).setState(Clock::instance().monotonicMs());
  if (!mayBill(true)) return;
  const auto& products = ref_.read(productsProvider).state();
  const auto& list = products.valueOrNull();
  const qsizetype at = list ? barcodes_.find(code) : -1;
  if (at < 0 || at >= list->size()) {
    SnackBar::show(this, shownText(QStringLiteral("Barcode not found: %1"), {code}), SnackBar::Kind::Error, 2000);
    return;
  }
  const Product& p = (*list)[at];
  const auto& categories = ref_.read(categoriesProvider).state();
  const CartItem line = scannedLine(p, categories.hasData() ? categories.value() : QList<Category>());
  ref_.read(cartProvider).addItem(line);
  if (currentPage() == kItemsPage && !combined()) switchToPageAtOnce(kCounterPage);
  if (auto error = ClickSound::instance().play()) TWARN(lcUi) << "Error playing beep: " << *error;
  clearSearchIfHolds(code);
  SnackBar::show(this, shownText(QStringLiteral("%1 added to cart!"), {p.name}), SnackBar::Kind::Success, 1000);
}

}  // namespace tallimor
