/*
 * Shows one day's money, credit and counts, and lets the user enter the counted cash and close the
 * day. The build functions create the value labels empty and keep pointers to them; rebuild() is
 * the one place that gathers the inputs, computes figures_ and fills those labels. Provider
 * changes, a new date, a saved cash value and a refresh all lead there. Opening and actual cash
 * are stored per day in the preferences, while the other amounts are computed. Dialogs are awaited
 * in coroutines, which check that the screen still exists before they go on.
 */
#include "features/bills/screens/today_screen.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/expenses/providers/expenses_provider.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/money_reach.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/card.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/dialogs/day_close_dialogs.h"
#include "features/bills/today/day_cash.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/refills_taken.h"

#include <QCalendarWidget>
#include <QCoro/QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// A card that answers a click anywhere on it.
class TapCard : public Card {
  Q_OBJECT
 public:
  explicit TapCard(QWidget* parent = nullptr) : Card(parent) { setCursor(Qt::PointingHandCursor); }
 signals:
  // Because this Q_OBJECT class is declared in a .cpp file, the .moc include at the end of the
  // file has to stay; without it the signal has no definition to link to.
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Qt sends the release to the widget that was pressed, even when the pointer has moved off it.
    // The rect() test therefore lets a user cancel by dragging away before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  }
};

// A small fixed curve beside the day's sales; it shows no data.
class MockChart : public QWidget {
 public:
  explicit MockChart(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(50, 30); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double w = width(), h = height();
    // At 50 by 30 the curve runs from (0, 24) through (20, 15) and (40, 9) to (50, 0). Since y
    // grows downwards, it reads as a rising line.
    QPainterPath path(QPointF(0, 0.8 * h));
    path.quadTo(0.2 * w, h, 0.4 * w, 0.5 * h);
    path.quadTo(0.6 * w, 0, 0.8 * w, 0.3 * h);
    path.quadTo(0.9 * w, 0.4 * h, w, 0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x21, 0x96, 0xF3), 2));
    p.drawPath(path);
  }
};

// The parent owns the label, so callers may keep the pointer only as long as that parent lives.
// Without a `name` the object name stays empty.
QLabel* label(const QString& text, const QString& style, QWidget* parent, const char* name = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(style);
  if (name) l->setObjectName(QLatin1String(name));
  return l;
}

// Shared styles for titles, values and small print; a change here reaches all the cards that use
// them.
const QString kTitle = QStringLiteral("color:#616161;font-size:13px;");
const QString kValue = QStringLiteral("color:#212121;font-size:20px;font-weight:700;");
const QString kSmall = QStringLiteral("color:#616161;font-size:11px;");

// The radius of 18 is half of the 36 pixel side, so the tinted square is drawn as a circle.
QLabel* iconCircle(const QString& glyph, const QString& tint, QWidget* parent) {
  auto* l = new QLabel(glyph, parent);
  l->setFixedSize(36, 36);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("background:%1;border-radius:18px;font-size:16px;").arg(tint));
  return l;
}

// "Cash" / "Digital" beside their amount.
QLabel* moneyLine(QVBoxLayout* column, const QString& name, QWidget* parent, const char* objectName) {
  // Returns the amount label, still empty, so that the caller can store it for rebuild() to fill.
  // The row itself goes to `column`, and both labels belong to `parent`.
  auto* row = new QHBoxLayout;
  row->addWidget(label(name, kTitle, parent));
  row->addStretch();
  auto* value = label(QString(), QStringLiteral("color:#212121;font-size:14px;font-weight:600;"), parent, objectName);
  row->addWidget(value);
  column->addLayout(row);
  return value;
}

// A card with an icon, a title and a value; the caller adds the rest.
Card* figureCard(Card* card, const QString& glyph, const QString& tint, const QString& title, QLabel** value,
                 const char* valueName) {
  // Installs the card's layout, so `card` must arrive without one. Callers that want more rows
  // take this same layout back from the card.
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(4);
  column->addWidget(iconCircle(glyph, tint, card));
  column->addWidget(label(title, kTitle, card));
  *value = label(QString(), kValue, card, valueName);
  column->addWidget(*value);
  return card;
}

}  // namespace

// The order matters: the build functions set the label pointers that rebuild() uses without
// checking, so they run before anything that can trigger it. The watches come next, and
// loadCashValues() at the end draws the figures for the first time. kept_ has the screen as its Qt
// parent and is deleted with it.
TodayScreen::TodayScreen(ProviderContainer& ref, Navigator& nav, TodayLinks links, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), links_(std::move(links)), selectedDate_(Clock::instance().now().date()),
      kept_(new KeptBills(ref, this)) {
  setObjectName(QStringLiteral("TodayScreen"));
  auto* column = addScrollPage(this, QStringLiteral("TodayPage"),
                               QStringLiteral("#TodayPage{background:#f5f5f5;}"
                                              "#Card{background:white;border:1px solid #eeeeee;border-radius:16px;}"));
  // The widget that carries the column, needed as parent for the close button, which is made here
  // and not in a build function.
  QWidget* page = column->parentWidget();
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(12);
  column->addWidget(buildHeader());
  column->addWidget(buildTopCards());
  column->addWidget(buildSalesCard());
  column->addWidget(buildExpensesCard());
  column->addWidget(buildInventoryCards());
  column->addWidget(buildCashDifferenceCard());
  auto* close = new AppButton(QStringLiteral("Close Day"), AppButton::Variant::Primary, page);
  close->setObjectName(QStringLiteral("CloseDayButton"));
  close->setMinimumHeight(44);
  connect(close, &QPushButton::clicked, this, [this] { closeDay(); });
  column->addWidget(close);
  column->addWidget(buildOverview());
  column->addStretch();

  watch(ref_, ordersProvider, this, [this] { rebuild(); });
  watch(ref_, creditSettlementsProvider, this, [this] { rebuild(); });
  watch(ref_, creditPaymentTransactionsProvider, this, [this] { rebuild(); });
  watch(ref_, refillsTakenProvider, this, [this] { rebuild(); });
  // rebuild() doesn't read this provider or the next one directly; it asks the functions in
  // links_. Those can't announce a change, so the watches are what brings new expenses and
  // settlements onto the screen.
  watch(ref_, expensesProvider, this, [this] { rebuild(); });
  watch(ref_, settledCreditsProvider, this, [this] { rebuild(); });
  // The first read answers before the figures are first drawn.
  connect(kept_, &KeptBills::changed, this, [this] {
    if (dateChip_ && openingValue_) rebuild();
  });
  connect(&ref_.read(keptCreditBillsProvider), &KeptBills::changed, this, [this] {
    if (dateChip_ && openingValue_) rebuild();
  });
  // The bills are pointed at the day before the first draw, the same order that selectDate() uses.
  kept_->followDay(selectedDate_);
  loadCashValues();
  // The list on show may be a cache; ask for a fresh one once the screen is up.
  QTimer::singleShot(0, this, [this] { ref_.read(ordersProvider).fetchOrders(); });
}

QWidget* TodayScreen::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label(QStringLiteral("Dashboard"), QStringLiteral("font-size:22px;font-weight:700;"), header));
  auto* sync = new QToolButton(header);
  sync->setObjectName(QStringLiteral("SyncOrdersButton"));
  sync->setText(QStringLiteral("\u21BB"));
  sync->setToolTip(QStringLiteral("Sync Orders"));
  sync->setAutoRaise(true);
  sync->setMinimumSize(40, 40);
  sync->setStyleSheet(QStringLiteral("color:#424242;font-size:20px;"));
  connect(sync, &QToolButton::clicked, this, [this] {
    SnackBar::show(this, QStringLiteral("Syncing latest orders..."), SnackBar::Kind::Info, 700);
    // The returned task can be dropped: a QCoro task starts at once and carries on without being
    // awaited.
    refresh();
  });
  row->addWidget(sync);
  row->addStretch();
  dateChip_ = new QPushButton(header);
  dateChip_->setObjectName(QStringLiteral("DateChip"));
  dateChip_->setCursor(Qt::PointingHandCursor);
  dateChip_->setMinimumHeight(40);
  dateChip_->setStyleSheet(QStringLiteral(
      "QPushButton{background:white;color:#212121;border:1px solid #e0e0e0;border-radius:16px;padding:6px 12px;"
      "font-size:13px;}"));
  connect(dateChip_, &QPushButton::clicked, this, [this] { pickDate(); });
  row->addWidget(dateChip_);
  return header;
}

QWidget* TodayScreen::buildTopCards() {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // `value` is the address of a label member, which figureCard() fills in. The lambda captures by
  // reference and must not be kept beyond this function.
  const auto top = [&](const QString& glyph, const QString& tint, const QString& title, QLabel** value,
                       const char* name) {
    auto* card = new TapCard(box);
    figureCard(card, glyph, tint, title, value, name);
    // The cast holds because figureCard() has just given the card a QVBoxLayout, so that call has
    // to come first.
    static_cast<QVBoxLayout*>(card->layout())->addWidget(label(QStringLiteral("View details >"), kSmall, card));
    row->addWidget(card, 1);
    return card;
  };
  connect(top(QStringLiteral("\U0001F4B5"), QStringLiteral("#e8f5e9"), QStringLiteral("Opening Cash"), &openingValue_,
              "OpeningCashValue"),
          &TapCard::tapped, this, [this] { editOpeningCash(); });
  connect(top(QStringLiteral("\U0001F4B3"), QStringLiteral("#fff3e0"), QStringLiteral("Credit Amount"), &creditValue_,
              "CreditAmountValue"),
          &TapCard::tapped, this, [this] {
            open(links_.openCreditBook ? std::function<void(Navigator&)>(links_.openCreditBook) : nullptr,
                 QStringLiteral("Credit Book"));
          });
  return box;
}

QWidget* TodayScreen::buildSalesCard() {
  auto* card = new TapCard(this);
  // The page's style sheet selects #Card by object name, so this name ties the card to the white
  // background and rounded border.
  card->setObjectName(QStringLiteral("Card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  salesTitle_ = label(QString(), kTitle, card, "SalesTitle");
  column->addWidget(salesTitle_);
  auto* row = new QHBoxLayout;
  salesValue_ = label(QString(), QStringLiteral("color:#212121;font-size:30px;font-weight:700;"), card, "SalesValue");
  row->addWidget(salesValue_);
  row->addStretch();
  row->addWidget(new MockChart(card));
  column->addLayout(row);
  cashSales_ = moneyLine(column, QStringLiteral("Cash"), card, "CashSalesValue");
  digitalSales_ = moneyLine(column, QStringLiteral("Digital"), card, "DigitalSalesValue");
  connect(card, &TapCard::tapped, this, [this] {
    // Read at the time of the click, not when the card is built, so the bills open for the day
    // then on show.
    const QDate day = selectedDate_;
    // The link is tested before it is wrapped. A std::function holding the lambda is never empty,
    // so open() would miss the absent link, skip the placeholder and end up calling an empty
    // function.
    open(links_.openBills ? std::function<void(Navigator&)>([go = links_.openBills, day](Navigator& n) {
      go(n, day, false);
    })
                          : nullptr,
         QStringLiteral("Bills"));
  });
  return card;
}

QWidget* TodayScreen::buildExpensesCard() {
  auto* card = new TapCard(this);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  auto* row = new QHBoxLayout;
  row->addWidget(label(QStringLiteral("Expenses"), kTitle, card));
  row->addStretch();
  expensesValue_ = label(QString(), kValue, card, "ExpensesValue");
  row->addWidget(expensesValue_);
  column->addLayout(row);
  cashExpenses_ = moneyLine(column, QStringLiteral("Cash"), card, "CashExpensesValue");
  digitalExpenses_ = moneyLine(column, QStringLiteral("Digital"), card, "DigitalExpensesValue");
  connect(card, &TapCard::tapped, this, [this] {
    const QDate day = selectedDate_;
    open(links_.openExpenses
             ? std::function<void(Navigator&)>([go = links_.openExpenses, day](Navigator& n) { go(n, day); })
             : nullptr,
         QStringLiteral("Expenses"));
  });
  return card;
}

QWidget* TodayScreen::buildInventoryCards() {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // These two use a plain Card: they show a result and lead nowhere, so they have no pointing hand
  // and no click.
  row->addWidget(figureCard(new Card(box), QStringLiteral("\U0001F4B0"), QStringLiteral("#e3f2fd"),
                            QStringLiteral("Cash Inv."), &netCash_, "NetCashValue"),
                 1);
  row->addWidget(figureCard(new Card(box), QStringLiteral("\U0001F4F1"), QStringLiteral("#f3e5f5"),
                            QStringLiteral("Digital Inv."), &netDigital_, "NetDigitalValue"),
                 1);
  return box;
}

QWidget* TodayScreen::buildCashDifferenceCard() {
  auto* card = new Card(this);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->addWidget(label(QStringLiteral("\u2696 Cash Difference"), QStringLiteral("font-size:15px;font-weight:700;"),
                          card));
  auto* grid = new QGridLayout;
  grid->addWidget(label(QStringLiteral("Expected Cash"), kTitle, card), 0, 0);
  grid->addWidget(label(QStringLiteral("Actual Cash"), kTitle, card), 0, 1);
  grid->addWidget(label(QStringLiteral("Difference"), kTitle, card), 0, 2);
  const QString value = QStringLiteral("color:#212121;font-size:16px;font-weight:700;");
  expectedCash_ = label(QString(), value, card, "ExpectedCashValue");
  grid->addWidget(expectedCash_, 1, 0);
  auto* actualRow = new QHBoxLayout;
  // Only a label; the value changes through the dialog behind the pencil button, so it can't be
  // altered without being saved.
  actualCashValue_ = label(QString(), value, card, "ActualCashValue");
  actualRow->addWidget(actualCashValue_);
  auto* edit = new QToolButton(card);
  edit->setObjectName(QStringLiteral("EditActualCashButton"));
  edit->setMinimumSize(40, 40);
  edit->setText(QStringLiteral("\u270E"));
  edit->setAutoRaise(true);
  edit->setStyleSheet(QStringLiteral("color:#616161;font-size:15px;"));
  connect(edit, &QToolButton::clicked, this, [this] { editActualCash(); });
  actualRow->addWidget(edit);
  actualRow->addStretch();
  grid->addLayout(actualRow, 1, 1);
  difference_ = label(QString(), value, card, "DifferenceValue");
  grid->addWidget(difference_, 1, 2);
  // Equal stretch keeps the three columns the same width however long the amounts get, as far as
  // there is room.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  column->addLayout(grid);
  // Built once and then shown or hidden by rebuild(), depending on the sign of the difference.
  missingBanner_ = label(QStringLiteral("\u26A0 Amount is missing"),
                         QStringLiteral("background:#ffebee;color:#c62828;border-radius:8px;padding:8px;"
                                        "font-weight:600;"),
                         card, "MissingBanner");
  column->addWidget(missingBanner_);
  return card;
}

QWidget* TodayScreen::buildOverview() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 4, 0, 0);
  column->addWidget(label(QStringLiteral("Today Overview"), QStringLiteral("font-size:17px;font-weight:700;"), box));
  auto* pills = new QHBoxLayout;
  // Takes the card from outside so that a pill can be a plain Card or a TapCard. It returns the
  // card as well, though the calls below don't need it.
  const auto pill = [&](Card* card, const QString& title, QLabel** value, const char* name) {
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(12, 10, 12, 10);
    c->addWidget(label(title, kTitle, card), 0, Qt::AlignHCenter);
    *value = label(QString(), kValue, card, name);
    c->addWidget(*value, 0, Qt::AlignHCenter);
    pills->addWidget(card, 1);
    return card;
  };
  pill(new Card(box), QStringLiteral("Bills"), &ordersCount_, "OrdersCount");
  pill(new Card(box), QStringLiteral("Completed"), &completedCount_, "CompletedCount");
  auto* pending = new TapCard(box);
  pill(pending, QStringLiteral("Pending"), &pendingCount_, "PendingCount");
  // Opens the same bills page as the sales card, but passes true for pendingOnly, so the list
  // matches the count that was tapped.
  connect(pending, &TapCard::tapped, this, [this] {
    const QDate day = selectedDate_;
    open(links_.openBills ? std::function<void(Navigator&)>([go = links_.openBills, day](Navigator& n) {
      go(n, day, true);
    })
                          : nullptr,
         QStringLiteral("Bills"));
  });
  column->addLayout(pills);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(figureCard(new Card(box), QStringLiteral("\U0001F3C6"), QStringLiteral("#fffde7"),
                               QStringLiteral("Best Seller"), &bestSeller_, "BestSellerValue"),
                    1);
  // One line, cut by the card's width rather than widening it.
  bestSeller_->setMinimumWidth(0);
  bestSeller_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bottom->addWidget(figureCard(new Card(box), QStringLiteral("\U0001F465"), QStringLiteral("#e0f7fa"),
                               QStringLiteral("Customers"), &customersCount_, "CustomersCount"),
                    1);
  column->addLayout(bottom);
  return box;
}

// Computes everything afresh instead of adjusting single figures, so it can be called at any time
// after the labels exist and in any order of events. It reads openingCash_ and actualCash_ but
// doesn't load them; after a change of day, loadCashValues() has to do that first.
void TodayScreen::rebuild() {
  DayInputs in;
  const OrdersState& orders = ref_.read(ordersProvider).state();
  if (orders.hasData()) {
    // The merged list goes into a member because DayInputs gets only a pointer to it, which must
    // stay valid while the figures are computed. It also has to be filled before beyond() is asked
    // about it.
    orders_ = kept_->billsWith(orders.value());
    in.orders = &orders_;
    // What is owed is over all days, not the day on show: the credit book
    // this figure opens counts every kept credit bill.
    in.otherCreditBills = ref_.read(keptCreditBillsProvider).beyond(orders_);
  }
  // A provider without data leaves its input at the default, so the screen can be drawn while
  // lists are still loading and is drawn again when they arrive.
  if (const auto& s = ref_.read(creditSettlementsProvider).state(); s.hasData()) in.creditBills = s.value();
  if (const auto& s = ref_.read(creditPaymentTransactionsProvider).state(); s.hasData()) in.repayments = s.value();
  in.refills = ref_.read(refillsTakenProvider).state();
  // Both functions are optional, and calling an empty std::function would throw.
  if (links_.expenses) in.expenses = links_.expenses();
  if (links_.settledCreditIds) in.settledCreditIds = links_.settledCreditIds();
  // Kept in a member since closeDay() and figures() use the result later, outside this function.
  figures_ = computeDayFigures(selectedDate_, in);
  const DayFigures& f = figures_;

  dateChip_->setText(QStringLiteral("\U0001F4C5 ") + shown_dates::longDay(selectedDate_) +
                     QStringLiteral(" \u25BE"));
  openingValue_->setText(dayMoneyText(openingCash_));
  creditValue_->setText(dayMoneyText(f.creditAmount));
  // The title counts bills, credit payments and refills for the day, and travels as a pattern with
  // separate arguments, not as one finished string.
  const FilledText entries = dayEntriesText(QStringLiteral("Collected Today"), f.ordersCount, f.creditPaymentsCount,
                                              f.refillsCount);
  setShownText(salesTitle_, entries.pattern, entries.args);
  salesValue_->setText(dayMoneyText(f.todaysSales()));
  cashSales_->setText(dayMoneyText(f.cashSales));
  digitalSales_->setText(dayMoneyText(f.digitalSales));
  expensesValue_->setText(dayMoneyText(f.expensesTotal()));
  cashExpenses_->setText(dayMoneyText(f.cashExpenses));
  digitalExpenses_->setText(dayMoneyText(f.digitalExpenses));
  netCash_->setText(dayMoneyText(f.netCash()));
  netDigital_->setText(dayMoneyText(f.netDigital()));

  // The sign decides the look: -50 gives red text and the banner, while 0 or 50 gives green text
  // and no banner. The opening cash goes into both calls, so editing it moves the expected amount
  // and the difference together.
  const double difference = f.cashDifference(actualCash_, openingCash_);
  expectedCash_->setText(dayMoneyText(f.expectedCash(openingCash_)));
  actualCashValue_->setText(dayMoneyText(actualCash_));
  difference_->setText(differenceText(difference));
  difference_->setStyleSheet(QStringLiteral("color:%1;font-size:16px;font-weight:700;")
                                 .arg(difference < 0 ? QStringLiteral("#d32f2f") : QStringLiteral("#2e7d32")));
  missingBanner_->setVisible(difference < 0);

  ordersCount_->setText(QString::number(f.ordersCount));
  // Completed is whatever isn't pending: 12 bills with 3 pending show 9.
  completedCount_->setText(QString::number(f.ordersCount - f.pendingCount));
  pendingCount_->setText(QString::number(f.pendingCount));
  customersCount_->setText(QString::number(f.customersCount));
  bestSeller_->setText(f.bestSeller);
}

// Replaces both cash members with what is stored for selectedDate_, so the date must be set
// beforehand. A day without stored values gives 0 for each, which keeps the previous day's cash
// from showing under the new date.
void TodayScreen::loadCashValues() {
  const DayCash cash = loadDayCash(*PreferencesStore::instance(), selectedDate_);
  openingCash_ = cash.opening;
  actualCash_ = cash.actual;
  rebuild();
}

// An invalid date or the day already on show changes nothing, not even the cash values; refresh()
// is the way to read the same day again.
void TodayScreen::selectDate(const QDate& day) {
  if (!day.isValid() || day == selectedDate_) return;
  selectedDate_ = day;
  // Comes before the cash values are loaded, since that call ends in rebuild(), which merges the
  // kept bills and should find them set to the new day.
  kept_->followDay(day);
  loadCashValues();
}

// Redraws after the fetch even if the orders came back unchanged, because the cash values are read
// again too. The pointer check covers a screen that was closed while the fetch was running.
QCoro::Task<void> TodayScreen::refresh() {
  QPointer<TodayScreen> self(this);
  co_await ref_.read(ordersProvider).fetchOrders();
  if (self) loadCashValues();
}

QCoro::Task<void> TodayScreen::pickDate() {
  QPointer<TodayScreen> self(this);
  // The choice runs from firstMoneyDay() to 1 January 2100. No value means that no day was picked,
  // and the current one stays.
  const std::optional<QDate> picked = co_await pickCalendarDate(this, selectedDate_, firstMoneyDay(), QDate(2100, 1, 1));
  if (self && picked) selectDate(*picked);
}

// Saves first and updates the member only on success, so the figures on screen and the amount
// closeDay() carries over agree with the store. On failure the old value stays on show and the
// result is false.
bool TodayScreen::storeCash(bool opening, double value) {
  PreferencesStore& prefs = *PreferencesStore::instance();
  const bool kept =
      opening ? saveOpeningCash(prefs, selectedDate_, value) : saveActualCash(prefs, selectedDate_, value);
  if (!kept) {
    // Showing a figure that is not on disk would be lost at the next start.
    SnackBar::show(this, QStringLiteral("Could not save the cash value: ") + prefs.lastError(), SnackBar::Kind::Error,
                   4000);
    return false;
  }
  (opening ? openingCash_ : actualCash_) = value;
  rebuild();
  return true;
}

// The QPointer turns null if the screen is destroyed while the dialog is open. It is tested before
// storeCash(), which would otherwise run on a deleted object; without a value from the dialog
// nothing is saved.
QCoro::Task<void> TodayScreen::editOpeningCash() {
  QPointer<TodayScreen> self(this);
  const std::optional<double> value = co_await editDayCash(this, QStringLiteral("Opening Cash"), openingCash_);
  if (self && value) storeCash(true, *value);
}

QCoro::Task<void> TodayScreen::editActualCash() {
  QPointer<TodayScreen> self(this);
  const std::optional<double> value = co_await editDayCash(this, QStringLiteral("Actual Cash"), actualCash_);
  if (self && value) storeCash(false, *value);
}

// Uses the figures of the last rebuild(). A shortage or a surplus of 0.01 or more asks for a
// confirmation and then for the accountant PIN; refusing either one ends the close before anything
// is written.
QCoro::Task<void> TodayScreen::closeDay() {
  QPointer<TodayScreen> self(this);
  const double difference = figures_.cashDifference(actualCash_, openingCash_);
  if (closeNeedsWarning(difference)) {
    // `self` is tested straight after each await, because the following lines use members of the
    // screen.
    if (!co_await confirmCashMismatch(this) || !self) co_return;
    if (!co_await askAccountantPinToClose(this, ref_) || !self) co_return;
  }
  // Copied before selectDate(), which overwrites actualCash_ with the next day's value; the
  // closing message still needs the old one.
  const double carried = actualCash_;
  // The qualified name is required, as the member closeDay() hides the free function. With 4200
  // counted on 9 March, it saves 4200 as the opening cash of 10 March and returns that date. An
  // invalid date means the save failed, and the screen then stays on the day it was showing.
  const QDate next = tallimor::closeDay(*PreferencesStore::instance(), selectedDate_, carried);
  if (!next.isValid()) {
    SnackBar::show(this, QStringLiteral("Could not close the day: the opening cash was not saved."),
                   SnackBar::Kind::Error, 4000);
    co_return;
  }
  // The day after is a day like any chosen one: its kept bills come with it.
  selectDate(next);
  SnackBar::show(this, QStringLiteral("Day Closed successfully! Moved to tomorrow with opening cash ") +
                           dayMoneyText(carried),
                 SnackBar::Kind::Success, 4000);
}

// A link that is set gets the navigator and does its own navigation; an empty one leads to a
// placeholder page with the given title.
void TodayScreen::open(const std::function<void(Navigator&)>& go, const QString& placeholderTitle) {
  if (go) {
    go(nav_);
    return;
  }
  // The title is captured by value, so the page builder doesn't depend on the caller's string
  // staying alive.
  nav_.push([placeholderTitle](Navigator& n) { return PlaceholderPage::screen(n, placeholderTitle); });
}

}  // namespace tallimor

#include "today_screen.moc"
