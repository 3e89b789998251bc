#include "features/reports/widgets/report_charts.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(LineChartGrid, ADayWithoutSalesDrawsTheZeroLineAloneAndAPeakItsThirds) {
  LineChart chart;
  QList<ChartPoint> quiet;
  for (int hour = 0; hour < 24; ++hour) quiet.append(ChartPoint{double(hour), 0});
  chart.setPoints(quiet, Qt::blue, true, QStringLiteral("\u20B9"));
  EXPECT_EQ(chart.gridLevels(), QList<double>{0});

  chart.setPoints({ChartPoint{0, 0}, ChartPoint{1, 300}}, Qt::blue, true, QStringLiteral("\u20B9"));
  EXPECT_EQ(chart.gridLevels(), (QList<double>{0, 100, 200, 300}));
}

}  // namespace
}  // namespace tallimor
