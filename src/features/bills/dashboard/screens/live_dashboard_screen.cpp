/*
 * Shows the live dashboard: it builds seven section cards in a wide or a narrow form, fills them
 * from the stores and paints the rows of the three long lists through a delegate. Store changes
 * and the one-second tick both end in fill(), which checks the store's state, clears the section
 * and calls its builder. Kitchen, counter and hall rows go into models that last as long as their
 * card, while the other sections are built from labels again at each fill. followBills() has to
 * run before sections that count bills are filled, because they read the day's bills it gathers.
 * Crossing the width limit discards all cards, models and delegates and makes new ones.
 */
#include "features/bills/dashboard/screens/live_dashboard_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_watch.h"
#include "core/utils/global_args.h"
#include "core/utils/logging.h"
#include "core/utils/second_ticker.h"
#include "core/widgets/fitted_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/row_button_delegate.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/dashboard/dashboard_providers.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/screens/dashboard_lists.h"
#include "features/bills/dashboard/till_follower.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"

#include <QAbstractItemView>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <exception>
#include <functional>

namespace tallimor {
namespace {

// Kept as text because the style sheets need text; the delegate further down makes its QColor from
// the same constants, so labels and painted tiles agree.
const QString kRed = QStringLiteral("#ef5350");
const QString kGreen = QStringLiteral("#66bb6a");
const QString kBlue = QStringLiteral("#42a5f5");

// `empty` is missing for the sales goal, which has a number to show in any case, and `error` for
// the live counter, which fillContent() does not check for failure.
struct SectionLook {
  QString title;
  QString accent;
  QString glyph;
  QString empty;
  QString error;
};

// Indexed by the section's number without a bounds check, so the entries must stay in the order of
// the Section values, one for each.
const SectionLook& look(int section) {
  static const SectionLook looks[] = {
      {QStringLiteral("Pending Kitchen Orders (KOT)"), QStringLiteral("#ffa726"), QStringLiteral("♨"),
       QStringLiteral("No Pending KOT Orders"), QStringLiteral("Error loading KOT")},
      {QStringLiteral("Live Counter (Menu/Hold/Table)"), kBlue, QStringLiteral("▤"),
       QStringLiteral("No Live Counter Orders"), {}},
      {QStringLiteral("Party Hall (Today)"), QStringLiteral("#ce93d8"), QStringLiteral("★"),
       QStringLiteral("No Bookings Today"), QStringLiteral("Error")},
      {QStringLiteral("Ready for Pickup"), kGreen, QStringLiteral("✔"), QStringLiteral("No Orders Ready"),
       QStringLiteral("Error")},
      {QStringLiteral("86 List (Sold Out)"), kRed, QStringLiteral("⊘"), QStringLiteral("All Stock Available"),
       QStringLiteral("Error loading products")},
      {QStringLiteral("Daily Sales Goal"), QStringLiteral("#ffee58"), QStringLiteral("◎"), {},
       QStringLiteral("Error")},
      {QStringLiteral("Upcoming Deliveries (Next 3 Hrs)"), QStringLiteral("#26c6da"), QStringLiteral("⛟"),
       QStringLiteral("No Upcoming Deliveries"), QStringLiteral("Error")},
  };
  return looks[section];
}

// The label has no parent until it is put into a layout. Its style sheet ends with a semicolon, so
// a caller can append further rules, as the ready chips do.
QLabel* text(const QString& t, int px, const QString& colour = QStringLiteral("#eceff1"), bool bold = false) {
  auto* l = new QLabel(t);
  l->setStyleSheet(QStringLiteral("color:%1; font-size:%2px; %3 background:transparent;")
                       .arg(colour)
                       .arg(px)
                       .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
  return l;
}

// A label that never widens its row: a long text is drawn smaller, then cut
// with an ellipsis.
QLabel* elided(const QString& t, int px, const QString& colour = QStringLiteral("#eceff1"), bool bold = false) {
  auto* l = new FittedLabel(t);
  l->setStyleSheet(QStringLiteral("color:%1; font-size:%2px; %3 background:transparent;")
                       .arg(colour)
                       .arg(px)
                       .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
  return l;
}

// A ticket is finished only once the back end took it: a failure says so
// in red, and the ticket stays on the board to be finished again.
QCoro::Task<void> finishTicket(ProviderContainer* ref, QPointer<QWidget> screen, qint64 id) {
  // A failure can come back as a returned text or as an exception; both end up here, so one
  // message covers the two. On success nothing is shown: the ticket goes once its order is no
  // longer pending in the store.
  std::optional<QString> error;
  try {
    error = co_await ref->read(ordersProvider).updateOrderStatus(id, QStringLiteral("Completed"));
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // The screen may have been destroyed while the call was waiting. The QPointer is then null and
  // the message is dropped. The container is a plain pointer and must outlive the call.
  if (error && screen)
    SnackBar::show(screen, QStringLiteral("Could not finish the order: ") + *error, SnackBar::Kind::Error, 4000);
}

// sync() starts this without waiting for it, so an exception would have nobody to catch it and is
// stopped here.
QCoro::Task<void> fetchQuietly(ProviderContainer* ref) {
  try {
    co_await ref->read(ordersProvider).fetchOrders();
  } catch (const std::exception&) {
  }
}

// A list of tiles, scrolled by the pixel like the other sections' lists.
QListView* tileList(QListView* view, const QString& name, QAbstractItemModel* model,
                    QAbstractItemDelegate* delegate) {
  view->setObjectName(name);
  view->setFrameShape(QFrame::NoFrame);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tiles wrap their lines to the view's width: a new width lays them out again.
  view->setResizeMode(QListView::Adjust);
  // Laid out a few tiles a turn: the screen shows at once however many
  // tickets are open, and a width the page passes through on its way to its
  // own costs a batch, not every tile (the page settles through two widths
  // before its own at every open).
  view->setLayoutMode(QListView::Batched);
  view->setBatchSize(25);
  // The cards share the page by their stretch, whatever a list would ask.
  view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  view->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
  view->viewport()->setAutoFillBackground(false);
  view->setModel(model);
  view->setItemDelegate(delegate);
  // A changed tile may be taller or shorter than before: the rows are laid
  // out again once for all the tiles a change touched (each minute, every
  // ticket's), not once per tile.
  auto* relayout = new QTimer(view);
  relayout->setSingleShot(true);
  relayout->setInterval(0);
  // An interval of zero fires on the next turn of the event loop. Each dataChanged starts the same
  // timer again, so a burst of changes ends in a single layout pass.
  QObject::connect(relayout, &QTimer::timeout, view, [view] { view->doItemsLayout(); });
  QObject::connect(model, &QAbstractItemModel::dataChanged, relayout, qOverload<>(&QTimer::start));
  return view;
}

// The area takes ownership of `inner` and keeps it as wide as itself, so the content scrolls only
// when it is too tall.
QWidget* scrolling(QWidget* inner) {
  auto* area = new QScrollArea;
  area->setWidget(inner);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // The second rule reaches the inner widget. QScrollArea turns on background filling for it,
  // which would cover the dark card.
  area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
  return area;
}

}  // namespace

// The day test starts with an invalid date as a stand-by; the first followBills() puts the real
// day in its place before a section is filled.
LiveDashboardScreen::LiveDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), ref_(container), dayBills_(ShownOnDashboard(QDate())) {
  setObjectName(QStringLiteral("LiveDashboardScreen"));
  setAttribute(Qt::WA_StyledBackground);
  // Its white words need the dark page under any name: the till renames the
  // panel it holds beside the cart.
  setProperty("darkPage", true);
  setStyleSheet(QStringLiteral("*[darkPage=\"true\"]{background:#121417;}"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(8);
  // The widget has rarely been given its final size at this point. resizeEvent() builds the layout
  // again if the real width falls on the other side of the limit.
  wide_ = width() > kWideAbove;
  // The bookings and the kept bills must exist before buildLayout(), because it fills the sections
  // at its end and they read both.
  bookings_ = ref_.readShared(partyHallBookingsProvider);
  kept_ = new KeptBills(ref_, this);
  kept_->followDay(Clock::instance().now().date());
  buildLayout();

  auto refreshOrders = [this] {
    const auto& state = ref_.read(ordersProvider).state();
    // 2 stands for a failed store, 1 for a list on show, 0 for still loading. A change between
    // these redraws the sections even when no bill changed, since the error text or the progress
    // bar has to come or go. followBills() is asked first below, so it runs on each publish and
    // the day's bills stay up to date.
    const int shown = state.hasError() ? 2 : state.valueOrNull() ? 1 : 0;
    // A publish that changed none of the bills the sections read (most of a
    // sync pass's) leaves them as they are.
    if (!followBills() && shown == ordersShown_) return;
    ordersShown_ = shown;
    for (Section s : {Kot, Party, Queue, Goal, Deliveries}) fill(s);
  };
  // Only the kitchen and the ready queue are filtered by category, so a change of categories or of
  // the selection leaves the other cards alone.
  auto refreshFilter = [this] {
    fill(Kot);
    fill(Queue);
  };
  watch(ref_, ordersProvider, this, refreshOrders);
  connect(kept_, &KeptBills::changed, this, refreshOrders);
  watch(ref_, categoriesProvider, this, refreshFilter);
  watch(ref_, dailyOrdersCategoryProvider, this, refreshFilter);
  watch(ref_, productsProvider, this, [this] { fill(Stock); });
  watch(ref_, holdOrderProvider, this, [this] { fill(Counter); });
  watch(ref_, partyHallBookingsProvider, this, [this] {
    bookings_ = ref_.readShared(partyHallBookingsProvider);
    fill(Party);
  });
  watch(ref_, dashboardFullscreenProvider, this, [this] { updateFullscreenIcon(); });
  // Esc leaves full screen, from wherever the focus is in the window; only
  // while full screen, so the till beside the panel keeps its own Esc.
  leave_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  leave_->setContext(Qt::WindowShortcut);
  // updateFullscreenIcon() keeps this in step later on. It already ran once from buildLayout(),
  // before the shortcut existed, so the starting value is set here.
  leave_->setEnabled(ref_.read(dashboardFullscreenProvider).state());
  connect(leave_, &QShortcut::activated, this, [this] {
    auto& state = ref_.read(dashboardFullscreenProvider);
    if (state.state()) state.setState(false);
  });
  // Paired with unlisten() in the destructor, as the ticker's acquire() below is paired with
  // release().
  bookings_->listen();
  // Only the dashboard process: the till beside it writes the files.
  if (isDashboardProcess()) new TillFollower(ref_, TillFollower::kEveryMs, this);
  SecondTicker::instance().acquire();
  connect(&SecondTicker::instance(), &SecondTicker::tick, this, [this] { refreshTimed(); });
}

LiveDashboardScreen::~LiveDashboardScreen() {
  SecondTicker::instance().release();
  bookings_->unlisten();
}

void LiveDashboardScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = event->size().width() > kWideAbove;
  // Most resizes stay within one form. Returning here keeps the cards, their models and their
  // scroll positions through them.
  if (wide == wide_) return;
  wide_ = wide;
  buildLayout();
}

// Makes the whole body again for the current form. It runs from the constructor and whenever
// resizeEvent() sees the width cross the limit.
void LiveDashboardScreen::buildLayout() {
  auto* root = static_cast<QVBoxLayout*>(layout());
  if (body_) {
    root->removeWidget(body_);
    // Deleted on a later turn of the event loop, since this can run inside a resize event in which
    // the old widgets still take part.
    body_->deleteLater();
  }
  // The old cards are about to go, and fill() skips a section whose pointer is null. Until its new
  // card is built, a section therefore cannot be written into a dying widget.
  for (auto& c : content_) c = nullptr;
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildHeader());
  if (wide_) {
    // Puts two cards side by side at 3 to 2 in width; `stretch` is the row's share of the height.
    // The first row gets 4 and the two others 2 each, which is half the height for kitchen and
    // counter.
    auto row = [&](QWidget* left, QWidget* right, int stretch) {
      auto* h = new QHBoxLayout;
      h->setSpacing(8);
      h->addWidget(left, 3);
      h->addWidget(right, 2);
      column->addLayout(h, stretch);
    };
    auto* pair = new QWidget;
    auto* halves = new QHBoxLayout(pair);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(8);
    halves->addWidget(buildDashboardCard(Stock), 1);
    halves->addWidget(buildDashboardCard(Goal), 1);
    row(buildDashboardCard(Kot), buildDashboardCard(Counter), 4);
    row(buildDashboardCard(Party), buildDashboardCard(Queue), 2);
    row(pair, buildDashboardCard(Deliveries), 2);
  } else {
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // In the narrow form the cards have fixed heights and the page scrolls. The six heights add up
    // to 1520 pixels before the gaps, so they do not shrink to fit a low window.
    auto fixed = [&](QWidget* w, int h) {
      w->setFixedHeight(h);
      list->addWidget(w);
    };
    fixed(buildDashboardCard(Kot), 330);
    fixed(buildDashboardCard(Counter), 260);
    fixed(buildDashboardCard(Party), 240);
    fixed(buildDashboardCard(Queue), 240);
    auto* pair = new QWidget;
    auto* halves = new QVBoxLayout(pair);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(8);
    halves->addWidget(buildDashboardCard(Stock), 1);
    halves->addWidget(buildDashboardCard(Goal), 1);
    fixed(pair, 200);
    fixed(buildDashboardCard(Deliveries), 250);
    list->addStretch();
    column->addWidget(scrolling(inner), 1);
  }
  root->addWidget(body_);
  // Has to follow the building of all the cards, because filling writes into the widgets and
  // models they have just created.
  refreshAll();
  // A layout only shows a new child on a later pass; the swap must not blink.
  if (isVisible()) body_->show();
}

QWidget* LiveDashboardScreen::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(text(QStringLiteral("🎂"), wide_ ? 24 : 18, QStringLiteral("#ffa726")));
  QLabel* title = elided(wide_ ? QStringLiteral("LIVE DASHBOARD") : QStringLiteral("DASHBOARD"), wide_ ? 24 : 18,
                         QStringLiteral("#ffffff"), true);
  title->setObjectName(QStringLiteral("dashboardTitle"));
  row->addWidget(title, 1);
  row->addWidget(text(QStringLiteral("●"), 14, kGreen));
  if (wide_) row->addWidget(text(QStringLiteral("LIVE STREAM"), 13, kGreen, true));
  auto tool = [&](const QString& name, const QString& tip) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    nameIconButton(b, tip);
    b->setAutoRaise(true);
    b->setMinimumSize(40, 40);
    b->setStyleSheet(QStringLiteral("QToolButton{color:#eceff1; font-size:18px;}"));
    row->addWidget(b);
    return b;
  };
  QToolButton* syncButton = tool(QStringLiteral("syncButton"), QStringLiteral("Sync Orders"));
  syncButton->setText(QStringLiteral("⟳"));
  connect(syncButton, &QToolButton::clicked, this, [this] { sync(); });
  // The pointer moves to the new button at each rebuild, which is why the icon is set again just
  // below.
  fullscreen_ = tool(QStringLiteral("fullscreenButton"), QStringLiteral("Toggle Fullscreen"));
  connect(fullscreen_, &QToolButton::clicked, this, [this] {
    auto& state = ref_.read(dashboardFullscreenProvider);
    state.setState(!state.state());
  });
  updateFullscreenIcon();
  return header;
}

// Carries the provider's full-screen value to the shortcut, the window and the button. The button
// and Esc only change the provider, and its watch leads here.
void LiveDashboardScreen::updateFullscreenIcon() {
  const bool full = ref_.read(dashboardFullscreenProvider).state();
  // The first call comes from the constructor's buildLayout(), before the shortcut has been made.
  if (leave_) leave_->setEnabled(full);
  applyFullscreen();
  if (!fullscreen_) return;
  // Shows what a press does: leave full screen while in it.
  fullscreen_->setText(full ? QStringLiteral("⤡") : QStringLiteral("⤢"));
  fullscreen_->setProperty("leavesFullscreen", full);
}

void LiveDashboardScreen::applyFullscreen() {
  // A window not shown yet takes its state when it is (see showEvent).
  QWidget* w = window();
  if (!isVisible() || !w) return;
  const bool full = ref_.read(dashboardFullscreenProvider).state();
  // The window's real state is compared first, so it is switched only when it differs. It is the
  // top-level window that changes, including whatever else it holds besides this panel.
  if (full && !w->isFullScreen())
    w->showFullScreen();
  else if (!full && w->isFullScreen())
    w->showNormal();
}

// Handles an Esc that arrives as a key event and not through the shortcut. Outside full screen the
// key goes on to the base class, so a parent can still use it.
void LiveDashboardScreen::keyPressEvent(QKeyEvent* event) {
  auto& state = ref_.read(dashboardFullscreenProvider);
  if (event->key() == Qt::Key_Escape && state.state()) {
    state.setState(false);
    return;
  }
  QWidget::keyPressEvent(event);
}

void LiveDashboardScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyFullscreen();
}

void LiveDashboardScreen::sync() {
  SnackBar::show(this, QStringLiteral("Syncing live dashboard orders..."), SnackBar::Kind::Info, 700);
  // The timer is tied to this screen, so closing the screen within the 700 milliseconds cancels
  // the fetch. Once started, the fetch needs only the container.
  QTimer::singleShot(700, this, [this] { fetchQuietly(&ref_); });
}

// Builds the frame, title and rule of one card and records where its content goes. Sections with a
// list get two widgets in the same place, the list and an area for notes, and showList() shows one
// of them at a time.
QWidget* LiveDashboardScreen::buildDashboardCard(Section section) {
  const SectionLook& l = look(section);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("dashCard"));
  card->setStyleSheet(QStringLiteral("#dashCard{background:#1c2126; border-radius:10px;}"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->addWidget(text(l.glyph, wide_ ? 18 : 15, l.accent));
  head->addWidget(elided(l.title, wide_ ? 16 : 13, l.accent, true), 1);
  column->addLayout(head);
  auto* rule = new QFrame;
  rule->setFixedHeight(1);
  rule->setStyleSheet(QStringLiteral("background:#37474f;"));
  column->addWidget(rule);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("section%1").arg(int(section)));
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  column->addWidget(content, 1);
  content_[section] = content;
  // For sections without a list, the notes go straight into the content widget; the branch below
  // replaces this for the other three.
  notes_[section] = content;
  lists_[section] = nullptr;
  if (section == Kot || section == Counter || section == Party) {
    auto* note = new QWidget;
    (new QVBoxLayout(note))->setContentsMargins(0, 0, 0, 0);
    // The note area needs its own QVBoxLayout, because clearContent() casts the layout to that
    // type.
    inner->addWidget(note, 1);
    notes_[section] = note;
    auto* view = new QListView;
    using Kind = DashboardTileDelegate::Kind;
    const Kind kind = section == Kot ? Kind::Ticket : section == Counter ? Kind::Parked : Kind::Booking;
    // The delegate and the model both belong to the view and are deleted with it. The model
    // pointers of the screen must therefore be set again whenever a card is built.
    auto* delegate = new DashboardTileDelegate(kind, wide_, view);
    if (section == Party) {
      hallBookings_ = new HallBookingsModel(view);
      lists_[section] = tileList(view, QStringLiteral("hallBookings"), hallBookings_, delegate);
    } else if (section == Kot) {
      auto* model = new KitchenTicketsModel(wide_, view);
      tickets_ = model;
      lists_[section] = tileList(view, QStringLiteral("kitchenTickets"), model, delegate);
      // The model is captured itself, not read from `tickets_`, so a row number is looked up in
      // the model of the view it came from.
      auto finish = [this, model](const QModelIndex& at) {
        // The id is copied out of the row before the call starts. The row may move or vanish on
        // the next tick while the back end is still answering.
        finishTicket(&ref_, QPointer<QWidget>(this), model->row(at.row()).order.id);
      };
      connect(delegate, &DashboardTileDelegate::buttonPressed, this, finish);
      // Reached from the keyboard as the button it draws was: Tab, the
      // arrows, then Enter or Space finish the ticket. Its delegate rings
      // the button itself.
      new RowKeys(view, finish, false);
    } else {
      parked_ = new ParkedBillsModel(wide_, view);
      lists_[section] = tileList(view, QStringLiteral("parkedBills"), parked_, delegate);
    }
    inner->addWidget(view, 1);
    // Starts hidden, so an empty list does not share the card with the note; showRows() brings it
    // out once there are rows.
    view->hide();
  }
  return card;
}

void LiveDashboardScreen::refreshAll() {
  followBills();
  const auto& state = ref_.read(ordersProvider).state();
  // Recorded here as well, so that the next publish in the same state and without changed bills
  // does not fill everything a second time.
  ordersShown_ = state.hasError() ? 2 : state.valueOrNull() ? 1 : 0;
  for (int s = 0; s < SectionCount; ++s) fill(Section(s));
}

void LiveDashboardScreen::refreshTimed() {
  // Past midnight the kept bills of the new day are read; their answer
  // redraws the sections that count bills, and the bills of the day before
  // leave them at once.
  kept_->followDay(Clock::instance().now().date());
  if (followBills())
    for (Section s : {Party, Queue, Goal, Deliveries}) fill(s);
  // Filled at each tick whether or not a bill changed, because the countdowns and ages on these
  // tiles move with the clock.
  fill(Kot);
  fill(Counter);
}

// Brings the day's bills up to date from the order list and the kept bills, and reports whether
// they changed. Callers use the answer to skip redrawing.
bool LiveDashboardScreen::followBills() {
  const QDate today = Clock::instance().now().date();
  if (today != billsDay_) {
    billsDay_ = today;
    // The day is fixed inside the test when it is made, so a new day needs a new test and every
    // bill judged again.
    dayBills_.retestAll(ShownOnDashboard(today));
  }
  // While the orders are loading or have failed, an empty list takes their place and only the kept
  // bills count.
  return dayBills_.follow(ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>()),
                          kept_->kept());
}

namespace {
// Rows are nested layouts: their widgets go with them.
void clearLayout(QLayout* l) {
  // Taking item 0 until none is left empties the layout without index trouble, since the remaining
  // items move up each time.
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() leaves the old widget among its parent's children until the event loop runs.
      // The mark lets shownList() pass over it, and hiding it stops it from being drawn over its
      // successor.
      w->setProperty("replaced", true);
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    // Deleting the item also deletes a nested layout, which is an item itself, but not a widget.
    // That is why widgets are dealt with above and nested layouts are emptied first.
    delete item;
  }
}
}  // namespace

QVBoxLayout* LiveDashboardScreen::clearContent(Section section) {
  // In a section with a list this is the note area alone. The list view stays untouched, so its
  // scroll position and current row survive a fill.
  auto* l = static_cast<QVBoxLayout*>(notes_[section]->layout());
  clearLayout(l);
  return l;
}

void LiveDashboardScreen::showList(Section section, bool list) {
  // Without a list, the notes widget is the section's whole content and must stay visible.
  if (!lists_[section]) return;
  lists_[section]->setVisible(list);
  notes_[section]->setVisible(!list);
}

template <typename Model, typename Rows>
void LiveDashboardScreen::showRows(Section section, Model* model, const Rows& rows, QVBoxLayout* into) {
  // The rows are set even when there are none, so that old tiles leave the model and do not come
  // back when the list is shown again.
  model->setRows(rows);
  showList(section, !rows.isEmpty());
  if (rows.isEmpty()) showEmpty(into, section);
}

// Centres the section's wording between two stretches, under its glyph. The sold-out card gets the
// wording alone.
void LiveDashboardScreen::showEmpty(QVBoxLayout* into, Section section) {
  into->addStretch();
  if (section != Stock) {
    QLabel* icon = text(look(section).glyph, wide_ ? 40 : 30, QStringLiteral("#78909c"));
    icon->setAlignment(Qt::AlignCenter);
    into->addWidget(icon);
  }
  QLabel* t = text(look(section).empty, wide_ ? 15 : 13, QStringLiteral("#78909c"));
  t->setAlignment(Qt::AlignCenter);
  t->setObjectName(QStringLiteral("emptyText"));
  into->addWidget(t);
  into->addStretch();
}

namespace {
// The section's current list, not the one it replaced (gone at the next loop).
QScrollArea* shownList(QWidget* content) {
  // Right after a refill the old area and the new one are both children of the content. Only
  // direct children are searched, so scroll areas deeper inside do not count.
  for (auto* a : content->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
    if (!a->property("replaced").toBool()) return a;
  return nullptr;
}
}  // namespace

void LiveDashboardScreen::fill(Section section) {
  if (!content_[section]) return;
  // Lists are rebuilt every second: a person scrolled down must stay there.
  const QScrollArea* before = shownList(content_[section]);
  // This serves sections that are rebuilt inside a scroll area. The list views keep their own
  // position, because their models are updated in place.
  const int scrolled = before ? before->verticalScrollBar()->value() : 0;
  fillContent(section);
  // Must follow fillContent(), which sets the labels and the count that the log line is made of.
  if (section == Kot || section == Counter) logWhatIsShown();
  if (scrolled <= 0) return;
  if (QScrollArea* after = shownList(content_[section])) {
    QPointer<QScrollArea> guard(after);
    // The new area has no scroll range until it has been laid out, and a value set now would be
    // cut to 0. It is therefore set on the next turn of the event loop.
    QTimer::singleShot(0, after, [guard, scrolled] {
      if (guard) guard->verticalScrollBar()->setValue(scrolled);
    });
  }
}

// Works in two steps: the first switch stops at a store that has failed or holds no value yet, the
// second builds the section. Builders may therefore take the store's value without testing it
// again.
void LiveDashboardScreen::fillContent(Section section) {
  QVBoxLayout* into = clearContent(section);
  // A first load shows a progress bar; a reload keeps the value on show.
  auto gate = [&](auto const& value) {
    // The error text and the progress bar go into the note area, which is hidden while the list is
    // showing. The list has to give way first.
    if (value.hasError() || !value.valueOrNull()) showList(section, false);
    // Tested before the missing value, so a failed store shows its error whether or not it still
    // holds an older list.
    if (value.hasError()) {
      QLabel* e = text(look(section).error, 13, kRed);
      e->setAlignment(Qt::AlignCenter);
      into->addWidget(e);
      return false;
    }
    if (!value.valueOrNull()) {
      auto* bar = new QProgressBar;
      bar->setObjectName(QStringLiteral("loading"));
      // Equal limits put a QProgressBar into its busy state, which moves without showing an
      // amount.
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      bar->setFixedHeight(4);
      into->addStretch();
      into->addWidget(bar);
      into->addStretch();
      return false;
    }
    return true;
  };
  switch (section) {
    case Kot:
      if (!gate(ref_.read(ordersProvider).state())) {
        // Words in place of labels let the log tell a list that is not there from a kitchen with
        // nothing to make.
        shownTickets_ = ref_.read(ordersProvider).state().hasError() ? QStringLiteral("(error)")
                                                                     : QStringLiteral("(loading)");
        return;
      }
      break;
    case Queue:
    case Goal:
    case Deliveries:
      if (!gate(ref_.read(ordersProvider).state())) return;
      break;
    case Stock:
      if (!gate(ref_.read(productsProvider).state())) return;
      break;
    case Party:
      if (!gate(bookings_->state())) return;
      break;
    // The live counter needs no check, since its store's state is used as a plain list with no
    // loading or error form.
    default:
      break;
  }
  switch (section) {
    case Kot: buildKotSection(into); break;
    case Counter: buildLiveCounterSection(into); break;
    case Party: buildPartyHallSection(into); break;
    case Queue: buildQueueSection(into); break;
    case Stock: buildStockCard(into); break;
    case Goal: buildGoalCard(into); break;
    case Deliveries: buildAdvanceOrdersSection(into); break;
    default: break;
  }
}

void LiveDashboardScreen::buildKotSection(QVBoxLayout* into) {
  // The memo spares the search for pending orders as long as todaysBills() hands over the same
  // shared buffer. A new list, even one with equal contents, is searched again.
  const QList<KitchenTicket> tickets =
      kitchenTickets(todaysBills(), ref_.read(dailyOrdersCategoryProvider).state(),
                     ref_.read(categoriesProvider).currentCategories(), Clock::instance().now(), &kitchenMemo_);
  QStringList labels;
  for (const KitchenTicket& t : tickets) labels << t.label;
  // Kept for the log line only; the tiles take their labels from the model.
  shownTickets_ = labels.join(QStringLiteral(", "));
  showRows(Kot, tickets_, tickets, into);
}

void LiveDashboardScreen::buildLiveCounterSection(QVBoxLayout* into) {
  const QList<CounterTile> tiles =
      counterTiles(ref_.read(holdOrderProvider).state(), Clock::instance().now());
  shownParked_ = int(tiles.size());
  showRows(Counter, parked_, tiles, into);
}

void LiveDashboardScreen::logWhatIsShown() {
  if (!isDashboardProcess()) return;
  // Labels and a count only: names and phone numbers stay out of the log.
  const QString line =
      QStringLiteral("kitchen tickets [%1], parked bills %2").arg(shownTickets_).arg(shownParked_);
  // Filling happens every second, so a line is written only when it differs from the last one
  // logged.
  if (line == logged_) return;
  logged_ = line;
  TLOG(lcUi) << "Live dashboard shows " << line;
}

void LiveDashboardScreen::buildPartyHallSection(QVBoxLayout* into) {
  // While the orders load or failed, no invoice is looked up.
  const QList<BookingRow> rows = bookingRows(bookings_->state().value(),
                                             ref_.read(ordersProvider).state().hasData() ? todaysBills()
                                                                                        : QList<OrderModel>{},
                                             Clock::instance().now().date());
  // Invoice numbers are part of the customer text, so a bill that arrives later changes its
  // booking's row in place.
  showRows(Party, hallBookings_, rows, into);
}

// The chips are made anew at each fill. FlowLayout arranges them with gaps of 8, and the stretch
// after them keeps them at the top of the card.
void LiveDashboardScreen::buildQueueSection(QVBoxLayout* into) {
  const QList<OrderModel> ready = readyQueue(
      todaysBills(), ref_.read(dailyOrdersCategoryProvider).state(),
      ref_.read(categoriesProvider).currentCategories(), Clock::instance().now().date());
  if (ready.isEmpty()) return showEmpty(into, Queue);
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(chips, 8, 8);
  for (const OrderModel& o : ready) {
    QLabel* chip = text(readyTicketLabel(o), wide_ ? 24 : 18, QStringLiteral("#ffffff"), true);
    chip->setObjectName(QStringLiteral("readyChip"));
    // Appended to the label's own style, since setting the chip's rules alone would lose its
    // colour and size.
    chip->setStyleSheet(chip->styleSheet() + QStringLiteral("background:#1b5e20; border-radius:8px; padding:4px 12px;"));
    flow->addWidget(chip);
  }
  into->addWidget(chips);
  into->addStretch();
}

void LiveDashboardScreen::buildStockCard(QVBoxLayout* into) {
  const QStringList names = soldOutNames(ref_.read(productsProvider).state().value());
  if (names.isEmpty()) return showEmpty(into, Stock);
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  for (const QString& n : names) {
    QLabel* l = text(n, 14, QStringLiteral("#ffcdd2"), true);
    l->setAlignment(Qt::AlignCenter);
    list->addWidget(l);
  }
  list->addStretch();
  into->addWidget(scrolling(inner));
}

void LiveDashboardScreen::buildGoalCard(QVBoxLayout* into) {
  const QString percent =
      QStringLiteral("%1").arg(goalPercent(todaysBills(), Clock::instance().now().date()));
  QLabel* l = text(QString(), wide_ ? 22 : 16, QStringLiteral("#ffee58"), true);
  l->setObjectName(QStringLiteral("goalText"));
  // The number goes in as an argument apart from the wording, so the wording stays one fixed
  // pattern whatever the percentage is.
  setShownText(l, QStringLiteral("%1%\nReached"), {percent});
  l->setAlignment(Qt::AlignCenter);
  into->addWidget(l, 1);
}

void LiveDashboardScreen::buildAdvanceOrdersSection(QVBoxLayout* into) {
  const QList<DeliveryRow> rows = deliveryRows(todaysBills(), Clock::instance().now());
  if (rows.isEmpty()) return showEmpty(into, Deliveries);
  for (const DeliveryRow& r : rows) {
    auto* row = new QHBoxLayout;
    row->addWidget(text(r.time, wide_ ? 15 : 13, QStringLiteral("#26c6da"), true));
    auto* right = new QVBoxLayout;
    // Item and customer take the width the time leaves. Both use the fitting label, so a long name
    // is shortened and does not push the time out of the row.
    QLabel* item = elided(r.item, 13, QStringLiteral("#ffffff"), true);
    QLabel* who = elided(r.customer, 11, QStringLiteral("#90a4ae"));
    item->setAlignment(Qt::AlignRight);
    who->setAlignment(Qt::AlignRight);
    right->addWidget(item);
    right->addWidget(who);
    row->addLayout(right, 1);
    into->addLayout(row);
  }
  into->addStretch();
}

}  // namespace tallimor

// The sections' lists: their models and the delegate drawing their tiles.
namespace tallimor {
namespace {

// The delegate paints without style sheets, so it needs real colours. Some repeat the hex texts
// above, such as kViolet for the hall section's accent, and a change has to be made in both
// places.
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kText(0xec, 0xef, 0xf1);
const QColor kOrange(0xff, 0xa7, 0x26);
const QColor kGreyBlue(0xb0, 0xbe, 0xc5);
const QColor kMuted(0x90, 0xa4, 0xae);
const QColor kViolet(0xce, 0x93, 0xd8);
const QColor kFocusRing(0x15, 0x65, 0xc0);

// The gap under each tile, the tile's border and the room inside it, and
// the space between its parts: as the cards of the rest of the dashboard.
constexpr int kGap = 6;
constexpr int kInset = 10;
// Used between the parts of a line and between lines, so it counts in the width left for
// stretching parts as well as in the tile's height.
constexpr int kSpacing = 6;

// These small functions feed both the painted tile and the texts for the screen reader, so a
// change of wording made here reaches the two together.
QString ticketItems(const KitchenTicket& t) { return t.items.isEmpty() ? shownText(QStringLiteral("Items...")) : t.items; }
QString ticketTimer(const KitchenTicket& t, bool wide) { return wide ? t.timer : QStringLiteral("⏱ ") + t.timer; }
QString finishText() { return shownText(QStringLiteral("✓ Finish")); }

QString parkedLabel(const CounterTile& t, bool wide) {
  if (!t.label.isEmpty()) return t.label;
  return shownText(wide ? QStringLiteral("Order") : QStringLiteral("Walk-in"));
}
QString parkedPlace(const CounterTile& t) {
  return t.tableNo.isEmpty() ? shownText(QStringLiteral("⏸ Hold")) : QStringLiteral("▦ T-") + t.tableNo;
}
QString parkedAge(const CounterTile& t, bool wide) {
  const QString age = QStringLiteral("%1m").arg(t.ageMinutes);
  return wide ? age : QStringLiteral("⏱ ") + age;
}
// A wide tile leaves the line blank when there are no items, whereas a narrow one says so with a
// placeholder.
QString parkedItems(const CounterTile& t, bool wide) {
  return wide || !t.items.isEmpty() ? t.items : shownText(QStringLiteral("Items..."));
}
QString parkedCount(const CounterTile& t) {
  return QStringLiteral("%1 %2").arg(t.lineCount).arg(t.lineCount == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

// Has to list the same parts in the same order as layOut() draws them. The wide form has no place
// for the customer, so the name is missing there.
QStringList ticketTexts(const KitchenTicket& t, bool wide) {
  if (wide) return {t.label, ticketItems(t), ticketTimer(t, wide), finishText()};
  QStringList out{t.label};
  if (!t.customer.isEmpty()) out << t.customer;
  return out << ticketTimer(t, wide) << ticketItems(t) << finishText();
}

QStringList parkedTexts(const CounterTile& t, bool wide) {
  if (wide) return {parkedLabel(t, wide), parkedItems(t, wide), parkedAge(t, wide)};
  return {parkedPlace(t), parkedLabel(t, wide), parkedAge(t, wide), parkedItems(t, wide), parkedCount(t), t.amount};
}

// Measuring and painting both take their fonts from here. If the two differed, texts would no
// longer fit the rectangles worked out for them.
QFont fontOf(const QFont& base, int px, bool bold) {
  QFont f(base);
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

}  // namespace

QStringList KitchenTicketsModel::textsOf(const KitchenTicket& t) const { return ticketTexts(t, wide_); }

// Compares what a ticket can show, not the order behind it. setRows() stores the new row either
// way, so other changes to the order reach the model without a repaint.
bool KitchenTicketsModel::looksAlike(const KitchenTicket& a, const KitchenTicket& b) const {
  return a.label == b.label && a.customer == b.customer && a.items == b.items && a.timer == b.timer &&
         a.urgent == b.urgent;
}

QStringList ParkedBillsModel::textsOf(const CounterTile& t) const { return parkedTexts(t, wide_); }

QStringList HallBookingsModel::textsOf(const BookingRow& b) const {
  QStringList out{b.time, b.customer};
  // An empty phone is left out, so the joined text for the screen reader does not end in a stray
  // comma.
  if (!b.phone.isEmpty()) out << b.phone;
  return out;
}

// The key need not be compared, because setRows() only pairs rows whose keys are equal.
bool HallBookingsModel::looksAlike(const BookingRow& a, const BookingRow& b) const {
  return a.time == b.time && a.customer == b.customer && a.phone == b.phone;
}

// The age is compared in whole minutes, so a parked bill that nobody touches is repainted once a
// minute although the rows are set every second.
bool ParkedBillsModel::looksAlike(const CounterTile& a, const CounterTile& b) const {
  return a.label == b.label && a.items == b.items && a.ageMinutes == b.ageMinutes && a.late == b.late &&
         a.lineCount == b.lineCount && a.tableNo == b.tableNo && a.amount == b.amount;
}

// One part of a tile: a text, a badge (a text in a rounded outline), the
// button, or empty room that takes what its line leaves.
struct DashboardTileDelegate::Piece {
  // Room takes part in sharing out the width but is dropped before painting. A Wrapped part must
  // also be stretched, because only stretching parts get their height measured over several lines.
  enum Shape { Text, Elided, Wrapped, Badge, Button, Room };
  Shape shape = Text;
  QString text;
  int px = 13;
  QColor colour = kText;
  bool bold = false;
  // Parts with this flag divide equally among themselves the width that the fixed parts of their
  // line leave over.
  bool stretch = false;
  int maxLines = 0;  // a wrapped text's, 0 for all
  QRect rect;
};

struct DashboardTileDelegate::Tile {
  // Bookings switch this off and are drawn on the section's background. `alert`, set by an urgent
  // ticket or a late bill, turns the card red.
  bool card = true;
  bool alert = false;
  QRect rect;
  QList<Piece> pieces;
  // Includes the gap under the tile, so rows placed one below the other need no spacing from the
  // view.
  int height = 0;
};

// The parent should be the view, because widthFor() asks it for the width. `wide` must agree with
// the model's own flag, or the texts read aloud would not be those drawn.
DashboardTileDelegate::DashboardTileDelegate(Kind kind, bool wide, QObject* parent)
    : QStyledItemDelegate(parent), kind_(kind), wide_(wide) {}

int DashboardTileDelegate::widthFor(const QStyleOptionViewItem& option) const {
  // A view asks sizes before it places rows: the tile is as wide as the view.
  if (auto* view = qobject_cast<const QAbstractItemView*>(parent())) return view->viewport()->width();
  // Used only when the delegate was not given a view as its parent.
  return option.rect.width();
}

// Works out the place of each part of one row. sizeHint(), paint() and buttonRect() all go through
// here, so the height asked for, the picture and the clickable area match. Only the position and
// width of `rect` are used; the height is a result. The casts below do no checking, so the index
// must come straight from the model that belongs to `kind_`, with no proxy between.
DashboardTileDelegate::Tile DashboardTileDelegate::layOut(const QRect& rect, const QFont& font,
                                                          const QModelIndex& index) const {
  Tile tile;
  tile.rect = rect;
  QList<QList<Piece>> lines;
  auto text = [](Piece::Shape shape, const QString& t, int px, const QColor& colour, bool bold) {
    Piece p;
    p.shape = shape;
    p.text = t;
    p.px = px;
    p.colour = colour;
    p.bold = bold;
    return p;
  };
  auto stretched = [](Piece p, int maxLines = 0) {
    p.stretch = true;
    p.maxLines = maxLines;
    return p;
  };
  // Invisible filler that pushes whatever follows it to the right edge.
  Piece room;
  room.shape = Piece::Room;
  room.stretch = true;
  if (kind_ == Kind::Booking) {
    // The time's badge stands as tall as the name and phone beside it.
    const auto* model = static_cast<const HallBookingsModel*>(index.model());
    const BookingRow& b = model->row(index.row());
    tile.card = false;
    Piece time = text(Piece::Badge, b.time, 12, kViolet, true);
    Piece name = text(Piece::Elided, b.customer, wide_ ? 15 : 13, kWhite, true);
    Piece phone = text(Piece::Text, b.phone, 11, kMuted, false);
    const int nameHeight = QFontMetrics(fontOf(font, name.px, true)).height();
    const int phoneHeight = b.phone.isEmpty() ? 0 : QFontMetrics(fontOf(font, phone.px, false)).height();
    const QFontMetrics timeMetrics(fontOf(font, time.px, true));
    // With a name of 20 pixels and a phone of 14, the badge stands 34 high. Without a phone, its
    // own text plus 4 can be the taller, and then decides.
    const int height = std::max(nameHeight + phoneHeight, timeMetrics.height() + 4);
    time.rect = QRect(rect.left(), rect.top(), timeMetrics.horizontalAdvance(b.time) + 2 * 7, height);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the first one
    // after it.
    const int left = time.rect.right() + 1 + kSpacing;
    name.rect = QRect(left, rect.top(), std::max(0, rect.right() + 1 - left), nameHeight);
    tile.pieces << time << name;
    // Without a phone no part is added, so nothing is painted there and the tile is only as high
    // as the name or the badge.
    if (phoneHeight) {
      phone.rect = QRect(left, name.rect.bottom() + 1, name.rect.width(), phoneHeight);
      tile.pieces << phone;
    }
    tile.height = height + kGap;
    return tile;
  }
  if (kind_ == Kind::Ticket) {
    const auto* model = static_cast<const KitchenTicketsModel*>(index.model());
    const KitchenTicket& t = model->row(index.row());
    tile.alert = t.urgent;
    const QColor timer(t.urgent ? kRed : kGreen);
    const Piece finish = text(Piece::Button, finishText(), 13, kWhite, false);
    if (wide_) {
      // All in one line: the items take the width left by label, timer and button. They have no
      // line limit here, so a wide tile grows with its items.
      lines << QList<Piece>{text(Piece::Text, t.label, 22, kWhite, true),
                            stretched(text(Piece::Wrapped, ticketItems(t), 14, kText, false)),
                            text(Piece::Text, ticketTimer(t, true), 18, timer, true), finish};
    } else {
      QList<Piece> top{text(Piece::Badge, t.label, 12, kWhite, true)};
      // Without a customer, filler takes the place, so that the timer's badge stays at the right
      // edge.
      top << (t.customer.isEmpty() ? room : stretched(text(Piece::Elided, t.customer, 13, kText, false)));
      top << text(Piece::Badge, ticketTimer(t, false), 12, timer, true);
      // The limit of two lines keeps narrow tickets short; what goes beyond it is clipped in
      // paint().
      lines << top << QList<Piece>{stretched(text(Piece::Wrapped, ticketItems(t), 13, kText, false), 2)}
            << QList<Piece>{room, finish};
    }
  } else {
    const auto* model = static_cast<const ParkedBillsModel*>(index.model());
    const CounterTile& t = model->row(index.row());
    tile.alert = t.late;
    const QColor age(t.late ? kRed : kBlue);
    if (wide_) {
      lines << QList<Piece>{stretched(text(Piece::Elided, parkedLabel(t, true), 15, kWhite, true)),
                            text(Piece::Text, parkedAge(t, true), 18, age, true)}
            << QList<Piece>{stretched(text(Piece::Wrapped, parkedItems(t, true), 13, kGreyBlue, false))};
    } else {
      lines << QList<Piece>{text(Piece::Badge, parkedPlace(t), 12, kOrange, true),
                            stretched(text(Piece::Elided, parkedLabel(t, false), 13, kWhite, true)),
                            text(Piece::Badge, parkedAge(t, false), 12, age, true)}
            << QList<Piece>{stretched(text(Piece::Wrapped, parkedItems(t, false), 12, kGreyBlue, false), 2)}
            << QList<Piece>{text(Piece::Text, parkedCount(t), 12, kMuted, false), room,
                            text(Piece::Text, t.amount, 14, kWhite, true)};
    }
  }

  // Everything below is placed inside the inset on both sides, and `y` moves down line by line.
  const int width = rect.width() - 2 * kInset;
  int y = rect.top() + kInset;
  for (QList<Piece>& line : lines) {
    // Widths first: fixed parts as wide as their text, the stretching ones
    // share what is left; then each part's height at its width.
    int fixed = kSpacing * (int(line.size()) - 1);
    int stretching = 0;
    QList<QSize> sizes;
    for (const Piece& p : line) {
      const QFontMetrics fm(fontOf(font, p.px, p.bold));
      QSize s(fm.horizontalAdvance(p.text), fm.height());
      // The outline needs room around its text: 30 by 15 pixels of text make a badge of 50 by 25.
      if (p.shape == Piece::Badge) s += QSize(2 * 10, 2 * 5);
      // At least 40 pixels high whatever the font: a text of 50 by 15 gives a button of 70 by 40.
      if (p.shape == Piece::Button) s = QSize(s.width() + 2 * 10, std::max(40, s.height() + 8));
      if (p.shape == Piece::Room) s = QSize(0, 0);
      sizes << s;
      if (p.stretch) ++stretching;
      else fixed += s.width();
    }
    // With 400 pixels of width, three parts and fixed ones of 60 and 50, the two gaps bring the
    // fixed sum to 122 and the stretching part gets 278. A line that is too narrow gives 0, never
    // a negative width.
    const int share = stretching ? std::max(0, width - fixed) / stretching : 0;
    int lineHeight = 0;
    for (int i = 0; i < line.size(); ++i) {
      Piece& p = line[i];
      if (!p.stretch) continue;
      sizes[i].setWidth(share);
      if (p.shape == Piece::Wrapped) {
        const QFontMetrics fm(fontOf(font, p.px, p.bold));
        // The height is measured at the final width, which is why the shares are worked out first.
        // The nearly endless height lets the text wrap fully, and a width of at least 1 avoids
        // measuring in an empty rectangle.
        int h = fm.boundingRect(QRect(0, 0, std::max(1, share), INT_MAX), Qt::TextWordWrap, p.text).height();
        // With a line spacing of 16 and a limit of two lines, the text gets at most 34 pixels.
        if (p.maxLines) h = std::min(h, fm.lineSpacing() * p.maxLines + 2);
        sizes[i].setHeight(h);
      }
    }
    for (const QSize& s : sizes) lineHeight = std::max(lineHeight, s.height());
    int x = rect.left() + kInset;
    for (int i = 0; i < line.size(); ++i) {
      Piece& p = line[i];
      // Each part is centred in its line: one that is 20 high beside a button of 40 starts 10
      // pixels down.
      p.rect = QRect(x, y + (lineHeight - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
      x += sizes[i].width() + kSpacing;
      // Filler has done its work once its width has moved `x` along.
      if (p.shape != Piece::Room) tile.pieces << p;
    }
    y += lineHeight + kSpacing;
  }
  // Takes off the spacing added after the last line, then adds the lower inset and the gap. One
  // line of 40 from the top at 0 leaves `y` at 56, and the tile is 56 - 6 + 10 + 6 = 66 high.
  tile.height = y - kSpacing - rect.top() + kInset + kGap;
  return tile;
}

QSize DashboardTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The height passed in is 0 because layOut() does not read it. The width must be the one the row
  // will be drawn at, or wrapped texts would be measured for the wrong number of lines.
  const Tile tile = layOut(QRect(0, 0, widthFor(option), 0), option.font, index);
  // Asks for no width of its own, since the tile has already been fitted to the view.
  return QSize(0, tile.height);
}

QRect DashboardTileDelegate::buttonRect(const QRect& rect, const QFont& font, const QModelIndex& index) const {
  // The rectangle comes back in the same coordinates as `rect`, so a caller passing the row's
  // place in the view can compare it directly with the mouse position.
  for (const Piece& p : layOut(rect, font, index).pieces)
    if (p.shape == Piece::Button) return p.rect;
  return {};
}

void DashboardTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const Tile tile = layOut(option.rect, option.font, index);
  // The painter is shared by all rows, so the pen, font and render hint set here must not pass on
  // to the next one.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (tile.card) {
    // The bottom gap stays unpainted. Half a pixel inwards puts the one-pixel outline on pixel
    // centres, which keeps it sharp under antialiasing.
    const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kGap)).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(QColor(tile.alert ? kRed : QStringLiteral("#37474f")), 1));
    painter->setBrush(tile.alert ? QColor(0x3b, 0x1f, 0x24) : QColor(0x26, 0x32, 0x38));
    painter->drawRoundedRect(card, 8, 8);
  }
  // The current row of a focused list whose tile has no button to ring:
  // where the arrows stand, ringed whole.
  const bool button = std::any_of(tile.pieces.begin(), tile.pieces.end(),
                                  [](const Piece& p) { return p.shape == Piece::Button; });
  // Tickets ring their button further down; parked bills and bookings have none, and without this
  // ring a keyboard user could not see the current row.
  if (!button && (option.state & QStyle::State_HasFocus)) {
    painter->setPen(QPen(kFocusRing, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect.adjusted(0, 0, 0, -kGap)).adjusted(1, 1, -1, -1), 8, 8);
  }
  for (const Piece& p : tile.pieces) {
    const QFont f = fontOf(option.font, p.px, p.bold);
    painter->setFont(f);
    switch (p.shape) {
      case Piece::Badge:
        painter->setPen(QPen(p.colour, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(p.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter->drawText(p.rect, Qt::AlignCenter, p.text);
        break;
      case Piece::Button:
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x2e, 0x7d, 0x32));
        painter->drawRoundedRect(p.rect, 6, 6);
        painter->setPen(p.colour);
        painter->drawText(p.rect, Qt::AlignCenter, p.text);
        // The current row of a focused list: where Enter lands, ringed as
        // the program rings a focused button.
        if (option.state & QStyle::State_HasFocus) {
          painter->setPen(QPen(kFocusRing, 3));
          painter->setBrush(Qt::NoBrush);
          // The ring lies just outside the button, and with its width of 3 it reaches 4 pixels
          // out. That stays within the tile's inset of 10.
          painter->drawRoundedRect(QRectF(p.rect).adjusted(-2.5, -2.5, 2.5, 2.5), 6, 6);
        }
        break;
      case Piece::Elided: {
        // A long name is read whole a little smaller before it is cut.
        const QFont fitted = fontFitting(f, p.text, p.rect.width());
        painter->setFont(fitted);
        painter->setPen(p.colour);
        painter->drawText(p.rect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(fitted).elidedText(p.text, Qt::ElideRight, p.rect.width()));
        break;
      }
      case Piece::Wrapped:
        painter->save();
        // Cuts off the lines beyond the limit that layOut() set; unclipped, they would run over
        // the parts below. The inner save and restore confine the clip to this one part.
        painter->setClipRect(p.rect);
        painter->setPen(p.colour);
        painter->drawText(p.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, p.text);
        painter->restore();
        break;
      // Plain texts end up here. Filler does not, since layOut() leaves it out of the tile's
      // parts.
      default:
        painter->setPen(p.colour);
        painter->drawText(p.rect, Qt::AlignLeft | Qt::AlignVCenter, p.text);
        break;
    }
  }
  painter->restore();
}

bool DashboardTileDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    // The button is only a drawing, so its place is worked out again from the row's rectangle and
    // font as in paint(). Rows without one give an empty rectangle, which contains no point, and
    // the event goes on to the base class.
    if (e->button() == Qt::LeftButton && buttonRect(option.rect, option.font, index).contains(e->position().toPoint())) {
      emit buttonPressed(index);
      // Marks the release as handled; a release elsewhere in the tile keeps its usual treatment.
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace tallimor
