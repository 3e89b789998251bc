/*
 * Checks how an offer is read from a row map, written back to one, and judged for a given moment.
 * Rows of mixed value types go in through fromMap, and the fields that come out show which texts
 * count as numbers or flags. The other tests send a new offer through toMap and back, and hand
 * incomplete offers to offerAppliesNow.
 */
#include "features/offers/models/offer_model.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(OfferModelTest, ReadsRowValuesOfAnyType) {
  struct Case {
    const char* what;
    QVariantMap row;
    double discount;
    bool active;
    bool percent;
    std::optional<qint64> buy;
    std::optional<double> minimum;
  };
  const QString t = QStringLiteral("title");
  const QString ty = QStringLiteral("offer_type");
  // Flags count as set for 1, "1" and true, but not for 2 or "true", and a missing flag reads as
  // false. An unreadable number becomes 0 for the discount but no value for the optional fields.
  const Case cases[] = {
      {"plain", {{t, "A"}, {ty, "bogo"}, {"discount_value", 10.5}, {"is_active", 1}, {"is_percentage", 0},
                 {"buy_quantity", 3}, {"min_order_value", QVariant()}}, 10.5, true, false, 3, std::nullopt},
      {"texts", {{t, "B"}, {ty, "threshold"}, {"discount_value", "abc"}, {"is_active", "1"},
                 {"is_percentage", true}, {"buy_quantity", "4"}, {"min_order_value", "250"}}, 0, true, true, 4, 250},
      {"odd values", {{t, "C"}, {ty, "x"}, {"discount_value", "7"}, {"is_active", 2}, {"is_percentage", "true"},
                      {"buy_quantity", "x"}, {"min_order_value", "lots"}}, 7, false, false, std::nullopt,
       std::nullopt},
      {"integral real count", {{t, "D"}, {ty, "bogo"}, {"buy_quantity", "2.0"}}, 0, false, false, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    const OfferModel o = OfferModel::fromMap(c.row);
    EXPECT_DOUBLE_EQ(o.discountValue, c.discount) << c.what;
    EXPECT_EQ(o.isActive, c.active) << c.what;
    EXPECT_EQ(o.isPercentage, c.percent) << c.what;
    EXPECT_EQ(o.buyQuantity, c.buy) << c.what;
    EXPECT_EQ(o.minOrderValue, c.minimum) << c.what;
  }
}

TEST(OfferModelTest, MapRoundTripWithoutIdForANewOffer) {
  OfferModel o;
  o.title = QStringLiteral("Evening");
  o.offerType = OfferModel::kHappyHour;
  o.discountValue = 15;
  o.isPercentage = true;
  o.startTime = QStringLiteral("17:00");
  o.endTime = QStringLiteral("19:00");
  const QVariantMap m = o.toMap();
  // An offer without an id leaves the key out of the map.
  EXPECT_FALSE(m.contains(QStringLiteral("id")));
  EXPECT_EQ(m.value(QStringLiteral("is_percentage")), QVariant(1));
  EXPECT_EQ(m.value(QStringLiteral("is_active")), QVariant(1));
  EXPECT_EQ(OfferModel::fromMap(m), o);
}

TEST(OfferModelTest, AnOfferWithoutWhatItsTypeNeedsNeverApplies) {
  OfferModel happy;
  happy.offerType = OfferModel::kHappyHour;
  OfferModel bogo;
  bogo.offerType = OfferModel::kBogo;
  // The get count stays unset, so half of the pair must not be enough.
  bogo.buyQuantity = 1;
  OfferModel threshold;
  threshold.offerType = OfferModel::kThreshold;
  for (const OfferModel& o : {happy, bogo, threshold}) {
    EXPECT_FALSE(offerAppliesNow(o, {1e6, 1000, QTime(12, 0)})) << o.offerType.toStdString();
  }
}

}  // namespace
}  // namespace tallimor
