/*
 * Paints a full circle with a shorter arc over it, which a timer moves on while the widget is
 * shown.
 */
#include "core/widgets/busy_ring.h"

#include <QPainter>
#include <QPen>

namespace tallimor {

BusyRing::BusyRing(int side, QWidget* parent) : QWidget(parent), side_(side) {
  setObjectName(QStringLiteral("BusyRing"));
  setFixedSize(side, side);
  turn_.setInterval(50);
  connect(&turn_, &QTimer::timeout, this, [this] {
    // Twelve steps of 30 degrees at 50 ms make one turn in 600 ms.
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int pen = qMax(2, side_ / 8);
  const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  p.setPen(QPen(palette().color(QPalette::Mid), pen));
  p.drawEllipse(box);
  p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counterclockwise; the minus sign makes the
  // 100-degree arc turn clockwise.
  p.drawArc(box, -angle_ * 16, 100 * 16);
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  turn_.start();
}

void BusyRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  turn_.stop();
}

}  // namespace tallimor
