#pragma once

#include "features/loyalty/models/loyalty_settings_model.h"

#include <QString>
#include <optional>

namespace tallimor {

// What the loyalty settings form holds: numbers as the texts in its fields,
// choices and switches as they are. Fields without a control still travel
// through it, so a save keeps them.
struct LoyaltySettingsForm {
  QString minPurchaseAmount, spendAmount, pointsEarn, redemptionRulePoints, redemptionRuleDiscount, minRedeemPoints,
      maxDiscountPerTransaction, expiryPeriod, notifyBeforeExpiry;
  QString earnPointsOn = QStringLiteral("Every Purchase");
  QString redemptionType = QString::fromUtf8("Discount (\u20B9)");
  QString pointsExpire = QStringLiteral("Yes, After Specific Time");
  QString expiryPeriodUnit = QStringLiteral("Months");
  QString status = QStringLiteral("Active");
  bool bonusPointsEnabled = false;
  bool allowPointsOnDiscountedItems = true;
  bool allowPartialRedemption = true;
  bool combineWithOtherOffers = true;
  bool showPointsInInvoice = true;
  bool allowPointsTransfer = false;

  // The form filled from a record; amounts in their shortest exact text, so a
  // save of untouched fields stores what was there.
  static LoyaltySettingsForm from(const LoyaltySettingsModel& m);
  // Why the form cannot be saved: a negative or unreadable number, a fraction
  // where points are counted, or a spend step under 0.01. Empty texts are fine
  // (they take the field's default).
  std::optional<QString> problem() const;
  // The record the form saves; an empty or unreadable text takes the field's default.
  LoyaltySettingsModel toModel() const;
};

}  // namespace tallimor
