/*
 * Builds the customers page: a searchable list of all customers, a month calendar of cake
 * pick-ups, and a list of customers with credit bills, each on its own tab. Provider watches and
 * loadCustomers copy fresh data into members, and the refresh methods push it into table models
 * that sit behind filters. Presses on rows travel the other way, from filter index to source row,
 * then on to a form, a chat link or a dialog. A day tapped in the calendar becomes a filter on the
 * first tab, and one set of sent marks serves both tables. The due tab holds back its rows until
 * the orders and the kept bills have been read, then updates only the places that changed where it
 * can.
 */
#include "features/customers/screens/customers_screen.h"

#include "features/credits/logic/credit_settle.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/url_launcher.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/row_button_delegate.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/tap_frame.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/dialogs/settle_due_bill_dialog.h"
#include "features/customers/dialogs/whatsapp_settings_dialog.h"
#include "features/customers/providers/customer_provider.h"
#include "features/customers/screens/customer_form_screen.h"
#include "features/customers/screens/customers_table_model.h"
#include "features/customers/screens/due_customers_model.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

using namespace customer_messages;
using due_customers::DueCustomerEntry;
using due_customers::money;

namespace {

// A month calendar with a small red dot on every day that has a pick-up.
class CakeCalendar : public QCalendarWidget {
 public:
  using QCalendarWidget::QCalendarWidget;
  // Pick-ups per day, filled by refreshBirthdays. paintCell asks only whether the count is above
  // zero, so three pick-ups on one day still give a single dot.
  QHash<QDate, int> marks;

 protected:
  // The base class draws the cell first, so the dot lies on top of the day's background and
  // number.
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
    QCalendarWidget::paintCell(painter, rect, date);
    // value() gives 0 for a day that is not in the hash and inserts nothing, which this const
    // method depends on.
    if (marks.value(date) <= 0) return;
    // The painter belongs to the calendar and is used beyond this cell. Without the save and
    // restore, the red brush and missing pen would carry over into later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(QColor(0xE5, 0x39, 0x35));
    painter->setPen(Qt::NoPen);
    // The centre is 7 pixels in from the right and bottom edges and the radius is 3.5. In a cell
    // whose right is 40 and bottom is 30, the centre is (33, 23) and the dot spans 29.5 to 36.5
    // across.
    painter->drawEllipse(QPointF(rect.right() - 7, rect.bottom() - 7), 3.5, 3.5);
    painter->restore();
  }
};

// Plain text is forced because names, phones and product lists are shown through here: a name
// holding "<b>" must appear as typed, not be taken as rich text by QLabel.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (!style.isEmpty()) l->setStyleSheet(style);
  return l;
}

QFrame* rule(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFixedHeight(1);
  f->setStyleSheet(QStringLiteral("background:#EEEEEE; border:none;"));
  return f;
}

// Day and month are not padded: 5 March 2025 gives "5/3/2025".
QString dmy(const QDate& d) {
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QToolButton* iconButton(const QString& glyph, const QString& tip, const QString& color, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setStyleSheet(QStringLiteral("color:%1; font-size:16px;").arg(color));
  return b;
}

// A painted list of customers: rows of one height (two lines), so thousands
// are laid out without measuring each; no grid, no selection, the pointer
// tracked for the row buttons' hover; worked by keys as by the pointer.
void setUpCustomerTable(QTableView* t) {
  t->verticalHeader()->hide();
  t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Two text lines plus 18 pixels of air: with a line spacing of 16 each row is 16 * 2 + 18 = 50
  // pixels high. The Fixed mode set above keeps the header from measuring contents.
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().lineSpacing() * 2 + 18);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  new RowKeys(t);
  t->setShowGrid(false);
  t->setMouseTracking(true);
  t->setWordWrap(false);
  t->setFrameShape(QFrame::NoFrame);
  // The header's text is set dark: the theme's light text would vanish on its light grey.
  t->setStyleSheet(QStringLiteral("QTableView::item { border-bottom:1px solid #EEEEEE; padding-left:8px; }"
                                  " QHeaderView::section { background:#F5F5F5; color:#212121; font-weight:700;"
                                  " border:none; padding:10px 8px; }"));
}

// Returns the scroll area and hands back, through the two out pointers, the inner widget and its
// column. Callers add rows to the column and use the inner widget as their parent; both belong to
// the area.
QScrollArea* scroller(QWidget* parent, QWidget** inner, QVBoxLayout** col) {
  auto* s = new QScrollArea(parent);
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  *inner = new QWidget(s);
  *col = new QVBoxLayout(*inner);
  (*col)->setContentsMargins(0, 0, 0, 0);
  (*col)->setSpacing(0);
  // The inner widget already has its layout when it is handed over, the order QScrollArea asks
  // for.
  s->setWidget(*inner);
  return s;
}

}  // namespace

// Builds every widget before any data is touched, because loadCustomers starts running inside the
// call and already uses the banner, the stacks and the models. The watches come after that, and
// the closing refresh() draws whatever the providers hold by then.
CustomersScreen::CustomersScreen(ProviderContainer& ref, Navigator& nav, int initialTab, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), focusedDay_(Clock::instance().now().date()) {
  setObjectName(QStringLiteral("CustomersScreen"));
  kept_ = new KeptBills(ref_, this);
  // A plain QWidget subclass paints no style sheet background unless this attribute is set, so the
  // white below would not show.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#CustomersScreen { background: white; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new AppBar(this);
  QToolButton* back = bar->addBackButton();
  connect(back, &QToolButton::clicked, this, [this] {
    if (nav_.canPop()) nav_.pop();
  });
  bar->setTitle(QStringLiteral("YOUR CUSTOMERS"));
  QFont bold = bar->titleLabel()->font();
  bold.setBold(true);
  bar->titleLabel()->setFont(bold);
  auto* settings = iconButton(QString::fromUtf8("\u2699"), QStringLiteral("WhatsApp Template Settings"), "#424242", bar);
  settings->setObjectName(QStringLiteral("TemplateSettingsButton"));
  connect(settings, &QToolButton::clicked, this, &CustomersScreen::showSettingsDialog);
  bar->addAction(settings);
  auto* search = iconButton(QString::fromUtf8("\U0001F50D"), QString(), "#424242", bar);
  search->setObjectName(QStringLiteral("SearchButton"));
  bar->addAction(search);
  outer->addWidget(bar);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("CustomerTabs"));
  tabs_->setDocumentMode(true);

  auto* allPage = new QWidget(tabs_);
  allPage->setObjectName(QStringLiteral("AllCustomers"));
  auto* allBox = new QVBoxLayout(allPage);
  allBox->setContentsMargins(0, 0, 0, 0);
  allBox->setSpacing(0);
  allSearch_ = new QLineEdit(allPage);
  allSearch_->setObjectName(QStringLiteral("AllSearch"));
  allSearch_->setPlaceholderText(QStringLiteral("Search by name or phone..."));
  addClearButton(allSearch_);
  allSearch_->hide();
  allBox->addWidget(allSearch_);
  filterBanner_ = new QFrame(allPage);
  filterBanner_->setObjectName(QStringLiteral("FilterBanner"));
  filterBanner_->setStyleSheet(QStringLiteral("QFrame#FilterBanner { background:#E3F2FD; }"));
  {
    auto* row = new QHBoxLayout(filterBanner_);
    filterText_ = label(QString(), QStringLiteral("font-weight:700;"), filterBanner_);
    filterText_->setObjectName(QStringLiteral("FilterText"));
    row->addWidget(filterText_, 1);
    auto* clear = new AppButton(QStringLiteral("Clear Filter"), AppButton::Variant::Text, filterBanner_);
    clear->setObjectName(QStringLiteral("ClearFilter"));
    clear->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    connect(clear, &QPushButton::clicked, this, &CustomersScreen::clearFilter);
    row->addWidget(clear);
  }
  filterBanner_->hide();
  allBox->addWidget(filterBanner_);
  // Customers' saves and credit payments the back end refused for good.
  notDelivered_ = new NotDeliveredPanel(
      {customer_sync::kNotDeliveredQueue, QStringLiteral("credit_settlements")},
      [](const QString& queue, const QString& key) {
        // The panel was given two queues. A refused credit payment goes back onto its own pending
        // queue through the function intoQueue returns, called at once with the same arguments;
        // the other queue is left to customer_sync.
        if (queue == QLatin1String("credit_settlements"))
          return NotDeliveredPanel::intoQueue(QStringLiteral("pending_credit_settlements"))(queue, key);
        return customer_sync::sendAgain(queue, key);
      },
      allPage);
  connect(notDelivered_, &NotDeliveredPanel::sentAgain, this, [this] { deliverAgain(); });
  allBox->addWidget(notDelivered_);
  // The page on top also serves as state: shownCustomers reports rows only while the table is the
  // current one.
  allStack_ = new QStackedWidget(allPage);
  allBusy_ = new QWidget(allStack_);
  (new QVBoxLayout(allBusy_))->addWidget(new BusyRing(28, allBusy_), 0, Qt::AlignCenter);
  allStack_->addWidget(allBusy_);
  noCustomers_ = label(QStringLiteral("No customers found."), QStringLiteral("color:#757575;"), allStack_);
  noCustomers_->setObjectName(QStringLiteral("NoCustomers"));
  noCustomers_->setAlignment(Qt::AlignCenter);
  allStack_->addWidget(noCustomers_);
  allTable_ = new QTableView(allStack_);
  allTable_->setObjectName(QStringLiteral("AllCustomersTable"));
  allModel_ = new CustomersTableModel(allTable_);
  // The view talks to the filter and the filter to the model, so an index coming from the view is
  // a filter index. It must go through mapToSource before its row is used on allModel_.
  allFilter_ = new CustomersFilter(allTable_);
  allFilter_->setSourceModel(allModel_);
  allTable_->setModel(allFilter_);
  setUpCustomerTable(allTable_);
  {
    QHeaderView* head = allTable_->horizontalHeader();
    // Stretch is set for all columns first, then overridden for those from Share on; the other way
    // round the fixed widths would be lost. It also has to follow setModel, since the header has
    // no columns until then.
    head->setSectionResizeMode(QHeaderView::Stretch);
    for (int c = CustomersTableModel::Share; c < CustomersTableModel::ColumnCount; ++c)
      head->setSectionResizeMode(c, QHeaderView::Fixed);
    allTable_->setColumnWidth(CustomersTableModel::Share, 110);
    // Wide enough for the "Action" title over the middle mark.
    for (int c = CustomersTableModel::Location; c < CustomersTableModel::ColumnCount; ++c) allTable_->setColumnWidth(c, 64);
  }
  // One delegate serves all the button columns, so the handler below tells the buttons apart by
  // the column of the index.
  auto* buttons = new RowButtonDelegate(allTable_);
  for (int c = CustomersTableModel::Share; c < CustomersTableModel::ColumnCount; ++c)
    allTable_->setItemDelegateForColumn(c, buttons);
  connect(buttons, &RowButtonDelegate::pressed, this, [this](const QModelIndex& index) {
    const QModelIndex at = allFilter_->mapToSource(index);
    if (!at.isValid()) return;
    // A copy, not a reference into the model: the greeting, form and delete steps started here can
    // still be running after a reload has replaced the rows.
    const Customer c = allModel_->customer(at.row());
    switch (at.column()) {
      case CustomersTableModel::Share: sendGreeting(c); break;
      case CustomersTableModel::Location: {
        QString link = c.locationUrl;
        // Without a scheme QUrl would read the host name as part of a path, so one is put in
        // front. A link that already begins with "http" is left as it is.
        if (!link.startsWith(QLatin1String("http"))) link.prepend(QStringLiteral("https://"));
        UrlLauncher::instance().open(QUrl(link, QUrl::StrictMode));
        break;
      }
      case CustomersTableModel::Edit:
        // The customer is captured by value, so the page builder does not depend on this handler's
        // locals. The container is captured by pointer, as it is not copied.
        openAndReload([c, ref = &ref_](Navigator& n) -> QWidget* { return new AddCustomerScreen(*ref, n, c); });
        break;
      case CustomersTableModel::Delete: confirmDelete(c); break;
    }
  });
  connect(allTable_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    const QModelIndex at = allFilter_->mapToSource(index);
    // Columns before Share open the profile; those from Share on are buttons and answer through
    // the delegate. This relies on the button columns coming last in the model's column order.
    if (!at.isValid() || at.column() >= CustomersTableModel::Share) return;
    const Customer c = allModel_->customer(at.row());
    openAndReload([c, ref = &ref_](Navigator& n) -> QWidget* { return new CustomerProfileScreen(*ref, n, c, false); });
  });
  allStack_->addWidget(allTable_);
  allBox->addWidget(allStack_, 1);
  connect(allSearch_, &QLineEdit::textChanged, this, [this](const QString& t) { allFilter_->setText(t); });
  connect(search, &QToolButton::clicked, this, [this] {
    // The button sits in the bar above all tabs but searches only the full list, so that tab is
    // brought up first.
    tabs_->setCurrentIndex(0);
    // A hidden field is shown and an empty visible one is hidden. A visible field with text stays,
    // so the list is never left narrowed by a search the user cannot see.
    allSearch_->setVisible(!allSearch_->isVisible() || !allSearch_->text().isEmpty());
    if (allSearch_->isVisible()) allSearch_->setFocus();
  });
  // The order of the addTab calls fixes the tab numbers. This must remain tab 0, as the search
  // button and selectBirthday switch to it by number.
  tabs_->addTab(allPage, shownText(QStringLiteral("ALL CUSTOMERS")));

  // The pages are picked by number in refreshBirthdays, so they must be added in this order: 0 for
  // busy, 1 for the error, 2 for the calendar.
  birthdayStack_ = new QStackedWidget(tabs_);
  {
    auto* busy = new QWidget(birthdayStack_);
    auto* c = new QVBoxLayout(busy);
    c->addWidget(new BusyRing(28, busy), 0, Qt::AlignCenter);
    birthdayStack_->addWidget(busy);
    QLabel* error = label(QStringLiteral("Error loading orders"), {}, birthdayStack_);
    error->setObjectName(QStringLiteral("BirthdayError"));
    error->setAlignment(Qt::AlignCenter);
    birthdayStack_->addWidget(error);
    auto* cal = new CakeCalendar(birthdayStack_);
    cal->setObjectName(QStringLiteral("CakeCalendar"));
    cal->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setGridVisible(false);
    cal->setCurrentPage(focusedDay_.year(), focusedDay_.month());
    connect(cal, &QCalendarWidget::currentPageChanged, this, [this](int y, int m) {
      // Keeps the day of the month when paging but clamps it to the month's length, since
      // QDate(2025, 2, 31) would be invalid. From 31 January 2025 the next page gives min(31, 28),
      // so 28 February; going on to March keeps the 28.
      focusedDay_ = QDate(y, m, std::min(focusedDay_.day(), QDate(y, m, 1).daysInMonth()));
    });
    connect(cal, &QCalendarWidget::clicked, this, &CustomersScreen::selectBirthday);
    calendar_ = cal;
    birthdayStack_->addWidget(cal);
  }
  tabs_->addTab(birthdayStack_, shownText(QStringLiteral("BIRTHDAY MESSAGES")));

  auto* duePage = new QWidget(tabs_);
  auto* dueBox = new QVBoxLayout(duePage);
  dueBox->setContentsMargins(12, 10, 12, 0);
  {
    auto* top = new QHBoxLayout;
    dueSearch_ = new QLineEdit(duePage);
    dueSearch_->setObjectName(QStringLiteral("DueSearch"));
    dueSearch_->setPlaceholderText(QStringLiteral("Search customer name or phone..."));
    addClearButton(dueSearch_);
    dueSearch_->addAction(QIcon(), QLineEdit::LeadingPosition);
    top->addWidget(dueSearch_, 1);
    pendingChip_ = new ChoiceChip(QStringLiteral("Pending Dues Only"), duePage);
    pendingChip_->setObjectName(QStringLiteral("PendingOnlyChip"));
    top->addWidget(pendingChip_);
    dueBox->addLayout(top);
  }
  dueStack_ = new QStackedWidget(duePage);
  dueStack_->setObjectName(QStringLiteral("DueCustomers"));
  dueBusy_ = new QWidget(dueStack_);
  (new QVBoxLayout(dueBusy_))->addWidget(new BusyRing(28, dueBusy_), 0, Qt::AlignCenter);
  dueStack_->addWidget(dueBusy_);
  dueEmpty_ = new QWidget(dueStack_);
  {
    auto* col = new QVBoxLayout(dueEmpty_);
    QLabel* icon = label(QString::fromUtf8("\U0001F4CB"), QStringLiteral("font-size:36px;"), dueEmpty_);
    icon->setAlignment(Qt::AlignCenter);
    dueEmptyText_ = label(QString(), QStringLiteral("color:#757575;"), dueEmpty_);
    dueEmptyText_->setObjectName(QStringLiteral("DueEmpty"));
    dueEmptyText_->setAlignment(Qt::AlignCenter);
    col->addStretch();
    col->addWidget(icon);
    col->addWidget(dueEmptyText_);
    col->addStretch();
  }
  dueStack_->addWidget(dueEmpty_);
  dueTable_ = new QTableView(dueStack_);
  dueTable_->setObjectName(QStringLiteral("DueCustomersTable"));
  dueModel_ = new DueCustomersModel(dueTable_);
  dueFilter_ = new DueCustomersFilter(dueTable_);
  dueFilter_->setSourceModel(dueModel_);
  dueTable_->setModel(dueFilter_);
  setUpCustomerTable(dueTable_);
  {
    QHeaderView* head = dueTable_->horizontalHeader();
    head->setSectionResizeMode(QHeaderView::Stretch);
    head->setSectionResizeMode(DueCustomersModel::Share, QHeaderView::Fixed);
    dueTable_->setColumnWidth(DueCustomersModel::Share, 130);
  }
  auto* dueButtons = new RowButtonDelegate(dueTable_);
  dueTable_->setItemDelegateForColumn(DueCustomersModel::Share, dueButtons);
  connect(dueButtons, &RowButtonDelegate::pressed, this, [this](const QModelIndex& index) {
    const QModelIndex at = dueFilter_->mapToSource(index);
    if (!at.isValid()) return;
    // Copied out for the same reason as in the full list: the model may take new rows while the
    // entry is in use.
    const DueCustomerEntry e = dueModel_->entry(at.row());
    sendDueReminder(e.name, e.dueBills, e.phone, e.totalDue);
  });
  connect(dueTable_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    const QModelIndex at = dueFilter_->mapToSource(index);
    // The reminder button's column is left out, so that one press does not both open a chat and
    // bring up the details sheet.
    if (!at.isValid() || at.column() == DueCustomersModel::Share) return;
    showDueCustomerDetails(dueModel_->entry(at.row()));
  });
  dueStack_->addWidget(dueTable_);
  dueBox->addWidget(dueStack_, 1);
  connect(pendingChip_, &QPushButton::toggled, this, [this](bool on) {
    // The filter alone only hides rows. showDueFiltered has to follow, since the change may have
    // removed the last row or brought the first one back, and the stack must then swap pages.
    dueFilter_->setPendingOnly(on);
    showDueFiltered();
  });
  // Rows of bills whose payment starts or ends, here or on another screen.
  connect(&SettleWatch::instance(), &SettleWatch::changed, dueModel_, &DueCustomersModel::refreshSettling);
  tabs_->addTab(duePage, shownText(QStringLiteral("DUE CUSTOMER")));
  // Out-of-range tabs are pulled to the nearest one: -1 opens the full list and 5 opens the due
  // tab.
  tabs_->setCurrentIndex(std::clamp(initialTab, 0, 2));
  outer->addWidget(tabs_, 1);

  loadCustomers();
  // The call above may already have drawn rows without these marks; the refresh() at the end of
  // the constructor hands them to the models.
  sent_ = loadSentMarks();
  connect(dueSearch_, &QLineEdit::textChanged, this, [this](const QString& t) {
    dueFilter_->setQuery(t);
    showDueFiltered();
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { refreshBirthdaysIfShown(); });
  QPointer<CustomersScreen> self(this);
  // Runs on the next turn of the event loop, by which time the watch on these settlements further
  // down is in place. An exception thrown by the call is dropped, and the page goes on with the
  // settlements it holds.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    try {
      self->ref_.read(creditSettlementsProvider).loadCreditSettlements();
    } catch (...) {
    }
  });

  watch(ref_, customerProvider, this, [this] {
    const auto& list = ref_.read(customerProvider).state().valueOrNull();
    if (!list) return;
    // The new list is applied one turn later, when the page may be gone, hence the guarded
    // pointer. The list is copied now, so two quick publishes are applied in their own order, each
    // with its own rows. The copy is cheap, as QList shares its data.
    QPointer<CustomersScreen> me(this);
    QList<Customer> copy = *list;
    QTimer::singleShot(0, this, [me, copy] {
      if (!me) return;
      me->customers_ = copy;
      me->loading_ = false;
      me->notDelivered_->refresh();
      me->refreshAll();
      me->refreshDue();  // due rows take their names from the customers
    });
  });
  watch(ref_, ordersProvider, this, [this] {
    // Must be set before refresh(), which redraws the calendar only when this flag is up. With the
    // calendar hidden the flag simply stays up until its tab is opened.
    birthdaysStale_ = true;
    refresh();
  });
  watch(ref_, creditSettlementsProvider, this, [this] { refreshDue(); });
  watch(ref_, generalSettingsProvider, this, [this] { refreshDue(); });
  connect(kept_, &KeptBills::changed, this, [this] { refreshDue(); });
  // Every day's credit bills: thousands on a till that has kept years.
  kept_->readLongSpansAside();
  // Started after changed is connected, so that no announcement of newly read bills is missed.
  kept_->followCredit();
  refresh();
}

// Gives an empty list both when there are no orders and when none have been loaded. A caller that
// must tell the two apart asks the provider's state itself, as refreshDue and refreshBirthdays do.
QList<OrderModel> CustomersScreen::heldOrders() const {
  return ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
}

QString CustomersScreen::currency() const { return ref_.read(generalSettingsProvider).state().currency; }

// Works in three steps: show at once what the provider holds, fetch and take over the newer list,
// and fall back to the rows of the local database if that gave nothing. The page can be closed
// during either wait, so self is checked before members are touched again.
QCoro::Task<void> CustomersScreen::loadCustomers() {
  QPointer<CustomersScreen> self(this);
  ProviderContainer& ref = ref_;
  const auto now = ref.read(customerProvider).state().valueOrNull();
  // An empty held list is treated like no list: the busy ring is shown until the fetch ends,
  // rather than "No customers found." too early.
  if (!now || now->isEmpty()) {
    loading_ = true;
  } else {
    customers_ = *now;
    loading_ = false;
  }
  refreshAll();
  bool done = false;
  try {
    co_await ref.read(customerProvider).fetchCustomers();
    if (!self) co_return;
    if (const auto list = ref.read(customerProvider).state().valueOrNull()) {
      customers_ = *list;
      loading_ = false;
      // Set for an empty list as well. A fetch that leaves the provider with no customers is an
      // answer, and must not bring back rows from the local database.
      done = true;
    }
  } catch (...) {
  }
  if (!done) {
    QList<Customer> local;
    try {
      for (const QVariantMap& row : co_await DatabaseHelper::instance().getCustomers()) local << Customer::fromMap(row);
    } catch (...) {
      // Rows read before the failure are dropped, so half a list is never shown as if it were
      // whole.
      local.clear();
    }
    // The check stands after the try block because both the normal and the failed read can end
    // after the page has closed. Until here only local, which lives in the coroutine, is touched.
    if (!self) co_return;
    customers_ = local;
  }
  loading_ = false;
  notDelivered_->refresh();
  refreshAll();
  refreshDue();
}

QCoro::Task<void> CustomersScreen::deliverAgain() {
  QPointer<CustomersScreen> self(this);
  ProviderContainer& ref = ref_;
  const auto delivered = co_await customer_sync::deliverPending(ref.readShared(apiClientProvider));
  if (!self) co_return;
  // Refused again, it is back on the list with the back end's newer words.
  notDelivered_->refresh();
  // The list is fetched again only if something was delivered; otherwise the customers on show
  // have not changed through this.
  if (!delivered.isEmpty()) co_await loadCustomers();
}

// Walks the filter's rows, so the result has the order and the selection the user sees. The check
// on the current page is needed because refreshAll leaves the old rows in the model while the busy
// or empty page is up.
QList<Customer> CustomersScreen::shownCustomers() const {
  if (allStack_->currentWidget() != allTable_) return {};
  QList<Customer> out;
  out.reserve(allFilter_->rowCount());
  for (int r = 0; r < allFilter_->rowCount(); ++r)
    out << allModel_->customer(allFilter_->mapToSource(allFilter_->index(r, 0)).row());
  return out;
}

void CustomersScreen::refresh() {
  refreshAll();
  refreshBirthdaysIfShown();
  refreshDue();
}

// The pick-up calendar reads every bill's lines: it is worked out when shown,
// not on every publish of the bills while another tab is up.
void CustomersScreen::refreshBirthdaysIfShown() {
  if (!birthdaysStale_ || tabs_->currentWidget() != birthdayStack_) return;
  refreshBirthdays();
}

// Chooses between the busy ring, the empty notice and the table, then hands customers, marks and
// phone filter to the models. It can be called at any time and reads all it needs from members and
// providers.
void CustomersScreen::refreshAll() {
  if (loading_ || customers_.isEmpty()) {
    filterBanner_->hide();
    allStack_->setCurrentWidget(loading_ ? allBusy_ : static_cast<QWidget*>(noCustomers_));
    return;
  }
  allModel_->setCustomers(customers_);
  allModel_->setSent(sent_);
  if (filterDate_) {
    QSet<QString> phones;
    // The phones found on that day's bills go through customerPhoneDigits before they are used for
    // matching. The set also folds a phone with two pick-ups on that day into one entry.
    for (const QString& p : cakePhonesOn(extractCakeCustomers(heldOrders(), Clock::instance().now().date()), *filterDate_))
      phones.insert(customerPhoneDigits(p));
    allFilter_->setPhones(phones);
    filterText_->setText(QStringLiteral("Showing cake orders for ") + dmy(*filterDate_));
  } else {
    // No set at all, as against the empty set that a day without pick-ups gives above.
    allFilter_->setPhones(std::nullopt);
  }
  filterBanner_->setVisible(filterDate_.has_value());
  allStack_->setCurrentWidget(allTable_);
}

// Reloads after the page closes whatever its result was, so a change saved in a form shows up
// without the form having to report it.
QCoro::Task<void> CustomersScreen::openAndReload(std::function<QWidget*(Navigator&)> page) {
  QPointer<CustomersScreen> self(this);
  co_await nav_.pushForResult(std::move(page));
  if (self) co_await self->loadCustomers();
}

// Takes the customer by value, since the row it came from may be replaced while the dialog waits
// for an answer.
QCoro::Task<void> CustomersScreen::confirmDelete(Customer customer) {
  QPointer<CustomersScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Delete Customer"),
                               QStringLiteral("Are you sure you want to delete this customer?"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = dialog->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  yes->setStyleSheet(QStringLiteral("background:#E53935; color:white;"));
  const int answer = co_await openAndWait(dialog);
  if (!self || answer != QDialog::Accepted) co_return;
  ProviderContainer& ref = ref_;
  // The returned text is the reason for a refusal; no value means the delete was accepted. The
  // list is reloaded in both cases, so it shows what is really held.
  const std::optional<QString> refused = co_await ref.read(customerProvider).deleteCustomer(customer.id);
  if (!self) co_return;
  if (refused) SnackBar::show(self, *refused, SnackBar::Kind::Error, 4000);
  co_await self->loadCustomers();
}

// Greetings and reminders are kept in one set under different marks, so a change goes to both
// models. refreshAll passes it to the full list; the due table needs only the new marks, not a new
// grouping.
void CustomersScreen::markAsSent(const QString& mark) {
  customer_messages::markSent(sent_, mark);
  refreshAll();
  dueModel_->setSent(sent_);
}

QCoro::Task<void> CustomersScreen::sendGreeting(Customer customer) {
  QPointer<CustomersScreen> self(this);
  if (!customer_messages::chatNumber(customer.mobileNumber)) {
    SnackBar::show(this, QStringLiteral("This phone number is too short for a chat"), SnackBar::Kind::Error, 3000);
    co_return;
  }
  // The namespace is spelled out because the plain name would find this method itself. Only an
  // opened chat is marked: whether the user then sent the message is not known here.
  const bool opened = co_await customer_messages::sendGreeting(ref_, customer);
  if (self && opened) self->markAsSent(greetingMark(customer.mobileNumber));
}

// There is no wait inside, so the body runs to its end within the call. That is why it needs no
// guarded pointer and callers may drop the returned task.
QCoro::Task<void> CustomersScreen::sendDueReminder(QString name, int dueBills, QString phone, double totalDue) {
  const QString message = fillDue(dueTemplate(), name, dueBills, currency(), totalDue);
  const std::optional<QString> number = chatNumber(phone);
  if (!number) {
    SnackBar::show(this, QStringLiteral("This phone number is too short for a chat"), SnackBar::Kind::Error, 3000);
    co_return;
  }
  if (UrlLauncher::instance().open(chatLink(*number, message))) markAsSent(dueMark(phone));
  co_return;
}

void CustomersScreen::showSettingsDialog() {
  auto* dialog = new WhatsAppSettingsDialog(greetingTemplate(), dueTemplate(),
                                            [](const QString& g, const QString& d) { saveTemplates(g, d); }, this);
  // open() returns at once, so nobody here waits to delete the dialog. Without this each opening
  // would leave a closed dialog behind as a child of the page.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void CustomersScreen::refreshBirthdays() {
  const auto& state = ref_.read(ordersProvider).state();
  // An error counts only when no orders are held. After a failed reload the older orders are still
  // drawn in the calendar.
  if (state.hasError() && !state.valueOrNull()) {
    birthdayStack_->setCurrentIndex(1);
    return;
  }
  if (!state.valueOrNull()) {
    birthdayStack_->setCurrentIndex(0);
    return;
  }
  // The constructor sets calendar_ to a CakeCalendar, a type local to these sources, and the cast
  // brings its marks back into reach.
  auto* cal = static_cast<CakeCalendar*>(calendar_);
  // The counts are added up from zero each time; without clearing, every refresh would add the
  // same pick-ups again and moved ones would keep their old dot.
  cal->marks.clear();
  for (const CakeCustomer& c : extractCakeCustomers(*state.valueOrNull(), Clock::instance().now().date()))
    cal->marks[c.pickup->date()] += 1;
  cal->update();
  birthdayStack_->setCurrentIndex(2);
  // Lowered only once the marks are drawn. The busy and error exits above leave it up, so the next
  // publish or tab change tries again.
  birthdaysStale_ = false;
}

void CustomersScreen::selectBirthday(const QDate& day) {
  // The day is stored before refreshAll. If the customers are still loading, that call returns
  // early, and the stored day takes effect at the next one.
  filterDate_ = day;
  focusedDay_ = day;
  refreshAll();
  tabs_->setCurrentIndex(0);
}

void CustomersScreen::clearFilter() {
  filterDate_.reset();
  refreshAll();
}

// Like shownCustomers, gives the rows in the order on screen, and none while the busy or empty
// page covers rows the model may still hold.
QList<DueCustomerEntry> CustomersScreen::dueRows() const {
  QList<DueCustomerEntry> out;
  if (dueStack_->currentWidget() != dueTable_) return out;
  out.reserve(dueFilter_->rowCount());
  for (int r = 0; r < dueFilter_->rowCount(); ++r)
    out << dueModel_->entry(dueFilter_->mapToSource(dueFilter_->index(r, 0)).row());
  return out;
}

// Brings the due table up to date in stages: credit bills, then the due amounts, then one row per
// group, each kept from the last run so that unchanged stages can be skipped. When only some
// orders changed, refreshDueAt handles just those places; otherwise the whole chain runs.
void CustomersScreen::refreshDue() {
  const auto& orders = ref_.read(ordersProvider).state();
  // Without the kept bills a customer's balance would be short.
  if ((orders.isLoading() && !orders.valueOrNull()) || !kept_->hasRead()) {
    dueStack_->setCurrentWidget(dueBusy_);
    return;
  }
  const QList<CreditSettlementModel> credits =
      ref_.read(creditSettlementsProvider).state().valueOrNull().value_or(QList<CreditSettlementModel>());
  // A reload of the same records costs a collection of the due bills only.
  const bool sameCredits = dueCredits_.isSharedWith(credits) && dueCredits_.size() == credits.size();
  // Customers are also compared by value, since a fetch often brings an equal list in a new
  // buffer, and that should not force a regrouping.
  const bool sameCustomers = dueCustomers_.isSharedWith(customers_) || dueCustomers_ == customers_;
  const OrdersNotifier& store = ref_.read(ordersProvider);
  std::optional<QList<BillsPassing::Replaced>> changed;
  // Updating by place needs an earlier grouping to patch, made from these same settlements and
  // customers. If the store cannot name the changed places either, changed stays empty and the
  // full path runs.
  if (dueGrouped_ && sameCredits && sameCustomers)
    if (const auto places = store.changedSince(duePublication_))
      changed = creditBills_.followAt(heldOrders(), kept_->kept(), *places);
  // Moved on only after changedSince has been asked with the old value; done earlier, it would
  // report no change. The busy exit above skips it, so orders published meanwhile are still
  // counted next time.
  duePublication_ = store.publication();
  if (changed) {
    // An empty list here means the orders changed but no credit bill was touched, so the rows stay
    // as they are.
    if (!changed->isEmpty()) refreshDueAt(*changed);
  } else if (creditBills_.follow(heldOrders(), kept_->kept()) || !dueGrouped_ || !sameCredits || !sameCustomers) {
    // follow() stands first in the condition above so that it runs whatever the other tests say:
    // creditBills_ must be current before its bills are collected here.
    const bool billsChanged = dueCollection_.collect(creditBills_.bills(), credits);
    // Taken over even when no bill changed through it; otherwise the same settlements would look
    // new at every refresh.
    dueCredits_ = credits;
    if (!dueGrouped_ || !sameCustomers || billsChanged) {
      if (dueGrouping_.follow(dueCollection_.bills(), customers_)) dueModel_->setRows(dueGrouping_.rows());
      dueCustomers_ = customers_;
      // Records that a first grouping was made, even one without rows. showDueFiltered uses it to
      // tell "no credit bills" from "not worked out yet".
      dueGrouped_ = true;
    }
  }
  // Set even when the rows are unchanged, since a change of currency in the settings also arrives
  // through this method.
  dueModel_->setCurrency(currency());
  dueModel_->setSent(sent_);
  showDueFiltered();
}

// Carries the changed places through the same stages as refreshDue. It expects creditBills_ to
// have followed already and the settlements and customers to be those of the last grouping. Each
// stage may decline by returning no value, and the work is then done in full from that stage on.
void CustomersScreen::refreshDueAt(const QList<BillsPassing::Replaced>& changed) {
  QList<due_customers::DueCollection::Changed> orders;
  orders.reserve(changed.size());
  for (const BillsPassing::Replaced& r : changed) orders.append({r.at, r.before});
  const auto dueAt = dueCollection_.collectAt(creditBills_.bills(), orders);
  const auto rowsAt = dueAt ? dueGrouping_.followAt(dueCollection_.bills(), *dueAt, customers_) : std::nullopt;
  if (rowsAt) {
    // An empty answer means the changed bills altered no row, so the model is left alone.
    if (!rowsAt->isEmpty()) dueModel_->setRowsAt(dueGrouping_.rows(), *rowsAt);
    return;
  }
  // Needed only if the collection itself declined. If just the grouping did, the collection is
  // already current and only the grouping below is redone.
  if (!dueAt) dueCollection_.collect(creditBills_.bills(), dueCredits_);
  if (dueGrouping_.follow(dueCollection_.bills(), customers_)) dueModel_->setRows(dueGrouping_.rows());
}

void CustomersScreen::showDueFiltered() {
  // Typing in the search or pressing the chip during the first load must not replace the busy ring
  // with "No credit bills found."
  if (dueStack_->currentWidget() == dueBusy_ && !dueGrouped_) return;
  if (dueFilter_->rowCount() > 0) {
    dueStack_->setCurrentWidget(dueTable_);
    return;
  }
  // Decides which empty text is true: rows hidden by the user's filter, or no bills at all. A
  // search of blanks alone counts as no filter.
  const bool filtered = !dueSearch_->text().trimmed().isEmpty() || pendingChip_->isChecked();
  dueEmptyText_->setText(filtered ? QStringLiteral("No customers match the current filter.")
                                  : QStringLiteral("No credit bills found."));
  dueStack_->setCurrentWidget(dueEmpty_);
}

namespace {

QLabel* badge(const QString& text, const QString& bg, const QString& fg, QWidget* parent) {
  QLabel* b = label(text, QStringLiteral("background:%1; color:%2; border-radius:9px; padding:2px 9px; font-weight:700;")
                              .arg(bg, fg),
                    parent);
  return b;
}

}  // namespace

// Builds the sheet from one entry as it stands now. The sheet does not follow later changes, so
// both of its actions close it before they go on.
void CustomersScreen::showDueCustomerDetails(const DueCustomerEntry& e) {
  const QString cur = currency();
  const bool twentyFourHour =
      shown_dates::timesIn24Hours(ref_.read(generalSettingsProvider).state().is24HourFormat);
  auto* sheet = new AppBottomSheet(this);
  sheet->setObjectName(QStringLiteral("DueCustomerSheet"));
  auto* body = new QWidget(sheet);
  // Seven tenths of the window's height less 60 pixels: in a window 1000 pixels high that is 700 -
  // 60 = 640.
  body->setMinimumHeight(int(window()->height() * 0.7) - 60);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(4, 0, 4, 0);

  auto* head = new QHBoxLayout;
  auto* who = new QVBoxLayout;
  who->addWidget(label(e.name, QStringLiteral("font-size:20px; font-weight:700;"), body));
  if (!e.phone.isEmpty()) who->addWidget(label(e.phone, QStringLiteral("color:#757575;"), body));
  head->addLayout(who, 1);
  QPointer<CustomersScreen> self(this);
  if (!e.phone.isEmpty()) {
    auto* remind = new AppButton(QString::fromUtf8("\u27A4 WhatsApp Reminder"), AppButton::Variant::Primary, body);
    remind->setObjectName(QStringLiteral("WhatsAppReminder"));
    // The entry is copied into the handler, as the reference passed in need not outlive this call,
    // while the button is pressed later.
    connect(remind, &QPushButton::clicked, sheet, [self, sheet, e] {
      sheet->finish({});
      if (self) self->sendDueReminder(e.name, e.dueBills, e.phone, e.totalDue);
    });
    head->addWidget(remind, 0, Qt::AlignTop);
  }
  col->addLayout(head);

  auto* cards = new QHBoxLayout;
  const auto card = [&](const QString& title, const QString& value, const QColor& c) {
    auto* f = new QFrame(body);
    f->setObjectName(QStringLiteral("MetricCard"));
    // QLabel is itself a QFrame, so the rule is tied to the object name to keep the tint and
    // border off the labels inside. The last figure is the alpha out of 255: 20 is about 8 percent
    // for the fill and 77 about 30 percent for the border.
    f->setStyleSheet(QStringLiteral("QFrame#MetricCard { background: rgba(%1,%2,%3,20); border:1px solid rgba(%1,%2,%3,77);"
                                    " border-radius:10px; }")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue()));
    auto* v = new QVBoxLayout(f);
    v->addWidget(label(title, QStringLiteral("border:none; color:#616161; font-size:11px;"), f));
    QLabel* val = label(value, QStringLiteral("border:none; font-weight:700; font-size:16px; color:%1;").arg(c.name()), f);
    val->setObjectName(QStringLiteral("MetricValue"));
    v->addWidget(val);
    cards->addWidget(f, 1);
  };
  // Each figure in a tone deep enough to read on its card's own tint.
  card(QStringLiteral("Total Bills"), QString::number(e.totalBills), QColor(0x15, 0x65, 0xC0));
  card(QStringLiteral("Settled"), QString::number(e.settledBills), QColor(0x2E, 0x7D, 0x32));
  card(QStringLiteral("Due Bills"), QString::number(e.dueBills), QColor(0xB4, 0x53, 0x09));
  card(QStringLiteral("Total Due"), money(cur, e.totalDue), QColor(0xC6, 0x28, 0x28));
  col->addLayout(cards);
  col->addWidget(label(QStringLiteral("Credit Bills History"), QStringLiteral("font-weight:700; font-size:15px;"), body));

  QWidget* inner = nullptr;
  QVBoxLayout* list = nullptr;
  col->addWidget(scroller(body, &inner, &list), 1);
  for (qsizetype i = 0; i < e.bills.size(); ++i) {
    const due_customers::DueBill& b = e.bills[i];
    // The line goes before each row but the first, so there is none above the list or below its
    // last bill.
    if (i > 0) list->addWidget(rule(inner));
    auto* r = new QWidget(inner);
    r->setObjectName(QStringLiteral("BillRow"));
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 8, 0, 8);
    auto* left = new QVBoxLayout;
    // A bill without a number is named by its place in this list, counted from 1: the third one
    // becomes "Bill #3".
    left->addWidget(label(b.billNo.isEmpty() ? shownText(QStringLiteral("Bill #%1"), {QString::number(i + 1)}) : b.billNo,
                          QStringLiteral("font-weight:700;"), r));
    left->addWidget(label(shown_dates::longMoment(b.createdAt, twentyFourHour),
                          QStringLiteral("color:#757575; font-size:11px;"), r));
    if (!b.products.isEmpty()) {
      QLabel* p = label(b.products, QStringLiteral("color:#616161; font-size:11px;"), r);
      // Shortened to 260 pixels with an ellipsis, since the label does not wrap and a long list of
      // products would push the amount and button aside.
      p->setText(p->fontMetrics().elidedText(b.products, Qt::ElideRight, 260));
      left->addWidget(p);
    }
    h->addLayout(left, 3);
    auto* mid = new QVBoxLayout;
    QLabel* amount = label(money(cur, b.remainingDue),
                           b.isSettled ? QStringLiteral("color:#616161; font-weight:700;")
                                       : QStringLiteral("color:#D32F2F; font-weight:700;"),
                           r);
    amount->setObjectName(QStringLiteral("BillRemaining"));
    mid->addWidget(amount);
    // Shown for part-paid bills only. The tolerance keeps a leftover of rounding from being shown
    // as a payment.
    if (!b.isSettled && b.settledAmount > due_customers::kTolerance)
      mid->addWidget(label(shownText(QStringLiteral("Paid: %1"), {money(cur, b.settledAmount)}),
                           QStringLiteral("color:#2E7D32; font-size:11px;"), r));
    h->addLayout(mid, 2);
    if (b.isSettled) {
      h->addWidget(badge(QStringLiteral("SETTLED"), QStringLiteral("#E8F5E9"), QStringLiteral("#2E7D32"), r));
    } else {
      // One payment per bill at a time: while one is being recorded the row says so.
      const bool busy = isSettling(SettleTarget{b.billNo, b.orderId, b.creditSettlementId, {}});
      auto* settle = new AppButton(busy ? QStringLiteral("Settling…") : QStringLiteral("Settle"),
                                   AppButton::Variant::Primary, r);
      settle->setObjectName(QStringLiteral("SettleButton"));
      settle->setStyleSheet(QStringLiteral("background:#2E7D32; color:white;"));
      settle->setEnabled(!busy);
      // The ids are matched by place, and the order differs from SettleTarget above: here the
      // settlement id comes before the order id, there after it.
      SettleDueBillDialog::Bill bill{{b.billNo, b.creditSettlementId, b.orderId}, e.name, e.phone, b.settledAmount,
                                     b.totalAmount};
      // The bill is captured by value, as the loop's variables are gone when the button is
      // pressed. The page is checked because it is the parent of the payment dialog.
      connect(settle, &QPushButton::clicked, sheet, [self, sheet, bill] {
        sheet->finish({});
        if (self) showSettleDueBillDialog(self->ref_, self, bill);
      });
      h->addWidget(settle);
    }
    list->addWidget(r);
  }
  // Takes up the spare height, so that a few bills stay at the top instead of spreading over the
  // sheet.
  list->addStretch();
  sheet->setBody(body);
  sheet->present();
}

}  // namespace tallimor
