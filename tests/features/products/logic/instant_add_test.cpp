/*
 * Checks the rules for adding an item on the spot: reading the typed price, putting together name
 * and SKU, choosing a category, finding a stored product of that name, and building the product
 * and the cart line. The functions are free functions fed with plain values, and the time goes in
 * as a number such as 1700, so the generated SKUs are the same on each run. A one-off goes to the
 * cart alone, while a saved item also becomes a product, which is why form checks and success
 * texts differ between the two.
 */
#include "features/products/logic/instant_add.h"
#include "features/products/logic/picker_item.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QString kRupee = QStringLiteral("₹");

Category cat(qint64 id, const QString& name) { return {id, name, 0, std::nullopt}; }

// Leaves internalNotes untouched when no notes are passed, so such a product keeps the default
// rather than an empty text.
Product prod(qint64 id, const QString& name, double price, qint64 category, double tax = 0, const QString& notes = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.categoryId = category;
  p.taxPercentage = tax;
  if (!notes.isEmpty()) p.internalNotes = notes;
  return p;
}

TEST(InstantAddTest, PriceAcceptsOnlyFiniteAmountsAboveZero) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // Surrounding blanks are trimmed, and 0 is refused along with negative amounts. "1e999" is
  // beyond the range of a double, so it belongs with "inf": text shaped like a number that is
  // still no amount.
  const Case cases[] = {{"40", 40},      {" 12.5 ", 12.5}, {"0", std::nullopt},     {"-3", std::nullopt},
                        {"", std::nullopt}, {"abc", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
                        {"1e999", std::nullopt}, {"-inf", std::nullopt}};
  for (const Case& c : cases) {
    // Compares optionals, so a refused price must be unset; a returned 0 would not pass for a
    // refusal.
    EXPECT_EQ(instant_add::parsePrice(QString::fromUtf8(c.text)), c.want) << c.text;
  }
}

TEST(InstantAddTest, FullNameKeepsWhatThePickerHidesAndDropsPrices) {
  struct Case {
    QString name, variant, want;
  };
  // "Default" and "REGULAR" fall away whatever their case, while "Standard" and a variant
  // repeating the item name stay. Amounts are dropped from both parts, with a sign, a sign and a
  // blank, or as a bare number: "Cupcake ₹ 40" without a variant gives "Cupcake".
  const Case cases[] = {
      {QStringLiteral("Truffle Cake"), QStringLiteral("1kg"), QStringLiteral("Truffle Cake 1kg")},
      {QStringLiteral("Truffle Cake"), QStringLiteral("With Design"), QStringLiteral("Truffle Cake With Design")},
      {QStringLiteral("Truffle Cake"), QStringLiteral("Default"), QStringLiteral("Truffle Cake")},
      {QStringLiteral("Truffle Cake"), QStringLiteral("REGULAR"), QStringLiteral("Truffle Cake")},
      {QStringLiteral("Truffle Cake"), QStringLiteral("Standard"), QStringLiteral("Truffle Cake Standard")},
      {QStringLiteral("Truffle Cake"), QStringLiteral("truffle cake"), QStringLiteral("Truffle Cake truffle cake")},
      {QStringLiteral("Cupcake ₹ 40"), QString(), QStringLiteral("Cupcake")},
      {QStringLiteral("Cupcake"), QStringLiteral("₹40"), QStringLiteral("Cupcake")},
      {QStringLiteral("Cupcake"), QStringLiteral("12.50"), QStringLiteral("Cupcake")},
      {QStringLiteral("Cupcake"), QStringLiteral("<none>"), QStringLiteral("Cupcake")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildInstantItemName(c.name, c.variant, kRupee), c.want) << c.name.toStdString() << "/" << c.variant.toStdString();
  }
  // The picker keeps hiding the two the form keeps.
  EXPECT_EQ(buildFinalItemName(QStringLiteral("Truffle Cake"), QStringLiteral("Standard"), kRupee), QStringLiteral("Truffle Cake"));
}

TEST(InstantAddTest, SkuNamesTheVariantWithoutSpaces) {
  // The SKU is VAR, the time and the variant with its blanks removed. "Default" stays in the code
  // although the item name drops it; with no variant at all the prefix becomes INST and nothing
  // follows the time.
  EXPECT_EQ(instant_add::sku(QStringLiteral("1kg"), 1700), QStringLiteral("VAR-1700-1kg"));
  EXPECT_EQ(instant_add::sku(QStringLiteral("With Design"), 1700), QStringLiteral("VAR-1700-WithDesign"));
  EXPECT_EQ(instant_add::sku(QStringLiteral("Default"), 1700), QStringLiteral("VAR-1700-Default"));
  EXPECT_EQ(instant_add::sku(QString(), 1700), QStringLiteral("INST-1700"));
}

TEST(InstantAddTest, InitialCategoryFollowsThePickerExactlyForAll) {
  // The category named "all" sits second so that the two spellings give different answers: "All"
  // stands for no choice and yields the first id, 3, while "all" finds that category, 4. Other
  // names match in any case, as "bakery" finds "Bakery".
  const QList<Category> cats = {cat(3, QStringLiteral("Cakes")), cat(4, QStringLiteral("all")), cat(5, QStringLiteral("Bakery"))};
  EXPECT_EQ(instant_add::initialCategory(cats, QStringLiteral("bakery")), 5);
  EXPECT_EQ(instant_add::initialCategory(cats, QStringLiteral("All")), 3);
  EXPECT_EQ(instant_add::initialCategory(cats, QStringLiteral("all")), 4);
  EXPECT_EQ(instant_add::initialCategory(cats, QStringLiteral("Drinks")), 3);
  EXPECT_EQ(instant_add::initialCategory({}, QStringLiteral("Cakes")), std::nullopt);
  // Categories that came late: nothing was chosen, the drop-down shows the first.
  EXPECT_EQ(instant_add::shownCategory(cats, std::nullopt), 3);
  // An id that is not in the list, here 42, falls back to the first category just as an unset one
  // does.
  EXPECT_EQ(instant_add::shownCategory(cats, 42), 3);
  EXPECT_EQ(instant_add::shownCategory({}, std::nullopt), std::nullopt);
}

TEST(InstantAddTest, FormChecksReportEachField) {
  instant_add::Form form;
  // Three faults at once show that check fills each field's message on its own and does not stop
  // at the first. A name of blanks counts as empty.
  form.price = QStringLiteral("nan");
  form.name = QStringLiteral("   ");
  form.saveToDatabase = true;
  instant_add::FormErrors errors = instant_add::check(form);
  EXPECT_EQ(errors.price, QStringLiteral("Invalid price"));
  EXPECT_EQ(errors.name, QStringLiteral("Please enter item name"));
  EXPECT_EQ(errors.category, QStringLiteral("Please select a category"));

  form.saveToDatabase = false;  // a one-off needs no category
  form.price = QStringLiteral("40");
  form.name = QStringLiteral("Cupcake");
  EXPECT_TRUE(instant_add::check(form).ok());
}

TEST(InstantAddTest, ExistingProductMatchesOnlyInTheChosenCategory) {
  // The first product has the exact name but sits in category 4, so a search that ignored the
  // category would return id 1. The second matches only if case and outer blanks are disregarded.
  const QList<Product> products = {prod(1, QStringLiteral("Truffle Cake 1kg"), 900, 4),
                                   prod(2, QStringLiteral("  truffle CAKE 1kg "), 850, 3)};
  const auto found = instant_add::existingProduct(products, 3, QStringLiteral("Truffle Cake 1kg"));
  // Ends the test here when nothing was found, since the next line reads through the optional.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 2);
  EXPECT_FALSE(instant_add::existingProduct(products, 5, QStringLiteral("Truffle Cake 1kg")));
}

TEST(InstantAddTest, SavedProductAndItsLine) {
  const Product p = instant_add::newProduct(QStringLiteral("Truffle Cake 1kg"), QStringLiteral("1kg"), 900, 3, 12, false, 1700);
  EXPECT_EQ(p.name, QStringLiteral("Truffle Cake 1kg"));
  EXPECT_EQ(p.sku, QStringLiteral("VAR-1700-1kg"));
  // An unset optional equals no value, so this holds only when internalNotes is set to an empty
  // text.
  EXPECT_EQ(p.internalNotes, QString());
  EXPECT_EQ(p.taxPercentage, 12);
  EXPECT_EQ(p.categoryId, 3);
  // The inclusive flag has no field of its own in the product; it is kept as a tag in the notes.
  EXPECT_EQ(instant_add::newProduct(QStringLiteral("X"), QString(), 1, 3, 5, true, 1).internalNotes, Product::kInclusiveTag);

  const CartItem line = instant_add::newLine(QStringLiteral("Truffle Cake 1kg"), 900, QStringLiteral("Cakes"), 12, false);
  // A one-off line has no stored product behind it, so its name doubles as its id.
  EXPECT_EQ(line.id, QStringLiteral("Truffle Cake 1kg"));
  EXPECT_EQ(line.name, line.id);
  EXPECT_EQ(line.quantity, 1);
  EXPECT_FALSE(line.mrp);
  EXPECT_FALSE(line.dailySession);
  EXPECT_FALSE(line.isTaxInclusive);
}

TEST(InstantAddTest, BillingAnExistingItemKeepsItsStoredName) {
  // The outer blanks, the missing tax and the inclusive tag each show up in the line below: the
  // name is copied as stored, the tax comes from the argument, and the tag sets the flag.
  const Product stored = prod(7, QStringLiteral(" Truffle Cake "), 850.9, 3, 0, Product::kInclusiveTag);
  CartItem line = instant_add::existingLine(stored, QStringLiteral("900"), QStringLiteral("Cakes"), 12);
  EXPECT_EQ(line.id, QStringLiteral(" Truffle Cake "));
  EXPECT_EQ(line.price, 900);
  EXPECT_EQ(line.taxPercentage, 12);  // the product has none of its own
  EXPECT_TRUE(line.isTaxInclusive);
  // A typed text that is no valid price falls back to the stored 850.9, whereas "900" above
  // replaces it.
  EXPECT_EQ(instant_add::existingLine(stored, QStringLiteral("inf"), QStringLiteral("Cakes"), 12).price, 850.9);
  // The message cuts the fraction instead of rounding: 850.9 reads 850, not 851.
  EXPECT_EQ(instant_add::existingItemText(QStringLiteral("Truffle Cake"), QStringLiteral("Cakes"), 850.9).english(),
            QStringLiteral("An item named \"Truffle Cake\" already exists in \"Cakes\" (Price: ₹850)."));
}

TEST(InstantAddTest, SuccessTexts) {
  // The one-off text names neither item nor variant. When saving, the presence of a variant picks
  // the wording: "1kg" gives the variant text, an empty one the item text.
  EXPECT_EQ(instant_add::successText(false, QStringLiteral("Cake"), QStringLiteral("1kg"), QStringLiteral("Cake 1kg"), std::nullopt),
            QStringLiteral("Item added to Cart (One-off)!"));
  EXPECT_EQ(instant_add::successText(true, QStringLiteral("Cake"), QStringLiteral("1kg"), QStringLiteral("Cake 1kg"), QStringLiteral("Cakes")),
            QStringLiteral("Variant \"1kg\" saved for \"Cake\" & added to Cart!"));
  EXPECT_EQ(instant_add::successText(true, QStringLiteral("Cake"), QString(), QStringLiteral("Cake"), std::nullopt),
            QStringLiteral("Item \"Cake\" saved to Inventory & added to Cart!"));
}

}  // namespace
}  // namespace tallimor
