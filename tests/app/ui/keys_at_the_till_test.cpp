// A newcomer's first day at the till, run by keys only: the first-run screens,
// the demo shop, names typed at a person's and at a fast typist's pace, a
// barcode scanner, Tab through the till, the checkout, the bill and back.
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/routes.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/splash_screen.h"
#include "features/bills/dialogs/day_close_dialogs.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/widgets/pin_dialogs.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/language_selection_screen.h"
#include "features/settings/screens/shop_admin_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/home_screen.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"
#include "support/till_app_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {
namespace keys_till {

// Drives the whole till through key presses and checks after each step where the focus went and
// what the cart, the snack bar and the checkout show. One long walk goes from the first-run
// screens through sign-in, a sale, the checkout and the printed bill, and is run at two window
// sizes. A table of short cases then covers single behaviours on one signed-in till. Keys go to
// whatever has the focus, so the steps wait for the expected screen or widget before pressing on.
// The pause given with the typing matters: 200 stands for a person, 40 for a fast typist and 15
// for a scanner.
class KeysAtTheTillTest : public test::TillAppTest {
 protected:
  void walk(int width, int height);
};

// The steps build on each other: the cart filled by the names and the scan is the one tabbed
// through, paid and billed later. A failed ASSERT returns from here at once, so later steps never
// run on a screen that did not come up. The width goes into each picture's name, which keeps the
// two runs from overwriting each other's shots.
void KeysAtTheTillTest::walk(int width, int height) {
  start(width, height);
  // Splash: Enter presses "Get Started" once it shows.
  ASSERT_TRUE(test::waitUntil([&] { return focusName() == QLatin1String("GetStarted"); }, 8000));
  press(Qt::Key_Return);
  // Waiting for the screen alone would not do: the next Enter works only once that screen's main
  // button holds the focus.
  ASSERT_TRUE(test::waitUntil([&] { return top<CountrySelectionScreen>() && focus() == top<CountrySelectionScreen>()->mainButton(); }));
  press(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return top<LanguageSelectionScreen>() && focus() == top<LanguageSelectionScreen>()->mainButton(); }));
  press(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return top<AuthSelectionScreen>() && focusName() == QLatin1String("SignInWithEmail"); }));
  press(Qt::Key_Return);
  // Sign-in opens on the identifier; its Enter goes on to the password.
  ASSERT_TRUE(test::waitUntil([&] { return top<LoginScreen>() && qobject_cast<QLineEdit*>(focus()); }));
  // Taken from the focus rather than looked up by name, so the echo mode is what tells the
  // identifier field from the password field.
  QLineEdit* identifier = qobject_cast<QLineEdit*>(focus());
  EXPECT_NE(identifier->echoMode(), QLineEdit::Password);
  typeAndEnter(QStringLiteral("quib"), 200);
  // Read again straight after the Enter, without a wait, so the move to the next field has to be
  // done by the time typeAndEnter returns.
  auto* password = qobject_cast<QLineEdit*>(focus());
  ASSERT_TRUE(password);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  typeAndEnter(QStringLiteral("quib"), 200);
  ASSERT_TRUE(waitForHome());
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
  ASSERT_TRUE(search()->isVisible()) << "the combined till shows the search at this width";
  auto* hint = home().findChild<QLabel*>(QStringLiteral("SearchKeysHint"));
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), kSearchKeysHint);

  // Tab from nowhere jumps into the search.
  home().setFocus();
  press(Qt::Key_Tab, 1000);
  ASSERT_TRUE(focusIs(search()));

  // A name and Enter adds the one item it names, typed slowly or fast.
  for (const qint64 gap : {200, 40}) {
    SCOPED_TRACE(gap);
    // Each pace starts from an empty cart, so a quantity of 1 is this pass's own add and not what
    // the pass before left.
    c().read(cartProvider).clearCart();
    // A full second on the test clock, far more than the 200 or 40 between letters, sets this name
    // apart from the keys before it.
    clock->advanceMs(1000);
    // Tab is pressed only when the search lacks the focus; from the search itself it would move on
    // to the results.
    if (focus() != search()) press(Qt::Key_Tab, 10);
    typeAndEnter(QStringLiteral("pine"), gap);
    EXPECT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
    EXPECT_FALSE(snack().startsWith(QStringLiteral("Barcode not found")));
    // The Enter that adds the item also empties the field, ready for the next name, and goes no
    // further: no checkout opens although the cart now has a line.
    EXPECT_EQ(search()->text(), QString());
    EXPECT_EQ(checkout(), nullptr);
  }
  test::saveShot(*app, QStringLiteral("keys-home-after-names-") + QString::number(width));

  // A scanner's burst still adds its product, and its Enter opens nothing.
  clock->advanceMs(1000);
  if (focus() != search()) press(Qt::Key_Tab, 10);
  typeAndEnter(kScanCode, 15);
  // No wait here, unlike after the names: the scanned product must be in the cart once the burst's
  // Enter has been handled.
  EXPECT_EQ(quantityOf(QStringLiteral("Rose Milk")), 1);
  EXPECT_EQ(snack(), QStringLiteral("Rose Milk added to cart!"));
  EXPECT_EQ(checkout(), nullptr);

  // Tab goes on along the till and Shift+Tab back; from anywhere else Tab jumps in.
  clock->advanceMs(1000);
  home().setFocus();
  press(Qt::Key_Tab, 10);
  ASSERT_TRUE(focusIs(search()));
  press(Qt::Key_Tab, 10);
  // From here the expected order is search, results, first quantity box, Receipt. The cart holds
  // the pastry and the Rose Milk by now, so there is a quantity box to stop at.
  EXPECT_EQ(focus(), results());
  press(Qt::Key_Tab, 10);
  EXPECT_EQ(focus(), firstQuantityBox());
  press(Qt::Key_Tab, 10);
  EXPECT_EQ(focus(), receiptButton());
  shiftTab();
  EXPECT_EQ(focus(), firstQuantityBox());
  shiftTab();
  EXPECT_EQ(focus(), results());
  shiftTab();
  EXPECT_EQ(focus(), search());
  shiftTab();
  // One step back from the search wraps round to Receipt. This is an ASSERT because the Enter that
  // follows must land on that button.
  ASSERT_EQ(focus(), receiptButton());
  test::saveShot(*app, QStringLiteral("keys-receipt-focused-") + QString::number(width));

  // Enter on Receipt: the checkout; Tab reaches the payment chips.
  press(Qt::Key_Return, 1000);
  ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
  ReceiptBottomSheet* sheet = checkout();
  QAbstractButton* chip = nullptr;
  // The limit of 40 turns a chip that Tab cannot reach into a failed check below instead of an
  // endless loop.
  for (int i = 0; i < 40 && !chip; ++i) {
    press(Qt::Key_Tab, 10);
    auto* b = qobject_cast<QAbstractButton*>(focus());
    // The payment chips share one object name, so the text is needed to pick out Cash.
    if (b && b->objectName() == QLatin1String("ModeChip") && b->text() == QLatin1String("Cash")) chip = b;
  }
  ASSERT_TRUE(chip) << "the payment chips are on the Tab chain";
  test::saveShot(*sheet, QStringLiteral("keys-checkout-cash-chip-focused-") + QString::number(width));
  // Enter on an unchosen chip chooses it, while Enter on the chosen one completes the sale. If
  // Cash is chosen already, this press is skipped, or the checkout would complete before the check
  // below.
  if (!chip->isChecked()) press(Qt::Key_Return, 10);
  EXPECT_TRUE(chip->isChecked());
  press(Qt::Key_Return, 10);  // on the chosen chip: the checkout completes

  // The bill: Enter prints, Escape leaves it for the till and its search.
  ASSERT_TRUE(test::waitUntil([&] { return top<ReceiptScreen>() != nullptr; }, 10000));
  ReceiptScreen* bill = top<ReceiptScreen>();
  EXPECT_TRUE(cart().isEmpty());
  // Either the bill itself or something inside it may hold the focus; both let the bill receive
  // Enter and Escape.
  ASSERT_TRUE(test::waitUntil([&] { return focus() && (focus() == bill || bill->isAncestorOf(focus())); }, 5000))
      << "the bill has the keys, not " << focusName().toStdString();
  // The spy is set up before Enter, so a print that finishes within the key press is still
  // counted.
  QSignalSpy printed(bill, &ReceiptScreen::printFinished);
  press(Qt::Key_Return, 10);
  EXPECT_TRUE(test::waitUntil([&] { return printed.count() > 0; }, 5000));
  // Printing must leave the bill open, otherwise the Escape below would go to another screen.
  ASSERT_EQ(top<ReceiptScreen>(), bill);
  test::saveShot(*app, QStringLiteral("keys-bill-printed-") + QString::number(width));
  press(Qt::Key_Escape, 10);
  ASSERT_TRUE(waitForHome());
  EXPECT_TRUE(focusIs(search()));
}

TEST_F(KeysAtTheTillTest, KeysOnlyFirstDayAt1366x800) { walk(1366, 800); }
TEST_F(KeysAtTheTillTest, KeysOnlyFirstDayAt1024x700) { walk(1024, 700); }

// Each fault of the keys at the till and of the guards, one row each, on one
// signed-in till put back to rest between rows.
TEST_F(KeysAtTheTillTest, CasesOfTheKeysAndGuards) {
  startSignedIn(1366, 800);
  ASSERT_TRUE(search()->isVisible());
  // Puts the line straight into the cart, so cases about focus or the checkout do not depend on
  // the search. Running the events lets the till take up the new line before the case goes on.
  const auto addPastry = [&] {
    CartItem line;
    line.id = line.name = QStringLiteral("Pineapple Pastry");
    line.price = 60;
    c().read(cartProvider).addItem(line);
    QCoreApplication::processEvents();
  };
  // The first two texts only label a failure. A failed ASSERT inside run leaves that one lambda,
  // so the remaining cases still get their turn.
  struct Case {
    const char* item;
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"6", "a name typed fast into the search is no barcode: Enter adds its one match", [&] {
         press(Qt::Key_Tab, 10);
         typeAndEnter(QStringLiteral("pine"), 40);
         EXPECT_EQ(quantityOf(QStringLiteral("Pineapple Pastry")), 1);
         EXPECT_EQ(snack().indexOf(QStringLiteral("Barcode not found")), -1) << snack().toStdString();
       }},
      {"6", "several matches stay on show: nothing added, no checkout, no error", [&] {
         addPastry();
         press(Qt::Key_Tab, 10);
         typeAndEnter(QStringLiteral("a"), 200);
         // The one line is the pastry added above. With something in the cart to pay for, an Enter
         // that slipped through to the checkout would show.
         EXPECT_EQ(cart().size(), 1);
         EXPECT_EQ(search()->text(), QStringLiteral("a"));
         EXPECT_EQ(checkout(), nullptr);
         EXPECT_EQ(snack(), QString());
       }},
      {"6", "a search nothing matches is the only error", [&] {
         press(Qt::Key_Tab, 10);
         typeAndEnter(QStringLiteral("zzq"), 40);
         EXPECT_EQ(snack(), QStringLiteral("Barcode not found: zzq"));
         EXPECT_TRUE(cart().isEmpty());
       }},
      {"6", "a scanner's burst into the search still adds its product", [&] {
         press(Qt::Key_Tab, 10);
         typeAndEnter(kScanCode, 15);
         EXPECT_EQ(quantityOf(QStringLiteral("Rose Milk")), 1);
         EXPECT_EQ(checkout(), nullptr);
       }},
      {"6", "Delete at the end of the search removes the highlighted item's line", [&] {
         addPastry();
         press(Qt::Key_Tab, 10);
         type(QStringLiteral("pine"), 200);
         // Delete acts on the highlighted item, so the first result (index 0) has to be
         // highlighted before the key is pressed.
         test::waitUntil([&] { return c().read(itemSelectedIndexProvider).state() == 0; });
         press(Qt::Key_Delete, 200);
         EXPECT_TRUE(test::waitUntil([&] { return cart().isEmpty(); }));
         // The cursor stands at the end of the text, where Delete has no letter to take, so the
         // word stays while the cart line goes.
         EXPECT_EQ(search()->text(), QStringLiteral("pine"));
       }},
      {"7", "Tab in the search moves on to the results instead of refocusing it", [&] {
         press(Qt::Key_Tab, 10);
         ASSERT_EQ(focus(), search());
         press(Qt::Key_Tab, 10);
         EXPECT_EQ(focus(), results());
       }},
      {"7", "Shift+Tab from the search goes back to Receipt", [&] {
         addPastry();
         press(Qt::Key_Tab, 10);
         shiftTab();
         EXPECT_EQ(focus(), receiptButton());
       }},
      {"7", "in the checkout Tab and Shift+Tab go round the sheet only, and home's keys stay quiet", [&] {
         addPastry();
         receiptButton()->setFocus();
         press(Qt::Key_Return, 10);
         ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
         ReceiptBottomSheet* sheet = checkout();
         // Both directions are checked after every single step, so a failure names the exact press
         // at which the focus left the sheet.
         for (const bool back : {false, true}) {
           for (int i = 0; i < 30; ++i) {
             back ? shiftTab() : press(Qt::Key_Tab, 10);
             ASSERT_TRUE(focus() && sheet->isAncestorOf(focus())) << (back ? "Shift+Tab " : "Tab ") << i << " left for "
                                                                    << focusName().toStdString();
           }
         }
         // On a chip, undo and Delete are not the sheet's: the till beneath must not take them.
         QWidget* chip = sheet->findChild<QWidget*>(QStringLiteral("ModeChip"));
         ASSERT_TRUE(chip);
         chip->setFocus();
         press(Qt::Key_Z, 10, Qt::ControlModifier);
         press(Qt::Key_Delete, 10);
         // An undo or a Delete taken by the till beneath would have changed this line; a quantity
         // of 1 shows that neither got through.
         EXPECT_EQ(quantityOf(QStringLiteral("Pineapple Pastry")), 1);
         EXPECT_EQ(checkout(), sheet);
       }},
      {"8", "Enter presses the focused button (the sign-in choice)", [&] {
         nav().push(routes::authSelection(c()));
         ASSERT_TRUE(test::waitUntil([&] { return focusName() == QLatin1String("SignInWithEmail"); }));
         press(Qt::Key_Return);
         EXPECT_TRUE(test::waitUntil([&] { return top<LoginScreen>() != nullptr; }));
         // Takes away both the sign-in choice and the login screen opened from it, so the next
         // case starts from home.
         nav().popToRoot();
         ASSERT_TRUE(waitForHome());
       }},
      {"9", "Escape closes the calculator and the search has the keys", [&] {
         c().read(calculatorVisibilityProvider).setState(true);
         QCoreApplication::processEvents();
         press(Qt::Key_Escape, 10);
         EXPECT_FALSE(c().read(calculatorVisibilityProvider).state());
         EXPECT_TRUE(focusIs(search()));
       }},
      {"9", "Escape closes the checkout sheet and the search has the keys", [&] {
         addPastry();
         receiptButton()->setFocus();
         press(Qt::Key_Return, 10);
         ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
         press(Qt::Key_Escape, 10);
         EXPECT_TRUE(test::waitUntil([&] { return checkout() == nullptr; }));
         EXPECT_TRUE(focusIs(search()));
       }},
      {"10", "Enter in a quantity box is the box's: no cake warning, no checkout", [&] {
         CartItem cake;
         cake.id = cake.name = QStringLiteral("Chocolate Truffle");
         cake.price = 500;
         // The writing on the cake is what the warning is about, so an Enter that leaked to the
         // till would bring up the warning or the checkout.
         cake.customText = QStringLiteral("Happy Birthday");
         c().read(cartProvider).addItem(cake);
         QCoreApplication::processEvents();
         QLineEdit* box = firstQuantityBox();
         ASSERT_TRUE(box);
         box->setFocus();
         // With the old 1 selected, typing 3 replaces it; otherwise the digits would join into 13
         // or 31.
         box->selectAll();
         press(Qt::Key_3, 200);
         press(Qt::Key_Return, 200);
         // The condition is never true, so this is a plain pause that gives a late warning or
         // sheet time to appear before its absence is checked.
         test::waitUntil([] { return false; }, 100);
         EXPECT_EQ(quantityOf(QStringLiteral("Chocolate Truffle")), 3);
         EXPECT_EQ(snack().indexOf(QStringLiteral("Please review cake writing text")), -1) << snack().toStdString();
         EXPECT_EQ(checkout(), nullptr);
         EXPECT_EQ(focus(), counter()) << "the counter has the keys again";
       }},
      {"11", "admin password set, no accountant PIN: the guarded actions ask the admin password", [&] {
         // Only the admin password is set at first; the accountant PIN comes after the loop,
         // because it changes which secret is asked for.
         test::runTask(c().read(permissionsProvider).setAdminPin(QStringLiteral("shop-9")));
         for (const bool closing : {false, true}) {
           SCOPED_TRACE(closing ? "closing a day short" : "a finished bill");
           // The task is only started here and its result collected further down, since the dialog
           // has to stay open while the test types into it.
           auto task = closing ? askAccountantPinToClose(&home(), c()) : showAccountantPinDialog(&home(), c());
           PinDialog* d = nullptr;
           ASSERT_TRUE(test::waitUntil([&] { return (d = app->findChild<PinDialog*>()) && d->isVisible(); }));
           EXPECT_EQ(d->windowTitle(), QStringLiteral("Admin Authorization"));
           QTest::keyClicks(d->field()->lineEdit(), QStringLiteral("0000"));
           QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return);
           EXPECT_TRUE(d->isVisible()) << "any entry no longer passes";
           // Without clearing, the right password could be typed after the refused digits, as
           // 0000shop-9.
           d->field()->lineEdit()->clear();
           QTest::keyClicks(d->field()->lineEdit(), QStringLiteral("shop-9"));
           QTest::keyClick(d->field()->lineEdit(), Qt::Key_Return);
           EXPECT_TRUE(test::runTask(std::move(task)));
           // The old dialog must be gone before the second pass, or the search for a PinDialog
           // could find it instead of the new one.
           test::waitUntil([&] { return !app->findChild<PinDialog*>(); });
         }
         // Once the accountant PIN is set, it is that PIN, not the admin password.
         test::runTask(c().read(permissionsProvider).setAccountantPin(QStringLiteral("2468")));
         EXPECT_EQ(c().read(permissionsProvider).verifyAccountantPin(QStringLiteral("shop-9")).outcome,
                   PinOutcome::Rejected);
         EXPECT_EQ(c().read(permissionsProvider).verifyAccountantPin(QStringLiteral("2468")).outcome,
                   PinOutcome::Accepted);
       }},
      {"11", "Shop Admin says what each secret guards", [&] {
         // Built on the stack and never pushed on the navigator: only its label texts are read,
         // and it goes away when the case ends.
         ShopAdminScreen admin(c(), nav());
         auto* adminNote = admin.findChild<QLabel*>(QStringLiteral("AdminGuardNote"));
         auto* accountantNote = admin.findChild<QLabel*>(QStringLiteral("AccountantGuardNote"));
         ASSERT_TRUE(adminNote && accountantNote);
         EXPECT_TRUE(adminNote->text().contains(QStringLiteral("Roles & Permissions")));
         EXPECT_TRUE(accountantNote->text().contains(QStringLiteral("deleting")));
         // The accountant's note has to name the Admin Password too, in line with the case above,
         // where that password is asked for while no accountant PIN is set.
         EXPECT_TRUE(accountantNote->text().contains(QStringLiteral("Admin Password")));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.item) + ": " + k.what);
    // Done before each case rather than after it, so a case that stopped halfway does not hand its
    // open sheet or filled cart to the next.
    settle();
    k.run();
  }
}

}  // namespace keys_till
}  // namespace
}  // namespace tallimor
