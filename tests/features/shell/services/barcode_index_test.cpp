#include "features/counter/services/scan_line.h"
#include "features/shell/services/barcode_index.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

Product item(const char* name, std::optional<QString> barcode, std::optional<qint64> category = std::nullopt) {
  Product p;
  p.name = QString::fromLatin1(name);
  p.barcode = std::move(barcode);
  p.categoryId = category;
  return p;
}

TEST(BarcodeIndex, TrimmedExactCodesFindTheFirstProduct) {
  const QList<Product> products = {
      item("No code", std::nullopt),         item("Blank", QStringLiteral("   ")),
      item("Milk", QStringLiteral(" 8901 ")), item("Bread", QStringLiteral("ABC123")),
      item("Bread Large", QStringLiteral("ABC123")), item("Tabbed", QStringLiteral("\t777\n")),
  };
  BarcodeIndex index;
  index.rebuild(products);
  struct Case { const char* code; qsizetype at; };
  const Case cases[] = {{"8901", 2}, {"ABC123", 3}, {"abc123", -1}, {"777", 5}, {"", -1}, {"890", -1}, {" 8901 ", -1}};
  for (const Case& c : cases) EXPECT_EQ(index.find(QString::fromLatin1(c.code)), c.at) << c.code;
  // A new list replaces the old one whole.
  index.rebuild({item("Only", QStringLiteral("ABC123"))});
  EXPECT_EQ(index.find(QStringLiteral("ABC123")), 0);
  EXPECT_EQ(index.find(QStringLiteral("8901")), -1);
}

TEST(ScannedLine, OneOfTheProductWithItsCategoryNotesOfferAndTax) {
  Product p = item("Paneer", QStringLiteral("1"), 7);
  p.price = 80;
  p.internalNotes = QStringLiteral("fresh [inclusive:true]");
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
  EXPECT_TRUE(line.isTaxInclusive);
  EXPECT_FALSE(line.mrp.has_value());
  // Unknown or missing category: no category on the line.
  EXPECT_FALSE(scannedLine(item("X", std::nullopt, 99), categories).category.has_value());
  EXPECT_FALSE(scannedLine(item("X", std::nullopt), categories).category.has_value());
}

}  // namespace
}  // namespace tallimor
