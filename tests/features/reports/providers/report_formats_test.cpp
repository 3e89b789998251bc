/*
 * Checks the texts reports show for money, chart labels, item names, expense times and filters.
 * The functions turn values into text, with symbol, decimals and current time handed in;
 * salesDecimals picks the decimals from a list of amounts.
 */
#include "features/reports/logic/report_formats.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using namespace report_format;

TEST(ReportFormats, IndianCurrencyGrouping) {
  // The last three digits form a group and the rest go in pairs: 12345678 becomes 1,23,45,678. An
  // amount that rounds to zero loses its minus sign.
  const QList<std::tuple<double, int, QString>> cases{
      {1500, salesDecimals({1500}), "INR1,500"},
      {1500.5, salesDecimals({1500.5}), "INR1,500.50"},
      // Collected whole, billed not: the tab keeps the billed paise.
      {1000, salesDecimals({1000, 1107.6}), "INR1,000.00"},
      {4.35 * 400, salesDecimals({4.35 * 400}), "INR1,740"},  // 1739.9999999999998
      {123456.5, 2, "INR1,23,456.50"},
      {12345678, 0, "INR1,23,45,678"},
      {999, 0, "INR999"},
      {-2500, 2, "-INR2,500.00"},
      {0, 2, "INR0.00"},
      {-0.001, 2, "INR0.00"},
  };
  for (const auto& [value, decimals, expected] : cases) EXPECT_EQ(inr(value, decimals), expected) << value;
  // Reports write the shop's symbol, as every other screen does.
  EXPECT_EQ(money(1500.5, 2, "₹"), "₹1,500.50");
  EXPECT_EQ(money(-2500, 2, "₹"), "-₹2,500.00");
  EXPECT_EQ(money(1500.5, 2, "$"), "$1,500.50");
  EXPECT_EQ(money(-2500, 0, "AED "), "-AED 2,500");
}

TEST(ReportFormats, ChartLabelsNamesAndTimes) {
  EXPECT_EQ(hourLabel(0), "12 AM");
  EXPECT_EQ(hourLabel(24), "12 AM");
  EXPECT_EQ(hourLabel(12), "12 PM");
  EXPECT_EQ(hourLabel(13), "1 PM");
  EXPECT_EQ(hourLabel(11), "11 AM");
  EXPECT_EQ(axisLabel("₹", 0), "₹0");
  EXPECT_EQ(axisLabel("₹", 2500), "₹2.5k");
  // Cut, not rounded: 999.9 gives 999.
  EXPECT_EQ(axisLabel("$", 999.9), "$999");

  // Empty brackets are dropped from a name, filled ones stay.
  EXPECT_EQ(itemName("Cake ( )"), "Cake");
  EXPECT_EQ(itemName(" Tea()"), "Tea");
  EXPECT_EQ(itemName("Bun (large)"), "Bun (large)");

  const QDateTime now(QDate(2025, 3, 10), QTime(9, 0));
  EXPECT_EQ(expenseTime(now.addSecs(-23 * 3600), now).english(), "Today, 10:00 AM") << "yesterday, within a day";
  // 25 hours back is 08:00 on 9 March, more than a day, so the date is written.
  EXPECT_EQ(expenseTime(now.addSecs(-25 * 3600), now).english(), "09 Mar, 08:00 AM");

  EXPECT_EQ(filterText("weekly", std::nullopt), "Weekly");
  EXPECT_EQ(filterText("custom", std::pair{QDate(2025, 3, 3), QDate(2025, 3, 9)}), "Mar 3 - Mar 9");
}

}  // namespace
}  // namespace tallimor
