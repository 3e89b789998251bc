// A newcomer who picks French on the first run: every screen from sign-in to
// the printed bill speaks French, a product keeps its own name, and the sale
// goes through as it does in English.
#include "core/providers/language_provider.h"
#include "core/widgets/app_button.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/form_field.h"
#include "core/widgets/shown_texts.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/bills/screens/bills_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/language_selection_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/till_app_test.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace tallimor {
namespace {

// Both tests drive the running app through its widgets and compare the texts found there. The
// first walks one sale in order, waiting for the screen that the last click opened before it
// touches anything on it; the second stores the language up front and moves between screens
// through the providers and the navigator. Texts that have just changed are read after a paint().
// The two share kFrench, the value kept in the preferences, which differs from the "Français"
// shown on the tile.
const QString kFrench = QStringLiteral("Française");

class FrenchTillTest : public test::TillAppTest {
 protected:
  // Lets what changed paint, so the texts read are the ones on screen.
  void paint() {
    // The predicate below stays false, so the wait runs to its timeout and its result is ignored.
    app->repaint();
    test::waitUntil([] { return false; }, 30);
  }
  // Searches the whole tree under root by object name and type, and gives null when nothing
  // matches, so callers assert the result before using it.
  template <typename W>
  W* child(QWidget* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
  }
};

TEST_F(FrenchTillTest, FirstRunInFrenchFromSignInToThePrintedBill) {
  start(1366, 800);
  // Return goes to whatever has focus, so the key must wait until the button holds it.
  ASSERT_TRUE(test::waitUntil([&] { return focusName() == QLatin1String("GetStarted"); }, 8000));
  press(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return top<CountrySelectionScreen>() != nullptr; }));
  // Being the top screen and having focus on its button are separate conditions; Return pressed
  // between the two could go elsewhere.
  ASSERT_TRUE(test::waitUntil([&] { return focus() == top<CountrySelectionScreen>()->mainButton(); }));
  press(Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return top<LanguageSelectionScreen>() != nullptr; }));

  // The French tile reads as the language is named; the stored key stays.
  LanguageSelectionScreen* languages = top<LanguageSelectionScreen>();
  // Stays null unless a label reads exactly "Français"; the tile to click is that label's parent
  // widget.
  QWidget* frenchTile = nullptr;
  for (auto* l : languages->findChildren<QLabel*>(QStringLiteral("LanguageNative"))) {
    EXPECT_NE(l->text(), QStringLiteral("FRANÇAISE"));
    if (l->text() == QStringLiteral("Français")) frenchTile = l->parentWidget();
  }
  ASSERT_TRUE(frenchTile) << "no tile reads \"Français\"";
  for (auto* l : frenchTile->findChildren<QLabel*>()) EXPECT_NE(l->text(), kFrench);
  QTest::mouseClick(qobject_cast<QAbstractButton*>(frenchTile), Qt::LeftButton);
  // The click on the tile alone stores the language, before the main button is pressed, and the
  // same screen must already show its button in French.
  EXPECT_EQ(prefs().getString(LanguageNotifier::kKey).value_or(QString()), kFrench);
  paint();
  EXPECT_EQ(languages->mainButton()->text(), QStringLiteral("Continuer"));
  test::saveShot(*app, QStringLiteral("fr-language-chosen"));
  QTest::mouseClick(languages->mainButton(), Qt::LeftButton);

  ASSERT_TRUE(test::waitUntil([&] { return top<AuthSelectionScreen>() != nullptr; }));
  paint();
  auto* withEmail = child<QAbstractButton>(top<AuthSelectionScreen>(), "SignInWithEmail");
  ASSERT_TRUE(withEmail);
  EXPECT_EQ(withEmail->text(), QStringLiteral("Se connecter par e-mail"));
  // The helper returns a list of texts, so equality with an empty list means it found nothing left
  // over.
  EXPECT_EQ(test::englishLeft(top<AuthSelectionScreen>()), QStringList());
  test::saveShot(*app, QStringLiteral("fr-sign-in-choice"));
  QTest::mouseClick(withEmail, Qt::LeftButton);

  ASSERT_TRUE(test::waitUntil([&] { return top<LoginScreen>() != nullptr; }));
  LoginScreen* login = top<LoginScreen>();
  paint();
  EXPECT_EQ(login->signInButton()->text(), QStringLiteral("Connexion"));
  EXPECT_EQ(test::englishLeft(login), QStringList());
  // An empty sign-in is refused in French.
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);
  // Both fields were still empty at that click. Painting first puts whatever the refusal displays
  // among the texts checked next.
  paint();
  EXPECT_EQ(test::englishLeft(login), QStringList());
  test::saveShot(*app, QStringLiteral("fr-sign-in-refused"));
  // The refused attempt must leave this same screen open, since login is used again here.
  QTest::keyClicks(login->identifierField()->lineEdit(), QStringLiteral("quib"));
  QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("quib"));
  QTest::mouseClick(login->signInButton(), Qt::LeftButton);

  // The till: its own words in French, the product under its own name.
  ASSERT_TRUE(waitForHome());
  paint();
  QStringList tabs;
  // The text after the last line break is the label: "icon\nCaisse" gives "Caisse". Hidden items
  // are skipped.
  for (auto* b : home().findChildren<QAbstractButton*>(QStringLiteral("BottomNavItem")))
    if (b->isVisible()) tabs << b->text().section(QLatin1Char('\n'), -1);  // under its icon
  // Checks membership only, so the order of the tabs does not matter and further tabs would pass.
  for (const char* tab : {"Caisse", "Articles", "Rapports", "Plus"})
    EXPECT_TRUE(tabs.contains(QString::fromUtf8(tab))) << tab << " in " << tabs.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(search()->placeholderText(), QStringLiteral("Je veux vendre..."));
  if (focus() != search()) press(Qt::Key_Tab, 1000);
  // The partial word "pine" followed by Enter must put exactly one Pineapple Pastry in the cart.
  typeAndEnter(QStringLiteral("pine"), 200);
  ASSERT_TRUE(test::waitUntil([&] { return quantityOf(QStringLiteral("Pineapple Pastry")) == 1; }));
  paint();
  QAbstractButton* lineName = nullptr;
  // Cart lines are found by their "role" property, not by their text, so a translated name would
  // still be found and then fail the check below.
  for (auto* l : home().findChildren<QAbstractButton*>())
    if (l->property("role").toString() == QLatin1String("lineName") && l->isVisible()) lineName = l;
  ASSERT_TRUE(lineName);
  EXPECT_TRUE(lineName->text().startsWith(QStringLiteral("Pineapple Pastry"))) << lineName->text().toStdString();
  auto* receipt = qobject_cast<QAbstractButton*>(receiptButton());
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->text(), QStringLiteral("Reçu"));
  // The cart line still shows "Pineapple Pastry", so this passes only if the helper does not count
  // a product's name as leftover English.
  EXPECT_EQ(test::englishLeft(&home()), QStringList());
  test::saveShot(*app, QStringLiteral("fr-till-with-cart"));

  // The checkout: payment modes in French, chosen by what they stand for.
  QTest::mouseClick(receipt, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return checkout() != nullptr; }));
  ReceiptBottomSheet* sheet = checkout();
  QAbstractButton* cash = nullptr;
  // The "paymentMode" property remains "Cash" while the chip reads "Espèces", so the lookup works
  // in either language.
  for (auto* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("ModeChip")))
    if (chip->property("paymentMode").toString() == QLatin1String("Cash")) cash = chip;
  ASSERT_TRUE(cash);
  QTest::mouseClick(cash, Qt::LeftButton);
  paint();
  EXPECT_EQ(cash->text(), QStringLiteral("Espèces"));
  EXPECT_TRUE(cash->isChecked());
  auto* total = child<QLabel>(sheet, "GrandTotal");
  ASSERT_TRUE(total);
  // Only the prefix is compared; the amount after it is left open.
  EXPECT_TRUE(total->text().startsWith(QStringLiteral("Total général : "))) << total->text().toStdString();
  auto* complete = child<QAbstractButton>(sheet, "CompletePayment");
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->text(), QStringLiteral("Valider le paiement"));
  EXPECT_EQ(test::englishLeft(sheet), QStringList());
  test::saveShot(*sheet, QStringLiteral("fr-checkout-cash"));
  QTest::mouseClick(complete, Qt::LeftButton);

  // The bill: sold, printed, and its buttons in French.
  ASSERT_TRUE(test::waitUntil([&] { return top<ReceiptScreen>() != nullptr; }, 10000));
  ReceiptScreen* bill = top<ReceiptScreen>();
  // Completing the payment empties the cart, yet the bill must still report a total above zero.
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_GT(bill->currentGrandTotal(), 0);
  paint();
  EXPECT_EQ(bill->newSaleButton()->text(), QStringLiteral("Nouvelle vente"));
  EXPECT_EQ(bill->printButton()->text(), QStringLiteral("Imprimer"));
  // The button is looked up by its English key, and the French wording is what it displays.
  EXPECT_EQ(bill->actionButton(QStringLiteral("BACK TO POS"))->text(), QStringLiteral("RETOUR À LA CAISSE"));
  EXPECT_EQ(test::englishLeft(bill), QStringList());
  // The spy must exist before the click, or a signal emitted during the click itself would be
  // missed.
  QSignalSpy printed(bill, &ReceiptScreen::printFinished);
  QTest::mouseClick(bill->printButton(), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return printed.count() > 0; }, 5000));
  // The result is not checked: if the effect outlasts the wait, only the saved picture is
  // affected.
  test::waitUntil([&] { return !bill->graphicsEffect(); }, 3000);  // the bill has faded in
  test::saveShot(*app, QStringLiteral("fr-bill-printed"));
}

// The screens a cashier opens after a sale, in French: no label of the table
// is left in English on any of them.
TEST_F(FrenchTillTest, DashboardDrawerSettingsBillsAndReportsInFrench) {
  // Written before the app starts, so it comes up in French without passing through the language
  // screen.
  prefs().setString(LanguageNotifier::kKey, kFrench);
  startSignedIn(1366, 800);
  struct Page {
    const char* shot;
    HomePage page;
  };
  for (const Page p : {Page{"fr-today", kTodayPage}, Page{"fr-reports", kReportsPage}, Page{"fr-more", kMorePage},
                       Page{"fr-items", kItemsPage}, Page{"fr-counter", kCounterPage}}) {
    // The same check runs for every page, so the trace tells which one failed.
    SCOPED_TRACE(p.shot);
    // Sets the provider's index directly instead of clicking a tab.
    c().read(bottomNavIndexProvider).setState(p.page);
    test::waitUntil([] { return false; }, 300);
    paint();
    EXPECT_EQ(test::englishLeft(&home()), QStringList());
    test::saveShot(*app, QString::fromLatin1(p.shot));
  }

  // The drawer is hosted by the home page, so checking home() covers its texts too. It is closed
  // again before the bills screen is pushed.
  home().drawerHost()->openDrawer();
  test::waitUntil([] { return false; }, 400);
  paint();
  EXPECT_EQ(test::englishLeft(&home()), QStringList());
  test::saveShot(*app, QStringLiteral("fr-drawer"));
  home().drawerHost()->closeDrawer();

  nav().push([this](Navigator& n) { return new BillsScreen(c(), n); });
  ASSERT_TRUE(test::waitUntil([&] { return top<BillsScreen>() != nullptr; }));
  test::waitUntil([] { return false; }, 300);
  paint();
  EXPECT_EQ(test::englishLeft(top<BillsScreen>()), QStringList());
  test::saveShot(*app, QStringLiteral("fr-show-bills"));

  // Back in English, every text is English again.
  c().read(languageProvider).changeLanguage(QStringLiteral("English"));
  // The bills screen was built in French and is still open, so its existing widgets must pick up
  // the new language without being reopened.
  paint();
  auto* search = top<BillsScreen>()->findChild<QLineEdit*>();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->placeholderText(), QStringLiteral("Search Bill No / Customer..."));
}

}  // namespace
}  // namespace tallimor
