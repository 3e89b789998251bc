#include "features/bills/dashboard/screens/live_dashboard_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_watch.h"
#include "core/utils/global_args.h"
#include "core/utils/logging.h"
#include "core/utils/second_ticker.h"
#include "core/widgets/fitted_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/dashboard/dashboard_providers.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/till_follower.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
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
#include <exception>

namespace tallimor {
namespace {

const QString kRed = QStringLiteral("#ef5350");
const QString kGreen = QStringLiteral("#66bb6a");
const QString kBlue = QStringLiteral("#42a5f5");

struct SectionLook {
  QString title;
  QString accent;
  QString glyph;
  QString empty;
  QString error;
};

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

QFrame* tileFrame(bool alert) {
  auto* f = new QFrame;
  f->setObjectName(QStringLiteral("dashTile"));
  f->setStyleSheet(alert ? QStringLiteral("#dashTile{background:#3b1f24; border:1px solid #ef5350; border-radius:8px;}")
                         : QStringLiteral("#dashTile{background:#263238; border:1px solid #37474f; border-radius:8px;}"));
  return f;
}

QLabel* badge(const QString& t, const QString& colour) {
  QLabel* l = text(t, 12, colour, true);
  l->setStyleSheet(l->styleSheet() + QStringLiteral("border:1px solid %1; border-radius:6px; padding:1px 6px;")
                                         .arg(colour));
  return l;
}

// A ticket is finished only once the back end took it: a failure says so
// in red, and the ticket stays on the board to be finished again.
QCoro::Task<void> finishTicket(ProviderContainer* ref, QPointer<QWidget> screen, qint64 id) {
  std::optional<QString> error;
  try {
    error = co_await ref->read(ordersProvider).updateOrderStatus(id, QStringLiteral("Completed"));
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (error && screen)
    SnackBar::show(screen, QStringLiteral("Could not finish the order: ") + *error, SnackBar::Kind::Error, 4000);
}

QCoro::Task<void> fetchQuietly(ProviderContainer* ref) {
  try {
    co_await ref->read(ordersProvider).fetchOrders();
  } catch (const std::exception&) {
  }
}

QWidget* scrolling(QWidget* inner) {
  auto* area = new QScrollArea;
  area->setWidget(inner);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
  return area;
}

}  // namespace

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
  wide_ = width() > kWideAbove;
  bookings_ = ref_.readShared(partyHallBookingsProvider);
  kept_ = new KeptBills(ref_, this);
  kept_->followDay(Clock::instance().now().date());
  buildLayout();

  auto refreshOrders = [this] {
    const auto& state = ref_.read(ordersProvider).state();
    const int shown = state.hasError() ? 2 : state.valueOrNull() ? 1 : 0;
    // A publish that changed none of the bills the sections read (most of a
    // sync pass's) leaves them as they are.
    if (!followBills() && shown == ordersShown_) return;
    ordersShown_ = shown;
    for (Section s : {Kot, Party, Queue, Goal, Deliveries}) fill(s);
  };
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
  leave_->setEnabled(ref_.read(dashboardFullscreenProvider).state());
  connect(leave_, &QShortcut::activated, this, [this] {
    auto& state = ref_.read(dashboardFullscreenProvider);
    if (state.state()) state.setState(false);
  });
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
  if (wide == wide_) return;
  wide_ = wide;
  buildLayout();
}

void LiveDashboardScreen::buildLayout() {
  auto* root = static_cast<QVBoxLayout*>(layout());
  if (body_) {
    root->removeWidget(body_);
    body_->deleteLater();
  }
  for (auto& c : content_) c = nullptr;
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(buildHeader());
  if (wide_) {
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
  fullscreen_ = tool(QStringLiteral("fullscreenButton"), QStringLiteral("Toggle Fullscreen"));
  connect(fullscreen_, &QToolButton::clicked, this, [this] {
    auto& state = ref_.read(dashboardFullscreenProvider);
    state.setState(!state.state());
  });
  updateFullscreenIcon();
  return header;
}

void LiveDashboardScreen::updateFullscreenIcon() {
  const bool full = ref_.read(dashboardFullscreenProvider).state();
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
  if (full && !w->isFullScreen())
    w->showFullScreen();
  else if (!full && w->isFullScreen())
    w->showNormal();
}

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
  QTimer::singleShot(700, this, [this] { fetchQuietly(&ref_); });
}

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
  return card;
}

void LiveDashboardScreen::refreshAll() {
  followBills();
  const auto& state = ref_.read(ordersProvider).state();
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
  fill(Kot);
  fill(Counter);
}

bool LiveDashboardScreen::followBills() {
  const QDate today = Clock::instance().now().date();
  if (today != billsDay_) {
    billsDay_ = today;
    dayBills_.retestAll(ShownOnDashboard(today));
  }
  return dayBills_.follow(ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>()),
                          kept_->kept());
}

namespace {
// Rows are nested layouts: their widgets go with them.
void clearLayout(QLayout* l) {
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setProperty("replaced", true);
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}
}  // namespace

QVBoxLayout* LiveDashboardScreen::clearContent(Section section) {
  auto* l = static_cast<QVBoxLayout*>(content_[section]->layout());
  clearLayout(l);
  return l;
}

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
  for (auto* a : content->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
    if (!a->property("replaced").toBool()) return a;
  return nullptr;
}
}  // namespace

void LiveDashboardScreen::fill(Section section) {
  if (!content_[section]) return;
  // Lists are rebuilt every second: a person scrolled down must stay there.
  const QScrollArea* before = shownList(content_[section]);
  const int scrolled = before ? before->verticalScrollBar()->value() : 0;
  fillContent(section);
  if (section == Kot || section == Counter) logWhatIsShown();
  if (scrolled <= 0) return;
  if (QScrollArea* after = shownList(content_[section])) {
    QPointer<QScrollArea> guard(after);
    QTimer::singleShot(0, after, [guard, scrolled] {
      if (guard) guard->verticalScrollBar()->setValue(scrolled);
    });
  }
}

void LiveDashboardScreen::fillContent(Section section) {
  QVBoxLayout* into = clearContent(section);
  // A first load shows a progress bar; a reload keeps the value on show.
  auto gate = [&](auto const& value) {
    if (value.hasError()) {
      QLabel* e = text(look(section).error, 13, kRed);
      e->setAlignment(Qt::AlignCenter);
      into->addWidget(e);
      return false;
    }
    if (!value.valueOrNull()) {
      auto* bar = new QProgressBar;
      bar->setObjectName(QStringLiteral("loading"));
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
  const QList<KitchenTicket> tickets =
      kitchenTickets(todaysBills(), ref_.read(dailyOrdersCategoryProvider).state(),
                     ref_.read(categoriesProvider).currentCategories(), Clock::instance().now(), &kitchenMemo_);
  QStringList labels;
  for (const KitchenTicket& t : tickets) labels << t.label;
  shownTickets_ = labels.join(QStringLiteral(", "));
  if (tickets.isEmpty()) return showEmpty(into, Kot);
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(6);
  for (const KitchenTicket& t : tickets) {
    QFrame* tile = tileFrame(t.urgent);
    tile->setProperty("ticket", t.label);
    const QString timerColour = t.urgent ? kRed : kGreen;
    auto* finish = new QPushButton(QStringLiteral("✓ Finish"));
    finish->setObjectName(QStringLiteral("finishButton"));
    finish->setMinimumHeight(40);
    finish->setStyleSheet(QStringLiteral("QPushButton{background:#2e7d32; color:white; border-radius:6px; padding:4px 10px;}"));
    const qint64 id = t.order.id;
    connect(finish, &QPushButton::clicked, this, [this, id] { finishTicket(&ref_, QPointer<QWidget>(this), id); });
    const QString items = t.items.isEmpty() ? QStringLiteral("Items...") : t.items;
    if (wide_) {
      auto* row = new QHBoxLayout(tile);
      row->addWidget(text(t.label, 22, QStringLiteral("#ffffff"), true));
      QLabel* itemText = text(items, 14);
      itemText->setWordWrap(true);
      row->addWidget(itemText, 1);
      row->addWidget(text(t.timer, 18, timerColour, true));
      row->addWidget(finish);
    } else {
      auto* column = new QVBoxLayout(tile);
      auto* top = new QHBoxLayout;
      top->addWidget(badge(t.label, QStringLiteral("#ffffff")));
      if (!t.customer.isEmpty()) top->addWidget(elided(t.customer, 13), 1);
      else top->addStretch(1);
      top->addWidget(badge(QStringLiteral("⏱ ") + t.timer, timerColour));
      column->addLayout(top);
      QLabel* itemText = text(items, 13);
      itemText->setWordWrap(true);
      itemText->setMaximumHeight(itemText->fontMetrics().lineSpacing() * 2 + 2);
      column->addWidget(itemText);
      auto* bottom = new QHBoxLayout;
      bottom->addStretch();
      bottom->addWidget(finish);
      column->addLayout(bottom);
    }
    list->addWidget(tile);
  }
  list->addStretch();
  into->addWidget(scrolling(inner));
}

void LiveDashboardScreen::buildLiveCounterSection(QVBoxLayout* into) {
  const QList<CounterTile> tiles =
      counterTiles(ref_.read(holdOrderProvider).state(), Clock::instance().now());
  shownParked_ = int(tiles.size());
  if (tiles.isEmpty()) return showEmpty(into, Counter);
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(6);
  for (const CounterTile& t : tiles) {
    QFrame* tile = tileFrame(t.late);
    tile->setProperty("counterLabel", t.label);
    const QString ageColour = t.late ? kRed : kBlue;
    const QString age = QStringLiteral("%1m").arg(t.ageMinutes);
    if (wide_) {
      auto* row = new QHBoxLayout(tile);
      auto* left = new QVBoxLayout;
      left->addWidget(elided(t.label.isEmpty() ? QStringLiteral("Order") : t.label, 15, QStringLiteral("#ffffff"), true));
      QLabel* items = text(t.items, 13, QStringLiteral("#b0bec5"));
      items->setWordWrap(true);
      left->addWidget(items);
      row->addLayout(left, 1);
      row->addWidget(text(age, 18, ageColour, true));
    } else {
      auto* column = new QVBoxLayout(tile);
      auto* top = new QHBoxLayout;
      top->addWidget(badge(t.tableNo.isEmpty() ? QStringLiteral("⏸ Hold") : QStringLiteral("▦ T-") + t.tableNo,
                           QStringLiteral("#ffa726")));
      top->addWidget(elided(t.label.isEmpty() ? QStringLiteral("Walk-in") : t.label, 13, QStringLiteral("#ffffff"), true), 1);
      top->addWidget(badge(QStringLiteral("⏱ ") + age, ageColour));
      column->addLayout(top);
      QLabel* items = text(t.items.isEmpty() ? QStringLiteral("Items...") : t.items, 12, QStringLiteral("#b0bec5"));
      items->setWordWrap(true);
      items->setMaximumHeight(items->fontMetrics().lineSpacing() * 2 + 2);
      column->addWidget(items);
      auto* bottom = new QHBoxLayout;
      bottom->addWidget(text(QStringLiteral("%1 %2").arg(t.lineCount).arg(t.lineCount == 1 ? QStringLiteral("item")
                                                                                          : QStringLiteral("items")),
                             12, QStringLiteral("#90a4ae")));
      bottom->addStretch();
      bottom->addWidget(text(t.amount, 14, QStringLiteral("#ffffff"), true));
      column->addLayout(bottom);
    }
    list->addWidget(tile);
  }
  list->addStretch();
  into->addWidget(scrolling(inner));
}

void LiveDashboardScreen::logWhatIsShown() {
  if (!isDashboardProcess()) return;
  // Labels and a count only: names and phone numbers stay out of the log.
  const QString line =
      QStringLiteral("kitchen tickets [%1], parked bills %2").arg(shownTickets_).arg(shownParked_);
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
  if (rows.isEmpty()) return showEmpty(into, Party);
  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 0, 0);
  for (const BookingRow& r : rows) {
    auto* row = new QHBoxLayout;
    row->addWidget(badge(r.time, QStringLiteral("#ce93d8")));
    auto* lines = new QVBoxLayout;
    lines->addWidget(elided(r.customer, wide_ ? 15 : 13, QStringLiteral("#ffffff"), true));
    if (!r.phone.isEmpty()) lines->addWidget(text(r.phone, 11, QStringLiteral("#90a4ae")));
    row->addLayout(lines, 1);
    list->addLayout(row);
  }
  list->addStretch();
  into->addWidget(scrolling(inner));
}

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
