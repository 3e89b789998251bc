#include "core/widgets/chart_module.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsPathItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPieSeries>
#include <QTextDocument>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

// A chart drawn straight onto the card behind it: no frame, background or
// legend, and no room around the plot beyond `margins` and the labels.
void bareChart(QChartView& view, const QMargins& margins) {
  view.setFrameShape(QFrame::NoFrame);
  view.setStyleSheet(QStringLiteral("background: transparent;"));
  view.setRenderHint(QPainter::Antialiasing);
  QChart* c = view.chart();
  c->legend()->hide();
  c->setBackgroundVisible(false);
  c->setMargins(margins);
  c->layout()->setContentsMargins(0, 0, 0, 0);
}

// Qt Charts clips the series to the plot: the ranges reach this share past
// the points, so the dots at the ends and on the zero line are whole.
constexpr double kEdgeRoom = 0.012;

// Labels at given values only, in the small grey of the chart's text, with
// no axis line and no grid, over `min` to `max`.
QCategoryAxis* labelAxis(const QFont& font, double min, double max) {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setLineVisible(false);
  axis->setGridLineVisible(false);
  axis->setLabelsFont(font);
  axis->setLabelsColor(QColor(0x75, 0x75, 0x75));
  axis->setRange(min, max);
  axis->setStartValue(min);
  return axis;
}

// The axis keys its labels by their text, and below a peak of 3 two levels
// can truncate to the same figure: a repeat gets invisible zero-width spaces.
void labelAt(QCategoryAxis* axis, QString label, double value) {
  while (axis->categoriesLabels().contains(label)) label += QChar(0x200B);
  axis->append(label, value);
}

// The category axis would also rule a line at the top of its range: the grid
// comes from an unlabelled axis of its own, with ticks at the levels alone.
QValueAxis* gridAxis(const QList<double>& levels, double min, double max) {
  auto* axis = new QValueAxis;
  axis->setLabelsVisible(false);
  axis->setLineVisible(false);
  axis->setGridLinePen(QPen(QColor(0xE0, 0xE0, 0xE0), 1, Qt::DashLine));
  axis->setRange(min, max);
  axis->setTickAnchor(0);
  // A quiet day has the zero line alone: a step past the top keeps it so.
  axis->setTickInterval(levels.size() > 1 ? levels[1] : 2 * max);
  axis->setTickType(QValueAxis::TicksDynamic);
  return axis;
}

class LineChartView : public QChartView, public LinePlotView {
 public:
  explicit LineChartView(QWidget* parent)
      : QChartView(parent),
        line_(new QLineSeries(this)),
        areaTop_(new QLineSeries(this)),
        areaBottom_(new QLineSeries(this)),
        area_(new QAreaSeries(areaTop_, areaBottom_)) {
    setMinimumHeight(180);
    setMouseTracking(true);
    bareChart(*this, QMargins(0, 10, 12, 0));
    QChart* c = chart();
    area_->setPen(Qt::NoPen);
    line_->setPointsVisible(true);
    line_->setMarkerSize(5);
    c->addSeries(area_);
    c->addSeries(line_);
    QColor back(0x37, 0x47, 0x4F);
    back.setAlphaF(0.9);
    tipBox_ = new QGraphicsPathItem(c);
    tipBox_->setPen(Qt::NoPen);
    tipBox_->setBrush(back);
    tipBox_->setZValue(1000);
    tipBox_->hide();
    tipText_ = new QGraphicsTextItem(tipBox_);
    tipText_->setDefaultTextColor(Qt::white);
    QFont bold = font();
    bold.setBold(true);
    tipText_->setFont(bold);
    tipText_->document()->setDocumentMargin(0);
    tipText_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    tipText_->setPos(8, 5);
    // A new size moves the points: the box follows its point.
    connect(c, &QChart::plotAreaChanged, this, [this] { placeTooltip(); });
    c->setVisible(false);
  }

  QWidget* widget() override { return this; }

  void show(const LinePlot& plot) override {
    plot_ = plot;
    touched_.reset();
    tipBox_->hide();
    // With no points the box stays empty: no axes, labels or grid either.
    chart()->setVisible(!plot_.points.isEmpty());
    if (plot_.points.isEmpty()) return;

    const QList<QPointF>& xy = plot_.points;
    double peak = 0;
    for (const QPointF& p : xy) peak = std::max(peak, p.y());
    line_->replace(xy);
    areaTop_->replace(xy);
    areaBottom_->replace({QPointF(xy.first().x(), 0), QPointF(xy.last().x(), 0)});
    line_->setPen(QPen(plot_.accent, 2));
    line_->setBrush(plot_.accent);
    // The fade runs from 30 % at the top of the plot to nothing at the zero
    // line; the brush spans the area alone, whose top is the peak.
    QLinearGradient fade(0, 0, 0, 1);
    fade.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor top = plot_.accent;
    top.setAlphaF(0.3 * peak / plot_.maxY);
    QColor bottom = plot_.accent;
    bottom.setAlphaF(0);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    area_->setBrush(fade);

    // The axes are made whole before the chart takes them: one the chart holds
    // lays out all its labels again on every change.
    for (QAbstractAxis* old : chart()->axes()) {
      chart()->removeAxis(old);
      delete old;
    }
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    QCategoryAxis* xAxis = labelAxis(small, -kEdgeRoom * plot_.maxX, (1 + kEdgeRoom) * plot_.maxX);
    for (const auto& [x, label] : plot_.xLabels) xAxis->append(label, x);
    QCategoryAxis* yAxis = labelAxis(small, -kEdgeRoom * plot_.maxY, plot_.maxY);
    for (const auto& [y, label] : plot_.yLabels) labelAt(yAxis, label, y);
    QValueAxis* grid = gridAxis(plot_.gridLevels, yAxis->min(), yAxis->max());
    chart()->addAxis(xAxis, Qt::AlignBottom);
    chart()->addAxis(yAxis, Qt::AlignLeft);
    chart()->addAxis(grid, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(area_), static_cast<QAbstractSeries*>(line_)})
      for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(xAxis), static_cast<QAbstractAxis*>(yAxis),
                                  static_cast<QAbstractAxis*>(grid)})
        s->attachAxis(axis);
  }

  std::optional<int> touched() const override { return touched_; }

  void touchAt(const QPoint& pos) override {
    if (plot_.points.isEmpty()) return;
    const double x = chart()->mapToValue(chart()->mapFromScene(mapToScene(pos)), line_).x();
    int best = 0;
    for (int i = 1; i < plot_.points.size(); ++i)
      if (std::fabs(plot_.points[i].x() - x) < std::fabs(plot_.points[best].x() - x)) best = i;
    touched_ = best;
    placeTooltip();
  }

  QPoint positionOf(const QPointF& value) const override {
    return mapFromScene(chart()->mapToScene(chart()->mapToPosition(value, line_)));
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { touchAt(e->pos()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (touched_ || e->buttons()) touchAt(e->pos());
  }
  void leaveEvent(QEvent*) override {
    touched_.reset();
    tipBox_->hide();
  }

 private:
  void placeTooltip() {
    if (!touched_ || *touched_ >= plot_.points.size()) {
      tipBox_->hide();
      return;
    }
    tipText_->setPlainText(plot_.tips.value(*touched_));
    tipText_->setTextWidth(-1);
    tipText_->setTextWidth(tipText_->document()->idealWidth());
    const QSizeF size = tipText_->boundingRect().size() + QSizeF(16, 10);
    const QPointF dot = chart()->mapToPosition(plot_.points[*touched_], line_);
    QPointF corner(dot.x() - size.width() / 2, dot.y() - size.height() - 8);
    corner.setX(std::clamp(corner.x(), 0.0, std::max(0.0, chart()->size().width() - size.width())));
    if (corner.y() < 0) corner.setY(dot.y() + 8);
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    tipBox_->setPath(box);
    tipBox_->setPos(corner);
    tipBox_->show();
  }

  LinePlot plot_;
  std::optional<int> touched_;
  QLineSeries* line_;
  QLineSeries* areaTop_;
  QLineSeries* areaBottom_;
  QAreaSeries* area_;
  QGraphicsPathItem* tipBox_;
  QGraphicsTextItem* tipText_;
};

class RingChartView : public QChartView, public RingPlotView {
 public:
  explicit RingChartView(QWidget* parent) : QChartView(parent), ring_(new QPieSeries(this)) {
    setFixedSize(100, 100);
    bareChart(*this, QMargins());
    // Sized against the whole 100 × 100 box: an outer radius of 45 and a hole of 25.
    ring_->setPieSize(0.9);
    ring_->setHoleSize(0.5);
    chart()->addSeries(ring_);
  }

  QWidget* widget() override { return this; }

  void setSections(const QList<std::pair<double, QColor>>& sections) override {
    ring_->clear();
    for (const auto& [amount, colour] : sections) {
      if (!(amount > 0)) continue;
      QPieSlice* slice = ring_->append(QString(), amount);
      slice->setBrush(colour);
    }
    // Between two sections a white seam 2 wide, which on the white card reads as a gap.
    const QPen seam = ring_->count() > 1 ? QPen(Qt::white, 2) : QPen(Qt::NoPen);
    for (QPieSlice* slice : ring_->slices()) slice->setPen(seam);
  }

 private:
  QPieSeries* ring_;
};

}  // namespace

class QtChartsModule : public QObject, public ChartModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "com.tallimor.ChartModule/1")
  Q_INTERFACES(tallimor::ChartModule)

 public:
  LinePlotView* newLinePlot(QWidget* parent) override { return new LineChartView(parent); }
  RingPlotView* newRing(QWidget* parent) override { return new RingChartView(parent); }
};

}  // namespace tallimor

#include "charts_module.moc"
