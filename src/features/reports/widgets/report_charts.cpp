/*
 * Prepares report figures for plotting and leaves the drawing to a chart module that is looked up
 * at run time. Each chart widget asks fill() for a view in its constructor and keeps the pointer,
 * which is null when the module cannot be had. LineChart works out ranges, labels and tooltips
 * from its stored points, so these answers do not depend on the module.
 */
#include "features/reports/widgets/report_charts.h"

#include "core/platform/late_module.h"
#include "core/utils/logging.h"
#include "features/reports/logic/report_formats.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallimor {

ChartModule* chartModule(QString* why) { return lateModule<ChartModule>(QStringLiteral("tallimor_charts"), why); }

namespace {

// The chart module's view filling `host`, or a line saying why there is none.
template <typename View, typename Make>
View* fill(QWidget* host, Make make) {
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  QString why;
  ChartModule* charts = chartModule(&why);
  if (!charts) {
    TWARN(lcUi) << "Charts are not available: " << why;
    auto* note = new QLabel(QStringLiteral("Charts are not available on this installation"), host);
    note->setObjectName(QStringLiteral("chartsUnavailable"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);
    return nullptr;
  }
  // The view's own widget goes into the layout, so it follows the host's size.
  View* view = make(*charts);
  layout->addWidget(view->widget());
  return view;
}

}  // namespace

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(180);
  plot_ = fill<LinePlotView>(this, [this](ChartModule& charts) { return charts.newLinePlot(this); });
}

void LineChart::setPoints(QList<ChartPoint> points, QColor accent, bool daily, QString symbol) {
  // Stored before the check for a plot, so maxX(), gridLevels() and tooltipText() answer from the
  // new data even without the module.
  points_ = std::move(points);
  daily_ = daily;
  symbol_ = std::move(symbol);
  if (!plot_) return;
  LinePlot plot;
  plot.accent = accent;
  if (!points_.isEmpty()) {
    plot.maxX = maxX();
    plot.maxY = maxY();
    for (int i = 0; i < points_.size(); ++i) {
      plot.points.append({points_[i].x, points_[i].y});
      plot.tips.append(tooltipText(i));
    }
    // Daily labels fall every 6 hours. Otherwise a range up to 6 is labelled at each step and a
    // longer one about every quarter: 30 gives floor(7.5) = 7, so 0, 7, 14, 21, 28. The step is
    // never below 1, so the loop ends.
    const double xStep = daily_ ? 6 : (plot.maxX > 6 ? std::floor(plot.maxX / 4) : 1);
    for (double x = 0; x <= plot.maxX + 1e-9; x += xStep)
      plot.xLabels.append(
          {x, daily_ ? report_format::hourLabel(static_cast<int>(x)) : QString::number(static_cast<qint64>(x))});
    plot.gridLevels = gridLevels();
    for (const double v : plot.gridLevels) plot.yLabels.append({v, report_format::axisLabel(symbol_, v)});
  }
  plot_->show(plot);
}

double LineChart::maxX() const {
  double m = 0;
  for (const ChartPoint& p : points_) m = std::max(m, p.x);
  // With no points, or none beyond zero, the axis still needs a width, so it runs to 23.
  return m <= 0 ? 23 : m;
}

double LineChart::maxY() const {
  double m = 0;
  for (const ChartPoint& p : points_) m = std::max(m, p.y);
  // Leaves a fifth of the peak free above the curve: 500 gives 600. An all-zero curve gets 120, so
  // the range is never empty.
  return (m == 0 ? 100 : m) * 1.2;
}

QList<double> LineChart::gridLevels() const {
  double peak = 0;
  for (const ChartPoint& c : points_) peak = std::max(peak, c.y);
  // Must return here, because a peak of zero would make the step zero and the loop below endless.
  if (!(peak > 0)) return {0};
  QList<double> out;
  const double step = peak / 3;
  // A peak of 300 has a top of 360, so the levels are 0, 100, 200 and 300. The small margin
  // absorbs rounding.
  for (int i = 0; i * step <= maxY() + 1e-9; ++i) out.append(i * step);
  return out;
}

QString LineChart::tooltipText(int index) const {
  const ChartPoint& p = points_.at(index);
  const QString head = daily_ ? report_format::hourLabel(static_cast<int>(p.x))
                              : QStringLiteral("Day ") + QString::number(static_cast<qint64>(p.x));
  // The cast cuts off the fraction, so 149.9 is shown as 149.
  return head + QLatin1Char('\n') + symbol_ + QString::number(static_cast<qint64>(p.y));
}

std::optional<int> LineChart::touched() const { return plot_ ? plot_->touched() : std::nullopt; }

void LineChart::touchAt(const QPoint& pos) {
  // The position arrives in this widget's coordinates and the plot expects its own; positionOf()
  // converts the other way.
  if (plot_) plot_->touchAt(plot_->widget()->mapFrom(this, pos));
}

std::optional<QPoint> LineChart::positionOf(const QPointF& value) const {
  if (!plot_) return std::nullopt;
  return plot_->widget()->mapTo(this, plot_->positionOf(value));
}

RingChart::RingChart(QWidget* parent) : QWidget(parent) {
  setFixedSize(100, 100);
  ring_ = fill<RingPlotView>(this, [this](ChartModule& charts) { return charts.newRing(this); });
}

void RingChart::setSections(QList<std::pair<double, QColor>> sections) {
  // The sections are not kept here, so without the module they are dropped.
  if (ring_) ring_->setSections(sections);
}

}  // namespace tallimor
