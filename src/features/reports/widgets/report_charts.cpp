#include "features/reports/widgets/report_charts.h"

#include "features/reports/logic/report_formats.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tallimor {

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(180);
  setMouseTracking(true);
}

void LineChart::setPoints(QList<ChartPoint> points, QColor accent, bool daily, QString symbol) {
  points_ = std::move(points);
  accent_ = accent;
  daily_ = daily;
  symbol_ = std::move(symbol);
  touched_.reset();
  update();
}

double LineChart::maxX() const {
  double m = 0;
  for (const ChartPoint& p : points_) m = std::max(m, p.x);
  return m <= 0 ? 23 : m;
}

double LineChart::maxY() const {
  double m = 0;
  for (const ChartPoint& p : points_) m = std::max(m, p.y);
  return (m == 0 ? 100 : m) * 1.2;
}

QList<double> LineChart::gridLevels() const {
  double peak = 0;
  for (const ChartPoint& c : points_) peak = std::max(peak, c.y);
  if (!(peak > 0)) return {0};
  QList<double> out;
  const double step = peak / 3;
  for (int i = 0; i * step <= maxY() + 1e-9; ++i) out.append(i * step);
  return out;
}

QRectF LineChart::plot() const { return QRectF(52, 10, width() - 64, height() - 36); }

QPointF LineChart::at(const ChartPoint& p) const {
  const QRectF r = plot();
  return {r.left() + p.x / maxX() * r.width(), r.bottom() - p.y / maxY() * r.height()};
}

QString LineChart::tooltipText(int index) const {
  const ChartPoint& p = points_.at(index);
  const QString head = daily_ ? report_format::hourLabel(static_cast<int>(p.x))
                              : QStringLiteral("Day ") + QString::number(static_cast<qint64>(p.x));
  return head + QLatin1Char('\n') + symbol_ + QString::number(static_cast<qint64>(p.y));
}

void LineChart::touchAt(const QPoint& pos) {
  if (points_.isEmpty()) return;
  int best = 0;
  for (int i = 1; i < points_.size(); ++i)
    if (std::fabs(at(points_[i]).x() - pos.x()) < std::fabs(at(points_[best]).x() - pos.x())) best = i;
  touched_ = best;
  update();
}

void LineChart::mousePressEvent(QMouseEvent* e) { touchAt(e->pos()); }
void LineChart::mouseMoveEvent(QMouseEvent* e) {
  if (touched_ || e->buttons()) touchAt(e->pos());
}
void LineChart::leaveEvent(QEvent*) {
  touched_.reset();
  update();
}

void LineChart::paintEvent(QPaintEvent*) {
  if (points_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = plot();
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  p.setFont(small);

  QPen grid(QColor(0xE0, 0xE0, 0xE0), 1, Qt::DashLine);
  for (const double v : gridLevels()) {
    const double y = r.bottom() - v / maxY() * r.height();
    p.setPen(grid);
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    p.setPen(QColor(0x75, 0x75, 0x75));
    p.drawText(QRectF(0, y - 8, r.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
               report_format::axisLabel(symbol_, v));
  }
  // Bottom labels.
  const double xStep = daily_ ? 6 : (maxX() > 6 ? std::floor(maxX() / 4) : 1);
  for (double x = 0; x <= maxX() + 1e-9; x += xStep) {
    QString label;
    if (daily_)
      label = report_format::hourLabel(static_cast<int>(x));
    else if (x == std::floor(x))
      label = QString::number(static_cast<qint64>(x));
    const double px = r.left() + x / maxX() * r.width();
    p.drawText(QRectF(px - 24, r.bottom() + 4, 48, 16), Qt::AlignCenter, label);
  }

  QPainterPath line;
  for (int i = 0; i < points_.size(); ++i) i == 0 ? line.moveTo(at(points_[i])) : line.lineTo(at(points_[i]));
  QPainterPath area = line;
  area.lineTo(at(points_.last()).x(), r.bottom());
  area.lineTo(at(points_.first()).x(), r.bottom());
  area.closeSubpath();
  QLinearGradient fade(r.topLeft(), r.bottomLeft());
  QColor top = accent_;
  top.setAlphaF(0.3);
  QColor bottom = accent_;
  bottom.setAlphaF(0);
  fade.setColorAt(0, top);
  fade.setColorAt(1, bottom);
  p.fillPath(area, fade);
  p.setPen(QPen(accent_, 2));
  p.drawPath(line);
  p.setBrush(accent_);
  for (const ChartPoint& c : points_) p.drawEllipse(at(c), 2.5, 2.5);

  if (touched_ && *touched_ < points_.size()) {
    const QPointF dot = at(points_[*touched_]);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QString text = tooltipText(*touched_);
    const QRectF box = QFontMetricsF(bold).boundingRect(QRectF(0, 0, 200, 60), Qt::AlignCenter, text).adjusted(-8, -5, 8, 5);
    QRectF placed(dot.x() - box.width() / 2, dot.y() - box.height() - 8, box.width(), box.height());
    placed.moveLeft(std::clamp(placed.left(), 0.0, width() - placed.width()));
    if (placed.top() < 0) placed.moveTop(dot.y() + 8);
    QColor back(0x37, 0x47, 0x4F);
    back.setAlphaF(0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(placed, 6, 6);
    p.setPen(Qt::white);
    p.drawText(placed, Qt::AlignCenter, text);
  }
}

RingChart::RingChart(QWidget* parent) : QWidget(parent) { setFixedSize(100, 100); }

void RingChart::setSections(QList<std::pair<double, QColor>> sections) {
  sections_ = std::move(sections);
  update();
}

void RingChart::paintEvent(QPaintEvent*) {
  double total = 0;
  for (const auto& s : sections_) total += std::max(0.0, s.first);
  if (total <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Hole of radius 25, sections 20 wide, a gap of 2 between sections.
  const QRectF ring(15, 15, 70, 70);
  const double gapDeg = sections_.size() > 1 ? 2.0 / 35.0 * 180.0 / M_PI : 0;
  double startDeg = 90;
  for (const auto& [amount, colour] : sections_) {
    const double span = std::max(0.0, amount) / total * 360.0;
    if (span <= 0) continue;
    p.setPen(QPen(colour, 20, Qt::SolidLine, Qt::FlatCap));
    const double drawn = std::max(0.5, span - gapDeg);
    p.drawArc(ring, static_cast<int>(startDeg * 16), static_cast<int>(-drawn * 16));
    startDeg -= span;
  }
}

}  // namespace tallimor
