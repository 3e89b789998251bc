/*
 * Shows one day's bills, or under Advance the advance and credit bills of every day, and runs each
 * row's action. Data takes two steps: rebuild() assembles and orders the view into prepared_, then
 * applySearch() narrows it into list_, sums the totals and picks the page to show. Changes of
 * orders, credits, settings, day, filter or sort go through rebuild(); a keystroke, a refill, a
 * product or a language change needs only the second step. The table model works on prepared_ by
 * address plus the list of shown row places, so the two must be handed over together. Row actions
 * that wait on a dialog or a store are coroutines and check that the screen still exists after
 * each wait.
 */
#include "features/bills/screens/bills_screen.h"

#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/money_reach.h"
#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/row_button_delegate.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/dialogs/bill_edit_loader.h"
#include "features/bills/logic/bill_lines.h"
#include "features/bills/logic/bill_receipt_args.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/counter/providers/cart_provider.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/widgets/pin_dialogs.h"
#include "features/wallet/providers/refills_taken.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QStyle>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace tallimor {

// These texts are keys as well as chip names: they go into the query as they stand, and "Advance"
// and "All" are compared by text below. The order here is the order of the chips.
const QStringList BillsScreen::kFilters = {QStringLiteral("All"),  QStringLiteral("Pending"),   QStringLiteral("Advance"),
                                           QStringLiteral("Cash"), QStringLiteral("UPI"),       QStringLiteral("Cancelled"),
                                           QStringLiteral("Deleted")};
// The key is what gets saved as the preferred sort, so renaming one leaves earlier saved choices
// without a match. The first entry is the one the box falls back to.
const QStringList BillsScreen::kSorts = {QStringLiteral("Time"), QStringLiteral("Token"), QStringLiteral("Invoice Number"),
                                         QStringLiteral("High to Low"), QStringLiteral("Low to High")};

namespace {

// In the totals line green marks money received and orange marks money still owed.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kOrange(0xEF, 0x6C, 0x00);

// Escapes the text itself, so callers pass it plain; text escaped beforehand would show its
// entities, "&" turning into a visible "&amp;". Both places are filled by one arg() call, so a
// "%1" inside the text is not taken for a placeholder.
QString coloured(const QString& text, const QColor& c) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(), text.toHtmlEscaped());
}

}  // namespace

// Without a day the screen opens on the present one, and a filter that is not in kFilters becomes
// All. The widgets are built first, then the stores are watched, then the first assembly runs,
// because rebuild() touches nearly every widget made here.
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
    nameIconButton(b, tip);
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
  focusWhenShown(this, search_);
  search_->setPlaceholderText(QStringLiteral("Search Bill No / Customer..."));
  addClearButton(search_);
  // Typing searches the rows already assembled, so a keystroke doesn't filter and sort the whole
  // day again.
  connect(search_, &QLineEdit::textChanged, this, [this] { applySearch(); });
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
  // Taken after the chips are added, since the height comes from their size hint; the 6 extra
  // pixels are spare room.
  chipsScroll->setFixedHeight(chipsBox->sizeHint().height() + 6);
  chipsRow->addWidget(chipsScroll, 1);
  auto* separator = new QFrame(controls);
  separator->setFrameShape(QFrame::VLine);
  chipsRow->addWidget(separator);
  sortBox_ = new QComboBox(controls);
  // The entry shows translated words but carries the plain key as its data, so sorting and the
  // saved preference don't depend on the language.
  for (const QString& s : kSorts) sortBox_->addItem(shownText(QStringLiteral("Sort: %1"), {shownText(s)}), s);
  // activated fires only when the user picks an entry. The setCurrentIndex in rebuild() therefore
  // doesn't come back here and start another rebuild.
  connect(sortBox_, &QComboBox::activated, this, [this](int i) { setSort(sortBox_->itemData(i).toString()); });
  chipsRow->addWidget(sortBox_);
  controlsColumn->addLayout(chipsRow);
  column->addWidget(controls);

  totals_ = new QLabel(this);
  totals_->setObjectName(QStringLiteral("BillsTotals"));
  totals_->setContentsMargins(12, 6, 12, 6);
  totals_->setTextFormat(Qt::RichText);
  column->addWidget(totals_);

  // Covers both queues, new bills and changes to bills. The callback puts one entry forward again,
  // and the panel's sentAgain signal then starts a sync.
  notDelivered_ = new NotDeliveredPanel(
      {kBillsNotDelivered, kBillChangesNotDelivered},
      [this](const QString& queue, const QString& key) { return sendBillAgain(ref_, queue, key); }, this);
  connect(notDelivered_, &NotDeliveredPanel::sentAgain, this,
          [this] { ref_.read(syncServiceProvider).syncAllOfflineData(); });
  column->addWidget(notDelivered_);

  // Three pages share this place: the busy ring, a message and the table. applySearch() alone
  // chooses between them.
  body_ = new QStackedWidget(this);
  busy_ = new QWidget(body_);
  auto* busyLayout = new QHBoxLayout(busy_);
  busyLayout->addWidget(new BusyRing(28, busy_), 0, Qt::AlignCenter);
  message_ = new QLabel(body_);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  table_ = new QTableView(body_);
  table_->setObjectName(QStringLiteral("BillsTable"));
  model_ = new BillsTableModel(table_);
  table_->setModel(model_);
  table_->setItemDelegate(new BillsCellDelegate(table_));
  auto* buttons = new RowButtonDelegate(table_);
  // A delegate set for a column takes precedence over the one set for the whole view, so this
  // column draws buttons while the others keep BillsCellDelegate.
  table_->setItemDelegateForColumn(BillsTableModel::Actions, buttons);
  connect(buttons, &RowButtonDelegate::pressed, this, [this](const QModelIndex& index) { runAction(index); });
  // Without tracking, the view would receive mouse moves only while a button is held down.
  table_->setMouseTracking(true);
  table_->verticalHeader()->hide();
  // Rows of one height: a list of thousands is laid out without measuring each.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Room for two lines of text plus 12 pixels: with a font 16 pixels high a row is 44.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() * 2 + 12);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  new RowKeys(table_);
  table_->setWordWrap(false);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table_->horizontalHeader()->setStretchLastSection(true);
  // Clicks in the Actions column are left out because the button delegate reports those; otherwise
  // one press would run the action and open the receipt as well.
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.column() != BillsTableModel::Actions && index.row() < model_->rowCount())
      openReceipt(model_->bill(index.row()));
  });
  body_->addWidget(busy_);
  body_->addWidget(message_);
  body_->addWidget(table_);
  column->addWidget(body_, 1);

  // Read before the first rebuild(), so the list opens in the saved order without being assembled
  // twice.
  if (auto stored = PreferencesStore::instance()->getString(kSortKey)) sort_ = *stored;

  // A pass that set a bill aside rewrites the orders too: the list is read again with them.
  watch(ref_, ordersProvider, this, [this] {
    notDelivered_->refresh();
    rebuild();
  });
  watch(ref_, creditSettlementsProvider, this, [this] { rebuild(); });
  watch(ref_, creditPaymentTransactionsProvider, this, [this] { rebuild(); });
  // Refills change only the totals, not the bill rows, so adding them up again is enough.
  watch(ref_, refillsTakenProvider, this, [this] { applySearch(); });
  // The products only name the lines drawn: the day's rows stay as assembled.
  watch(ref_, productsProvider, this, [this] {
    // The rows are the same, only the products are new. applySearch() follows so that the model
    // also gets its shown places and search text again.
    model_->setPrepared(&prepared_, ref_.read(productsProvider).currentProducts(),
                        ref_.read(generalSettingsProvider).state().currency,
                        ref_.read(generalSettingsProvider).state().is24HourFormat);
    applySearch();
  });
  watch(ref_, generalSettingsProvider, this, [this] { rebuild(); });
  // The customers name the bills their phones are on; the rows stay as assembled.
  watch(ref_, customerProvider, this, [this] { model_->setCustomers(ref_.read(customerProvider).currentCustomers()); });
  model_->setCustomers(ref_.read(customerProvider).currentCustomers());
  // After the hook has switched: the summary asks it for its words.
  watch(ref_, languageProvider, this, [this] { QTimer::singleShot(0, this, [this] { applySearch(); }); });
  kept_ = new KeptBills(ref_, this);
  // The history may answer while followDay() below is still running. The flag drops that signal,
  // as the rebuild() at the end of the constructor picks the answer up.
  connect(kept_, &KeptBills::changed, this, [this] {
    if (!constructing_) rebuild();
  });
  // Read before the first assembly, so the day is assembled once when the
  // history answers at once.
  kept_->followDay(day_.date());
  constructing_ = false;
  rebuild();

  // Fresh data after the screen is up; each list shows as it arrives.
  QTimer::singleShot(0, this, [this] {
    // The results arrive through the watches above. The timer is bound to this screen, so nothing
    // is fetched if the screen is destroyed before the event loop runs.
    ref_.read(productsProvider).fetchProducts();
    ref_.read(ordersProvider).fetchOrders();
    ref_.read(creditSettlementsProvider).loadCreditSettlements();
    ref_.read(creditPaymentTransactionsProvider).loadTransactions();
  });
}

QString BillsScreen::money(double amount) const {
  return ref_.read(generalSettingsProvider).state().currency + moneyAmountText(amount);
}

// Sorts widths into steps so that small resizes cost nothing. Below 600 pixels the step is 0; from
// there it grows by one for every 8 pixels, held between 16 and 40: 800 gives 25, and 920 or more
// gives 40.
int BillsScreen::widthClass() const {
  return width() < 600 ? 0 : std::clamp((width() - 600) / 8, 16, 40);
}

void BillsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The rows stay as they are; only the room between columns and the type
  // of the totals follow the width.
  if (widthClass() == widthClass_) return;
  widthClass_ = widthClass();
  QFont tf = totals_->font();
  // That is 8.625 points below 600 pixels and 9.75 from there on; rebuild() sets the same sizes.
  tf.setPointSizeF(width() < 600 ? 11.5 * 0.75 : 13 * 0.75);
  totals_->setFont(tf);
  fitColumns();
}

void BillsScreen::setFilter(const QString& filter) {
  // A click on the chip already chosen may have switched its mark off, so the mark is put back and
  // nothing is assembled. For an unknown name there is no chip, and the call does nothing.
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
  // Only the date changes; the time of day the screen was opened with is kept.
  day_ = QDateTime(day, day_.time());
  // Advance lists bills of every day, so a picked day would have no effect there. The view goes
  // back to All to show that day.
  if (filter_ == QLatin1String("Advance")) filter_ = QStringLiteral("All");
  kept_->followDay(day);
  rebuild();
}

void BillsScreen::selectDate() {
  // The screen and the date are passed as arguments, not captured: arguments are copied into the
  // coroutine and last through the wait, while the lambda object itself is gone after the first
  // suspension.
  [](QPointer<BillsScreen> self, QDate initial) -> QCoro::Task<void> {
    const auto day =
        co_await pickCalendarDate(self, initial, firstMoneyDay(), Clock::instance().now().addDays(365).date());
    if (self && day) self->chooseDay(*day);
  }(QPointer<BillsScreen>(this), day_.date());
}

// Replaces prepared_ from the stores, hands it to the model, brings the title, chips and sort box
// in line with the fields, then searches and fits the columns. Safe to call while stores are still
// loading, since a missing list counts as empty and its watch calls again later.
void BillsScreen::rebuild() {
  widthClass_ = widthClass();
  const auto& orders = ref_.read(ordersProvider).state();
  const auto& settlements = ref_.read(creditSettlementsProvider).state().valueOrNull();
  const auto& payments = ref_.read(creditPaymentTransactionsProvider).state().valueOrNull();
  const bool advanceView = filter_ == QLatin1String("Advance");
  const QList<OrderModel>& stored = orders.valueOrNull().value_or(QList<OrderModel>());
  // The till's history follows a single day, so it is left out of the Advance view, and it joins
  // the others only once it has been read.
  const bool withKept = !advanceView && kept_->hasRead();
  // The search text is left empty on purpose: prepared_ holds the whole view, and applySearch()
  // narrows it.
  prepared_ = bills::prepareBills(stored, withKept ? kept_->beyond(stored) : QList<OrderModel>(),
                                  payments.value_or(QList<CreditPaymentTransactionModel>()),
                                  settlements.value_or(QList<CreditSettlementModel>()),
                                  {day_.date(), filter_, sort_, QString()});
  // Only an empty view asks whether the till ever saw a bill of the day.
  dayHasBills_ = advanceView || !prepared_.rows.isEmpty() || (withKept && !kept_->kept().isEmpty()) ||
                 std::any_of(stored.cbegin(), stored.cend(),
                             [&](const OrderModel& b) { return bills::fallsOn(b.createdAt, day_.date()); });
  // Must come before applySearch(), because the shown places handed over there count into these
  // new rows.
  model_->setPrepared(&prepared_, ref_.read(productsProvider).currentProducts(),
                      ref_.read(generalSettingsProvider).state().currency,
                        ref_.read(generalSettingsProvider).state().is24HourFormat);

  bar_->setTitle(filter_ == QLatin1String("Advance")
                     ? QStringLiteral("Advance Bills")
                     : shownText(QStringLiteral("%1 Bills"), {shown_dates::shortDay(day_.date())}));
  // The chosen chip is marked by its fill alone: bold words would widen it and
  // slide every chip after it from under the pointer.
  for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) it.value()->setChecked(it.key() == filter_);
  // A saved sort that is not in kSorts gives -1, and the box then shows its first entry.
  const int sortIndex = kSorts.indexOf(sort_);
  sortBox_->setCurrentIndex(sortIndex < 0 ? 0 : sortIndex);
  QFont tf = totals_->font();
  tf.setPointSizeF(width() < 600 ? 11.5 * 0.75 : 13 * 0.75);
  totals_->setFont(tf);
  applySearch();
  fitColumns();
}

// Ends every refresh. It finds the matching rows, adds the refills, passes the places to the
// model, writes the totals and chooses the page.
void BillsScreen::applySearch() {
  if (!search_->text().isEmpty()) bills::prepareSearch(prepared_);
  QList<qsizetype> shown;
  list_ = bills::searchBills(prepared_, search_->text(), &shown);
  // The query carries the search text here because refills are left out under a search, which
  // lists bills only. It runs after searchBills(), whose result replaces list_ with fresh totals.
  bills::addRefills(list_, ref_.read(refillsTakenProvider).state(), {day_.date(), filter_, sort_, search_->text()});
  model_->setShown(std::move(shown), search_->text());

  // Rich text the language hook cannot read: each figure's words are looked
  // up here, and again when the language changes.
  const auto figure = [](const char* pattern, const QString& value) {
    return shownText(QString::fromLatin1(pattern), {value});
  };
  QString totals =
      QStringLiteral("<b>") + figure("Total Bills: %1", QString::number(list_.bills)).toHtmlEscaped() +
      QStringLiteral("</b> &nbsp;&nbsp; ");
  if (list_.creditPayments > 0)
    totals += figure("Credit Payments: %1", QString::number(list_.creditPayments)).toHtmlEscaped() +
              QStringLiteral(" &nbsp;&nbsp; ");
  totals += figure("Billed: %1", money(list_.billed)).toHtmlEscaped() + QStringLiteral(" &nbsp;&nbsp; ") +
            coloured(figure("Collected: %1", money(list_.collected)), kGreen);
  if (list_.refills > 0)
    totals += QStringLiteral(" &nbsp;&nbsp; ") + figure("Wallet Refills: %1", money(list_.refilled)).toHtmlEscaped();
  // The small limits here and at the credit due keep remainders of floating-point sums from
  // showing: a leftover of 0.004 is treated as nothing.
  if (list_.wallet > 0.005)
    totals += QStringLiteral(" &nbsp;&nbsp; ") + figure("Paid by Wallet: %1", money(list_.wallet)).toHtmlEscaped();
  if (list_.creditDue > 0.01)
    totals += QStringLiteral(" &nbsp;&nbsp; ") + coloured(figure("Credit Due: %1", money(list_.creditDue)), kOrange);
  totals_->setText(totals);

  const auto& orders = ref_.read(ordersProvider).state();
  // The ring appears only while no orders have arrived yet; a later reload leaves the present page
  // up. An error is tested before the rows, so its message takes the table's place.
  if (orders.isLoading() && !orders.valueOrNull()) {
    body_->setCurrentWidget(busy_);
  } else if (orders.hasError()) {
    message_->setText(QStringLiteral("Error: ") + orders.errorMessage());
    body_->setCurrentWidget(message_);
  } else if (list_.rows.isEmpty()) {
    message_->setText(dayHasBills_ ? QStringLiteral("No bills found.")
                                   : QStringLiteral("No bills on this device for ") +
                                         shown_dates::longDay(day_.date()));
    body_->setCurrentWidget(message_);
  } else {
    body_->setCurrentWidget(table_);
  }
}

// Widths from the texts the columns can hold, measured once per assembly
// rather than per row drawn; the room left in the window is shared between
// the columns, so on a narrow window the gaps shrink before the last
// columns (the row's action among them) are pushed out of sight.
void BillsScreen::fitColumns() {
  const QFontMetrics fm(table_->font());
  auto header = [&](int c) {
    return fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 16;
  };
  // Measuring every number is slow at thousands of rows: only the longest
  // few texts can be the widest.
  int number = header(BillsTableModel::Number);
  qsizetype longest = 0;
  // Read through a const list: the shown rows share it, and a non-const
  // walk would copy every row.
  const QList<OrderModel>& rows = std::as_const(prepared_.rows);
  for (const OrderModel& row : rows) longest = std::max(longest, row.orderNumber.size());
  int measured = 0;
  for (const OrderModel& row : rows) {
    // Texts one character shorter than the longest are measured too, as they can be wider in a
    // proportional font. If the longest has 6 characters, those with 5 or 6 count, and measuring
    // stops after 32.
    if (row.orderNumber.size() < longest - 1) continue;
    number = std::max(number, fm.horizontalAdvance(row.orderNumber) + 16);
    if (++measured == 32) break;
  }
  const QString currency = ref_.read(generalSettingsProvider).state().currency;
  // The entries stand in the order of the model's columns. Apart from the bill number they use
  // sample texts, so the widths don't depend on the rows of the day.
  const int widths[BillsTableModel::ColumnCount] = {
      std::max(header(0), fm.horizontalAdvance(QStringLiteral("0000")) + 16),
      number,
      std::max(header(2), fm.horizontalAdvance(QStringLiteral("12:59 PM")) + 16),
      std::max({header(3), fm.horizontalAdvance(QStringLiteral("Customer...")) + 16,
                fm.horizontalAdvance(shownText(QStringLiteral("Walk-in Customer"))) + 16,
                fm.horizontalAdvance(shownText(QStringLiteral("Dine-in"))) + 16}),
      std::max(header(4), fm.horizontalAdvance(QStringLiteral("Paid: ") + currency + QStringLiteral("00000 • Due: ") +
                                               currency + QStringLiteral("00000")) + 16),
      std::max(header(5), fm.horizontalAdvance(QStringLiteral("UPI (Credit Partial)")) + 28),
      std::max(header(6), fm.horizontalAdvance(QStringLiteral("00/00/00")) + 16),
      std::max(header(7), fm.horizontalAdvance(QStringLiteral("00/00/00 10:00 AM")) + 16),
      header(8),
  };
  const int room = width() - 2 * table_->frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int needed = std::accumulate(std::begin(widths), std::end(widths), 0);
  // Spare room is split evenly: with 180 pixels over and nine columns each gets 20. When the
  // columns need more than there is, the result is negative and the gap stays at 4, leaving the
  // rest to the scroll bar.
  const int gap = std::clamp((room - needed) / int(BillsTableModel::ColumnCount), 4, 40);
  for (int c = 0; c < BillsTableModel::ColumnCount; ++c) table_->setColumnWidth(c, widths[c] + gap);
}

void BillsScreen::runAction(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= model_->rowCount()) return;
  // A copy, because the action may lead to a rebuild that replaces the model's rows while the bill
  // is still in use.
  const OrderModel bill = model_->bill(index.row());
  switch (model_->action(index.row())) {
    case BillsTableModel::Action::Restore: restoreBill(bill); break;
    case BillsTableModel::Action::SettlementReceipt: openSettlementReceipt(bill); break;
    case BillsTableModel::Action::Edit: editBill(bill); break;
  }
}

void BillsScreen::openReceipt(const OrderModel& bill) {
  const ReceiptArgs args = bills::billReceiptArgs(bill, ref_.read(productsProvider).currentProducts());
  // The arguments are captured by value, so the receipt doesn't depend on the row still being
  // listed when the navigator builds the page.
  nav_.push([this, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref_, n, args); });
}

void BillsScreen::openSettlementReceipt(const OrderModel& row) {
  const ReceiptArgs args = bills::settlementReceiptArgs(row, ref_.read(productsProvider).currentProducts());
  nav_.push([this, args](Navigator& n) -> QWidget* { return new ReceiptScreen(ref_, n, args); });
}

// Takes the bill by value: a reference into the model could go stale while the coroutine waits.
// The screen closes only after the bill has loaded into the cart; any earlier failure leaves it
// open.
QCoro::Task<void> BillsScreen::editBill(OrderModel bill) {
  // A settlement row is no bill of its own to load.
  if (bills::isSettlementRow(bill)) co_return;
  // The list can hold bills known only from the till's history. Those are refused with a message,
  // since the store has no such bill to edit.
  if (!KeptBills::heldByStore(ref_, bill.id)) {
    SnackBar::show(&nav_, kEditedBillNotHeld, SnackBar::Kind::Error, 4000);
    co_return;
  }
  QPointer<BillsScreen> self(this);
  Navigator& nav = nav_;
  const ReceiptArgs args = bills::billReceiptArgs(bill, ref_.read(productsProvider).currentProducts());
  const qint64 id = bill.id;
  // Named, never a temporary inside the awaited call: this compiler may
  // destroy such a temporary twice.
  const std::function<std::optional<qint64>()> storedId = [id] { return std::optional<qint64>(id); };
  if (!co_await loadBillForEditing(this, ref_, storedId, args) || !self) co_return;
  // Shown on the navigator and not on this screen, which the pop() below takes away.
  SnackBar::show(&nav, QStringLiteral("Order loaded into Cart. Go back to POS to edit."), SnackBar::Kind::Success, 4000);
  nav.pop();
}

// Three gates in order: the store must hold the bill, the accountant's PIN must be accepted, and
// the question must be answered with Restore. The store is asked first so that nobody enters a PIN
// for a bill that can't be restored.
QCoro::Task<void> BillsScreen::restoreBill(OrderModel bill) {
  QPointer<BillsScreen> self(this);
  if (!KeptBills::heldByStore(ref_, bill.id)) {
    SnackBar::show(&nav_, kEditedBillNotHeld, SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (!co_await showAccountantPinDialog(this, ref_)) co_return;
  if (!self) co_return;
  auto* confirm = new AppDialog(this, QStringLiteral("Restore Bill"),
                                QStringLiteral("Are you sure you want to restore this bill?"));
  confirm->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = confirm->addButton(QStringLiteral("Restore"), QDialog::Accepted, true);
  yes->setStyleSheet(QStringLiteral("background: #2E7D32; color: white;"));
  // Closing the dialog in any way other than Restore ends here with nothing changed.
  if (co_await openAndWait(confirm) != QDialog::Accepted || !self) co_return;
  ProviderContainer& ref = ref_;
  // An empty result means success, otherwise it holds the text to show. The list isn't touched
  // here; it follows through the watch on the orders.
  const std::optional<QString> failure = co_await ref.read(ordersProvider).restoreDeletedOrder(bill.id);
  if (!self) co_return;
  // A restore that failed must not read as done.
  if (failure)
    SnackBar::show(&nav_, *failure, SnackBar::Kind::Error, 4000);
  else
    SnackBar::show(&nav_, QStringLiteral("Bill restored successfully."), SnackBar::Kind::Success, 4000);
}

}  // namespace tallimor
