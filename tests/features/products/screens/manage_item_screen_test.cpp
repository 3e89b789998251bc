/*
 * Drives the item editor and the variant form through their own widgets, over a fake HTTP backend,
 * a seeded local database and a clock that stands still. The fixture loads products and categories
 * before a test body runs; open() then builds a navigator with the editor on top, and the helpers
 * look widgets up by object name in whichever screen is on top. Tests act on those widgets, let
 * the event loop run until requests, dialogs and closed screens have settled, then check the
 * editor state, the snack bar text and the requests the backend recorded. Replacements for the
 * image picker and the barcode scanner are installed by the tests that need them and cleared at
 * their end.
 */
#include "features/products/screens/manage_item_screen.h"

#include "core/database/database_helper.h"
#include "core/providers/settings_fields.h"
#include "core/platform/ui/image_picker.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/logic/expiry_config.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/variant_edit_screen.h"
#include "features/products/widgets/barcode_label_section.h"
#include "features/products/widgets/recipe_builder_widget.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/fake_barcode_scanner.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Products 12 and 13 share a name prefix, so tests can open them together as two variants of one
// item. 13 leaves out stock, cost, barcode and tax, which gives a product with unset values. The
// tags of 20 hold a blank and a repeat on purpose: "spicy, , vegan ,spicy" amounts to just spicy
// and vegan.
QJsonArray shopProducts() {
  return QJsonArray{
      QJsonObject{{"id", 12}, {"name", "Chocolate Cake 500g"}, {"sku", "VAR-1-500g"}, {"price", 250}, {"category_id", 3},
                  {"stock_available", 4}, {"cost_price", 120}, {"barcode", "8900000000017"}, {"tax_percentage", 5},
                  {"internal_notes", "[exclusive:true]"}},
      QJsonObject{{"id", 13}, {"name", "Chocolate Cake 1kg"}, {"sku", "CAKE-1KG"}, {"price", 480}, {"category_id", 3}},
      QJsonObject{{"id", 20}, {"name", "Masala Tea"}, {"sku", "ITEM-5"}, {"price", 20}, {"category_id", 4},
                  {"stock_available", 10}, {"tags", "spicy, , vegan ,spicy"}}};
}

class OnePicture : public ImagePicker {
 public:
  // What a pick returns. It is copied, not used up, so the same picture comes back until a test
  // changes it; an empty value plays a cancelled pick.
  std::optional<PickedImage> next;
  QCoro::Task<std::optional<PickedImage>> pickImage(Source, QWidget*, qint64, std::optional<int>) override {
    std::optional<PickedImage> r = next;
    co_return r;
  }
};

class ManageItemScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    // The address and the two list routes are in place before the container exists, because
    // reading the providers further down starts from this backend.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    backend.on("GET", "/api/products", ScriptedResponse::json(shopProducts()));
    backend.on("GET", "/api/categories",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Cakes"}},
                                                 QJsonObject{{"id", 4}, {"name", "Beverages"}}}));
    // Answers requests that have no route of their own, the way a shop server would: a delete gets
    // an empty object, and a create or update gets its own body back with an id.
    backend.setFallback([this](const test::RecordedRequest& r) {
      if (r.method == QLatin1String("DELETE")) return ScriptedResponse::json(QJsonObject{});
      QJsonObject body = r.json().toObject();
      // Splitting on slashes makes the id section 3: "/api/products/13" gives "13", so an update
      // keeps its id. A POST to "/api/products" has no section 3 and takes the next free id, 101
      // for the first one.
      const QString id = r.path.section(QLatin1Char('/'), 3, 3);
      body.insert(QStringLiteral("id"), id.isEmpty() ? ++nextId : id.toLongLong());
      return ScriptedResponse::json(body);
    });
    // Time must not move: the SKU of a new item is checked against this clock's milliseconds.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    container = std::make_unique<ProviderContainer>();
    QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
    QSqlQuery q(db);
    // Two known tags, so the editor shows two chips. "vegan" is left out although Masala Tea
    // carries it, which lets a test see a tag that has no chip.
    q.exec("INSERT INTO tags_master (name) VALUES ('online'), ('spicy')");
    q.exec("INSERT INTO ingredients (id, name, unit, cost_per_unit, stock, min_stock) VALUES "
           "(3, 'Flour', 'kg', 12.5, 10, 2), (4, 'Cocoa', 'g', 0.4, 500, 50)");
    // The editor takes its category from the loaded list and productsNamed() reads the loaded
    // products, so no test body may start before both have arrived.
    ASSERT_TRUE(test::waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
  }
  void TearDown() override {
    // Screens hold a reference to the container, so the navigator and its screens have to go
    // first.
    nav.reset();
    container.reset();
    Clock::setInstance(nullptr);
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  ProviderContainer& c() { return *container; }
  // Matches by the start of the name, case included, in the order the provider holds the products.
  // Callers use first() on the result, so the prefix has to match a seeded product.
  QList<Product> productsNamed(const QString& start) {
    QList<Product> out;
    for (const Product& p : c().read(productsProvider).currentProducts())
      if (p.name.startsWith(start)) out.append(p);
    return out;
  }
  // Shows the editor in a new navigator. The previous navigator is destroyed here, so a screen or
  // widget pointer kept from an earlier call must not be used afterwards. The products are
  // captured by value and need not outlive the call.
  ManageItemScreen* open(const QString& name, QList<Product> products) {
    nav = std::make_unique<Navigator>();
    // A plain widget lies under the editor, so once the editor closes, the cast of top() to
    // ManageItemScreen gives null. The save and delete tests wait for exactly that.
    nav->setRoot([](Navigator&) { return new QWidget; });
    nav->resize(600, 1100);
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    nav->push([this, name, products](Navigator& n) { return new ManageItemScreen(c(), n, name, products); });
    auto* s = qobject_cast<ManageItemScreen*>(nav->top());
    QCoreApplication::processEvents();  // the first frame chooses the category
    // The tags load separately from the products. The events processed after this wait let the
    // editor draw its chips before a test looks for them.
    test::waitUntil([&] { return c().read(tagsProvider).state().hasData(); }, 2000);
    QCoreApplication::processEvents();
    return s;
  }
  // Looks only inside the top screen, which matters because the item editor and the variant form
  // use the same names for some widgets, such as TaxCheck and DeleteButton. Returns null when
  // there is no such widget or it has another type.
  template <class T = QWidget>
  T* piece(const QString& name) {
    // A widget given to deleteLater() remains a child until its event is delivered, and
    // findChild() could return that old one instead of its replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // redrawn pages go first
    return nav->top() ? nav->top()->findChild<T*>(name) : nullptr;
  }
  // Uses setChecked(), which sends toggled() only on a real change and never clicked(). The
  // assertion ends just this helper, not the calling test.
  void tick(const QString& name, bool on = true) {
    auto* box = piece<QCheckBox>(name);
    ASSERT_TRUE(box) << name.toStdString();
    box->setChecked(on);
    QCoreApplication::processEvents();
  }
  // Replaces the content with real key presses, so the field reports edits as it would for a user;
  // setText() would not send textEdited(). An empty text presses no key and leaves the old
  // content, so clearing a field needs a Backspace instead.
  void type(const QString& name, const QString& text) {
    auto* e = piece<QLineEdit>(name);
    ASSERT_TRUE(e) << name.toStdString();
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QCoreApplication::processEvents();
  }
  void click(const QString& name) {
    auto* b = piece<QAbstractButton>(name);
    ASSERT_TRUE(b) << name.toStdString();
    b->click();
    QCoreApplication::processEvents();
  }
  // Searches the whole application, since a dialog need not be a child of the top screen, and
  // polls because it may open only after the event loop has run. Gives null after 2000 ms, so
  // callers assert on the result.
  QDialog* dialogNamed(const QString& name) {
    QDialog* found = nullptr;
    test::waitUntil([&] {
      // A window of its own, or drawn inside the window it was opened over.
      for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
      return found != nullptr;
    }, 2000);
    return found;
  }
  // No snack bar and an empty text look the same here; tests use the empty string to expect that
  // no message is shown.
  QString snack() {
    SnackBar* s = SnackBar::current(nav.get());
    return s ? s->text() : QString();
  }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
  // Starts above the seeded ids 12, 13 and 20, so a created product cannot collide with a stored
  // one.
  qint64 nextId = 100;
};

TEST_F(ManageItemScreenTest, TitleAndDeleteFollowWhetherTheItemIsStored) {
  struct Case {
    qint64 id;
    const char* title;
    bool deletable;
  };
  // The same product is opened under two ids, so the id alone decides the title and the delete
  // button: 12 counts as stored, -1 as new. The category follows category_id 4 in both cases.
  for (const Case& k : {Case{12, "MANAGE ITEM", true}, Case{-1, "CREATE ITEM", false}}) {
    Product p = productsNamed("Masala").first();
    p.id = k.id;
    open(QStringLiteral("Masala Tea"), {p});
    EXPECT_EQ(piece<QLabel>("TitleLabel")->text(), QString::fromUtf8(k.title));
    EXPECT_EQ(piece("DeleteButton")->isVisibleTo(nav->top()), k.deletable);
    EXPECT_EQ(piece<QLabel>("CategoryCardValue")->text(), QStringLiteral("Beverages"));
  }
  test::saveShot(*nav, QStringLiteral("products-manage_item-simple"));
}

TEST_F(ManageItemScreenTest, WithoutCategoriesTheCardReadsSnacks) {
  backend.on("GET", "/api/categories", ScriptedResponse::json(QJsonArray{}));
  // SetUp has already loaded two categories into the first container, so a new one is needed to
  // see the empty list. The fetch is run to its end before the editor opens and picks its
  // category.
  container = std::make_unique<ProviderContainer>();
  test::runTask(c().read(categoriesProvider).fetchCategories());
  open(QStringLiteral("New thing"), {});
  EXPECT_EQ(piece<QLabel>("CategoryCardValue")->text(), QStringLiteral("snacks"));
  EXPECT_EQ(piece<QLabel>("HeaderName")->text(), QStringLiteral("New thing"));
  EXPECT_FALSE(piece("DeleteButton")->isVisibleTo(nav->top()));
}

TEST_F(ManageItemScreenTest, ANewSimpleItemIsSavedWithItsTagsAndClosesTheEditor) {
  open(QStringLiteral(""), {});
  EXPECT_EQ(piece<QLabel>("HeaderName")->text(), QStringLiteral("Item Details"));
  type("ItemNameField", QStringLiteral("Lemon Tart"));
  EXPECT_EQ(piece<QLabel>("HeaderName")->text(), QStringLiteral("Lemon Tart"));
  type("PriceField", QStringLiteral("60"));
  type("StockField", QStringLiteral("12"));
  tick("TaxCheck");
  EXPECT_TRUE(piece<QCheckBox>("ExcludeTaxCheck")->isChecked());  // Add Tax ticks Exclude
  type("TaxField", QStringLiteral("5"));
  tick("ExcludeTaxCheck", false);
  EXPECT_TRUE(piece<QCheckBox>("IncludeTaxCheck")->isChecked());
  tick("ExpiryCheck");
  auto* unit = piece<QComboBox>("ShelfLifeUnit");
  ASSERT_TRUE(unit);
  // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user, so
  // the signal is sent by hand. Index 1 is Weeks.
  unit->setCurrentIndex(1);
  emit unit->activated(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(qobject_cast<ManageItemScreen*>(nav->top())->editorState().expiryConfigJson->contains("\"Weeks\""));
  tick("BarcodeCheck");
  EXPECT_EQ(piece<QLineEdit>("BarcodeField")->text().size(), 13);
  test::saveShot(*nav, QStringLiteral("products-manage_item-simple-options"));

  click("SaveButton");
  // Saving runs on after the click. The request is awaited first, then the closing of the editor,
  // and only then is the message read.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/products").isEmpty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !qobject_cast<ManageItemScreen*>(nav->top()); }));
  EXPECT_EQ(snack(), QStringLiteral("Item saved successfully!"));
  const QJsonObject body = backend.requestsTo("POST", "/api/products").first().json().toObject();
  EXPECT_EQ(body.value("name").toString(), QStringLiteral("Lemon Tart"));
  EXPECT_EQ(body.value("sku").toString(), QStringLiteral("ITEM-%1").arg(clock->nowMs()));
  // Unticking Exclude switched the item to Include, and that choice travels as a marker in the
  // notes, while the rate of 5 goes in tax_percentage.
  EXPECT_EQ(body.value("internal_notes").toString(), QStringLiteral("[inclusive:true]"));
  EXPECT_EQ(body.value("tax_percentage").toDouble(), 5);
  // No category was chosen, so the item carries the first one on the list, Cakes.
  EXPECT_EQ(body.value("category_id").toInteger(), 3);
  // For an item with a shelf life, expiry_date holds the expiry settings as JSON text, not a plain
  // date, so it is parsed before it is checked.
  const auto expiry = ExpiryConfig::fromJsonText(body.value("expiry_date").toString());
  ASSERT_TRUE(expiry);
  EXPECT_EQ(expiry->shelfLifeUnit, QStringLiteral("Weeks"));
  EXPECT_EQ(expiry->batches.size(), 1);
}

TEST_F(ManageItemScreenTest, AnEmptyNameIsRefusedAndTheEditorStays) {
  // Blanks alone count as an empty name: the editor must refuse them without sending a request.
  open(QStringLiteral("   "), {});
  click("SaveButton");
  EXPECT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Item name cannot be empty"); }));
  EXPECT_TRUE(qobject_cast<ManageItemScreen*>(nav->top()));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/products").isEmpty());
}

TEST_F(ManageItemScreenTest, TagChipsRewriteTheField) {
  open(QStringLiteral("Masala Tea"), productsNamed("Masala"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<QPushButton*> chips = nav->top()->findChildren<QPushButton*>("TagChip");
  ASSERT_EQ(chips.size(), 2);
  EXPECT_FALSE(chips[0]->isChecked());  // online
  EXPECT_TRUE(chips[1]->isChecked());   // spicy
  chips[0]->click();
  QCoreApplication::processEvents();
  // Rewriting the field also tidies it: "spicy, , vegan ,spicy" loses its blank and its repeat,
  // vegan stays although it has no chip, and the new tag goes last.
  EXPECT_EQ(piece<QLineEdit>("TagsField")->text(), QStringLiteral("spicy, vegan, online"));
  // A click redraws the chips, so the pointers in the list above are stale. The old buttons are
  // flushed out and the chips looked up again before the second click, which takes spicy off.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  nav->top()->findChildren<QPushButton*>("TagChip")[1]->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(piece<QLineEdit>("TagsField")->text(), QStringLiteral("vegan, online"));
}

TEST_F(ManageItemScreenTest, TheRecipeBuilderKeepsItsTextOnTheFirstProduct) {
  Product tea = productsNamed("Masala").first();
  // "enabled" is a marker that says the recipe is switched on without holding any lines, so the
  // box is ticked while the list starts empty.
  tea.recipe = QStringLiteral("enabled");
  auto* screen = open(QStringLiteral("Masala Tea"), {tea});
  EXPECT_TRUE(piece<QCheckBox>("RecipeCheck")->isChecked());
  auto* builder = piece<RecipeBuilderWidget>("RecipeBuilder");
  ASSERT_TRUE(builder);
  EXPECT_FALSE(screen->editorState().variants.first().recipe);  // "enabled" opens empty and tells none
  auto* menu = builder->ingredientMenu();
  ASSERT_TRUE(menu);
  for (int i = 0; i < 2; ++i) {
    // Entry 0 is the prompt, then come Cocoa and Flour. The menu falls back to 0 after each pick,
    // so the same ingredient can be picked twice and gives two separate lines.
    menu->setCurrentIndex(2);  // Flour (the list is by name)
    emit menu->activated(2);
  }
  EXPECT_EQ(menu->currentIndex(), 0);
  ASSERT_EQ(builder->quantityFields().size(), 2);
  EXPECT_EQ(builder->quantityFields().first()->text(), QStringLiteral("1.0"));
  // The unreadable quantity counts as nothing: the first line adds 0 and the second 1.0 x 12.5, so
  // the total is 12.50 where two valid lines would make 25.00.
  QTest::keyClicks(builder->quantityFields().first(), QStringLiteral("x"));  // "1.0x" is not a number
  // The shop's own currency, not a "?" for a sign the label could not show.
  EXPECT_EQ(builder->totalLabel()->text(), QStringLiteral("Total Recipe Cost: ") + activeCurrencySymbol + "12.50");
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  test::saveShot(*builder, QStringLiteral("products-recipe_builder"));
  const auto lines = screen->editorState().variants.first().recipe;
  ASSERT_TRUE(lines);
  // Either form will do: the cost as the first key, or Flour's id somewhere in the text.
  EXPECT_TRUE(lines->startsWith(QStringLiteral("[{\"cost\":12.5")) || lines->contains("\"ingredient_id\":3"));
  for (int i = 0; i < 2; ++i) {
    // Each removal redraws the lines, so the old remove buttons must be gone before the first one
    // is looked up again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    builder->findChildren<QToolButton*>("RecipeRemove").first()->click();
  }
  // With its last line removed, the recipe is unset again instead of being kept as an empty list.
  EXPECT_FALSE(screen->editorState().variants.first().recipe);

  // Several products: the recipes are kept per variant.
  open(QStringLiteral("Chocolate Cake"), productsNamed("Chocolate"));
  // Two products open on the variants tab, while the recipe box is on the simple one.
  click("SimpleTab");
  tick("RecipeCheck");
  EXPECT_TRUE(piece("VariantRecipesNote"));
}

TEST_F(ManageItemScreenTest, AVariantAddedInTheFormIsCreatedWithTheItemOnSave) {
  const QList<Product> cake = productsNamed("Chocolate");
  auto* screen = open(QStringLiteral("Chocolate Cake"), cake);
  ASSERT_TRUE(screen->editorState().isAdvanceMode);
  EXPECT_EQ(nav->top()->findChildren<QWidget*>("VariantCard").size(), 2);
  test::saveShot(*nav, QStringLiteral("products-manage_item-advance"));

  click("AddVariantButton");
  auto* form = qobject_cast<VariantEditScreen*>(nav->top());
  ASSERT_TRUE(form);
  type("VariantNameField", QStringLiteral("750g"));
  // The price follows the weight, based on the first product: 250 for 500g gives 250 x 0.75 / 0.5
  // = 375 for 750g. Starting from the 1kg cake at 480 would give 360.
  EXPECT_EQ(piece<QLineEdit>("VariantPriceField")->text(), QStringLiteral("375"));
  EXPECT_TRUE(piece<QCheckBox>("TaxCheck")->isChecked());  // the item's 5 % exclusive
  test::saveShot(*nav, QStringLiteral("products-variant_edit-new"));
  click("NextButton");
  // The form leaves the stack before its answer reaches the item: wait for the answer.
  ASSERT_TRUE(test::waitUntil([&] {
    return qobject_cast<ManageItemScreen*>(nav->top()) != nullptr && screen->editorState().variants.size() == 3;
  }));

  // The second variant is removed in its form.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Index 1 is the stored 1kg cake, since the new 750g variant was added after the two existing
  // ones.
  nav->top()->findChildren<QPushButton*>("EditVariantButton").at(1)->click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(qobject_cast<VariantEditScreen*>(nav->top()));
  EXPECT_EQ(piece<QLineEdit>("VariantNameField")->text(), QStringLiteral("1kg"));
  click("DeleteButton");
  QDialog* confirm = dialogNamed("DeleteVariantDialog");
  ASSERT_TRUE(confirm);
  test::saveShot(*confirm, QStringLiteral("products-variant_edit-delete"));
  confirm->findChild<QPushButton*>("ConfirmDeleteButton")->click();
  ASSERT_TRUE(test::waitUntil([&] {
    return qobject_cast<ManageItemScreen*>(nav->top()) != nullptr && screen->editorState().variants.size() == 2;
  })) << screen->editorState().variants.size();

  click("SaveButton");
  ASSERT_TRUE(test::waitUntil([&] { return !qobject_cast<ManageItemScreen*>(nav->top()); }));
  // One save covers three outcomes: the removed 1kg cake is deleted, the 500g cake is updated, and
  // the 750g variant, which had no stored id, is created. The requests have to be out before the
  // editor closes, because nothing waits for them here.
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/products/13").size(), 1);
  EXPECT_EQ(backend.requestsTo("PUT", "/api/products/12").size(), 1);
  const QJsonObject created = backend.requestsTo("POST", "/api/products").value(0).json().toObject();
  // The form held just "750g"; the item name is put in front for the stored product. Tax rate and
  // exclusive marker come from the item.
  EXPECT_EQ(created.value("name").toString(), QStringLiteral("Chocolate Cake 750g"));
  EXPECT_EQ(created.value("price").toDouble(), 375);
  EXPECT_EQ(created.value("tax_percentage").toDouble(), 5);
  EXPECT_EQ(created.value("internal_notes").toString(), QStringLiteral("[exclusive:true]"));
  EXPECT_TRUE(created.value("sku").toString().endsWith(QStringLiteral("-750g")));
}

TEST_F(ManageItemScreenTest, SwitchingModesKeepsEveryValue) {
  // Product 13 has no cost price and its name is cleared here, so the second card has to show a
  // fallback for both.
  Product unnamed = productsNamed("Chocolate Cake 1kg").first();
  unnamed.name.clear();
  auto* screen = open(QStringLiteral("Masala Tea"), {productsNamed("Masala").first(), unnamed});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<QLabel*> names = nav->top()->findChildren<QLabel*>("VariantName");
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[1]->text(), QStringLiteral("Masala Tea"));  // an empty name shows the item's
  EXPECT_EQ(nav->top()->findChildren<QLabel*>("VariantCost")[1]->text(), QStringLiteral("-"));
  click("SimpleTab");
  type("PriceField", QStringLiteral("25"));
  tick("OfferCheck");
  type("OfferField", QStringLiteral("10"));
  // Going to the variants tab and back rebuilds nothing from the stored product: 25 and 10 were
  // typed and not yet saved, while the stock of 10 came with the product, and the three must
  // survive together.
  click("AdvanceTab");
  click("SimpleTab");
  EXPECT_EQ(piece<QLineEdit>("PriceField")->text(), QStringLiteral("25"));
  EXPECT_EQ(piece<QLineEdit>("StockField")->text(), QStringLiteral("10"));
  EXPECT_EQ(piece<QLineEdit>("OfferField")->text(), QStringLiteral("10"));
  EXPECT_EQ(screen->editorState().variants.size(), 2);
}

TEST_F(ManageItemScreenTest, APickedPictureIsSentAsASmallJpegDataUrl) {
  auto picker = std::make_shared<OnePicture>();
  ImagePicker::setInstance(picker);
  // Larger than what is sent, and not square, so the check below covers both the limit and the
  // proportions: 1800 x 1200 divided by 3 is 600 x 400.
  QImage big(1800, 1200, QImage::Format_RGB32);
  big.fill(QColor(200, 40, 40));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  big.save(&buf, "PNG");
  picker->next = PickedImage{png, QStringLiteral("cake.png"), QStringLiteral("image/png")};
  auto* screen = open(QStringLiteral("Cake"), {});
  click("ImageArea");
  ASSERT_TRUE(test::waitUntil([&] { return screen->editorState().imageData.has_value(); }));
  const QString url = *screen->editorState().imageData;
  ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/jpeg;base64,")));
  QImage sent;
  // Everything after the first comma is the base64 payload. Decoding it strictly as JPEG shows
  // that the PNG was really converted and not just relabelled.
  ASSERT_TRUE(sent.loadFromData(QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1()), "JPEG"));
  EXPECT_EQ(sent.size(), QSize(600, 400));
  picker->next.reset();  // a cancelled pick changes nothing
  click("ImageArea");
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->editorState().imageData, url);
  ImagePicker::setInstance(nullptr);
}

TEST_F(ManageItemScreenTest, TheVariantFormHandsBackItsProduct) {
  open(QStringLiteral("Cake"), {});
  VariantInputs in;
  in.product = productsNamed("Chocolate Cake 1kg").first();
  in.itemName = QStringLiteral("Chocolate Cake");
  in.basePrice = 250;
  in.baseWeightKg = 0.5;
  // The result is held while the test works the form, and awaited only after Next has been
  // clicked; awaiting it here would block, since nobody would answer the form.
  auto result = nav->pushForResult([this, in](Navigator& n) -> QWidget* { return new VariantEditScreen(c(), n, in); });
  ASSERT_TRUE(qobject_cast<VariantEditScreen*>(nav->top()));
  // The form shows only the part after the item name, so "Chocolate Cake 1kg" appears as "1kg".
  // The full name is put together again in the returned product.
  EXPECT_EQ(piece<QLineEdit>("VariantNameField")->text(), QStringLiteral("1kg"));
  tick("ExpiryCheck");
  click("ExpiryDateButton");
  QDialog* picker = dialogNamed("ExpiryDateDialog");
  ASSERT_TRUE(picker);
  picker->findChild<QCalendarWidget*>("ExpiryCalendar")->setSelectedDate(QDate(2027, 2, 3));
  picker->accept();
  // The button gets its new text only after the dialog's answer has been handled. It is looked up
  // on each try because the form may have redrawn it.
  ASSERT_TRUE(test::waitUntil([&] {
    auto* b = piece<QPushButton>("ExpiryDateButton");
    return b && b->text().startsWith(QStringLiteral("Expiry Date: 2027-02-03"));
  }));
  tick("BarcodeCheck");
  EXPECT_EQ(piece<QLineEdit>("BarcodeField")->text().size(), 13);
  tick("TrackProfitCheck");
  type("VariantCostField", QStringLiteral("300"));
  test::saveShot(*nav, QStringLiteral("products-variant_edit-options"));
  click("NextButton");
  const QVariant out = test::runTask(std::move(result));
  const QVariantMap map = out.toMap();
  EXPECT_EQ(map.value("action").toString(), QStringLiteral("save"));
  const Product p = map.value("product").value<Product>();
  EXPECT_EQ(p.id, 13);
  EXPECT_EQ(p.name, QStringLiteral("Chocolate Cake 1kg"));
  // Editing a stored variant keeps its SKU, unlike a new one, whose SKU is generated.
  EXPECT_EQ(p.sku, QStringLiteral("CAKE-1KG"));
  EXPECT_EQ(p.expiryDate, QStringLiteral("2027-02-03"));
  EXPECT_TRUE(p.trackExpiry);
  EXPECT_EQ(p.costPrice, 300);
  EXPECT_TRUE(p.barcode && p.barcode->startsWith(QStringLiteral("890")));
}

TEST_F(ManageItemScreenTest, TheLabelBlockSitsUnderTheCodeAndFollowsNameAndPrice) {
  open(QString(), {});
  // The label block does not exist until the barcode box is ticked; it then starts with
  // placeholders for the missing name and price.
  EXPECT_FALSE(piece<BarcodeLabelSection>("BarcodeLabelSection"));
  tick("BarcodeCheck");
  auto* labels = piece<BarcodeLabelSection>("BarcodeLabelSection");
  ASSERT_TRUE(labels);
  EXPECT_EQ(labels->itemName(), QStringLiteral("New Item"));
  EXPECT_EQ(labels->price(), QStringLiteral("0.00"));
  EXPECT_EQ(labels->codeLabel()->text(), piece<QLineEdit>("BarcodeField")->text());
  type("ItemNameField", QStringLiteral("Rusk"));
  type("PriceField", QStringLiteral("35"));
  // The same pointer is read after typing, so the block must be updated in place and not replaced
  // by a new one.
  EXPECT_EQ(labels->itemName(), QStringLiteral("Rusk"));
  EXPECT_EQ(labels->price(), QStringLiteral("35"));
  // Cleared with a key press because type() cannot empty a field. An empty price falls back to
  // 0.00 on the label.
  piece<QLineEdit>("PriceField")->selectAll();
  QTest::keyClick(piece<QLineEdit>("PriceField"), Qt::Key_Backspace);
  EXPECT_EQ(labels->price(), QStringLiteral("0.00"));

  // The variant form labels the product under its stored name; a weight in
  // the variant name reprices the label as it reprices the form.
  VariantInputs in;
  in.product = productsNamed("Chocolate Cake 1kg").first();
  in.itemName = QStringLiteral("Chocolate Cake");
  in.basePrice = 250;
  in.baseWeightKg = 0.5;
  auto result = nav->pushForResult([this, in](Navigator& n) -> QWidget* { return new VariantEditScreen(c(), n, in); });
  tick("BarcodeCheck");
  // The form now on top has a label block of its own; the earlier pointer belongs to the editor
  // beneath it.
  labels = piece<BarcodeLabelSection>("BarcodeLabelSection");
  ASSERT_TRUE(labels);
  EXPECT_EQ(labels->itemName(), QStringLiteral("Chocolate Cake 1kg"));
  EXPECT_EQ(labels->price(), piece<QLineEdit>("VariantPriceField")->text());
  type("VariantNameField", QStringLiteral("2kg"));
  // The label is compared with the price field, not with a written number, so the two must move
  // together when the weight changes.
  EXPECT_EQ(labels->price(), piece<QLineEdit>("VariantPriceField")->text());
  EXPECT_NE(labels->price(), QStringLiteral("0.00"));
  test::saveShot(*nav, QStringLiteral("products-variant_edit-labels"));
  // Closing answers the pending result, which is then run to its end so that no task is left
  // waiting on the form. The answer itself does not matter here.
  click("CloseButton");
  test::runTask(std::move(result));
}

TEST_F(ManageItemScreenTest, AScanFillsTheBarcodeTrimmedAndGoingBackChangesNothing) {
  test::FakeBarcodeScanner::install(true);
  Product tea = productsNamed("Masala").first();
  // A code is already present, so the scan has to replace it, not merely fill an empty field.
  tea.barcode = QStringLiteral("111");
  auto* screen = open(QStringLiteral("Masala Tea"), {tea});
  click("ScanButton");
  // The scanner belongs to a screen that closes after a read, so it is watched through a QPointer
  // and not a bare pointer.
  QPointer<test::FakeBarcodeScanner> cam = test::FakeBarcodeScanner::last;
  ASSERT_TRUE(cam);
  cam->read(QStringLiteral("  8901234567890 "));
  ASSERT_TRUE(test::waitUntil([&] { return screen->editorState().barcode == QStringLiteral("8901234567890"); }));
  EXPECT_TRUE(screen->editorState().hasBarcode);
  // The second scan is left by the back button. The code from the first scan must survive, not be
  // replaced by an empty answer.
  click("ScanButton");
  auto* back = nav->top()->findChild<QToolButton*>(QStringLiteral("BackButton"));
  ASSERT_TRUE(back);
  back->click();
  ASSERT_TRUE(test::waitUntil([&] { return nav->top() == screen; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->editorState().barcode, QStringLiteral("8901234567890"));
  test::FakeBarcodeScanner::reset();
}

TEST_F(ManageItemScreenTest, AVariantWithoutAPriceStaysInItsForm) {
  // A new item has no price to scale from, and "Large" holds no weight, so the form cannot work
  // out a price by itself.
  open(QStringLiteral("Soap"), {});
  click("AdvanceTab");
  click("AddVariantButton");
  ASSERT_TRUE(qobject_cast<VariantEditScreen*>(nav->top()));
  type("VariantNameField", QStringLiteral("Large"));
  click("NextButton");
  EXPECT_EQ(snack(), QStringLiteral("Please enter a valid price"));
  EXPECT_TRUE(qobject_cast<VariantEditScreen*>(nav->top()));
}

TEST_F(ManageItemScreenTest, DeletingSendsEveryStoredProduct) {
  open(QStringLiteral("Chocolate Cake"), productsNamed("Chocolate"));
  click("DeleteButton");
  QDialog* confirm = dialogNamed("DeleteItemDialog");
  ASSERT_TRUE(confirm);
  test::saveShot(*confirm, QStringLiteral("products-manage_item-delete"));
  confirm->findChild<QPushButton*>("ConfirmDeleteButton")->click();
  // The editor closes only after the deletions have been sent, so both requests can be counted
  // right after this wait.
  ASSERT_TRUE(test::waitUntil([&] { return !qobject_cast<ManageItemScreen*>(nav->top()); }));
  EXPECT_EQ(snack(), QStringLiteral("Item deleted successfully"));
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/products/12").size(), 1);
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/products/13").size(), 1);
}

TEST_F(ManageItemScreenTest, TheUnitSheetWritesTheExactUnitText) {
  auto* screen = open(QStringLiteral("Rice"), {});
  // Fraction comes first although it is the second card: the second pass then has to change the
  // mode back, so neither text can be there merely as a leftover of the other.
  for (const auto& [card, text] : {std::pair{1, item_pickers::kSellByFraction}, {0, item_pickers::kSellByUnit}}) {
    click("UnitCard");
    AppBottomSheet* sheet = AppBottomSheet::current(nav.get());
    ASSERT_TRUE(sheet);
    if (card == 1) test::saveShot(*sheet, QStringLiteral("products-unit_picker"));
    // The buttons in the sheet have the same object name as the card in the editor, so they are
    // looked up in the sheet itself.
    sheet->findChildren<QPushButton*>("UnitCard")[card]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->editorState().sellMode, text);
  }
}

TEST_F(ManageItemScreenTest, AddingACategoryThatAlreadyExistsSelectsIt) {
  auto* screen = open(QStringLiteral("Rice"), {});
  click("CategoryCard");
  AppBottomSheet* sheet = AppBottomSheet::current(nav.get());
  ASSERT_TRUE(sheet);
  test::waitUntil([&] { return sheet->findChildren<QPushButton*>("CategoryCard").size() == 2; });
  test::saveShot(*sheet, QStringLiteral("products-category_picker"));
  sheet->findChild<QPushButton*>("AddNewCategoryButton")->click();
  QDialog* dialog = dialogNamed("AddCategoryDialog");
  ASSERT_TRUE(dialog);
  // The server refuses the name as already taken. The dialog then finds the existing category,
  // ignoring case, and selects it instead of reporting a failure.
  backend.on("POST", "/api/categories", ScriptedResponse::json(400, QJsonObject{{"error", "Category ALREADY EXISTS"}}));
  dialog->findChild<QLineEdit*>("CategoryNameField")->setText(QStringLiteral("  beverages "));
  dialog->findChild<QLineEdit*>("AdvancePaymentField")->setText(QStringLiteral("abc"));
  test::saveShot(*dialog, QStringLiteral("products-add_category"));
  dialog->findChild<QPushButton*>("AddCategoryButton")->click();
  // A new item starts on Cakes, id 3, so reaching 4 shows that the selection really moved.
  ASSERT_TRUE(test::waitUntil([&] { return screen->editorState().selectedCategory->id == 4; }));
  EXPECT_EQ(snack(), QStringLiteral("Category \"Beverages\" already exists and has been selected!"));
  const QJsonObject sent = backend.requestsTo("POST", "/api/categories").value(0).json().toObject();
  // The name is sent trimmed but in the case it was typed, while the message uses the spelling on
  // the list. An advance payment that is not a number is sent as 0.
  EXPECT_EQ(sent.value("name").toString(), QStringLiteral("beverages"));
  EXPECT_EQ(sent.value("advance_payment").toDouble(), 0);
}

TEST_F(ManageItemScreenTest, AddCategoryOutcomes) {
  struct Case {
    const char* name;
    const char* typed;
    ScriptedResponse create;
    QJsonArray listAfter;
    bool sent;
    bool staysOpen;
    std::optional<qint64> chosen;  // none: the previous choice (Beverages, 4) stays
    const char* message;
  };
  const QJsonArray two{QJsonObject{{"id", 3}, {"name", "Cakes"}}, QJsonObject{{"id", 4}, {"name", "Beverages"}}};
  QJsonArray withBakes = two;
  withBakes.append(QJsonObject{{"id", 7}, {"name", "Bakes"}});
  // The answer comes from the reloaded list and not from the reply to the create request: in the
  // last case the server reports id 7, yet without it on the list nothing is chosen. When the
  // connection drops, the list decides whether the dialog stays open with an error or closes with
  // the category.
  const Case cases[] = {
      {"blank name", "   ", ScriptedResponse::json(QJsonObject{}), two, false, true, std::nullopt, ""},
      {"failure, no such category", "Bakes", ScriptedResponse::dropped(), two, true, true, std::nullopt,
       "Failed to create category"},
      // The answer failed: the category is on the list, but nothing says it was created.
      {"failure, but the list has it", "Bakes", ScriptedResponse::dropped(), withBakes, true, false, 7,
       "Category \"Bakes\" is on the list and has been selected."},
      {"created", "Bakes", ScriptedResponse::json(201, QJsonObject{{"id", 7}}), withBakes, true, false, 7,
       "Category \"Bakes\" created successfully!"},
      {"created but not listed", "Bakes", ScriptedResponse::json(201, QJsonObject{{"id", 7}}), two, true, false,
       std::nullopt, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    backend.on("GET", "/api/categories", ScriptedResponse::json(two));
    container = std::make_unique<ProviderContainer>();
    test::runTask(c().read(categoriesProvider).fetchCategories());
    ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
    Product tea = productsNamed("Masala").first();
    auto* screen = open(QStringLiteral("Masala Tea"), {tea});
    backend.on("POST", "/api/categories", k.create);
    // The list changes only after the editor has opened, so the new content is seen by the reload
    // that follows the create request and not by the first load.
    backend.on("GET", "/api/categories", ScriptedResponse::json(k.listAfter));
    // Forgets the requests made while opening; otherwise the wait for the reload below would be
    // satisfied at once by an old one.
    backend.clearRequests();
    SnackBar::hideCurrent(nav.get());
    auto task = item_pickers::addCategory(c(), screen);
    // The dialog deletes itself once answered: it is only looked at while it lives.
    QPointer<QDialog> dialog = dialogNamed("AddCategoryDialog");
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("CategoryNameField")->setText(QString::fromUtf8(k.typed));
    dialog->findChild<QPushButton*>("AddCategoryButton")->click();
    // Ends when the dialog is gone or hidden, or a message shows. The blank name causes none of
    // these, so that case uses up the full 3000 ms, and the result is not asserted.
    test::waitUntil([&] { return !dialog || !dialog->isVisible() || !snack().isEmpty(); }, 3000);
    if (k.sent) test::waitUntil([&] { return !backend.requestsTo("GET", "/api/categories").isEmpty(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(!backend.requestsTo("POST", "/api/categories").isEmpty(), k.sent);
    EXPECT_EQ(dialog && dialog->isVisible(), k.staysOpen);
    EXPECT_EQ(snack(), QString::fromUtf8(k.message));
    // Where the dialog stays open, the task is still waiting for it and would not finish, so it is
    // run to its end only in the cases that close the dialog.
    const std::optional<Category> answer = k.staysOpen ? std::nullopt : test::runTask(std::move(task));
    EXPECT_EQ(answer ? std::optional<qint64>(answer->id) : std::nullopt, k.chosen);
    // A dialog that stayed open is dismissed, so it does not linger into the next case, where
    // dialogNamed() would find it under the same name.
    if (k.staysOpen && dialog) dialog->reject();
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace tallimor
