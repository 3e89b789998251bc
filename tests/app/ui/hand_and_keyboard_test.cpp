// What a newcomer meets at the till with a hand and a keyboard: the keys go
// where the work is (the search after the demo opens, the checkout while a
// message over it closes), the arrows act on the cart as the hint says, and
// a failure says what failed.
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/in_window_dialog.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/bills_table_model.h"
#include "features/customers/screens/customers_screen.h"
#include "features/customers/screens/customers_table_model.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "features/wallet/screens/wallet_holders_model.h"
#include "features/wallet/screens/wallet_screen.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/home_screen.h"
#include "support/screen_shots.h"
#include "support/till_app_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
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

// The lists off the till are worked by keys as by the pointer: Tab reaches
// the list, the arrows choose a row and, in it, a cell (a drawn button is a
// cell too), and Enter does what a click on that cell does. Each screen opens
// afresh for each try; what the try leaves on show (the screen on top, the
// dialogs, the tab chosen) must be the click's, and more than the list alone.
TEST_F(HandAndKeyboardTest, EachListOffTheTillIsWorkedByKeysAsByClicks) {
  // The demo shop keeps no customers of its own.
  for (int i = 0; i < 3; ++i)
    DemoDatabase::insert(QStringLiteral("customers"),
                         QJsonObject{{"full_name", QStringLiteral("Meera %1").arg(i)},
                                     {"mobile_number", QStringLiteral("900000001%1").arg(i)},
                                     {"loyalty_points", 120 + i}, {"created_at", "2026-12-01T10:00:00"}});
  startSignedIn(1366, 800);
  struct List {
    const char* screen;
    std::function<QWidget*(Navigator&)> build;
    std::function<QTableView*(QWidget*)> table;
    QList<int> columns;  // the row's main cell, then its drawn buttons tried
  };
  auto named = [](const char* name) {
    return [name](QWidget* s) { return s->findChild<QTableView*>(QString::fromLatin1(name)); };
  };
  const List lists[] = {
      {"BillsScreen", [&](Navigator& n) { return new BillsScreen(c(), n); },
       [](QWidget* s) { return s->findChild<QTableView*>(); }, {BillsTableModel::Customer, BillsTableModel::Actions}},
      {"CustomersScreen", [&](Navigator& n) { return new CustomersScreen(c(), n); }, named("AllCustomersTable"),
       {CustomersTableModel::Name, CustomersTableModel::Edit, CustomersTableModel::Delete}},
      {"LoyaltyScreen", [&](Navigator& n) { return new LoyaltyScreen(c(), n); },
       [](QWidget* s) {
         auto* loyalty = static_cast<LoyaltyScreen*>(s);
         loyalty->tabs()->setCurrentIndex(1);
         return loyalty->customerTable() ? loyalty->customerTable()->table() : nullptr;
       },
       {1}},
      {"WalletScreen", [&](Navigator& n) { return new WalletScreen(c(), n); }, named("walletTable"),
       {WalletHoldersModel::Name, WalletHoldersModel::Qr, WalletHoldersModel::Refill}},
  };
  // What a person sees besides the list.
  auto onShow = [&] {
    QStringList out{QString::fromLatin1(nav().top()->metaObject()->className())};
    for (auto* d : app->findChildren<InWindowDialog*>())
      if (d->isVisible()) out << QStringLiteral("dialog ") + d->windowTitle();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != app.get()) out << QStringLiteral("window ") + w->windowTitle();
    for (auto* t : nav().top()->findChildren<QTabWidget*>())
      if (t->isVisible()) out << QStringLiteral("tab %1").arg(t->currentIndex());
    return out.join(QLatin1String(" | "));
  };
  auto closeAll = [&] {
    for (auto* d : app->findChildren<InWindowDialog*>()) d->close();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != app.get()) w->close();
    nav().popToRoot();
    // A bill loaded for editing leaves the next try a cart to replace.
    c().read(cartProvider).clearCart();
    test::waitUntil([] { return false; }, 50);
  };
  for (const List& list : lists) {
    for (int column : list.columns) {
      SCOPED_TRACE(QStringLiteral("%1, column %2").arg(QLatin1String(list.screen)).arg(column).toStdString());
      QString shown[2];
      for (bool keyed : {false, true}) {
        nav().push(list.build);
        QWidget* screen = nav().top();
        QTableView* table = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
          table = list.table(screen);
          return table && table->isVisible() && table->model()->rowCount() > 0;
        }, 5000));
        test::waitUntil([] { return false; }, 100);
        const QModelIndex cell = table->model()->index(0, column);
        const QString before = onShow();
        if (keyed) {
          for (int i = 0; i < 100 && focus() != table; ++i) press(Qt::Key_Tab, 10);
          for (int i = 0; i < 30 && focus() == table && table->currentIndex() != cell; ++i) {
            const QModelIndex at = table->currentIndex();
            press(!at.isValid() || at.row() < cell.row() ? Qt::Key_Down
                  : at.row() > cell.row()               ? Qt::Key_Up
                  : at.column() < column                ? Qt::Key_Right
                                                        : Qt::Key_Left, 10);
          }
          if (focus() != table || table->currentIndex() != cell) {
            ADD_FAILURE() << (focus() != table ? "Tab never reached the list; the keys are with "
                                               : "the arrows never reached the cell; the keys are with ")
                          << focusName().toStdString();
            closeAll();
            break;
          }
          // The chosen cell is ringed, so a person sees where Enter lands.
          const QRect at = table->visualRect(cell);
          const QPoint edge = table->viewport()->mapTo(table, QPoint(at.left() + 1, at.center().y()));
          const QColor ring = table->grab().toImage().pixelColor(edge);
          EXPECT_TRUE(ring.blue() > 150 && ring.red() < 60) << ring.name().toStdString();
          press(Qt::Key_Return, 10);
        } else {
          table->scrollTo(cell);
          QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        }
        EXPECT_TRUE(test::waitUntil([&] { return onShow() != before; }, 3000))
            << (keyed ? "Enter" : "a click") << " did nothing: " << before.toStdString();
        test::waitUntil([] { return false; }, 100);
        shown[keyed] = onShow();
        closeAll();
      }
      if (!shown[1].isEmpty()) EXPECT_EQ(shown[1], shown[0]);
    }
  }
}

}  // namespace hand_keys
}  // namespace
}  // namespace tallimor
