/*
 * Opens the accountant PIN dialog over the navigator and checks what the task from
 * showAccountantPinDialog answers. Where a PIN is set, a test starts the task, picks the widget up
 * with shown(), types and clicks through QTest, and awaits the task last, because it cannot finish
 * before the dialog is answered. The PIN is held by permissionsProvider and has to be set before
 * the dialog is asked for. A dialog must be gone before the next one opens, since shown() takes
 * whichever PinDialog it finds under the navigator.
 */
#include "core/providers/permissions_provider.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/receipts/widgets/pin_dialogs.h"

#include <QLineEdit>

namespace tallimor {
namespace {

class AccountantPinDialogTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  // Polls for up to two seconds, so the event loop can run and bring the dialog up. The result is
  // null when none was found, which callers assert on before using it.
  PinDialog* shown() {
    PinDialog* d = nullptr;
    test::waitUntil([&] { return (d = nav->findChild<PinDialog*>()) && d->isVisible(); }, 2000);
    return d;
  }
  // Clears first, so the entry is exactly the given text; an empty text leaves the field blank.
  static void type(PinDialog* d, const QString& text) {
    d->field()->lineEdit()->clear();
    QTest::keyClicks(d->field()->lineEdit(), text);
  }
};

TEST_F(AccountantPinDialogTest, NoPinSetAuthorisesWithoutAsking) {
  EXPECT_TRUE(test::runTask(showAccountantPinDialog(nav->top(), *ref)));
  EXPECT_FALSE(nav->findChild<PinDialog*>());
}

// "Invalid PIN" goes as soon as the person types again, so it never stands
// under a PIN that has not been tried yet; a note from elsewhere stays.
TEST_F(AccountantPinDialogTest, TypingAgainTakesTheWrongPinNoteAway) {
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  auto task = showAccountantPinDialog(nav->top(), *ref);
  PinDialog* d = shown();
  ASSERT_TRUE(d);
  type(d, "9999");
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(snackText(), "Invalid PIN");
  // Leaves "999" in the field: one edit is enough to drop the note, without a new attempt.
  QTest::keyClick(d->field()->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(SnackBar::current(nav), nullptr);

  SnackBar::show(nav, "Printer ready", SnackBar::Kind::Info, 60000);
  QTest::keyClicks(d->field()->lineEdit(), "1");
  EXPECT_EQ(snackText(), "Printer ready");
  SnackBar::hideCurrent(nav);
  type(d, "1234");
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(test::runTask(std::move(task)));
  test::waitUntil([&] { return !nav->findChild<PinDialog*>(); }, 2000);
}

TEST_F(AccountantPinDialogTest, OnlyTheExactPinAuthorises) {
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  enum class Way { Enter, Button, Cancel, Escape };
  const struct {
    QStringList wrong;  // tried first, each refused with the dialog kept open
    QString last;
    Way way;
    bool answer;
  } cases[] = {
      {{}, "1234", Way::Enter, true},
      {{"9999", " 1234", "1234 ", ""}, "1234", Way::Button, true},
      {{}, "1234", Way::Cancel, false},
      {{"12"}, "", Way::Escape, false},
      {{}, "1234", Way::Enter, true},  // asked again after a success
  };
  for (const auto& c : cases) {
    auto task = showAccountantPinDialog(nav->top(), *ref);
    PinDialog* d = shown();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Accountant Authorization");
    EXPECT_TRUE(d->field()->textHidden());
    for (const QString& w : c.wrong) {
      // Takes the last refusal's note down, so the text read below belongs to this attempt.
      SnackBar::hideCurrent(nav);
      type(d, w);
      QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
      EXPECT_EQ(snackText(), "Invalid PIN");
      EXPECT_TRUE(d->isVisible());
      // The refused entry stays as typed, blanks included: " 1234" is neither trimmed nor
      // accepted.
      EXPECT_EQ(d->entry(), w);
    }
    type(d, c.last);
    switch (c.way) {
      case Way::Enter: QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return); break;
      case Way::Button: QTest::mouseClick(d->confirmButton(), Qt::LeftButton); break;
      case Way::Cancel: QTest::mouseClick(d->cancelButton(), Qt::LeftButton); break;
      case Way::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
    }
    // Cancelling answers false even with the right PIN typed, so the PIN counts only once it is
    // confirmed.
    EXPECT_EQ(test::runTask(std::move(task)), c.answer);
    test::waitUntil([&] { return !nav->findChild<PinDialog*>(); }, 2000);
  }
}

}  // namespace
}  // namespace tallimor
