/*
 * Checks the column count and tile ratio that gridShape picks for a width, a height and a layout
 * text, with one loop running over one table of cases.
 */
#include "features/products/logic/picker_layout.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(PickerLayout, ColumnsAndTileRatio) {
  struct Case {
    const char* layout;
    double width;
    double height;
    GridShape expected;
  };
  // Texts that give no usable count, such as "0 Columns" or "3:0", get Auto's count for the width
  // but not its ratio: at 1000 wide both give 7, with 0.75 against 0.72.
  const Case cases[] = {
      {"Auto", 250, 800, {2, 0.68}},       {"Auto", 600, 800, {4, 0.68}},      {"Auto", 1000, 800, {7, 0.72}},
      {"5 Columns", 1000, 800, {5, 0.75}}, {"5 Columns", 500, 800, {5, 0.7}},  {"4:6", 600, 900, {4, 0.7}},
      {"4:6", 900, 600, {6, 0.75}},        {"6:4", 600, 900, {4, 0.7}},        {"0 Columns", 1000, 800, {7, 0.75}},
      {"x:3", 600, 900, {4, 0.7}},         {"3:0", 1000, 800, {7, 0.75}},      {"", 250, 800, {2, 0.7}},
      {"2.5 Columns", 1000, 800, {7, 0.75}}, {"1:2:3", 1000, 800, {7, 0.75}},
  };
  for (const Case& c : cases) {
    const GridShape got = gridShape(c.width, c.height, QString::fromLatin1(c.layout));
    EXPECT_EQ(got.columns, c.expected.columns) << c.layout << " " << c.width;
    EXPECT_DOUBLE_EQ(got.ratio, c.expected.ratio) << c.layout << " " << c.width;
  }
}

}  // namespace
}  // namespace tallimor
