#pragma once

#include <QString>
#include <QtGlobal>

namespace tallimor {

// Money is held as double rupees; every rule that counts, compares or adds
// it does so in whole paise through these two.
//
// A double carries the decimal it was written as only to 15 significant
// digits: 180.585 comes back from 1003.25 × 18% as 180.58499999999998, and a
// plain llround(x * 100) charges 180.58 where the shop counts 180.59. So the
// value is first read as its 15-digit decimal and that decimal is rounded,
// halves away from zero: 1.005 → 101, -0.125 → -13. Not a number is 0.
qint64 paiseOf(double rupees);
double rupeesOf(qint64 paise);

// The same rounding at 0 to 6 decimals: `amount` × 10^decimals as a whole
// number (2.5 at none → 3, 6.25 at one → 63). False for a value not finite or
// beyond 10^18 at that place.
bool roundedAt(double amount, int decimals, qint64* out);

// `amount` written with `decimals` (0 to 6) places, rounded as above, without
// grouping: "180.59", "-0.13", "0.00", never "-0.00". What a screen shows is
// what was added up. "NaN", "Infinity" for those.
QString fixedText(double amount, int decimals);
inline QString moneyText(double rupees) { return fixedText(rupees, 2); }
// The same with a whole amount's ".00" dropped, as figures are shown with
// decimals off: "1107.60", "1108", "-0.50"; the paise always stay.
QString moneyAmountText(double rupees);

}  // namespace tallimor
