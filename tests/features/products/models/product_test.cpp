/*
 * Checks how product and category records are read from JSON, written back, and asked for derived
 * values such as the sale price and the tags held in the notes. The first tests feed one object at
 * a time through fromJson and pin down what loosely typed input turns into. The round trip then
 * relies on toJson writing what fromJson reads. The list tests compare listFromJson, which takes
 * raw bytes, with QJsonDocument followed by fromJson, so the single-object rules carry over to
 * lists. The tests share no state and can run in any order.
 */
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Text that does not parse gives an empty object rather than a failure, so a typing slip in a row
// shows up as default values and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// A value counts as whole when its number is whole, whether it came as a number or as text: "12.0"
// gives 12, while "7.5" and "12.5" give 0 instead of being cut to 7 and 12. What cannot be read
// becomes 0, except for the category, which becomes nullopt so that no category differs from
// category 0. Blanks around a number are ignored, so "  9 " is 9.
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
  // Unreadable text leaves an optional real unset; a 0 here would pass for a known cost of
  // nothing.
  EXPECT_EQ(p.costPrice, std::nullopt);
  EXPECT_EQ(p.comparePrice, 10.0);
  EXPECT_EQ(p.itemOffer, 2.5);
  // A number sent for a text field is kept as its digits, and an array is kept as compact JSON
  // text.
  EXPECT_EQ(p.barcode, QStringLiteral("890123"));
  EXPECT_EQ(p.tags, QStringLiteral("[\"a\"]"));
  EXPECT_EQ(p.sku, QStringLiteral("12"));
}

TEST(ProductTest, FlagRule) {
  // Text is trimmed and compared without regard to case, so "TRUE " counts. Of the other values, 1
  // and "1" are true, while "yes", null and a missing key are false.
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
  // comparePrice is read as a percentage here, not as a second price: 10 percent of 200 is 20,
  // which leaves 180. Zero or a negative percentage means there is no offer, so the price and the
  // name stay plain.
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
  // The tag is found inside free text, so notes typed by a person and tags can share the one
  // field.
  p.internalNotes = QStringLiteral("fresh daily [inclusive:true]");
  EXPECT_TRUE(p.isTaxInclusive());
  p.internalNotes = QStringLiteral("[exclusive:true]");
  EXPECT_FALSE(p.isTaxInclusive());
  p.internalNotes = QStringLiteral("[fraction:true,unit:kg,qty:0.5]");
  EXPECT_TRUE(p.isFraction());
  // The whole bracket goes, with its unit and quantity, and so does the blank that stood before it
  // in the next case.
  EXPECT_EQ(notesWithoutFractionTag(*p.internalNotes), QString());
  EXPECT_EQ(notesWithoutFractionTag(QStringLiteral("keep cold [fraction:true]")), QStringLiteral("keep cold"));
}

TEST(ProductTest, ToJsonOfAnIdOnlyObjectWritesNullsAndDefaults) {
  const QJsonObject o = Product::fromJson(obj(R"({"id":3})")).toJson();
  // All 20 keys are written even when just the id was read. Unset optionals go out as null,
  // whereas sku and image_url go out as empty texts, and a reader of the JSON can tell the two
  // apart.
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
  // Each of the 20 keys has a value other than its default, so a key lost on the way out would
  // come back as the default instead of the value given here.
  const Product p = Product::fromJson(obj(
      R"({"id":9,"sku":"VAR-1-S","name":"Tea","category_id":2,"price":12.5,"image_url":"/i.png","cost_price":4,
          "stock_available":30,"auto_update_stock":true,"barcode":"123","track_expiry":true,"expiry_date":"2025-01-01",
          "tax_percentage":5,"internal_notes":"n","modifiers":"m","recipe":"[]","tags":"t","compare_price":5,
          "item_offer":5,"shortcut":"T1"})"));
  EXPECT_EQ(Product::fromJson(p.toJson()), p);
}

// Reading a list straight from its bytes must give what QJsonDocument and
// fromJson give, for every list the document reads and for every one it
// refuses (nothing then). Each row differs from a plain record in one way.
TEST(ProductTest, AListReadFromItsBytesIsWhatTheDocumentReads) {
  // The last three keys are ones Product does not store. They hold a number, a text and a null, so
  // that skipping each kind of simple value is exercised inside a full record.
  const QByteArray record =
      R"({"id":9,"sku":"VAR-1-S","name":"Tea","category_id":2,"price":12.5,"image_url":"/i.png","cost_price":4,)"
      R"("stock_available":30,"auto_update_stock":true,"barcode":"123","track_expiry":false,"expiry_date":null,)"
      R"("tax_percentage":5,"internal_notes":"[inclusive:true]","modifiers":"m","recipe":"[]","tags":"t",)"
      R"("compare_price":5,"item_offer":5,"shortcut":"T1","is_active":1,"extra":"x","more":null})";
  // The rows sit on the edges where a hand-written reader and the document could part. For
  // example, 9007199254740993 is 2^53 + 1, which a double cannot hold, and 9223372036854775808 is
  // one more than a qint64 can hold.
  const QByteArray lists[] = {
      "[" + record + "," + record + "]",
      " \r\n\t[ " + record + " ,\n" + R"({"name":"Bun"})" + " ] \n",
      "[]", " [ ] ", "[{}]", "", "   ", R"({"id":1})", "[1]", "[{},2]", "[{}", "[{}]x", "[{},]", "[,{}]",
      R"([{"id":1,}])", R"([{"id" 1}])", R"([{"id":1 "name":"A"}])", "\xEF\xBB\xBF[{}]",
      // numbers
      R"([{"id":1.0,"price":-0,"stock_available":1e2,"cost_price":1E+2,"tax_percentage":-0.0}])",
      R"([{"id":9007199254740993,"barcode":12345678901234567890,"price":0.1,"tags":1.5e-3,"sku":100}])",
      R"([{"id":-9223372036854775808,"stock_available":9223372036854775808}])",
      R"([{"price":1e400}])", R"([{"price":01}])", R"([{"price":1.}])", R"([{"price":.5}])", R"([{"price":+1}])",
      R"([{"price":-}])", R"([{"price":0x10}])", R"([{"price":1e}])", R"([{"price":1.5.2}])",
      R"([{"id":"12","price":"12,5","stock_available":" 7 ","auto_update_stock":"TRUE ","track_expiry":"1"}])",
      // literals
      R"([{"auto_update_stock":false,"track_expiry":true,"barcode":true,"sku":null,"name":null}])",
      R"([{"auto_update_stock":nul}])", R"([{"auto_update_stock":truex}])", R"([{"auto_update_stock":True}])",
      // texts
      R"([{"name":"Tea \"Special\"","sku":"a\\b\/c","barcode":"\u20b9 9","shortcut":"\ud83d\ude00"}])",
      "[{\"name\":\"\xE2\x82\xB9 \xE0\xA4\x9A\xE0\xA4\xBE\xE0\xA4\xAF \xF0\x9F\x98\x80\"}]",
      "[{\"name\":\"\xC0\xAF\"}]", "[{\"name\":\"\xED\xA0\x80\"}]", "[{\"name\":\"\xE2\x82\"}]",
      "[{\"name\":\"\xF4\x90\x80\x80\"}]", "[{\"name\":\"\xEF\xBF\xBE\"}]", "[{\"name\":\"a\x01\"}]",
      "[{\"name\":\"a\tb\"}]", "[{\"name\":\"a\x7f\"}]", R"([{"name":"\x"}])", R"([{"name":"\u12"}])",
      R"([{"name":"\ud800"}])", R"([{"name":"open}])", R"([{"name":"open})",
      // names
      R"([{"na\u006de":"Esc","id":1}])", "[{\"n\xC3\xA4me\":\"X\",\"id\":2}]", R"([{"":"blank","id":3}])",
      R"([{"id":1,"id":2},{"name":"A","name":"B"},{"x":1,"x":2,"id":4}])",
      // nested values, known and not, and a brace inside a text inside them
      R"([{"tags":["a",{"b":null}],"id":1},{"x":{"y":[1,{"z":"}]\"{"}]},"id":2},{"id":3}])",
      R"([{"recipe":{"flour":2},"modifiers":[],"cost_price":[1],"price":{"v":1}}])",
      R"([{"tags":[1,}],"id":1}])", R"([{"tags":[1],"id":1]])",
      R"([[{"id":1}]])", R"([{"id":1},[]])", R"([{"id":1},"text"])", R"([{"id":1},null])",
  };
  for (const QByteArray& bytes : lists) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // No value means the list is refused, which is different from the empty list that "[]" gives.
    std::optional<QList<Product>> expected;
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
      expected.emplace();
      for (const QJsonValue& v : doc.array()) {
        // One element that is not an object refuses the whole list: [{},2] gives nothing, not a
        // list of one product.
        if (!v.isObject()) {
          expected.reset();
          break;
        }
        expected->append(Product::fromJson(v.toObject()));
      }
    }
    EXPECT_EQ(Product::listFromJson(bytes), expected) << bytes.toStdString();
  }
}

TEST(ProductTest, AListReadFromItsBytesLaysTheChangeOverTheProductsItNames) {
  const QByteArray bytes =
      R"([{"id":1,"name":"Tea","stock_available":5},{"id":"2","name":"Bun","stock_available":5},)"
      R"({"id":3,"name":"Esc\"aped","stock_available":5,"tags":["a"]},{"name":"No id","stock_available":5}])";
  // changes is asked with the id as a number, while change receives the JSON object itself and so
  // has to match the id in the form it was sent, 3 or "2".
  Product::LayOver lay;
  lay.changes = [](qint64 id) { return id == 2 || id == 3; };
  lay.change = [](QJsonObject& o) {
    const QJsonValue id = o.value(QLatin1String("id"));
    if (id == QJsonValue(3) || id == QJsonValue(QStringLiteral("2"))) o.insert(QStringLiteral("stock_available"), 1);
  };
  // The second is left to the document whole (its byte order mark).
  for (const QByteArray& list : {bytes, "\xEF\xBB\xBF" + bytes}) {
    const auto read = Product::listFromJson(list, lay);
    ASSERT_TRUE(read) << list.toStdString();
    QList<qint64> stock;
    for (const Product& p : *read) stock.append(p.stockAvailable);
    // Products 2 and 3 drop from 5 to 1. Product 1 and the one without an id are not named, so
    // they keep 5.
    EXPECT_EQ(stock, (QList<qint64>{5, 1, 1, 5})) << list.toStdString();
    EXPECT_EQ(read->at(2).name, QStringLiteral("Esc\"aped"));
  }
}

TEST(CategoryTest, ReadsItsFields) {
  const Category c = Category::fromJson(obj(R"({"id":"4","name":"Cakes","advance_payment":"50","image_url":7})"));
  EXPECT_EQ(c.id, 4);
  EXPECT_EQ(c.name, QStringLiteral("Cakes"));
  EXPECT_DOUBLE_EQ(c.advancePayment, 50);
  // Unlike a product's text fields, a category's image is not made from a number: 7 leaves it
  // unset.
  EXPECT_EQ(c.imageUrl, std::nullopt);
  EXPECT_EQ(Category::fromJson(obj(R"({"image_url":"/c.png"})")).imageUrl, QStringLiteral("/c.png"));
  EXPECT_EQ(Category::none().id, -1);
}

}  // namespace
}  // namespace tallimor
