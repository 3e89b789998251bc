#include "features/bills/screens/daily_orders_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/image_processing.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/widgets/reference_image_viewer.h"
#include "features/bills/widgets/voice_note_player_dialog.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/screens/receipt_screen/receipt_screen.h"
#include "features/pos/widgets/pin_dialogs.h"
#include "features/products/providers/categories_provider.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

struct StatusLook {
  QString label;
  QString colour;
  QString light;
};

StatusLook lookOf(BoardStatus s) {
  switch (s) {
    case BoardStatus::Finished: return {board_filter::kFinished, "#2E7D32", "#E8F5E9"};
    case BoardStatus::Cancelled: return {board_filter::kCancelled, "#D32F2F", "#FFEBEE"};
    case BoardStatus::Pending: break;
  }
  return {board_filter::kPending, "#EF6C00", "#FFF3E0"};
}

// The small coloured dot of a status.
QIcon dotIcon(const QString& colour) {
  QPixmap dot(10, 10);
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(colour));
  p.drawEllipse(1, 1, 8, 8);
  return QIcon(dot);
}

// The open eye of "View Receipt", drawn so it needs no icon font.
QIcon eyeIcon() {
  QPixmap eye(44, 44);
  eye.fill(Qt::transparent);
  QPainter p(&eye);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x42, 0x42, 0x42), 3.5));
  QPainterPath lids;
  lids.moveTo(4, 22);
  lids.quadTo(22, 2, 40, 22);
  lids.quadTo(22, 42, 4, 22);
  p.drawPath(lids);
  p.setBrush(QColor(0x42, 0x42, 0x42));
  p.drawEllipse(QPointF(22, 22), 6, 6);
  return QIcon(eye);
}

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

// A row of a small symbol and a text.
QWidget* iconRow(const QString& icon, const QString& t, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(text(icon, "color: #757575; font-size: 12px;", w));
  auto* l = text(t, "color: #424242; font-size: 13px;", w);
  row->addWidget(l, 1);
  return w;
}

// The picture of the line, cropped to a square; none when the stored text is
// not a readable picture (the card then shows its placeholder).
std::optional<QImage> referenceImage(const CartItem& item) {
  if (!item.referenceImageBase64 || item.referenceImageBase64->isEmpty()) return std::nullopt;
  const auto bytes = safeBase64Decode(*item.referenceImageBase64);
  if (!bytes) return std::nullopt;
  QImage image;
  if (!image.loadFromData(*bytes) || image.isNull()) return std::nullopt;
  return image;
}

QPixmap squareOf(const QImage& image, int side) {
  const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return QPixmap::fromImage(scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side));
}

}  // namespace

DailyOrdersScreen::DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), day_(Clock::instance().now().date()), filter_(board_filter::kAll) {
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
  scroll_ = new QScrollArea(stack_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  stack_->addWidget(loading);
  stack_->addWidget(error_);
  stack_->addWidget(scroll_);
  column->addWidget(stack_, 1);

  watch(ref_, ordersProvider, this, [this] { refresh(); });
  watch(ref_, dailyOrdersCategoryProvider, this, [this] { refresh(); });
  watch(ref_, categoriesProvider, this, [this] { refresh(); });
  // The fetch starts after the page is up and is not waited for; the store's
  // change redraws the board.
  QTimer::singleShot(0, this, [this] { ref_.read(ordersProvider).fetchOrders(); });
  builtWide_ = isWide();
  refresh();
}

void DailyOrdersScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isWide() != builtWide_) refresh();
}

void DailyOrdersScreen::refresh() {
  const OrdersState& orders = ref_.read(ordersProvider).state();
  if (orders.hasError()) {
    shown_.clear();
    error_->setText(QStringLiteral("Error: ") + orders.errorMessage());
    stack_->setCurrentWidget(error_);
    return;
  }
  if (!orders.hasData()) {
    shown_.clear();
    stack_->setCurrentIndex(0);
    return;
  }
  const QList<DailyOrderItem> dayLines =
      boardLinesOfDay(orders.value(), day_, ref_.read(dailyOrdersCategoryProvider).state(),
                      ref_.read(categoriesProvider).currentCategories());
  rebuildBody(dayLines);
  stack_->setCurrentWidget(scroll_);
}

void DailyOrdersScreen::rebuildBody(const QList<DailyOrderItem>& dayLines) {
  builtWide_ = isWide();
  const BoardCounts counts = countBoardLines(dayLines);
  shown_ = filterBoardLines(dayLines, filter_);
  const int keptScroll = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;

  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("boardBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);
  column->addWidget(buildDateRow());

  auto* summary = new QHBoxLayout;
  summary->setSpacing(8);
  summary->addWidget(buildSummaryCard(QStringLiteral("Total Orders"), counts.total, "\u2630", "#FFEBEE", "#D32F2F"));
  summary->addWidget(buildSummaryCard(board_filter::kFinished, counts.finished, "\u2714", "#E8F5E9", "#2E7D32"));
  summary->addWidget(buildSummaryCard(board_filter::kPending, counts.pending, "\u23F3", "#FFF3E0", "#EF6C00"));
  summary->addWidget(buildSummaryCard(board_filter::kCancelled, counts.cancelled, "\u2716", "#FFEBEE", "#D32F2F"));
  column->addLayout(summary);

  auto* chips = new QWidget(body);
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  chipRow->addWidget(buildFilterChip(board_filter::kAll, counts.total));
  chipRow->addWidget(buildFilterChip(board_filter::kPending, counts.pending));
  chipRow->addWidget(buildFilterChip(board_filter::kFinished, counts.finished));
  chipRow->addWidget(buildFilterChip(board_filter::kCancelled, counts.cancelled));
  chipRow->addStretch();
  // Kept for the layout of the row; searching and further filters are not part of the board.
  for (const QString& glyph : {QStringLiteral("\U0001F50D"), QStringLiteral("\u2AF6")}) {
    auto* b = new QToolButton(chips);
    b->setText(glyph);
    b->setEnabled(false);
    b->setStyleSheet(QStringLiteral("border: none; font-size: 16px;"));
    chipRow->addWidget(b);
  }
  auto* chipScroll = new QScrollArea(body);
  chipScroll->setWidget(chips);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setFixedHeight(chips->sizeHint().height() + 6);
  column->addWidget(chipScroll);

  auto* list = new QVBoxLayout;
  list->setSpacing(8);
  for (int i = 0; i < shown_.size(); ++i) list->addWidget(buildOrderCard(shown_.at(i), i + 1));
  column->addLayout(list);
  column->addStretch();

  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(body);
  if (old) old->deleteLater();  // a button of the old body may be the one being pressed
  scroll_->verticalScrollBar()->setValue(keptScroll);
}

QWidget* DailyOrdersScreen::buildDateRow() {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* date = new QPushButton(QStringLiteral("\U0001F4C5  ") + day_.toString(QStringLiteral("dd MMM yyyy, dddd")) +
                                   QStringLiteral("  \u25BE"),
                               row);
  date->setObjectName(QStringLiteral("boardDate"));
  date->setFlat(true);
  date->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; text-align: left; border: none;"));
  connect(date, &QPushButton::clicked, this, &DailyOrdersScreen::selectDate);
  auto* chip = new QPushButton(QStringLiteral("\U0001F4C5 Select Date"), row);
  chip->setObjectName(QStringLiteral("selectDateChip"));
  chip->setStyleSheet(QStringLiteral(
      "QPushButton { background: #E51D34; color: white; border-radius: 14px; padding: 5px 12px; font-weight: 600; }"));
  connect(chip, &QPushButton::clicked, this, &DailyOrdersScreen::selectDate);
  h->addWidget(date);
  h->addStretch();
  h->addWidget(chip);
  return row;
}

QWidget* DailyOrdersScreen::buildSummaryCard(const QString& label, int value, const QString& icon,
                                             const QString& fill, const QString& iconColour) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("summary_") + QString(label).replace(' ', '_'));
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }").arg(card->objectName(), fill));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(2);
  v->addWidget(text(icon, QStringLiteral("color: %1; font-size: 18px;").arg(iconColour), card));
  auto* number = text(QString::number(value), "font-size: 24px; font-weight: 700; color: #212121;", card);
  number->setObjectName(QStringLiteral("count"));
  v->addWidget(number);
  v->addWidget(text(label, "font-size: 12px; color: #616161;", card));
  return card;
}

QWidget* DailyOrdersScreen::buildFilterChip(const QString& label, int count) {
  const bool selected = filter_ == label;
  auto* chip = new QPushButton(label + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'));
  chip->setObjectName(QStringLiteral("chip_") + label);
  chip->setProperty("selected", selected);
  if (label != board_filter::kAll) {
    const BoardStatus s = label == board_filter::kPending    ? BoardStatus::Pending
                          : label == board_filter::kFinished ? BoardStatus::Finished
                                                             : BoardStatus::Cancelled;
    chip->setIcon(dotIcon(lookOf(s).colour));
  }
  const QString style =
      selected ? QStringLiteral("QPushButton { background: #E51D34; color: white; font-weight: 700; border: none;"
                                " border-radius: 16px; padding: 6px 14px; }")
               : QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #BDBDBD;"
                                " border-radius: 16px; padding: 6px 14px; }");
  chip->setStyleSheet(style);
  connect(chip, &QPushButton::clicked, this, [this, label] {
    filter_ = label;
    refresh();
  });
  return chip;
}

QWidget* DailyOrdersScreen::buildStatusButton(const OrderModel& order, BoardStatus status, bool selected,
                                              bool compact, bool enabled) {
  const StatusLook look = lookOf(status);
  auto* b = new QPushButton(look.label);
  b->setIcon(dotIcon(selected ? look.colour : QStringLiteral("#9E9E9E")));
  b->setObjectName(QStringLiteral("status_") + look.label);
  b->setProperty("selected", selected);
  const QString margins = compact ? QStringLiteral("4px 6px") : QStringLiteral("5px 12px");
  const QString size = compact ? QStringLiteral("11px") : QStringLiteral("13px");
  b->setStyleSheet(selected ? QStringLiteral("QPushButton { color: %1; background: %2; border: 1.5px solid %1;"
                                             " border-radius: 8px; font-weight: 700; padding: %3; font-size: %4; }")
                                  .arg(look.colour, look.light, margins, size)
                            : QStringLiteral("QPushButton { color: #757575; background: white; border: 1px solid #E0E0E0;"
                                             " border-radius: 8px; padding: %1; font-size: %2; }"
                                             " QPushButton:disabled { color: #BDBDBD; background: #F5F5F5;"
                                             " border-style: dashed; }")
                                  .arg(margins, size));
  b->setEnabled(enabled);
  const qint64 id = order.id;
  const BoardStatus current = boardStatus(order);
  connect(b, &QPushButton::clicked, this, [this, id, status, current, selected] {
    if (!selected) updateStatus(id, status, current);
  });
  return b;
}

QWidget* DailyOrdersScreen::buildOrderCard(const DailyOrderItem& line, int position) {
  const bool wide = isWide();
  const int side = wide ? 95 : 80;
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("boardCard"));
  card->setStyleSheet(QStringLiteral("QFrame#boardCard { background: white; border: 1px solid #EEEEEE; border-radius: 12px; }"));
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(10, 10, 10, 10);
  outer->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  outer->addLayout(top);

  // Left: picture (or cake placeholder) with the token over it, the bill number under it.
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* picture = new QToolButton(card);
  picture->setObjectName(QStringLiteral("referenceImage"));
  picture->setFixedSize(side, side);
  picture->setIconSize(QSize(side, side));
  const std::optional<QImage> image = referenceImage(line.item);
  if (image) {
    picture->setIcon(QIcon(squareOf(*image, side)));
    picture->setStyleSheet(QStringLiteral("border: none; border-radius: 8px;"));
    const QImage full = *image;
    connect(picture, &QToolButton::clicked, this, [this, full] { showReferenceImage(this, full); });
  } else {
    picture->setText(QStringLiteral("\U0001F382"));
    picture->setStyleSheet(QStringLiteral("background: #EEEEEE; border: none; border-radius: 8px; font-size: 30px;"));
  }
  auto* token = new QLabel(boardToken(line.order, position), picture);
  token->setObjectName(QStringLiteral("token"));
  token->setStyleSheet(QStringLiteral("background: #FCE4EC; color: #D32F2F; font-size: 11px; font-weight: 700;"
                                      " border-radius: 6px; padding: 1px 5px;"));
  token->adjustSize();
  token->move(2, 2);
  left->addWidget(picture);
  auto* number = new QLabel(line.order.orderNumber, card);
  number->setObjectName(QStringLiteral("orderNumber"));
  number->setMaximumWidth(side);
  number->setStyleSheet(QStringLiteral("background: #F5F5F5; color: #616161; font-size: 11px; border-radius: 4px; padding: 1px 3px;"));
  left->addWidget(number);
  left->addStretch();
  top->addLayout(left);

  // Right: name and buttons, customer, day and time, message, note, hall.
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  auto* head = new QHBoxLayout;
  auto* name = new QLabel(line.item.name, card);
  name->setObjectName(QStringLiteral("lineName"));
  name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
  name->setWordWrap(!wide);
  name->setMaximumHeight(wide ? name->fontMetrics().height() + 6 : 2 * name->fontMetrics().height() + 10);
  head->addWidget(name, 1);
  const BoardStatus current = boardStatus(line.order);
  const bool closed = boardStatusClosed(line.order);
  const QList<BoardStatus> statuses{BoardStatus::Pending, BoardStatus::Finished, BoardStatus::Cancelled};
  if (wide)
    for (BoardStatus s : statuses)
      head->addWidget(buildStatusButton(line.order, s, !closed && s == current, false, !closed));
  auto* eye = new QToolButton(card);
  eye->setObjectName(QStringLiteral("viewReceipt"));
  eye->setIcon(eyeIcon());
  eye->setIconSize(QSize(22, 22));
  eye->setToolTip(QStringLiteral("View Receipt"));
  eye->setStyleSheet(QStringLiteral("border: none;"));
  const OrderModel order = line.order;
  connect(eye, &QToolButton::clicked, this, [this, order] { openReceipt(order); });
  head->addWidget(eye);
  right->addLayout(head);
  right->addWidget(iconRow(QStringLiteral("\u260E"), line.order.customerId, card));
  auto* when = new QHBoxLayout;
  when->addWidget(iconRow(QStringLiteral("\U0001F4C5"), boardDateText(line), card));
  when->addWidget(iconRow(QStringLiteral("\U0001F552"), boardTimeText(line), card));
  when->addStretch();
  right->addLayout(when);

  const QString message = boardMessageText(line);
  if (!message.isEmpty()) {
    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setStyleSheet(QStringLiteral("QFrame#messageBox { background: #F5F5F5; border-radius: 6px; }"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(text(QStringLiteral("\U0001F4AC"), "font-size: 12px;", box));
    auto* m = text(message, "font-size: 12px; color: #424242;", box);
    m->setObjectName(QStringLiteral("messageText"));
    h->addWidget(m, 1);
    right->addWidget(box);
  }
  const QString note = line.item.note.value_or(QString());
  if (!note.isEmpty() || line.item.voiceNoteUrl) {
    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("noteBox"));
    box->setStyleSheet(QStringLiteral("QFrame#noteBox { background: #E3F2FD; border-radius: 6px; }"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(text(QStringLiteral("\U0001F4DD"), "font-size: 12px;", box));
    auto* n = text(note.isEmpty() ? QStringLiteral("Voice note attached") : note, "font-size: 12px; color: #0D47A1;", box);
    n->setObjectName(QStringLiteral("noteText"));
    n->setWordWrap(true);
    n->setMaximumHeight(2 * n->fontMetrics().height() + 4);
    h->addWidget(n, 1);
    if (line.item.voiceNoteUrl) {
      auto* play = new QToolButton(box);
      play->setObjectName(QStringLiteral("voiceNotePlayButton"));
      play->setText(QStringLiteral("\u25B6"));
      play->setFixedSize(28, 28);
      play->setStyleSheet(QStringLiteral("background: #1E88E5; color: white; border: none; border-radius: 14px;"));
      const QString address = *line.item.voiceNoteUrl;
      connect(play, &QToolButton::clicked, this, [this, address] { showVoiceNotePlayer(this, address); });
      h->addWidget(play);
    }
    right->addWidget(box);
  }
  const QString hall = boardPartyHallText(line.order);
  if (!hall.isEmpty()) {
    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("hallBox"));
    box->setStyleSheet(QStringLiteral("QFrame#hallBox { background: #F3E5F5; border-radius: 6px; }"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(6, 4, 6, 4);
    h->addWidget(text(QStringLiteral("\U0001F389"), "font-size: 12px;", box));
    auto* t = text(QStringLiteral("Party Hall: ") + hall, "font-size: 12px; font-weight: 700; color: #4A148C;", box);
    t->setWordWrap(true);
    t->setMaximumHeight(2 * t->fontMetrics().height() + 4);
    h->addWidget(t, 1);
    right->addWidget(box);
  }
  top->addLayout(right, 1);

  if (!wide) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (BoardStatus s : statuses)
      row->addWidget(buildStatusButton(line.order, s, !closed && s == current, true, !closed), 1);
    outer->addLayout(row);
  }
  return card;
}

QCoro::Task<void> DailyOrdersScreen::updateStatus(qint64 orderId, BoardStatus status, BoardStatus current) {
  QPointer<DailyOrdersScreen> self(this);
  ProviderContainer& ref = ref_;
  const bool movesStock = status == BoardStatus::Cancelled || current == BoardStatus::Cancelled;
  if (movesStock && (!co_await showAccountantPinDialog(this, ref) || !self)) co_return;
  OrdersNotifier& store = ref.read(ordersProvider);
  if (!movesStock) {
    // Not awaited: the store shows the change at once and refetches after a failure.
    store.updateOrderStatus(orderId, storedStatusFor(status));
    co_return;
  }
  // Cancelling puts the goods back on the shelf once, as for any cancelled
  // bill; leaving Cancelled takes them again as a restored bill does.
  // One awaited call per branch: this compiler ends a task chosen by a
  // conditional expression before it is done, and the store's cancel then
  // frees itself twice.
  std::optional<QString> error;
  if (status == BoardStatus::Cancelled)
    error = co_await store.cancelOrder(orderId);
  else
    error = co_await store.restoreDeletedOrder(orderId);
  if (error) {
    if (self) SnackBar::show(this, *error, SnackBar::Kind::Error, 4000);
    co_return;
  }
  // A restored bill stands finished; Pending is one more change.
  if (status == BoardStatus::Pending) store.updateOrderStatus(orderId, storedStatusFor(status));
}

void DailyOrdersScreen::openReceipt(const OrderModel& order) {
  const ReceiptArgs args = boardReceiptArgs(order);
  ProviderContainer& ref = ref_;
  nav_.push([&ref, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref, n, args); });
}

void DailyOrdersScreen::selectDate() {
  auto* d = new AppDialog(this, QStringLiteral("Select Date"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("BoardDateDialog"));
  auto* calendar = new QCalendarWidget(d);
  calendar->setObjectName(QStringLiteral("BoardCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(Clock::instance().now().addSecs(31536000).date());
  calendar->setSelectedDate(day_);
  d->setBody(calendar);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  connect(d, &QDialog::finished, this, [this, calendar](int code) {
    if (code != QDialog::Accepted || calendar->selectedDate() == day_) return;
    day_ = calendar->selectedDate();
    refresh();
  });
  d->open();
}

}  // namespace tallimor
