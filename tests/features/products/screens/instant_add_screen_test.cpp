/*
 * Runs the quick item page with a real provider container and navigator, a fake back end and a
 * fixed clock. A test opens the page, fills in price, name and variant, presses add, and compares
 * the posted bodies, the cart and the snack bar text. Two paths are kept apart: with the save box
 * off, the item goes to the cart and no product is posted; with it on, the name is checked against
 * the loaded products, then the item is posted and billed. That check needs the product list, so
 * open() waits for the catalogue unless told not to.
 */
#include "features/products/screens/instant_add_screen.h"

#include "core/services/app_cache_service.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/logic/picker_state.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/items_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/home_screen.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// Cakes comes first, which makes its id 3 the fallback when the picker's category can't be
// matched. The third category is really called "all", so that a test can tell it from the picker's
// "All".
QJsonArray shopCategories() {
  return QJsonArray{QJsonObject{{"id", 3}, {"name", "Cakes"}}, QJsonObject{{"id", 4}, {"name", "Sweets"}},
                    QJsonObject{{"id", 5}, {"name", "all"}}};
}

// Black Forest has a tax of its own, 0, and a price with a fraction; both matter when the page
// offers it as an existing item. Gulab Jamun sits in another category, so its name is still free
// within Cakes.
QJsonArray shopProducts() {
  return QJsonArray{QJsonObject{{"id", 2}, {"name", "Black Forest 1kg"}, {"price", 850.7}, {"category_id", 3},
                                {"tax_percentage", 0}, {"internal_notes", "[inclusive:true]"}},
                    QJsonObject{{"id", 9}, {"name", "Gulab Jamun"}, {"price", 20}, {"category_id", 4}}};
}

class InstantAddScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    backend.on("GET", "/api/products", test::ScriptedResponse::json(shopProducts()));
    backend.on("GET", "/api/categories", test::ScriptedResponse::json(shopCategories()));
    backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
    backend.on("POST", "/api/products", test::ScriptedResponse::json(QJsonObject{{"id", 77}, {"name", "new"}}));
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    // Created last, so that whatever the providers read or ask for on first use meets the scripted
    // address, answers and clock.
    container = std::make_unique<ProviderContainer>();
  }
  void TearDown() override {
    // The pages hold a reference to the container, so the navigator goes first; the other order
    // would leave them referring to a destroyed container.
    nav.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  ProviderContainer& c() { return *container; }
  QList<CartItem> cart() { return c().read(cartProvider).state(); }
  // Waits for both lists because the page needs them for different things: the categories to pick
  // the starting one, the products to look for an item of the same name. A failed ASSERT leaves
  // just this helper, so the caller still goes on.
  void loaded() {
    ASSERT_TRUE(test::waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
  }
  // The page pushed over an empty root, as the picker pushes it.
  InstantAddScreen* open(const QString& pickerCategory, bool waitForCatalogue = true) {
    if (waitForCatalogue) loaded();
    // Assigning destroys the navigator of an earlier open(), so a page pointer from that call must
    // not be used after this line.
    nav = std::make_unique<Navigator>();
    nav->setRoot([](Navigator&) { return new QWidget; });
    nav->resize(700, 900);
    nav->show();
    // ASSERT_TRUE needs a void function, so a window that fails to show is recorded here and the
    // helper goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    nav->push([this, pickerCategory](Navigator& n) { return new InstantAddScreen(c(), n, pickerCategory); });
    auto* s = qobject_cast<InstantAddScreen*>(nav->top());
    QCoreApplication::processEvents();  // the first frame, after which the category is chosen
    return s;
  }
  bool stillOpen() { return nav && qobject_cast<InstantAddScreen*>(nav->top()); }
  // Typed key by key; a sign the test keyboard lacks (₹) is pasted.
  static void type(QLineEdit* edit, const QString& text) {
    // Clearing first means that an empty `text` leaves the field empty; fill() relies on this for
    // its default variant.
    edit->clear();
    for (const QChar c : text) {
      if (c.unicode() < 128)
        QTest::keyClick(edit, c.toLatin1());
      else
        edit->insert(QString(c));
    }
  }
  void fill(InstantAddScreen* s, const QString& price, const QString& name, const QString& variant = {}) {
    type(s->priceEdit(), price);
    type(s->nameField()->lineEdit(), name);
    type(s->variantField()->lineEdit(), variant);
  }
  void add(InstantAddScreen* s) { QTest::mouseClick(s->addButton(), Qt::LeftButton); }
  // No snack bar and an empty text look the same here, which lets a test wait for the first
  // message with `!snack().isEmpty()`.
  QString snack() {
    SnackBar* b = SnackBar::current(nav.get());
    return b ? b->text() : QString();
  }
  QList<QJsonObject> posted() {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("POST", "/api/products")) out.append(r.json().toObject());
    return out;
  }
  // Polls the application's widgets until a visible AppDialog turns up, and returns null when the
  // wait runs out, so callers assert on the result. Hidden ones are passed over, since a closed
  // dialog can still exist for a while.
  AppDialog* existingDialog() {
    AppDialog* d = nullptr;
    test::waitUntil([&] {
      // Drawn inside the window: no modal window to ask for.
      for (QWidget* w : QApplication::allWidgets())
        if (auto* found = qobject_cast<AppDialog*>(w); found && found->isVisible()) d = found;
      return d != nullptr;
    });
    return d;
  }
  // Clicks the first button whose text matches exactly and returns; getting past the loop is
  // recorded as a failure, so a renamed button can't go unnoticed.
  void press(QDialog* d, const QString& text) {
    for (auto* b : d->findChildren<QPushButton*>())
      if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << text.toStdString();
  }

  // Declared first and therefore destroyed last, after the navigator and the container that talk
  // to it.
  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

TEST_F(InstantAddScreenTest, ThePickersLightningButtonOpensThePageOnItsCategoryAndASavedVariantIsBilled) {
  c().read(combineModeProvider).set(false);
  loaded();
  nav = std::make_unique<Navigator>();
  nav->setRoot([this](Navigator& n) { return new HomeScreen(c(), n); });
  nav->resize(1000, 800);
  nav->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  ItemsScreen* picker = nullptr;
  // The items page need not exist the moment the index changes, so the widget tree is searched
  // until it does.
  ASSERT_TRUE(test::waitUntil([&] { return (picker = nav->findChild<ItemsScreen*>()) != nullptr; }));
  // The filter set here is what the new page starts from: Sweets has id 4 in shopCategories().
  picker->state().filterByCategory(QStringLiteral("Sweets"));
  QTest::mouseClick(picker->instantAdd(), Qt::LeftButton);
  auto* s = qobject_cast<InstantAddScreen*>(nav->top());
  ASSERT_TRUE(s);
  ASSERT_TRUE(test::waitUntil([&] { return s->chosenCategory() == 4; }));
  EXPECT_EQ(s->categoryBox()->currentText(), QStringLiteral("Sweets"));
  EXPECT_EQ(s->taxBox()->currentText(), QStringLiteral("5%"));
  EXPECT_EQ(s->taxTypeBox()->currentText(), QStringLiteral("Including Tax"));

  fill(s, QStringLiteral("650"), QStringLiteral("Truffle Cake"));
  QTest::mouseClick(s->chips().at(1), Qt::LeftButton);  // "1kg"
  EXPECT_EQ(s->variantField()->text(), QStringLiteral("1kg"));
  EXPECT_TRUE(s->chips().at(1)->isChecked());
  // Moves away from the picker's category, so that the 3 in the body and "Cakes" in the cart prove
  // the form's own choice was used and not the Sweets it opened with.
  s->categoryBox()->setCurrentIndex(s->categoryBox()->findText(QStringLiteral("Cakes")));
  s->taxBox()->setCurrentIndex(s->taxBox()->findText(QStringLiteral("12%")));
  // The form opened on "Including Tax"; the second entry turns that off, which the cart line and
  // the empty notes below confirm.
  s->taxTypeBox()->setCurrentIndex(1);
  QTest::mouseClick(s->savePanel(), Qt::LeftButton);  // the whole panel switches saving on
  EXPECT_TRUE(s->saveBox()->isChecked());
  test::saveShot(*nav, QStringLiteral("products-instant-add-filled"));
  add(s);

  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  ASSERT_EQ(posted().size(), 1);
  const QJsonObject body = posted().first();
  EXPECT_EQ(body.value("name").toString(), QStringLiteral("Truffle Cake 1kg"));
  EXPECT_TRUE(body.value("sku").toString().startsWith(QStringLiteral("VAR-")));
  EXPECT_TRUE(body.value("sku").toString().endsWith(QStringLiteral("-1kg")));
  EXPECT_EQ(body.value("tax_percentage").toDouble(), 12);
  EXPECT_EQ(body.value("category_id").toInteger(), 3);
  EXPECT_EQ(body.value("price").toDouble(), 650);
  // Tax on top of the price leaves the notes empty; included tax writes "[inclusive:true]", as the
  // next test checks.
  EXPECT_EQ(body.value("internal_notes").toString(), QString());
  ASSERT_EQ(cart().size(), 1);
  // The cart line is keyed by the full name, not by the 77 the back end returned for the new
  // product.
  EXPECT_EQ(cart()[0].id, QStringLiteral("Truffle Cake 1kg"));
  EXPECT_EQ(cart()[0].name, QStringLiteral("Truffle Cake 1kg"));
  EXPECT_EQ(cart()[0].quantity, 1);
  EXPECT_EQ(cart()[0].taxPercentage, 12);
  EXPECT_FALSE(cart()[0].isTaxInclusive);
  EXPECT_EQ(cart()[0].category, QStringLiteral("Cakes"));
  EXPECT_EQ(snack(), QStringLiteral("Variant \"1kg\" saved for \"Truffle Cake\" & added to Cart!"));
}

TEST_F(InstantAddScreenTest, SavedNamesAndSkusFollowTheVariant) {
  struct Case {
    QString name, variant, fullName, skuEnd, snack;
  };
  // The SKU drops the spaces of the variant while the name keeps them: "With Design" ends in
  // "-WithDesign". "Default" is left out of the name but stays in the SKU and the message;
  // "Standard" gets no such treatment. In the last row the rupee sign and number are cut from the
  // typed name, leaving "Cupcake", and without a variant the message names the category instead.
  const QList<Case> cases = {
      {"Truffle Cake", "With Design", "Truffle Cake With Design", "-WithDesign",
       "Variant \"With Design\" saved for \"Truffle Cake\" & added to Cart!"},
      {"Truffle Cake", "Default", "Truffle Cake", "-Default", "Variant \"Default\" saved for \"Truffle Cake\" & added to Cart!"},
      {"Truffle Cake", "Standard", "Truffle Cake Standard", "-Standard",
       "Variant \"Standard\" saved for \"Truffle Cake\" & added to Cart!"},
      {"Cupcake \u20B9 40", "", "Cupcake", "", "Item \"Cupcake\" saved to Cakes & added to Cart!"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fullName.toStdString());
    // Recorded requests and cart lines outlive a round, so both are emptied here for the counts of
    // 1 further down.
    backend.clearRequests();
    c().read(cartProvider).clearCart();
    InstantAddScreen* s = open(QStringLiteral("Cakes"));
    fill(s, QStringLiteral("40"), k.name, k.variant);
    s->saveBox()->setChecked(true);
    add(s);
    ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
    ASSERT_EQ(posted().size(), 1);
    const QString sku = posted().first().value("sku").toString();
    EXPECT_EQ(posted().first().value("name").toString(), k.fullName);
    EXPECT_EQ(posted().first().value("internal_notes").toString(), QStringLiteral("[inclusive:true]"));
    // An empty `skuEnd` marks the row without a variant, whose SKU has another prefix and no fixed
    // ending to compare.
    if (k.skuEnd.isEmpty()) {
      EXPECT_TRUE(sku.startsWith(QStringLiteral("INST-"))) << sku.toStdString();
    } else {
      EXPECT_TRUE(sku.startsWith(QStringLiteral("VAR-")) && sku.endsWith(k.skuEnd)) << sku.toStdString();
    }
    ASSERT_EQ(cart().size(), 1);
    EXPECT_EQ(cart()[0].name, k.fullName);
    EXPECT_EQ(snack(), k.snack);
  }
}

TEST_F(InstantAddScreenTest, AOneOffItemSendsNothingAndChecksNoDuplicate) {
  InstantAddScreen* s = open(QStringLiteral("Cakes"));
  // This very name is stored in Cakes, so a duplicate check would stop the page with a dialog.
  // With the save box off the page has to close without one.
  fill(s, QStringLiteral("99.5"), QStringLiteral("Black Forest 1kg"));
  backend.clearRequests();
  add(s);
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  EXPECT_TRUE(posted().isEmpty());
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].price, 99.5);
  EXPECT_TRUE(cart()[0].isTaxInclusive);
  // 5 is the form's default; the stored product of the same name has 0, so nothing was taken over
  // from it.
  EXPECT_EQ(cart()[0].taxPercentage, 5);
  EXPECT_EQ(snack(), QStringLiteral("Item added to Cart (One-off)!"));
}

TEST_F(InstantAddScreenTest, ASavedNameOfTheChosenCategoryOffersTheExistingItem) {
  // Another category's product of that name is no duplicate.
  InstantAddScreen* s = open(QStringLiteral("Cakes"));
  fill(s, QStringLiteral("25"), QStringLiteral("gulab jamun"));
  s->saveBox()->setChecked(true);
  add(s);
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  EXPECT_EQ(posted().size(), 1);

  // The same category, other case and spaces: the dialog, and changing the name keeps the form.
  backend.clearRequests();
  c().read(cartProvider).clearCart();
  s = open(QStringLiteral("Cakes"));
  // Name and variant are joined before the comparison: "  black forest" and "1KG" become "black
  // forest 1KG", which equals the stored "Black Forest 1kg" once case is ignored.
  fill(s, QStringLiteral("900"), QStringLiteral("  black forest"), QStringLiteral("1KG"));
  s->saveBox()->setChecked(true);
  add(s);
  AppDialog* d = existingDialog();
  ASSERT_TRUE(d);
  // The name is quoted as typed, without its leading spaces. The stored price of 850.7 is shown
  // with its fraction cut off; rounding would give 851.
  EXPECT_EQ(d->text(), QStringLiteral("An item named \"black forest 1KG\" already exists in \"Cakes\" (Price: \u20B9850)."));
  test::saveShot(*d, QStringLiteral("products-instant-add-existing-item"));
  // The dialog may be deleted once a button is pressed; QPointer then turns null, and the wait
  // below accepts either a deleted or a hidden dialog.
  QPointer<AppDialog> asked(d);
  press(d, QStringLiteral("Change Name / Add Variant"));
  // The first dialog has to be out of sight before the next existingDialog() call, which would
  // otherwise return it again.
  ASSERT_TRUE(test::waitUntil([&] { return !asked || !asked->isVisible(); }));
  EXPECT_TRUE(stillOpen());
  EXPECT_EQ(s->nameField()->text(), QStringLiteral("  black forest"));
  EXPECT_TRUE(cart().isEmpty());

  // Billing the existing item: its stored name, the typed price, the form's tax as its own is 0.
  add(s);
  d = existingDialog();
  ASSERT_TRUE(d);
  press(d, QStringLiteral("Bill Existing Item"));
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  EXPECT_TRUE(posted().isEmpty());
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Black Forest 1kg"));  // the stored name, not the typed one
  EXPECT_EQ(cart()[0].price, 900);
  EXPECT_EQ(cart()[0].taxPercentage, 5);
  EXPECT_TRUE(cart()[0].isTaxInclusive);
  EXPECT_EQ(cart()[0].category, QStringLiteral("Cakes"));
  EXPECT_EQ(snack(), QStringLiteral("Existing item \"black forest 1KG\" added to Cart!"));
}

TEST_F(InstantAddScreenTest, FormChecksRefuseBadPricesAndAMissingName) {
  InstantAddScreen* s = open(QStringLiteral("Cakes"));
  // Number parsing can accept "inf" and "nan" as values, and 1e999 lies beyond the range of a
  // double (about 1.8e308), so a plain check for "is a number above zero" is not enough for them.
  for (const char* price : {"inf", "nan", "1e999", "0", "-4", "abc", ""}) {
    SCOPED_TRACE(price);
    fill(s, QString::fromLatin1(price), QStringLiteral("Bun"));
    add(s);
    EXPECT_EQ(s->priceError()->text(), QStringLiteral("Invalid price"));
    EXPECT_TRUE(s->priceError()->isVisible());
  }
  // A good price with a blank name: the price error of the last round has to go, and the name is
  // reported in its place.
  fill(s, QStringLiteral("10"), QStringLiteral("   "));
  add(s);
  EXPECT_FALSE(s->priceError()->isVisible());
  EXPECT_EQ(s->nameField()->error(), QStringLiteral("Please enter item name"));
  test::saveShot(*nav, QStringLiteral("products-instant-add-errors"));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_TRUE(stillOpen());
}

TEST_F(InstantAddScreenTest, TheStartingCategoryFollowsThePickerOnce) {
  // `chosen` is the expected id. "sweets" finds Sweets (4) whatever its case and "all" finds the
  // category of that name (5), while "All" and the unknown "Breads" fall back to the first, Cakes
  // (3). So the test for "All" has to mind the case, although the lookup by name does not.
  struct Case {
    QString picker;
    qint64 chosen;
  };
  // "All" means no category in particular; 'all' is a name like any other.
  for (const Case& k : QList<Case>{{"All", 3}, {"sweets", 4}, {"all", 5}, {"Breads", 3}}) {
    SCOPED_TRACE(k.picker.toStdString());
    InstantAddScreen* s = open(k.picker);
    EXPECT_EQ(s->chosenCategory(), k.chosen);
  }
}

TEST_F(InstantAddScreenTest, CategoriesArrivingLateAreShownButNotChosen) {
  test::ScriptedResponse slow = test::ScriptedResponse::json(shopCategories());
  // The delay has to be set before anything reads the categories. It is also why open() is told
  // below not to wait: otherwise the list would be in before the page exists.
  slow.delayMs = 400;
  backend.on("GET", "/api/categories", slow);
  // The shop's items are read (a save is checked against them); the categories are not yet.
  ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
  InstantAddScreen* s = open(QStringLiteral("Cakes"), false);
  ASSERT_TRUE(test::waitUntil([&] { return c().read(categoriesProvider).state().hasData(); }));
  QCoreApplication::processEvents();
  // The box shows its first entry although nothing is chosen. A save that went by the box's text
  // would put the item into a category nobody picked.
  EXPECT_FALSE(s->chosenCategory().has_value());
  EXPECT_EQ(s->categoryBox()->currentText(), QStringLiteral("Cakes"));  // the first is shown
  fill(s, QStringLiteral("30"), QStringLiteral("Rusk"));
  s->saveBox()->setChecked(true);
  add(s);
  EXPECT_EQ(snack(), QStringLiteral("Please select a category to add to the database"));
  EXPECT_TRUE(posted().isEmpty());

  // Entry 1 is Sweets, id 4. Entry 0 is already current, so setting that one would make the combo
  // box signal no change and choose nothing.
  s->categoryBox()->setCurrentIndex(1);
  add(s);
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  ASSERT_EQ(posted().size(), 1);
  EXPECT_EQ(posted().first().value("category_id").toInteger(), 4);
}

// Nothing of the shop's items read: no check can say the name is new, so the
// item is neither made nor billed until they are.
TEST_F(InstantAddScreenTest, ASaveBeforeTheItemsWereEverReadIsRefusedUntilTheyAre) {
  // Two ways to have no items: with 200 the answer is still on its way, with 500 the read has
  // failed. The page has to refuse the save in both.
  for (const int firstAnswer : {200, 500}) {  // 200 held a while
    SCOPED_TRACE(firstAnswer);
    // Lets the current container finish its own requests, so that none of them uses up the
    // one-time answer meant for the next container.
    loaded();
    nav.reset();
    container.reset();
    // The cached copy is overwritten with an empty list; otherwise the new container could start
    // with items from the last run and the check would have something to go by.
    ASSERT_TRUE(AppCacheService::saveProducts(QJsonArray{}));
    test::ScriptedResponse first = firstAnswer == 200 ? test::ScriptedResponse::json(shopProducts())
                                                      : test::ScriptedResponse::json(500, QJsonObject{{"error", "down"}});
    // The 200 is held for 1.5 seconds, which leaves time to fill in the form and press add before
    // the items arrive.
    first.delayMs = firstAnswer == 200 ? 1500 : 0;
    // Serves a single request; later ones get the product list from SetUp(). In the 500 round the
    // test itself never asks again, so the items can arrive only if the code under test makes
    // another request.
    backend.once("GET", "/api/products", first);
    backend.clearRequests();
    container = std::make_unique<ProviderContainer>();
    ASSERT_TRUE(test::waitUntil([&] { return c().read(categoriesProvider).state().hasData(); }));
    ProductsNotifier& products = c().read(productsProvider);
    if (firstAnswer == 500)
      ASSERT_TRUE(test::waitUntil([&] { return products.state().hasError(); }));
    else
      ASSERT_TRUE(products.state().isLoading() && !products.state().valueOrNull());
    InstantAddScreen* s = open(QStringLiteral("Cakes"), false);
    fill(s, QStringLiteral("900"), QStringLiteral("black forest"), QStringLiteral("1KG"));
    s->saveBox()->setChecked(true);
    add(s);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Could not read the shop's items, so nothing was saved. Please try again in a moment."));
    ASSERT_TRUE(stillOpen());
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_TRUE(cart().isEmpty());
    // Once read, the same press finds the stored item.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
    add(s);
    AppDialog* d = existingDialog();
    ASSERT_TRUE(d) << "the stored Black Forest 1kg was not offered";
    // Going back to the form ends the round with nothing posted or billed; the navigator and
    // container are replaced at the start of the next one.
    press(d, QStringLiteral("Change Name / Add Variant"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted().isEmpty());
  }
}

TEST_F(InstantAddScreenTest, ARefusedSaveKeepsFormAndCart) {
  backend.on("POST", "/api/products", test::ScriptedResponse::json(422, QJsonObject{{"error", "The SKU is taken"}}));
  InstantAddScreen* s = open(QStringLiteral("Cakes"));
  fill(s, QStringLiteral("120"), QStringLiteral("Brownie"), QStringLiteral("Slice"));
  s->saveBox()->setChecked(true);
  add(s);
  // Checked while the answer is outstanding: the disabled button keeps a second press from posting
  // the same item twice.
  EXPECT_TRUE(s->isSaving());
  EXPECT_FALSE(s->addButton()->isEnabled());
  ASSERT_TRUE(test::waitUntil([&] { return !s->isSaving(); }));
  // The back end answered: its words, not a guess about the connection.
  EXPECT_EQ(snack(), QStringLiteral("Failed to save item to Database: The SKU is taken"));
  EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
  EXPECT_TRUE(stillOpen());
  EXPECT_TRUE(s->addButton()->isEnabled());
  EXPECT_EQ(s->nameField()->text(), QStringLiteral("Brownie"));
  EXPECT_EQ(s->variantField()->text(), QStringLiteral("Slice"));
  EXPECT_EQ(s->priceEdit()->text(), QStringLiteral("120"));
  // Billing waits for a successful save, so a refusal leaves no cart line without a product behind
  // it.
  EXPECT_TRUE(cart().isEmpty());
}

TEST_F(InstantAddScreenTest, ClosingThePageMidSaveLeavesNothingOfThePageBehind) {
  test::ScriptedResponse slow = test::ScriptedResponse::json(QJsonObject{{"id", 78}, {"name", "Brownie"}});
  // Holds the answer long enough for the page to be closed while the save is still running.
  slow.delayMs = 300;
  backend.on("POST", "/api/products", slow);
  InstantAddScreen* s = open(QStringLiteral("Cakes"));
  fill(s, QStringLiteral("120"), QStringLiteral("Brownie"));
  s->saveBox()->setChecked(true);
  add(s);
  ASSERT_TRUE(backend.waitForRequests(1));
  // `s` is off the navigator after this click and is not used again; what follows reads the cart
  // and the navigator.
  QTest::mouseClick(s->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(stillOpen());
  // The product was made, so its line still reaches the cart; no page is touched.
  ASSERT_TRUE(test::waitUntil([&] { return cart().size() == 1; }));
  EXPECT_EQ(cart()[0].name, QStringLiteral("Brownie"));
  // The one page left is the empty root from open(). A finished save normally closes its page, and
  // here the late answer must not close another one in its place.
  EXPECT_EQ(nav->count(), 1);
}

}  // namespace
}  // namespace tallimor
