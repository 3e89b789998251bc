/*
 * Checks how a catalogue becomes picker items and when that work is done again. groupPickerItems
 * splits a label off the product names, gathers products of one base and category, and sorts them
 * by weight; an item's variants, prices, mrps and products run in step. buildFinalItemName goes
 * the other way, from item name and label back to a billing name. PickerCatalogue keeps its last
 * result, and the tests read its groupings() counter to tell a fresh grouping from one reused or
 * updated in place.
 */
#include "features/products/logic/picker_item.h"

#include "features/products/providers/products_provider.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

namespace tallimor {
namespace {

const QString kRupee = QStringLiteral("₹");

Product prod(qint64 id, const QString& name, double price, std::optional<qint64> category = 3, const QString& sku = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.categoryId = category;
  p.sku = sku;
  return p;
}

QList<Category> cats() { return {{3, QStringLiteral("Cakes"), 0, std::nullopt}, {4, QStringLiteral("Bakery"), 0, std::nullopt}}; }

// variants and prices are read in step, in the order the item must show them. The category
// defaults to Cakes because prod() defaults to category 3.
struct Expected {
  QString name;
  QStringList variants;
  QList<double> prices;
  QString category = QStringLiteral("Cakes");
};

struct GroupingCase {
  const char* what;
  QList<Product> products;
  QList<Expected> items;
};

TEST(PickerGrouping, BuildsItemsFromTheCatalogue) {
  // Items are expected in the order their first product appears. Labels without a size weigh the
  // same, so the price decides between them: puffs at 25 and 20 come out as ₹20, ₹25. Donuts
  // without a category and the one in category 99 all read others, yet stay apart, because the
  // category id and not its shown name separates items.
  const QList<GroupingCase> cases = {
      {"size words make one item, lightest first",
       {prod(1, "Black Forest 1kg", 850), prod(2, "Black Forest 500g", 450)},
       {{"Black Forest", {"500g", "1kg"}, {450, 850}}}},
      {"a plain product is one Default variant", {prod(1, "Plum Cake", 300, 3, "PC-1")}, {{"Plum Cake", {"Default"}, {300}}}},
      {"same name, two prices: the prices are the labels",
       {prod(1, "Veg Puff", 25), prod(2, "Veg Puff", 20)},
       {{"Veg Puff", {"₹20", "₹25"}, {20, 25}}}},
      {"a repeat of name, label and price is dropped: the first stays",
       {prod(1, "Bun", 10), prod(2, "Bun", 10)},
       {{"Bun", {"Default"}, {10}}}},
      {"equal labels carry their price",
       {prod(1, "Pizza Large", 350), prod(2, "Pizza Large", 300)},
       {{"Pizza", {"Large (₹300)", "Large (₹350)"}, {300, 350}}}},
      {"a bracketed label loses its brackets and sorts as a size; () stays",
       {prod(1, "Tart", 100), prod(2, "Tart ()", 90), prod(3, "Tart (Small)", 80)},
       {{"Tart", {"Small", "()", "₹100"}, {80, 90, 100}}}},
      {"a VAR- label saying price is Default", {prod(1, "Fruit Cake", 400, 3, "VAR-42-price")}, {{"Fruit Cake", {"Default"}, {400}}}},
      {"a variant's label is read from its name as typed, never from its code",
       {prod(1, "Fudge 1.5 kg", 70, 3, "VAR-42-1.5kg"), prod(2, "Fudge Box of 6", 60, 3, "VAR-42-Boxof6"),
        prod(3, "Fudge", 50, 3, "VAR-42-Large"), prod(4, "Tart (Small)", 80, 3, "VAR-43-(Small)")},
       {{"Fudge", {"1.5 kg", "₹50", "Box of 6"}, {70, 50, 60}}, {"Tart", {"Small"}, {80}}}},
      {"a size word wins over a shorter base product; a prefix without one joins it",
       {prod(1, "Cake", 300), prod(2, "Cakes 1kg", 500), prod(3, "Cake Slice", 60)},
       {{"Cake", {"Slice", "₹300"}, {60, 300}}, {"Cakes", {"1kg"}, {500}}}},
      {"the base must be in the same category and not a VAR- product",
       {prod(1, "Rusk", 40, 4), prod(2, "Rusk Toast", 50, 3), prod(3, "Roll", 20, 3, "VAR-1-x"), prod(4, "Rolls Jam", 30, 3)},
       {{"Rusk", {"Default"}, {40}, "Bakery"}, {"Rusk Toast", {"Default"}, {50}}, {"Roll", {"Default"}, {20}},
        {"Rolls Jam", {"Default"}, {30}}}},
      {"no category, or an unknown one, is others; they never join a categorised item",
       {prod(1, "Donut", 30, std::nullopt), prod(2, "Donut", 35, std::nullopt), prod(3, "Donut", 40, 99), prod(4, "Donut", 45)},
       {{"Donut", {"₹30", "₹35"}, {30, 35}, "others"}, {"Donut", {"Default"}, {40}, "others"}, {"Donut", {"Default"}, {45}}}},
      {"a name ending in 1/2kg has no size word",
       {prod(1, "Mawa 1/2kg", 200, 3), prod(2, "Mawa 1kg", 380, 3)},
       {{"Mawa 1/2kg", {"Default"}, {200}}, {"Mawa", {"1kg"}, {380}}}},
      {"sizes in capitals and a lone 1 to 3 are sizes; a digit glued to a word or a longer number is not",
       {prod(1, "Gateau 1KG", 900), prod(2, "Scone LARGE", 60), prod(3, "Cookies 6 PCS", 80), prod(4, "Bun 2", 10),
        prod(5, "Rolls 12", 15), prod(6, "Rusk x3", 30)},
       {{"Gateau", {"1KG"}, {900}}, {"Scone", {"LARGE"}, {60}}, {"Cookies", {"6 PCS"}, {80}}, {"Bun", {"2"}, {10}},
        {"Rolls 12", {"Default"}, {15}}, {"Rusk x3", {"Default"}, {30}}}},
      {"nameless products group without crashing and are no base",
       {prod(1, "", 10), prod(2, "Eclair", 20), prod(3, "", 10)},
       {{"", {"Default"}, {10}}, {"Eclair", {"Default"}, {20}}}},
  };
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<PickerItem> items = groupPickerItems(c.products, cats(), kRupee);
    ASSERT_EQ(items.size(), c.items.size());
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name);
      EXPECT_EQ(items[i].variants, c.items[i].variants);
      EXPECT_EQ(items[i].prices, c.items[i].prices);
      // The item's own price is that of its first variant after sorting: 450 for Black Forest,
      // although the 850 product comes first in the list.
      EXPECT_EQ(items[i].price, c.items[i].prices.first());
      EXPECT_EQ(items[i].category, c.items[i].category);
      ASSERT_EQ(items[i].products.size(), items[i].variants.size());
      ASSERT_EQ(items[i].mrps.size(), items[i].variants.size());
      // Sorting has to move products together with labels and prices; if one list stayed behind, a
      // variant chosen by position would bill another product.
      for (int v = 0; v < items[i].products.size(); ++v) EXPECT_EQ(items[i].products[v].price, items[i].prices[v]);
    }
  }
}

// Both products have the same name, label and price, so the second is dropped, and its barcode 222
// with it. The item's barcode and image come from the one that stays.
TEST(PickerGrouping, FirstProductGivesBarcodeImageAndTheFirstOfRepeatsStays) {
  Product a = prod(1, "Bun", 10);
  a.barcode = QStringLiteral("111");
  a.imageUrl = QStringLiteral("bun.png");
  Product b = prod(2, "Bun", 10);
  b.barcode = QStringLiteral("222");
  const QList<PickerItem> items = groupPickerItems({a, b}, cats(), kRupee);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].products.first().id, 1);
  EXPECT_EQ(items[0].barcode, QStringLiteral("111"));
  EXPECT_EQ(items[0].imageUrl, QStringLiteral("bun.png"));
}

// Grams and millilitres count as thousandths, size words get small fixed values, and a label with
// no known size gets 999, which puts it behind the usual sizes. inf and nan must count as such
// labels, because a NaN in a sort comparison would break the ordering that sorting needs.
TEST(PickerGrouping, VariantWeights) {
  const QList<std::pair<const char*, double>> cases = {
      {"500g", 0.5}, {"500 ml", 0.5}, {"1.5kg", 1.5}, {"2pcs", 2},   {"1/2kg", 2},    {"Default", 999},
      {"₹475", 999}, {"small", 0.1},  {"HALF", 0.1},  {"medium", 0.2}, {"Large", 0.3}, {"full", 0.3},
      {"12", 12},    {"..kg", 0},     {"inf", 999},   {"nan", 999},  {"", 999},
  };
  for (const auto& [label, weight] : cases) EXPECT_DOUBLE_EQ(parseVariantWeight(QString::fromUtf8(label)), weight) << label;
}

// A label is dropped when it adds nothing to the name: a price, a bare number, Default, Regular,
// Standard or the name itself, with case and outer blanks ignored. A price ending the name goes as
// well, so Cake ₹500 becomes Cake. Large (₹300) stays whole, as its price tells two Large variants
// apart.
TEST(PickerGrouping, FinalNames) {
  const QList<std::tuple<const char*, const char*, const char*>> cases = {
      {"Black Forest", "1kg", "Black Forest 1kg"},
      {"Black Forest", "₹475", "Black Forest"},
      {"Plum Cake", "Default", "Plum Cake"},
      {"Cake ₹500", "Default", "Cake"},
      {"Tea", "regular", "Tea"},
      {"Tea", " Standard ", "Tea"},
      {"Tea", "tea", "Tea"},
      {"Tea", "<none>", "Tea"},
      {"Tea", "$ 5", "Tea"},
      {"Tea", "12.50", "Tea"},
      {"Tea", "Masala", "Tea Masala"},
      {"Tea", "Large (₹300)", "Tea Large (₹300)"},
  };
  for (const auto& [name, label, expected] : cases)
    EXPECT_EQ(buildFinalItemName(QString::fromUtf8(name), QString::fromUtf8(label), kRupee), QString::fromUtf8(expected))
        << name << " / " << label;
}

// The stored number is wrapped when it is read, so the same 3 gives 1 for an item of two variants
// and 0 for one of three. For -1 the result must be 2; the plain % of C++ would leave -1, an index
// outside the list.
TEST(PickerGrouping, VariantChoiceIsSharedByNameAndTakenModuloTheCount) {
  VariantChoice choice;
  EXPECT_EQ(choice.shown(QStringLiteral("Cake"), 2), 0);
  choice.set(QStringLiteral("Cake"), 3);
  EXPECT_EQ(choice.shown(QStringLiteral("Cake"), 2), 1);  // both "Cake" items, in any category
  EXPECT_EQ(choice.shown(QStringLiteral("Cake"), 3), 0);
  choice.set(QStringLiteral("Cake"), -1);
  EXPECT_EQ(choice.shown(QStringLiteral("Cake"), 3), 2);
}

// The rule as written: a scan of the catalogue for each product.
int scanForBase(const QList<Product>& products, int i) {
  // Gives the index of the first product, in catalogue order, whose name begins p's name, or -1.
  // First, not longest: for Cake Slice, a C listed before Cake wins.
  const Product& p = products[i];
  for (int j = 0; j < products.size(); ++j) {
    const Product& q = products[j];
    if (q.sku.startsWith(QLatin1String("VAR-")) || q.name.trimmed().isEmpty() || q.categoryId != p.categoryId) continue;
    const QString lower = q.name.toLower();
    // The base must be strictly shorter, which also keeps a product from being its own base. Case
    // is ignored and no blank is needed after the prefix: Bun is a base of BUNS.
    if (lower.size() < p.name.size() && p.name.toLower().startsWith(lower)) return j;
  }
  return -1;
}

// A fixed seed gives the same random sequence on each run, so a failure can be repeated. Names and
// prices are drawn from small sets to bring about many repeats and shared bases.
QList<Product> randomCatalogue(int count, quint32 seed) {
  QRandomGenerator rng(seed);
  // Some words are prefixes of others, such as C and Cake of Cakes, so a product can have several
  // possible bases and the rule of taking the first is put to the test.
  const QStringList words = {"Cake", "Cakes", "Bun", "Puff", "Veg", "Black", "Forest", "Tart", "Roll", "Ro", "C"};
  const QStringList sizes = {"500g", "1kg", "Small", "large", "2 pcs", "half", "1", "x"};
  QList<Product> out;
  for (int i = 0; i < count; ++i) {
    QString name = words[rng.bounded(words.size())];
    for (int w = rng.bounded(3); w > 0; --w) name += (rng.bounded(3) ? QStringLiteral(" ") : QString()) + words[rng.bounded(words.size())];
    if (rng.bounded(3) == 0) name += QLatin1Char(' ') + sizes[rng.bounded(sizes.size())];
    // About one name in five is in capitals, to exercise the case folding. About one product in
    // twenty has no category; the rest draw from 0 to 7, of which cats() knows 3 and 4.
    Product p = prod(i + 1, rng.bounded(5) ? name : name.toUpper(), 10 * (1 + rng.bounded(5)),
                     rng.bounded(20) ? std::optional<qint64>(rng.bounded(8)) : std::nullopt);
    if (rng.bounded(6) == 0) p.sku = QStringLiteral("VAR-%1-%2").arg(i).arg(sizes[rng.bounded(sizes.size())]);
    out.append(p);
  }
  return out;
}

TEST(PickerGrouping, IndexedBaseSearchEqualsThePlainScanOnARandomCatalogue) {
  for (const quint32 seed : {7u, 1234u}) {
    const QList<Product> products = randomCatalogue(5000, seed);
    const QList<PickerItem> indexed = groupPickerItems(products, cats(), kRupee);
    // The fourth argument replaces the built-in base search with the plain scan, so any difference
    // between the two results points to that search.
    const QList<PickerItem> plain = groupPickerItems(products, cats(), kRupee, scanForBase);
    ASSERT_EQ(indexed.size(), plain.size());
    int multi = 0;
    for (int i = 0; i < indexed.size(); ++i) {
      ASSERT_EQ(indexed[i].name, plain[i].name) << i;
      ASSERT_EQ(indexed[i].variants, plain[i].variants) << i;
      ASSERT_EQ(indexed[i].products, plain[i].products) << i;
      multi += indexed[i].variants.size() > 1;
    }
    EXPECT_GT(multi, 100);  // the catalogue really groups
  }
}

TEST(PickerGrouping, CatalogueRegroupsOnlyWhenItsInputsChange) {
  PickerCatalogue catalogue;
  QList<Product> products = {prod(1, "Bun", 10)};
  const QList<Category> categories = cats();
  catalogue.items(products, categories, kRupee);
  catalogue.items(products, categories, kRupee);
  const QList<Product> copy = products;
  catalogue.items(copy, categories, kRupee);
  EXPECT_EQ(catalogue.groupings(), 1);
  products.append(prod(2, "Bun", 12));
  EXPECT_EQ(catalogue.items(products, categories, kRupee).first().variants.size(), 2);
  catalogue.items(products, categories, QStringLiteral("$"));
  EXPECT_EQ(catalogue.items(products, {}, QStringLiteral("$")).first().category, QStringLiteral("others"));
  // One grouping for the first list, then one each for the added product, the other currency sign
  // and the emptied category list: 1 + 1 + 1 + 1 = 4.
  EXPECT_EQ(catalogue.groupings(), 4);
}

// A sale moves counts on a catalogue of thousands: only what a tile is
// grouped or drawn by may regroup it; anything else is laid over the items
// already grouped, and an item handed out before shows the new values.
TEST(PickerGrouping, OnlyWhatTilesAreGroupedByRegroups) {
  struct Case {
    const char* what;
    std::function<void(QList<Product>&)> change;
    bool regroups;
  };
  const QList<Case> cases = {
      {"a count", [](QList<Product>& l) { l[0].stockAvailable = 3; }, false},
      {"batches and a count", [](QList<Product>& l) { l[1].expiryDate = QStringLiteral("{}");
         l[1].stockAvailable = 9; }, false},
      {"tax", [](QList<Product>& l) { l[2].taxPercentage = 12; }, false},
      {"a price", [](QList<Product>& l) { l[0].price = 11; }, true},
      {"a compare price", [](QList<Product>& l) { l[0].comparePrice = 20; }, true},
      {"a name", [](QList<Product>& l) { l[2].name = QStringLiteral("Chai"); }, true},
      {"a SKU", [](QList<Product>& l) { l[2].sku = QStringLiteral("VAR-1-Large"); }, true},
      {"a category", [](QList<Product>& l) { l[2].categoryId = 4; }, true},
      {"a barcode", [](QList<Product>& l) { l[0].barcode = QStringLiteral("890"); }, true},
      {"a shortcut", [](QList<Product>& l) { l[0].shortcut = QStringLiteral("bn"); }, true},
      {"an image", [](QList<Product>& l) { l[0].imageUrl = QStringLiteral("bun.png"); }, true},
      {"the order", [](QList<Product>& l) { l.swapItemsAt(0, 2); }, true},
      {"one product more", [](QList<Product>& l) { l.append(prod(4, QStringLiteral("Rusk"), 40)); }, true},
  };
  const QList<Category> categories = cats();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new catalogue for each case starts groupings() at zero, so the first call makes it 1 and a
    // regroup makes it 2.
    PickerCatalogue catalogue;
    QList<Product> products = {prod(1, QStringLiteral("Bun 500g"), 10), prod(2, QStringLiteral("Bun 1kg"), 18),
                               prod(3, QStringLiteral("Tea"), 5)};
    const auto before = catalogue.grouped(products, categories, kRupee);
    c.change(products);
    const auto after = catalogue.grouped(products, categories, kRupee);
    EXPECT_EQ(catalogue.groupings(), c.regroups ? 2 : 1);
    // Every product shown carries its latest values, whichever way it came.
    QList<Product> shown;
    for (const PickerItem& item : *after) shown += item.products;
    // contains() compares whole products, so a tile still holding the old count or tax fails here
    // even where nothing was regrouped.
    for (const Product& p : shown) EXPECT_TRUE(products.contains(p)) << p.name.toStdString();
    EXPECT_EQ(shown.size(), products.size());
    if (!c.regroups) EXPECT_EQ(before, after);
  }
}

// With two products under id 1, an update laid over by id could put Tea's 4 on Bun. So a change of
// count, which otherwise does not regroup, has to bring a second grouping here.
TEST(PickerGrouping, ProductsSharingAnIdAreRegroupedNotGuessedAt) {
  PickerCatalogue catalogue;
  QList<Product> products = {prod(1, QStringLiteral("Bun"), 10), prod(1, QStringLiteral("Tea"), 5)};
  catalogue.grouped(products, cats(), kRupee);
  products[1].stockAvailable = 4;
  const auto items = catalogue.grouped(products, cats(), kRupee);
  EXPECT_EQ(catalogue.groupings(), 2);
  ASSERT_EQ(items->size(), 2);
  EXPECT_EQ(items->at(0).products.first().stockAvailable, 0);
  EXPECT_EQ(items->at(1).products.first().stockAvailable, 4);
}

// With the store's numbering, a counts-only change that follows the list the
// catalogue saw takes just the products it names; a change the catalogue did
// not see (or one that is more than counts) is compared whole, so a count
// moved in between still shows. Neither regroups.
TEST(PickerGrouping, CountsFollowTheStoresNumberingAndAMissedChangeIsComparedWhole) {
  const auto shownCounts = [](const QList<PickerItem>& items) {
    QHash<qint64, qint64> out;
    for (const PickerItem& item : items)
      for (const Product& p : item.products) out.insert(p.id, p.stockAvailable);
    return out;
  };
  struct Case {
    const char* what;
    ProductsRevision second;  // the list after Tea's count moved, as the catalogue is told of it
    bool missedBunsCount;     // Bun 1kg's count moved in a change the catalogue never saw
  };
  // A revision holds its number, the number it follows, and the id and position of each changed
  // product. 11 after 10 continues what the catalogue saw, so position 2 is enough. 12 after 11
  // skips a step and 12 after nothing has no link, so Bun 1kg's 7 must be found by comparing. In
  // the last case position 0 holds product 1, not 3, yet Tea's 4 must still show.
  const QList<Case> cases = {
      {"the change after the one seen", {11, 10, {{3, 2}}}, false},
      {"a change after one not seen", {12, 11, {{3, 2}}}, true},
      {"a whole new list", {12, std::nullopt, {}}, true},
      {"positions that name other products", {11, 10, {{3, 0}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PickerCatalogue catalogue;
    QList<Product> products = {prod(1, QStringLiteral("Bun 500g"), 10), prod(2, QStringLiteral("Bun 1kg"), 18),
                               prod(3, QStringLiteral("Tea"), 5)};
    const auto before = catalogue.grouped(products, cats(), kRupee, ProductsRevision{10, std::nullopt, {}});
    products[2].stockAvailable = 4;
    if (c.missedBunsCount) products[1].stockAvailable = 7;
    const auto after = catalogue.grouped(products, cats(), kRupee, c.second);
    EXPECT_EQ(before, after);
    EXPECT_EQ(catalogue.groupings(), 1);
    EXPECT_EQ(shownCounts(*after), (QHash<qint64, qint64>{{1, 0}, {2, c.missedBunsCount ? 7 : 0}, {3, 4}}));
  }
}

}  // namespace
}  // namespace tallimor
