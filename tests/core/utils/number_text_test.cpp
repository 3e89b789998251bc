#include "core/utils/number_text.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Due amounts, settlement fields, offer subtitles and loyalty fields show
// money as whole numbers; a refund or a tiny negative must not read "-0".
TEST(NumberTextTest, WholeNumbersRoundHalvesAwayFromZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.6, "13"},   {12.5, "13"},   {12.4, "12"},       {99.5, "100"},
      {-12.5, "-13"}, {-0.4, "0"},    {-0.0, "0"},        {0, "0"},
      {1234.5, "1235"}, {1e15, "1000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(wholeNumberText(c.value), c.text) << c.value;
}

// A price, tax or carry-forward shown for editing must save back unchanged.
TEST(NumberTextTest, ExactTextReadsBackAsTheSameNumber) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"}, {7.25, "7.25"},  {250.75, "250.75"}, {49.5, "49.5"}, {99.5, "99.5"}, {10, "10"},
      {0.1, "0.1"},   {-0.0, "0"},     {-5.5, "-5.5"},     {1e15, "1000000000000000"},   {0.01, "0.01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exactNumberText(c.value), c.text) << c.value;
    EXPECT_EQ(exactNumberText(c.value).toDouble(), c.value) << c.value;
  }
}

// Counts on screen ("1 order", "1 entry") read as words do, zero included.
TEST(NumberTextTest, TheNounAgreesWithTheCount) {
  const struct {
    qint64 n;
    const char* text;
  } cases[] = {{0, "0 orders"}, {1, "1 order"}, {2, "2 orders"}, {21, "21 orders"}};
  for (const auto& c : cases) EXPECT_EQ(countText(c.n, "order", "orders"), c.text) << c.n;
}

}  // namespace
}  // namespace tallimor
