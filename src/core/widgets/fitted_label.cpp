#include "core/widgets/fitted_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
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

QFont fontFitting(const QFont& font, const QString& text, int room) {
  QFont f = font;
  // Measured as the ellipsis is decided, to the fraction of a pixel: a text
  // rounded down into its room would be kept at full size and then cut.
  const qreal needs = QFontMetricsF(f).horizontalAdvance(text);
  if (room <= 0 || needs <= room) return f;
  const double scale = std::max(kSmallest, double(room) / needs);
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
  else f.setPointSizeF(f.pointSizeF() * scale);
  return f;
}

QFont FittedLabel::fittedFont() const { return fontFitting(font(), text(), contentsRect().width()); }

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
