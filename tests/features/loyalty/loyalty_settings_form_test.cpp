#include "features/loyalty/models/loyalty_settings_form.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(LoyaltySettingsForm, FillShowsWholeNumbers) {
  LoyaltySettingsModel m;
  EXPECT_EQ(LoyaltySettingsForm::from(m).minPurchaseAmount, "100");
  EXPECT_EQ(LoyaltySettingsForm::from(m).pointsEarn, "10");
  EXPECT_TRUE(LoyaltySettingsForm::from(m).maxDiscountPerTransaction.isEmpty());
  m.spendAmount = 250.75;
  m.minPurchaseAmount = 2.5;  // halves away from zero
  m.maxDiscountPerTransaction = 49.5;
  const LoyaltySettingsForm f = LoyaltySettingsForm::from(m);
  EXPECT_EQ(f.spendAmount, "251");
  EXPECT_EQ(f.minPurchaseAmount, "3");
  EXPECT_EQ(f.maxDiscountPerTransaction, "50");
}

TEST(LoyaltySettingsForm, SaveReadsTextsWithFallbacks) {
  struct Case {
    const char* what;
    void (*edit)(LoyaltySettingsForm&);
    bool (*check)(const LoyaltySettingsModel&);
  };
  const Case cases[] = {
      {"empty minimum", [](LoyaltySettingsForm& f) { f.minPurchaseAmount = ""; },
       [](const LoyaltySettingsModel& m) { return m.minPurchaseAmount == 100; }},
      {"letters in points", [](LoyaltySettingsForm& f) { f.pointsEarn = "abc"; },
       [](const LoyaltySettingsModel& m) { return m.pointsEarn == 10; }},
      {"fraction in a whole field", [](LoyaltySettingsForm& f) { f.expiryPeriod = "12.5"; },
       [](const LoyaltySettingsModel& m) { return m.expiryPeriod == 12; }},
      {"spend with decimals and blanks", [](LoyaltySettingsForm& f) { f.spendAmount = " 250.75 "; },
       [](const LoyaltySettingsModel& m) { return m.spendAmount == 250.75; }},
      {"negative kept", [](LoyaltySettingsForm& f) { f.pointsEarn = "-3"; },
       [](const LoyaltySettingsModel& m) { return m.pointsEarn == -3; }},
      {"empty max stays none", [](LoyaltySettingsForm& f) { f.maxDiscountPerTransaction = ""; },
       [](const LoyaltySettingsModel& m) { return !m.maxDiscountPerTransaction; }},
      {"other status kept", [](LoyaltySettingsForm& f) { f.status = "Paused"; },
       [](const LoyaltySettingsModel& m) { return m.status == "Paused"; }},
  };
  for (const Case& c : cases) {
    LoyaltySettingsForm f = LoyaltySettingsForm::from(LoyaltySettingsModel{});
    c.edit(f);
    EXPECT_TRUE(c.check(f.toModel())) << c.what;
  }
}

TEST(LoyaltySettingsForm, ARoundTripKeepsFieldsWithoutControls) {
  LoyaltySettingsModel m;
  m.redemptionType = "Free Item";
  m.redemptionRulePoints = 500;
  m.redemptionRuleDiscount = 75.4;
  m.minRedeemPoints = 200;
  m.maxDiscountPerTransaction = 49.5;
  m.allowPartialRedemption = false;
  m.pointsExpire = "No";
  m.expiryPeriod = 3;
  m.expiryPeriodUnit = "Days";
  m.notifyBeforeExpiry = 1;
  m.status = "Inactive";
  m.combineWithOtherOffers = false;
  m.showPointsInInvoice = false;
  m.allowPointsTransfer = true;
  LoyaltySettingsModel expected = m;
  // Money amounts come back whole.
  expected.redemptionRuleDiscount = 75;
  expected.maxDiscountPerTransaction = 50;
  EXPECT_EQ(LoyaltySettingsForm::from(m).toModel(), expected);
}

}  // namespace
}  // namespace tallimor
