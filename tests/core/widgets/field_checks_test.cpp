// Forms driven as a person would (typing, clicking Save, reading the red
// lines): a refused save stores nothing and says under each field why; the
// mark goes as soon as the field is valid, without another save.
#include "core/widgets/field_checks.h"

#include "core/platform/clock.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/auth/screens/login_screen.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "features/offers/providers/offers_provider.h"
#include "features/offers/screens/offers_screen.h"
#include "features/party_hall/models/party_hall.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/products/screens/add_item_screen.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Opens real screens over a scripted backend, types and clicks in them, and reads back what they
// show. marks() and writesSent() are the two measures the test takes around a save.
class SilentChecksTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A fixed day and hour keep the screens independent of the real date; the hall booking below
    // is opened for this same day.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 14), QTime(10, 0))));
    backend.on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hallJson()}));
    backend.on("GET", "/api/party-halls/2/availability", ScriptedResponse::json(QJsonArray{}));
    // Requests with no answer scripted for them get an empty list. A write that slips out is
    // answered too, and shows up in writesSent().
    backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::json(QJsonArray{}); });
    // A blank page stays at the bottom of the stack, so each case can pop its own pages and leave
    // the navigator ready for the next.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  // Used both as the backend's list and to build the PartyHall given to the booking screen, so the
  // two agree; the id must match the availability path above.
  static QJsonObject hallJson() { return {{"id", 2}, {"name", "Rose Hall"}, {"capacity", 120}, {"price_per_hour", 1000}}; }

  // The red lines a person sees now, top to bottom, and the marked cells of
  // any table, row by row.
  QStringList marks() const {
    // Labels come in the order of the widget tree, then the table marks. The expected lists are
    // compared in order, so a field moved within a form can change them.
    QStringList out;
    for (QLabel* l : nav->window()->findChildren<QLabel*>(QStringLiteral("FormFieldError")))
      if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    for (QTableView* t : nav->window()->findChildren<QTableView*>()) {
      // A model with nothing under MarkRole returns an invalid QVariant, which reads as an empty
      // text and adds no mark.
      const QAbstractItemModel* m = t->model();
      for (int r = 0; m && r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
          if (const QString mark = m->index(r, c).data(ExpenseDayModel::MarkRole).toString(); !mark.isEmpty()) out << mark;
    }
    return out;
  }
  // Every change that left this till: a refused save sends none.
  int writesSent() const {
    int n = 0;
    // The comparison adds 0 or 1, so whatever is not a GET counts. Callers compare the result with
    // a count taken just before the save.
    for (const auto& r : backend.requests()) n += r.method != QLatin1String("GET");
    return n;
  }
  // The field must be a QLineEdit. Selecting everything first makes the typed text replace the old
  // one instead of adding to it.
  static void type(QWidget* field, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(field);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
  }
  static void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
  }
  // Types into the expense table's cell of the last row, as a click and keys.
  static void typeCell(ExpenseBillsScreen* s, int column, const QString& text) {
    QTableView* t = s->table();
    const QModelIndex at = t->model()->index(t->model()->rowCount() - 1, column);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(at).center());
    // The click is expected to have put an editor into the cell as its index widget. The ASSERT
    // leaves this helper alone, not the whole test, so the caller goes on after a failure.
    auto* editor = qobject_cast<QLineEdit*>(t->indexWidget(at));
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
  }
  // Clicks a cell without expecting an editor; the expense cases use it on the Saved column, where
  // the press is the row's save.
  static void pressLastRow(ExpenseBillsScreen* s, int column) {
    QTableView* t = s->table();
    const QModelIndex at = t->model()->index(t->model()->rowCount() - 1, column);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(at).center());
    QApplication::processEvents();
  }
  void pickTime(QAbstractButton* button, QTime time) {
    button->click();
    TimePickerDialog* d = nullptr;
    // Drawn inside the window: no modal window to ask for.
    ASSERT_TRUE(test::waitUntil([&] {
      // allWidgets() also lists hidden widgets. The visibility check keeps out a dialog that is
      // closed but not yet deleted, as the start time's may be when the end time is picked right
      // after it.
      for (QWidget* w : QApplication::allWidgets())
        if (auto* found = qobject_cast<TimePickerDialog*>(w); found && found->isVisible()) d = found;
      return d != nullptr;
    }));
    d->timeEdit()->setTime(time);
    d->accept();
    // Runs the event loop briefly so the dialog can close and its time can reach the form.
    QTest::qWait(20);
  }
  // T must be the type that build creates. Use the pointer within its own case, since the page is
  // popped when the case ends.
  template <typename T>
  T* openScreen(std::function<QWidget*(Navigator&)> build) {
    nav->push(std::move(build));
    T* s = top<T>();
    QApplication::processEvents();
    return s;
  }
};

// One form, what a newcomer does to it, and what the form must say.
struct Case {
  const char* what;
  const char* shot;  // the gallery name of the form as marked
  // Opens the form and fills what the newcomer typed before pressing Save;
  // returns the Save press.
  std::function<std::function<void()>()> open;
  // In the order marks() returns them, repeated texts included.
  QStringList marked;  // the red lines after Save
  std::function<void()> fix;  // types valid values into some of the marked fields
  QStringList leftMarked;  // what is still marked after `fix`, with no second Save
};

// For each case: open the form, press Save, compare the marks, check that nothing was sent or
// stored, mend some fields, compare the marks again without a second Save, then close everything.
// The cases share one window and one backend, so the closing at the end is what keeps them apart.
TEST_F(SilentChecksTest, ARefusedSaveMarksEachFieldWithWhyStoresNothingAndTheMarkGoesOnceValid) {
  // These outlive the calls to open, because the save and fix lambdas run later and reach the
  // forms by reference. A returned lambda must not use a local of open, such as screen, which is
  // gone by then.
  LoginScreen* login = nullptr;
  AddOfferForm* offer = nullptr;
  ExpenseBillsScreen* expenses = nullptr;
  PartyHallBookingScreen* booking = nullptr;
  AddItemScreen* item = nullptr;
  CustomerLoyaltyView* loyalty = nullptr;
  const QString required = QStringLiteral("Required");
  const std::vector<Case> cases = {
      {"sign in with nothing typed", "auth-login-marked",
       [&]() -> std::function<void()> {
         login = openScreen<LoginScreen>([this](Navigator& n) { return new LoginScreen(*ref, n); });
         return [&] { click(login->signInButton()); };
       },
       {"Enter your e-mail, shop code or shop name"},
       [&] { type(login->identifierField()->lineEdit(), "rosa"); },
       {}},
      {"an empty offer", "offers-add-sheet-marked",
       [&]() -> std::function<void()> {
         auto* screen = openScreen<OffersScreen>([this](Navigator& n) { return new OffersScreen(*ref, n); });
         offer = screen->showAddOfferDialog();
         return [&] { click(offer->saveButton()); };
       },
       {"Enter the offer's title", "Enter the discount", "Choose when the offer starts", "Choose when the offer ends"},
       [&] {
         // The two times are left alone, so exactly their two lines must remain.
         type(offer->titleField(), "Evening");
         type(offer->discountField(), "10");
       },
       {"Choose when the offer starts", "Choose when the offer ends"}},
      {"a happy hour without its times, a discount in words", "offers-add-sheet-happy-hour-marked",
       [&]() -> std::function<void()> {
         auto* screen = openScreen<OffersScreen>([this](Navigator& n) { return new OffersScreen(*ref, n); });
         offer = screen->showAddOfferDialog();
         type(offer->titleField(), "Evening");
         // Text that is no number gets a different line from the empty discount of the case
         // before.
         type(offer->discountField(), "ten");
         return [&] { click(offer->saveButton()); };
       },
       {"Enter the discount as a number", "Choose when the offer starts", "Choose when the offer ends"},
       [&] {
         type(offer->discountField(), "10");
         // The times are chosen in a dialog rather than typed, and that too must clear their
         // marks.
         pickTime(offer->startButton(), QTime(18, 0));
         pickTime(offer->endButton(), QTime(21, 0));
       },
       {}},
      {"a Buy X Get Y offer without its quantities", "offers-add-sheet-bogo-marked",
       [&]() -> std::function<void()> {
         auto* screen = openScreen<OffersScreen>([this](Navigator& n) { return new OffersScreen(*ref, n); });
         offer = screen->showAddOfferDialog();
         // Switches to the Buy X Get Y strategy, under which the missing times are not marked.
         offer->strategyBox()->setCurrentIndex(1);
         type(offer->titleField(), "Two for one");
         type(offer->discountField(), "100");
         // Zero is a whole number but not above 0, so it is refused for its range, while the
         // untouched free quantity is refused as empty.
         type(offer->buyField(), "0");
         return [&] { click(offer->saveButton()); };
       },
       {"Enter how many to buy as a whole number above 0", "Enter how many are free"},
       [&] { type(offer->buyField(), "2"); },
       {"Enter how many are free"}},
      {"an expense rate typed as abc", "expense_bills-rate-marked",
       [&]() -> std::function<void()> {
         expenses = openScreen<ExpenseBillsScreen>([this](Navigator& n) { return new ExpenseBillsScreen(*ref, n); });
         // The row has to be added first, because typeCell writes into the last one.
         click(expenses->findChild<QToolButton*>("addExpenseButton"));
         typeCell(expenses, ExpenseDayModel::Name, "Milk");
         typeCell(expenses, ExpenseDayModel::Rate, "abc");
         return [&] { pressLastRow(expenses, ExpenseDayModel::Saved); };
       },
       {"Enter the rate as a number"},
       [&] { typeCell(expenses, ExpenseDayModel::Rate, "40"); },
       {}},
      {"an empty expense row", "expense_bills-new-row-marked",
       [&]() -> std::function<void()> {
         expenses = openScreen<ExpenseBillsScreen>([this](Navigator& n) { return new ExpenseBillsScreen(*ref, n); });
         click(expenses->findChild<QToolButton*>("addExpenseButton"));
         return [&] { pressLastRow(expenses, ExpenseDayModel::Saved); };
       },
       {"Enter what was paid for", "Enter the rate"},
       [&] { typeCell(expenses, ExpenseDayModel::Name, "Milk"); },
       {"Enter the rate"}},
      {"a hall booking with no one and no times", "party_hall-booking-marked",
       [&]() -> std::function<void()> {
         booking = openScreen<PartyHallBookingScreen>([this](Navigator& n) {
           return new PartyHallBookingScreen(*ref, n, *PartyHall::fromJson(hallJson()), std::nullopt, QDate(2025, 6, 14));
         });
         // The halls arrive after the screen has opened, so Save must wait for them. EXPECT is
         // used since an ASSERT cannot return from a lambda that gives back a value.
         EXPECT_TRUE(test::waitUntil([&] { return booking->hallsLoaded(); }));
         // Two letters O in place of zeros: it looks like 500 but is no number.
         type(booking->findChild<QLineEdit*>("advance"), "5OO");
         return [&] { click(booking->findChild<QWidget*>("bookButton")); };
       },
       {required, required, required, required, "Enter the advance payment as a number"},
       [&] {
         // Name and phone make up two of the four "Required" lines; the other two belong to the
         // times, which stay unset.
         type(booking->findChild<QLineEdit*>("customerName"), "Asha");
         type(booking->findChild<QLineEdit*>("customerPhone"), "9800000001");
         type(booking->findChild<QLineEdit*>("advance"), "500");
       },
       {required, required}},
      {"a new item with nothing filled", "products-add-item-marked",
       [&]() -> std::function<void()> {
         item = openScreen<AddItemScreen>([this](Navigator& n) { return new AddItemScreen(*ref, n); });
         return [&] { click(item->saveButton()); };
       },
       {"Please enter item name", "Please select a category", "Please enter selling price"},
       [&] {
         // No category is chosen here, so its line must outlast the other two.
         type(item->nameField()->lineEdit(), "Bun");
         type(item->priceField()->lineEdit(), "25");
       },
       {"Please select a category"}},
      {"a loyalty search of a number no customer has", "loyalty-customer-view-search-marked",
       [&]() -> std::function<void()> {
         auto* screen = openScreen<LoyaltyScreen>([this](Navigator& n) { return new LoyaltyScreen(*ref, n); });
         loyalty = screen->customerView();
         type(loyalty->mobileField(), "9000000000");
         return [&] {
           click(loyalty->searchButton());
           // This mark appears after the search is answered, so the press waits for it. The result
           // of the wait can be dropped: if the mark never comes, the comparison of marks fails.
           // The later fix edits the number without searching again, and that alone must clear the
           // line.
           test::waitUntil([&] { return !loyalty->searchChecks()->markOf(loyalty->mobileField()).isEmpty(); });
         };
       },
       {"No customer has this mobile number"},
       [&] { type(loyalty->mobileField(), "9000000001"); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::function<void()> save = c.open();
    // Counted after open, so that requests made while the form loads or is filled are not blamed
    // on the save.
    const int sentBefore = writesSent();
    save();
    QTest::qWait(50);  // an answer that should not come has time to
    EXPECT_EQ(marks(), c.marked);
    // The picture is taken while the marks still show, before fix: of the bottom sheet if the form
    // is in one, otherwise through the fixture's own shot().
    if (AppBottomSheet* sheet = AppBottomSheet::current(nav)) test::saveShot(*sheet, QString::fromLatin1(c.shot));
    else shot(QString::fromLatin1(c.shot));
    EXPECT_EQ(writesSent(), sentBefore) << "a refused save sends nothing";
    EXPECT_TRUE(ref->read(offersProvider).currentOffers().isEmpty()) << "nor stores anything";
    c.fix();
    // Lets pending events run, so the fields can drop their marks before these are read again.
    QApplication::processEvents();
    EXPECT_EQ(marks(), c.leftMarked);
    // An offer form's sheet is closed before the pages under it are popped.
    if (AppBottomSheet* sheet = AppBottomSheet::current(nav)) sheet->finish({});
    QApplication::processEvents();
    while (nav->count() > 1) nav->pop();
    // marks() searches the whole window, so the old form has to be out of sight before the next
    // case opens.
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace tallimor
