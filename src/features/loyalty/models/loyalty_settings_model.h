#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

// The loyalty programme's settings, stored as one JSON object.
struct LoyaltySettingsModel {
  QString earnPointsOn = QStringLiteral("Every Purchase");
  double minPurchaseAmount = 100;
  double spendAmount = 100;
  qint64 pointsEarn = 10;
  bool bonusPointsEnabled = false;
  bool allowPointsOnDiscountedItems = true;
  QString redemptionType = QStringLiteral("Discount (₹)");
  qint64 redemptionRulePoints = 1000;
  double redemptionRuleDiscount = 100;
  qint64 minRedeemPoints = 1000;
  std::optional<double> maxDiscountPerTransaction;
  bool allowPartialRedemption = true;
  QString pointsExpire = QStringLiteral("Yes, After Specific Time");
  qint64 expiryPeriod = 12;
  QString expiryPeriodUnit = QStringLiteral("Months");
  qint64 notifyBeforeExpiry = 7;
  QString status = QStringLiteral("Active");
  bool combineWithOtherOffers = true;
  bool showPointsInInvoice = true;
  bool allowPointsTransfer = false;

  // None when a value has the wrong kind: the object is then unreadable as a
  // whole. A whole number written as a real (10.0) counts as whole.
  static std::optional<LoyaltySettingsModel> fromJson(const QJsonObject& o);
  QJsonObject toJson() const;

  bool operator==(const LoyaltySettingsModel&) const = default;
};

// The points a completed bill earns: none unless the shop's loyalty switch is
// on and the programme is "Active"; else `pointsEarn` for every whole
// `spendAmount` of the total (whole when `roundOff`, else to two decimals)
// once it reaches `minPurchaseAmount`. Never negative.
qint64 earnedLoyaltyPoints(const LoyaltySettingsModel& settings, double total, bool enableLoyalty, bool roundOff);

}  // namespace tallimor
