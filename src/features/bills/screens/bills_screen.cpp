#include "features/bills/screens/bills_screen.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/logic/bill_lines.h"
#include "features/bills/logic/bill_receipt_args.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/credit_settlements_provider.h"
#include "features/pos/screens/receipt_screen/receipt_screen.h"
#include "features/pos/widgets/pin_dialogs.h"
#include "features/products/providers/products_provider.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {

const QStringList BillsScreen::kFilters = {QStringLiteral("All"),  QStringLiteral("Pending"),   QStringLiteral("Advance"),
                                           QStringLiteral("Cash"), QStringLiteral("UPI"),       QStringLiteral("Cancelled"),
                                           QStringLiteral("Deleted")};
const QStringList BillsScreen::kSorts = {QStringLiteral("Time"), QStringLiteral("Token"), QStringLiteral("Invoice Number"),
                                         QStringLiteral("High to Low"), QStringLiteral("Low to High")};

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kAmber(0xB2, 0x6A, 0x00);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kPurple(0x6A, 0x1B, 0x9A);

QString coloured(const QString& text, const QColor& c) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(), text.toHtmlEscaped());
}

// A cell drawn by a label that lets taps through to the row underneath.
QLabel* cellLabel(const QString& html) {
  auto* label = new QLabel(html);
  label->setTextFormat(Qt::RichText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setContentsMargins(8, 2, 8, 2);
  return label;
}

QLabel* badge(const QString& text, const QColor& c) {
  auto* label = cellLabel(text.toHtmlEscaped());
  label->setObjectName(QStringLiteral("BillBadge"));
  label->setStyleSheet(QStringLiteral("QLabel#BillBadge { color: %1; background: %2; border-radius: 6px; "
                                      "padding: 2px 6px; font-size: 11px; font-weight: 600; }")
                           .arg(c.name(), QColor(c.red(), c.green(), c.blue(), 30).name(QColor::HexArgb)));
  return label;
}

QWidget* centred(QWidget* w) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(w, 0, Qt::AlignLeft | Qt::AlignVCenter);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  return box;
}

QColor modeColour(const QString& mode) {
  if (mode.contains(QLatin1String("(Credit Settled)")) || mode.contains(QLatin1String("(Settled)"))) return kGreen;
  if (mode.contains(QLatin1String("(Credit Partial)")) || mode.contains(QLatin1String("(Partially Paid)"))) return kAmber;
  if (mode == QLatin1String("Credit")) return kRed;
  if (mode.contains(QLatin1String("cash"), Qt::CaseInsensitive)) return kBlue;
  return kPurple;
}

bool statusIs(const OrderModel& bill, const char* a, const char* b = nullptr) {
  return bill.status.compare(QLatin1String(a), Qt::CaseInsensitive) == 0 ||
         (b && bill.status.compare(QLatin1String(b), Qt::CaseInsensitive) == 0);
}

}  // namespace

BillsScreen::BillsScreen(ProviderContainer& ref, Navigator& nav, std::optional<QDateTime> day, QString filter,
                         QWidget* parent)
    : QWidget(parent),
      ref_(ref),
      nav_(nav),
      day_(day.value_or(Clock::instance().now())),
      filter_(kFilters.contains(filter) ? filter : QStringLiteral("All")) {
  setObjectName(QStringLiteral("BillsScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  bar_ = new AppBar(this);
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  auto tool = [this](const QString& text, const QString& tip) {
    auto* b = new QToolButton(bar_);
    b->setText(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    bar_->addAction(b);
    return b;
  };
  excel_ = tool(QStringLiteral("XLS"), QStringLiteral("Share Excel"));
  pdf_ = tool(QStringLiteral("PDF"), QStringLiteral("Download PDF"));
  connect(excel_, &QToolButton::clicked, this, [this] { exportToExcel(); });
  connect(pdf_, &QToolButton::clicked, this, [this] { exportToPdf(); });
  calendar_ = tool(QString::fromUtf8("\U0001F4C5"), QStringLiteral("Choose Date"));
  connect(calendar_, &QToolButton::clicked, this, [this] { selectDate(); });
  column->addWidget(bar_);

  auto* controls = new QWidget(this);
  auto* controlsColumn = new QVBoxLayout(controls);
  controlsColumn->setContentsMargins(12, 8, 12, 4);
  search_ = new QLineEdit(controls);
  search_->setPlaceholderText(QStringLiteral("Search Bill No / Customer..."));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  controlsColumn->addWidget(search_);

  auto* chipsRow = new QHBoxLayout;
  auto* chipsScroll = new QScrollArea(controls);
  auto* chipsBox = new QWidget;
  auto* chipsLayout = new QHBoxLayout(chipsBox);
  chipsLayout->setContentsMargins(0, 0, 0, 0);
  for (const QString& name : kFilters) {
    auto* c = new ChoiceChip(name, chipsBox);
    chips_.insert(name, c);
    chipsLayout->addWidget(c);
    connect(c, &QPushButton::clicked, this, [this, name] { setFilter(name); });
  }
  chipsLayout->addStretch();
  chipsScroll->setWidget(chipsBox);
  chipsScroll->setWidgetResizable(true);
  chipsScroll->setFrameShape(QFrame::NoFrame);
  chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsScroll->setFixedHeight(chipsBox->sizeHint().height() + 6);
  chipsRow->addWidget(chipsScroll, 1);
  auto* separator = new QFrame(controls);
  separator->setFrameShape(QFrame::VLine);
  chipsRow->addWidget(separator);
  sortBox_ = new QComboBox(controls);
  for (const QString& s : kSorts) sortBox_->addItem(QStringLiteral("Sort: ") + s, s);
  connect(sortBox_, &QComboBox::activated, this, [this](int i) { setSort(sortBox_->itemData(i).toString()); });
  chipsRow->addWidget(sortBox_);
  controlsColumn->addLayout(chipsRow);
  column->addWidget(controls);

  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("BillsTotals"));
  totals_->setContentsMargins(12, 6, 12, 6);
  totals_->setTextFormat(Qt::RichText);
  column->addWidget(totals_);

  body_ = new QStackedWidget(this);
  busy_ = new QWidget(body_);
  auto* busyLayout = new QHBoxLayout(busy_);
  busyLayout->addWidget(new BusyRing(28, busy_), 0, Qt::AlignCenter);
  message_ = new QLabel(body_);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  table_ = new QTableWidget(body_);
  table_->setColumnCount(9);
  table_->setHorizontalHeaderLabels({QStringLiteral("Token No"), QStringLiteral("Bill No"), QStringLiteral("Time"),
                                     QStringLiteral("Customer"), QStringLiteral("Amount"), QStringLiteral("Mode"),
                                     QStringLiteral("Date"), QStringLiteral("Pickup"), QStringLiteral("Actions")});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (row >= 0 && row < list_.rows.size()) openReceipt(list_.rows[row]);
  });
  body_->addWidget(busy_);
  body_->addWidget(message_);
  body_->addWidget(table_);
  column->addWidget(body_, 1);

  if (auto stored = PreferencesStore::instance()->getString(kSortKey)) sort_ = *stored;

  watch(ref_, ordersProvider, this, [this] { rebuild(); });
  watch(ref_, creditSettlementsProvider, this, [this] { rebuild(); });
  watch(ref_, creditPaymentTransactionsProvider, this, [this] { rebuild(); });
  watch(ref_, productsProvider, this, [this] { rebuild(); });
  watch(ref_, generalSettingsProvider, this, [this] { rebuild(); });
  rebuild();

  // Fresh data after the screen is up; each list shows as it arrives.
  QTimer::singleShot(0, this, [this] {
    ref_.read(productsProvider).fetchProducts();
    ref_.read(ordersProvider).fetchOrders();
    ref_.read(creditSettlementsProvider).loadCreditSettlements();
    ref_.read(creditPaymentTransactionsProvider).loadTransactions();
  });
}

QString BillsScreen::money(double amount) const {
  return ref_.read(generalSettingsProvider).state().currency + QString::number(std::round(amount), 'f', 0);
}

int BillsScreen::widthClass() const {
  return width() < 600 ? 0 : std::clamp((width() - 600) / 8, 16, 40);
}

void BillsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (widthClass() != widthClass_) rebuild();
}

void BillsScreen::setFilter(const QString& filter) {
  if (filter == filter_ || !kFilters.contains(filter)) {
    if (auto* c = chips_.value(filter)) c->setChecked(true);
    return;
  }
  filter_ = filter;
  rebuild();
}

void BillsScreen::setSort(const QString& sort) {
  sort_ = sort;
  rebuild();
  // A failed write keeps the order for this visit only.
  PreferencesStore::instance()->setString(kSortKey, sort);
}

void BillsScreen::chooseDay(const QDate& day) {
  if (!day.isValid() || day == day_.date()) return;
  day_ = QDateTime(day, day_.time());
  if (filter_ == QLatin1String("Advance")) filter_ = QStringLiteral("All");
  rebuild();
}

void BillsScreen::selectDate() {
  auto* dialog = new QDialog(this);
  dialog->setWindowTitle(QStringLiteral("Select Date"));
  auto* layout = new QVBoxLayout(dialog);
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(Clock::instance().now().addDays(365).date());
  calendar->setSelectedDate(day_.date());
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  QPointer<BillsScreen> self(this);
  connect(dialog, &QDialog::finished, this, [self, dialog, calendar](int result) {
    if (self && result == QDialog::Accepted) self->chooseDay(calendar->selectedDate());
    dialog->deleteLater();
  });
  dialog->open();
}

void BillsScreen::rebuild() {
  widthClass_ = widthClass();
  const auto& orders = ref_.read(ordersProvider).state();
  const auto& settlements = ref_.read(creditSettlementsProvider).state().valueOrNull();
  const auto& payments = ref_.read(creditPaymentTransactionsProvider).state().valueOrNull();
  const QList<OrderModel> bills = orders.valueOrNull().value_or(QList<OrderModel>());
  list_ = bills::assembleBillsList(bills, payments.value_or(QList<CreditPaymentTransactionModel>()),
                                   settlements.value_or(QList<CreditSettlementModel>()),
                                   {day_.date(), filter_, sort_, search_->text()});

  bar_->setTitle(filter_ == QLatin1String("Advance") ? QStringLiteral("Advance Bills")
                                                     : day_.toString(QStringLiteral("dd MMM")) + QStringLiteral(" Bills"));
  for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) {
    it.value()->setChecked(it.key() == filter_);
    QFont f = it.value()->font();
    f.setBold(it.key() == filter_);
    it.value()->setFont(f);
  }
  const int sortIndex = kSorts.indexOf(sort_);
  sortBox_->setCurrentIndex(sortIndex < 0 ? 0 : sortIndex);

  QString totals = QStringLiteral("<b>Total Bills: %1</b> &nbsp;&nbsp; Billed: %2 &nbsp;&nbsp; ")
                       .arg(list_.rows.size())
                       .arg(money(list_.billed).toHtmlEscaped()) +
                   coloured(QStringLiteral("Collected: ") + money(list_.collected), kGreen);
  if (list_.creditDue > 0.01)
    totals += QStringLiteral(" &nbsp;&nbsp; ") + coloured(QStringLiteral("Credit Due: ") + money(list_.creditDue), kOrange);
  totals_->setText(totals);
  QFont tf = totals_->font();
  tf.setPointSizeF(width() < 600 ? 11.5 * 0.75 : 13 * 0.75);
  totals_->setFont(tf);

  if (orders.isLoading() && !orders.valueOrNull()) {
    body_->setCurrentWidget(busy_);
  } else if (orders.hasError()) {
    message_->setText(QStringLiteral("Error: ") + orders.errorMessage());
    body_->setCurrentWidget(message_);
  } else if (list_.rows.isEmpty()) {
    message_->setText(QStringLiteral("No bills found."));
    body_->setCurrentWidget(message_);
  } else {
    fillTable();
    body_->setCurrentWidget(table_);
  }
}

void BillsScreen::fillTable() {
  const QList<Product> products = ref_.read(productsProvider).currentProducts();
  const QString query = search_->text();
  const QDate day = day_.date();
  table_->clearContents();
  table_->setRowCount(int(list_.rows.size()));
  for (int r = 0; r < list_.rows.size(); ++r) {
    const OrderModel& bill = list_.rows[r];
    const QString text = bill.specialInstructions.value_or(QString());
    const bool settlement = bills::isSettlementRow(bill);
    const bool offer = text.contains(order_tags::kInstantOffer);
    auto put = [&](int col, const QString& value) {
      auto* item = new QTableWidgetItem(value);
      if (offer) item->setBackground(QColor(0xE8, 0xF5, 0xE9));
      table_->setItem(r, col, item);
    };
    put(0, bill.tokenNumber.value_or(QStringLiteral("-")));
    put(1, bill.orderNumber);
    // A twelve-hour clock without a morning or evening mark, as the shop reads its slips.
    const QTime at = bill.createdAt.toLocalTime().time();
    put(2, QStringLiteral("%1:%2").arg((at.hour() + 11) % 12 + 1, 2, 10, QLatin1Char('0')).arg(at.minute(), 2, 10, QLatin1Char('0')));
    put(3, bill.customerId.size() > 8 ? bill.customerId.left(8) + QStringLiteral("...") : bill.customerId);
    put(6, bill.createdAt.toLocalTime().toString(QStringLiteral("dd/M/yy")));
    for (int col : {4, 5, 7, 8}) put(col, QString());

    // Amount
    const auto s = bills::orderPaymentSummary(bill, day, list_.lookups);
    QString amount;
    if (statusIs(bill, "cancelled"))
      amount = coloured(QStringLiteral("Cancelled"), kRed);
    else if (statusIs(bill, "deleted"))
      amount = coloured(QStringLiteral("Deleted"), kGrey);
    else if (statusIs(bill, "returned"))
      amount = coloured(QStringLiteral("Returned"), kGrey);
    else if (s.due > 0.01 && s.paid > 0.01)
      amount = money(s.total).toHtmlEscaped() + QStringLiteral("<br><small>") +
               coloured(QStringLiteral("Paid: ") + money(s.paid), kGreen) +
               coloured(QStringLiteral(" • Due: ") + money(s.due), kOrange) + QStringLiteral("</small>");
    else if (s.due > 0.01)
      amount = coloured(money(s.total), kRed) + QStringLiteral("<br><small>") +
               coloured(QStringLiteral("Due: ") + money(s.due) + QStringLiteral(" (Unpaid)"), kRed) +
               QStringLiteral("</small>");
    else
      amount = money(s.total).toHtmlEscaped();
    QLabel* amountCell = cellLabel(amount);
    amountCell->setObjectName(QStringLiteral("AmountCell"));
    if (!query.isEmpty() && order_tags::shortestDecimal(bill.total).contains(query))
      amountCell->setStyleSheet(QStringLiteral("QLabel#AmountCell { background: #FFF59D; }"));
    table_->setCellWidget(r, 4, amountCell);

    // Mode
    const QString mode = bills::displayPaymentMode(bill, day);
    table_->setCellWidget(r, 5, centred(badge(mode, modeColour(mode))));

    // Pickup
    QWidget* pickup = nullptr;
    if (settlement) {
      static const QRegularExpression dueRe(QStringLiteral("DUE:(\\d+(?:\\.\\d+)?)"));
      if (text.contains(bills::kSettlementFull)) {
        pickup = badge(QStringLiteral("Settled"), kGreen);
      } else if (const auto m = dueRe.match(text); m.hasMatch()) {
        bool ok = false;
        const double due = m.captured(1).toDouble(&ok);
        pickup = badge(QStringLiteral("Due: ") + money(ok ? due : 0), kAmber);
      } else {
        pickup = badge(QStringLiteral("Cleared"), kAmber);
      }
    } else if (text.contains(order_tags::kBalanceCleared)) {
      pickup = badge(QStringLiteral("Cleared"), kGreen);
    } else if (const auto line = bills::firstPickupLine(bills::reconstructItems(bill, products))) {
      QString when = line->pickupDate->toString(QStringLiteral("dd/M/yy"));
      if (line->pickupTime && !line->pickupTime->isEmpty()) when += QLatin1Char(' ') + *line->pickupTime;
      pickup = cellLabel(when.toHtmlEscaped());
    } else {
      pickup = cellLabel(QStringLiteral("-"));
    }
    table_->setCellWidget(r, 7, centred(pickup));

    // Actions
    auto* action = new QToolButton;
    action->setAutoRaise(true);
    action->setCursor(Qt::PointingHandCursor);
    QColor tone = kBlue;
    if (statusIs(bill, "deleted", "returned")) {
      action->setText(QString::fromUtf8("\u21BA"));
      action->setToolTip(QStringLiteral("Restore"));
      tone = kGreen;
      connect(action, &QToolButton::clicked, this, [this, bill] { restoreBill(bill); });
    } else if (settlement) {
      action->setText(QString::fromUtf8("\U0001F9FE"));
      action->setToolTip(QStringLiteral("View Settlement Receipt"));
      tone = kGreen;
      connect(action, &QToolButton::clicked, this, [this, bill] { openSettlementReceipt(bill); });
    } else {
      action->setText(QString::fromUtf8("\u270E"));
      action->setToolTip(QStringLiteral("Edit"));
      connect(action, &QToolButton::clicked, this, [this, bill] { editBill(bill); });
    }
    action->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; }").arg(tone.name()));
    table_->setCellWidget(r, 8, action);
  }
  // Sizes follow the drawn cells too, which the table's own fitting ignores;
  // the room between columns follows the width, within reason.
  const int gap = std::clamp((width() - 600) / 8, 16, 40);
  table_->resizeColumnsToContents();
  table_->resizeRowsToContents();
  for (int c = 0; c < table_->columnCount(); ++c) {
    int w = table_->columnWidth(c);
    for (int r = 0; r < table_->rowCount(); ++r)
      if (QWidget* cell = table_->cellWidget(r, c)) w = std::max(w, cell->sizeHint().width());
    table_->setColumnWidth(c, w + gap);
  }
  for (int r = 0; r < table_->rowCount(); ++r) {
    int h = table_->rowHeight(r);
    for (int c = 0; c < table_->columnCount(); ++c)
      if (QWidget* cell = table_->cellWidget(r, c)) h = std::max(h, cell->sizeHint().height() + 6);
    table_->setRowHeight(r, h);
  }
}

void BillsScreen::openReceipt(const OrderModel& bill) {
  const ReceiptArgs args = bills::billReceiptArgs(bill, ref_.read(productsProvider).currentProducts());
  nav_.push([this, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref_, n, args); });
}

void BillsScreen::openSettlementReceipt(const OrderModel& row) {
  const ReceiptArgs args = bills::settlementReceiptArgs(row, ref_.read(productsProvider).currentProducts());
  nav_.push([this, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref_, n, args); });
}

void BillsScreen::editBill(const OrderModel& bill) {
  ref_.read(cartProvider).restoreCart(bills::reconstructItems(bill, ref_.read(productsProvider).currentProducts()));
  ref_.read(editingOrderIdProvider).setState(bill.id);
  SnackBar::show(&nav_, QStringLiteral("Order loaded into Cart. Go back to POS to edit."), SnackBar::Kind::Success, 4000);
  nav_.pop();
}

QCoro::Task<void> BillsScreen::restoreBill(OrderModel bill) {
  QPointer<BillsScreen> self(this);
  if (!co_await showAccountantPinDialog(this, ref_)) co_return;
  if (!self) co_return;
  auto* confirm = new AppDialog(this, QStringLiteral("Restore Bill"),
                                QStringLiteral("Are you sure you want to restore this bill?"));
  confirm->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = confirm->addButton(QStringLiteral("Restore"), QDialog::Accepted, true);
  yes->setStyleSheet(QStringLiteral("background: #2E7D32; color: white;"));
  if (co_await openAndWait(confirm) != QDialog::Accepted || !self) co_return;
  ProviderContainer& ref = ref_;
  const std::optional<QString> failure = co_await ref.read(ordersProvider).restoreDeletedOrder(bill.id);
  if (!self) co_return;
  // A restore that failed must not read as done.
  if (failure)
    SnackBar::show(&nav_, *failure, SnackBar::Kind::Error, 4000);
  else
    SnackBar::show(&nav_, QStringLiteral("Bill restored successfully."), SnackBar::Kind::Success, 4000);
}

}  // namespace tallimor
