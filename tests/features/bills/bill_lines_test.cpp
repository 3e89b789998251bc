/*
 * Checks how a stored bill is turned back into item lines. The JSON form is read first, the
 * written summary is used when the JSON is missing or unreadable, and a single line made from the
 * bill's amount is the last resort. The product list passed in fills what a JSON line leaves out.
 */
#include "features/bills/logic/bill_lines.h"

#include <gtest/gtest.h>

using namespace tallimor;
using namespace tallimor::bills;

namespace {

// Sets just the four values the rebuilding is tested on. A missing text and an empty one are
// different inputs, hence the optionals.
OrderModel stored(std::optional<QString> json, std::optional<QString> summary, double subtotal, double total) {
  OrderModel b;
  b.itemsJson = json;
  b.itemsSummary = summary;
  b.subtotal = subtotal;
  b.total = total;
  return b;
}

// The commas inside the brackets must not split the cake into several lines. A summary holds no
// prices, so the subtotal is shared over the pieces: 900 / (2 + 1) = 300 each. The total of 950 is
// not used.
TEST(BillLines, SummaryWithDetailsSplitsOnlyBetweenLines) {
  const auto lines = reconstructItems(
      stored(std::nullopt, "2x Chocolate Cake (Msg: Happy Birthday, Date: 05 Mar 2025, Time: 6 PM), 1x Bread", 900, 950),
      {});
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].name, "Chocolate Cake");
  EXPECT_EQ(lines[0].id, "reconstructed_Chocolate Cake");
  EXPECT_EQ(lines[0].quantity, 2);
  EXPECT_EQ(lines[0].price, 300);
  EXPECT_EQ(lines[0].customText, "Happy Birthday");
  ASSERT_TRUE(lines[0].pickupDate);
  EXPECT_EQ(lines[0].pickupDate->date(), QDate(2025, 3, 5));
  EXPECT_EQ(lines[0].pickupTime, "6 PM");
  EXPECT_EQ(lines[1].name, "Bread");
  EXPECT_EQ(lines[1].id, "reconstructed_Bread");
  EXPECT_EQ(lines[1].quantity, 1);
  EXPECT_EQ(lines[1].price, 300);
  EXPECT_FALSE(lines[1].pickupDate);
}

// Each case ends in one line that carries the bill's whole amount: the subtotal when there is one
// (450, not 300), otherwise the total (40 when the subtotal is 0).
TEST(BillLines, SummaryFallbacks) {
  struct Case {
    const char* what;
    OrderModel bill;
    QString name;
    double price;
  };
  const Case cases[] = {
      {"settlement row without a bill", stored(std::nullopt, "Credit Settlement Payment", 450, 300),
       "Credit Settlement Payment", 450},
      {"bare name priced from the total", stored(std::nullopt, "Bread", 0, 40), "Bread", 40},
      {"unreadable JSON falls back on the summary", stored("{not json", "1x Bun", 0, 25), "Bun", 25},
      {"a line named by a number drops the JSON", stored(R"([{"name":12,"price":5}])", "1x Bun", 0, 25), "Bun", 25},
      {"neither form", stored("[oops", std::nullopt, 0, 99), "Items", 99},
      {"empty forms", stored("", "", 60, 70), "Items", 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = reconstructItems(c.bill, {});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].name, c.name);
    EXPECT_EQ(lines[0].quantity, 1);
    EXPECT_EQ(lines[0].price, c.price);
    EXPECT_EQ(lines[0].taxPercentage, 0);
  }
  // The made-up line has a fixed id, unlike lines read from a summary, whose id is built from
  // their name.
  EXPECT_EQ(reconstructItems(stored(std::nullopt, std::nullopt, 0, 99), {})[0].id, "temp_1");
}

// Stored lines mix numbers, texts and missing values; each line here tries other combinations, and
// none may cost the bill its remaining lines.
TEST(BillLines, JsonLinesReadLeniently) {
  Product gst;
  gst.id = 31;
  gst.name = QStringLiteral("PANEER ROLL");
  gst.taxPercentage = 5;
  // The first line says nothing about inclusive tax, so it takes that from this tag on its
  // product.
  gst.internalNotes = Product::kInclusiveTag;
  const QString json = QString::fromUtf8(R"json([
    {"name":"Paneer Roll","price":"80","quantity":2,"taxPercentage":0},
    {"product_id":9,"name":"Tea","price":20,"quantity":2.5,"isTaxInclusive":"TRUE","taxPercentage":"12"},
    {"id":"x","name":"Coffee","price":30,"isTaxInclusive":1,"modifierPrice":"0","pickupDate":"2025-03-05T18:00:00"},
    {"name":"Thali (Evening)","modifierPrice":0,"designingCharge":"abc"},
    {"name":"Idli (Morning)","daily_session":"Lunch","modifierPrice":"15.5"}
  ])json");
  const auto lines = reconstructItems(stored(json, "1x ignored", 0, 0), {gst});
  ASSERT_EQ(lines.size(), 5);
  // A line stored without a tax rate takes its product's, matched by name in any case.
  EXPECT_EQ(lines[0].taxPercentage, 5);
  EXPECT_TRUE(lines[0].isTaxInclusive);
  EXPECT_EQ(lines[0].price, 80);
  EXPECT_EQ(lines[0].id, "reconstructed_Paneer Roll");
  // A missing charge reads as 0, while the unreadable "abc" further down leaves the charge unset.
  EXPECT_EQ(lines[0].designingCharge, 0.0);
  EXPECT_EQ(lines[1].id, "9");
  // A quantity of 2.5 is not a whole number and falls back to 1.
  EXPECT_EQ(lines[1].quantity, 1);
  EXPECT_TRUE(lines[1].isTaxInclusive);
  EXPECT_EQ(lines[1].taxPercentage, 12);
  EXPECT_EQ(lines[2].id, "x");
  EXPECT_TRUE(lines[2].isTaxInclusive);
  // A modifier price of zero counts as none, whether stored as text or as a number.
  EXPECT_FALSE(lines[2].modifierPrice);
  ASSERT_TRUE(lines[2].pickupDate);
  EXPECT_EQ(*lines[2].pickupDate, QDateTime(QDate(2025, 3, 5), QTime(18, 0)));
  EXPECT_EQ(lines[3].dailySession, "Evening");
  EXPECT_FALSE(lines[3].modifierPrice);
  EXPECT_FALSE(lines[3].designingCharge);
  // A session stored in its own field wins over the one in the name's brackets, and the name keeps
  // its brackets.
  EXPECT_EQ(lines[4].dailySession, "Lunch");
  EXPECT_EQ(lines[4].modifierPrice, 15.5);
  EXPECT_EQ(lines[4].name, "Idli (Morning)");
}

// Lines that name their product only by id read as that product; what a line
// does say wins, and an id the catalogue lacks stays an unknown item.
TEST(BillLines, ALineNamingOnlyItsProductTakesTheProductsNameAndPrice) {
  Product truffle;
  truffle.id = 1;
  truffle.name = QStringLiteral("Chocolate Truffle");
  truffle.price = 500;
  const QString json = QString::fromUtf8(R"json([
    {"product_id":1,"quantity":2},
    {"product_id":1,"name":"Truffle slice","price":90},
    {"product_id":1,"price":450},
    {"product_id":7,"quantity":1}
  ])json");
  const auto lines = reconstructItems(stored(json, std::nullopt, 0, 0), {truffle});
  ASSERT_EQ(lines.size(), 4);
  // Listed in the order of the JSON lines, as the loop compares them by position.
  const struct {
    const char* name;
    double price;
  } want[] = {{"Chocolate Truffle", 500}, {"Truffle slice", 90}, {"Chocolate Truffle", 450}, {"Unknown Item", 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].name, want[i].name);
    EXPECT_EQ(lines[i].price, want[i].price);
  }
  EXPECT_EQ(lines[0].quantity, 2);
}

}  // namespace
