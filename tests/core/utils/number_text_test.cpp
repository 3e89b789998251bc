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

}  // namespace
}  // namespace tallimor
