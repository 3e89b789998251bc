/*
 * Checks the two steps that turn a scanned code into a cart line. BarcodeIndex maps a code to a
 * position in the product list it was last rebuilt from, or to -1, and scannedLine turns a product
 * and the categories into a CartItem. A position means something only for that same list, so the
 * tests change lists between rebuilds and expect the index to follow.
 */
#include "features/counter/services/scan_line.h"
#include "features/shell/services/barcode_index.h"

#include <functional>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Leaves the product's id unset, which is why the cart line test expects the name in the line's
// id.
Product item(const char* name, std::optional<QString> barcode, std::optional<qint64> category = std::nullopt) {
  Product p;
  p.name = QString::fromLatin1(name);
  p.barcode = std::move(barcode);
  p.categoryId = category;
  return p;
}

TEST(BarcodeIndex, TrimmedExactCodesFindTheFirstProduct) {
  // Expected results are positions in this list, counted from 0. The two ABC123 products sit at 3
  // and 4, and the first one wins.
  const QList<Product> products = {
      item("No code", std::nullopt),         item("Blank", QStringLiteral("   ")),
      item("Milk", QStringLiteral(" 8901 ")), item("Bread", QStringLiteral("ABC123")),
      item("Bread Large", QStringLiteral("ABC123")), item("Tabbed", QStringLiteral("\t777\n")),
  };
  BarcodeIndex index;
  index.rebuild(products);
  struct Case { const char* code; qsizetype at; };
  // Stored codes are trimmed but the code asked for is not: "8901" finds Milk, stored as " 8901 ",
  // while " 8901 " finds nothing. Case counts, a prefix such as "890" is no match, and the blank
  // code at 1 is not indexed under "".
  const Case cases[] = {{"8901", 2}, {"ABC123", 3}, {"abc123", -1}, {"777", 5}, {"", -1}, {"890", -1}, {" 8901 ", -1}};
  for (const Case& c : cases) EXPECT_EQ(index.find(QString::fromLatin1(c.code)), c.at) << c.code;
  // A new list replaces the old one whole.
  index.rebuild({item("Only", QStringLiteral("ABC123"))});
  EXPECT_EQ(index.find(QStringLiteral("ABC123")), 0);
  EXPECT_EQ(index.find(QStringLiteral("8901")), -1);
}

TEST(BarcodeIndex, AListChangedSinceTheIndexWasBuiltIsIndexedAgain) {
  // Each row: the list the index was built from is changed the way a publish
  // may change it (the notifier edits its own copy, or hands a new one), then
  // given again. Only the very same list may be passed over.
  struct Case {
    const char* name;
    std::function<void(QList<Product>&)> change;
    qsizetype newAt;  // where "NEW-1" is found afterwards
  };
  const Case cases[] = {
      {"same list again", [](QList<Product>&) {}, -1},
      {"one code changed in place", [](QList<Product>& l) { l[1].barcode = QStringLiteral("NEW-1"); }, 1},
      {"a product added", [](QList<Product>& l) { l.append(item("Bun", QStringLiteral("NEW-1"))); }, 2},
      {"an equal copy with one change",
       [](QList<Product>& l) {
         // Copying by iterators gives the new list storage of its own, unlike a plain QList copy,
         // which shares it. The length stays 2, so a comparison of sizes alone would miss the
         // change.
         QList<Product> fresh(l.cbegin(), l.cend());
         fresh[0].barcode = QStringLiteral("NEW-1");
         l = fresh;
       },
       0},
  };
  for (const Case& c : cases) {
    QList<Product> list = {item("Milk", QStringLiteral("8901")), item("Bread", QStringLiteral("ABC123"))};
    BarcodeIndex index;
    index.rebuild(list);
    c.change(list);
    index.rebuild(list);
    EXPECT_EQ(index.find(QStringLiteral("NEW-1")), c.newAt) << c.name;
    // Three after the append and two in the other rows, so no entry of the earlier build lingers.
    EXPECT_EQ(index.size(), list.size()) << c.name;
  }
}

TEST(ScannedLine, OneOfTheProductWithItsCategoryNotesOfferAndTax) {
  Product p = item("Paneer", QStringLiteral("1"), 7);
  p.price = 80;
  p.internalNotes = QStringLiteral("fresh [inclusive:true]");
  // With a price of 80, a compare price of 10 comes out as the line's offer, and the mrp stays
  // empty.
  p.comparePrice = 10;
  p.taxPercentage = 5;
  const QList<Category> categories = {Category{3, QStringLiteral("Bakery"), 0, std::nullopt},
                                      Category{7, QStringLiteral("Dairy"), 0, std::nullopt}};
  const CartItem line = scannedLine(p, categories);
  EXPECT_EQ(line.id, QStringLiteral("Paneer"));
  EXPECT_EQ(line.name, QStringLiteral("Paneer"));
  EXPECT_EQ(line.price, 80);
  EXPECT_EQ(line.quantity, 1);
  EXPECT_EQ(line.category, QStringLiteral("Dairy"));
  EXPECT_EQ(line.internalNotes, QStringLiteral("fresh [inclusive:true]"));
  EXPECT_EQ(line.itemOffer, 10);
  EXPECT_EQ(line.taxPercentage, 5);
  // Comes from the [inclusive:true] tag inside the notes, which stay on the line unchanged.
  EXPECT_TRUE(line.isTaxInclusive);
  EXPECT_FALSE(line.mrp.has_value());
  // Unknown or missing category: no category on the line.
  EXPECT_FALSE(scannedLine(item("X", std::nullopt, 99), categories).category.has_value());
  EXPECT_FALSE(scannedLine(item("X", std::nullopt), categories).category.has_value());
}

}  // namespace
}  // namespace tallimor
