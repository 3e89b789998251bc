/*
 * Tests how weights are read from label text, how a variant's price follows from its weight, and
 * how a variant goes through its edit form and back. VariantInputs carries the product with the
 * item's name, price, weight and tax. openVariantForm turns these into text fields and switches,
 * and buildVariant combines the inputs and the form into a product, or returns nothing if the
 * price is refused. Its last argument is a number that ends up in generated SKUs, as 777 does in
 * "VAR-777-500g".
 */
#include "features/products/logic/item_editor.h"
#include "features/products/logic/variant_editor.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(ParseWeightInKg, ReadsTheWeightsALabelNames) {
  struct Case {
    const char* text;
    std::optional<double> kg;
  };
  // Grams and millilitres are divided by 1000, and a bare "2" counts as kilograms. "1 kg 500 g"
  // gives 1.0 and not the sum of 1.5.
  const Case cases[] = {
      {"", std::nullopt},         {"   ", std::nullopt},   {"  Half ", 0.5},       {"Cake 1/2 kg", 0.5},
      {"1/4", 0.25},              {"quarter kg", std::nullopt}, {"500g", 0.5},     {"500 gm", 0.5},
      {"500gms", 0.5},            {"750 ML", 0.75},        {"1.5kg", 1.5},         {"2 l", 2.0},
      {"1 kg 500 g", 1.0},        {"500grams", 0.5},       {"2", 2.0},             {"Large", std::nullopt},
      {"Chocolate Cake 500g", 0.5},
  };
  for (const Case& c : cases) {
    const auto got = parseWeightInKg(QString::fromUtf8(c.text));
    // An ASSERT and not an EXPECT, because the next line reads *got, which is only valid if both
    // sides agree that there is a value.
    ASSERT_EQ(got.has_value(), c.kg.has_value()) << c.text;
    if (c.kg) EXPECT_DOUBLE_EQ(*got, *c.kg) << c.text;
  }
}

Product stored(const char* name, double price) {
  Product p;
  p.id = 5;
  p.name = QString::fromUtf8(name);
  p.price = price;
  p.sku = QStringLiteral("VAR-1-500g");
  return p;
}

// The reference is 250 for 0.5 kg, which makes 500 per kg; the expected prices in the weight test
// follow from it.
VariantInputs cakeInputs(Product p) {
  VariantInputs in;
  in.product = std::move(p);
  in.itemName = QStringLiteral("Chocolate Cake");
  in.basePrice = 250;
  in.baseWeightKg = 0.5;
  return in;
}

TEST(VariantPriceFromWeight, ScalesTheReferencePriceUntilAPriceIsTyped) {
  Product fresh;
  fresh.id = -1;
  fresh.name.clear();
  // A price of 0 opens as an empty field and not as "0", which leaves room for the price worked
  // out from the weight.
  fresh.price = 0;
  fresh.sku = QStringLiteral("VAR-1-variant");
  const VariantInputs in = cakeInputs(fresh);
  VariantForm f = openVariantForm(in);
  EXPECT_EQ(f.price, QString());
  // At 500 per kg, 250g gives 125 and 750g gives 375. "Large" names no weight, so there is no
  // price to suggest and value_or turns that into "".
  for (const auto& [label, price] : {std::pair{"1kg", "500"}, {"250g", "125"}, {"750g", "375"}, {"Large", ""}}) {
    f.label = QString::fromUtf8(label);
    EXPECT_EQ(priceFromWeight(in, f).value_or(QString()), QString::fromUtf8(price)) << label;
  }
  // The label "1kg" gave a price above; with this flag set it gives none, so a typed price is not
  // overwritten.
  f.manualPrice = true;
  f.label = QStringLiteral("1kg");
  EXPECT_FALSE(priceFromWeight(in, f));

  // No readable reference weight: 1 kg.
  VariantInputs noWeight = in;
  // The name is changed along with the weight, so that neither supplies one. The 400 then counts
  // as the price of 1 kg, and 500g costs 400 x 0.5 = 200.
  noWeight.baseWeightKg.reset();
  noWeight.itemName = QStringLiteral("Brownie");
  noWeight.basePrice = 400;
  VariantForm g;
  g.label = QStringLiteral("500g");
  EXPECT_EQ(priceFromWeight(noWeight, g), QStringLiteral("200"));
  EXPECT_EQ(variantPriceText(333.3333), QStringLiteral("333.33"));
  EXPECT_EQ(variantPriceText(500.0), QStringLiteral("500"));
}

TEST(VariantForm, OpensWithTheLabelAndSavesTheFullName) {
  // The label is what remains of the stored name after the item's name, and saving joins the two
  // again.
  const VariantInputs in = cakeInputs(stored("Chocolate Cake 500g", 250));
  VariantForm f = openVariantForm(in);
  EXPECT_EQ(f.label, QStringLiteral("500g"));
  EXPECT_EQ(f.price, QStringLiteral("250"));
  const auto saved = buildVariant(in, f, 1000);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, QStringLiteral("Chocolate Cake 500g"));
  EXPECT_EQ(saved->id, 5);

  // The item's name is matched without regard to case, which leaves an empty label here. The save
  // then writes the item's own spelling, with no trailing space.
  const VariantInputs same = cakeInputs(stored("chocolate cake", 250));
  VariantForm g = openVariantForm(same);
  EXPECT_EQ(g.label, QString());
  EXPECT_EQ(buildVariant(same, g, 1000)->name, QStringLiteral("Chocolate Cake"));
}

TEST(VariantForm, AnUntouchedSaveKeepsTheStoredCostAndOffer) {
  Product p = stored("Chocolate Cake 500g", 250);
  // Values with fractions, so any rounding on the way through the form would show.
  p.costPrice = 7.25;
  p.comparePrice = 12.5;
  const VariantInputs in = cakeInputs(p);
  const auto saved = buildVariant(in, openVariantForm(in), 1000);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->costPrice, 7.25);
  EXPECT_EQ(saved->comparePrice, 12.5);
}

TEST(VariantForm, RefusesAPriceThatIsNotAbove0) {
  const VariantInputs in = cakeInputs(stored("Chocolate Cake 500g", 250));
  VariantForm f = openVariantForm(in);
  // Text that is not a number is refused in the same way as 0 and a negative price.
  for (const char* price : {"0", "abc", "", "-5"}) {
    f.price = QString::fromUtf8(price);
    EXPECT_FALSE(buildVariant(in, f, 1)) << price;
  }
}

TEST(VariantForm, TakesTheItemsTaxWhenItHasNone) {
  VariantInputs in = cakeInputs(stored("Chocolate Cake 500g", 250));
  in.baseTaxPercentage = 5;
  in.baseTaxExclusive = true;
  VariantForm f = openVariantForm(in);
  EXPECT_TRUE(f.hasTax);
  EXPECT_TRUE(f.taxExclusive);
  EXPECT_FALSE(f.taxInclusive);
  EXPECT_EQ(f.tax, QStringLiteral("5"));
  // Turning the switch off does not save the variant as untaxed: it still gets the item's 5 and
  // the item's exclusive tag.
  f.setHasTax(false);
  const auto saved = buildVariant(in, f, 1);
  EXPECT_EQ(saved->taxPercentage, 5);
  EXPECT_EQ(saved->internalNotes, QStringLiteral("[exclusive:true]"));

  Product notes = stored("Chocolate Cake 500g", 250);
  // The tax mode is stored as a tag at the end of the notes. The form shows the notes without it,
  // and the save appends it again.
  notes.internalNotes = QStringLiteral("keep cold [inclusive:true]");
  notes.taxPercentage = 12;
  const VariantInputs own = cakeInputs(notes);
  VariantForm g = openVariantForm(own);
  EXPECT_EQ(g.notes, QStringLiteral("keep cold"));
  EXPECT_TRUE(g.taxInclusive);
  EXPECT_TRUE(g.hasNotes);
  EXPECT_EQ(buildVariant(own, g, 1)->internalNotes, QStringLiteral("keep cold [inclusive:true]"));

  // The two tiles are opposites.
  g.setTaxInclusive(false);
  EXPECT_TRUE(g.taxExclusive);
  g.setTaxExclusive(false);
  EXPECT_TRUE(g.taxInclusive);
}

TEST(VariantForm, KeepsAUsersSkuAndRenewsAGeneratedOne) {
  struct Case {
    const char* sku;
    const char* label;
    const char* expected;
  };
  // The VAR- and MOCK- SKUs are rebuilt from the number 777 and the label, which loses its spaces
  // and brackets; an empty label becomes "variant". The user's own SKU stays as it is.
  const Case cases[] = {
      {"CAKE-01", "500g", "CAKE-01"},
      {"VAR-1-500g", "500g", "VAR-777-500g"},
      {"VAR-1-500g", "1 kg (box)", "VAR-777-1kgbox"},
      {"MOCK-1-0", "", "VAR-777-variant"},
  };
  for (const Case& c : cases) {
    Product p = stored("Chocolate Cake", 250);
    p.sku = QString::fromUtf8(c.sku);
    const VariantInputs in = cakeInputs(p);
    VariantForm f = openVariantForm(in);
    f.label = QString::fromUtf8(c.label);
    EXPECT_EQ(buildVariant(in, f, 777)->sku, QString::fromUtf8(c.expected)) << c.sku << " " << c.label;
  }
}

TEST(VariantInputsFor, TakesTheReferenceFromTheFirstVariant) {
  ItemEditorState editor = loadItemEditor(QStringLiteral("Chocolate Cake"),
                                          {stored("Chocolate Cake 500g", 250), stored("Chocolate Cake 1kg", 480)});
  // The item's own price is set to 999 to show that it is not used while there is a variant: the
  // reference stays at the first one's 250 for 0.5 kg.
  editor.price = QStringLiteral("999");
  const VariantInputs in = variantInputsFor(editor, Product{}, true);
  EXPECT_EQ(in.basePrice, 250);
  EXPECT_DOUBLE_EQ(in.baseWeightKg.value_or(0), 0.5);

  // Without variants the item's own fields are the reference: the price and tax are parsed from
  // their text, the weight is read from the name, and the name loses its trailing spaces.
  ItemEditorState empty = loadItemEditor(QStringLiteral("Laddu 1kg  "), {});
  empty.price = QStringLiteral("600");
  empty.tax = QStringLiteral("5");
  const VariantInputs e = variantInputsFor(empty, Product{}, true);
  EXPECT_EQ(e.itemName, QStringLiteral("Laddu 1kg"));
  EXPECT_EQ(e.basePrice, 600);
  EXPECT_EQ(e.baseWeightKg, 1.0);
  EXPECT_EQ(e.baseTaxPercentage, 5);
}

}  // namespace
}  // namespace tallimor
