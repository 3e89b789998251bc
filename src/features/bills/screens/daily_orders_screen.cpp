/*
 * Shows one day's order lines as cards under a header with the date, counts per status and filter
 * chips, and carries out what is tapped on a card. Changes in the orders, the category selection,
 * the categories or the kept bills lead to refresh(), which brings dayLines_ up to date, then the
 * counts, then the card model that reads dayLines_ by reference. A tap comes back from the
 * delegate through pressCard(), which opens a viewer or receipt or starts updateStatus(). That
 * coroutine sends the change to the orders store and leaves the redraw to the store's own change.
 * The status chip narrows only the model, so the counts stay those of the whole day within the
 * chosen categories.
 */
#include "features/bills/screens/daily_orders_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/delivery_snack.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/widgets/reference_image_viewer.h"
#include "features/bills/widgets/voice_note_player_dialog.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/widgets/pin_dialogs.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// The small coloured dot of a status.
QIcon dotIcon(const QColor& colour) {
  // The circle is 8 wide in a 10 pixel square, which leaves a pixel on each side for the smoothed
  // edge. A new pixmap has undefined content, hence the transparent fill first.
  QPixmap dot(10, 10);
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(1, 1, 8, 8);
  return QIcon(dot);
}

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

}  // namespace

// Today is read once, here. A page left open past midnight stays on its day until another is
// picked.
DailyOrdersScreen::DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : DailyOrdersScreen(ref, nav, Clock::instance().now().date(), parent) {}

// The order of the steps matters: the header, the model and the delegate must exist before
// refresh() fills them, and kept_ must be made and following the day before refresh() asks it for
// bills.
DailyOrdersScreen::DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QDate day, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), day_(day), filter_(board_filter::kAll) {
  setObjectName(QStringLiteral("DailyOrdersScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("Daily Orders"));
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  auto* settings = new QToolButton(bar);
  settings->setObjectName(QStringLiteral("categoryFilterButton"));
  settings->setText(QStringLiteral("\u2699"));
  settings->setToolTip(QStringLiteral("Filter by Category"));
  settings->setStyleSheet(QStringLiteral("font-size: 20px; border: none;"));
  connect(settings, &QToolButton::clicked, this, [this] { showCategoryFilter(); });
  bar->addAction(settings);
  column->addWidget(bar);

  stack_ = new QStackedWidget(this);
  auto* loading = new QWidget(stack_);
  auto* loadingBox = new QVBoxLayout(loading);
  loadingBox->addStretch();
  loadingBox->addWidget(new BusyRing(36, loading), 0, Qt::AlignCenter);
  loadingBox->addStretch();
  error_ = new QLabel(stack_);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);

  page_ = new QWidget(stack_);
  page_->setObjectName(QStringLiteral("boardBody"));
  auto* body = new QVBoxLayout(page_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildHeader());
  // The model keeps a reference to dayLines_ and row places within it, so a change to dayLines_
  // has to be followed by dayChanged() before the cards are read again.
  cards_ = new BoardCardsModel(dayLines_, this);
  delegate_ = new BoardCardDelegate(*cards_, this);
  list_ = new QListView(page_);
  list_->setObjectName(QStringLiteral("boardCards"));
  list_->setModel(cards_);
  // A view does not take ownership of its delegate, which is why the delegate has this page as its
  // parent.
  list_->setItemDelegate(delegate_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // No editor ever opens, yet Qt still passes mouse events to the delegate's editorEvent(), so
  // taps on a card keep working.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setResizeMode(QListView::Adjust);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(delegate_, &BoardCardDelegate::partPressed, this, &DailyOrdersScreen::pressCard);
  body->addWidget(list_, 1);

  // Must be added first: refresh() picks the loading page by index 0, and the other two by
  // pointer.
  stack_->addWidget(loading);
  stack_->addWidget(error_);
  stack_->addWidget(page_);
  column->addWidget(stack_, 1);

  watch(ref_, ordersProvider, this, [this] { refresh(); });
  watch(ref_, dailyOrdersCategoryProvider, this, [this] { refresh(); });
  watch(ref_, categoriesProvider, this, [this] { refresh(); });
  // Customers affect the names on the cards but not which lines are listed, so the model is told
  // directly and refresh() is not run.
  watch(ref_, customerProvider, this, [this] { cards_->setCustomers(ref_.read(customerProvider).currentCustomers()); });
  cards_->setCustomers(ref_.read(customerProvider).currentCustomers());
  // The fetch starts after the page is up and is not waited for; the store's
  // change redraws the board.
  QTimer::singleShot(0, this, [this] { ref_.read(ordersProvider).fetchOrders(); });
  kept_ = new KeptBills(ref_, this);
  connect(kept_, &KeptBills::changed, this, &DailyOrdersScreen::refresh);
  delegate_->setWide(isWide());
  kept_->followMadeOn(day_);
  refresh();
}

// Only crossing kWideWidth costs a new layout: going from 699 to 700 lays the cards out again,
// going from 800 to 900 returns early. The delegate is switched first because the layout asks it
// for the card sizes.
void DailyOrdersScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isWide() == delegate_->isWide()) return;
  delegate_->setWide(isWide());
  list_->doItemsLayout();
  list_->viewport()->update();
}

// A row outside the list gives an invalid index and with it an invalid cell, so the answer is an
// empty rectangle.
QRect DailyOrdersScreen::cardPartRect(int row, CardPart part) const {
  const QRect cell = list_->visualRect(cards_->index(row));
  return cell.isValid() ? delegate_->partRect(cell, row, part) : QRect();
}

// An error wins over data, and a state with neither counts as loading. In both cases the lines are
// emptied and the model told at once, so no card of an earlier state remains behind the other
// page.
void DailyOrdersScreen::refresh() {
  const OrdersState& orders = ref_.read(ordersProvider).state();
  if (orders.hasError() || !orders.hasData()) {
    dayLines_.clear();
    cards_->dayChanged({true, {}});
    if (orders.hasError()) {
      error_->setText(QStringLiteral("Error: ") + orders.errorMessage());
      stack_->setCurrentWidget(error_);
    } else {
      stack_->setCurrentIndex(0);
    }
    return;
  }
  // The day's bills are the store's and the ones kept for the day, as on
  // every other view of a day, with the kept ones sold before for pick-up on it.
  const QList<OrderModel>& store = orders.value();
  const BoardDayLines::Change change =
      dayLines_.follow(store, kept_->beyond(store), day_, ref_.read(dailyOrdersCategoryProvider).state(),
                       ref_.read(categoriesProvider).currentCategories());
  // Counted from the day's lines rather than the shown ones, so choosing a chip does not change
  // the figures.
  showCounts(countBoardLines(dayLines_.lines()));
  cards_->dayChanged(change);
  stack_->setCurrentWidget(page_);
}

// Fills dateButton_, countLabels_ and chips_, which showCounts() uses without checking, so the
// header has to be built before the first refresh().
QWidget* DailyOrdersScreen::buildHeader() {
  auto* header = new QWidget(page_);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(12, 12, 12, 4);
  column->setSpacing(12);

  auto* dateRow = new QHBoxLayout;
  dateButton_ = new QPushButton(header);
  dateButton_->setObjectName(QStringLiteral("boardDate"));
  dateButton_->setFlat(true);
  dateButton_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; text-align: left; border: none;"));
  dateButton_->setMinimumHeight(40);
  connect(dateButton_, &QPushButton::clicked, this, &DailyOrdersScreen::selectDate);
  auto* chip = new QPushButton(QStringLiteral("\U0001F4C5 Select Date"), header);
  chip->setObjectName(QStringLiteral("selectDateChip"));
  chip->setStyleSheet(QStringLiteral(
      "QPushButton { background: #E51D34; color: white; border-radius: 14px; padding: 5px 12px; font-weight: 600; }"));
  chip->setMinimumHeight(40);
  connect(chip, &QPushButton::clicked, this, &DailyOrdersScreen::selectDate);
  dateRow->addWidget(dateButton_);
  dateRow->addStretch();
  dateRow->addWidget(chip);
  column->addLayout(dateRow);

  auto* summary = new QHBoxLayout;
  summary->setSpacing(8);
  // The label is also the key under which showCounts() finds the number, so a text changed here
  // must be changed there too.
  summary->addWidget(buildSummaryCard(QStringLiteral("Total Orders"), "\u2630", "#FFEBEE", "#D32F2F"));
  summary->addWidget(buildSummaryCard(board_filter::kFinished, "\u2714", "#E8F5E9", "#2E7D32"));
  summary->addWidget(buildSummaryCard(board_filter::kPending, "\u23F3", "#FFF3E0", "#EF6C00"));
  summary->addWidget(buildSummaryCard(board_filter::kCancelled, "\u2716", "#FFEBEE", "#D32F2F"));
  column->addLayout(summary);

  auto* chips = new QWidget(header);
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  for (const QString& label : {board_filter::kAll, board_filter::kPending, board_filter::kFinished, board_filter::kCancelled})
    chipRow->addWidget(buildFilterChip(label));
  chipRow->addStretch();
  // Kept for the layout of the row; searching and further filters are not part of the board.
  for (const QString& glyph : {QStringLiteral("\U0001F50D"), QStringLiteral("\u2AF6")}) {
    auto* b = new QToolButton(chips);
    b->setText(glyph);
    b->setEnabled(false);
    b->setStyleSheet(QStringLiteral("border: none; font-size: 16px;"));
    chipRow->addWidget(b);
  }
  auto* chipScroll = new QScrollArea(header);
  chipScroll->setWidget(chips);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Measured after the whole row is filled. The chips are at least 40 high, so the strip is at
  // least 46; a row wider than the page scrolls sideways.
  chipScroll->setFixedHeight(chips->sizeHint().height() + 6);
  column->addWidget(chipScroll);
  return header;
}

QWidget* DailyOrdersScreen::buildSummaryCard(const QString& label, const QString& icon, const QString& fill,
                                             const QString& iconColour) {
  // Made without a parent; it gets one when the row that holds it is added to the header's column.
  auto* card = new QFrame;
  // The name serves as an id in the style sheet, where a space would end it: "Total Orders"
  // becomes "summary_Total_Orders". The id also keeps the fill off the labels inside, since QLabel
  // is itself a QFrame.
  card->setObjectName(QStringLiteral("summary_") + QString(label).replace(' ', '_'));
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }").arg(card->objectName(), fill));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(2);
  v->addWidget(text(icon, QStringLiteral("color: %1; font-size: 18px;").arg(iconColour), card));
  auto* number = text(QStringLiteral("0"), "font-size: 24px; font-weight: 700; color: #212121;", card);
  number->setObjectName(QStringLiteral("count"));
  v->addWidget(number);
  v->addWidget(text(label, "font-size: 12px; color: #616161;", card));
  countLabels_.insert(label, number);
  return card;
}

QPushButton* DailyOrdersScreen::buildFilterChip(const QString& label) {
  auto* chip = new QPushButton(label);
  chip->setObjectName(QStringLiteral("chip_") + label);
  chip->setMinimumSize(40, 40);
  if (label != board_filter::kAll) {
    // "All" has no dot. Of the rest, any label other than Pending or Finished is taken as
    // Cancelled, so a further chip needs its own case here.
    const BoardStatus s = label == board_filter::kPending    ? BoardStatus::Pending
                          : label == board_filter::kFinished ? BoardStatus::Finished
                                                             : BoardStatus::Cancelled;
    chip->setIcon(dotIcon(boardStatusLook(s).colour));
  }
  connect(chip, &QPushButton::clicked, this, [this, label] {
    // Tapping the chosen chip does nothing; it does not fall back to "All". Otherwise filter_ must
    // be set before showCounts(), which reads it to mark the chosen chip.
    if (filter_ == label) return;
    filter_ = label;
    showCounts(countBoardLines(dayLines_.lines()));
    cards_->setFilter(label);
  });
  chips_.insert(label, chip);
  return chip;
}

void DailyOrdersScreen::showCounts(const BoardCounts& counts) {
  // The date is written along with the counts, so a newly picked day appears on the button when
  // refresh() gets as far as showing lines.
  dateButton_->setText(QStringLiteral("\U0001F4C5  ") + day_.toString(QStringLiteral("dd MMM yyyy, dddd")) +
                       QStringLiteral("  \u25BE"));
  const QList<std::pair<QString, int>> figures{{QStringLiteral("Total Orders"), counts.total},
                                               {board_filter::kFinished, counts.finished},
                                               {board_filter::kPending, counts.pending},
                                               {board_filter::kCancelled, counts.cancelled}};
  for (const auto& [label, value] : figures) countLabels_.value(label)->setText(QString::number(value));
  // The "All" chip takes counts.listed, while the "Total Orders" card takes counts.total; the two
  // are separate figures.
  const QList<std::pair<QString, int>> chipCounts{{board_filter::kAll, counts.listed},
                                                  {board_filter::kPending, counts.pending},
                                                  {board_filter::kFinished, counts.finished},
                                                  {board_filter::kCancelled, counts.cancelled}};
  for (const auto& [label, value] : chipCounts) {
    QPushButton* chip = chips_.value(label);
    chip->setText(label + QStringLiteral(" (") + QString::number(value) + QLatin1Char(')'));
    const bool selected = filter_ == label;
    // A style sheet is costly to apply: only a chip whose choice changed gets a new one.
    if (chip->property("selected").isValid() && chip->property("selected").toBool() == selected) continue;
    // The property is unset until the first call, so each chip gets its style then. Later, moving
    // from All to Pending restyles two of the four chips.
    chip->setProperty("selected", selected);
    chip->setStyleSheet(
        selected ? QStringLiteral("QPushButton { background: #E51D34; color: white; font-weight: 700; border: none;"
                                  " border-radius: 16px; padding: 6px 14px; }")
                 : QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #BDBDBD;"
                                  " border-radius: 16px; padding: 6px 14px; }"));
  }
}

void DailyOrdersScreen::pressCard(int row, CardPart part) {
  if (row < 0 || row >= cards_->rowCount()) return;
  // A copy, so the line stays whole if a refresh() replaces the day's lines while a branch below
  // is still using it.
  const DailyOrderItem line = cards_->line(row);
  switch (part) {
    case CardPart::Pending:
    case CardPart::Finished:
    case CardPart::Cancelled: {
      // Guards the status buttons alone; the receipt, the picture and the voice note can still be
      // opened while the order is being changed.
      if (!cards_->data(cards_->index(row), BoardCardsModel::ButtonsEnabledRole).toBool()) return;
      // The board also lists kept bills the store may not hold. A status change goes through the
      // store, so for those the tap ends in a message.
      if (!KeptBills::heldByStore(ref_, line.order.id)) {
        SnackBar::show(&nav_, kEditedBillNotHeld, SnackBar::Kind::Error, 4000);
        return;
      }
      const BoardStatus wanted = part == CardPart::Pending    ? BoardStatus::Pending
                                 : part == CardPart::Finished ? BoardStatus::Finished
                                                              : BoardStatus::Cancelled;
      const BoardStatus current = boardStatus(line.order);
      // A tap on the status the order already has sends nothing and asks for no PIN. The returned
      // task is not kept: a QCoro task starts at once and runs to its end without its handle.
      if (wanted != current) updateStatus(line.order.id, wanted, current);
      return;
    }
    case CardPart::ViewReceipt: openReceipt(line.order); return;
    case CardPart::Picture:
      if (const std::optional<QImage>& picture = cards_->pictureOf(row)) showReferenceImage(this, *picture);
      return;
    case CardPart::PlayVoiceNote:
      if (line.item.voiceNoteUrl) showVoiceNotePlayer(this, *line.item.voiceNoteUrl);
      return;
    case CardPart::Name:
    case CardPart::None: return;
  }
}

QCoro::Task<void> DailyOrdersScreen::updateStatus(qint64 orderId, BoardStatus status, BoardStatus current) {
  // The page can be closed during any of the waits below. The guarded pointer tells whether it
  // still exists, and the local ref avoids reading a member of a page that is gone.
  QPointer<DailyOrdersScreen> self(this);
  ProviderContainer& ref = ref_;
  // Pending to Finished moves no stock; Finished to Cancelled and Cancelled to Pending both do,
  // and so need the PIN. A refused PIN ends here, before the card is marked busy.
  const bool movesStock = status == BoardStatus::Cancelled || current == BoardStatus::Cancelled;
  if (movesStock && (!co_await showAccountantPinDialog(this, ref) || !self)) co_return;
  OrdersNotifier& store = ref.read(ordersProvider);
  // The card's buttons stay off until the store answers, so a second tap
  // cannot send a change over one still on its way.
  cards_->setBusy(orderId, true);
  DeliveryAnswer answer;
  if (!movesStock) {
    answer = co_await store.sendOrderStatus(orderId, storedStatusFor(status));
  } else if (status == BoardStatus::Cancelled) {
    // Cancelling puts the goods back on the shelf once, as for any cancelled
    // bill; leaving Cancelled takes them again as a restored bill does.
    // One awaited call per branch: this compiler ends a task chosen by a
    // conditional expression before it is done, and the store's cancel then
    // frees itself twice.
    answer = co_await store.sendCancel(orderId);
  } else {
    // From Cancelled to Finished this one call is enough. From Cancelled to Pending the status is
    // sent as a second step, and only if the restore went well.
    answer = co_await store.sendRestore(orderId);
    // A restored bill stands finished; Pending is one more change. Either
    // step kept on this device leaves the whole change waiting there.
    if (answer.ok() && status == BoardStatus::Pending) {
      const DeliveryAnswer pending = co_await store.sendOrderStatus(orderId, storedStatusFor(status));
      // A recorded second step leaves the restore's answer standing; any other outcome replaces
      // it, so the user hears of the step that did not go through.
      if (pending.kind != DeliveryAnswer::Kind::Recorded) answer = pending;
    }
  }
  // By now the store has answered, so leaving early loses only the message. With the page gone,
  // cards_ must not be touched.
  if (!self) co_return;
  // Reached after a refusal as well as a success, so the buttons do not stay off.
  cards_->setBusy(orderId, false);
  // The card shows a change the back end took; only waiting or a refusal is said.
  showDeliveryAnswer(this, answer, QString());
}

void DailyOrdersScreen::openReceipt(const OrderModel& order) {
  const ReceiptArgs args = boardReceiptArgs(order);
  ProviderContainer& ref = ref_;
  // The builder holds its own copy of the arguments and refers to the container, not to this page
  // or to the order, which pressCard() holds only for the length of its call.
  nav_.push([&ref, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref, n, args); });
}

void DailyOrdersScreen::selectDate() {
  auto* d = new AppDialog(this, QStringLiteral("Select Date"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("BoardDateDialog"));
  auto* calendar = new QCalendarWidget(d);
  calendar->setObjectName(QStringLiteral("BoardCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  // 31536000 seconds are 365 days of 86400, so orders can be looked up about a year ahead.
  calendar->setMaximumDate(Clock::instance().now().addSecs(31536000).date());
  calendar->setSelectedDate(day_);
  steadyCalendar(calendar);
  d->setBody(calendar);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  // Cancel, or OK on the day already shown, leaves the board and its scroll position alone. The
  // calendar belongs to the dialog, which still exists while it emits finished.
  connect(d, &QDialog::finished, this, [this, calendar](int code) {
    if (code != QDialog::Accepted || calendar->selectedDate() == day_) return;
    // Set before kept_ is told, because a change in kept_ runs refresh(), which reads day_. The
    // status chip and the categories carry over to the new day.
    day_ = calendar->selectedDate();
    kept_->followMadeOn(day_);
    refresh();
    list_->scrollToTop();
  });
  // Returns at once without waiting for a choice; the handler above does the rest, and the dialog
  // frees itself on closing.
  d->open();
}

}  // namespace tallimor
