#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QWidget;

namespace tallimor {

// A curve of points to draw: dots joined by a line, the area under it fading
// out, labels at given values on both axes, dashed grid lines at `gridLevels`,
// and the text of each point's box.
struct LinePlot {
  QList<QPointF> points;
  QColor accent;
  double maxX = 0;
  double maxY = 0;
  QList<std::pair<double, QString>> xLabels;
  QList<std::pair<double, QString>> yLabels;
  QList<double> gridLevels;
  QStringList tips;  // one per point
};

// The widget drawing a LinePlot; a tap shows the box of the nearest point.
class LinePlotView {
 public:
  virtual ~LinePlotView() = default;
  virtual QWidget* widget() = 0;
  // No points: an empty box, without axes or grid.
  virtual void show(const LinePlot& plot) = 0;
  virtual std::optional<int> touched() const = 0;
  virtual void touchAt(const QPoint& pos) = 0;
  // Where a value is drawn, in the widget's coordinates.
  virtual QPoint positionOf(const QPointF& value) const = 0;
};

// A ring of sections sized by their amounts.
class RingPlotView {
 public:
  virtual ~RingPlotView() = default;
  virtual QWidget* widget() = 0;
  virtual void setSections(const QList<std::pair<double, QColor>>& sections) = 0;
};

// Charts (Qt Charts), from the module loaded when a chart is first shown.
// The views are widgets owned by `parent`.
class ChartModule {
 public:
  virtual ~ChartModule() = default;
  virtual LinePlotView* newLinePlot(QWidget* parent) = 0;
  virtual RingPlotView* newRing(QWidget* parent) = 0;
};

// The loaded module, or null with `why` set.
ChartModule* chartModule(QString* why = nullptr);

}  // namespace tallimor

Q_DECLARE_INTERFACE(tallimor::ChartModule, "com.tallimor.ChartModule/1")
