#include "features/reports/widgets/report_charts.h"

#include "support/screen_shots.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(LineChartGrid, ADayWithoutSalesDrawsTheZeroLineAloneAndAPeakItsThirds) {
  LineChart chart;
  QList<ChartPoint> quiet;
  for (int hour = 0; hour < 24; ++hour) quiet.append(ChartPoint{double(hour), 0});
  chart.setPoints(quiet, Qt::blue, true, QStringLiteral("\u20B9"));
  EXPECT_EQ(chart.gridLevels(), QList<double>{0});
  chart.resize(440, 180);
  test::saveShot(chart, QStringLiteral("report_chart_quiet_day"));

  chart.setPoints({ChartPoint{0, 0}, ChartPoint{1, 300}}, Qt::blue, true, QStringLiteral("\u20B9"));
  EXPECT_EQ(chart.gridLevels(), (QList<double>{0, 100, 200, 300}));
}

// A shop in another currency reads its own sign when it touches a point.
TEST(LineChartGrid, ATouchedPointNamesTheShopsCurrency) {
  const QList<std::tuple<bool, QString, QString>> cases{
      {true, QStringLiteral("\u20B9"), QStringLiteral("1 AM\n\u20B9300")},
      {true, QStringLiteral("$"), QStringLiteral("1 AM\n$300")},
      {false, QStringLiteral("AED "), QStringLiteral("Day 1\nAED 300")},
  };
  for (const auto& [daily, symbol, expected] : cases) {
    LineChart chart;
    chart.setPoints({ChartPoint{0, 0}, ChartPoint{1, 300}}, Qt::blue, daily, symbol);
    EXPECT_EQ(chart.tooltipText(1), expected) << symbol.toStdString();
  }
}

}  // namespace
}  // namespace tallimor
