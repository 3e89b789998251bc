#pragma once

#include "features/reports/providers/reports_provider.h"

#include <QChartView>
#include <QColor>
#include <optional>

class QAreaSeries;
class QGraphicsPathItem;
class QGraphicsTextItem;
class QLineSeries;
class QPieSeries;

namespace tallimor {

// The sales or expense curve of a report: dots joined by a line, the area
// under it fading out, dashed grid lines at a third of the peak, and the value
// of the touched point in a small box.
class LineChart : public QChartView {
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
  std::optional<int> touched() const { return touched_; }
  void touchAt(const QPoint& pos);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  QPointF at(const ChartPoint& p) const;
  void placeTooltip();

  QList<ChartPoint> points_;
  bool daily_ = true;
  QString symbol_;
  std::optional<int> touched_;
  QLineSeries* line_;
  QLineSeries* areaTop_;
  QLineSeries* areaBottom_;
  QAreaSeries* area_;
  QGraphicsPathItem* tipBox_;
  QGraphicsTextItem* tipText_;
};

// Expenses by category as a ring: one section per category, sized by amount.
class RingChart : public QChartView {
  Q_OBJECT
 public:
  explicit RingChart(QWidget* parent = nullptr);
  void setSections(QList<std::pair<double, QColor>> sections);

 private:
  QPieSeries* ring_;
};

}  // namespace tallimor
