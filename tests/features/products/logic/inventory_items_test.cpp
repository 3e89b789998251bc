/*
 * Checks how the stock list is made from stored products and read back. groupItems gathers
 * products of one category under a shared base name and gives each item parallel lists of
 * variants, prices and stock. narrow then filters those items by stock state, tags and search
 * text, and productsOfItem leads from an item back to the products behind it. Order matters
 * throughout: the tests compare lists position by position, with variants running from the lowest
 * price up.
 */
#include "features/products/logic/inventory_items.h"

#include <gtest/gtest.h>

namespace tallimor::inventory {
namespace {

// Handed to groupItems, which puts it before the price when a product has no label of its own: a
// plain "Cake" at 250 becomes the chip "₹ 250".
const QString kRs = QStringLiteral("\u20B9");

// Each product gets id 1, so a test that tells products apart by id has to set the ids itself.
// Stock keeping is on and 5 are in stock, so nothing counts as sold out unless a test asks for it.
Product product(const QString& name, const QString& sku, double price, qint64 category = 1, qint64 stock = 5) {
  Product p;
  p.id = 1;
  p.name = name;
  p.sku = sku;
  p.price = price;
  p.categoryId = category;
  p.stockAvailable = stock;
  p.autoUpdateStock = true;
  return p;
}

struct Row {
  QString name;
  QStringList variants;
};

// Keeps the order groupItems returns, so the cases also pin the order of items and chips.
QList<Row> rows(const QList<Product>& products) {
  QList<Row> out;
  for (const InventoryItem& i : groupItems(products, kRs)) out.append({i.name, i.variants});
  return out;
}

TEST(InventoryGroupingTest, ProductsGatherIntoItemsWithTheirVariants) {
  struct Case {
    const char* what;
    QList<Product> products;
    QList<Row> expected;
  };
  // The label comes from the rest of the name, not from the SKU: "Tea x" with "VAR-5_1-()" gives
  // "X". Chips merge only when label and price both agree, so "1kg" at 500, 500 and 550 leaves two
  // chips with the same text. Mango at 30 comes before the base product at 40 although it was
  // stored second.
  const QList<Case> cases = {
      {"sizes in the names, no base product",
       {product("Cake 1kg", "ITEM-1", 500), product("Cake 2kg", "ITEM-2", 900)},
       {{"Cake", {"1kg", "2kg"}}}},
      {"a base product and a variant sku",
       {product("Cake", "ITEM-1", 250), product("Cake 1kg", "VAR-5_0-1kg", 500)},
       {{"Cake", {kRs + " 250", "1kg"}}}},
      {"the same names in two categories",
       {product("Cake", "ITEM-1", 250, 1), product("Cake", "ITEM-2", 250, 2)},
       {{"Cake", {kRs + " 250"}}, {"Cake", {kRs + " 250"}}}},
      {"a bracketed label loses its brackets; the label is the name's, never the code's",
       {product("Tea", "ITEM-1", 10), product("Tea (Large)", "VAR-5_0-(Large)", 20),
        product("Tea x", "VAR-5_1-()", 30)},
       {{"Tea", {kRs + " 10", "Large", "X"}}}},
      {"the same label at the same price is one chip, at another price two",
       {product("Cake 1kg", "ITEM-1", 500), product("Cake 1kg", "ITEM-2", 500), product("Cake 1kg", "ITEM-3", 550)},
       {{"Cake", {"1kg", "1kg"}}}},
      {"a variant sku without a base product: labels as the names spell them",
       {product("Cake Extra Large", "VAR-5_1-ExtraLarge", 400), product("Cake", "VAR-5_0-price250", 250)},
       {{"Cake", {kRs + " 250", "Extra Large"}}}},
      {"a label typed with blanks is shown as typed",
       {product("Butter Cookie", "ITEM-1", 120), product("Butter Cookie Box of 6", "VAR-7-Boxof6", 300)},
       {{"Butter Cookie", {kRs + " 120", "Box of 6"}}}},
      {"a label reading new or variant comes from the name; lowest price first",
       {product("Juice", "ITEM-1", 40), product("Juice Mango", "VAR-5_1-new", 30)},
       {{"Juice", {"Mango", kRs + " 40"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<Row> got = rows(c.products);
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(got.size(), c.expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name);
      EXPECT_EQ(got[i].variants, c.expected[i].variants);
    }
  }
}

TEST(InventoryGroupingTest, StockOfAnyProductMarksTheWholeItem) {
  // The first product keeps 9 in stock and only the second varies, so one sold-out variant is
  // enough to mark the item. A negative count is treated like 0.
  for (const auto& [stock, out] : QList<std::pair<qint64, bool>>{{0, true}, {-2, true}, {1, false}}) {
    const QList<InventoryItem> items =
        groupItems({product("Cake 1kg", "ITEM-1", 500, 1, 9), product("Cake 2kg", "ITEM-2", 900, 1, stock)}, kRs);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].outOfStock, out) << stock;
    // The low-stock filter has to agree with the outOfStock mark: it keeps the item for 0 and -2
    // and drops it for 1.
    EXPECT_EQ(narrow(items, StockFilter::LowStock, {}, {}, QDateTime()).size(), out ? 1 : 0);
  }
  // Stock nobody keeps is no stock to run out of: the item is sold as ever.
  Product untracked = product("Cake 2kg", "ITEM-2", 900, 1, 0);
  // Stock stays at 0 here, so the flag alone makes the difference to the cases above.
  untracked.autoUpdateStock = false;
  const QList<InventoryItem> items = groupItems({product("Cake 1kg", "ITEM-1", 500, 1, 9), untracked}, kRs);
  ASSERT_EQ(items.size(), 1);
  EXPECT_FALSE(items[0].outOfStock);
  // Runs in the order of the variants: 1kg at 500 is tracked, 2kg at 900 is not.
  EXPECT_EQ(items[0].variantTracked, (QList<bool>{true, false}));
}

TEST(InventoryNarrowingTest, TagsSearchAndStockChipsNarrowTheList) {
  Product cake = product("Choco Cake", "ITEM-1", 500);
  // The blank before the comma is deliberate: the tag has to match after each part is trimmed.
  cake.tags = QStringLiteral("Eggless , Veg");
  cake.shortcut = QStringLiteral("ck, ch");
  Product bun = product("Bun", "ITEM-2", 20);
  bun.barcode = QStringLiteral("8901234");
  // Groups with "Bun" as its variant, which is why three products make two items. Its barcode
  // differs so that the search cases can tell the item's first product from the others.
  Product bunLarge = product("Bun large", "ITEM-3", 30);
  bunLarge.barcode = QStringLiteral("5550001");
  const QList<InventoryItem> items = groupItems({cake, bun, bunLarge}, kRs);
  ASSERT_EQ(items.size(), 2);
  struct Case {
    const char* what;
    StockFilter filter;
    QSet<QString> tags;
    QString search;
    QStringList names;
  };
  // An empty tag set and an empty search put no limit on the list. "8901" is just the beginning of
  // the stored barcode, so part of a code is enough to find an item.
  const QList<Case> cases = {
      {"all", StockFilter::All, {}, "", {"Choco Cake", "Bun"}},
      {"a tag matches a trimmed part", StockFilter::All, {"Eggless"}, "", {"Choco Cake"}},
      {"tags keep their case", StockFilter::All, {"eggless"}, "", {}},
      {"one part of a shortcut", StockFilter::All, {}, " CH ", {"Choco Cake"}},
      {"the first product's barcode", StockFilter::All, {}, "8901", {"Bun"}},
      {"another product's barcode does not count", StockFilter::All, {}, "5550", {}},
      {"nothing tracked has expired", StockFilter::Expired, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList names;
    // A fixed time keeps the expiry filter independent of the day the test runs.
    for (const InventoryItem& i : narrow(items, c.filter, c.tags, c.search, QDateTime(QDate(2026, 3, 1), QTime(12, 0)))) names.append(i.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(InventoryOpeningTest, AnItemOpensWithTheProductsItWasGroupedFrom) {
  // Sizes with plain skus: both stored products, never stand-ins to be created again.
  QList<Product> sizes = {product("Cake 1kg", "ITEM-1", 500), product("Cake 2kg", "ITEM-2", 900)};
  // The helper gave both products id 1; distinct ids are needed to prove that both stored products
  // come back.
  sizes[0].id = 11;
  sizes[1].id = 12;
  const InventoryItem cake = groupItems(sizes, kRs).first();
  QList<qint64> ids;
  for (const Product& p : productsOfItem(cake, sizes)) ids << p.id;
  EXPECT_EQ(ids, (QList<qint64>{11, 12}));

  // The products the row shows (the base, its variant and "Cakes Box", which
  // groups under "Cake"), nothing of another category.
  QList<Product> stored = {product("Cake", "ITEM-1", 250), product("Cake 1kg", "VAR-5_0-1kg", 500),
                           product("Cake", "ITEM-3", 250, 2), product("Cakes Box", "ITEM-4", 40)};
  for (qsizetype i = 0; i < stored.size(); ++i) stored[i].id = 20 + i;
  const InventoryItem item = groupItems(stored, kRs).first();
  QStringList skus;
  for (const Product& p : productsOfItem(item, stored)) skus.append(p.sku);
  // The result keeps the stored order and leaves out ITEM-3, which has the same name but belongs
  // to category 2.
  EXPECT_EQ(skus, (QStringList{"ITEM-1", "VAR-5_0-1kg", "ITEM-4"}));
}

TEST(InventoryFilterTest, ExpiredIsStockOnHandPastItsDate) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  // The expiry text may be a plain date or JSON with batches; the filter has to understand both
  // forms.
  auto tracked = [](const char* name, const char* expiry, qint64 stock) {
    Product p = product(QString::fromUtf8(name), QStringLiteral("ITEM-") + QString::fromUtf8(name), 10, 1, stock);
    p.trackExpiry = true;
    p.expiryDate = QString::fromUtf8(expiry);
    return p;
  };
  // Two days from 1 March run out on 3 March, so the 4 units left are expired on 10 March.
  const char* oldBatch =
      R"({"shelfLife":2,"shelfLifeUnit":"Days","batches":[{"batchId":"1","quantity":4,"addedAt":"2026-03-01T09:00:00.000"}]})";
  // The old batch holds 0 units and must not count. The second was added on the morning of the
  // 10th and lasts until the 12th, so the item is still fresh.
  const char* soldOut =
      R"({"shelfLife":2,"shelfLifeUnit":"Days","batches":[{"batchId":"1","quantity":0,"addedAt":"2026-03-01T09:00:00.000"},)"
      R"({"batchId":"2","quantity":5,"addedAt":"2026-03-10T09:00:00.000"}]})";
  Product untracked = product("Plain", "ITEM-P", 10);
  // The date is long past, but with expiry tracking off it must have no effect.
  untracked.expiryDate = QStringLiteral("2026-01-01");
  // A plain date is good through its own day: at noon on the 10th, "Dated" (the 9th) has expired
  // and "Today" (the 10th) has not. "Gone" is past its date too but has no stock left to expire.
  const QList<Product> products = {tracked("Old", oldBatch, 4),  tracked("Fresh", soldOut, 5),
                                   tracked("Dated", "2026-03-09", 2), tracked("Today", "2026-03-10", 2),
                                   tracked("Gone", "2026-03-01", 0), untracked};
  QStringList names;
  for (const InventoryItem& i : narrow(groupItems(products, kRs), StockFilter::Expired, {}, {}, now)) names << i.name;
  EXPECT_EQ(names, (QStringList{"Old", "Dated"}));
}

TEST(InventoryRowTest, EachVariantKeepsItsOwnStock) {
  // Stored with the dearer size first, so the lists must be sorted together: 500g at 450.5 moves
  // to the front and takes its stock of 12 along. If prices and stock were sorted apart, the 0
  // would end up under the wrong size.
  const QList<Product> sizes = {product("Chocolate Cake 1kg", "ITEM-1", 900, 1, 0),
                                product("Chocolate Cake 500g", "ITEM-2", 450.5, 1, 12)};
  const InventoryItem cake = groupItems(sizes, kRs).first();
  EXPECT_EQ(cake.variants, (QStringList{"500g", "1kg"}));
  EXPECT_EQ(cake.variantStock, (QList<qint64>{12, 0}));
  EXPECT_EQ(shortPrice(cake.prices.first()), QStringLiteral("450.50"));
}

TEST(InventoryRowTest, TaxChipReadsPercentageAndInclusion) {
  Product p = product("Tea", "ITEM-1", 10);
  // With neither a tax nor a tag there is no chip. The last check shows that 0% still gets one
  // once the inclusive tag is in the notes.
  EXPECT_EQ(taxChip(p), QString());
  p.taxPercentage = 5;
  EXPECT_EQ(taxChip(p), QStringLiteral("Tax 5% (Excl)"));
  p.internalNotes = QStringLiteral("[inclusive:true]");
  EXPECT_EQ(taxChip(p), QStringLiteral("Tax 5% (Incl)"));
  p.taxPercentage = 2.5;
  EXPECT_EQ(taxChip(p), QStringLiteral("Tax 2.5% (Incl)"));
  p.taxPercentage = 0;
  EXPECT_EQ(taxChip(p), QStringLiteral("Tax 0% (Incl)"));
}

}  // namespace
}  // namespace tallimor::inventory
