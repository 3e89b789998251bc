// What a newcomer meets at the till with a hand and a keyboard: the keys go
// where the work is (the search after the demo opens, the checkout while a
// message over it closes), the arrows act on the cart as the hint says, and
// a failure says what failed.
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/in_window_dialog.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/home_screen.h"
#include "support/screen_shots.h"
#include "support/till_app_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {
namespace hand_keys {

class HandAndKeyboardTest : public test::TillAppTest {};

TEST_F(HandAndKeyboardTest, AfterTryTheDemoTypingANameSellsIt) {
  start(1366, 800);
  ASSERT_TRUE(test::waitUntil([&] { return focusName() == QLatin1String("GetStarted"); }, 8000));
  for (int i = 0; i < 3; ++i) {
    QWidget* before = nav().top();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return nav().top() != before && focus(); }));
  }
  ASSERT_TRUE(top<AuthSelectionScreen>());
  auto* demo = top<AuthSelectionScreen>()->findChild<QAbstractButton*>(QStringLiteral("TryTheDemo"));
  ASSERT_TRUE(demo);
  QTest::mouseClick(demo, Qt::LeftButton);
  ASSERT_TRUE(waitForHome());
  ASSERT_TRUE(search()->isVisible());
  EXPECT_TRUE(focusIs(search())) << "the keys are with " << focusName().toStdString();
  // No click first: the name goes straight into the search.
  typeAndEnter(QStringLiteral("pine"), 200);
  EXPECT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
}

// A message over the checkout, closed with Enter, leaves the keys in the
// sheet: Tab goes round the sheet, Escape closes it, and only then does the
// till's search have them again.
TEST_F(HandAndKeyboardTest, AMessageOverTheCheckoutGivesTheKeysBackToTheSheet) {
  startSignedIn(1366, 800);
  CartItem line;
  line.id = line.name = QStringLiteral("Pineapple Pastry");
  line.price = 60;
  c().read(cartProvider).addItem(line);
  QCoreApplication::processEvents();
  receiptButton()->setFocus();
  press(Qt::Key_Return, 1000);
  ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
  ReceiptBottomSheet* sheet = checkout();
  ASSERT_TRUE(sheet->modeChip(QStringLiteral("Split Pay")));
  QTest::mouseClick(sheet->modeChip(QStringLiteral("Split Pay")), Qt::LeftButton);
  QLineEdit* part = sheet->findChild<FormField*>(QStringLiteral("SplitCash"))->lineEdit();
  part->setFocus();
  type(QStringLiteral("10"), 200);
  press(Qt::Key_Return, 200);
  InWindowDialog* refusal = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    refusal = app->findChild<InWindowDialog*>(QStringLiteral("CheckoutRefusal"));
    return refusal && refusal->isVisible();
  }));
  EXPECT_EQ(refusal->windowTitle(), QStringLiteral("Insufficient Amount"));
  press(Qt::Key_Return, 200);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* d = app->findChild<InWindowDialog*>(QStringLiteral("CheckoutRefusal"));
    return !d || !d->isVisible();
  }));
  test::waitUntil([] { return false; }, 100);  // whatever hands the focus on a turn later
  EXPECT_EQ(focus(), part) << "the keys are with " << focusName().toStdString();
  for (int i = 0; i < 30; ++i) {
    press(Qt::Key_Tab, 10);
    ASSERT_TRUE(focus() && sheet->isAncestorOf(focus())) << "Tab " << i << " left for " << focusName().toStdString();
  }
  press(Qt::Key_Escape, 10);
  EXPECT_TRUE(test::waitUntil([&] { return checkout() == nullptr; }));
  EXPECT_TRUE(focusIs(search()));
}

// The hint under the search says "up/down one more/less": with nothing typed
// the arrows act on the cart's last line.
TEST_F(HandAndKeyboardTest, TheArrowsAddAndTakeOneOfTheLastLineWithNothingTyped) {
  startSignedIn(1366, 800);
  search()->setFocus();
  typeAndEnter(QStringLiteral("pine"), 200);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
  ASSERT_TRUE(search()->text().isEmpty());
  ASSERT_EQ(focus(), search());
  press(Qt::Key_Up, 300);
  EXPECT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 2; }));
  // With two lines, the one just added is the one changed, not the first sold.
  clock->advanceMs(1000);
  typeAndEnter(kScanCode, 15);
  ASSERT_EQ(quantityOf(QStringLiteral("Rose Milk")), 1);
  clock->advanceMs(1000);
  if (focus() != search()) search()->setFocus();
  press(Qt::Key_Up, 300);
  EXPECT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Rose Milk")) == 2; }));
  press(Qt::Key_Down, 300);
  press(Qt::Key_Down, 300);
  EXPECT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Rose Milk")) == 0; })) << "down at one removes the line";
  EXPECT_EQ(quantityOf(QStringLiteral("Pineapple Pastry")), 2);
  // Typed text still leads: the arrows act on what the search highlights.
  c().read(cartProvider).clearCart();
  press(Qt::Key_Down, 300);
  test::waitUntil([] { return false; }, 100);
  EXPECT_TRUE(cart().isEmpty()) << "an empty cart has no last line";
}

}  // namespace hand_keys
}  // namespace
}  // namespace tallimor
