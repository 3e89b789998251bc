/*
 * Checks the path from a catalogue product to a cart line, by tile, by scan and by quantity sheet.
 * priceVariant takes off the offer and marks it in the name, pickedLine builds an id from that
 * name and price, and CartNotifier merges lines that share it; variantLine later looks for the
 * line by the same id first. The choice of a daily session reads the cart, the day's orders and
 * the time, so tests that depend on the hour set the shared Clock beforehand.
 */
#include "features/products/logic/picker_cart.h"

#include "core/platform/clock.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/services/scan_line.h"
#include "features/products/logic/item_editor.h"
#include "features/products/logic/quantity_sheet_state.h"
#include "support/app_test.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QString kRupee = QStringLiteral("₹");
const QList<Category> kCats = {{3, QStringLiteral("Cakes"), 0, std::nullopt},
                               {7, QStringLiteral("Daily Products"), 0, std::nullopt}};

Product prod(qint64 id, const QString& name, double price, qint64 category = 3) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.categoryId = category;
  p.taxPercentage = 5;
  p.internalNotes = QStringLiteral("[inclusive:true]");
  return p;
}

// Stored as the item editor stores a variant: its label typed after the name.
Product variantOf(qint64 id, const QString& name, const QString& label, double price) {
  Product p = prod(id, name + QLatin1Char(' ') + label, price);
  p.sku = QStringLiteral("VAR-%1-").arg(id) + label;
  return p;
}

// comparePrice carries the offer as a percentage, not as a second price: 10 on a product of 850
// sells at 765.
Product offered(Product p, double percent) {
  p.comparePrice = percent;
  return p;
}

// The notes are replaced, not extended, so a weighed product loses the inclusive tag that prod()
// set.
Product weighed(Product p) {
  p.internalNotes = QStringLiteral("[fraction:true]");
  return p;
}

// Builds a cart line by hand, with an id that need not follow pickedLine's form. The lookup tests
// need that to tell a match by id from one by name and price.
CartItem line(const QString& id, const QString& name, double price, qint64 quantity = 1,
              std::optional<QString> session = std::nullopt) {
  CartItem l;
  l.id = id;
  l.name = name;
  l.price = price;
  l.quantity = quantity;
  l.dailySession = session;
  return l;
}

OrderModel order(const QDateTime& at, const QString& status, const QString& summary) {
  OrderModel o;
  o.createdAt = at;
  o.status = status;
  o.itemsSummary = summary;
  return o;
}

class PickerCartTest : public test::AppTest {
 protected:
  // The date must stay the day that DailySessionChoice gives its orders, or today's bills there
  // would belong to another day.
  void at(int h, int m) { Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(h, m)))); }
};

TEST_F(PickerCartTest, OfferPricingAndThePickedLine) {
  const Product p = offered(prod(1, "Black Forest 1kg", 850), 10);
  const PricedVariant v = priceVariant(QStringLiteral("Black Forest 1kg"), p);
  EXPECT_EQ(v.displayName, QStringLiteral("Black Forest 1kg (10% OFF)"));
  EXPECT_DOUBLE_EQ(v.price, 765);
  EXPECT_DOUBLE_EQ(v.listPrice, 850);
  const CartItem l = pickedLine(v.displayName, p, 1, v.listPrice, v.price);
  // The id joins the displayed name, offer mark included, and the price with two decimals: 850
  // less 10% is 765, written 765.00. A changed offer therefore gives a new id.
  EXPECT_EQ(l.id, QStringLiteral("Black Forest 1kg (10% OFF)__765.00"));
  EXPECT_EQ(l.mrp, 850);
  // pickedLine is given no category list, so it stores the category id as text, while the quantity
  // sheet stores the name.
  EXPECT_EQ(l.category, QStringLiteral("3"));
  EXPECT_EQ(l.taxPercentage, 5);
  EXPECT_TRUE(l.isTaxInclusive);
  EXPECT_FALSE(l.dailySession);

  Product none = prod(2, "Bun", 10);
  none.categoryId.reset();
  EXPECT_EQ(pickedLine(QStringLiteral("Bun"), none, 2, 10, 10).category, QStringLiteral("null"));

  CartNotifier cart;
  cart.addItem(l);
  cart.addItem(l);
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 2);
}

// A variant typed with blanks, saved by the item editor (its code loses the
// blanks): picked from its tile or scanned, the cart holds one line under the
// name as typed, so the bill, its paper and the day's report count one item.
TEST_F(PickerCartTest, AVariantTypedWithBlanksIsBilledUnderItsTypedNameHoweverItIsPicked) {
  Product box = prod(1, newVariantName(QStringLiteral("Box of 6"), QStringLiteral("Butter Cookie")), 240);
  box.sku = advanceSku(box, QStringLiteral("Butter Cookie"), 1700);
  ASSERT_EQ(box.name, QStringLiteral("Butter Cookie Box of 6"));
  ASSERT_EQ(box.sku, QStringLiteral("VAR-1700-Boxof6"));
  Product single = prod(2, QStringLiteral("Butter Cookie Single"), 45);
  single.sku = advanceSku(single, QStringLiteral("Butter Cookie"), 1700);

  const QList<PickerItem> items = groupPickerItems({box, single}, kCats, kRupee);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].name, QStringLiteral("Butter Cookie"));
  // variants and products are parallel lists, so the product's position is also that of its label.
  // Grouping sorts them, so input order can't be relied on.
  const int at = int(items[0].products.indexOf(box));
  ASSERT_GE(at, 0);
  EXPECT_EQ(items[0].variants[at], QStringLiteral("Box of 6"));

  const QString picked = buildFinalItemName(items[0].name, items[0].variants[at], kRupee);
  EXPECT_EQ(picked, box.name);
  CartNotifier cart;
  cart.addItem(pickedLine(picked, box, 1, box.price, box.price));
  // The scanned line must land on the picked one. Were its name taken from the code, it would end
  // in Boxof6 and stay a line of its own.
  cart.addItem(scannedLine(box, kCats));
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 2);
}

TEST_F(PickerCartTest, AnOfferAboveAHundredPercentIsNotAppliedAndLoggedOnce) {
  test::LogCapture log;
  // The warning is given once per product per run: an id no other test prices keeps the count this test's own.
  const Product p = offered(prod(904141, "Odd Cake", 200), 150);
  for (int i = 0; i < 3; ++i) {
    const PricedVariant v = priceVariant(QStringLiteral("Odd Cake"), p);
    EXPECT_EQ(v.displayName, QStringLiteral("Odd Cake"));
    EXPECT_DOUBLE_EQ(v.price, 200);
  }
  EXPECT_EQ(log.count(QStringLiteral("above 100%")), 1);
  // Exactly 100 percent is still a valid offer and brings 50 down to 0; the limit lies above it.
  EXPECT_DOUBLE_EQ(priceVariant(QStringLiteral("Free"), offered(prod(42, "Free", 50), 100)).price, 0);
}

// A session counts as taken when the cart, or a bill of today that is not cancelled, holds the
// milk for it. With just one taken the answer asks about it; with none or both the time decides,
// Morning at 9:05 and Evening at 13:05.
TEST_F(PickerCartTest, DailySessionChoice) {
  const QDateTime today(QDate(2026, 12, 14), QTime(8, 0));
  const CartItem morning = line(QStringLiteral("Milk__Morning"), QStringLiteral("Milk (Morning)"), 30, 1, QStringLiteral("Morning"));
  const CartItem evening = line(QStringLiteral("Milk__Evening"), QStringLiteral("Milk (Evening)"), 30, 1, QStringLiteral("Evening"));
  struct Case {
    const char* what;
    int hour;
    QList<CartItem> cart;
    QList<OrderModel> orders;
    DailyDecision expected;
  };
  // The line named MILK (morning) has no session and an unrelated id, so its name, whatever its
  // case, must mark the morning as taken. In the last case the bill gives the morning and the cart
  // the evening, which together make both taken.
  const QList<Case> cases = {
      {"nothing taken in the morning", 9, {}, {}, DailyDecision::Morning},
      {"nothing taken after noon", 13, {}, {}, DailyDecision::Evening},
      {"a morning line", 9, {morning}, {}, DailyDecision::AskMorningTaken},
      {"an evening line", 9, {evening}, {}, DailyDecision::AskEveningTaken},
      {"both lines: the suggestion", 13, {morning, evening}, {}, DailyDecision::Evening},
      {"a morning line by its name alone", 9, {line(QStringLiteral("x"), QStringLiteral("MILK (morning)"), 30)}, {},
       DailyDecision::AskMorningTaken},
      {"billed this morning", 9, {}, {order(today, QStringLiteral("Completed"), QStringLiteral("Milk (Morning) x1"))},
       DailyDecision::AskMorningTaken},
      {"a cancelled bill of today does not count", 9, {},
       {order(today, QStringLiteral("CANCELLED"), QStringLiteral("milk (morning)"))}, DailyDecision::Morning},
      {"yesterday's bill does not count", 9, {},
       {order(today.addDays(-1), QStringLiteral("Completed"), QStringLiteral("milk (morning)"))}, DailyDecision::Morning},
      {"billed this morning with an evening line: both taken", 9, {evening},
       {order(today, QStringLiteral("Completed"), QStringLiteral("milk (morning)"))}, DailyDecision::Morning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    at(c.hour, 5);
    EXPECT_EQ(decideDailySession(QStringLiteral("Milk"), c.cart, c.orders, Clock::instance().now()), c.expected);
  }
}

TEST_F(PickerCartTest, AVariantsLineIsItsPickedLineElseTheCartsOwnMatch) {
  at(9, 30);
  const Product cake = offered(prod(1, "Black Forest 1kg", 850), 10);
  const Product milk = prod(5, "Milk", 30, 7);
  const QString cakeId = QStringLiteral("Black Forest 1kg (10% OFF)__765.00");
  struct Case {
    const char* what;
    QList<CartItem> cart;
    QString finalName;
    Product product;
    int expected;
  };
  // The result is an index into the cart, or -1. Failing the picked id, name in any case and price
  // must both fit: plum cake matches at 300 but not at 350. At 9:30 Morning is suggested, so the
  // milk line at index 1 beats the evening line at index 0; with the evening line alone, that one
  // is taken.
  const QList<Case> cases = {
      {"the picked id", {line(QStringLiteral("x"), QStringLiteral("x"), 1), line(cakeId, QStringLiteral("?"), 765)},
       QStringLiteral("Black Forest 1kg"), cake, 1},
      {"a scanned line of the same name and price",
       {line(QStringLiteral("Plum Cake"), QStringLiteral("plum cake"), 300)}, QStringLiteral("Plum Cake"),
       prod(2, "Plum Cake", 300), 0},
      {"same name at another price is another variant",
       {line(QStringLiteral("Plum Cake"), QStringLiteral("Plum Cake"), 350)}, QStringLiteral("Plum Cake"),
       prod(2, "Plum Cake", 300), -1},
      {"daily: the suggested session first",
       {line(QStringLiteral("Milk__Evening"), QStringLiteral("Milk (Evening)"), 30, 2, QStringLiteral("Evening")),
        line(QStringLiteral("Milk__Morning"), QStringLiteral("Milk (Morning)"), 30, 1, QStringLiteral("Morning"))},
       QStringLiteral("Milk"), milk, 1},
      {"daily: else the other session",
       {line(QStringLiteral("Milk__Evening"), QStringLiteral("Milk (Evening)"), 30, 2, QStringLiteral("Evening"))},
       QStringLiteral("Milk"), milk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(variantLine(c.cart, c.finalName, c.product, kCats), c.expected);
  }
}

// --- quantity sheet ---------------------------------------------------------

PickerItem sized(QList<Product> products) { return groupPickerItems(products, kCats, kRupee).first(); }

TEST_F(PickerCartTest, SheetOpensOnTheChosenVariantWithItsCartQuantity) {
  // The variants are sorted, so Regular at 15 ends up at index 2, and products[2] below is that
  // product.
  const PickerItem item = sized({variantOf(1, "Tea", "Small", 10), variantOf(2, "Tea", "Regular", 15),
                                  variantOf(3, "Tea", "Large", 20)});
  ASSERT_EQ(item.variants, (QStringList{"Small", "Large", "Regular"}));
  EXPECT_EQ(buildFinalItemName(item.name, QStringLiteral("Regular"), kRupee), QStringLiteral("Tea"));

  CartNotifier cart;
  cart.addItem(pickedLine(QStringLiteral("Tea"), item.products[2], 3, 15, 15));
  QuantitySheetState sheet(item, QStringLiteral("Tea"), cart.state(), kCats, kRupee);
  EXPECT_EQ(sheet.selected(), 2);
  EXPECT_EQ(sheet.quantity(), 3);

  sheet.setQuantity(5);
  // select() sets the quantity rather than adding to it: 3 becomes 5, not 8. Setting 0 further
  // down removes the line instead of leaving an empty one.
  sheet.select(cart);
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 5);

  sheet.setQuantity(0);
  sheet.select(cart);
  EXPECT_TRUE(cart.state().isEmpty());

  // A name that fits no variant opens the sheet on the first one, and with no line in the cart the
  // quantity starts at 1.
  QuantitySheetState unknown(item, QStringLiteral("Coffee"), cart.state(), kCats, kRupee);
  EXPECT_EQ(unknown.selected(), 0);
  EXPECT_EQ(unknown.quantity(), 1);
}

TEST_F(PickerCartTest, SheetAppendsUnderThePickedIdSoASecondSelectSetsTheSameLine) {
  const PickerItem item = sized({offered(prod(1, "Cake 500g", 400), 10), prod(2, "Cake 1kg", 800)});
  CartNotifier cart;
  cart.addItem(line(QStringLiteral("other"), QStringLiteral("Other"), 5));
  QuantitySheetState first(item, QStringLiteral("Cake 500g"), cart.state(), kCats, kRupee);
  first.setQuantity(2);
  first.select(cart);
  ASSERT_EQ(cart.state().size(), 2);
  const CartItem added = cart.state().last();  // appended at the end
  EXPECT_EQ(added.id, QStringLiteral("Cake 500g (10% OFF)__360.00"));
  EXPECT_EQ(added.name, QStringLiteral("Cake 500g (10% OFF)"));
  EXPECT_DOUBLE_EQ(added.price, 360);
  EXPECT_EQ(added.mrp, 400);  // the undiscounted price, never the percentage
  EXPECT_EQ(added.category, QStringLiteral("Cakes"));

  // The sheet is opened by the plain name, yet it has to find the line stored under the offer name
  // and the price of 360.
  QuantitySheetState again(item, QStringLiteral("Cake 500g"), cart.state(), kCats, kRupee);
  EXPECT_EQ(again.quantity(), 2);
  again.setQuantity(4);
  again.select(cart);
  ASSERT_EQ(cart.state().size(), 2);
  EXPECT_EQ(cart.state().last().quantity, 4);

  // Without an offer there is no list price at all.
  QuantitySheetState plain(item, QStringLiteral("Cake 1kg"), cart.state(), kCats, kRupee);
  plain.select(cart);
  EXPECT_FALSE(cart.state().last().mrp);
  EXPECT_EQ(plain.chipLabel(1), QStringLiteral("1kg (₹ 800)"));
}

// The typed weight is read in kilograms unless a lone g follows, and the price is the weight times
// 900: 250 g is 0.250 kg, so 225.
TEST_F(PickerCartTest, SheetWeighsWeighedVariantsAndRefusesWeightsItCannotRead) {
  const PickerItem item = sized({weighed(prod(1, "Sweets", 900))});
  struct Case {
    const char* text;
    std::optional<QString> name;  // none: refused, nothing added
    double price;
  };
  // Accepted weights here run from 0.005 to 999.999 kg in whole grams. 0.2505 and 2.5 g (0.0025
  // kg) are refused as finer than a gram, 1000 for its size, and 5OO for its two letters O. nan,
  // inf and 1e17 must be refused too, although QString's own number parsing accepts them.
  const QList<Case> cases = {
      {"1.25", QStringLiteral("Sweets (1.250 kg)"), 1125},
      {"250 g", QStringLiteral("Sweets (0.250 kg)"), 225},
      {"250g", QStringLiteral("Sweets (0.250 kg)"), 225},
      {"1.5kg", QStringLiteral("Sweets (1.500 kg)"), 1350},
      {" 0.005 KG ", QStringLiteral("Sweets (0.005 kg)"), 4.5},
      {"999.999", QStringLiteral("Sweets (999.999 kg)"), 899999.1},
      {"0,25", std::nullopt, 0},
      {"¼", std::nullopt, 0},
      {"5OO", std::nullopt, 0},
      {"", std::nullopt, 0},
      {"-1", std::nullopt, 0},
      {"0", std::nullopt, 0},
      {"nan", std::nullopt, 0},
      {"inf", std::nullopt, 0},
      {"1e17", std::nullopt, 0},
      {"1000", std::nullopt, 0},
      {"0.2505", std::nullopt, 0},
      {"2.5 g", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CartNotifier cart;
    QuantitySheetState sheet(item, item.name, cart.state(), kCats, kRupee);
    ASSERT_TRUE(sheet.isWeighable());
    sheet.setWeightText(QString::fromUtf8(c.text));
    EXPECT_NEAR(sheet.total(), c.price, 1e-6);
    EXPECT_EQ(sheet.weightError().isEmpty(), c.name.has_value());
    // select() is called on refused text as well: it has to leave the cart empty by itself,
    // without the caller checking weightError() first.
    sheet.select(cart);
    if (!c.name) {
      EXPECT_TRUE(cart.state().isEmpty());
      continue;
    }
    ASSERT_EQ(cart.state().size(), 1);
    EXPECT_EQ(cart.state()[0].name, *c.name);
    EXPECT_NEAR(cart.state()[0].price, c.price, 1e-6);
    // The weight goes into the name and the price, so the line counts as one piece however heavy
    // it is.
    EXPECT_EQ(cart.state()[0].quantity, 1);
    EXPECT_TRUE(cart.state()[0].id.endsWith(QStringLiteral("__") + QString::number(c.price, 'f', 2)));
  }
  // A decimal comma is named as such.
  CartNotifier cart;
  QuantitySheetState sheet(item, item.name, cart.state(), kCats, kRupee);
  sheet.setWeightText(QStringLiteral("0,25"));
  EXPECT_TRUE(sheet.weightError().contains("point")) << sheet.weightError().toStdString();
}

// Empty text keeps the current quantity of 4, while a typed 0 is raised to 1, unlike
// setQuantity(0) on the sheet, which leads to removal.
TEST_F(PickerCartTest, QuantityDialogText) {
  EXPECT_EQ(quantityFromDialog(QString(), 4), 4);
  EXPECT_EQ(quantityFromDialog(QStringLiteral("0"), 4), 1);
  EXPECT_EQ(quantityFromDialog(QStringLiteral("12"), 4), 12);
}

}  // namespace
}  // namespace tallimor
