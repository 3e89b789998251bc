/*
 * Turns the tile area's size and the layout setting into a column count and a tile ratio; the
 * width gives a default count, which a readable setting replaces.
 */
#include "features/products/logic/picker_layout.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

// A whole number above 0, or 0.
int positiveWhole(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok && n > 0 ? n : 0;
}

}  // namespace

GridShape gridShape(double width, double height, const QString& layout) {
  const int byWidth = std::max(2, int(std::floor(width / 140)));
  if (layout == QLatin1String("Auto")) return {byWidth, width > 600 ? 0.72 : 0.68};
  const bool wide = width > height;
  GridShape shape{byWidth, wide ? 0.75 : 0.7};
  if (layout.contains(QLatin1String(" Columns"))) {
    if (const int n = positiveWhole(layout.section(QLatin1Char(' '), 0, 0))) shape.columns = n;
  } else if (const QStringList parts = layout.split(QLatin1Char(':')); parts.size() == 2) {
    const int a = positiveWhole(parts[0]);
    const int b = positiveWhole(parts[1]);
    // "4:6" gives 6 columns when the area is wider than high, else 4; unless both sides read, the
    // width's count stands.
    if (a && b) shape.columns = wide ? std::max(a, b) : std::min(a, b);
  }
  return shape;
}

}  // namespace tallimor
