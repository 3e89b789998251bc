#include "features/counter/utils/daily_product_helper.h"

#include "core/platform/clock.h"

#include <gtest/gtest.h>

namespace tallimor::daily {
namespace {

TEST(DailyProductTest, SessionSuggestionTurnsAtOnePm) {
  auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 5, 1), QTime(12, 59, 59)));
  Clock::setInstance(clock);
  EXPECT_EQ(getAutoSuggestedDailySession(), kMorning);
  clock->set(QDateTime(QDate(2025, 5, 1), QTime(13, 0)));
  EXPECT_EQ(getAutoSuggestedDailySession(), kEvening);
  clock->set(QDateTime(QDate(2025, 5, 1), QTime(0, 0)));
  EXPECT_EQ(getAutoSuggestedDailySession(), kMorning);
  Clock::setInstance(nullptr);
}

TEST(DailyProductTest, BaseNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Veg Puff (evening)", "Veg Puff"},
      {"Plum Cake ₹ 250", "Plum Cake"},
      {"Bun (Morning) $12.50", "Bun"},
      {"Bun (Morning)(Evening)", "Bun"},
      {"Cake ₹250 extra", "Cake ₹250 extra"},  // a price only counts at the very end
      {"  Rusk  ", "Rusk"},
  };
  for (const auto& [name, base] : cases) {
    EXPECT_EQ(getBaseItemName(QString::fromUtf8(name)), QString::fromUtf8(base)) << name;
  }
}

TEST(DailyProductTest, NamesAndIdsOfASession) {
  EXPECT_EQ(formatDailyProductId(QStringLiteral("Bun (Morning)"), kEvening), QStringLiteral("Bun__Evening"));
  EXPECT_EQ(formatDailyProductName(QStringLiteral("Bun (Morning)"), kEvening), QStringLiteral("Bun (Evening)"));
}

TEST(DailyProductTest, CategoryByIdOrName) {
  const QList<Category> categories = {{3, QStringLiteral("Daily  Products "), 0, std::nullopt},
                                      {4, QStringLiteral("Daily Items"), 0, std::nullopt}};
  const std::pair<std::optional<QString>, bool> cases[] = {
      {QStringLiteral("3"), true},
      {QStringLiteral(" 3 "), true},
      {QStringLiteral("Daily Product"), true},
      {QStringLiteral("DAILY\tPRODUCTS"), true},
      {QStringLiteral("4"), false},
      {QStringLiteral("Daily Items"), false},
      {QStringLiteral(""), false},
      {QStringLiteral("   "), false},
      {std::nullopt, false},
  };
  for (const auto& [arg, expected] : cases) {
    EXPECT_EQ(isDailyProductCategory(arg, categories), expected) << arg.value_or(QStringLiteral("<none>")).toStdString();
  }
}

}  // namespace
}  // namespace tallimor::daily
