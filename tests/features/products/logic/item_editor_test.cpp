/*
 * Checks the way from stored products to the item form and back. loadItemEditor turns a list of
 * products into an ItemEditorState of texts and switches, and simpleRecord turns that state into
 * one product to save. The notes field also carries tags such as [inclusive:true], which loading
 * takes out and saving writes again, so both sides must agree on them. The other tests cover the
 * helpers for the category, the tax tiles, the tag chips, and the SKUs and names of variants.
 */
#include "features/products/logic/item_editor.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Leaves price, tax, notes and the rest at their defaults; tests set what they need.
Product product(qint64 id, const char* sku, const char* name = "Tea") {
  Product p;
  p.id = id;
  p.sku = QString::fromUtf8(sku);
  p.name = QString::fromUtf8(name);
  return p;
}

TEST(LoadItemEditor, AnEmptyListOpensANewSimpleItem) {
  // With no product to read, the name comes from the first argument. The price and cost fields
  // start empty, while the stock field starts as "0".
  const ItemEditorState s = loadItemEditor(QStringLiteral("Masala Tea"), {});
  EXPECT_EQ(s.name, QStringLiteral("Masala Tea"));
  EXPECT_FALSE(s.isAdvanceMode);
  EXPECT_EQ(s.price, QString());
  EXPECT_EQ(s.cost, QString());
  EXPECT_EQ(s.stock, QStringLiteral("0"));
  EXPECT_FALSE(s.hasBarcode || s.trackExpiry || s.hasTax || s.hasNotes || s.hasModifiers || s.hasRecipe ||
               s.hasItemOffer || s.hasCustomSku);
  EXPECT_TRUE(s.hasTags);
  EXPECT_FALSE(s.imageData);
  EXPECT_FALSE(s.isExisting());
}

TEST(LoadItemEditor, ModeFollowsTheProductsAndTheirSkus) {
  struct Case {
    QList<Product> products;
    bool advance;
  };
  // Either sign is enough for advance mode: a single product whose SKU starts with VAR-, or more
  // than one product, whatever their SKUs are.
  const Case cases[] = {
      {{product(1, "VAR-1-500g")}, true},
      {{product(1, "ITEM-1")}, false},
      {{product(1, "TEA-01")}, false},
      {{product(1, "ITEM-1"), product(2, "ITEM-2")}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(loadItemEditor(QStringLiteral("Tea"), c.products).isAdvanceMode, c.advance);
}

TEST(LoadItemEditor, TakesTheProgramsTagsOutOfTheNotes) {
  struct Case {
    const char* notes;
    double tax;
    const char* shown;
    bool inclusive;
    bool exclusive;
    bool fraction;
  };
  // A tax of 18 without a tag reads as exclusive; no tax and no tag leaves both tiles off. The
  // fraction tag is removed whole, with its unit and quantity, so that just "loose" stays in the
  // field.
  const Case cases[] = {
      {"fresh [inclusive:true]", 0, "fresh", true, false, false},
      // Inclusive wins; the other tag stays in sight.
      {"[exclusive:true] a [inclusive:true]", 0, "[exclusive:true] a", true, false, false},
      {"[fraction:true,unit:kg,qty:0.25] loose", 0, "loose", false, false, true},
      {"", 18, "", false, true, false},
      {"plain", 0, "plain", false, false, false},
  };
  for (const Case& c : cases) {
    Product p = product(3, "TEA-1");
    p.internalNotes = QString::fromUtf8(c.notes);
    p.taxPercentage = c.tax;
    const ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {p});
    EXPECT_EQ(s.notes, QString::fromUtf8(c.shown)) << c.notes;
    // The switch follows what remains once the tags are out, so notes that held nothing but a tag
    // open with it off.
    EXPECT_EQ(s.hasNotes, !s.notes.isEmpty()) << c.notes;
    EXPECT_EQ(s.isTaxInclusive, c.inclusive) << c.notes;
    EXPECT_EQ(s.isTaxExclusive, c.exclusive) << c.notes;
    EXPECT_EQ(s.hasTax, c.inclusive || c.exclusive) << c.notes;
    EXPECT_EQ(s.sellMode == kSellByFractionText, c.fraction) << c.notes;
  }
  Product taxed = product(3, "TEA-1");
  taxed.taxPercentage = 18;
  EXPECT_EQ(loadItemEditor(QStringLiteral("Tea"), {taxed}).tax, QStringLiteral("18"));
}

TEST(LoadItemEditor, ShowsNumbersExactlyAndTheSkuOnlyWhenItIsTheUsersOwn) {
  Product p = product(3, "ITEM-123");
  p.price = 12.5;
  // A stored 0 is not the same as no value: this field shows "0", while the cost, which was not
  // set, shows an empty text. Nor does a compare price of 0 turn the offer on.
  p.comparePrice = 0;
  ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {p});
  EXPECT_EQ(s.price, QStringLiteral("12.5"));
  EXPECT_EQ(s.cost, QString());
  EXPECT_EQ(s.comparePrice, QStringLiteral("0"));
  EXPECT_FALSE(s.hasItemOffer);
  EXPECT_EQ(s.sku, QString());
  EXPECT_FALSE(s.hasCustomSku);

  // Codes starting with VAR- or ITEM- are not shown as the user's own. Any other code, such as
  // MOCK-1-0 below, is shown and switches the custom SKU on.
  for (const char* sku : {"VAR-1-x", "ITEM-9"}) EXPECT_FALSE(loadItemEditor("Tea", {product(3, sku)}).hasCustomSku);
  const ItemEditorState own = loadItemEditor(QStringLiteral("Tea"), {product(3, "MOCK-1-0")});
  EXPECT_TRUE(own.hasCustomSku);
  EXPECT_EQ(own.sku, QStringLiteral("MOCK-1-0"));
}

TEST(LoadItemEditor, AStoredPlainDateKeepsTheDefaultsAndIsSavedBackUnchanged) {
  Product p = product(3, "TEA-1");
  p.trackExpiry = true;
  // A bare date in place of the JSON settings. The form cannot show it and falls back to defaults,
  // yet the save must return the stored text rather than write those defaults over it.
  p.expiryDate = QStringLiteral("2026-12-31");
  const ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {p});
  EXPECT_EQ(s.expiry, ExpiryConfig());
  EXPECT_EQ(simpleRecord(s, 1).expiryDate, QStringLiteral("2026-12-31"));

  // Begins like an object but does not parse; loading must still give the defaults.
  p.expiryDate = QStringLiteral("{broken");
  EXPECT_EQ(loadItemEditor(QStringLiteral("Tea"), {p}).expiry, ExpiryConfig());
}

TEST(LoadItemEditor, AnUntouchedSaveSendsTheStoredNumbers) {
  Product p = product(3, "ITEM-123");
  // The numbers pass through text fields and back. These values are exact in binary, so they can
  // be compared for equality without a tolerance.
  p.price = 12.5;
  p.costPrice = 7.25;
  p.taxPercentage = 2.5;
  p.comparePrice = 12.5;
  const Product back = simpleRecord(loadItemEditor(QStringLiteral("Tea"), {p}), 0);
  EXPECT_EQ(back.price, 12.5);
  EXPECT_EQ(back.costPrice, 7.25);
  EXPECT_EQ(back.taxPercentage, 2.5);
  EXPECT_EQ(back.comparePrice, 12.5);
}

// The fraction tag carries the unit and size the counter sells by: a save
// that keeps the sell mode keeps it whole; another mode drops it.
TEST(LoadItemEditor, TheStoredFractionTagIsKeptWhileTheSellModeStays) {
  struct Case {
    const char* notes;
    const char* price;    // typed over the stored one; nullptr leaves it
    bool byUnit;          // switched to "Sell by Unit"
    const char* expected;
  } cases[] = {
      {"Fresh [fraction:true,unit:g,qty:250]", nullptr, false, "Fresh [fraction:true,unit:g,qty:250]"},
      {"Fresh [fraction:true,unit:g,qty:250]", "45", false, "Fresh [fraction:true,unit:g,qty:250]"},
      {"[fraction:true,unit:kg,qty:0.5]", nullptr, false, "[fraction:true,unit:kg,qty:0.5]"},
      {"Fresh [fraction:true]", nullptr, false, "Fresh [fraction:true]"},
      {"Fresh [fraction:true,unit:g,qty:250]", nullptr, true, "Fresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes);
    Product p = product(3, "ITEM-1");
    p.price = 40;
    p.internalNotes = QString::fromUtf8(c.notes);
    ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {p});
    // Typing a new price must leave the tag alone, since the sell mode has not changed.
    if (c.price) s.price = QString::fromUtf8(c.price);
    if (c.byUnit) s.sellMode = kSellByUnitText;
    // Reads unset notes as an empty text, so this test does not tell the two apart; SimpleRecord
    // below does.
    EXPECT_EQ(simpleRecord(s, 0).internalNotes.value_or(QString()), QString::fromUtf8(c.expected));
  }
}

TEST(InitialCategory, FallsBackToTheFirstOrNone) {
  const QList<Category> cats{{1, QStringLiteral("Snacks"), 0, {}}, {2, QStringLiteral("Cakes"), 0, {}}};
  Product p = product(3, "X");
  // Id 2 is second in the list, so finding it cannot be mistaken for the fallback to the first.
  p.categoryId = 2;
  EXPECT_EQ(initialCategory({p}, cats)->id, 2);
  p.categoryId = 99;
  EXPECT_EQ(initialCategory({p}, cats)->id, 1);
  EXPECT_EQ(initialCategory({}, cats)->id, 1);
  // Without categories there is nothing to fall back to and the result is empty, so callers must
  // test it before reading through it.
  EXPECT_FALSE(initialCategory({p}, {}));
}

TEST(TaxTicks, AddTaxTicksExcludeAndTheTilesAreOpposites) {
  ItemEditorState s;
  // On a fresh state, turning tax on picks exclusive. From then on, unticking one tile ticks the
  // other, so a taxed item has one of them set.
  s.setHasTax(true);
  EXPECT_TRUE(s.isTaxExclusive);
  s.setHasTax(false);
  EXPECT_TRUE(s.isTaxExclusive);  // turning it off leaves the tiles
  s.setTaxExclusive(false);
  EXPECT_TRUE(s.isTaxInclusive);
  s.setTaxInclusive(false);
  EXPECT_TRUE(s.isTaxExclusive);
}

TEST(TagChips, TheFieldIsTheSetOfItsEntries) {
  // Holds an empty entry and a repeated one; both disappear, and the entries keep the order in
  // which they first occur.
  const QString field = QStringLiteral("spicy, , vegan ,spicy");
  EXPECT_EQ(selectedTags(field), (QStringList{QStringLiteral("spicy"), QStringLiteral("vegan")}));
  // The field is written anew from its entries, joined by a comma and a blank, so a toggle also
  // tidies what was typed before.
  const QString online = toggleTag(field, QStringLiteral("online"), true);
  EXPECT_EQ(online, QStringLiteral("spicy, vegan, online"));
  EXPECT_EQ(toggleTag(online, QStringLiteral("spicy"), false), QStringLiteral("vegan, online"));
  EXPECT_EQ(toggleTag(online, QStringLiteral("Vegan"), false), online);  // names compare exactly
}

TEST(SimpleRecord, WritesTheTagsThatTheProductReadsBack) {
  struct Case {
    bool hasTax;
    bool inclusive;
    const char* tax;
    bool fraction;
    const char* notes;
    std::optional<QString> expected;
  };
  // The tax tag is written before the fraction tag, and both follow the user's words. With tax
  // off, even a tag typed into the notes is removed: "cold [inclusive:true]" becomes "cold". With
  // nothing to write, the notes stay unset rather than empty.
  const Case cases[] = {
      {true, true, "5", false, "", QStringLiteral("[inclusive:true]")},
      {true, true, "5", true, "", QStringLiteral("[inclusive:true] [fraction:true]")},
      {true, false, "5", false, "cold", QStringLiteral("cold [exclusive:true]")},
      {false, true, "5", false, "cold [inclusive:true]", QStringLiteral("cold")},
      {false, false, "", false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {});
    s.hasTax = c.hasTax;
    s.isTaxInclusive = c.inclusive;
    s.isTaxExclusive = !c.inclusive;
    s.tax = QString::fromUtf8(c.tax);
    // The switch is on in each case, so missing notes in the result come from the empty text and
    // not from the switch.
    s.hasNotes = true;
    s.notes = QString::fromUtf8(c.notes);
    if (c.fraction) s.sellMode = kSellByFractionText;
    const Product p = simpleRecord(s, 42);
    EXPECT_EQ(p.internalNotes, c.expected) << c.notes;
    // The fourth case has "5" in the tax field but tax switched off, and must save 0.
    EXPECT_EQ(p.taxPercentage, c.hasTax ? 5 : 0);
    // The catalogue's own readers, and the editor opening again.
    EXPECT_EQ(p.isTaxInclusive(), c.hasTax && c.inclusive);
    EXPECT_EQ(p.isFraction(), c.fraction);
    // Gives the record an id, as a stored product would have, and loads it again to prove that
    // what was written is read back the same.
    Product stored = p;
    stored.id = 9;
    const ItemEditorState again = loadItemEditor(QStringLiteral("Tea"), {stored});
    EXPECT_EQ(again.isTaxInclusive, c.hasTax && c.inclusive);
    EXPECT_EQ(again.sellMode == kSellByFractionText, c.fraction);
  }
}

TEST(SimpleRecord, SkuRules) {
  ItemEditorState fresh = loadItemEditor(QStringLiteral("Tea"), {});
  // A new item gets ITEM- and the time. A stored code stays as it is and the time is ignored, as
  // the 1 passed below shows.
  EXPECT_EQ(simpleRecord(fresh, 1712345678901).sku, QStringLiteral("ITEM-1712345678901"));
  ItemEditorState kept = loadItemEditor(QStringLiteral("Tea"), {product(4, "ITEM-5")});
  EXPECT_EQ(simpleRecord(kept, 1).sku, QStringLiteral("ITEM-5"));
  ItemEditorState own = loadItemEditor(QStringLiteral("Tea"), {product(4, "ITEM-5")});
  own.hasCustomSku = true;
  // The leading blank shows that a custom SKU is saved exactly as typed.
  own.sku = QStringLiteral(" T-1");
  EXPECT_EQ(simpleRecord(own, 1).sku, QStringLiteral(" T-1"));
}

TEST(SimpleRecord, RecipeIsEnabledForAVariantItemAndTheFirstProductsOtherwise) {
  Product one = product(4, "ITEM-5");
  one.recipe = QStringLiteral(R"([{"ingredient_id":1,"quantity":2}])");
  ItemEditorState s = loadItemEditor(QStringLiteral("Tea"), {one});
  s.hasRecipe = true;
  EXPECT_EQ(simpleRecord(s, 1).recipe, one.recipe);
  // Once the state holds a variant, the list of ingredients gives way to the bare word "enabled".
  s.variants.append(product(5, "VAR-2"));
  EXPECT_EQ(simpleRecord(s, 1).recipe, QStringLiteral("enabled"));
  ItemEditorState none = loadItemEditor(QStringLiteral("Tea"), {});
  // The switch is on, but there is no stored product to take a recipe from, so it stays unset.
  none.hasRecipe = true;
  EXPECT_FALSE(simpleRecord(none, 1).recipe);
}

TEST(AdvanceSku, RenewsOnlyTheCodesTheProgramMade) {
  struct Case {
    const char* sku;
    const char* name;
    double price;
    const char* expected;
  };
  // A renewed code is VAR, the time 9 and a label. The label is the name without the item name,
  // stripped of blanks and brackets: "Cake 1 kg (box)" gives "1kgbox". If nothing is left, the
  // price stands in with its fraction cut, 450.75 as "price450". "Round" does not start with the
  // item name and is used whole.
  const Case cases[] = {
      {"CAKE-01", "Cake 1kg", 500, "CAKE-01"},
      {"MOCK-5-0", "Cake 1kg", 500, "MOCK-5-0"},
      {"VAR-1-variant", "Cake", 450.75, "VAR-9-price450"},
      {"VAR-1-new", "Cake 1 kg (box)", 1, "VAR-9-1kgbox"},
      {"", "Round", 1, "VAR-9-Round"},
      {"X-cake", "Cake 2kg", 1, "VAR-9-2kg"},
  };
  for (const Case& c : cases) {
    Product p = product(-1, c.sku, c.name);
    p.price = c.price;
    EXPECT_EQ(advanceSku(p, QStringLiteral("Cake"), 9), QString::fromUtf8(c.expected)) << c.sku;
  }
}

TEST(NewVariantName, PutsTheItemNameInFront) {
  // Nothing typed yields the item name, trimmed. A text that equals it in another case takes the
  // item's spelling, and one that already starts with it is not given it twice.
  EXPECT_EQ(newVariantName(QString(), QStringLiteral(" Cake ")), QStringLiteral("Cake"));
  EXPECT_EQ(newVariantName(QStringLiteral("cake"), QStringLiteral("Cake")), QStringLiteral("Cake"));
  EXPECT_EQ(newVariantName(QStringLiteral("Cake 1kg"), QStringLiteral("Cake")), QStringLiteral("Cake 1kg"));
  EXPECT_EQ(newVariantName(QStringLiteral("1kg"), QStringLiteral("Cake")), QStringLiteral("Cake 1kg"));
}

}  // namespace
}  // namespace tallimor
