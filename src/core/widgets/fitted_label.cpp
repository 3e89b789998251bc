#include "core/widgets/fitted_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {
// Smaller than this a heading no longer reads as one.
constexpr double kSmallest = 0.75;
}  // namespace

FittedLabel::FittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setMinimumWidth(10);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(text);
}

QFont FittedLabel::fittedFont() const {
  QFont f = font();
  const int room = contentsRect().width();
  const int needs = QFontMetrics(f).horizontalAdvance(text());
  if (room <= 0 || needs <= room) return f;
  const double scale = std::max(kSmallest, double(room) / needs);
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
  else f.setPointSizeF(f.pointSizeF() * scale);
  return f;
}

bool FittedLabel::fitsWhole() const {
  return QFontMetrics(fittedFont()).horizontalAdvance(text()) <= contentsRect().width();
}

void FittedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont f = fittedFont();
  const QRect room = contentsRect();
  p.setFont(f);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(room, int(alignment()) | Qt::TextSingleLine,
             QFontMetrics(f).elidedText(text(), Qt::ElideRight, room.width()));
}

}  // namespace tallimor
