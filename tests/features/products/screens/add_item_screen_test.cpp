/*
 * Drives the add-item form with simulated clicks and typing against a scripted back end, then
 * checks what the screen shows, what the form holds and which request bodies were sent. The
 * fixture supplies three stored products and shared steps: opening the form once the catalogue is
 * read, choosing a unit, ticking a row, and adding or editing a variant line. A test scripts its
 * answers before the action that needs them, acts, waits for the visible result and then reads the
 * recorded requests. Answers, requests and notices outlive a step, so tests with several rounds
 * reset the ones that would mislead the next round.
 */
#include "features/products/screens/add_item_screen.h"

#include "core/widgets/field_checks.h"
#include "core/services/app_cache_service.h"

#include "core/providers/settings_fields.h"
#include "core/widgets/form_field.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/inventory_management_screen.h"
#include "inventory_screens_fixture.h"
#include "support/screen_rules.h"

#include "core/platform/ui/image_picker.h"
#include "features/products/dialogs/item_pickers.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include "core/widgets/app_button.h"

namespace tallimor {

namespace {

using test::ScriptedResponse;

// The gallery hands over a large picture once.
class OnePicture : public ImagePicker {
 public:
  // Records the quality the form asked for, so the test can read it after the pick. It stays empty
  // until pickImage() has run.
  std::optional<int> quality;
  // Answers without suspending, so the test has no picker window to operate. The picture is really
  // encoded because the form has to decode and shrink it: 1000 x 500 here is expected as 400 x 200
  // in the saved product.
  QCoro::Task<std::optional<PickedImage>> pickImage(Source, QWidget*, qint64, std::optional<int> q) override {
    quality = q;
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(QColor(250, 160, 30));
    QByteArray png;
    // The buffer writes straight into png, so the array holds the whole file once save() returns.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    co_return PickedImage{png, QStringLiteral("cake.png"), QStringLiteral("image/png")};
  }
};

// The expected list sizes rest on the three products below: a successful single save takes the
// list from 3 to 4, and a failed one leaves it at 3.
class AddItemScreenTest : public test::CatalogueScreenTest {
 protected:
  // The first name is lower case with a trailing space, so finding it for a typed "Cake" shows
  // that case and outer spaces are ignored. "Cake Large" is the name that item "Cake" makes with
  // variant "Large". Changing a name, price or category here changes the questions that the tests
  // expect.
  QJsonArray products() override {
    return QJsonArray{QJsonObject{{"id", 1}, {"name", "cake "}, {"price", 120.5}, {"category_id", 3}},
                      QJsonObject{{"id", 2}, {"name", "Cake Large"}, {"price", 400}, {"category_id", 3}},
                      QJsonObject{{"id", 5}, {"name", "Ladoo"}, {"price", 20}, {"category_id", 4}}};
  }
  // The catalogue is read before the form is built, because a save refuses to go on while the
  // shop's items are unread. A test about unread items must therefore push the form itself instead
  // of calling this.
  AddItemScreen* open() {
    catalogueLoaded();
    return pushed<AddItemScreen>([this](Navigator& n) { return new AddItemScreen(c(), n); });
  }
  // Looks at the top of the navigator, so it turns false once a save has popped the form.
  bool stillOpen() { return qobject_cast<AddItemScreen*>(nav->top()) != nullptr; }
  // Cards are matched by their unitText property and not by position. A failed ASSERT leaves just
  // this helper, so the calling test runs on; callers wait for the weight row to confirm that the
  // choice arrived.
  void chooseUnit(AddItemScreen* s, const QString& unitText) {
    QTest::mouseClick(s->sellModeCard(), Qt::LeftButton);
    auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("UnitPickerSheet"));
    ASSERT_TRUE(sheet);
    for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("UnitCard")))
      if (b->property("unitText").toString() == unitText) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no unit card " << unitText.toStdString();
  }
  // This is a click, not a set: a second call on the same row turns it off again.
  void tick(AddItemScreen* s, const QString& row) { QTest::mouseClick(s->row(row)->box(), Qt::LeftButton); }
  // Without edit the sheet opens from the add button and is confirmed with ADD; with edit it opens
  // from the card at that zero-based index and is confirmed with SAVE. An index past the last card
  // is a fault in the test, as at() does not allow it.
  void addLine(AddItemScreen* s, const QString& name, const QString& price, const QString& stock,
               std::optional<int> edit = std::nullopt) {
    if (edit)
      QTest::mouseClick(s->variantCards().at(*edit), Qt::LeftButton);
    else
      QTest::mouseClick(s->addVariantButton(), Qt::LeftButton);
    auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("AddVariantSheet"));
    ASSERT_TRUE(sheet);
    type(sheet->findChild<FormField*>(QStringLiteral("VariantName"))->lineEdit(), name);
    type(sheet->findChild<FormField*>(QStringLiteral("VariantPrice"))->lineEdit(), price);
    type(sheet->findChild<FormField*>(QStringLiteral("VariantStock"))->lineEdit(), stock);
    press(sheet, edit ? QStringLiteral("SAVE") : QStringLiteral("ADD"));
    // Lets the form react to the button. The sheet is not required to have closed, because a
    // refused price leaves it open and one test relies on that.
    QCoreApplication::processEvents();
  }
  // Gives the titles in card order. A line without a name shows its price with the currency
  // symbol, so a nameless line at 250 reads as the symbol followed by 250.
  QStringList titles(AddItemScreen* s) {
    QStringList out;
    for (QWidget* card : s->variantCards()) out << card->findChild<QLabel*>(QStringLiteral("VariantTitle"))->text();
    return out;
  }
};

// Checks the start state first, then hides and shows parts of one form again. What was typed must
// outlive hiding, so the values are read back either from form() while the part is hidden or from
// the widget once it is visible again.
TEST_F(AddItemScreenTest, ANewFormStartsSimpleAndKeepsHiddenValues) {
  AddItemScreen* s = open();
  EXPECT_TRUE(s->simpleBox()->isVisible());
  EXPECT_FALSE(s->advanceBox()->isVisible());
  EXPECT_EQ(s->categoryValue()->text(), QStringLiteral("Ex: Fruits"));
  EXPECT_EQ(s->sellModeValue()->text(), QStringLiteral("Sell by Unit"));
  EXPECT_FALSE(s->weightRow()->isVisible());
  for (const char* r : {"Barcode?", "Track Expiry?", "Add Tax", "Internal Notes", "Modifiers", "Recipe", "Tags"})
    EXPECT_FALSE(s->row(QString::fromLatin1(r))->isTicked()) << r;
  test::saveShot(*nav, QStringLiteral("products-add-item-new"));

  // Weighed sale: the weight row appears with its start values and keeps them.
  chooseUnit(s, QStringLiteral("Sell By Fraction"));
  ASSERT_TRUE(test::waitUntil([&] { return s->weightRow()->isVisible(); }));
  EXPECT_EQ(s->weightEdit()->text(), QStringLiteral("1"));
  EXPECT_TRUE(s->unitButton("kg")->isChecked());
  QTest::mouseClick(s->unitButton("g"), Qt::LeftButton);
  type(s->weightEdit(), QStringLiteral("250"));
  // Going back to sale by unit hides the weight row. The two checks that follow read form() and
  // expect 250 and g, not the starting 1 and kg, so hiding must not reset the weight.
  chooseUnit(s, QStringLiteral("Sell by Unit"));
  ASSERT_TRUE(test::waitUntil([&] { return !s->weightRow()->isVisible(); }));
  EXPECT_EQ(s->form().weightQty, QStringLiteral("250"));
  EXPECT_EQ(s->form().fractionUnit, QStringLiteral("g"));

  // Tax: the first tick chooses "exclude"; the two options stay opposite.
  tick(s, QStringLiteral("Add Tax"));
  EXPECT_TRUE(s->excludeTaxBox()->isChecked());
  EXPECT_FALSE(s->includeTaxBox()->isChecked());
  // Clicking the chosen option clears it, and the other one must take over, so a taxed item cannot
  // be left with neither chosen.
  clickBox(s->excludeTaxBox());
  EXPECT_TRUE(s->includeTaxBox()->isChecked());
  EXPECT_FALSE(s->excludeTaxBox()->isChecked());
  tick(s, QStringLiteral("Add Tax"));  // off: the options stay as they are
  EXPECT_TRUE(s->includeTaxBox()->isChecked());

  // A hidden barcode keeps its text, and so does Simple mode across Advance.
  tick(s, QStringLiteral("Barcode?"));
  type(s->barcodeEdit(), QStringLiteral("8901"));
  tick(s, QStringLiteral("Barcode?"));
  EXPECT_FALSE(s->barcodeEdit()->isVisible());
  tick(s, QStringLiteral("Barcode?"));
  EXPECT_TRUE(s->barcodeEdit()->isVisible());
  EXPECT_EQ(s->barcodeEdit()->text(), QStringLiteral("8901"));
  type(s->priceField()->lineEdit(), QStringLiteral("45"));
  tick(s, QStringLiteral("Tags"));
  type(s->tagsEdit(), QStringLiteral("Veg"));
  // The argument true picks Advance and false picks Simple. The price and tags were typed in
  // Simple mode, so the trip there and back shows that switching modes neither clears nor rebuilds
  // those fields with empty values.
  QTest::mouseClick(s->modeButton(true), Qt::LeftButton);
  EXPECT_TRUE(s->advanceBox()->isVisible());
  EXPECT_FALSE(s->simpleBox()->isVisible());
  QTest::mouseClick(s->modeButton(false), Qt::LeftButton);
  EXPECT_EQ(s->priceField()->text(), QStringLiteral("45"));
  EXPECT_TRUE(s->row(QStringLiteral("Tags"))->isTicked());
  EXPECT_EQ(s->tagsEdit()->text(), QStringLiteral("Veg"));
  EXPECT_TRUE(s->row(QStringLiteral("Barcode?"))->isTicked());
}

TEST_F(AddItemScreenTest, ScanAndExpiryDateFillTheirFieldsOnlyWhenChosen) {
  AddItemScreen* s = open();
  tick(s, QStringLiteral("Barcode?"));
  type(s->barcodeEdit(), QStringLiteral("111"));
  // The rounds share one field, so their order matters: the two answers that must change nothing
  // come first and leave 111, and the real code comes last. Its outer spaces are expected to stay,
  // so the scan result goes into the field untrimmed.
  for (const auto& [answer, expected] : QList<std::pair<QVariant, QString>>{
           {QStringLiteral("-1"), "111"}, {QVariant(), "111"}, {QStringLiteral(" 8901234567890 "), " 8901234567890 "}}) {
    QTest::mouseClick(s->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return nav->top() != s; }));
    // The test plays the scanner by popping the screen on top with the answer it would give.
    nav->pop(answer);
    ASSERT_TRUE(test::waitUntil([&] { return nav->top() == s; }));
    // The form may take up the answer after it is on top again. Without this turn of the event
    // loop, the two rounds that expect an unchanged field could pass before the answer was
    // handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(s->barcodeEdit()->text(), expected);
  }

  tick(s, QStringLiteral("Track Expiry?"));
  EXPECT_EQ(s->expiryTile()->text(), QStringLiteral("\U0001F4C5  Select Expiry Date"));
  QTest::mouseClick(s->expiryTile(), Qt::LeftButton);
  auto* picker = openDialog(QStringLiteral("DatePickerDialog"));
  ASSERT_TRUE(picker);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 14));
  EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), QDate(2035, 1, 1));
  // Cancel must leave the date unset: the calendar already shows a selected day, and that day must
  // not slip into the form.
  press(picker, QStringLiteral("Cancel"));
  QCoreApplication::processEvents();
  EXPECT_EQ(s->form().expiryDate, std::nullopt);
  QTest::mouseClick(s->expiryTile(), Qt::LeftButton);
  // A new dialog was opened, so the pointer is fetched again; the old one belonged to the
  // cancelled dialog.
  picker = openDialog(QStringLiteral("DatePickerDialog"));
  // The day lies before the one the calendar opened on but inside its limits, so an expiry date in
  // the past can be picked. The form stores it as year-month-day text, which the tile then
  // repeats.
  picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2025, 3, 7));
  press(picker, QStringLiteral("OK"));
  ASSERT_TRUE(test::waitUntil([&] { return s->form().expiryDate == QStringLiteral("2025-03-07"); }));
  EXPECT_EQ(s->expiryTile()->text(), QStringLiteral("\U0001F4C5  Expiry Date: 2025-03-07"));
}

TEST_F(AddItemScreenTest, VariantLinesAreAddedEditedAndDeletedInPlace) {
  AddItemScreen* s = open();
  type(s->nameField()->lineEdit(), QStringLiteral("  Cake  "));
  QTest::mouseClick(s->modeButton(true), Qt::LeftButton);
  // A variant named like the item, apart from case and outer spaces, counts as nameless: with item
  // "  Cake  " and variant "cake" the stored name is empty and the card shows the price. The stock
  // 2.5 is not a whole number and is stored as 0, without a refusal.
  addLine(s, QStringLiteral("cake"), QStringLiteral("250"), QStringLiteral("2.5"));
  addLine(s, QStringLiteral("1kg"), QStringLiteral("abc"), QStringLiteral("1"));  // refused: the sheet stays
  auto* sheet = AppBottomSheet::current(nav.get());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(snack(), QString());  // shown over the sheet
  EXPECT_EQ(SnackBar::current(sheet)->text(), QStringLiteral("Please enter a valid price"));
  // Corrects the price in the sheet that stayed open. The name and stock typed before the refusal
  // must still be there, as the card is later expected to read 1kg with stock 1.
  type(sheet->findChild<FormField*>(QStringLiteral("VariantPrice"))->lineEdit(), QStringLiteral("99.5"));
  press(sheet, QStringLiteral("ADD"));
  addLine(s, QStringLiteral("2kg"), QStringLiteral("900"), QStringLiteral("4"));
  ASSERT_TRUE(test::waitUntil([&] { return s->variantCards().size() == 3; }));
  EXPECT_EQ(titles(s), (QStringList{activeCurrencySymbol + "250", "1kg", "2kg"}));
  EXPECT_EQ(s->form().lines.at(0), (add_item::VariantLine{"", 250, 0}));
  QCoreApplication::processEvents();
  test::saveShot(*nav, QStringLiteral("products-add-item-variants"));

  // The sheet of an existing line starts with its values.
  QTest::mouseClick(s->variantCards().at(1), Qt::LeftButton);
  sheet = openDialog<AppBottomSheet>(QStringLiteral("AddVariantSheet"));
  EXPECT_EQ(sheet->findChild<FormField*>(QStringLiteral("VariantPrice"))->text(), QStringLiteral("99.5"));
  EXPECT_EQ(sheet->findChild<FormField*>(QStringLiteral("VariantStock"))->text(), QStringLiteral("1"));
  test::saveShot(*sheet, QStringLiteral("products-add-item-variant-sheet"));
  // Closing with the cross discards nothing and saves nothing: the line must still be at index 1
  // for the edit that follows.
  press(sheet, QStringLiteral("\u2715"));
  QCoreApplication::processEvents();

  addLine(s, QStringLiteral("1.5kg"), QStringLiteral("600"), QStringLiteral("3"), 1);
  // value(1) yields an empty string when there is no second title, so the wait is harmless while
  // the cards are being rebuilt, where at(1) would not be.
  ASSERT_TRUE(test::waitUntil([&] { return titles(s).value(1) == QStringLiteral("1.5kg"); }));
  EXPECT_EQ(titles(s), (QStringList{activeCurrencySymbol + "250", "1.5kg", "2kg"}));
  // After the edit the line still sits between its neighbours. Deleting index 1 therefore has to
  // remove 1.5kg and close the gap, leaving the nameless line and 2kg in their old order.
  QTest::mouseClick(s->variantCards().at(1), Qt::LeftButton);
  press(openDialog<AppBottomSheet>(QStringLiteral("AddVariantSheet")), QStringLiteral("DELETE"));
  ASSERT_TRUE(test::waitUntil([&] { return s->variantCards().size() == 2; }));
  EXPECT_EQ(titles(s), (QStringList{activeCurrencySymbol + "250", "2kg"}));
}

// Goes through the refusals first and fills the form step by step, so one form meets the checks in
// turn: empty fields, a price that is no number, no category, a price of 0. No request may have
// been sent up to that point; the last press then sends exactly one.
TEST_F(AddItemScreenTest, SimpleSaveSendsTheProductAndClosesTheForm) {
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 70}, {"name", "Bun"}, {"category_id", 4}}));
  AddItemScreen* s = open();
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(s->nameField()->error(), QStringLiteral("Please enter item name"));
  EXPECT_EQ(s->priceField()->error(), QStringLiteral("Please enter selling price"));
  // Each mark follows what is typed and goes once the field is valid.
  type(s->nameField()->lineEdit(), QStringLiteral(" Bun "));
  EXPECT_TRUE(s->nameField()->error().isEmpty());
  type(s->priceField()->lineEdit(), QStringLiteral("abc"));
  EXPECT_EQ(s->priceField()->error(), QStringLiteral("Enter the selling price as a number"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(s->checks()->markOf(s->categoryCard()), QStringLiteral("Please select a category"));
  chooseCategory(s, QStringLiteral("Sweets"));
  EXPECT_TRUE(s->checks()->markOf(s->categoryCard()).isEmpty());
  // Zero parses as a number, so it passes the check that refused "abc" and has to be caught by the
  // separate rule that a price is above 0.
  type(s->priceField()->lineEdit(), QStringLiteral("0"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(s->priceField()->error(), QStringLiteral("Please enter a price greater than 0"));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/products").isEmpty());

  // The test keeps its own share of the picker, so the recorded quality can still be read after
  // the instance has been taken away.
  auto picker = std::make_shared<OnePicture>();
  ImagePicker::setInstance(picker);
  QTest::mouseClick(s->imageBox(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return s->form().image.has_value(); }));
  // The picker is set globally. Clearing it here keeps this picture from reaching later tests in
  // the same process.
  ImagePicker::setInstance(nullptr);
  EXPECT_EQ(picker->quality, 50);
  type(s->priceField()->lineEdit(), QStringLiteral("25"));
  clickBox(s->autoStockBox());
  tick(s, QStringLiteral("Add Tax"));
  tick(s, QStringLiteral("Internal Notes"));
  // The note already carries the exclusive tag, and Add Tax chooses "exclude" on its first tick.
  // The body must hold that tag once, not twice, with the fraction tag appended after it.
  s->notesEdit()->setPlainText(QStringLiteral("Fresh daily [exclusive:true]"));
  tick(s, QStringLiteral("Recipe"));
  // The row is ticked but no date is chosen. Both facts are sent separately: track_expiry is true
  // while expiry_date is null.
  tick(s, QStringLiteral("Track Expiry?"));
  // The weight row is left at its start values, 1 and kg, which is where "unit:kg,qty:1" in the
  // expected notes comes from.
  chooseUnit(s, QStringLiteral("Sell By Fraction"));
  ASSERT_TRUE(test::waitUntil([&] { return s->weightRow()->isVisible(); }));
  test::saveShot(*nav, QStringLiteral("products-add-item-filled"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);

  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  EXPECT_EQ(snack(), QStringLiteral("Item saved successfully!"));
  const QList<QJsonObject> sent = bodies("POST", "/api/products");
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject b = sent.first();
  // The expected code is built from the clock after the save, so it matches just as long as the
  // fixture's clock stands still in between.
  EXPECT_EQ(b.value("sku").toString(), QStringLiteral("ITEM-%1").arg(clock->nowMs()));
  EXPECT_EQ(b.value("name").toString(), QStringLiteral("Bun"));
  EXPECT_EQ(b.value("category_id").toInteger(), 4);
  EXPECT_EQ(b.value("price").toDouble(), 25);
  EXPECT_EQ(b.value("tax_percentage").toDouble(), 0);
  EXPECT_EQ(b.value("internal_notes").toString(), QStringLiteral("Fresh daily [exclusive:true] [fraction:true,unit:kg,qty:1]"));
  EXPECT_TRUE(b.value("auto_update_stock").toBool());
  EXPECT_TRUE(b.value("track_expiry").toBool());
  EXPECT_TRUE(b.value("expiry_date").isNull());
  EXPECT_EQ(b.value("recipe").toString(), QStringLiteral("enabled"));
  // isNull() is false for a key that is absent, so these checks require the unticked rows to be
  // sent as an explicit null and not left out.
  EXPECT_TRUE(b.value("modifiers").isNull());
  EXPECT_TRUE(b.value("barcode").isNull());
  EXPECT_EQ(b.value("prep_time_minutes").toInt(), 15);
  EXPECT_EQ(b.value("is_active").toInt(), 1);
  const QString image = b.value("image_url").toString();
  ASSERT_TRUE(image.startsWith(QStringLiteral("data:image/jpeg;base64,")));
  // The prefix "data:image/jpeg;base64," is 23 characters long, so mid(23) starts at the first
  // base64 character.
  const QImage picture = QImage::fromData(QByteArray::fromBase64(image.mid(23).toLatin1()), "JPEG");
  // The longer side shrinks from 1000 to 400, a factor of 0.4, and the same factor takes 500 to
  // 200, so the proportions are kept.
  EXPECT_EQ(picture.size(), QSize(400, 200));
  // The saved item joins the three from products(), so the list grows without the test asking for
  // another read.
  EXPECT_EQ(c().read(productsProvider).currentProducts().size(), 4);
}

// The typed "Cake" meets the stored "cake " in the same category. The question quotes the typed
// name and writes both prices with two decimals, so 120.5 reads 120.50 and 99.9 reads 99.90. Both
// answers are tried on one form, the declining one first.
TEST_F(AddItemScreenTest, ASameNamedItemAsksBeforeItIsAddedAsANewPrice) {
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 71}, {"name", "Cake"}, {"category_id", 3}}));
  AddItemScreen* s = open();
  type(s->nameField()->lineEdit(), QStringLiteral("Cake"));
  type(s->priceField()->lineEdit(), QStringLiteral("99.9"));
  chooseCategory(s, QStringLiteral("Cakes"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  auto* ask = openDialog<AppDialog>(QStringLiteral("AddItemQuestion"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->text(), QStringLiteral("An item named \"Cake\" already exists in the \"Cakes\" category (Current "
                                        "Price: \u20B9120.50).\n\nDo you want to add this as an additional price option "
                                        "(\u20B999.90) for \"Cake\"?"));
  test::saveShot(*ask, QStringLiteral("products-add-item-exists"));
  press(ask, QStringLiteral("Change Name"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(bodies("POST", "/api/products").isEmpty());
  EXPECT_TRUE(stillOpen());

  // The form kept its name and category after "Change Name", so a new price is enough for the next
  // press to ask again.
  type(s->priceField()->lineEdit(), QStringLiteral("300"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  press(openDialog<AppDialog>(QStringLiteral("AddItemQuestion")), QStringLiteral("Add as New Price"));
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  const QList<QJsonObject> sent = bodies("POST", "/api/products");
  ASSERT_EQ(sent.size(), 1);
  // An added price gets a code starting with VAR and ending in its price, unlike the ITEM code of
  // a new product.
  EXPECT_EQ(sent[0].value("sku").toString(), QStringLiteral("VAR-%1-price300").arg(clock->nowMs()));
  EXPECT_EQ(sent[0].value("price").toDouble(), 300);
}

// A same name is looked for only in items that were read: an empty list that
// was never read would let a second "Cake" be made beside the stored one.
TEST_F(AddItemScreenTest, ASameNameIsLookedForOnlyInItemsThatWereRead) {
  // A round is set by two things: whether a list from an earlier run lies in the cache, and how
  // the first read of the products answers. Without a kept list the first press must be refused;
  // with one the question must come at once, even though the read is still under way.
  struct Case {
    const char* name;
    bool keptByAnEarlierRun;
    int firstAnswer;  // the first products read: 200 held a while, or 500
  };
  const Case cases[] = {
      {"the first read held, nothing kept", false, 200},
      {"the first read refused, nothing kept", false, 500},
      {"the first read held, the list kept by an earlier run", true, 200},
  };
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 72}, {"name", "Cake"}, {"category_id", 3}}));
  catalogueLoaded();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The form of the previous round was built with the old container and is still open, so it is
    // replaced by a blank root before that container is destroyed.
    nav->setRoot([](Navigator&) { return new QWidget; });
    container.reset();
    // The cache is written in both cases: the empty array removes what the previous round or the
    // catalogue read left there.
    ASSERT_TRUE(AppCacheService::saveProducts(k.keptByAnEarlierRun ? products() : QJsonArray{}));
    ScriptedResponse first = k.firstAnswer == 200 ? ScriptedResponse::json(products())
                                                  : ScriptedResponse::json(500, QJsonObject{{"error", "down"}});
    // The held answer must outlast filling in the form and pressing SAVE; 1500 ms leaves room for
    // that. The 500 needs no delay, as the test waits for the error itself.
    first.delayMs = k.firstAnswer == 200 ? 1500 : 0;
    // Applies to a single read, so the next read after a 500 gets the fixture's normal answer
    // again. It has to be queued before the new container exists, because that container's first
    // read is meant to receive it.
    backend.once("GET", "/api/products", first);
    backend.clearRequests();
    container = std::make_unique<ProviderContainer>();
    // Categories are needed to fill in the form, and their read is not the one being held or
    // refused.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(categoriesProvider).state().hasData(); }));
    if (k.firstAnswer == 500)
      ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasError(); }));
    else
      ASSERT_TRUE(c().read(productsProvider).state().isLoading());
    // Pushed directly, since open() would first load the catalogue and so end the very state under
    // test.
    auto* s = pushed<AddItemScreen>([this](Navigator& n) { return new AddItemScreen(c(), n); });
    type(s->nameField()->lineEdit(), QStringLiteral("Cake"));
    type(s->priceField()->lineEdit(), QStringLiteral("300"));
    chooseCategory(s, QStringLiteral("Cakes"));
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    if (!k.keptByAnEarlierRun) {
      ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
      EXPECT_EQ(snack(), QStringLiteral("Could not read the shop's items, so nothing was saved. Please try again in a moment."));
      ASSERT_TRUE(stillOpen());
      EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
      EXPECT_TRUE(bodies("POST", "/api/products").isEmpty());
      // The refusal reads the items (or lets the read under way land); the next press finds the stored one.
      ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
      // Takes the refusal off the screen before the second press, which is expected to lead to the
      // question instead.
      SnackBar::hideCurrent(nav.get());
      QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    }
    auto* ask = openDialog<AppDialog>(QStringLiteral("AddItemQuestion"));
    ASSERT_TRUE(ask) << "the stored Cake was not found";
    press(ask, QStringLiteral("Change Name"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bodies("POST", "/api/products").isEmpty());
    EXPECT_TRUE(stillOpen());
  }
}

// First the connection is dropped, then the back end refuses with a message. In both cases the
// item must stay out of the local list, which keeps its 3 entries, and the form stays open for
// another try.
TEST_F(AddItemScreenTest, WithoutTheBackEndTheFormStaysAsItWas) {
  backend.on("POST", "/api/products", ScriptedResponse::dropped());
  AddItemScreen* s = open();
  type(s->nameField()->lineEdit(), QStringLiteral("Rusk"));
  type(s->priceField()->lineEdit(), QStringLiteral("40"));
  chooseCategory(s, QStringLiteral("Sweets"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(QStringLiteral("Failed to save item to database: ")); }));
  EXPECT_GT(snack().size(), QStringLiteral("Failed to save item to database: ").size()) << "no reason given";
  EXPECT_TRUE(stillOpen());
  EXPECT_EQ(s->nameField()->text(), QStringLiteral("Rusk"));
  EXPECT_EQ(s->priceField()->text(), QStringLiteral("40"));
  EXPECT_EQ(c().read(productsProvider).currentProducts().size(), 3);
  EXPECT_FALSE(prefs().contains(QStringLiteral("pending_products")));  // nothing queued for later

  // A refusal is said in the back end's words, in red.
  SnackBar::hideCurrent(nav.get());
  backend.on("POST", "/api/products", ScriptedResponse::json(422, QJsonObject{{"error", "The SKU is taken"}}));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), QStringLiteral("Failed to save item to database: The SKU is taken"));
  EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
}

TEST_F(AddItemScreenTest, AdvanceSaveCreatesEveryLineInOrderAndReportsAPartialFailure) {
  // Queued answers are used up before the standing one. The first line therefore succeeds, the
  // second gets the 500, and the third falls back to this answer.
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 80}, {"name", "Cake"}, {"category_id", 3}}));
  backend.once("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 80}, {"name", "Cake"}, {"category_id", 3}}));
  backend.once("POST", "/api/products", ScriptedResponse::json(500, QJsonObject{{"error", "disk full"}}));
  AddItemScreen* s = open();
  QTest::mouseClick(s->modeButton(true), Qt::LeftButton);
  type(s->nameField()->lineEdit(), QStringLiteral("Cake"));
  chooseCategory(s, QStringLiteral("Cakes"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  // Read straight after the click without a wait, so the form has to refuse an empty variant list
  // within the click itself.
  EXPECT_EQ(snack(), QStringLiteral("Please add at least one variant"));
  addLine(s, QStringLiteral("Large"), QStringLiteral("400"), QStringLiteral("1"));  // exists already
  addLine(s, QStringLiteral("Extra Large"), QStringLiteral("450"), QStringLiteral("2"));
  // A line without a name takes the item's plain name, and its code uses the price instead: name
  // "Cake" and ending "price250".
  addLine(s, QStringLiteral(""), QStringLiteral("250"), QStringLiteral("3"));
  ASSERT_TRUE(test::waitUntil([&] { return s->variantCards().size() == 3; }));

  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  auto* ask = openDialog<AppDialog>(QStringLiteral("AddItemQuestion"));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->text(), QStringLiteral("The following variant(s) already exist for \"Cake\" in \"Cakes\":\n\u2022 "
                                        "Large\n\nDo you still want to save these variants?"));
  press(ask, QStringLiteral("Save Anyway"));
  ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(QStringLiteral("Failed to save some variants. ")); }));
  EXPECT_TRUE(snack().endsWith(QStringLiteral(": disk full"))) << snack().toStdString();
  EXPECT_TRUE(stillOpen());
  EXPECT_EQ(s->variantCards().size(), 3);
  const QList<QJsonObject> sent = bodies("POST", "/api/products");
  // Three requests show that the failure of the second line does not stop the third from being
  // sent.
  ASSERT_EQ(sent.size(), 3);
  const QString t = QString::number(clock->nowMs());
  // The lines share one timestamp, so the index after it is what keeps their codes apart. Spaces
  // are dropped from the variant's part of the code but kept in the name: "Extra Large" gives
  // "ExtraLarge" and "Cake Extra Large".
  EXPECT_EQ(sent[0].value("sku").toString(), "VAR-" + t + "_0-Large");
  EXPECT_EQ(sent[1].value("sku").toString(), "VAR-" + t + "_1-ExtraLarge");
  EXPECT_EQ(sent[1].value("name").toString(), QStringLiteral("Cake Extra Large"));
  EXPECT_EQ(sent[2].value("sku").toString(), "VAR-" + t + "_2-price250");
  EXPECT_EQ(sent[2].value("name").toString(), QStringLiteral("Cake"));
  EXPECT_EQ(sent[2].value("stock_available").toInteger(), 3);
}

// SAVE pressed again after some lines failed creates only those: the lines
// already created are not created a second time, nor asked about as existing.
TEST_F(AddItemScreenTest, SavingAgainAfterAPartialFailureCreatesOnlyTheLinesThatFailed) {
  // Failures are given by line index and the expected second save by full product name, so the two
  // lists must describe the same lines in the same order.
  struct Case {
    const char* label;
    QList<int> failing;  // the answers, by line, of the first save that are 500
    QStringList resent;  // names posted by the second save
  };
  const QList<Case> cases{
      {"the middle line failed", {1}, {"Cake Medium"}},
      {"the first and last failed", {0, 2}, {"Cake Small", "Cake Large"}},
  };
  // The loop variable hides the fixture's c() inside this body, so a provider cannot be read
  // through c() here.
  for (const Case& c : cases) {
    backend.clearRequests();
    backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 81}, {"name", "x"}, {"category_id", 9}}));
    for (int i = 0; i < 3; ++i)
      backend.once("POST", "/api/products",
                   c.failing.contains(i) ? ScriptedResponse::json(500, QJsonObject{{"error", "disk full"}})
                                         : ScriptedResponse::json(QJsonObject{{"id", 90 + i}, {"name", "x"}, {"category_id", 9}}));
    AddItemScreen* s = open();
    QTest::mouseClick(s->modeButton(true), Qt::LeftButton);
    type(s->nameField()->lineEdit(), QStringLiteral("Cake"));
    chooseCategory(s, QStringLiteral("Cakes"));
    // None of them on the list yet: no question stands between the presses.
    addLine(s, QStringLiteral("Small"), QStringLiteral("210"), QStringLiteral("1"));
    addLine(s, QStringLiteral("Medium"), QStringLiteral("310"), QStringLiteral("1"));
    addLine(s, QStringLiteral("Large"), QStringLiteral("410"), QStringLiteral("1"));
    ASSERT_TRUE(test::waitUntil([&] { return s->variantCards().size() == 3; })) << c.label;
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // Each line the back end refused is named with what it said.
    QStringList refused;
    // The notice joins the refusals in line order with "; ", so the second case expects "Cake
    // Small: disk full; Cake Large: disk full" after the opening words.
    for (const QString& name : c.resent) refused << name + QStringLiteral(": disk full");
    ASSERT_TRUE(test::waitUntil([&] {
      return snack() == QStringLiteral("Failed to save some variants. ") + refused.join(QStringLiteral("; "));
    })) << c.label << ": " << snack().toStdString();
    EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error) << c.label;
    ASSERT_EQ(bodies("POST", "/api/products").size(), 3) << c.label;

    // Forgets the three requests of the first save, so the names gathered below come from the
    // second press alone.
    backend.clearRequests();
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); })) << c.label << ": " << snack().toStdString();
    QStringList names;
    for (const QJsonObject& b : bodies("POST", "/api/products")) names << b.value("name").toString();
    EXPECT_EQ(names, c.resent) << c.label;
  }
}

TEST_F(AddItemScreenTest, TheCategoryPickerShowsItsStatesAndANewCategoryIsChosen) {
  // The text is compared by its start, because the error message goes on with a reason that the
  // test does not fix.
  struct Case {
    const char* what;
    ScriptedResponse list;
    QString shown;
  };
  const QList<Case> cases = {
      {"empty", ScriptedResponse::json(QJsonArray{}), "No categories available"},
      {"failed, nothing cached", ScriptedResponse::dropped(), "Error loading categories: "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    backend.on("GET", "/api/categories", k.list);
    container = std::make_unique<ProviderContainer>();
    // Removes the kept lists, so the dropped read has no stored categories to show in place of the
    // error.
    QDir(dataPath(QStringLiteral("cache"))).removeRecursively();
    auto* s = pushed<AddItemScreen>([this](Navigator& n) { return new AddItemScreen(c(), n); });
    QTest::mouseClick(s->categoryCard(), Qt::LeftButton);
    auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("CategoryPickerSheet"));
    ASSERT_TRUE(sheet);
    // The sheet's close and its add stay under the pointer as the list's
    // answer replaces the wait.
    test::KeptPlaces places(sheet);
    ASSERT_TRUE(test::waitUntil([&] {
      for (auto* l : sheet->findChildren<QLabel*>())
        if (l->text().startsWith(k.shown)) return true;
      return false;
    }));
    places.look(QString::fromLatin1(k.what));
    EXPECT_EQ(places.moved(), QStringList());
    // Closes the sheet without a choice and then the form, so no form from this round is left when
    // the next round replaces the container.
    sheet->finish({});
    nav->pop();
    QCoreApplication::processEvents();
  }

  // A category added from the picker becomes the form's category.
  QJsonArray list = categories();
  list.append(QJsonObject{{"id", 9}, {"name", "Pies"}});
  backend.on("GET", "/api/categories", ScriptedResponse::json(categories()));
  backend.on("POST", "/api/categories", ScriptedResponse::json(201, QJsonObject{{"id", 9}}));
  container = std::make_unique<ProviderContainer>();
  AddItemScreen* s = open();
  QTest::mouseClick(s->categoryCard(), Qt::LeftButton);
  auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("CategoryPickerSheet"));
  ASSERT_TRUE(sheet);
  backend.on("GET", "/api/categories", ScriptedResponse::json(list));
  press(sheet, QStringLiteral("ADD NEW CATEGORY"));
  auto* dialog = openDialog<AddCategoryDialog>();
  ASSERT_TRUE(dialog);
  type(dialog->nameEdit(), QStringLiteral(" pies "));
  type(dialog->advanceEdit(), QStringLiteral("25"));
  test::saveShot(*dialog, QStringLiteral("products-add-category-dialog"));
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  // The creation answer carries the id 9 and no name, and the typed name was sent as "pies". The
  // capital in "Pies" therefore shows that the form took the category from the list read
  // afterwards.
  ASSERT_TRUE(test::waitUntil([&] { return s->categoryValue()->text() == QStringLiteral("Pies"); }));
  const QList<QJsonObject> sent = bodies("POST", "/api/categories");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("name").toString(), QStringLiteral("pies"));
  EXPECT_EQ(sent[0].value("advance_payment").toDouble(), 25);
  EXPECT_EQ(s->form().category->id, 9);

  // A name the back end already has selects the stored category, under its stored name.
  backend.on("POST", "/api/categories", ScriptedResponse::json(400, QJsonObject{{"error", "Category ALREADY EXISTS"}}));
  QTest::mouseClick(s->categoryCard(), Qt::LeftButton);
  press(openDialog<AppBottomSheet>(QStringLiteral("CategoryPickerSheet")), QStringLiteral("ADD NEW CATEGORY"));
  dialog = openDialog<AddCategoryDialog>();
  ASSERT_TRUE(dialog);
  type(dialog->nameEdit(), QStringLiteral(" CAKES "));
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return s->categoryValue()->text() == QStringLiteral("Cakes"); }));
  EXPECT_EQ(s->form().category->id, 3);
  EXPECT_EQ(snack(), QStringLiteral("Category \"Cakes\" already exists and has been selected!"));
}

// The form stays on the navigator below the inventory, so going back must reveal the same object
// with its tick intact, not a new form.
TEST_F(AddItemScreenTest, ManageModifiersOpensTheInventoryOnItsModifiersTab) {
  AddItemScreen* s = open();
  tick(s, QStringLiteral("Modifiers"));
  QTest::mouseClick(s->manageModifiersButton(), Qt::LeftButton);
  auto* inventory = qobject_cast<InventoryManagementScreen*>(nav->top());
  ASSERT_TRUE(inventory);
  // Tabs count from 0, so the modifiers are on the third one. Reordering the inventory's tabs
  // breaks this link.
  EXPECT_EQ(inventory->tabs()->currentIndex(), 2);
  EXPECT_FALSE(inventory->selectedCategory());
  QTest::mouseClick(inventory->backButton(), Qt::LeftButton);
  EXPECT_EQ(nav->top(), s);
  EXPECT_TRUE(s->row(QStringLiteral("Modifiers"))->isTicked());
}

}  // namespace
}  // namespace tallimor
