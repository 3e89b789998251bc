/*
 * Checks the form that holds loyalty settings as editable texts, between the stored model and the
 * settings screen. The tests fill a form from a model, edit its texts, and turn it back into a
 * model or ask it for a problem. Reading back is lenient and replaces unusable text with a
 * fallback, while the problem check is strict, so a caller that saves has to ask for a problem
 * first.
 */
#include "features/loyalty/models/loyalty_settings_form.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(LoyaltySettingsForm, FillShowsExactNumbers) {
  // An untouched model supplies the defaults seen here: 100, 10 and no maximum discount, which the
  // form shows as an empty text.
  LoyaltySettingsModel m;
  EXPECT_EQ(LoyaltySettingsForm::from(m).minPurchaseAmount, "100");
  EXPECT_EQ(LoyaltySettingsForm::from(m).pointsEarn, "10");
  EXPECT_TRUE(LoyaltySettingsForm::from(m).maxDiscountPerTransaction.isEmpty());
  m.spendAmount = 250.75;
  m.minPurchaseAmount = 2.5;
  m.maxDiscountPerTransaction = 49.5;
  const LoyaltySettingsForm f = LoyaltySettingsForm::from(m);
  EXPECT_EQ(f.spendAmount, "250.75");
  EXPECT_EQ(f.minPurchaseAmount, "2.5");
  EXPECT_EQ(f.maxDiscountPerTransaction, "49.5");
}

TEST(LoyaltySettingsForm, SaveReadsTextsWithFallbacks) {
  // The lambdas capture nothing, so they convert to plain function pointers and each case can hold
  // its own edit and check.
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
      {"empty max stays none", [](LoyaltySettingsForm& f) { f.maxDiscountPerTransaction = ""; },
       [](const LoyaltySettingsModel& m) { return !m.maxDiscountPerTransaction; }},
      {"other status kept", [](LoyaltySettingsForm& f) { f.status = "Paused"; },
       [](const LoyaltySettingsModel& m) { return m.status == "Paused"; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh default form, so one edit cannot hide or cause the result of
    // the next.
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
  // Compares whole models, so a field lost on the way through the form fails here, whether or not
  // it has a text of its own. The fractions 75.4 and 49.5 must come back exactly.
  EXPECT_EQ(LoyaltySettingsForm::from(m).toModel(), m);
}

TEST(LoyaltySettingsForm, NumbersThatWouldMisCountPointsAreRefused) {
  // Each entry pairs a pointer to a form field with a text, so one loop can put bad input into
  // different fields. "abc" is refused here although toModel() would read it as 10.
  const std::pair<QString LoyaltySettingsForm::*, const char*> refused[] = {
      {&LoyaltySettingsForm::pointsEarn, "-10"},       {&LoyaltySettingsForm::pointsEarn, "2.5"},
      {&LoyaltySettingsForm::pointsEarn, "abc"},       {&LoyaltySettingsForm::spendAmount, "1e-20"},
      {&LoyaltySettingsForm::spendAmount, "0"},        {&LoyaltySettingsForm::spendAmount, "inf"},
      {&LoyaltySettingsForm::minPurchaseAmount, "-1"}, {&LoyaltySettingsForm::maxDiscountPerTransaction, "-0.5"},
      {&LoyaltySettingsForm::expiryPeriod, "-3"},
  };
  for (const auto& [field, text] : refused) {
    LoyaltySettingsForm f = LoyaltySettingsForm::from(LoyaltySettingsModel{});
    f.*field = QString::fromLatin1(text);
    EXPECT_TRUE(f.problem()) << text;
  }
  LoyaltySettingsForm fine = LoyaltySettingsForm::from(LoyaltySettingsModel{});
  EXPECT_FALSE(fine.problem());
  // These are the allowed edges: a very small but positive spend, zero points, and an empty
  // minimum, which toModel() reads as 100. Zero is fine for points but not for spend, which counts
  // the steps.
  fine.spendAmount = "0.01";
  fine.pointsEarn = "0";
  fine.minPurchaseAmount = "";
  EXPECT_FALSE(fine.problem());
}

}  // namespace
}  // namespace tallimor
