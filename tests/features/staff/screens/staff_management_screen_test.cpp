// The staff list and the staff form, driven as the owner would.
#include "features/staff/screens/staff_management_screen.h"

#include "core/widgets/app_dialog.h"
#include "features/staff/providers/staff_provider.h"
#include "features/staff/screens/add_staff_screen.h"
#include "features/staff/screens/attendance_management_screen.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "staff_screen_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Tests run the real screens against a scripted back end: answers are set per method and path, the
// list is opened through the navigator, and widgets are found by object name or button text and
// worked with typed text and clicks. Checks then look at both ends, what the screen shows and what
// the recorded requests or the stored preferences hold. The back end, navigator and provider
// container come from the base fixture and are shared by the steps of a test. An answer has to be
// scripted before the step that asks for it, so the staff list is set before open(), and set again
// before a save or deletion that changes it.
class StaffManagementScreenTest : public test::StaffScreenTest {
 protected:
  // Pushes the list screen and waits on the provider's loading state rather than for a fixed time.
  // The answer for the staff list must already be scripted, because the load is under way by the
  // time this waits.
  StaffManagementScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new StaffManagementScreen(*ref, n); });
    auto& store = ref->read(staffProvider);
    test::waitUntil([&] { return !store.state().isLoading(); });
    // The store can be done loading before the widgets have caught up; this lets queued events run
    // so that callers find the cards or the message in place.
    QApplication::processEvents();
    return top<StaffManagementScreen>();
  }
  // Searches the whole widget tree on each call, so the result reflects the cards present now and
  // not those from before a reload.
  QList<QWidget*> cards(QWidget* s) { return s->findChildren<QWidget*>("staffCard"); }
};

TEST_F(StaffManagementScreenTest, AnEmptyListStillAddsAMemberThroughTheForm) {
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
  StaffManagementScreen* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(labelText(s, "message"), "No staff members added yet.");
  shot("staff-list-empty");

  click(s, "+");
  auto* form = waitForTop<AddStaffScreen>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->findChild<QLineEdit*>("shiftField")->text(), "8.0");
  // The button shows the date for reading, while the request checked at the end carries the same
  // day as "2024-03-14".
  EXPECT_EQ(form->findChild<QPushButton*>("joiningDate")->text(), "14 Mar 2024");
  shot("staff-form-new");

  // Nothing typed: the two required fields say so and nothing is sent.
  click(form, "Save");
  EXPECT_TRUE(form->findChild<QLabel*>("nameError")->isVisible());
  EXPECT_TRUE(form->findChild<QLabel*>("salaryError")->isVisible());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/staff").isEmpty());

  // A name of blanks passes and is saved empty; untracked salary is sent as 0.
  form->findChild<QLineEdit*>("nameField")->setText("   ");
  // The blanks around the number are trimmed on saving: " 98450 " is sent as "98450".
  form->findChild<QLineEdit*>("phoneField")->setText(" 98450 ");
  // Not a number, yet it doesn't block the save, because attendance tracking is switched off below
  // and the salary then goes out as 0.
  form->findChild<QLineEdit*>("salaryField")->setText("abc");
  form->findChild<QComboBox*>("roleChoice")->setCurrentText("Chef");
  form->findChild<QCheckBox*>("allowAccess")->setChecked(false);
  // Taking access away hides the role choice but doesn't clear it: "Chef", picked while it was
  // visible, is still expected in the request.
  EXPECT_FALSE(form->findChild<QComboBox*>("roleChoice")->isVisible());
  form->findChild<QCheckBox*>("trackAttendance")->setChecked(false);
  shot("staff-form-untracked");
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", ""}}}));
  backend.once("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 3}, {"name", ""}}));
  click(form, "Save");
  // The form closes itself after a successful save, so the list being on top again is the sign
  // that the addition is through.
  ASSERT_TRUE(test::waitUntil([&] { return top<StaffManagementScreen>() != nullptr; }));
  EXPECT_EQ(snackText(), "Staff added successfully");
  const QJsonObject sent = backend.requestsTo("POST", "/api/staff").at(0).json().toObject();
  EXPECT_EQ(sent.value("name"), QJsonValue(""));
  EXPECT_EQ(sent.value("phone"), QJsonValue("98450"));
  EXPECT_EQ(sent.value("role"), QJsonValue("Chef"));
  EXPECT_EQ(sent.value("has_access"), QJsonValue(false));
  EXPECT_EQ(sent.value("has_attendance"), QJsonValue(false));
  EXPECT_EQ(sent.value("salary_amount"), QJsonValue(0));
  // Numbers travel as JSON numbers, not as the field's text: "8.0" in the form is 8 here.
  EXPECT_EQ(sent.value("shift_hours"), QJsonValue(8));
  EXPECT_EQ(sent.value("joining_date"), QJsonValue("2024-03-14"));
}

TEST_F(StaffManagementScreenTest, CardsOpenTheFormFilledTheScreensAndTheDeletion) {
  // This record is only handed to confirmDelete further down; the card and the form are filled
  // from the JSON scripted below, so the two must agree on id and name.
  Staff asha = member(7, "asha");
  asha.role = QStringLiteral("Cashier");
  asha.salaryAmount = 1500;
  // February 2023 ends on the 28th, so this text has the shape of a date but names no day.
  asha.joiningDate = QStringLiteral("2023-02-30");
  backend.on("GET", "/api/staff",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 7}, {"name", "asha"}, {"role", "Cashier"},
                                                           {"phone", "984507"}, {"salary_amount", 1500},
                                                           {"shift_hours", 8}, {"joining_date", "2023-02-30"}}}));
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  StaffManagementScreen* s = open();
  ASSERT_EQ(cards(s).size(), 1);
  QWidget* card = cards(s)[0];
  // The avatar is the first letter of the name in upper case, "asha" giving "A".
  EXPECT_EQ(labelText(card, "avatar"), "A");
  EXPECT_EQ(labelText(card, "subtitle"), "Cashier - 984507");
  shot("staff-list");

  // A tap elsewhere on the card: the form filled from the member.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(200, 10));
  auto* form = waitForTop<AddStaffScreen>();
  ASSERT_NE(form, nullptr);
  // The whole amount 1500 is shown with one decimal, as the shift hours are.
  EXPECT_EQ(form->findChild<QLineEdit*>("salaryField")->text(), "1500.0");
  EXPECT_EQ(form->findChild<QComboBox*>("roleChoice")->currentText(), "Cashier");
  EXPECT_EQ(form->findChild<QPushButton*>("joiningDate")->text(), "");  // not a real day
  EXPECT_EQ(form->formRecord().role, "Cashier");
  nav->pop();

  // The card is looked up again instead of reusing the earlier pointer, which would dangle if the
  // list had rebuilt its cards meanwhile.
  click(cards(s)[0], "Pay Slip");
  EXPECT_NE(waitForTop<PayrollDetailsScreen>(), nullptr);
  nav->pop();
  click(cards(s)[0], "Attendance");
  EXPECT_NE(waitForTop<AttendanceManagementScreen>(), nullptr);
  nav->pop();

  // Only builds the question; the deletion is sent when its "Delete" button is clicked, which
  // leaves time to script the answers in between.
  AppDialog* confirm = s->confirmDelete(asha);
  EXPECT_EQ(confirm->text(), "Are you sure you want to delete asha?");
  test::saveShot(*confirm, "staff-delete-dialog");
  backend.on("DELETE", "/api/staff/7", ScriptedResponse::json(200, QJsonObject{}));
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
  click(confirm, "Delete");
  // The count is read after the click, so this waits for one request beyond those already recorded
  // at that moment.
  ASSERT_TRUE(backend.waitForRequests(backend.requestCount() + 1));
  EXPECT_TRUE(test::waitUntil([&] { return cards(s).isEmpty() && labelText(s, "message") == "No staff members added yet."; }));
}

// A deletion the back end refuses leaves the member listed and says why in
// its words; one whose answer was lost is taken back here and waits to be sent.
TEST_F(StaffManagementScreenTest, ADeletionEndsRefusedInTheBackEndsWordsOrQueued) {
  const QJsonObject asha{{"id", 7}, {"name", "Asha"}, {"role", "Chef"}};
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{asha}));
  StaffManagementScreen* s = open();
  ASSERT_EQ(cards(s).size(), 1);

  // A 403 is an answer, so the deletion is settled as refused: the card stays and nothing is
  // queued, unlike the dropped connection further down.
  backend.on("DELETE", "/api/staff/7", ScriptedResponse::json(403, QJsonObject{{"error", "Not yours"}}));
  click(s->confirmDelete(Staff::fromJson(asha)), "Delete");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Not yours"; })) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(cards(s).size(), 1);
  EXPECT_FALSE(prefs().contains("pending_staff_deletes"));

  // Clears the refusal's message so that it doesn't linger into the second deletion.
  SnackBar::hideCurrent(nav);
  backend.on("DELETE", "/api/staff/7", ScriptedResponse::dropped());
  // The list can't be fetched either, so the card can only disappear through what is known
  // locally, not through a fresh answer from the back end.
  backend.on("GET", "/api/staff", ScriptedResponse::dropped());
  click(s->confirmDelete(Staff::fromJson(asha)), "Delete");
  ASSERT_TRUE(test::waitUntil([&] { return prefs().contains("pending_staff_deletes"); }));
  EXPECT_TRUE(test::waitUntil([&] { return cards(s).isEmpty(); }));

  // A restart before it is sent: still gone from the list, still waiting.
  nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  // The old screen was handed this container, so the root is replaced first and the container
  // destroyed after it. Resetting before make_unique also keeps the old and new containers from
  // existing side by side.
  ref.reset();
  ref = std::make_unique<ProviderContainer>();
  // The override belonged to the old container and went with it; it has to be set again before
  // open() reads a provider.
  ref->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
  s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(cards(s).isEmpty());
  // The queue is stored as a JSON array of member ids. The "[]" default makes a missing key fail
  // as an ordinary mismatch with [7].
  EXPECT_EQ(QJsonDocument::fromJson(prefs().getString("pending_staff_deletes", "[]").toUtf8()).array(), QJsonArray{7});
}

// True when a label under `root` shows exactly `text`.
bool shows(QWidget* root, const QString& text) {
  // Searches all descendants. A label inside a hidden parent counts as not shown, because
  // isVisible() is false for it too.
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisible() && l->text() == text) return true;
  return false;
}

TEST_F(StaffManagementScreenTest, AMemberTappedInTheListIsEditedByHisIdNeverAddedAgain) {
  const QJsonObject asha{{"id", 7}, {"name", "Asha"}, {"role", "Chef"}, {"phone", "984507"}, {"has_access", true},
                         {"salary_amount", 15000}, {"shift_hours", 8}, {"joining_date", "2023-02-30"}};
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{asha}));
  StaffManagementScreen* s = open();
  ASSERT_EQ(cards(s).size(), 1);
  // Finds the card anew for each opening and clicks at a point away from its buttons, which lead
  // to other screens.
  const auto openAsha = [&] {
    QTest::mouseClick(cards(s)[0], Qt::LeftButton, {}, QPoint(200, 10));
    return waitForTop<AddStaffScreen>();
  };
  AddStaffScreen* form = openAsha();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(shows(form, "EDIT STAFF"));
  EXPECT_NE(button(form, "Calculate as"), nullptr);
  // The button must carry the readable wording, not the raw key.
  EXPECT_EQ(button(form, "calculate_as"), nullptr);
  shot("staff-form-edit");

  // Untouched, also where the form shows a stored value its own way (a date
  // that is no day): nothing is sent.
  click(form, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return top<StaffManagementScreen>() != nullptr; }));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/staff/7").isEmpty());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/staff").isEmpty());

  form = openAsha();
  ASSERT_NE(form, nullptr);
  form->findChild<QLineEdit*>("salaryField")->setText("16000");
  QJsonObject raised = asha;
  raised.insert("salary_amount", 16000);
  // The list now holds the raised salary, so a reload after the save agrees with the edit.
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{raised}));
  backend.once("PUT", "/api/staff/7", ScriptedResponse::json(QJsonObject{{"id", 7}}));
  click(form, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return top<StaffManagementScreen>() != nullptr; }));
  EXPECT_EQ(snackText(), "Staff updated successfully");
  ASSERT_EQ(backend.requestsTo("PUT", "/api/staff/7").size(), 1);
  // Compares the entire body, so sending any unchanged field, such as the name or the impossible
  // date, would fail here. Only the salary went from 15000 to 16000.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/staff/7")[0].json().toObject(), (QJsonObject{{"salary_amount", 16000}}));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/staff").isEmpty());
  // Counting earlier could still see the old list; once loading is over, a single card shows that
  // the edit didn't add a second member.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(staffProvider).state().isLoading(); }));
  QApplication::processEvents();
  EXPECT_EQ(cards(s).size(), 1);
}

TEST_F(StaffManagementScreenTest, WhoMayUseTheAppIsAddedWithATypedPasswordNeverAnEmptyOne) {
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
  StaffManagementScreen* s = open();
  // No member is passed, which opens the form for an addition rather than an edit.
  s->openForm(std::nullopt);
  auto* form = waitForTop<AddStaffScreen>();
  EXPECT_TRUE(shows(form, "NEW STAFF"));
  form->findChild<QLineEdit*>("nameField")->setText("Ravi");
  form->findChild<QLineEdit*>("phoneField")->setText("1");
  form->findChild<QLineEdit*>("salaryField")->setText("100");
  click(form, "Save");
  // The access box is left as the form opens it, and in that state a password is required before
  // anything is sent.
  EXPECT_TRUE(form->findChild<QLabel*>("passwordError")->isVisible());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/staff").isEmpty());

  form->findChild<QLineEdit*>("passwordField")->setText("s3cret");
  backend.once("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 3}, {"name", "Ravi"}}));
  click(form, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return top<StaffManagementScreen>() != nullptr; }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/staff").at(0).json().toObject().value("password"), QJsonValue("s3cret"));

  // Without access no password is asked, and none is sent.
  s->openForm(std::nullopt);
  form = waitForTop<AddStaffScreen>();
  form->findChild<QLineEdit*>("nameField")->setText("Meena");
  form->findChild<QLineEdit*>("phoneField")->setText("2");
  form->findChild<QLineEdit*>("salaryField")->setText("100");
  form->findChild<QCheckBox*>("allowAccess")->setChecked(false);
  EXPECT_FALSE(form->findChild<QLineEdit*>("passwordField")->isVisible());
  backend.once("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 4}, {"name", "Meena"}}));
  click(form, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/staff").size() == 2; }));
  // Checks that the key is absent altogether; an empty password in the body would fail too.
  EXPECT_FALSE(backend.requestsTo("POST", "/api/staff").at(1).json().toObject().contains("password"));
}

TEST_F(StaffManagementScreenTest, ARefusedAdditionKeepsTheFormAndSaysWhy) {
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
  StaffManagementScreen* s = open();
  s->openForm(std::nullopt);
  auto* form = waitForTop<AddStaffScreen>();
  form->findChild<QLineEdit*>("nameField")->setText("Ravi");
  form->findChild<QLineEdit*>("phoneField")->setText("1");
  form->findChild<QLineEdit*>("salaryField")->setText("100");
  form->findChild<QLineEdit*>("passwordField")->setText("s3cret");
  backend.once("POST", "/api/staff", ScriptedResponse::json(409, QJsonObject{{"error", "Phone already used"}}));
  click(form, "Save");
  EXPECT_TRUE(test::waitUntil([&] { return snackText() == "Phone already used"; }));
  // Compares pointers: it must be the very form that was filled in, not a new one opened after the
  // refusal, so the typed values are still there for another try.
  EXPECT_EQ(top<AddStaffScreen>(), form);
  EXPECT_EQ(form->findChild<QLineEdit*>("nameField")->text(), "Ravi");
}

}  // namespace
}  // namespace tallimor
