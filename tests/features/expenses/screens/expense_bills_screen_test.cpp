/*
 * Drives the expense bills screen through its real table, search field and editors, against a
 * scripted backend and a fixed clock. The fixture answers the expense list request and drops the
 * other requests, so edits made here have to live on in the provider and on this device. Each test
 * opens the screen, acts on a cell found by expense id, then checks both what the table shows and
 * what the provider holds. Rows move as filters and sorts change, so positions are looked up again
 * for each click.
 */
#include "features/expenses/screens/expense_bills_screen.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/expenses/providers/expenses_provider.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The time of day is deliberately not midnight: a row added today must carry 15:20, while one
// added on another day carries 00:00, and the last test tells the two apart by it.
const QDateTime kNow(QDate(2026, 3, 5), QTime(15, 20));

// The product is the same for each expense, so a search never tells rows apart by it, and the
// product edit below starts from "Stock".
QJsonObject expense(const QString& id, const QString& name, double rate, const QString& mode, const QString& at) {
  return {{"id", id}, {"name", name}, {"product", "Stock"}, {"rate", rate}, {"payment_mode", mode}, {"created_at", at}};
}

// 5 March 2026, no connection for changes: four expenses that day, one the day before.
class ExpenseBillsScreenTest : public test::ScreenTest {
 protected:
  // The clock is fixed before a screen is opened, because the day shown at first comes from it.
  // With the real clock none of the dated expenses would fall on the opening day.
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(kNow));
    backend.on("GET", "/api/expenses",
               ScriptedResponse::json(QJsonArray{
                   expense("a", "Milk", 120, "Cash", "2026-03-05T08:00:00"),
                   expense("b", "Box 12", 45, "UPI", "2026-03-05T09:00:00"),
                   expense("c", "Gas", 900, "Credit", "2026-03-05T10:00:00"),
                   expense("d", "Tea", 30, "UPI", "2026-03-05T11:00:00"),
                   expense("y", "Rent", 5000, "Cash", "2026-03-04T10:00:00"),
               }));
    // Anything but the scripted list request is dropped like a lost connection, so adding, editing
    // and deleting run their offline paths.
    backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::dropped(); });
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  // Waits for all five expenses in the provider, the one of the day before included, then lets
  // pending events run so that the table has its rows before a test reads it. Without a date the
  // screen starts at the clock's moment.
  ExpenseBillsScreen* open(std::optional<QDateTime> date = std::nullopt) {
    nav->push([this, date](Navigator& n) -> QWidget* { return new ExpenseBillsScreen(*ref, n, date); });
    auto* s = top<ExpenseBillsScreen>();
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(expensesProvider).state().size() == 5; }));
    QApplication::processEvents();
    return s;
  }
  static QStringList names(const QList<ExpenseModel>& rows) {
    QStringList out;
    for (const auto& e : rows) out << e.name;
    return out;
  }
  // The cell of expense `id` in `column`, as the table shows it now.
  static QModelIndex cell(ExpenseBillsScreen* s, const QString& id, int column) {
    // The position in the shown rows is used as the model's row, so the two must keep the same
    // order. An expense that is filtered out or deleted gives an invalid index.
    const auto& rows = s->shownRows();
    for (int r = 0; r < rows.size(); ++r)
      if (rows[r].id == id) return s->table()->model()->index(r, column);
    return {};
  }
  // Clicks the cell: a text or mode cell opens its editor, a button cell presses.
  static void click(ExpenseBillsScreen* s, const QString& id, int column) {
    const QModelIndex at = cell(s, id, column);
    // A failed ASSERT in a helper ends only the helper; the calling test goes on, which is why
    // callers check the editor they look up next.
    ASSERT_TRUE(at.isValid()) << id.toStdString();
    // The click is aimed in viewport coordinates, so the cell has to be scrolled into view first.
    s->table()->scrollTo(at);
    QTest::mouseClick(s->table()->viewport(), Qt::LeftButton, {}, s->table()->visualRect(at).center());
  }
  // Reads the provider rather than the table, so an edit counts only once it has left the editor.
  // The tests call it again after each edit, and a null result means the expense is gone.
  const ExpenseModel* stored(const QString& id) {
    for (const ExpenseModel& e : ref->read(expensesProvider).state())
      if (e.id == id) return &e;
    return nullptr;
  }
};

TEST_F(ExpenseBillsScreenTest, TheDaySearchFilterAndSort) {
  ExpenseBillsScreen* s = open();
  // Four expenses fall on 5 March, in the order the backend listed them. Their rates give the
  // total below: 120 + 45 + 900 + 30 = 1095, without the 5000 of the day before.
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Milk", "Box 12", "Gas", "Tea"}));
  // Rates read as money, typed as numbers; the day's total is over them.
  const QModelIndex milk = cell(s, "a", ExpenseDayModel::Rate);
  EXPECT_EQ(milk.data(Qt::DisplayRole).toString(), activeCurrencySymbol + "120");
  EXPECT_EQ(milk.data(Qt::EditRole).toString(), "120");
  EXPECT_EQ(s->dayTotalText(), "Day total: " + activeCurrencySymbol + "1095");
  shot("expense_bills");

  QTest::keyClicks(s->searchField(), "12");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Milk", "Box 12"})) << "the rate 120 is found by its digits";
  EXPECT_TRUE(cell(s, "a", ExpenseDayModel::Rate).data(Qt::BackgroundRole).isValid()) << "its rate is marked";
  // "Box 12" was found by its name; its rate of 45 does not hold the typed digits, so that cell
  // stays unmarked.
  EXPECT_FALSE(cell(s, "b", ExpenseDayModel::Rate).data(Qt::BackgroundRole).isValid());
  s->searchField()->setText("zzz");
  EXPECT_TRUE(s->shownRows().isEmpty());
  EXPECT_TRUE(s->findChild<QLabel*>("noExpenses")->isVisible());
  s->searchField()->clear();

  s->chooseMode("UPI");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Box 12", "Tea"}));
  EXPECT_EQ(s->dayTotalText(), "Day total: " + activeCurrencySymbol + "1095") << "the whole day, not the filter";
  // A mode chip cannot be switched off by a second tap; "All" is the way back. The sort further
  // down differs: choosing it twice returns it to "None".
  s->chooseMode("UPI");
  EXPECT_EQ(s->modeFilter(), "UPI") << "tapping the selected mode chip changes nothing";
  s->chooseMode("All");
  s->chooseSort("High to Low");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Gas", "Milk", "Box 12", "Tea"}));
  s->chooseSort("High to Low");
  EXPECT_EQ(s->sort(), "None");
  s->chooseSort("Low to High");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Tea", "Box 12", "Milk", "Gas"}));
}

// All edits go to one row, one column after another, so an editor holding an old copy of the
// expense would show up by undoing an earlier edit.
TEST_F(ExpenseBillsScreenTest, CellsWriteThroughAtOnceAndKeepEachOthersEdits) {
  ExpenseBillsScreen* s = open();
  click(s, "a", ExpenseDayModel::Name);
  auto* name = s->findChild<QLineEdit*>("name_a");
  ASSERT_TRUE(name);
  name->setFocus();
  // Moves the cursor to the end without selecting, so the typed text is appended instead of
  // replacing the name.
  name->end(false);
  QTest::keyClicks(name, " 2L");
  EXPECT_EQ(stored("a")->name, "Milk 2L");
  // The editor is looked up by name again, so this checks the one now in the table. The cursor
  // stands at 7: four characters of "Milk" and three typed.
  EXPECT_EQ(s->findChild<QLineEdit*>("name_a")->text(), "Milk 2L");
  EXPECT_EQ(s->findChild<QLineEdit*>("name_a")->cursorPosition(), 7);

  click(s, "a", ExpenseDayModel::Product);
  auto* product = s->findChild<QLineEdit*>("product_a");
  ASSERT_TRUE(product);
  product->setFocus();
  product->end(false);
  QTest::keyClicks(product, "X");
  EXPECT_EQ(stored("a")->product, "StockX");
  EXPECT_EQ(stored("a")->name, "Milk 2L") << "a later cell must not write back the name it was built with";

  click(s, "a", ExpenseDayModel::Rate);
  auto* rate = s->findChild<QLineEdit*>("rate_a");
  ASSERT_TRUE(rate);
  rate->setFocus();
  rate->clear();
  // Typed key by key, the text passes through 12.5 before the x makes it unreadable as a number.
  QTest::keyClicks(rate, "12.5x");
  // "12.5x" is refused, its cell marked with why, and the 12.5 typed before
  // it stays: never saved as 0.
  EXPECT_EQ(stored("a")->rate, 12.5);
  EXPECT_EQ(cell(s, "a", ExpenseDayModel::Rate).data(ExpenseDayModel::MarkRole).toString(), "Enter the rate as a number");
  QTest::keyClick(rate, Qt::Key_Backspace);
  EXPECT_TRUE(cell(s, "a", ExpenseDayModel::Rate).data(ExpenseDayModel::MarkRole).toString().isEmpty());
  click(s, "a", ExpenseDayModel::Mode);
  auto* mode = s->findChild<QComboBox*>("mode_a");
  ASSERT_TRUE(mode);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so the signal is sent by hand.
  mode->setCurrentIndex(1);
  emit mode->activated(1);
  EXPECT_EQ(stored("a")->paymentMode, "UPI");
  EXPECT_EQ(stored("a")->name, "Milk 2L");
  // Offline, the edits stay in the list and in its cache.
  EXPECT_TRUE(prefs().getString(ExpensesNotifier::kCacheKey, "").contains("Milk 2L"));
}

// Under a sort by rate, typing a rate moves its row at every keystroke: the
// cell being typed in goes with it, keeping its text.
TEST_F(ExpenseBillsScreenTest, ARateTypedUnderASortKeepsItsCellAsItsRowMoves) {
  ExpenseBillsScreen* s = open();
  s->chooseSort("High to Low");
  ASSERT_EQ(names(s->shownRows()), (QStringList{"Gas", "Milk", "Box 12", "Tea"}));
  click(s, "d", ExpenseDayModel::Rate);
  auto* rate = s->findChild<QLineEdit*>("rate_d");
  ASSERT_TRUE(rate);
  rate->setFocus();
  rate->clear();
  // Tea starts last at 30. The keys give 3, 30 and then 300, which belongs between Gas at 900 and
  // Milk at 120; one more 0 makes 3000 and lifts it above Gas.
  QTest::keyClicks(rate, "300");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Gas", "Tea", "Milk", "Box 12"}));
  QTest::keyClicks(rate, "0");
  EXPECT_EQ(names(s->shownRows()), (QStringList{"Tea", "Gas", "Milk", "Box 12"}));
  EXPECT_EQ(stored("d")->rate, 3000);
  // Compares the widget itself, not just its text: the editor that took the first key must be the
  // one sitting in the moved row.
  EXPECT_EQ(s->table()->indexWidget(cell(s, "d", ExpenseDayModel::Rate)), rate);
  EXPECT_EQ(rate->text(), "3000");
  EXPECT_EQ(rate->cursorPosition(), 4);
}

TEST_F(ExpenseBillsScreenTest, RowsAddedTakeTheSelectedMomentAndOtherDaysShowTheirOwn) {
  ExpenseBillsScreen* s = open();
  s->findChild<QToolButton*>("addExpenseButton")->click();
  ASSERT_TRUE(test::waitUntil([&] { return s->shownRows().size() == 5; }));
  EXPECT_EQ(s->shownRows().last().createdAt, kNow);
  EXPECT_EQ(s->shownRows().last().paymentMode, "Cash");

  // Picking the day already shown must not reset the moment to midnight, or rows added afterwards
  // would lose the 15:20.
  s->pickDate(kNow.date());
  EXPECT_EQ(s->selectedDate(), kNow) << "the same day changes nothing";
  s->pickDate(QDate(2026, 3, 4));
  EXPECT_EQ(names(s->shownRows()), QStringList{"Rent"});
  s->addNewRow();
  ASSERT_TRUE(test::waitUntil([&] { return s->shownRows().size() == 2; }));
  EXPECT_EQ(s->shownRows().last().createdAt, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));

  // A delete without a connection leaves the table at once and waits on this
  // device; a load that still lists the expense does not bring it back.
  click(s, "y", ExpenseDayModel::Delete);
  EXPECT_EQ(s->shownRows().size(), 1);
  // The pending delete has to be recorded before the list is loaded again, since the backend still
  // lists "y" and only that record can keep it out.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString(ExpensesNotifier::kChangesKey, "").contains("\"y\""); }));
  test::runTask(ref->read(expensesProvider).loadExpenses());
  // The one row left is the expense added on 4 March. The backend does not list it, so the load
  // must not drop it either.
  EXPECT_EQ(s->shownRows().size(), 1);
  EXPECT_EQ(stored("y"), nullptr);
}

}  // namespace
}  // namespace tallimor
