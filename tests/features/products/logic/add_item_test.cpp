/*
 * Checks the rules that turn what is typed for a new item into products, using plain values with
 * no window or database. Typed variants become lines, the lines are compared with the products
 * already in the category, and each line then becomes a product with its own name and SKU. A
 * simple item skips the lines and is built from the form directly. The tests share no state: each
 * starts from fresh values, often the form made by cakeForm().
 */
#include "features/products/logic/add_item.h"

#include <gtest/gtest.h>

namespace tallimor::add_item {
namespace {

const QString kRs = QStringLiteral("\u20B9");

// Sets just the name, price and category; all other fields keep their defaults.
Product stored(const QString& name, double price, qint64 category) {
  Product p;
  p.name = name;
  p.price = price;
  p.categoryId = category;
  return p;
}

// The name has blanks around it on purpose of the checks: results that read "Cake" show that it
// was trimmed. The category id 3 is what the products are expected to carry.
Form cakeForm() {
  Form f;
  f.itemName = QStringLiteral("  Cake ");
  f.priceText = QStringLiteral("300");
  f.category = Category{3, QStringLiteral("Cakes"), 0, std::nullopt};
  return f;
}

// plainNumber keeps at least one decimal, so 250 gives "250.0". wholePrice cuts instead of
// rounding: 99.9 gives "99". readNumber ignores blanks around the number and gives 0 for text that
// is not a finite number.
TEST(AddItemNumbersTest, PlainAndWholeNumberTexts) {
  EXPECT_EQ(plainNumber(250), QStringLiteral("250.0"));
  EXPECT_EQ(plainNumber(99.5), QStringLiteral("99.5"));
  EXPECT_EQ(plainNumber(0.1), QStringLiteral("0.1"));
  EXPECT_EQ(wholePrice(99.9), QStringLiteral("99"));
  EXPECT_EQ(wholePrice(120.5), QStringLiteral("120"));
  EXPECT_EQ(readNumber(QStringLiteral("abc")), 0);
  EXPECT_EQ(readNumber(QStringLiteral("inf")), 0);
  EXPECT_EQ(readNumber(QStringLiteral(" 12.5 ")), 12.5);
}

TEST(AddItemVariantSheetTest, PriceStockAndNameAreReadLikeTheSheet) {
  struct Case {
    QString name, price, stock;
    std::optional<VariantLine> line;
  };
  // A price that is zero, negative or unreadable refuses the line, while a stock that is no whole
  // number ("2.5", "many") is only taken as 0. A variant named like the item itself, ignoring case
  // and outer blanks, gets an empty name: "cake" under " Cake " becomes "".
  const QList<Case> cases = {
      {"500g", "0", "1", std::nullopt},
      {"500g", "-5", "1", std::nullopt},
      {"500g", "abc", "1", std::nullopt},
      {" 500g ", "120", "2.5", VariantLine{"500g", 120, 0}},
      {"1kg", "250", "many", VariantLine{"1kg", 250, 0}},
      {"cake", "99.5", "7", VariantLine{"", 99.5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.name + "/" + c.price + "/" + c.stock).toStdString());
    const SheetOutcome o = readVariantSheet(QStringLiteral(" Cake "), c.name, c.price, c.stock);
    EXPECT_EQ(o.line, c.line);
    EXPECT_EQ(o.error, c.line ? QString() : QStringLiteral("Please enter a valid price"));
  }
  // A line without a name is titled by its price, with no decimals for a whole amount (250) and
  // two otherwise (99.50). A named line shows its name alone.
  EXPECT_EQ(variantTitle({"", 250, 0}, kRs), kRs + "250");
  EXPECT_EQ(variantTitle({"", 99.5, 0}, kRs), kRs + "99.50");
  EXPECT_EQ(variantTitle({"1kg", 99.5, 0}, kRs), QStringLiteral("1kg"));
}

TEST(AddItemNotesTest, NotesCarryTheTaxAndFractionTags) {
  struct Case {
    const char* what;
    bool notesWanted;
    QString notes;
    bool addTax, include;
    QString sellMode, unit, qty;
    std::optional<QString> expected;
  };
  // The parts are joined by single blanks in a fixed order: the note, the tax tag, the fraction
  // tag. Tax tags already in the typed text are removed before the current one is added, and a
  // result with nothing left is no note at all. A blank quantity counts as 1.
  const QList<Case> cases = {
      {"nothing", false, "kept out", false, false, kSellByUnit, "kg", "1", std::nullopt},
      {"stale tax tag dropped without tax", true, "Fresh [inclusive:true]", false, false, kSellByUnit, "kg", "1",
       "Fresh"},
      {"tags only", true, " [exclusive:true] ", false, false, kSellByUnit, "kg", "1", std::nullopt},
      {"everything", true, "Fresh daily", true, true, kSellByFraction, "g", "250",
       "Fresh daily [inclusive:true] [fraction:true,unit:g,qty:250]"},
      {"exclusive alone, blank quantity", false, "", true, false, kSellByFraction, "kg", "  ",
       "[exclusive:true] [fraction:true,unit:kg,qty:1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form f = cakeForm();
    f.notesWanted = c.notesWanted;
    f.notes = c.notes;
    f.addTax = c.addTax;
    f.includeTax = c.include;
    // Set even in the rows where addTax is false. Those rows expect no tax tag, so addTax alone
    // decides whether there is one.
    f.excludeTax = !c.include;
    f.sellMode = c.sellMode;
    f.fractionUnit = c.unit;
    f.weightQty = c.qty;
    EXPECT_EQ(composeNotes(f), c.expected);
  }
}

TEST(AddItemDuplicatesTest, SameItemAndExistingVariantsAreFoundInTheCategoryOnly) {
  const QList<Product> products = {stored("cake ", 120.5, 3), stored("Cake Large", 400, 3), stored("Cake", 300, 4)};
  // Case and outer blanks are ignored, so " Cake" matches the stored "cake ". Category 5 holds no
  // products, so the same name is free there.
  EXPECT_TRUE(sameItem(products, 3, QStringLiteral(" Cake")));
  EXPECT_FALSE(sameItem(products, 5, QStringLiteral("Cake")));
  EXPECT_EQ(sameItemText("Cake", "Cakes", 120.5, 99.9, kRs),
            QStringLiteral("An item named \"Cake\" already exists in the \"Cakes\" category (Current Price: \u20B9120.50)."
                           "\n\nDo you want to add this as an additional price option (\u20B999.90) for \"Cake\"?"))
      << "the prices asked about keep their paise";

  const QList<Product> catalogue = {stored("Cake Large", 400, 3), stored("Cake", 250, 3), stored("Cake", 300, 3)};
  // A line exists already only when both name and price match. Large at 400 matches "Cake Large",
  // Large at 450 does not, and the unnamed line at 250 matches the plain "Cake" at 250.
  const QList<VariantLine> lines = {{"Large", 400, 0}, {"Large", 450, 0}, {"", 250, 0}, {"Default", 300, 0}};
  const QList<int> found = existingLines(catalogue, 3, QStringLiteral("Cake"), lines);
  // These are positions in lines, not in the catalogue; existingVariantsText uses them to pick the
  // lines it lists.
  EXPECT_EQ(found, (QList<int>{0, 2}));
  EXPECT_EQ(existingVariantsText("Cake", "Cakes", lines, found, kRs),
            QStringLiteral("The following variant(s) already exist for \"Cake\" in \"Cakes\":\n\u2022 Large\n\u2022 "
                           "Price \u20B9250.0\n\nDo you still want to save these variants?"));
}

TEST(AddItemProductsTest, SimpleProductTakesTheTickedOptions) {
  Form f = cakeForm();
  f.image = QStringLiteral("data:image/jpeg;base64,AAAA");
  f.barcodeWanted = true;
  f.barcode = QStringLiteral("  ");
  f.trackExpiry = true;
  f.tagsWanted = true;
  f.tags = QStringLiteral("  ");
  f.addTax = true;
  f.excludeTax = true;
  f.modifiersWanted = true;
  // With false the SKU is "ITEM-" and the number passed in. The blank barcode becomes no barcode,
  // while the blank tags become an empty text.
  Product p = simpleProduct(f, false, 1700);
  EXPECT_EQ(p.sku, QStringLiteral("ITEM-1700"));
  EXPECT_EQ(p.name, QStringLiteral("Cake"));
  EXPECT_EQ(p.categoryId, 3);
  EXPECT_EQ(p.imageUrl, *f.image);
  EXPECT_EQ(p.barcode, std::nullopt);
  EXPECT_TRUE(p.trackExpiry);
  EXPECT_EQ(p.expiryDate, std::nullopt);
  EXPECT_EQ(p.tags, QString());
  // The tax choice is carried by the tag in the notes; the percentage stays 0.
  EXPECT_EQ(p.taxPercentage, 0);
  EXPECT_EQ(p.internalNotes, QStringLiteral("[exclusive:true]"));
  EXPECT_EQ(p.modifiers, QStringLiteral("enabled"));
  EXPECT_EQ(p.recipe, std::nullopt);
  EXPECT_EQ(p.stockAvailable, 0);

  f.priceText = QStringLiteral("300.75");
  f.barcode = QStringLiteral(" 890 ");
  f.trackExpiry = false;
  // A date is typed but tracking is off, so the product must not take it.
  f.expiryDate = QStringLiteral("2025-03-07");
  p = simpleProduct(f, true, 1701);
  // With true the SKU is built from the price, cut to whole units: 300.75 gives price300.
  EXPECT_EQ(p.sku, QStringLiteral("VAR-1701-price300"));
  EXPECT_EQ(p.barcode, QStringLiteral("890"));
  EXPECT_EQ(p.expiryDate, std::nullopt);
}

TEST(AddItemProductsTest, VariantLinesBecomeNamedProductsWithTheirSkus) {
  Form f = cakeForm();
  f.advance = true;
  f.image = QStringLiteral("data:image/jpeg;base64,AAAA");
  f.autoUpdateStock = true;
  f.trackExpiry = true;
  // An empty name, "Default" and "variant" all stand for the plain item: the product is called
  // "Cake" and its SKU ends in the price. A real name is appended as typed, inner blanks included,
  // but loses its blanks in the SKU.
  f.lines = {{"", 250, 3}, {"Extra  Large", 400, 1}, {"Default", 300, 0}, {"variant", 99.9, 0}};
  struct Expected {
    QString name, sku;
  };
  // The number after the underscore is the line's position, which keeps the SKUs apart even when
  // two lines end in the same price.
  const QList<Expected> expected = {{"Cake", "VAR-9_0-price250"},
                                    {"Cake Extra  Large", "VAR-9_1-ExtraLarge"},
                                    {"Cake", "VAR-9_2-price300"},
                                    {"Cake", "VAR-9_3-price99"}};
  for (int i = 0; i < expected.size(); ++i) {
    const Product p = variantProduct(f, i, 9);
    EXPECT_EQ(p.name, expected[i].name) << i;
    EXPECT_EQ(p.sku, expected[i].sku) << i;
    // Only the first line's product carries the picture.
    EXPECT_EQ(p.imageUrl, i == 0 ? *f.image : QString()) << i;
    EXPECT_EQ(p.price, f.lines[i].price);
    EXPECT_EQ(p.stockAvailable, f.lines[i].stock);
    // The form has both options ticked, yet variant products do not take them over.
    EXPECT_FALSE(p.autoUpdateStock);
    EXPECT_FALSE(p.trackExpiry);
  }
}

}  // namespace
}  // namespace tallimor::add_item
