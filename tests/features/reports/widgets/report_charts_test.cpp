#include "features/reports/widgets/report_charts.h"

#include "support/screen_shots.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsTextItem>
#include <QTest>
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

// The view the chart module draws into.
QGraphicsView* drawn(LineChart& chart) {
  auto* view = chart.findChild<QGraphicsView*>();
  EXPECT_NE(view, nullptr) << "the chart module did not load";
  return view;
}

// The text the chart shows reading `words`, or null when it shows none.
QGraphicsTextItem* shownText(LineChart& chart, const QString& words) {
  for (QGraphicsItem* item : drawn(chart)->scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible() && text->toPlainText() == words)
      return text;
  return nullptr;
}

// A period without points leaves the box empty: no axes, labels or grid, and
// a tap there touches nothing.
TEST(LineChartTouch, AnEmptyPeriodDrawsNothingAndTakesNoTouch) {
  LineChart chart;
  chart.resize(440, 180);
  chart.setPoints({ChartPoint{1, 300}, ChartPoint{2, 100}}, Qt::blue, false, QStringLiteral("$"));
  const QImage drawn = chart.grab().toImage();
  chart.setPoints({}, Qt::blue, false, QStringLiteral("$"));
  const QImage empty = chart.grab().toImage();
  int marked = 0;
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x) marked += empty.pixel(x, y) != empty.pixel(0, 0);
  EXPECT_EQ(marked, 0);
  EXPECT_NE(drawn, empty);
  chart.touchAt(chart.rect().center());
  EXPECT_FALSE(chart.touched());
}

// A tap picks the point nearest along the time line and shows its box inside
// the chart, also for the first and last points and for the peak, whose box
// has no room above it; the box goes when the pointer leaves.
TEST(LineChartTouch, ATapShowsTheNearestPointsBoxWithinTheChart) {
  LineChart chart;
  QList<ChartPoint> day;
  for (int hour = 0; hour < 24; ++hour) day.append(ChartPoint{double(hour), hour == 11 ? 900.0 : 100.0 + hour});
  chart.setPoints(day, Qt::blue, true, QStringLiteral("$"));
  chart.resize(440, 180);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  for (const int hour : {0, 11, 23}) {
    // A little to the right of the point, less than half a step.
    const std::optional<QPoint> dot = chart.positionOf(QPointF(hour + 0.3, day[hour].y));
    ASSERT_TRUE(dot);
    QTest::mouseClick(drawn(chart)->viewport(), Qt::LeftButton, {}, *dot);
    ASSERT_EQ(chart.touched(), hour);
    QGraphicsTextItem* box = shownText(chart, chart.tooltipText(hour));
    ASSERT_NE(box, nullptr) << hour;
    const QGraphicsItem* outer = box;
    // Up to the item the chart itself holds (the chart is the scene's top item).
    while (outer->parentItem() && outer->parentItem()->parentItem()) outer = outer->parentItem();
    EXPECT_TRUE(QRectF(chart.rect()).contains(outer->sceneBoundingRect())) << hour;
  }
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(drawn(chart), &leave);
  EXPECT_FALSE(chart.touched());
  EXPECT_EQ(shownText(chart, chart.tooltipText(23)), nullptr);
}

}  // namespace
}  // namespace tallimor
