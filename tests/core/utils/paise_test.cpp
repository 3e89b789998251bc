/*
 * Checks that rupee amounts held as doubles become whole paise with the half rounded away from
 * zero, even where the binary value lies just below it. One table sends the same amounts through
 * paiseOf, moneyText and the way back through rupeesOf; the other runs roundedAt at other numbers
 * of decimals.
 */
#include "core/utils/paise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tallimor {
namespace {

// Amounts written with two or three decimals, and amounts that arithmetic
// brings a hair below the half (1003.25 × 18% is 180.58499999999998), are
// counted as the decimal a person reads: the half goes away from zero.
TEST(PaiseTest, CountsTheDecimalAPersonReads) {
  const struct {
    double rupees;
    qint64 paise;
    const char* text;
  } cases[] = {
      {180.585, 18059, "180.59"},
      {1003.25 * 0.18, 18059, "180.59"},
      {1003.25 * (18.0 / 100), 18059, "180.59"},
      {1.005, 101, "1.01"},
      {1.015, 102, "1.02"},
      {2.675, 268, "2.68"},
      {10.075, 1008, "10.08"},
      {0.125, 13, "0.13"},
      {0.005, 1, "0.01"},
      {0.004999, 0, "0.00"},
      {1180 * 0.18, 21240, "212.40"},
      {0.1 + 0.2, 30, "0.30"},
      {1392.4, 139240, "1392.40"},
      {-180.585, -18059, "-180.59"},
      {-1.005, -101, "-1.01"},
      {-0.125, -13, "-0.13"},
      {-0.004, 0, "0.00"},
      {-0.0, 0, "0.00"},
      {0, 0, "0.00"},
      {12345678.915, 1234567892, "12345678.92"},
      {std::nan(""), 0, "NaN"},
      {std::numeric_limits<double>::infinity(), 0, "Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // NaN and infinity count as 0 paise, so their text alone tells them from a real zero.
    EXPECT_EQ(paiseOf(c.rupees), c.paise);
    EXPECT_EQ(moneyText(c.rupees), QString::fromLatin1(c.text));
    EXPECT_EQ(paiseOf(rupeesOf(c.paise)), c.paise) << "paise survive the way back";
  }
}

TEST(PaiseTest, RoundsAtOtherPlacesTheSameWay) {
  const struct {
    double amount;
    int decimals;
    // The amount in units of the last decimal kept: 6.25 at 1 decimal is 62.5 tenths, which gives
    // 63.
    qint64 whole;
  } cases[] = {{2.5, 0, 3}, {-2.5, 0, -3}, {6.25, 1, 63}, {1.0005, 3, 1001}, {0.1234565, 6, 123457}, {99.996, 2, 10000}};
  for (const auto& c : cases) {
    qint64 whole = 0;
    ASSERT_TRUE(roundedAt(c.amount, c.decimals, &whole)) << c.amount;
    EXPECT_EQ(whole, c.whole) << c.amount << " at " << c.decimals;
  }
  // 1e300 in hundredths is far beyond a qint64, so the answer is false rather than a count.
  qint64 unset = 0;
  EXPECT_FALSE(roundedAt(1e300, 2, &unset));
}

}  // namespace
}  // namespace tallimor
