#pragma once

#include <QLocale>
#include <QString>

#include <cmath>

namespace tallimor {

// `v` rounded to a whole number (halves away from zero) and written without
// decimals or grouping: 12.5 → "13", 1234.4 → "1234". A value that rounds
// to zero is "0", never "-0".
inline QString wholeNumberText(double v) {
  double r = std::round(v);
  if (r == 0) r = 0;  // drops the sign of -0
  return QString::number(r, 'f', 0);
}

// `v` in the shortest text that reads back as the same number, without
// exponent or grouping: 12.5 → "12.5", 250.75 → "250.75", 10 → "10", 0.1 → "0.1".
// A field shown this way and saved untouched stores what it showed.
inline QString exactNumberText(double v) {
  if (!std::isfinite(v)) return QStringLiteral("0");
  if (v == 0) return QStringLiteral("0");  // drops the sign of -0
  QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
  return text;
}

// A count and its noun, which agrees with it: (1, "order", "orders") →
// "1 order", (0 or 2, …) → "0 orders", "2 orders".
inline QString countText(qint64 n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

}  // namespace tallimor
