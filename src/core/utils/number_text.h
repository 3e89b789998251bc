#pragma once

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

}  // namespace tallimor
