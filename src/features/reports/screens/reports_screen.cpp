/*
 * Shows a sales or expense report for one period, under two tabs and four period chips. Taps
 * change the screen's own tab, period or range and call redraw(); a new period or range also asks
 * the reports engine to fetch. The screen watches the engine's provider, so a finished fetch comes
 * back as another redraw(). That method picks the loading, error or report page from the engine's
 * state and builds the report widgets anew each time, so pointers into an old report view must not
 * be kept.
 */
#include "features/reports/screens/reports_screen.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/money_reach.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "features/orders/providers/orders_provider.h"
#include "features/reports/logic/report_formats.h"
#include "features/reports/widgets/report_charts.h"
#include "features/receipts/logic/bill_charges.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

const QColor kPurple(0x6A, 0x1B, 0x9A);
const QColor kRed(0xE5, 0x39, 0x35);
// Picked by category index modulo 5 in buildExpensesView, so adding or removing a colour here
// means changing that modulus too.
const QList<QColor> kCategoryColours{QColor(0xF4, 0x43, 0x36), QColor(0x21, 0x96, 0xF3), QColor(0x4C, 0xAF, 0x50),
                                     QColor(0xFF, 0x98, 0x00), QColor(0x9C, 0x27, 0xB0)};

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

// QColor::name() gives only the red, green and blue parts, so tints need this form. For kPurple at
// 0.06 it returns "rgba(106,27,154,0.06)".
QString rgba(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The leading dot in the selector limits the style to plain QFrame objects. QLabel derives from
// QFrame, and without the dot each label inside a card would draw a rounded border of its own.
QFrame* card(const QString& background, QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid #E0E0E0; border-radius: 12px; }")
                       .arg(background));
  return f;
}

}  // namespace

QColor ReportsScreen::accentOf(bool expenses) { return expenses ? kRed : kPurple; }

// The tab and chip lists and the three stacked pages must all exist before the redraw() at the
// end, which reads every one of them.
ReportsScreen::ReportsScreen(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("ReportsScreen"));
  auto* column = addScrollPage(this, QStringLiteral("reportsPage"),
                               QStringLiteral("QWidget#reportsPage { background: #F7F7F9; }"));
  // The layout returned here sits on the scrolled page, and that page has to be the parent of the
  // widgets added below, not the screen itself.
  QWidget* page = column->parentWidget();
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(12);
  column->addWidget(text(QStringLiteral("Reports"), "font-size: 26px; font-weight: bold;", page));

  auto* tabRow = new QFrame(page);
  tabRow->setStyleSheet(QStringLiteral("background: #ECECEC; border-radius: 10px;"));
  auto* tabBox = new QHBoxLayout(tabRow);
  tabBox->setContentsMargins(4, 4, 4, 4);
  // Sales has to come first: redraw() takes index 1 of tabs_ to be the expenses tab.
  for (const auto& [label, isExpenses] : {std::pair{QStringLiteral("📊  Sales"), false},
                                         std::pair{QStringLiteral("👛  Expenses"), true}}) {
    auto* b = new QPushButton(label, tabRow);
    b->setObjectName(isExpenses ? QStringLiteral("expensesTab") : QStringLiteral("salesTab"));
    b->setMinimumHeight(40);
    // The flag is copied into the lambda because the loop variable is gone by the time the button
    // is clicked.
    connect(b, &QPushButton::clicked, this, [this, e = isExpenses] { selectTab(e); });
    tabBox->addWidget(b, 1);
    tabs_ << b;
  }
  column->addWidget(tabRow);

  auto* chipRow = new QHBoxLayout();
  // The order matters: redraw() highlights the chip whose index equals the numeric value of
  // period_, so this list and the TimeFilter values must run in step.
  const QList<std::pair<QString, TimeFilter>> periods{{QStringLiteral("Daily"), TimeFilter::Daily},
                                                      {QStringLiteral("Weekly"), TimeFilter::Weekly},
                                                      {QStringLiteral("Monthly"), TimeFilter::Monthly},
                                                      {QStringLiteral("Custom"), TimeFilter::Custom}};
  for (const auto& [label, f] : periods) {
    auto* b = new QPushButton(label, page);
    b->setObjectName(QStringLiteral("chip_") + label);
    b->setMinimumHeight(40);
    connect(b, &QPushButton::clicked, this, [this, f = f] { onTimeFilterChanged(f); });
    chipRow->addWidget(b, 1);
    chips_ << b;
  }
  column->addLayout(chipRow);

  content_ = new QStackedWidget(page);
  auto* loading = new QWidget(content_);
  auto* loadingBox = new QVBoxLayout(loading);
  loadingBox->addWidget(new BusyRing(36, loading), 0, Qt::AlignCenter);
  error_ = text({}, "color: #D32F2F;", content_);
  error_->setObjectName(QStringLiteral("reportError"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  viewHost_ = new QWidget(content_);
  viewBox_ = new QVBoxLayout(viewHost_);
  viewBox_->setContentsMargins(0, 0, 0, 0);
  // The loading page must be added first, since redraw() selects it by index 0; the other two
  // pages are selected by pointer.
  content_->addWidget(loading);
  content_->addWidget(error_);
  content_->addWidget(viewHost_);
  column->addWidget(content_);
  // Takes up the spare height, so a short report stays at the top of the page.
  column->addStretch();

  // The desktop's pull-to-refresh.
  auto* reload = new QShortcut(QKeySequence::Refresh, this);
  connect(reload, &QShortcut::activated, this, [this] { refresh(); });

  watch(ref_, reportsEngineProvider, this, [this] { redraw(); });
  // The first fetch waits for the event loop, so it starts after the constructor has returned.
  // With this screen as the context object, the call is dropped if the screen is destroyed before
  // then.
  QTimer::singleShot(0, this, [this] { ref_.read(reportsEngineProvider).fetchReports(period_, std::nullopt); });
  // Draws whatever state the engine already holds, so the screen is not blank until the first
  // fetch reports back.
  redraw();
}

// The names are looked up by the numeric value of period_, so they must keep the order of the
// TimeFilter values. The range is passed on only for Custom.
QString ReportsScreen::filterText() const {
  static const QStringList kNames{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
                                  QStringLiteral("custom")};
  return report_format::filterText(kNames[static_cast<int>(period_)],
                                   period_ == TimeFilter::Custom ? range_ : std::nullopt);
}

// No fetch is needed here, because one ReportsData carries both the sales and the expense figures.
void ReportsScreen::selectTab(bool expenses) {
  expenses_ = expenses;
  redraw();
}

// The fixed periods take effect at once and drop any custom range. Custom only opens the picker
// and leaves period_ and range_ alone, so a cancelled dialog keeps the current report and its
// highlighted chip.
void ReportsScreen::onTimeFilterChanged(TimeFilter f) {
  if (f != TimeFilter::Custom) {
    period_ = f;
    range_.reset();
    redraw();
    ref_.read(reportsEngineProvider).fetchReports(f, std::nullopt);
    return;
  }
  const QDateTime now = Clock::instance().now();
  // The picker opens on the last confirmed range, or else on the span from seven days ago to
  // today: on 15 March that is 8 March to 15 March.
  const DateRange initial = range_.value_or(DateRange{now.addDays(-7).date(), now.date()});
  picker_ = new AppDialog(this, QStringLiteral("Select Date Range"));
  picker_->setObjectName(QStringLiteral("ReportRangeDialog"));
  // The dialog deletes itself once closed, so picker_ must be cleared when it finishes or
  // rangePicker() would hand out a dangling pointer.
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(picker_);
  auto* grid = new QGridLayout(body);
  auto* from = new QCalendarWidget(body);
  auto* to = new QCalendarWidget(body);
  from->setObjectName(QStringLiteral("rangeFrom"));
  to->setObjectName(QStringLiteral("rangeTo"));
  for (QCalendarWidget* c : {from, to}) {
    // The limits are set before the initial dates are selected, and both calendars share them:
    // nothing before firstMoneyDay() and nothing after today.
    c->setMinimumDate(firstMoneyDay());
    c->setMaximumDate(now.date());
    steadyCalendar(c);
  }
  from->setSelectedDate(initial.first);
  to->setSelectedDate(initial.second);
  grid->addWidget(text(QStringLiteral("From"), "font-weight: bold;", body), 0, 0);
  grid->addWidget(text(QStringLiteral("To"), "font-weight: bold;", body), 0, 1);
  grid->addWidget(from, 1, 0);
  grid->addWidget(to, 1, 1);
  picker_->setBody(body);
  picker_->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  picker_->addButton(QStringLiteral("Save"), QDialog::Accepted, true);
  QPointer<ReportsScreen> self(this);
  // Runs for both buttons and for a plain close. The calendars are children of the dialog and
  // still exist while this signal is handled, so their dates can be read here.
  connect(picker_, &QDialog::finished, this, [this, from, to](int code) {
    // Cleared first, so that confirmCustomRange() below does not try to close a dialog that is
    // already finishing.
    picker_ = nullptr;
    if (code != QDialog::Accepted) return;
    QDate a = from->selectedDate(), b = to->selectedDate();
    // The two calendars do not restrict each other, so the dates may come in reverse. From the
    // 20th to the 12th becomes the 12th to the 20th.
    if (b < a) std::swap(a, b);
    confirmCustomRange({a, b});
  });
  // open() returns immediately and the choice arrives through the finished handler above, so
  // nothing after this call may rely on a result.
  picker_->open();
}

void ReportsScreen::confirmCustomRange(DateRange range) {
  // Matters when this is called directly with the picker still open. Closing a QDialog counts as a
  // rejection, so the finished handler clears picker_ and does not confirm a second range.
  if (picker_) picker_->close();
  period_ = TimeFilter::Custom;
  range_ = range;
  redraw();
  ref_.read(reportsEngineProvider).fetchReports(TimeFilter::Custom, range);
}

// Waits for the orders before asking for the report. The screen may be destroyed during that wait,
// so the pointer is checked before any member is touched again.
QCoro::Task<void> ReportsScreen::refresh() {
  QPointer<ReportsScreen> self(this);
  co_await ref_.read(ordersProvider).fetchOrders();
  if (!self) co_return;
  // The period and range are read after the wait, so a chip tapped while the orders were loading
  // decides which report is fetched. range_ is empty unless a custom range is in force.
  co_await ref_.read(reportsEngineProvider).fetchReports(period_, range_);
}

// Brings the whole screen in line with expenses_, period_, range_ and the engine's state. The
// buttons are styled before the state is examined, so the selection shows even while loading or
// after an error.
void ReportsScreen::redraw() {
  const QColor accent = accentOf(expenses_);
  for (int i = 0; i < tabs_.size(); ++i) {
    // True for index 0 on the sales tab and for index 1 on the expenses tab: with expenses_ false,
    // i = 0 compares false with false.
    const bool on = (i == 1) == expenses_;
    tabs_[i]->setStyleSheet(on ? QStringLiteral("background: white; color: %1; font-weight: bold; border: none;"
                                                "border-radius: 8px; padding: 8px;")
                                     .arg(accent.name())
                               : QStringLiteral("background: transparent; color: #616161; font-weight: 500;"
                                                "border: none; padding: 8px;"));
  }
  for (int i = 0; i < chips_.size(); ++i) {
    const bool on = i == static_cast<int>(period_);
    chips_[i]->setStyleSheet(on ? QStringLiteral("background: %1; border: 1px solid %2; color: %3; font-weight: bold;"
                                                 "border-radius: 16px; padding: 6px;")
                                      .arg(rgba(accent, 0.1), rgba(accent, 0.2), accent.name())
                                : QStringLiteral("background: transparent; border: 1px solid #E0E0E0; color: #616161;"
                                                 "border-radius: 16px; padding: 6px;"));
  }
  const AsyncValue<ReportsData>& s = ref_.read(reportsEngineProvider).state();
  // The error is tested first, so it is shown even if the state also holds data. This return and
  // the next leave the old report widgets in place behind the visible page.
  if (s.hasError()) {
    error_->setText(QStringLiteral("Error: ") + s.errorMessage());
    content_->setCurrentWidget(error_);
    return;
  }
  if (!s.hasData()) {
    content_->setCurrentIndex(0);
    return;
  }
  // takeAt() hands over the layout item, and deleting the item does not delete its widget, so both
  // are deleted. Otherwise the old report would remain as a child of viewHost_.
  while (QLayoutItem* item = viewBox_->takeAt(0)) {
    if (item->widget()) delete item->widget();
    delete item;
  }
  // The old chart was deleted along with its view. Clearing the pointer keeps chart() from
  // returning it until buildLineChart() stores the new one.
  chart_ = nullptr;
  viewBox_->addWidget(expenses_ ? buildExpensesView(s.value()) : buildSalesView(s.value()));
  content_->setCurrentWidget(viewHost_);
}

// Also records the chart in chart_, so each view should build just one; a second call would
// replace the pointer that chart() returns.
QWidget* ReportsScreen::buildLineChart(const QList<ChartPoint>& points, const QColor& accent, QWidget* parent) {
  chart_ = new LineChart(parent);
  chart_->setObjectName(QStringLiteral("reportChart"));
  chart_->setFixedHeight(180);
  chart_->setPoints(points, accent, period_ == TimeFilter::Daily, activeCurrencySymbol);
  return chart_;
}

// Gives each card an equal share of the width. The value label is named after its caption, for
// example "summary_Bills", so changing a caption also changes the name it is found by.
QWidget* ReportsScreen::buildSummaryRow(const QList<std::pair<QString, QString>>& cards, const QColor& accent,
                                        QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  for (const auto& [label, value] : cards) {
    auto* c = card(QStringLiteral("white"), row);
    auto* v = new QVBoxLayout(c);
    auto* l = text(label, QStringLiteral("color: %1; font-size: 12px; border: none;").arg(accent.name()), c);
    auto* n = text(value, "font-size: 16px; font-weight: bold; border: none;", c);
    n->setObjectName(QStringLiteral("summary_") + label);
    l->setAlignment(Qt::AlignCenter);
    n->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    v->addWidget(n);
    box->addWidget(c, 1);
  }
  return row;
}

QWidget* ReportsScreen::buildSalesView(const ReportsData& d) {
  auto* w = new QWidget(viewHost_);
  auto* box = new QVBoxLayout(w);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(12);
  // The amounts on this view share one number of decimals, so they are gathered before anything is
  // formatted. An amount added to the view through money() belongs in this list as well.
  QList<double> shown{d.totalSales, d.billed, d.cancelledAmount, d.netProfit};
  // The limit of 6 matches the top items loop below; if they differ, the decimals are worked out
  // from other amounts than those listed.
  for (int i = 0; i < std::min<qsizetype>(6, d.topItems.size()); ++i) shown << d.topItems[i].revenue;
  const int decimals = report_format::salesDecimals(shown);
  auto money = [decimals](double v) { return report_format::money(v, decimals, activeCurrencySymbol); };

  auto* header = card(rgba(kPurple, 0.06), w);
  auto* hb = new QVBoxLayout(header);
  auto* line = new QHBoxLayout();
  line->addWidget(text(period_ == TimeFilter::Daily ? QStringLiteral("Today Sales") : filterText() + QStringLiteral(" Sales"),
                       "font-size: 16px; font-weight: bold; border: none;", header));
  line->addStretch();
  auto* total = text(money(d.totalSales), QStringLiteral("font-size: 20px; font-weight: bold; color: %1; border: none;")
                                              .arg(kPurple.name()), header);
  total->setObjectName(QStringLiteral("headerTotal"));
  line->addWidget(total);
  hb->addLayout(line);
  hb->addWidget(buildLineChart(d.salesChart, kPurple, header));
  // Finds the title because it was the first label created under the header. A label created ahead
  // of it would receive this name instead.
  header->findChild<QLabel*>()->setObjectName(QStringLiteral("headerTitle"));
  box->addWidget(header);

  // The same words and counts as the bills list and the day screen.
  QString bills = QString::number(d.billsCount);
  // Extras are added only when there are some: 12 bills, 2 credit payments and 1 refill read "12 +
  // 2 credit paid + 1 wallet refill".
  if (d.creditPaymentsCount > 0) bills += QStringLiteral(" + %1 credit paid").arg(d.creditPaymentsCount);
  if (d.refillsCount > 0)
    bills += (d.refillsCount == 1 ? QStringLiteral(" + %1 wallet refill") : QStringLiteral(" + %1 wallet refills"))
                 .arg(d.refillsCount);
  // The average is formatted with 2 decimals whatever the shared count is, which is why it is left
  // out of the list given to salesDecimals().
  box->addWidget(buildSummaryRow({{QStringLiteral("Collected"), money(d.totalSales)},
                                  {QStringLiteral("Billed"), money(d.billed)},
                                  {QStringLiteral("Bills"), bills},
                                  {QStringLiteral("Avg Order Value"), report_format::money(d.averageOrderValue, 2, activeCurrencySymbol)}},
                                 kPurple, w));
  if (d.cancelledCount > 0) {
    auto* removed = card(QStringLiteral("#FFEBEE"), w);
    removed->setObjectName(QStringLiteral("removedRow"));
    auto* rb = new QHBoxLayout(removed);
    rb->addWidget(text(QStringLiteral("🗑  %1 %2 removed/returned")
                           .arg(d.cancelledCount)
                           .arg(d.cancelledCount == 1 ? QStringLiteral("bill") : QStringLiteral("bills")),
                       "color: #C62828; border: none;", removed));
    rb->addStretch();
    // The minus sign is plain text put in front of the formatted amount.
    rb->addWidget(text(QStringLiteral("-") + money(d.cancelledAmount), "color: #C62828; font-weight: bold; border: none;", removed));
    box->addWidget(removed);
  }
  // A net profit of exactly zero takes the green, upward form. The result is also kept as the
  // "positive" property, so it can be read without parsing colours.
  const bool up = d.netProfit >= 0;
  auto* net = card(up ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFEBEE"), w);
  net->setProperty("positive", up);
  net->setObjectName(QStringLiteral("netRow"));
  auto* nb = new QHBoxLayout(net);
  const QString colour = up ? QStringLiteral("#2E7D32") : QStringLiteral("#C62828");
  nb->addWidget(text((up ? QStringLiteral("📈  ") : QStringLiteral("📉  ")) + QStringLiteral("Net Profit"),
                     QStringLiteral("color: %1; font-weight: bold; border: none;").arg(colour), net));
  nb->addStretch();
  nb->addWidget(text(money(d.netProfit), QStringLiteral("color: %1; font-weight: bold; border: none;").arg(colour), net));
  box->addWidget(net);

  box->addWidget(text(QStringLiteral("Top Selling Items"), "font-size: 16px; font-weight: bold;", w));
  if (d.topItems.isEmpty()) box->addWidget(text(QStringLiteral("No sales data available"), "color: #757575;", w));
  for (int i = 0; i < std::min<qsizetype>(6, d.topItems.size()); ++i) {
    const TopItem& t = d.topItems[i];
    auto* row = new QWidget(w);
    row->setObjectName(QStringLiteral("topItem"));
    auto* rb = new QHBoxLayout(row);
    rb->setContentsMargins(0, 2, 0, 2);
    auto* rank = text(QString::number(i + 1), "background: #EEEEEE; border-radius: 12px; color: #616161;", row);
    rank->setFixedSize(24, 24);
    rank->setAlignment(Qt::AlignCenter);
    rb->addWidget(rank);
    rb->addWidget(text(report_format::itemName(t.name), "font-weight: 500;", row), 1);
    auto* sold = text(QString(), "color: #616161;", row);
    setShownText(sold, QStringLiteral("%1 Sold (%2)"), {QString::number(t.quantity), money(t.revenue)});
    rb->addWidget(sold);
    box->addWidget(row);
  }
  return w;
}

// Follows the layout of the sales view but formats all its amounts with 2 decimals, so no list of
// shown amounts is gathered first.
QWidget* ReportsScreen::buildExpensesView(const ReportsData& d) {
  auto* w = new QWidget(viewHost_);
  auto* box = new QVBoxLayout(w);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(12);
  auto money = [](double v) { return report_format::money(v, 2, activeCurrencySymbol); };

  auto* header = card(rgba(kRed, 0.06), w);
  auto* hb = new QVBoxLayout(header);
  auto* line = new QHBoxLayout();
  auto* title = text(period_ == TimeFilter::Daily ? QStringLiteral("Today Expenses") : filterText() + QStringLiteral(" Expenses"),
                     "font-size: 16px; font-weight: bold; border: none;", header);
  title->setObjectName(QStringLiteral("headerTitle"));
  line->addWidget(title);
  line->addStretch();
  auto* total = text(money(d.totalExpenses), QStringLiteral("font-size: 20px; font-weight: bold; color: %1; border: none;")
                                                 .arg(kRed.name()), header);
  total->setObjectName(QStringLiteral("headerTotal"));
  line->addWidget(total);
  hb->addLayout(line);
  hb->addWidget(buildLineChart(d.expenseChart, kRed, header));
  box->addWidget(header);

  box->addWidget(buildSummaryRow({{QStringLiteral("Total Expenses"), money(d.totalExpenses)},
                                  {QStringLiteral("Transactions"), QString::number(d.expenseCount)},
                                  {QStringLiteral("Avg Expense"), money(d.averageExpense)}},
                                 kRed, w));

  box->addWidget(text(QStringLiteral("Expense by Category"), "font-size: 16px; font-weight: bold;", w));
  if (d.categoryExpenses.isEmpty()) {
    box->addWidget(text(QStringLiteral("No expense data available"), "color: #757575;", w));
  } else {
    auto* c = card(QStringLiteral("white"), w);
    auto* cb = new QHBoxLayout(c);
    auto* ring = new RingChart(c);
    QList<std::pair<double, QColor>> sections;
    auto* legend = new QVBoxLayout();
    for (int i = 0; i < d.categoryExpenses.size(); ++i) {
      const CategoryExpense& e = d.categoryExpenses[i];
      // The ring section and its legend square take the same colour from the same index. A sixth
      // category (i = 5) gives 5 % 5 = 0 and starts again at the first colour.
      const QColor colour = kCategoryColours[i % 5];
      sections.append({e.amount, colour});
      auto* row = new QHBoxLayout();
      auto* square = new QLabel(c);
      square->setFixedSize(12, 12);
      square->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour.name()));
      row->addWidget(square);
      row->addWidget(text(e.category, "border: none;", c), 1);
      // The last percent sign has no digit after it, so arg() leaves it in the text as the unit.
      row->addWidget(text(QStringLiteral("%1 (%2%)").arg(money(e.amount)).arg(percentText(e.percentage)), "border: none;", c));
      legend->addLayout(row);
    }
    ring->setSections(sections);
    cb->addWidget(ring);
    cb->addLayout(legend, 1);
    box->addWidget(c);
  }

  box->addWidget(text(QStringLiteral("Recent Expenses"), "font-size: 16px; font-weight: bold;", w));
  // Read once, so the times of all the rows are worked out against the same moment.
  const QDateTime now = Clock::instance().now();
  // Takes the first five as they come. Nothing is sorted here, so the rows are the recent ones
  // only if d.expenses arrives newest first.
  for (int i = 0; i < std::min<qsizetype>(5, d.expenses.size()); ++i) {
    const ExpenseModel& e = d.expenses[i];
    auto* row = new QWidget(w);
    row->setObjectName(QStringLiteral("recentExpense"));
    auto* rb = new QHBoxLayout(row);
    auto* bag = text(QStringLiteral("🛍"), "background: #FFEBEE; border-radius: 16px;", row);
    bag->setFixedSize(32, 32);
    bag->setAlignment(Qt::AlignCenter);
    rb->addWidget(bag);
    auto* left = new QVBoxLayout();
    // An expense without a name is listed as "Expense", while an empty product adds no second
    // line.
    left->addWidget(text(e.name.isEmpty() ? QStringLiteral("Expense") : e.name, "font-weight: bold;", row));
    if (!e.product.isEmpty()) left->addWidget(text(e.product, "color: #757575; font-size: 11px;", row));
    rb->addLayout(left, 1);
    auto* right = new QVBoxLayout();
    right->addWidget(text(money(e.rate), "font-weight: bold;", row), 0, Qt::AlignRight);
    const FilledText moment = report_format::expenseTime(e.createdAt, now);
    auto* when = text({}, "color: #757575; font-size: 11px;", row);
    setShownText(when, moment.pattern, moment.args);
    when->setObjectName(QStringLiteral("expenseTime"));
    right->addWidget(when, 0, Qt::AlignRight);
    rb->addLayout(right);
    box->addWidget(row);
  }
  return w;
}

}  // namespace tallimor
