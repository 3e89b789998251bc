/*
 * Pins down the counter's rules as plain function calls with inputs and expected results: line
 * categories, checkout gates, scan handling, tax and discount rows, and the parsing of typed text.
 * Times are passed in as milliseconds or come from a fixed clock, so limits can be tested on
 * either side. The scan tests go furthest along the path: a code and a small catalogue become a
 * plan, and the plan's line is then added to a real cart or fed back as the bill for the next
 * scan.
 */
#include "features/counter/logic/counter_rules.h"

#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "features/counter/logic/counter_customer_fields.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/offers/models/offer_model.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using counter::Gate;

// The near misses are deliberate: "Cake Pops" must not pass for a cake category, and "Daily
// Products" is spelled with two spaces, as the name lookup below also writes it.
const QList<Category> kCategories{{1, QStringLiteral("Cakes"), 0, std::nullopt},
                                  {2, QStringLiteral("Cake Pops"), 0, std::nullopt},
                                  {3, QStringLiteral("Daily  Products"), 0, std::nullopt},
                                  {4, QStringLiteral("Bakery"), 0, std::nullopt}};

// A line's category is free text that may hold either a category id or a category name, so tests
// pass both forms.
CartItem line(const QString& id, std::optional<QString> category = std::nullopt) {
  CartItem l;
  l.id = id;
  l.name = id;
  l.price = 100;
  l.category = std::move(category);
  return l;
}

TEST(CounterRules, CakeAndDailyLinesByCategoryIdOrName) {
  // An id is looked up in the list, while a name is compared without regard to case or surrounding
  // spaces. The singular "cake" counts too, but "cake pops" does not, whether given by name or as
  // id 2.
  const std::pair<std::optional<QString>, bool> cakes[] = {
      {QStringLiteral("1"), true},        {QStringLiteral(" cake "), true}, {QStringLiteral("CAKES"), true},
      {QStringLiteral("2"), false},       {QStringLiteral("cake pops"), false},
      {QStringLiteral(""), false},        {std::nullopt, false},
  };
  for (const auto& [category, expected] : cakes)
    EXPECT_EQ(counter::isStrictCake(line(QStringLiteral("x"), category), kCategories), expected)
        << category.value_or(QStringLiteral("<none>")).toStdString();
  EXPECT_TRUE(counter::isDailyProduct(line(QStringLiteral("x"), QStringLiteral("3")), kCategories));
  // The category list is empty here, so the name alone has to be enough.
  EXPECT_TRUE(counter::isDailyProduct(line(QStringLiteral("x"), QStringLiteral("daily  products")), {}));

  // Two cakes follow a bread line; the answer is the first cake in cart order, not the first line.
  const QList<CartItem> cart{line(QStringLiteral("bread"), QStringLiteral("4")),
                             line(QStringLiteral("first"), QStringLiteral("1")),
                             line(QStringLiteral("second"), QStringLiteral("Cake"))};
  EXPECT_EQ(counter::firstCakeLineId(cart, kCategories), QStringLiteral("first"));
}

// The checkout gates, Enter and Receipt, over the same cart and the shared
// review flag; the last scan at 0 ms.
TEST(CounterRules, CheckoutGates) {
  CartItem plain = line(QStringLiteral("bread"), QStringLiteral("4"));
  CartItem cake = line(QStringLiteral("cake"), QStringLiteral("1"));
  // Writing on a cake is what makes the gates ask for a review; the same cake without it passes.
  cake.customText = QStringLiteral("Happy Birthday Ana");
  CartItem bareCake = line(QStringLiteral("bare"), QStringLiteral("1"));
  CartItem spacesCake = bareCake;
  spacesCake.customText = QStringLiteral("   ");
  CartItem referenced = plain;
  referenced.reference = QString();  // present, even empty
  CartItem dated = plain;
  dated.pickupDate = QDateTime(QDate(2026, 12, 20), QTime(0, 0));

  // nowMs is also the time since the last scan, because the scan is placed at 0 when the gates are
  // called.
  struct Case {
    const char* name;
    QList<CartItem> cart;
    qint64 nowMs;
    bool reviewed;
    Gate enter;
    Gate receipt;
  };
  // Enter is swallowed up to 799 ms after a scan and accepted from 800 ms. That check comes before
  // the one for an empty cart: at 799 ms an empty cart gives Swallow, at 5000 ms PassOn. Receipt
  // takes no scan time and opens even on an empty cart.
  const Case cases[] = {
      {"799 ms after a scan", {plain}, 799, false, Gate::Swallow, Gate::Open},
      {"800 ms after a scan", {plain}, 800, false, Gate::Open, Gate::Open},
      {"799 ms with an empty cart", {}, 799, false, Gate::Swallow, Gate::Open},
      {"empty cart", {}, 5000, false, Gate::PassOn, Gate::Open},
      {"plain lines", {plain, plain}, 5000, false, Gate::Open, Gate::Open},
      // Only writing typed on a line is read again, by either key; a cake
      // sold without writing goes straight to the checkout.
      {"cake with writing", {plain, cake}, 5000, false, Gate::Warn, Gate::Warn},
      {"cake with writing, reviewed", {cake}, 5000, true, Gate::Open, Gate::Open},
      {"cake without writing", {bareCake}, 5000, false, Gate::Open, Gate::Open},
      {"writing of spaces only", {spacesCake}, 5000, false, Gate::Open, Gate::Open},
      {"reference only, no cake", {referenced}, 5000, false, Gate::Open, Gate::Open},
      {"pick-up date only", {dated}, 5000, false, Gate::Open, Gate::Open},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counter::enterGate(c.cart, kCategories, c.nowMs, 0, c.reviewed), c.enter) << c.name;
    EXPECT_EQ(counter::receiptGate(c.cart, kCategories, c.reviewed), c.receipt) << c.name;
  }

  // Another screen's request: no review, but never right after a scan and
  // never for an empty cart.
  EXPECT_TRUE(counter::triggerOpens({bareCake}, 800, 0));
  EXPECT_FALSE(counter::triggerOpens({bareCake}, 799, 0));
  EXPECT_FALSE(counter::triggerOpens({}, 5000, 0));
}

TEST(CounterRules, CameraDebounce) {
  // The counter opens at 0. Gaps are measured from the last accepted scan, and a refused one
  // leaves no trace: A is accepted at 1000 and refused at 2500, yet B is still judged against
  // 1000, so 1400 is refused and 1600 accepted. A different code needs 500 ms, which A meets
  // exactly at 2100; the same code passes after 2000 ms, at 4100.
  counter::CameraScanDebounce d(0);
  EXPECT_FALSE(d.accept(QStringLiteral("A"), 400)) << "any code within 500 ms of the counter opening";
  EXPECT_TRUE(d.accept(QStringLiteral("A"), 1000));
  EXPECT_FALSE(d.accept(QStringLiteral("A"), 2500)) << "the same code 1.5 s later";
  EXPECT_FALSE(d.accept(QStringLiteral("B"), 1400)) << "another code 0.4 s later";
  EXPECT_TRUE(d.accept(QStringLiteral("B"), 1600)) << "another code 0.6 s later";
  EXPECT_TRUE(d.accept(QStringLiteral("A"), 2100)) << "the first code again 0.5 s later: it is no longer the last";
  EXPECT_TRUE(d.accept(QStringLiteral("A"), 4100)) << "the same code 2 s later";
}

class ScanPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One minute before the daily session changes from Morning to Evening.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(12, 59)));
    Clock::setInstance(clock);
    Product milk;
    milk.id = 1;
    milk.name = QStringLiteral("Milk");
    milk.price = 60;
    // Padded on purpose: the stored barcode has to match a scan of 890123 despite its spaces.
    milk.barcode = QStringLiteral(" 890123 ");
    milk.categoryId = 4;
    milk.comparePrice = 10;
    milk.taxPercentage = 5;
    // This tag in the notes is what makes the planned line tax inclusive.
    milk.internalNotes = QStringLiteral("[inclusive:true]");
    Product bun;
    bun.id = 2;
    bun.name = QStringLiteral("Bun");
    bun.price = 15;
    bun.barcode = QStringLiteral("BUN1");
    // Category 3 is the daily one in the list above, so scanning this product involves a session.
    bun.categoryId = 3;
    Product orphan;  // its category is not in the list: found by its id's text
    orphan.id = 3;
    orphan.name = QStringLiteral("Rusk");
    orphan.barcode = QStringLiteral("RUSK");
    orphan.categoryId = 99;
    products = {milk, bun, orphan};
  }
  // The clock instance is global, so it is given back for the tests that follow.
  void TearDown() override { Clock::setInstance(nullptr); }

  // The suggested session is read from the clock on each call, so moving the clock between two
  // calls changes the plan.
  counter::ScanPlan plan(const QString& code, const QList<CartItem>& cart = {}) {
    return counter::planScan(code, products, kCategories, cart, daily::getAutoSuggestedDailySession());
  }

  std::shared_ptr<FixedClock> clock;
  QList<Product> products;
};

TEST_F(ScanPlanTest, OrdinaryProductKeepsItsFullPriceAndRecordsTheOffer) {
  // The scanned code is trimmed as well, tabs included, so both forms find the same product.
  for (const QString& code : {QStringLiteral("890123"), QStringLiteral("  890123\t")}) {
    const counter::ScanPlan p = plan(code);
    ASSERT_EQ(p.kind, counter::ScanPlan::Kind::Add) << code.toStdString();
    EXPECT_EQ(p.line.id, QStringLiteral("Milk"));
    EXPECT_EQ(p.line.name, QStringLiteral("Milk"));
    EXPECT_DOUBLE_EQ(p.line.price, 60);
    // The offer of 10 travels beside the price and is not taken off it: the line still costs 60.
    EXPECT_EQ(p.line.itemOffer, 10);
    EXPECT_EQ(p.line.category, QStringLiteral("Bakery"));
    EXPECT_TRUE(p.line.isTaxInclusive);
    EXPECT_FALSE(p.daily);
  }
  EXPECT_EQ(plan(QStringLiteral("nope")).kind, counter::ScanPlan::Kind::NotFound);
  // The text -1 is dropped silently, unlike an unknown code, which is reported as not found.
  EXPECT_EQ(plan(QStringLiteral("-1")).kind, counter::ScanPlan::Kind::Ignore);
  EXPECT_EQ(counter::planScan(QStringLiteral("890123"), {}, {}, {}, daily::kMorning).kind,
            counter::ScanPlan::Kind::NotFound)
      << "a catalogue still loading knows no code";

  // Scanned twice: the cart merges the second into the first.
  CartNotifier cart;
  // Both plans give a line with the same id, so the cart holds one line with quantity 2 rather
  // than two lines.
  cart.addItem(plan(QStringLiteral("890123")).line);
  cart.addItem(plan(QStringLiteral("890123")).line);
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].quantity, 2);
}

TEST_F(ScanPlanTest, DailyProductSessions) {
  // The session becomes part of the line's id and name, which keeps morning and evening buns apart
  // in the cart.
  counter::ScanPlan p = plan(QStringLiteral("BUN1"));
  ASSERT_EQ(p.kind, counter::ScanPlan::Kind::Add);
  EXPECT_EQ(p.line.id, QStringLiteral("Bun__Morning")) << "12:59";
  EXPECT_EQ(p.line.name, QStringLiteral("Bun (Morning)"));
  EXPECT_EQ(p.line.dailySession, QStringLiteral("Morning"));
  const CartItem morning = p.line;

  clock->set(QDateTime(QDate(2026, 12, 14), QTime(13, 0)));
  p = plan(QStringLiteral("BUN1"));
  EXPECT_EQ(p.line.id, QStringLiteral("Bun__Evening")) << "13:00";
  EXPECT_EQ(p.line.name, QStringLiteral("Bun (Evening)"));
  // At 13:00 the clock suggests Evening, but the bill already holds the morning bun, so the plan
  // asks instead of choosing. It still carries the product and its base name, from which the line
  // for the chosen session can be built.
  p = plan(QStringLiteral("BUN1"), {morning});
  EXPECT_EQ(p.kind, counter::ScanPlan::Kind::AskSession) << "only the morning line is on the bill";
  EXPECT_EQ(p.baseName, QStringLiteral("Bun"));

  const CartItem evening = counter::dailyLine(p.product, kCategories, daily::kEvening);
  EXPECT_EQ(evening.id, QStringLiteral("Bun__Evening"));
  // With both sessions on the bill the clock decides again, and at 13:00 that is Evening.
  p = plan(QStringLiteral("BUN1"), {morning, evening});
  ASSERT_EQ(p.kind, counter::ScanPlan::Kind::Add) << "both sessions on the bill: no question";
  EXPECT_EQ(p.line.id, QStringLiteral("Bun__Evening"));

  // Category 99 is not in the list, so the product is not a daily one and its line is left without
  // a category.
  p = plan(QStringLiteral("RUSK"));
  EXPECT_FALSE(p.daily);
  EXPECT_EQ(p.line.category, std::nullopt);
}

// The totals panel's tax rows, over the settings a shop writes.
TEST(CounterRules, TaxRows) {
  // The setting is the shop's free text, gst the tax already charged; the rows divide that amount
  // and do not work it out anew.
  struct Case {
    const char* setting;
    double gst;
    QList<counter::TaxRow> rows;
  };
  // The rate may stand before or after the name, and a combined setting halves both rate and
  // amount. Without a rate 18 % is shown, without a name GST. A tax of 0.01 yields no row, 0.02
  // does.
  const Case cases[] = {
      {"CGST & SGST 18%", 36, {{"CGST (9%)", 18}, {"SGST (9%)", 18}}},
      // 18 % of 1180.05 is 212.409, charged as 212.41: the odd paisa goes to the second half.
      {"CGST & SGST 18%", 212.41, {{"CGST (9%)", 106.2}, {"SGST (9%)", 106.21}}},
      {"5% CGST & SGST", 10, {{"CGST (2.5%)", 5}, {"SGST (2.5%)", 5}}},
      {"IGST 12%", 12, {{"IGST (12%)", 12}}},
      {"VAT 5%", 5, {{"VAT (5%)", 5}}},
      {"GST", 9, {{"GST (18%)", 9}}},
      {"GST 5 %", 5, {{"GST (5%)", 5}}},  // a space before the sign is still five per cent
      {"12.5%", 12.5, {{"GST (12.5%)", 12.5}}},  // the rate as the shop typed it
      {"GST 18%", 0.01, {}},
      {"GST 18%", 0.02, {{"GST (18%)", 0.02}}},
  };
  for (const Case& c : cases) {
    BusinessSettingsModel s;
    s.enableGst = true;
    s.taxSettings = QString::fromUtf8(c.setting);
    EXPECT_EQ(counter::taxRows({}, c.gst, s), c.rows) << c.setting;
  }
  // enableGst is left at its default here, and even a tax of 50 then gives no rows.
  BusinessSettingsModel off;
  off.taxSettings = QStringLiteral("GST 18%");
  EXPECT_TRUE(counter::taxRows({}, 50, off).isEmpty()) << "tax switched off";
}

TEST(CounterRules, CustomizedTaxRowsAddUpToTheTaxCharged) {
  BusinessSettingsModel s;
  s.enableGst = true;
  s.taxSettings = QStringLiteral("GST (Customized)");
  // Builds a line with its own rate. Notes and flag are separate arguments so that a test can set
  // them against each other.
  auto taxed = [](double price, double rate, std::optional<QString> notes, bool flag) {
    CartItem l = line(QStringLiteral("l") + QString::number(price) + QString::number(rate));
    l.price = price;
    l.taxPercentage = rate;
    l.internalNotes = std::move(notes);
    l.isTaxInclusive = flag;
    return l;
  };
  const QList<CartItem> lines{
      taxed(105, 5, QStringLiteral("[inclusive:true]"), false),  // 5.00 inside the price
      taxed(100, 12, std::nullopt, false),                         // 12.00 on top
      // The tag outranks the flag, as the totals read it: 12.00 on top.
      taxed(100, 12, QStringLiteral("[exclusive:true]"), true),
      taxed(80, 0, std::nullopt, false),
  };
  // The tax is 5 + 12 + 12 = 29. Lines with the same rate and the same inclusive or exclusive
  // treatment share a row, giving 5 and 24, and the line at 0 % gets none. The rows must add up to
  // the total computed separately by the cart.
  const CartTotals t = computeCartTotals(lines, s, {}, QTime(12, 0));
  const QList<counter::TaxRow> rows = counter::taxRows(lines, t.gst, s);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].label, QStringLiteral("GST (5%, incl.)"));
  EXPECT_NEAR(rows[0].amount, 5, 1e-9);
  EXPECT_EQ(rows[1].label, QStringLiteral("GST (12%)"));
  EXPECT_NEAR(rows[1].amount, 24, 1e-9);
  EXPECT_NEAR(rows[0].amount + rows[1].amount, t.gst, 1e-9);
}

TEST(CounterRules, DiscountLabelAndNetTotal) {
  BusinessSettingsModel s;
  s.discountSettings = QStringLiteral("10%");
  CartTotals t;
  EXPECT_EQ(counter::discountLabel(t, s), QStringLiteral("10%"));
  // An applied offer's name takes precedence over the shop's own discount text; when there is no
  // offer and the text is blank, a fixed label stands in.
  t.appliedOfferName = QStringLiteral("Happy Hour");
  EXPECT_EQ(counter::discountLabel(t, s), QStringLiteral("Happy Hour"));
  s.discountSettings = QStringLiteral("  ");
  t.appliedOfferName.reset();
  EXPECT_EQ(counter::discountLabel(t, s), QStringLiteral("Discount:"));

  EXPECT_DOUBLE_EQ(counter::netGrandTotal(1200, 500), 700);
  // The result stops at zero: 300 less 500 is not shown as -200. A missing second amount subtracts
  // nothing.
  EXPECT_DOUBLE_EQ(counter::netGrandTotal(300, 500), 0);
  EXPECT_DOUBLE_EQ(counter::netGrandTotal(300, std::nullopt), 300);
}

TEST(CounterRules, QuickTextReplacesTheSelectionAndPutsTheCaretAfterIt) {
  struct Case {
    const char* text;
    int start;
    int end;
    const char* chip;
    const char* result;
    int caret;
  };
  // A space is added after the inserted text but none before it, and the caret lands behind that
  // space. For "Dear Ana" with 5 to 8 selected, the caret is 5 + 15 letters + 1 space = 21.
  const Case cases[] = {
      {"Happy ", 6, 6, "Best Wishes", "Happy Best Wishes ", 18},
      {"Dear Ana", 5, 8, "Congratulations", "Dear Congratulations ", 21},
      {"Dear Ana", -1, -1, "Best Wishes", "Dear AnaBest Wishes ", 20},  // no selection: the end
      {"", 0, 0, "Happy Birthday", "Happy Birthday ", 15},
  };
  for (const Case& c : cases) {
    const auto r = counter::insertQuickText(QString::fromUtf8(c.text), c.start, c.end, QString::fromUtf8(c.chip));
    EXPECT_EQ(r.text, QString::fromUtf8(c.result)) << c.text;
    EXPECT_EQ(r.caret, c.caret) << c.text;
  }
}

TEST(CounterRules, PickupTimeTexts) {
  // Both 12-hour and 24-hour forms are read, with 12 AM as hour 0 and 12 PM as hour 12. The colon
  // is required, and an hour out of range gives no time rather than a corrected one.
  const std::pair<const char*, std::optional<QTime>> cases[] = {
      {"4:30 PM", QTime(16, 30)}, {"12:05 AM", QTime(0, 5)}, {"12:05 PM", QTime(12, 5)},
      {"16:30", QTime(16, 30)},   {"9:00 am", QTime(9, 0)},  {"1630", std::nullopt},
      {"", std::nullopt},         {"25:00", std::nullopt},   {"ab:cd", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(counter::parsePickupTime(QString::fromLatin1(text)), expected) << text;
}

TEST(CounterRules, QuantityBox) {
  // Receives the new quantity when the outcome is Change. The 5 in the calls is the line's present
  // quantity; text is compared with it as a number, so 00 removes the line just as 0 does.
  qint64 v = 0;
  EXPECT_EQ(counter::commitQuantity(QStringLiteral(""), 5, &v), counter::QuantityCommit::Reset);
  EXPECT_EQ(counter::commitQuantity(QStringLiteral("0"), 5, &v), counter::QuantityCommit::Remove);
  EXPECT_EQ(counter::commitQuantity(QStringLiteral("00"), 5, &v), counter::QuantityCommit::Remove);
  EXPECT_EQ(counter::commitQuantity(QStringLiteral("5"), 5, &v), counter::QuantityCommit::Keep);
  EXPECT_EQ(counter::commitQuantity(QStringLiteral("12"), 5, &v), counter::QuantityCommit::Change);
  EXPECT_EQ(v, 12);
  // While typing, a value is returned only if it differs from the present quantity and is not
  // zero, so passing through 0 does not drop the line.
  EXPECT_EQ(counter::liveQuantity(QStringLiteral("1"), 5), 1);
  EXPECT_EQ(counter::liveQuantity(QStringLiteral("5"), 5), std::nullopt);
  EXPECT_EQ(counter::liveQuantity(QStringLiteral("0"), 5), std::nullopt) << "0 waits for the commit";
}

TEST(CounterRules, ModifiersOfTheLinesCategoryByIdOrName) {
  // Price and category id come as text or as numbers, and both forms must be understood.
  const QList<QVariantMap> mods{
      {{"name", "Extra Cream"}, {"price", "50"}, {"category_id", 1}},
      {{"name", "Gold Leaf"}, {"price", "abc"}, {"category_id", "1"}},
      {{"name", "Jam"}, {"price", 10}, {"category_id", 4}},
  };
  const auto byId = counter::modifierOptions(line(QStringLiteral("x"), QStringLiteral("1")), kCategories, mods);
  // Id and name, in whatever case, must lead to the same two modifiers; a category not in the list
  // has none.
  const auto byName = counter::modifierOptions(line(QStringLiteral("x"), QStringLiteral("cAKES")), kCategories, mods);
  ASSERT_EQ(byId.size(), 2);
  EXPECT_EQ(byId[0].name, QStringLiteral("Extra Cream"));
  EXPECT_DOUBLE_EQ(byId[0].price, 50);
  EXPECT_DOUBLE_EQ(byId[1].price, 0) << "a price that is no number";
  ASSERT_EQ(byName.size(), 2);
  EXPECT_EQ(byName[1].name, byId[1].name);
  EXPECT_TRUE(counter::modifierOptions(line(QStringLiteral("x"), QStringLiteral("Toys")), kCategories, mods).isEmpty());
}

TEST(CounterRules, NamesMoneyAndCustomerFields) {
  // A price with the rupee sign at the end is cut from the name, while a plain number such as a
  // weight stays.
  EXPECT_EQ(counter::displayName(QString::fromUtf8("Chocolate Cake \u20B9450")), QStringLiteral("Chocolate Cake"));
  EXPECT_EQ(counter::displayName(QStringLiteral("Cake 2 kg")), QStringLiteral("Cake 2 kg"));
  EXPECT_DOUBLE_EQ(counter::numberOrZero(QStringLiteral("12.5")), 12.5);
  // The middle character is a letter O: text that is not wholly a number counts as zero, not as
  // its leading digits.
  EXPECT_DOUBLE_EQ(counter::numberOrZero(QStringLiteral("1O0")), 0);

  CounterCustomerFields f{QStringLiteral("Ana"), QString(), QStringLiteral("12 Hill Road")};
  // Filling merges field by field: the phone is taken from the draft, while its empty name and
  // address leave the typed ones alone.
  f.fillFrom(DraftCustomerInfo{QString(), QStringLiteral("98450"), QString(), std::nullopt, QString()});
  EXPECT_EQ(f.name, QStringLiteral("Ana"));
  EXPECT_EQ(f.phone, QStringLiteral("98450"));
  EXPECT_EQ(f.address, QStringLiteral("12 Hill Road")) << "an empty address never clears a filled one";
}

}  // namespace
}  // namespace tallimor
