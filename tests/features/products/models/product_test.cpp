#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(ProductTest, ReadsValuesOfEveryTypeByTheNumberRule) {
  struct Case {
    const char* json;
    qint64 id;
    double price;
    qint64 stock;
    std::optional<qint64> categoryId;
  };
  const Case cases[] = {
      {R"({"id":"42","price":"120.50","stock_available":7})", 42, 120.5, 7, std::nullopt},
      // An integral real is the whole number: a count sent as 5.0 is 5, never 0.
      {R"({"id":5.0,"stock_available":"12.0","category_id":3.0})", 5, 0, 12, 3},
      {R"({"id":"7.5","stock_available":"12.5","category_id":"x"})", 0, 0, 0, std::nullopt},
      {R"({"id":null,"price":null,"stock_available":true,"category_id":[1]})", 0, 0, 0, std::nullopt},
      {R"({"id":{"a":1},"price":"12,5","stock_available":"","category_id":"  9 "})", 0, 0, 0, 9},
      {R"({"price":{"v":1}})", 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const Product p = Product::fromJson(obj(c.json));
    EXPECT_EQ(p.id, c.id) << c.json;
    EXPECT_DOUBLE_EQ(p.price, c.price) << c.json;
    EXPECT_EQ(p.stockAvailable, c.stock) << c.json;
    EXPECT_EQ(p.categoryId, c.categoryId) << c.json;
  }
}

TEST(ProductTest, OptionalRealsAndTextsTakeAnyValueOrNone) {
  const Product p = Product::fromJson(
      obj(R"({"cost_price":"abc","compare_price":"10","item_offer":2.5,"barcode":890123,"tags":["a"],"sku":12})"));
  EXPECT_EQ(p.costPrice, std::nullopt);
  EXPECT_EQ(p.comparePrice, 10.0);
  EXPECT_EQ(p.itemOffer, 2.5);
  EXPECT_EQ(p.barcode, QStringLiteral("890123"));
  EXPECT_EQ(p.tags, QStringLiteral("[\"a\"]"));
  EXPECT_EQ(p.sku, QStringLiteral("12"));
}

TEST(ProductTest, FlagRule) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"auto_update_stock":"TRUE "})", true}, {R"({"auto_update_stock":1})", true},
      {R"({"auto_update_stock":"yes"})", false},  {R"({})", false},
      {R"({"auto_update_stock":false})", false},  {R"({"auto_update_stock":"1"})", true},
      {R"({"auto_update_stock":null})", false},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(Product::fromJson(obj(json)).autoUpdateStock, expected) << json;
  }
  EXPECT_TRUE(Product::fromJson(obj(R"({"track_expiry":"true"})")).trackExpiry);
}

TEST(ProductTest, MissingNamesGetTheirDefaults) {
  EXPECT_EQ(Product::fromJson(obj("{}")).name, QStringLiteral("Unnamed Item"));
  EXPECT_EQ(Category::fromJson(obj("{}")).name, QString());
}

TEST(ProductTest, ItemOfferTakesAPercentageOffAndNamesIt) {
  Product p;
  p.name = QStringLiteral("Cake");
  p.price = 200;
  p.comparePrice = 10;
  EXPECT_DOUBLE_EQ(p.salePrice(), 180);
  EXPECT_EQ(p.offerName(), QStringLiteral("Cake (10% OFF)"));
  p.comparePrice = 0;
  EXPECT_FALSE(p.hasItemOffer());
  EXPECT_DOUBLE_EQ(p.salePrice(), 200);
  EXPECT_EQ(p.offerName(), QStringLiteral("Cake"));
  p.comparePrice = -5;
  EXPECT_FALSE(p.hasItemOffer());
}

TEST(ProductTest, NotesTags) {
  Product p;
  EXPECT_FALSE(p.isTaxInclusive());
  p.internalNotes = QStringLiteral("fresh daily [inclusive:true]");
  EXPECT_TRUE(p.isTaxInclusive());
  p.internalNotes = QStringLiteral("[exclusive:true]");
  EXPECT_FALSE(p.isTaxInclusive());
  p.internalNotes = QStringLiteral("[fraction:true,unit:kg,qty:0.5]");
  EXPECT_TRUE(p.isFraction());
  EXPECT_EQ(notesWithoutFractionTag(*p.internalNotes), QString());
  EXPECT_EQ(notesWithoutFractionTag(QStringLiteral("keep cold [fraction:true]")), QStringLiteral("keep cold"));
}

TEST(ProductTest, ToJsonOfAnIdOnlyObjectWritesNullsAndDefaults) {
  const QJsonObject o = Product::fromJson(obj(R"({"id":3})")).toJson();
  EXPECT_EQ(o.size(), 20);
  for (const char* key : {"category_id", "cost_price", "barcode", "expiry_date", "internal_notes", "modifiers",
                          "recipe", "tags", "compare_price", "item_offer", "shortcut"}) {
    EXPECT_TRUE(o.value(QLatin1String(key)).isNull()) << key;
  }
  EXPECT_EQ(o.value(QLatin1String("sku")), QJsonValue(QString()));
  EXPECT_EQ(o.value(QLatin1String("image_url")), QJsonValue(QString()));
  EXPECT_EQ(o.value(QLatin1String("name")), QJsonValue(QStringLiteral("Unnamed Item")));
  EXPECT_EQ(o.value(QLatin1String("id")), QJsonValue(3));
  EXPECT_EQ(o.value(QLatin1String("auto_update_stock")), QJsonValue(false));
}

TEST(ProductTest, ToJsonReadsBackToTheSameRecord) {
  const Product p = Product::fromJson(obj(
      R"({"id":9,"sku":"VAR-1-S","name":"Tea","category_id":2,"price":12.5,"image_url":"/i.png","cost_price":4,
          "stock_available":30,"auto_update_stock":true,"barcode":"123","track_expiry":true,"expiry_date":"2025-01-01",
          "tax_percentage":5,"internal_notes":"n","modifiers":"m","recipe":"[]","tags":"t","compare_price":5,
          "item_offer":5,"shortcut":"T1"})"));
  EXPECT_EQ(Product::fromJson(p.toJson()), p);
}

TEST(CategoryTest, ReadsItsFields) {
  const Category c = Category::fromJson(obj(R"({"id":"4","name":"Cakes","advance_payment":"50","image_url":7})"));
  EXPECT_EQ(c.id, 4);
  EXPECT_EQ(c.name, QStringLiteral("Cakes"));
  EXPECT_DOUBLE_EQ(c.advancePayment, 50);
  EXPECT_EQ(c.imageUrl, std::nullopt);
  EXPECT_EQ(Category::fromJson(obj(R"({"image_url":"/c.png"})")).imageUrl, QStringLiteral("/c.png"));
  EXPECT_EQ(Category::none().id, -1);
}

}  // namespace
}  // namespace tallimor
