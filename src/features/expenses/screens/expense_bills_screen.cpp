/*
 * Shows one day's expenses in a table that can be typed in, with a search, a payment mode filter,
 * a sort by rate and a day total. The stored rows come from the expenses provider: reloadDay()
 * copies the chosen day into day_, and redraw() builds the table from day_ plus the new rows in
 * drafts_. Typing passes through cellEdited(), which sends a valid change of a stored row at once,
 * while a new row stays in drafts_ until its ✔. Text that cannot be saved and its marks are kept
 * by expense id in typed_ and marks_, so they outlive each rebuild of the table.
 */
#include "features/expenses/screens/expense_bills_screen.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/delivery_snack.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/row_button_delegate.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/receipts/logic/receipt_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

QString chipStyle(bool selected) {
  return selected ? QStringLiteral("background: #FFEBEE; color: #B71C1C; border: 1px solid #E53935;"
                                   "border-radius: 14px; padding: 4px 12px;")
                  : QStringLiteral("background: white; color: #424242; border: 1px solid #BDBDBD;"
                                   "border-radius: 14px; padding: 4px 12px;");
}

// The object name is made from the label passed in, so the "All" chip is "chip_All". The colours
// are not set here: markChips() gives them, and has to run after the chips are made.
QPushButton* chip(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(QStringLiteral("chip_") + label);
  b->setMinimumHeight(40);
  b->setCheckable(true);
  return b;
}

}  // namespace

// Both the rate cell and the rate search use this text, so a search is compared with the digits
// the cell shows.
QString ExpenseBillsScreen::rateText(double rate) { return exactNumberText(rate); }

QString ExpenseBillsScreen::dayTotalText() const { return dayTotal_->text(); }

// Without a date the screen opens on today, with the present time of day kept in selected_. The
// widgets are all built before the watch and the first reloadDay(), since that call writes to the
// title, the total, the stacked pages and the model.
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
  nameIconButton(add, QStringLiteral("Add Expense"));
  add->setStyleSheet(QStringLiteral("font-size: 20px; border: none;"));
  connect(add, &QToolButton::clicked, this, [this] { addNewRow(); });
  bar->addAction(add);
  auto* calendar = new QToolButton(bar);
  calendar->setObjectName(QStringLiteral("calendarButton"));
  calendar->setText(QStringLiteral("📅"));
  nameIconButton(calendar, QStringLiteral("Select Date"));
  calendar->setStyleSheet(QStringLiteral("font-size: 18px; border: none;"));
  connect(calendar, &QToolButton::clicked, this, [this] { selectDate(); });
  bar->addAction(calendar);
  column->addWidget(bar);

  auto* top = new QWidget(this);
  auto* topBox = new QVBoxLayout(top);
  topBox->setContentsMargins(12, 10, 12, 6);
  search_ = new QLineEdit(top);
  focusWhenShown(this, search_);
  search_->setObjectName(QStringLiteral("expenseSearchField"));
  search_->setPlaceholderText(QStringLiteral("Search Name / Product..."));
  search_->setStyleSheet(QStringLiteral("padding: 8px; border: 1px solid #BDBDBD; border-radius: 8px;"));
  connect(search_, &QLineEdit::textChanged, this, [this] { redraw(); });
  topBox->addWidget(search_);
  auto* chipScroll = new QScrollArea(top);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  // The chips are at least 40 px high and cannot be scrolled up or down here, so a strip lower
  // than that would cut them.
  chipScroll->setFixedHeight(44);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* chipRow = new QWidget(chipScroll);
  auto* chipBox = new QHBoxLayout(chipRow);
  chipBox->setContentsMargins(0, 0, 0, 0);
  for (const QString& m : QStringList{QStringLiteral("All")} + kModes) {
    auto* b = chip(m, chipRow);
    b->setProperty("choice", m);  // the text is shown translated
    connect(b, &QPushButton::clicked, this, [this, m] { chooseMode(m); });
    chipBox->addWidget(b);
    chips_ << b;
  }
  auto* sep = new QLabel(QStringLiteral("|"), chipRow);
  sep->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
  chipBox->addWidget(sep);
  for (const QString& sortName : {QStringLiteral("High to Low"), QStringLiteral("Low to High")}) {
    auto* b = chip(sortName, chipRow);
    b->setProperty("choice", sortName);
    connect(b, &QPushButton::clicked, this, [this, sortName] { chooseSort(sortName); });
    chipBox->addWidget(b);
    chips_ << b;
  }
  chipBox->addStretch();
  chipScroll->setWidget(chipRow);
  topBox->addWidget(chipScroll);
  dayTotal_ = new QLabel(top);
  dayTotal_->setObjectName(QStringLiteral("expenseDayTotal"));
  dayTotal_->setStyleSheet(QStringLiteral("color: #212121; font-weight: bold;"));
  topBox->addWidget(dayTotal_);
  column->addWidget(top);
  // Expenses and their changes the back end refused for good, with its words.
  auto* notDelivered = new NotDeliveredPanel(
      {QStringLiteral("expenses")},
      [](const QString& queue, const QString& key) {
        // One panel serves both queues, told apart by the key: one that starts with "change:" goes
        // to the queue of edits and deletes, any other to the queue of adds.
        const bool change = key.startsWith(QLatin1String("change:"));
        return NotDeliveredPanel::intoQueue(change ? ExpensesNotifier::kChangesKey : ExpensesNotifier::kPendingKey)(
            queue, key);
      },
      this);
  column->addWidget(notDelivered);

  body_ = new QStackedWidget(this);
  auto* empty = new QLabel(QStringLiteral("No expenses found for this date. Tap + to add one."), body_);
  empty->setObjectName(QStringLiteral("noExpenses"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setStyleSheet(QStringLiteral("color: #757575; font-size: 14px;"));
  table_ = new QTableView(body_);
  table_->setObjectName(QStringLiteral("expenseTable"));
  model_ = new ExpenseDayModel(table_);
  table_->setModel(model_);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The height follows the font's line spacing, with 22 px added for the padding and the cell
  // editor, so a larger font gets taller rows.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().lineSpacing() + 22);
  // A cell opens for typing as soon as it is reached, as the day's table
  // has no save step.
  table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setShowGrid(false);
  table_->setMouseTracking(true);
  table_->setWordWrap(false);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setStyleSheet(QStringLiteral(
      "QTableView { margin: 0 12px; } QTableView::item { border-bottom: 1px solid #EEEEEE; padding-left: 6px; }"
      " QHeaderView::section { background: white; color: #424242; font-weight: bold; border: none;"
      " padding: 6px 6px; }"));
  QHeaderView* head = table_->horizontalHeader();
  head->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  head->setSectionResizeMode(QHeaderView::Stretch);
  // The columns from Saved up to ColumnCount hold buttons and keep 40 px each; the text columns
  // before them share the rest of the width. A new text column therefore has to come before Saved
  // in the enum.
  for (int c = ExpenseDayModel::Saved; c < ExpenseDayModel::ColumnCount; ++c) {
    head->setSectionResizeMode(c, QHeaderView::Fixed);
    table_->setColumnWidth(c, 40);
  }
  table_->setItemDelegate(new ExpenseCellDelegate([this](int c) { return completions(c); }, table_));
  auto* buttons = new RowButtonDelegate(table_);
  // A delegate set for a column goes before the one set for the whole table, so these columns draw
  // buttons and never open the typing editor.
  for (int c = ExpenseDayModel::Saved; c < ExpenseDayModel::ColumnCount; ++c) table_->setItemDelegateForColumn(c, buttons);
  // The pressed row is turned into an expense id at once. Row numbers hold only until the next
  // redraw(), which may filter, sort or drop rows.
  connect(buttons, &RowButtonDelegate::pressed, this, [this](const QModelIndex& index) {
    if (index.column() == ExpenseDayModel::Saved)
      saveRow(model_->expense(index.row()).id);
    else if (index.column() == ExpenseDayModel::Delete)
      removeExpense(model_->expense(index.row()).id);
  });
  connect(model_, &ExpenseDayModel::edited, this, &ExpenseBillsScreen::cellEdited);
  body_->addWidget(empty);
  body_->addWidget(table_);
  column->addWidget(body_, 1);

  // A change of the provider's list, whether from a load or from an edit made here, comes back
  // through this watch, which is why removeExpense() does not redraw after it deletes a stored
  // expense.
  watch(ref_, expensesProvider, this, [this] { reloadDay(); });
  markChips();
  reloadDay();
}

// The new row takes its date from selected_: the time the screen opened with, or midnight once
// another day has been picked. It lives only in drafts_, so it is not in the day total and closing
// the screen drops it.
void ExpenseBillsScreen::addNewRow() {
  drafts_.append(ExpenseModel(QStringLiteral("Cash"), selected_));
  redraw();
}

// Typed text and marks go first, for both kinds of row, so nothing stays behind in the two hashes
// under an id that has no row.
void ExpenseBillsScreen::removeExpense(const QString& id) {
  typed_.remove(id);
  marks_.remove(id);
  for (qsizetype i = 0; i < drafts_.size(); ++i)
    if (drafts_[i].id == id) {
      drafts_.removeAt(i);  // never stored: nothing to delete there
      redraw();
      return;
    }
  tellOutcome(ref_.read(expensesProvider).deleteExpense(id), QStringLiteral("Expense deleted"));
}

// Gives the reason for each column that cannot be saved; an empty result means the row can be. A
// text in `typed` is judged in place of the expense's own value: with a stored rate of 50 and "0"
// typed, the answer is "Enter a rate above 0", though 50 alone would pass. Only the name and the
// rate are ever refused.
QHash<int, QString> ExpenseBillsScreen::refusals(const ExpenseModel& expense, const QHash<int, QString>& typed) {
  QHash<int, QString> out;
  if (typed.value(ExpenseDayModel::Name, expense.name).trimmed().isEmpty())
    out.insert(ExpenseDayModel::Name, QStringLiteral("Enter what was paid for"));
  if (!typed.contains(ExpenseDayModel::Rate)) {
    // A stored rate is judged as the number it is, however it was written.
    if (!(expense.rate > 0)) out.insert(ExpenseDayModel::Rate, QStringLiteral("Enter the rate"));
    return out;
  }
  // Reached only when a rate text is waiting. An empty text, an unreadable one and a readable one
  // that is not above 0 each get their own words, and the order matters, as value() is read only
  // after ok().
  const TypedAmount amount = readTypedAmount(typed.value(ExpenseDayModel::Rate), QStringLiteral("the rate"));
  if (amount.empty) out.insert(ExpenseDayModel::Rate, QStringLiteral("Enter the rate"));
  else if (!amount.ok()) out.insert(ExpenseDayModel::Rate, amount.error);
  else if (!(amount.value() > 0)) out.insert(ExpenseDayModel::Rate, QStringLiteral("Enter a rate above 0"));
  return out;
}

// Looks through the new rows first, then the provider's list. The result is a copy, and it is
// empty when the row has gone in the meantime, so callers have to check it.
std::optional<ExpenseModel> ExpenseBillsScreen::rowExpense(const QString& id) const {
  for (const ExpenseModel& d : drafts_)
    if (d.id == id) return d;
  for (const ExpenseModel& e : ref_.read(expensesProvider).state())
    if (e.id == id) return e;
  return std::nullopt;
}

// The ✔ of a row. The typed texts are judged together with the expense: if the rate cell holds a
// refused text over a stored 50, the row is marked and no "Expense saved" appears, even though the
// stored copy is valid.
void ExpenseBillsScreen::saveRow(const QString& id) {
  const std::optional<ExpenseModel> expense = rowExpense(id);
  if (!expense) return;
  const QHash<int, QString> refused = refusals(*expense, typed_.value(id));
  if (refused.isEmpty()) marks_.remove(id);
  else marks_.insert(id, refused);
  redraw();
  if (!refused.isEmpty()) return;  // the marks say why; nothing is stored
  for (const ExpenseModel& d : drafts_)
    if (d.id == id) {
      // A second ✔ while the first is on its way would add it twice.
      if (!adding_.contains(id)) saveNewRow(d);
      return;
    }
  // A stored row was sent as typed, cell by cell: the tick sends nothing more
  // and tells whether a change of it still waits on this till.
  tellOutcome(ref_.read(expensesProvider).updateExpense(*expense), QStringLiteral("Expense saved"));
}

// The draft is taken by value because the coroutine outlives the caller's loop over drafts_, and
// the list may change while the answer is awaited.
QCoro::Task<void> ExpenseBillsScreen::saveNewRow(ExpenseModel draft) {
  QPointer<ExpenseBillsScreen> self(this);
  // Set before the first wait, so a second press of ✔ already finds the id here.
  adding_.insert(draft.id);
  const DeliveryAnswer answer = co_await ref_.read(expensesProvider).addExpense(draft);
  // The screen may have been closed during the wait; no member may be touched before this check.
  if (!self) co_return;
  adding_.remove(draft.id);
  // Kept or waiting, it is the store's now; refused, it stays here as typed.
  if (answer.ok()) {
    // Searched again by id, since rows may have been added or removed during the wait and an index
    // from before would no longer fit.
    for (qsizetype i = 0; i < drafts_.size(); ++i)
      if (drafts_[i].id == draft.id) drafts_.removeAt(i--);
    reloadDay();
  }
  showDeliveryAnswer(this, answer, QStringLiteral("Expense saved"), 3000);
}

// Says when a change only waits here or was refused; a success stays quiet
// unless `done` names it.
void ExpenseBillsScreen::tellOutcome(QCoro::Task<DeliveryAnswer> task, QString done, bool refusalsOnly) {
  QPointer<ExpenseBillsScreen> self(this);
  // The lambda captures nothing and gets everything as parameters. Parameters are moved into the
  // coroutine's frame, whereas captures would die with the temporary lambda at the first wait.
  [](QPointer<ExpenseBillsScreen> self, QCoro::Task<DeliveryAnswer> task, QString done,
     bool refusalsOnly) -> QCoro::Task<void> {
    const DeliveryAnswer answer = co_await std::move(task);
    // An empty `done` silences a recorded change but still lets a waiting or refused one be told;
    // `refusalsOnly` then silences the waiting one too.
    if (!self || (answer.kind == DeliveryAnswer::Kind::Recorded && done.isEmpty())) co_return;
    if (refusalsOnly && answer.kind != DeliveryAnswer::Kind::Refused) co_return;
    showDeliveryAnswer(self, answer, done, 3000);
  }(self, std::move(task), std::move(done), refusalsOnly);
}

// Picking the day already shown changes nothing, so selected_ keeps its time of day. Drafts of the
// old day are not dropped: redraw() hides them until that day is picked again.
void ExpenseBillsScreen::pickDate(QDate day) {
  if (!day.isValid() || day == selected_.date()) return;
  selected_ = QDateTime(day, QTime(0, 0));
  reloadDay();
}

void ExpenseBillsScreen::selectDate() {
  auto* d = new AppDialog(this, QStringLiteral("Select Date"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("ExpenseDateDialog"));
  auto* calendar = new QCalendarWidget(d);
  calendar->setObjectName(QStringLiteral("ExpenseCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(Clock::instance().now().addDays(365).date());
  calendar->setSelectedDate(selected_.date());
  steadyCalendar(calendar);
  d->setBody(calendar);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  // open() returns at once, so the choice arrives here. The calendar belongs to the dialog and is
  // still there when finished is sent.
  connect(d, &QDialog::finished, this, [this, calendar](int code) {
    if (code == QDialog::Accepted) pickDate(calendar->selectedDate());
  });
  d->open();
}

void ExpenseBillsScreen::chooseMode(const QString& mode) {
  if (mode == mode_) return;
  mode_ = mode;
  markChips();
  redraw();
}

// A second tap on the chosen sort turns it off. "None" matches neither branch in redraw(), so the
// rows fall back to the provider's order.
void ExpenseBillsScreen::chooseSort(const QString& sort) {
  sort_ = sort == sort_ ? QStringLiteral("None") : sort;
  markChips();
  redraw();
}

// Does nothing when the id is not in the provider's list, as for a new row or one deleted
// meanwhile.
void ExpenseBillsScreen::change(const QString& id, const std::function<ExpenseModel(const ExpenseModel&)>& edit) {
  // The store's current copy: a cell built before an edit of another cell of
  // the row must not write that edit back over.
  for (const ExpenseModel& e : ref_.read(expensesProvider).state())
    if (e.id == id) {
      // Only a refusal is said here: a cell changes on every keystroke.
      tellOutcome(ref_.read(expensesProvider).updateExpense(edit(e)), {}, true);
      return;
    }
}

// Rebuilds day_ and the total from the provider's list, then redraws. It is needed when the day or
// the list changes; for a search, filter or sort redraw() alone is enough, so the total always
// covers the whole day and not just the rows in view.
void ExpenseBillsScreen::reloadDay() {
  title_->setText(shown_dates::shortDay(selected_.date()) +
                  QStringLiteral(" Expenses"));
  const QDate day = selected_.date();
  day_.clear();
  qint64 totalCents = 0;
  for (const ExpenseModel& e : ref_.read(expensesProvider).state()) {
    // Compared in local time, so an expense stamped in UTC near midnight falls on the day the
    // shop's clock showed.
    if (e.createdAt.toLocalTime().date() != day) continue;
    // The lower-case texts and the rate text are made once here, so that each key typed in the
    // search only has to compare them.
    day_.append({e, e.name.toLower(), e.product.toLower(), rateText(e.rate)});
    // Each rate is rounded to whole cents before it is added, so the sum gathers no binary
    // fractions: 19.99 * 100 comes out just under 1999 and is rounded to 1999, where cutting it
    // off would give 1998. Infinite and NaN rates are left out, as llround has no defined result
    // for them.
    if (std::isfinite(e.rate)) totalCents += std::llround(e.rate * 100);
  }
  setShownText(dayTotal_, QStringLiteral("Day total: %1"),
               {activeCurrencySymbol + formatPrice(double(totalCents) / 100, false)});
  redraw();
}

void ExpenseBillsScreen::redraw() {
  const QString search = search_->text();
  const QString needle = search.toLower();
  QList<ExpenseDayModel::Row> rows;
  rows.reserve(day_.size());
  for (const DayRow& d : std::as_const(day_)) {
    // Tells a match in the rate from one in the name or product; the row carries it to the model.
    const bool rateHit = !search.isEmpty() && d.rateText.contains(search);
    if (!search.isEmpty() && !d.name.contains(needle) && !d.product.contains(needle) && !rateHit) continue;
    if (mode_ != QLatin1String("All") && d.expense.paymentMode != mode_) continue;
    // A rate of 0 is shown as an empty cell. The typed text and marks are fetched by id, so a
    // refused text stays with its expense wherever sorting puts it.
    rows.append({d.expense, d.expense.rate == 0 ? QString() : d.rateText, rateHit, typed_.value(d.expense.id),
                 marks_.value(d.expense.id)});
  }
  const auto byRate = [](bool highFirst) {
    return [highFirst](const ExpenseDayModel::Row& a, const ExpenseDayModel::Row& b) {
      return highFirst ? a.expense.rate > b.expense.rate : a.expense.rate < b.expense.rate;
    };
  };
  // Only stored rows are in the list at this point. The sort is stable, so expenses with the same
  // rate keep the provider's order.
  if (sort_ == QLatin1String("High to Low")) std::stable_sort(rows.begin(), rows.end(), byRate(true));
  else if (sort_ == QLatin1String("Low to High")) std::stable_sort(rows.begin(), rows.end(), byRate(false));
  // New rows stay in view whatever the search or filter, below the stored ones.
  for (const ExpenseModel& d : std::as_const(drafts_)) {
    if (d.createdAt.toLocalTime().date() != selected_.date()) continue;
    rows.append({d, d.rate == 0 ? QString() : rateText(d.rate), false, typed_.value(d.id), marks_.value(d.id)});
  }
  // Page 0 is the "No expenses found" label and page 1 the table, in the order the constructor
  // adds them.
  body_->setCurrentIndex(rows.isEmpty() ? 0 : 1);
  model_->setRows(std::move(rows));
}

void ExpenseBillsScreen::markChips() {
  for (QPushButton* b : std::as_const(chips_)) {
    const QString choice = b->property("choice").toString();
    // Mode and sort chips share one list, and one of each may be lit, such as "All" together with
    // "High to Low".
    const bool on = choice == mode_ || choice == sort_;
    b->setChecked(on);
    b->setStyleSheet(chipStyle(on));
  }
}

// The names (or products) of every expense, for the cell being typed in.
QStringList ExpenseBillsScreen::completions(int column) const {
  // Takes in expenses of all days, not only the one shown, each text once and in the provider's
  // order. Texts that differ only in case count as different, and unsaved new rows are not
  // offered.
  QStringList out;
  QSet<QString> seen;
  for (const ExpenseModel& e : ref_.read(expensesProvider).state()) {
    const QString& v = column == ExpenseDayModel::Name ? e.name : e.product;
    if (v.trimmed().isEmpty() || seen.contains(v)) continue;
    seen.insert(v);
    out << v;
  }
  return out;
}

// Runs for each change of a cell. It works out the expense as it would become, sets aside a text
// that cannot be saved, brings the marks up to date, and only then stores: into drafts_ for a new
// row, through change() for a stored one. Typing "0" over a stored 50 keeps 50 in the provider,
// with "0" in typed_ and a mark on the cell; typing "60" next clears both and sends 60.
void ExpenseBillsScreen::cellEdited(const QString& id, int column, const QString& text) {
  const std::optional<ExpenseModel> current = rowExpense(id);
  if (!current) return;
  QHash<int, QString> typed = typed_.value(id);
  // The new text replaces whatever was refused in this cell before. This is a copy, written back
  // to typed_ further down.
  typed.remove(column);
  ExpenseModel next = *current;
  switch (column) {
    case ExpenseDayModel::Name:
      next = current->copyWith(text);
      break;
    case ExpenseDayModel::Product:
      next = current->copyWith(std::nullopt, text);
      break;
    case ExpenseDayModel::Rate: {
      const TypedAmount amount = readTypedAmount(text, QStringLiteral("the rate"));
      // Otherwise `next` keeps the old rate, so a half-typed or zero amount never gets into the
      // expense.
      if (amount.ok() && amount.value() > 0) next = current->copyWith(std::nullopt, std::nullopt, amount.value());
      break;
    }
    case ExpenseDayModel::Mode:
      // Leaves before typed_ or marks_ is written, so an unknown mode has no effect at all.
      if (!kModes.contains(text)) return;
      next = current->copyWith(std::nullopt, std::nullopt, std::nullopt, text);
      break;
  }
  // A text that cannot be saved stays in its cell instead of the stored value.
  const QHash<int, QString> refused = refusals(next, {{column, text}});
  if (refused.contains(column)) {
    typed.insert(column, text);
    // copyWith has already put the blank name into `next`; this takes it out again, leaving it in
    // typed_ only.
    if (column == ExpenseDayModel::Name) next = *current;
  }
  const bool isDraft = std::any_of(drafts_.cbegin(), drafts_.cend(), [&id](const ExpenseModel& d) { return d.id == id; });
  // Marks follow what is typed: a stored row's refused keystroke is a
  // refused save and marks its cell at once; a new row's cells are marked
  // from its ✔ on.
  QHash<int, QString> marks = marks_.value(id);
  // Judges the whole row with its waiting texts. Marks already there are kept with fresh words or
  // removed, so "Enter the rate" becomes "Enter a rate above 0" once a 0 is typed.
  const QHash<int, QString> now = refusals(next, typed);
  for (auto it = marks.begin(); it != marks.end();) {
    if (now.contains(it.key())) {
      it.value() = now.value(it.key());
      ++it;
    } else {
      it = marks.erase(it);
    }
  }
  if (!isDraft && now.contains(column)) marks.insert(column, now.value(column));
  if (typed.isEmpty()) typed_.remove(id);
  else typed_.insert(id, typed);
  if (marks.isEmpty()) marks_.remove(id);
  else marks_.insert(id, marks);

  if (isDraft) {
    for (ExpenseModel& d : drafts_)
      if (d.id == id) d = next;
    redraw();
    return;
  }
  // The refused text is already in typed_, so the provider is left alone and its last good value
  // stands.
  if (refused.contains(column)) {
    redraw();
    return;
  }
  change(id, [&next](const ExpenseModel&) { return next; });
  // Needed even when the provider's value stays the same: typing the stored rate back over a
  // refused text changes only typed_ and marks_.
  redraw();
}

}  // namespace tallimor
