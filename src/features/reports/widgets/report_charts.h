#pragma once

#include "core/widgets/chart_module.h"
#include "features/reports/providers/reports_provider.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace tallimor {

// The sales or expense curve of a report: dots joined by a line, the area
// under it fading out, dashed grid lines at a third of the peak, and the value
// of the touched point in a small box. Drawn by the chart module; without it
// the box says that charts are not available.
class LineChart : public QWidget {
  Q_OBJECT
 public:
  explicit LineChart(QWidget* parent = nullptr);

  void setPoints(QList<ChartPoint> points, QColor accent, bool daily, QString symbol);
  const QList<ChartPoint>& points() const { return points_; }
  double maxX() const;
  double maxY() const;  // the top of the vertical range
  // The values the grid lines and left labels sit at: every third of the
  // peak, or the zero line alone when nothing was sold.
  QList<double> gridLevels() const;
  // The two lines of the touched point's box.
  QString tooltipText(int index) const;
  std::optional<int> touched() const;
  void touchAt(const QPoint& pos);
  // Where a value is drawn, in this widget's coordinates (none without the module).
  std::optional<QPoint> positionOf(const QPointF& value) const;

 private:
  QList<ChartPoint> points_;
  bool daily_ = true;
  QString symbol_;
  LinePlotView* plot_ = nullptr;  // a child; null without the module
};

// Expenses by category as a ring: one section per category, sized by amount.
class RingChart : public QWidget {
  Q_OBJECT
 public:
  explicit RingChart(QWidget* parent = nullptr);
  void setSections(QList<std::pair<double, QColor>> sections);

 private:
  RingPlotView* ring_ = nullptr;  // a child; null without the module
};

}  // namespace tallimor
