/*
 * Shows one day's expenses as a table that is edited in place, with search, payment mode and sort
 * order above it. The screen keeps only the filters and the rows last drawn; the expenses
 * themselves live in the notifier behind expensesProvider. An edit goes through change to the
 * notifier, and the watch set up in the constructor calls redraw when the state changes. redraw
 * alone turns the filters into rows, and rebuildTable leaves the cells standing while one of them
 * is being typed in.
 */
#include "features/pos/screens/expense_bills_screen.h"

#include "core/utils/typed_amount.h"
#include "core/widgets/delivery_snack.h"

#include <QPointer>

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/models/order_model.h"
#include "features/pos/providers/expenses_provider.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

// Collects the suggestions for a column, which the member pointer names. Values stay as typed, in
// order of first appearance and with case respected, so "Tea" and "tea" are both offered; blank
// ones are left out.
QStringList distinctNonEmpty(const QList<ExpenseModel>& all, QString ExpenseModel::*field) {
  QStringList out;
  for (const ExpenseModel& e : all) {
    const QString v = e.*field;
    if (!v.trimmed().isEmpty() && !out.contains(v)) out << v;
  }
  return out;
}

// The look is fixed when the chip is made. A changed choice shows because redraw builds all chips
// anew.
QPushButton* chip(const QString& label, bool selected, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(QStringLiteral("chip_") + label);
  b->setCheckable(true);
  b->setChecked(selected);
  b->setStyleSheet(selected ? QStringLiteral("background: #FFEBEE; color: #B71C1C; border: 1px solid #E53935;"
                                             "border-radius: 14px; padding: 4px 12px;")
                            : QStringLiteral("background: white; color: #424242; border: 1px solid #BDBDBD;"
                                             "border-radius: 14px; padding: 4px 12px;"));
  return b;
}

}  // namespace

// Shared by the rate cells and the search, so a search matches the digits the user sees.
QString ExpenseBillsScreen::rateText(double rate) { return order_tags::shortestDecimal(rate); }

// Works on its arguments alone: it filters by day, search text and mode, then sorts what is left.
QList<ExpenseModel> ExpenseBillsScreen::rowsOf(const QList<ExpenseModel>& all, QDate day, const QString& search,
                                               const QString& mode, const QString& sort) {
  QList<ExpenseModel> out;
  const QString needle = search.toLower();
  for (const ExpenseModel& e : all) {
    // The day is that of local time: an expense stored at 22:30 UTC belongs to the next day where
    // clocks run 5:30 ahead.
    if (e.createdAt.toLocalTime().date() != day) continue;
    // One hit in name, product or rate is enough. Names and products are compared in lower case,
    // the rate as typed, so "12" also finds a rate of 120.
    if (!search.isEmpty() && !e.name.toLower().contains(needle) && !e.product.toLower().contains(needle) &&
        !rateText(e.rate).contains(search))
      continue;
    if (mode != QLatin1String("All") && e.paymentMode != mode) continue;
    out << e;
  }
  // Stable sorting keeps expenses of equal rate in the store's order. A value other than these
  // two, such as "None", leaves that order altogether.
  if (sort == QLatin1String("High to Low"))
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rate > b.rate; });
  else if (sort == QLatin1String("Low to High"))
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rate < b.rate; });
  return out;
}

// Without a date the screen opens on the current day. The widgets that stay are built here once;
// chips and table cells are filled in by redraw.
ExpenseBillsScreen::ExpenseBillsScreen(ProviderContainer& ref, Navigator& nav, std::optional<QDateTime> date,
                                       QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), selected_(date.value_or(Clock::instance().now())) {
  setObjectName(QStringLiteral("ExpenseBillsScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(this);
  title_ = bar->titleLabel();
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  auto* add = new QToolButton(bar);
  add->setObjectName(QStringLiteral("addExpenseButton"));
  add->setText(QStringLiteral("＋"));
  add->setToolTip(QStringLiteral("Add Expense"));
  add->setStyleSheet(QStringLiteral("font-size: 20px; border: none;"));
  connect(add, &QToolButton::clicked, this, [this] { addNewRow(); });
  bar->addAction(add);
  auto* calendar = new QToolButton(bar);
  calendar->setObjectName(QStringLiteral("calendarButton"));
  calendar->setText(QStringLiteral("📅"));
  calendar->setToolTip(QStringLiteral("Select Date"));
  calendar->setStyleSheet(QStringLiteral("font-size: 18px; border: none;"));
  connect(calendar, &QToolButton::clicked, this, [this] { selectDate(); });
  bar->addAction(calendar);
  column->addWidget(bar);

  auto* top = new QWidget(this);
  auto* topBox = new QVBoxLayout(top);
  topBox->setContentsMargins(12, 10, 12, 6);
  search_ = new QLineEdit(top);
  search_->setObjectName(QStringLiteral("expenseSearchField"));
  search_->setPlaceholderText(QStringLiteral("Search Name / Product..."));
  search_->setStyleSheet(QStringLiteral("padding: 8px; border: 1px solid #BDBDBD; border-radius: 8px;"));
  connect(search_, &QLineEdit::textChanged, this, [this] { redraw(); });
  topBox->addWidget(search_);
  auto* chipScroll = new QScrollArea(top);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  chipScroll->setFixedHeight(44);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chips_ = new QWidget(chipScroll);
  // Not kept in a member: the layout belongs to chips_, and rebuildChips fetches it from there and
  // casts it, so it must stay a QHBoxLayout.
  new QHBoxLayout(chips_);
  chipScroll->setWidget(chips_);
  topBox->addWidget(chipScroll);
  column->addWidget(top);

  body_ = new QStackedWidget(this);
  auto* empty = new QLabel(QStringLiteral("No expenses found for this date. Tap + to add one."), body_);
  empty->setObjectName(QStringLiteral("noExpenses"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 14px;"));
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  table_ = new QWidget(scroll);
  grid_ = new QGridLayout(table_);
  grid_->setContentsMargins(12, 0, 12, 0);
  // Name and Product get three shares of the width, Rate and Mode two. The fifth column, with the
  // buttons, has no stretch and takes what it needs.
  grid_->setColumnStretch(0, 3);
  grid_->setColumnStretch(1, 3);
  grid_->setColumnStretch(2, 2);
  grid_->setColumnStretch(3, 2);
  scroll->setWidget(table_);
  // The order counts: redraw shows page 0 when there are no rows and page 1 for the table.
  body_->addWidget(empty);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  // Set up last, because redraw uses the title, search field, chips, page stack and grid made
  // above. The direct call draws the first view.
  watch(ref_, expensesProvider, this, [this] { redraw(); });
  redraw();
}

void ExpenseBillsScreen::addNewRow() {
  // The new expense is given the selected date, not the present moment. Success needs no message,
  // hence the empty text.
  tellOutcome(ref_.read(expensesProvider).addExpense(ExpenseModel(QStringLiteral("Cash"), selected_)), {});
}

void ExpenseBillsScreen::removeExpense(const QString& id) {
  tellOutcome(ref_.read(expensesProvider).deleteExpense(id), QStringLiteral("Expense deleted"));
}

// Says when a change only waits here or was refused; a success stays quiet
// unless `done` names it.
void ExpenseBillsScreen::tellOutcome(QCoro::Task<DeliveryAnswer> task, QString done, bool refusalsOnly) {
  QPointer<ExpenseBillsScreen> self(this);
  // The lambda captures nothing on purpose. Parameters are moved into the coroutine's frame and
  // survive the wait, whereas captures would vanish with the temporary lambda as soon as this
  // statement ends.
  [](QPointer<ExpenseBillsScreen> self, QCoro::Task<DeliveryAnswer> task, QString done,
     bool refusalsOnly) -> QCoro::Task<void> {
    const DeliveryAnswer answer = co_await std::move(task);
    // The screen may have been closed during the wait, so self is tested before anything is shown
    // on it.
    if (!self || (answer.kind == DeliveryAnswer::Kind::Recorded && done.isEmpty())) co_return;
    if (refusalsOnly && answer.kind != DeliveryAnswer::Kind::Refused) co_return;
    showDeliveryAnswer(self, answer, done, 3000);
  }(self, std::move(task), std::move(done), refusalsOnly);
}

// An invalid date or the day already shown changes nothing. After a pick the time is midnight, and
// that is what addNewRow then passes on.
void ExpenseBillsScreen::pickDate(QDate day) {
  if (!day.isValid() || day == selected_.date()) return;
  selected_ = QDateTime(day, QTime(0, 0));
  redraw();
}

// open returns at once, so the dialog lives on the heap and deletes itself when closed; the choice
// arrives later through finished.
void ExpenseBillsScreen::selectDate() {
  auto* d = new AppDialog(this, QStringLiteral("Select Date"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("ExpenseDateDialog"));
  auto* calendar = new QCalendarWidget(d);
  calendar->setObjectName(QStringLiteral("ExpenseCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  // The latest day is a year from the app's own clock, not from the day on show.
  calendar->setMaximumDate(Clock::instance().now().addDays(365).date());
  calendar->setSelectedDate(selected_.date());
  d->setBody(calendar);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  // The dialog still exists when finished is sent, so its calendar can be read here. Cancel leaves
  // the day alone.
  connect(d, &QDialog::finished, this, [this, calendar](int code) {
    if (code == QDialog::Accepted) pickDate(calendar->selectedDate());
  });
  d->open();
}

void ExpenseBillsScreen::chooseMode(const QString& mode) {
  if (mode == mode_) return;
  mode_ = mode;
  redraw();
}

// A second click on the same chip switches sorting off: "High to Low" twice ends at "None", which
// rowsOf does not sort.
void ExpenseBillsScreen::chooseSort(const QString& sort) {
  sort_ = sort == sort_ ? QStringLiteral("None") : sort;
  redraw();
}

// Finds the expense by id, applies the edit to it and sends the result on. An id no longer in the
// store is passed over, so a cell of a vanished row does nothing.
void ExpenseBillsScreen::change(const QString& id, const std::function<ExpenseModel(const ExpenseModel&)>& edit) {
  // The store's current copy: a cell built before an edit of another cell of
  // the row must not write that edit back over.
  for (const ExpenseModel& e : ref_.read(expensesProvider).state())
    if (e.id == id) {
      // Only a refusal is said here: a cell changes on every keystroke.
      tellOutcome(ref_.read(expensesProvider).updateExpense(edit(e)), {}, true);
      // Leaves the loop at once, because updateExpense sets a new state before its first wait and
      // the list walked here may be outdated.
      return;
    }
}

// The steps build on each other: the suggestions must be ready before the cells that offer them,
// and shown_ before the page is chosen and the table filled.
void ExpenseBillsScreen::redraw() {
  // English whatever the system's language, giving a title like "05 Mar Expenses".
  title_->setText(QLocale(QLocale::English).toString(selected_.date(), QStringLiteral("dd MMM")) +
                  QStringLiteral(" Expenses"));
  const QList<ExpenseModel>& all = ref_.read(expensesProvider).state();
  // Suggestions come from all expenses, so names used on other days are offered too.
  names_ = distinctNonEmpty(all, &ExpenseModel::name);
  products_ = distinctNonEmpty(all, &ExpenseModel::product);
  shown_ = rowsOf(all, selected_.date(), search_->text(), mode_, sort_);
  rebuildChips();
  body_->setCurrentIndex(shown_.isEmpty() ? 0 : 1);
  rebuildTable();
}

// Empties the row and fills it again from mode_ and sort_. The stretch at the end has no widget,
// so only its layout item is deleted.
void ExpenseBillsScreen::rebuildChips() {
  auto* row = static_cast<QHBoxLayout*>(chips_->layout());
  while (QLayoutItem* item = row->takeAt(0)) {
    // Deferred, because this often runs inside the clicked signal of one of these chips, and
    // deleting the sender in the middle of its own signal would crash.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  row->setContentsMargins(0, 0, 0, 0);
  for (const QString& m : QStringList{QStringLiteral("All")} + kModes) {
    auto* b = chip(m, m == mode_, chips_);
    connect(b, &QPushButton::clicked, this, [this, m] { chooseMode(m); });
    row->addWidget(b);
  }
  auto* sep = new QLabel(QStringLiteral("|"), chips_);
  sep->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
  row->addWidget(sep);
  for (const QString& s : {QStringLiteral("High to Low"), QStringLiteral("Low to High")}) {
    auto* b = chip(s, s == sort_, chips_);
    connect(b, &QPushButton::clicked, this, [this, s] { chooseSort(s); });
    row->addWidget(b);
  }
  row->addStretch();
}

// Makes one editable cell. The object name is more than a label: rebuildTable uses it to find the
// cell again and give back the focus.
QLineEdit* ExpenseBillsScreen::buildTextField(const QString& hint, const QString& initial, const QString& key,
                                              std::function<void(const QString&)> onChanged, bool useAutocomplete,
                                              const QStringList& options, bool isNumber, bool isHighlighted) {
  auto* field = new QLineEdit(initial, table_);
  field->setObjectName(key);
  field->setPlaceholderText(hint);
  field->setStyleSheet(QStringLiteral("padding: 6px; border: 1px solid #E0E0E0; border-radius: 6px; background: %1;")
                           .arg(isHighlighted ? QStringLiteral("#FFF9C4") : QStringLiteral("white")));
  // Only a hint for on-screen keyboards. Letters can still be entered, so the rate's handler
  // checks the text itself.
  if (isNumber) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  if (useAutocomplete && !options.isEmpty()) {
    // Owned by the field, so it goes when the cell does. Matching anywhere in the text means "ilk"
    // offers "Milk".
    auto* completer = new QCompleter(options, field);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setMaxVisibleItems(5);
    completer->popup()->setFixedWidth(150);
    field->setCompleter(completer);
    // A chosen suggestion is handled like typing it.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), field,
            [onChanged](const QString& text) { onChanged(text); });
  }
  // textEdited reports only the user's typing, not text set by code. That is why a chosen
  // suggestion needs its own connection above.
  connect(field, &QLineEdit::textEdited, field, [onChanged](const QString& text) { onChanged(text); });
  return field;
}

// Has two ways to bring the table up to date: while a text cell has the focus and the rows are the
// same, it only restyles; otherwise it builds all cells anew and restores focus and cursor.
void ExpenseBillsScreen::rebuildTable() {
  // The cell being typed in keeps its text and cursor across the rebuild.
  QString focusKey;
  int cursor = 0;
  // Only a text field inside the table counts. With the focus in the search field or on a mode
  // box, the table is rebuilt in full.
  if (auto* f = qobject_cast<QLineEdit*>(QApplication::focusWidget()); f && table_->isAncestorOf(f)) {
    focusKey = f->objectName();
    cursor = f->cursorPosition();
  }
  QStringList ids;
  for (const ExpenseModel& e : shown_) ids << e.id;
  // Order matters as well as membership: sorted high to low with rates 50 and 40, changing the 40
  // to 60 swaps the rows and leads to a full rebuild.
  if (ids == shownIds_ && focusKey.isEmpty() == false) {
    // Same rows in the same order while typing: only the look of the rate cells follows.
    for (const ExpenseModel& e : shown_)
      if (auto* rate = table_->findChild<QLineEdit*>(QStringLiteral("rate_") + e.id)) {
        // The same test as in the full rebuild below; the two must agree, or the highlight would
        // depend on which way was taken.
        const bool hit = !search_->text().isEmpty() && rateText(e.rate).contains(search_->text());
        rate->setStyleSheet(QStringLiteral("padding: 6px; border: 1px solid #E0E0E0; border-radius: 6px; background: %1;")
                                .arg(hit ? QStringLiteral("#FFF9C4") : QStringLiteral("white")));
      }
    return;
  }
  // Remembered for the comparison at the next call.
  shownIds_ = ids;
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (item->widget()) delete item->widget();
    delete item;
  }
  int r = 0;
  const QStringList headings{QStringLiteral("Name"), QStringLiteral("Product"), QStringLiteral("Rate"),
                             QStringLiteral("Mode"), QString()};
  for (int c = 0; c < headings.size(); ++c) {
    auto* h = new QLabel(headings[c], table_);
    h->setStyleSheet(QStringLiteral("font-weight: bold; color: #424242; padding: 6px 0;"));
    grid_->addWidget(h, r, c);
  }
  ++r;
  for (const ExpenseModel& e : shown_) {
    grid_->addWidget(buildTextField(QStringLiteral("Name"), e.name, QStringLiteral("name_") + e.id,
                                    [this, id = e.id](const QString& t) {
                                      // The inner lambda may refer to t because change runs it
                                      // before returning. The outer one holds a copy of the id, as
                                      // it outlives this loop.
                                      change(id, [&](const ExpenseModel& x) { return x.copyWith(t); });
                                    }, true, names_),
                     r, 0);
    grid_->addWidget(
        buildTextField(QStringLiteral("Product"), e.product, QStringLiteral("product_") + e.id,
                       [this, id = e.id](const QString& t) {
                         // copyWith goes by position: name, product, rate, mode. nullopt stands
                         // for a field this cell does not edit.
                         change(id, [&](const ExpenseModel& x) { return x.copyWith(std::nullopt, t); });
                       }, true, products_),
        r, 1);
    const bool hit = !search_->text().isEmpty() && rateText(e.rate).contains(search_->text());
    // A rate of 0 is shown as an empty field, so the hint "0.0" appears and a new row can be typed
    // into directly.
    grid_->addWidget(buildTextField(QStringLiteral("0.0"), e.rate == 0 ? QString() : rateText(e.rate),
                                    QStringLiteral("rate_") + e.id,
                                    [this, id = e.id](const QString& t) {
                                      // "1,000" or "5OO" is refused in red, never saved as 0.
                                      const TypedAmount typed = readTypedAmount(t, QStringLiteral("the rate"));
                                      // A cleared field is let through, while unreadable text
                                      // stops here and the stored rate stays as it was.
                                      if (!typed.empty && !typed.ok()) {
                                        SnackBar::show(this, typed.error, SnackBar::Kind::Error, 3000);
                                        return;
                                      }
                                      const double rate = typed.value();
                                      change(id, [&](const ExpenseModel& x) {
                                        return x.copyWith(std::nullopt, std::nullopt, rate);
                                      });
                                    },
                                    false, {}, true, hit),
                     r, 2);
    auto* mode = new QComboBox(table_);
    mode->setObjectName(QStringLiteral("mode_") + e.id);
    mode->addItems(kModes);
    // A mode that is not in kModes gives index -1, which leaves the box blank instead of showing a
    // wrong mode.
    mode->setCurrentIndex(kModes.indexOf(e.paymentMode));
    // activated comes only from the user's choice, so setting the index above does not send an
    // update.
    connect(mode, &QComboBox::activated, this, [this, id = e.id](int i) {
      if (i < 0) return;
      change(id, [&](const ExpenseModel& x) { return x.copyWith(std::nullopt, std::nullopt, std::nullopt, kModes[i]); });
    });
    grid_->addWidget(mode, r, 3);
    auto* actions = new QWidget(table_);
    auto* box = new QHBoxLayout(actions);
    box->setContentsMargins(0, 0, 0, 0);
    auto* saved = new QToolButton(actions);
    saved->setObjectName(QStringLiteral("saved_") + e.id);
    saved->setText(QStringLiteral("✔"));
    saved->setToolTip(QStringLiteral("Saved"));
    saved->setStyleSheet(QStringLiteral("color: #2E7D32; border: none; font-size: 16px;"));
    // Sends nothing: each edit was handed to the notifier when it was made, and this only shows a
    // message.
    connect(saved, &QToolButton::clicked, this,
            [this] { SnackBar::show(this, QStringLiteral("Expense saved"), SnackBar::Kind::Success, 1000); });
    auto* remove = new QToolButton(actions);
    remove->setObjectName(QStringLiteral("delete_") + e.id);
    remove->setText(QStringLiteral("🗑"));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setStyleSheet(QStringLiteral("color: #D32F2F; border: none; font-size: 16px;"));
    // Copied, because e belongs to shown_, which the next redraw replaces while the button still
    // needs the id.
    const QString id = e.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { removeExpense(id); });
    box->addWidget(saved);
    box->addWidget(remove);
    grid_->addWidget(actions, r, 4);
    ++r;
  }
  // The empty row after the last expense takes the spare height, which keeps the others together
  // at the top.
  grid_->setRowStretch(r, 1);
  if (!focusKey.isEmpty())
    if (auto* f = table_->findChild<QLineEdit*>(focusKey)) {
      f->setFocus();
      // The stored text may be shorter than what was typed: a cursor at 4 goes to 3 in a text of
      // three characters.
      f->setCursorPosition(std::min(cursor, static_cast<int>(f->text().size())));
    }
}

}  // namespace tallimor
