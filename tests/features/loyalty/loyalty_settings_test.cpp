/*
 * Checks how a bill total becomes loyalty points, how the settings are read from and written to
 * JSON, and how the settings holder keeps them in the preferences. Reading is all or nothing: one
 * field of the wrong type refuses the whole object, and the holder then stays at its defaults. The
 * store tests create holders one after another over the same preferences to stand for restarts of
 * the app.
 */
#include "features/loyalty/providers/loyalty_settings_provider.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::AppTest;

TEST(LoyaltyPoints, EarningRuleAtItsEdges) {
  LoyaltySettingsModel defaults;
  LoyaltySettingsModel noSteps;
  noSteps.spendAmount = 0;
  LoyaltySettingsModel negativeSteps;
  negativeSteps.spendAmount = -50;
  LoyaltySettingsModel paused;
  // Only the letter case differs from a status that earns, and that is enough to give no points.
  paused.status = "active";
  LoyaltySettingsModel huge;
  // With a spend amount of 1, a total of 1000 makes 1000 steps of 4,000,000,000 points, which is
  // 4,000,000,000,000 and far beyond 32 bits.
  huge.pointsEarn = 4'000'000'000LL;
  huge.spendAmount = 1;
  struct Case {
    const char* name;
    // Held by reference, so the settings objects above must outlive the table of cases.
    const LoyaltySettingsModel& settings;
    double total;
    bool enabled;
    bool roundOff;
    qint64 points;
  };
  // Points are whole steps times points per step, once the total reaches the minimum of 100. For
  // 349.99 that is 3 steps of 100, so 30 points; for 1999 it is 19 steps, so 190.
  const Case cases[] = {
      {"250 earns two steps", defaults, 250, true, false, 20},
      {"the boundary earns", defaults, 100, true, false, 10},
      {"just below the minimum", defaults, 99.99, true, false, 0},
      {"a part step is dropped", defaults, 349.99, true, false, 30},
      {"1,999", defaults, 1999, true, false, 190},
      {"round-off lifts 99.6 to 100", defaults, 99.6, true, true, 10},
      {"two decimals keep 99.994 below", defaults, 99.994, true, false, 0},
      {"switch off", defaults, 250, false, false, 0},
      {"status is compared exactly", paused, 250, true, false, 0},
      {"spend amount 0", noSteps, 250, true, false, 0},
      {"spend amount below 0", negativeSteps, 250, true, false, 0},
      {"a refund never takes points", defaults, -500, true, false, 0},
      {"more than 32 bits of points", huge, 1000, true, false, 4'000'000'000'000LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(earnedLoyaltyPoints(c.settings, c.total, c.enabled, c.roundOff), c.points) << c.name;
}

TEST(LoyaltySettings, ReadingStoredObjects) {
  const auto parse = [](const char* text) {
    return LoyaltySettingsModel::fromJson(QJsonDocument::fromJson(text).object());
  };
  const auto statusOnly = parse(R"({"status":"Paused"})");
  ASSERT_TRUE(statusOnly);
  LoyaltySettingsModel expected;
  expected.status = "Paused";
  EXPECT_EQ(*statusOnly, expected);

  // A whole number written as a real is read by value.
  EXPECT_EQ(parse(R"({"pointsEarn":10.0})")->pointsEarn, 10);
  // A fraction is not cut down to 10: the object is refused as a whole, as it is for a number in
  // quotes or a 1 in place of a boolean.
  EXPECT_FALSE(parse(R"({"pointsEarn":10.5})"));
  EXPECT_FALSE(parse(R"({"minPurchaseAmount":"50"})"));
  EXPECT_FALSE(parse(R"({"bonusPointsEnabled":1})"));
  EXPECT_DOUBLE_EQ(parse(R"({"minPurchaseAmount":50})")->minPurchaseAmount, 50.0);

  LoyaltySettingsModel withNull;
  const QJsonObject written = withNull.toJson();
  // A missing maximum is written as an explicit null, so the key is always among the 20 and reads
  // back as none.
  EXPECT_TRUE(written.value("maxDiscountPerTransaction").isNull());
  EXPECT_EQ(written.size(), 20);
  EXPECT_EQ(*LoyaltySettingsModel::fromJson(written), withNull);
  withNull.maxDiscountPerTransaction = 75.5;
  EXPECT_EQ(*LoyaltySettingsModel::fromJson(withNull.toJson()), withNull);
}

class LoyaltyStoreTest : public AppTest {};

TEST_F(LoyaltyStoreTest, StoredSettingsHoldFromTheFirstRead) {
  LoyaltySettingsModel saved;
  saved.spendAmount = 50;
  saved.pointsEarn = 3;
  {
    LoyaltySettingsNotifier first;
    EXPECT_EQ(first.state(), LoyaltySettingsModel());
    // Reading the defaults must not write them, or a fresh device would look as if settings had
    // been saved.
    EXPECT_FALSE(prefs().contains("loyalty_settings"));
    // The task is run to its end inside the block, so the record is complete before this holder is
    // destroyed and the next one reads it.
    EXPECT_EQ(test::runTask(first.saveSettings(saved)), std::nullopt);
  }
  // No moment of defaults: the record is there as soon as the holder is.
  LoyaltySettingsNotifier restarted;
  EXPECT_EQ(restarted.state(), saved);
}

TEST_F(LoyaltyStoreTest, UnreadableStoredTextLeavesTheDefaults) {
  // Three ways to be unreadable: text that is not JSON, JSON that is not an object, and an object
  // with a field of the wrong type.
  for (const char* text : {"not json", "[1,2]", R"({"pointsEarn":"ten"})"}) {
    prefs().setString("loyalty_settings", text);
    LoyaltySettingsNotifier notifier;
    EXPECT_EQ(notifier.state(), LoyaltySettingsModel()) << text;
    EXPECT_EQ(prefs().getString("loyalty_settings").value_or(""), QString(text)) << "left as it was";
  }
}

}  // namespace
}  // namespace tallimor
