/*
 * Works through the calculation of a bill's totals from its lines, the shop's settings, the offers
 * and a time of day. The settings are free text, so amounts and percentages are first read out of
 * them, then applied to the subtotal as discount, fees and tax. Discounts from offers and from the
 * settings are added together but capped at the goods. Figures are rounded to whole paise so that
 * the stored parts add up to the stored total, and rounding to whole rupees comes last. The time
 * is passed in, which makes the happy hour cases repeatable.
 */
#include "core/providers/business_settings_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/offers/models/offer_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallimor {
namespace {

// The id comes from the price, so lines with different prices have different ids.
CartItem line(double price, qint64 quantity, double tax = 0, bool inclusive = false) {
  CartItem l;
  l.id = QStringLiteral("l") + QString::number(price);
  l.name = l.id;
  l.price = price;
  l.quantity = quantity;
  l.taxPercentage = tax;
  l.isTaxInclusive = inclusive;
  return l;
}

// With this setting each line is taxed at its own rate; a rate or an amount in the text would
// apply to the whole bill instead.
BusinessSettingsModel customizedTax() {
  BusinessSettingsModel s;
  s.enableGst = true;
  s.taxSettings = QStringLiteral("GST (Customized)");
  return s;
}

// The title is made of type and value, which lets a test tell from the applied name which offer
// was used.
OfferModel offer(const QString& type, double value, bool percent) {
  OfferModel o;
  o.title = type + QString::number(value);
  o.offerType = type;
  o.discountValue = value;
  o.isPercentage = percent;
  return o;
}

// Noon is the default time, and with default settings and no offers the result is just the goods.
CartTotals totals(const QList<CartItem>& lines, const BusinessSettingsModel& s = {},
                  const QList<OfferModel>& offers = {}, QTime now = QTime(12, 0)) {
  return computeCartTotals(lines, s, offers, now);
}

TEST(CartTotalsTest, SubtotalAddsModifierPerUnitAndDesignChargeOnce) {
  CartItem l = line(100, 2);
  l.modifierPrice = 20;
  l.designingCharge = 50;
  // (100 + 20) × 2 + 50 = 290: the modifier counts for both units, the design charge once for the
  // line.
  EXPECT_DOUBLE_EQ(totals({l}).subtotal, 290);
  EXPECT_DOUBLE_EQ(totals({}).grandTotal, 0);
}

TEST(CartTotalsTest, SettingAmounts) {
  // Percentages are taken of 290, so "10%" gives 29 and "GST (18%)" gives 52.2. Without a percent
  // sign the number is the amount itself. A minus sign is dropped, and a text without digits
  // counts as 0.
  const std::pair<const char*, double> cases[] = {
      {"10%", 29},  {"50", 50},      {"-", 0},         {"", 0},          {" - ", 0},
      {"₹25", 25},  {"Rs. 25", 25},  // the first well-formed number, not ".25"
      {"-30", 30},  {"abc", 0},      {"1.5.2", 1.5},   {"GST (18%)", 52.2}, {".5", 0.5},
      // Digit-group commas mark thousands, Indian grouping too; other commas end the number.
      {"1,000", 1000}, {"1,00,000", 100000}, {"₹1,500.50", 1500.5}, {"1,5", 1}, {"2,5000", 2},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_NEAR(parseSettingAmount(QString::fromUtf8(text), 290), expected, 1e-9) << text;
  }
}

TEST(CartTotalsTest, DiscountAndFeesComeFromTheSettings) {
  BusinessSettingsModel s;
  s.discountSettings = QStringLiteral("10%");
  s.deliveryFeeSettings = QStringLiteral("40");
  s.packingFeeSettings = QStringLiteral("5%");
  s.serviceFeeSettings = QStringLiteral("Rs. 25");
  s.othersFeeSettings = QStringLiteral("-");
  // Both percentages refer to the subtotal of 200: 20 off and 10 for packing. The packing fee
  // isn't worked out on the discounted 180.
  const CartTotals t = totals({line(100, 2)}, s);
  EXPECT_DOUBLE_EQ(t.discount, 20);
  EXPECT_DOUBLE_EQ(t.deliveryFee, 40);
  EXPECT_DOUBLE_EQ(t.packingFee, 10);
  EXPECT_DOUBLE_EQ(t.serviceFee, 25);
  EXPECT_DOUBLE_EQ(t.othersFee, 0);
  EXPECT_DOUBLE_EQ(t.grandTotal, 200 - 20 + 40 + 10 + 25);
}

TEST(CartTotalsTest, TaxRules) {
  struct Case {
    const char* what;
    QList<CartItem> lines;
    BusinessSettingsModel settings;
    double exclusive;
    double inclusive;
    double grand;
  };
  // Keeps the tax text and turns the switch off, which shows that the switch alone decides whether
  // tax is charged.
  BusinessSettingsModel off = customizedTax();
  off.enableGst = false;
  BusinessSettingsModel flat;
  flat.enableGst = true;
  flat.taxSettings = QStringLiteral("GST (18%)");
  BusinessSettingsModel fixed;
  fixed.enableGst = true;
  fixed.taxSettings = QStringLiteral("Tax 30");
  // Flag and tag contradict each other in both tagged items, because agreeing values couldn't show
  // which one wins.
  CartItem taggedExclusive = line(100, 1, 5, true);
  taggedExclusive.internalNotes = QStringLiteral("[exclusive:true]");
  CartItem taggedInclusive = line(105, 1, 5, false);
  taggedInclusive.internalNotes = QStringLiteral("x [inclusive:true]");
  CartItem designed = line(100, 1, 10);
  designed.designingCharge = 50;
  // Exclusive tax is added to the total, inclusive tax is only shown: 105 at 5 % contains 105 −
  // 105 / 1.05 = 5 and stays 105. The flat 18 % ignores a line's own rate and flag, so 200 gives
  // 36 on top. The design charge raises the total but not the tax: 100 + 50 + 10 = 160.
  const Case cases[] = {
      {"gst off", {line(100, 1, 5)}, off, 0, 0, 100},
      {"exclusive line", {line(100, 1, 5)}, customizedTax(), 5, 0, 105},
      {"inclusive line", {line(105, 1, 5, true)}, customizedTax(), 0, 5, 105},
      {"exclusive tag beats the flag", {taggedExclusive}, customizedTax(), 5, 0, 105},
      {"inclusive tag beats the flag", {taggedInclusive}, customizedTax(), 0, 5, 105},
      {"inclusive at 0 %", {line(100, 1, 0, true)}, customizedTax(), 0, 0, 100},
      {"design charge is not taxed", {designed}, customizedTax(), 10, 0, 160},
      {"flat rate on everything", {line(200, 1, 5, true)}, flat, 36, 0, 236},
      {"flat fixed amount", {line(200, 1)}, fixed, 30, 0, 230},
      // 18 % of 1003.25 is 180.585: the half paisa goes up, though the
      // product of the doubles is a hair below it.
      {"half a paisa at the shop's rate", {line(1003.25, 1)}, flat, 180.59, 0, 1183.84},
      {"half a paisa on a line", {line(1003.25, 1, 18)}, customizedTax(), 180.59, 0, 1183.84},
  };
  for (const Case& c : cases) {
    const CartTotals t = totals(c.lines, c.settings);
    EXPECT_NEAR(t.exclusiveGst, c.exclusive, 1e-9) << c.what;
    EXPECT_NEAR(t.inclusiveGst, c.inclusive, 1e-9) << c.what;
    // The combined figure holds both kinds of tax, so adding it to the subtotal would count the
    // inclusive part twice.
    EXPECT_NEAR(t.gst, c.exclusive + c.inclusive, 1e-9) << c.what;
    EXPECT_NEAR(t.grandTotal, c.grand, 1e-9) << c.what;
  }
}

TEST(CartTotalsTest, RoundOffHalvesAwayFromZero) {
  BusinessSettingsModel s;
  s.roundOff = true;
  // Rounding halves to the nearest even number would give 104 here.
  EXPECT_DOUBLE_EQ(totals({line(104.5, 1)}, s).grandTotal, 105);
  EXPECT_DOUBLE_EQ(totals({line(104.49, 1)}, s).grandTotal, 104);
  s.roundOff = false;
  EXPECT_DOUBLE_EQ(totals({line(104.49, 1)}, s).grandTotal, 104.49);
}

// Sums that are exactly half a rupee only once they are in paise.
TEST(CartTotalsTest, RoundOffWorksOnPaise) {
  struct Case {
    QList<double> prices;
    double grand;
  };
  // The sums are 227.50, 430.50 and 359.50. Added as doubles, such a sum can end up just below the
  // half and round down, one rupee short.
  const Case cases[] = {
      {{84.80, 76.10, 66.60}, 228},
      {{103.1, 193.7, 133.7}, 431},
      {{78.7, 99, 124.6, 57.2}, 360},
  };
  BusinessSettingsModel s;
  s.roundOff = true;
  for (const Case& c : cases) {
    QList<CartItem> lines;
    for (double p : c.prices) lines << line(p, 1);
    EXPECT_EQ(totals(lines, s).grandTotal, c.grand) << c.prices[0];
  }
}

// Each figure is whole paise and the figures add up to the total before round-off.
TEST(CartTotalsTest, StoredFiguresAreWholePaiseAndAddUp) {
  // The rates are chosen to leave fractions of a paisa: 7 % of the 797.05 in goods is 55.7935,
  // stored as 55.79.
  BusinessSettingsModel s = customizedTax();
  s.discountSettings = QStringLiteral("7%");
  s.packingFeeSettings = QStringLiteral("3.3%");
  s.serviceFeeSettings = QStringLiteral("12.345");
  const CartTotals t = totals({line(84.80, 3, 5), line(76.10, 1, 12, true), line(66.65, 7, 18)}, s);
  // Converts to whole paise, so the sums below are compared as integers without any tolerance.
  auto paise = [](double v) { return std::llround(v * 100); };
  for (double v : {t.subtotal, t.exclusiveGst, t.inclusiveGst, t.gst, t.discount, t.packingFee, t.serviceFee,
                   t.grandTotal})
    EXPECT_NEAR(v * 100, double(paise(v)), 1e-6) << v;
  // The inclusive tax is missing from this sum because the prices already contain it.
  EXPECT_EQ(paise(t.subtotal) + paise(t.exclusiveGst) + paise(t.packingFee) + paise(t.serviceFee) - paise(t.discount),
            paise(t.grandTotal));
}

// A discount never takes more than the goods: the setting's share is cut to
// what the offers left, so the stored figures still add up to the total.
TEST(CartTotalsTest, DiscountIsCutToTheGoodsTheOffersLeft) {
  // Expected results are in paise, so they can be compared exactly.
  struct Case {
    const char* what;
    double goods;
    const char* setting;
    double offer;  // 0: none
    const char* tax;
    const char* delivery;
    qint64 discountPaise;
    qint64 grandPaise;
  };
  // In the third row the offer takes 20 of the 30, so the setting's 20 is cut to 10. In the fourth
  // the goods are free, but 5 % tax on the full 30 and the delivery remain: 1.50 + 10 = 11.50.
  const Case cases[] = {
      {"500 off 100", 100, "500", 0, "-", "-", 10000, 0},
      {"setting above the goods", 30, "50", 0, "-", "-", 3000, 0},
      {"offer and setting together above", 30, "20", 20, "-", "-", 3000, 0},
      {"tax and delivery stay on top", 30, "50", 0, "GST (5%)", "10", 3000, 1150},
      {"a percentage above a whole", 30, "150%", 0, "-", "-", 3000, 0},
      {"below the goods is kept", 30, "10", 5, "-", "-", 1500, 1500},
  };
  for (const Case& c : cases) {
    BusinessSettingsModel s;
    s.discountSettings = QString::fromUtf8(c.setting);
    s.taxSettings = QString::fromUtf8(c.tax);
    // "-" stands for no tax here, so the same column also drives the switch.
    s.enableGst = s.taxSettings != QLatin1String("-");
    s.deliveryFeeSettings = QString::fromUtf8(c.delivery);
    QList<OfferModel> offers;
    if (c.offer > 0) {
      OfferModel o = offer(OfferModel::kThreshold, c.offer, false);
      // The minimum has to be set, even to 0, because a threshold offer without one doesn't apply.
      o.minOrderValue = 0;
      offers << o;
    }
    const CartTotals t = totals({line(c.goods, 1)}, s, offers);
    const qint64 sub = std::llround(t.subtotal * 100);
    const qint64 disc = std::llround(t.discount * 100);
    EXPECT_EQ(disc, c.discountPaise) << c.what;
    EXPECT_EQ(std::llround(t.grandTotal * 100), c.grandPaise) << c.what;
    // The two shares are stored separately and must make up the whole discount, also when one of
    // them was cut.
    EXPECT_EQ(std::llround(t.settingDiscount * 100) + std::llround(t.offersDiscount * 100), disc) << c.what;
    EXPECT_LE(disc, sub) << c.what;
    // The stored figures add up without a clamp hiding a remainder.
    EXPECT_EQ(sub + std::llround(t.exclusiveGst * 100) + std::llround(t.deliveryFee * 100) - disc, c.grandPaise)
        << c.what;
  }
}

TEST(CartTotalsTest, OffersByType) {
  OfferModel t10 = offer(OfferModel::kThreshold, 10, false);
  t10.minOrderValue = 100;
  OfferModel t5 = offer(OfferModel::kThreshold, 5, true);
  t5.minOrderValue = 200;
  OfferModel noMinimum = offer(OfferModel::kThreshold, 99, false);
  // Copied once the minimum is in place, so the active flag is the one thing that keeps it from
  // applying.
  OfferModel inactive = t10;
  inactive.isActive = false;
  OfferModel unknown = offer(QStringLiteral("flash"), 50, false);

  const CartTotals both = totals({line(250, 1)}, {}, {t10, t5, noMinimum, inactive, unknown});
  // Offers that apply are added together: a fixed 10 plus 5 % of 250, which is 12.5. The other
  // three contribute nothing.
  EXPECT_DOUBLE_EQ(both.offersDiscount, 10 + 12.5);
  // The bill names one offer though two applied. It is the one listed first, not the one that
  // takes more off.
  EXPECT_EQ(both.appliedOfferName, t10.title);
  EXPECT_DOUBLE_EQ(both.discount, 22.5);

  t10.minOrderValue = 100;
  t5.minOrderValue = 100;
  t10.isPercentage = true;
  t5.discountValue = 50;
  t5.isPercentage = false;
  // Fixed and percentage values are swapped: 50 plus 10 % of 1000 gives 150, and again the first
  // in the list gives the name although the other takes off 100.
  const CartTotals mixed = totals({line(1000, 1)}, {}, {t5, t10});
  EXPECT_DOUBLE_EQ(mixed.offersDiscount, 150);
  EXPECT_EQ(mixed.appliedOfferName, t5.title);

  const CartTotals none = totals({line(50, 1)}, {}, {t10});
  EXPECT_DOUBLE_EQ(none.offersDiscount, 0);
  EXPECT_EQ(none.appliedOfferName, std::nullopt);
}

TEST(CartTotalsTest, OffersDiscountNeverExceedsTheSubtotal) {
  OfferModel big = offer(OfferModel::kThreshold, 500, false);
  big.minOrderValue = 0;
  const CartTotals t = totals({line(120, 1)}, {}, {big});
  // The cap holds the 500 down to the 120 in goods, so the total ends at zero and not below.
  EXPECT_DOUBLE_EQ(t.offersDiscount, 120);
  EXPECT_DOUBLE_EQ(t.grandTotal, 0);
}

TEST(CartTotalsTest, HappyHourWindows) {
  struct Case {
    const char* start;
    const char* end;
    QTime now;
    bool applies;
  };
  // The end minute belongs to the window in full, so 11:00:59 still counts and 11:01 doesn't.
  // Single digits such as "9:5" are read as 09:05, but an hour of 25, a missing colon, added
  // seconds, letters or an empty text switch the offer off.
  const Case cases[] = {
      {"09:00", "11:00", QTime(9, 0), true},    {"09:00", "11:00", QTime(11, 0, 59), true},
      {"09:00", "11:00", QTime(11, 1), false},  {"09:00", "11:00", QTime(8, 59), false},
      // A window over midnight runs from the start to midnight and on to the end.
      {"22:00", "02:00", QTime(23, 30), true},  {"22:00", "02:00", QTime(1, 0), true},
      {"22:00", "02:00", QTime(2, 0), true},    {"22:00", "02:00", QTime(12, 0), false},
      {"9:5", "10:00", QTime(9, 5), true},      {"09:00", "25:00", QTime(10, 0), false},
      {"09:00", "1000", QTime(9, 30), false},   {"09:00", "10:00:00", QTime(9, 30), false},
      {"aa:00", "10:00", QTime(9, 30), false},  {"", "10:00", QTime(9, 30), false},
  };
  for (const Case& c : cases) {
    OfferModel o = offer(OfferModel::kHappyHour, 10, false);
    o.startTime = QString::fromLatin1(c.start);
    o.endTime = QString::fromLatin1(c.end);
    // The first two values stay the same in all rows, so the clock alone decides the outcome.
    EXPECT_EQ(offerAppliesNow(o, {100, 1, c.now}), c.applies) << c.start << "-" << c.end << " at "
                                                             << c.now.toString().toStdString();
  }
  // Start and end were never set, and an offer without a window doesn't run all day but not at
  // all.
  OfferModel noTimes = offer(OfferModel::kHappyHour, 10, false);
  EXPECT_FALSE(offerAppliesNow(noTimes, {100, 1, QTime(12, 0)}));
}

TEST(CartTotalsTest, BogoCountsUnitsOverAllLines) {
  OfferModel bogo = offer(OfferModel::kBogo, 20, false);
  bogo.buyQuantity = 3;
  bogo.getQuantity = 1;
  // The offer takes its fixed value of 20 once three units are in the cart; the price of the goods
  // plays no part in the amount.
  EXPECT_DOUBLE_EQ(totals({line(10, 3)}, {}, {bogo}).offersDiscount, 20);
  // Three different lines with one unit each reach the quantity just as one line with three does.
  EXPECT_DOUBLE_EQ(totals({line(10, 1), line(11, 1), line(12, 1)}, {}, {bogo}).offersDiscount, 20);
  EXPECT_DOUBLE_EQ(totals({line(10, 2)}, {}, {bogo}).offersDiscount, 0);
  // Without a number of free units the offer is incomplete and gives nothing, even though enough
  // was bought.
  bogo.getQuantity.reset();
  EXPECT_DOUBLE_EQ(totals({line(10, 3)}, {}, {bogo}).offersDiscount, 0);
}

}  // namespace
}  // namespace tallimor
