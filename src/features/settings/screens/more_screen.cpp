/*
 * Lays out a grid of tiles for the shop's screens, with texts, counts and visibility worked out
 * from the providers' present state. A change in a watched provider runs rebuild, which takes a
 * fresh list from entries, makes new tiles and has place put them in the grid; a resize only calls
 * place. A tap checks the entry's permission and then pushes its screen. fetchCounts runs at the
 * start and after the screens marked refetchAfter, and its two stored counts stand in while the
 * providers hold no list.
 */
#include "features/settings/screens/more_screen.h"

#include "core/database/database_helper.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_sync.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/dashboard/dashboard_providers.h"
#include "features/customers/providers/customer_provider.h"
#include "features/offers/providers/offers_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/products/providers/products_provider.h"
#include "features/wallet/providers/wallet_provider.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

const QColor kSlate(0x2F, 0x4F, 0x4F);
const QColor kWarn(0xC6, 0x28, 0x28);

// The title is captured by value because the builder runs later, when the caller's string may be
// gone.
ScreenBuilder placeholder(const QString& title) {
  return [title](Navigator& n) { return PlaceholderPage::screen(n, title); };
}

// Keeps "no list" apart from "empty list": a provider without a value gives nullopt, a loaded list
// without entries gives 0.
template <typename Notifier>
std::optional<int> listLength(ProviderContainer& ref, const Provider<Notifier>& p) {
  const auto& v = ref.read(p).state().valueOrNull();
  if (!v) return std::nullopt;
  return int(v->size());
}

}  // namespace

// The values are matched to the members of MoreLinks by position, and all have the same type. A
// member added or moved there without the same change here would put titles on the wrong links,
// and the compiler would not notice.
MoreLinks MoreLinks::placeholders() {
  return {placeholder(QStringLiteral("Daily Orders")),   placeholder(QStringLiteral("Online Menu Settings")),
          placeholder(QStringLiteral("Loyalty")),        placeholder(QStringLiteral("Expense Bills")),
          placeholder(QStringLiteral("Attendance")),     placeholder(QStringLiteral("Manage Payroll")),
          placeholder(QStringLiteral("All Customers")),  placeholder(QStringLiteral("Customer Wallet")),
          placeholder(QStringLiteral("Stock Report")),   placeholder(QStringLiteral("Inventory Management")),
          placeholder(QStringLiteral("Offers")),         placeholder(QStringLiteral("Party Hall")),
          placeholder(QStringLiteral("Clients"))};
}

MoreTile::MoreTile(const QString& title, const QString& subtitle, const QColor& titleColor, bool isNew, QWidget* parent)
    : QFrame(parent), isNew_(isNew) {
  setObjectName(QStringLiteral("MoreTile"));
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("#MoreTile{background:white;border-radius:8px;}"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 30));
  setGraphicsEffect(shadow);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(8, 8, 8, 8);
  col->setSpacing(4);
  // This stretch and the one after the subtitle share the spare height, which keeps the text in
  // the middle of the tile.
  col->addStretch();
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("MoreTileTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;color:%1;").arg(titleColor.name()));
  // An empty line is hidden so that it takes no room and the other line is centred alone.
  title_->setVisible(!title.isEmpty());
  col->addWidget(title_);
  subtitle_ = new QLabel(subtitle, this);
  subtitle_->setObjectName(QStringLiteral("MoreTileSubtitle"));
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  subtitle_->setStyleSheet(QStringLiteral("font-size:11px;color:#757575;"));
  subtitle_->setVisible(!subtitle.isEmpty());
  col->addWidget(subtitle_);
  col->addStretch();
  // The badge lies outside the layout so that it can sit in the corner over the margins. Nothing
  // else sizes or places it, hence adjustSize and move, and raise keeps it above the labels.
  if (isNew) {
    auto* badge = new QLabel(QStringLiteral("NEW"), this);
    badge->setObjectName(QStringLiteral("NewBadge"));
    badge->setStyleSheet(QStringLiteral("background:#B45309;color:white;font-weight:bold;font-size:10px;"
                                        "padding:1px 5px;border-top-left-radius:8px;border-bottom-right-radius:6px;"));
    badge->adjustSize();
    badge->move(0, 0);
    badge->raise();
  }
}

QString MoreTile::title() const { return title_->text(); }
QString MoreTile::subtitle() const { return subtitle_->text(); }

// A tap counts on release and only inside the tile, so a finger that slides off before lifting
// opens nothing. Both the position and rect() are in the tile's own coordinates.
void MoreTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
  QFrame::mouseReleaseEvent(event);
}

MoreScreen::MoreScreen(ProviderContainer& ref, Navigator& nav, MoreLinks links, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), links_(std::move(links)) {
  setObjectName(QStringLiteral("MoreScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#MoreScreen{background:#F5F5F5;} #MoreGrid{background:transparent;}"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
  grid_ = new QWidget;
  grid_->setObjectName(QStringLiteral("MoreGrid"));
  layout_ = new QGridLayout(grid_);
  layout_->setContentsMargins(kGap, kGap, kGap, kGap);
  layout_->setSpacing(kGap);
  scroll_->setWidget(grid_);
  column->addWidget(scroll_);

  // These are the providers entries reads. One that is read there but not watched here would leave
  // its tile stale until some other change caused a rebuild.
  auto watch = [this](StateNotifierBase& n) { connect(&n, &StateNotifierBase::changed, this, &MoreScreen::rebuild); };
  watch(ref_.read(languageProvider));
  watch(ref_.read(layoutSettingsProvider));
  watch(ref_.read(generalSettingsProvider));
  watch(ref_.read(customerProvider));
  watch(ref_.read(walletProvider));
  watch(ref_.read(offersProvider));
  watch(ref_.read(productsProvider));
  // Watching the bookings keeps their 15-second poll going while this page is built.
  bookings_ = &ref_.read(partyHallBookingsProvider);
  watch(*bookings_);
  bookings_->listen();

  // Shows the tiles at once with what is known so far; fetchCounts rebuilds them when its steps
  // have ended.
  rebuild();
  fetchCounts();
  // Put off to the event loop, so the fetch starts after the constructor has returned. With this
  // as context it is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] { ref_.read(settingsSyncProvider).fetchSettings(); });
}

// Balances the listen() of the constructor. The QPointer is null if the notifier was destroyed
// before the page.
MoreScreen::~MoreScreen() {
  if (bookings_) bookings_->unlisten();
}

// Works out the tiles from the present state, in the order they appear in the grid. The values of
// each entry follow the member order of TileEntry: title, subtitle, warn, isNew, permission, open,
// refetchAfter.
QList<MoreScreen::TileEntry> MoreScreen::entries() {
  const LanguageNotifier& lang = ref_.read(languageProvider);
  auto t = [&lang](const char* s) { return lang.tr(QString::fromUtf8(s)); };
  const LayoutSettingsModel& layout = ref_.read(layoutSettingsProvider).state();
  // Loyalty needs both switches, the one in the general settings and the one in the layout
  // settings.
  const bool loyalty = ref_.read(generalSettingsProvider).state().enableLoyalty && layout.enableLoyalty;

  // A count still on its way, or one whose list could not be read, shows as
  // not known: a failed read is not a shop without customers or bookings.
  const auto count = [](std::optional<int> n) { return n ? QString::number(*n) : QStringLiteral("\u2014"); };
  // The provider's list wins; the count from fetchCounts stands in while there is none. With no
  // list yet and 40 rows counted locally the tile says 40, with neither it shows the dash.
  std::optional<int> customers = listLength(ref_, customerProvider);
  if (!customers) customers = customerCount_;
  const int wallets = listLength(ref_, walletProvider).value_or(0);
  const int offers = listLength(ref_, offersProvider).value_or(0);
  // Stays unset until the products are loaded. Then only products with autoUpdateStock count, at a
  // stock of 0 or less: stocks of 0, -2 and 5 with it on and 0 with it off give 2.
  std::optional<int> outOfStock;
  if (const auto& products = ref_.read(productsProvider).state().valueOrNull()) {
    outOfStock = 0;
    for (const auto& p : *products)
      if (p.autoUpdateStock && p.stockAvailable <= 0) ++*outOfStock;
  }
  // The same preference as for customers, written the other way round: the stored count first,
  // then the live list over it.
  std::optional<int> bookings = bookingCount_;
  if (bookings_)
    if (const auto& v = bookings_->state().valueOrNull()) bookings = int(v->size());

  QList<TileEntry> out;
  out.append({t("Daily Orders"), {}, false, true, {}, links_.dailyOrders});
  if (layout.enableOnlineMenu) out.append({t("Online Menu"), t("Customized Menu Settings"), false, false, {}, links_.onlineMenu});
  if (loyalty) out.append({t("Loyalty"), t("Loyalty Card"), false, false, {}, links_.loyalty});
  if (layout.enableExpenses)
    out.append({t("Expense Bills"), {}, false, false, QStringLiteral("expenses"), links_.expenseBills});
  if (layout.enableAttendancePayroll) {
    out.append({t("Attendance"), t("Attendance Management"), false, false, QStringLiteral("attendance"), links_.attendance});
    out.append({t("Manage Payroll"), t("Payments"), false, true, QStringLiteral("staff_management"), links_.payroll});
  }
  // The last true is refetchAfter. It is set for customers and party hall, the two tiles whose
  // counts fetchCounts stores, so a change made on those screens shows on return.
  out.append({count(customers), t("All Customers"), false, false, QStringLiteral("customers"), links_.customers, true});
  if (layout.enableCustomerWallet) out.append({QString::number(wallets), t("Customer Wallet"), false, true, {}, links_.wallet});
  out.append({count(outOfStock), t("Low Stocks"), true, false, QStringLiteral("inventory"), links_.lowStock});
  out.append({t("Inventory Mgmt."), {}, false, true, QStringLiteral("inventory"), links_.inventory});
  if (layout.enableOffers) out.append({QString::number(offers), t("Offers"), false, false, {}, links_.offers});
  if (layout.enablePartyHall)
    out.append({count(bookings), t("Party Hall"), false, true, QStringLiteral("party_hall"), links_.partyHall, true});
  out.append({t("Clients"), t("Deducted Section"), false, true, {}, links_.clients});
  return out;
}

void MoreScreen::rebuild() {
  // deleteLater, not delete: a rebuild set off from within a tap must not destroy the tile whose
  // mouseReleaseEvent is still running.
  for (MoreTile* tile : tiles_) tile->deleteLater();
  tiles_.clear();
  for (const TileEntry& entry : entries()) {
    auto* tile = new MoreTile(entry.title, entry.subtitle, entry.warn ? kWarn : kSlate, entry.isNew, grid_);
    // The entry is copied into the handler, since the list from entries() is gone after this loop.
    connect(tile, &MoreTile::tapped, this, [this, entry] { tap(entry); });
    tiles_.append(tile);
  }
  columns_ = 0;
  place();
}

// Puts the existing tiles into 4 columns above a width of 800, 3 above 500 and otherwise 2, so
// exactly 800 gives 3. The old layout items are deleted first; that does not delete the tiles,
// which belong to grid_.
void MoreScreen::place() {
  const int w = width();
  const int columns = w > 800 ? 4 : (w > 500 ? 3 : 2);
  while (layout_->count() > 0) delete layout_->takeAt(0);
  columns_ = columns;
  // The room of the scroll bar is kept whether it shows or not: tiles that
  // grow a bar must not change height when it comes.
  const int usable = scroll_->contentsRect().width() - scroll_->verticalScrollBar()->sizeHint().width() - 2 * kGap -
                     (columns - 1) * kGap;
  // With 600 pixels, a 16-pixel scroll bar and 3 columns, 600 - 16 - 16 - 16 leaves 552, so a tile
  // is 184 wide and 153 high. The floor of 40 keeps the height positive while the page is still
  // very narrow.
  const int tileWidth = qMax(40, usable / columns);
  const int tileHeight = qRound(tileWidth / 1.2);
  for (int i = 0; i < tiles_.size(); ++i) {
    tiles_[i]->setFixedHeight(tileHeight);
    layout_->addWidget(tiles_[i], i / columns, i % columns);
  }
  // Runs over all 4 possible columns, so that those left from a wider layout lose their stretch
  // and take no width.
  for (int c = 0; c < 4; ++c) layout_->setColumnStretch(c, c < columns ? 1 : 0);
  // The row below the last one takes the spare height, which keeps the tiles at the top: 13 tiles
  // in 3 columns fill rows 0 to 4, and row 5 stretches.
  layout_->setRowStretch(int((tiles_.size() + columns - 1) / columns), 1);
}

void MoreScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// An entry with an empty permission skips the check. On a refusal, refusalSnack is what tells the
// user, and nothing opens.
void MoreScreen::tap(const TileEntry& entry) {
  if (!entry.permission.isEmpty() && !checkPermission(ref_, entry.permission, refusalSnack(this))) return;
  if (!entry.open) return;
  if (!entry.refetchAfter) {
    nav_.push(entry.open);
    return;
  }
  // The lambda captures nothing on purpose: captures would die with the lambda at the first
  // suspension, while parameters are copied into the coroutine and last until it ends.
  auto run = [](QPointer<MoreScreen> self, Navigator* nav, ScreenBuilder open) -> QCoro::Task<void> {
    co_await nav->pushForResult(open);
    if (self) self->fetchCounts();
  };
  run(QPointer<MoreScreen>(this), &nav_, entry.open);
}

// Counts the local customers, then fetches them through the provider, then counts the bookings. If
// 40 are counted locally and the fetch brings 42, the count becomes 42; if the fetch fails, 40
// stays.
void MoreScreen::fetchCounts() {
  fetched_ = false;
  auto run = [](QPointer<MoreScreen> self, ProviderContainer* ref) -> QCoro::Task<void> {
    // Each step stands alone: a failure keeps that count and the next step runs.
    try {
      const auto rows = co_await DatabaseHelper::instance().getCustomers();
      if (self) self->customerCount_ = int(rows.size());
    } catch (...) {
      qCWarning(lcUi).noquote() << "More: local customers not counted:" << describeException(std::current_exception());
    }
    // The page may have been deleted during the wait. Stopping here also keeps ref, a plain
    // pointer, from being used after the page is gone.
    if (!self) co_return;
    try {
      co_await ref->read(customerProvider).fetchCustomers();
      if (self)
        if (const auto n = listLength(*ref, customerProvider)) self->customerCount_ = *n;
    } catch (...) {
      qCWarning(lcUi).noquote() << "More: customers not fetched:" << describeException(std::current_exception());
    }
    if (!self) co_return;
    try {
      PartyHallService halls;
      const auto all = co_await halls.getAllBookings();
      if (self) self->bookingCount_ = int(all.size());
    } catch (...) {
      qCWarning(lcUi).noquote() << "More: bookings not counted:" << describeException(std::current_exception());
    }
    if (!self) co_return;
    // Reached after failed steps too, so countsFetched says that the fetch has ended, not that
    // each count is known.
    self->fetched_ = true;
    self->rebuild();
  };
  run(QPointer<MoreScreen>(this), &ref_);
}

}  // namespace tallimor
