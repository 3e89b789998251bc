/*
 * Rounds amounts by way of their 15-digit decimal text and writes them out from the whole number
 * that results. roundedAt does the rounding; paiseOf and fixedText both rest on it, so a sum
 * counted in paise and the text shown for it agree.
 */
#include "core/utils/paise.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tallimor {

namespace {

constexpr int kDigits = 15;  // what a double holds of a decimal, exactly

// Indexed by the exponent: kPow10[n] is 10^n.
constexpr qint64 kPow10[] = {1,
                             10,
                             100,
                             1000,
                             10000,
                             100000,
                             1000000,
                             10000000,
                             100000000,
                             1000000000,
                             10000000000,
                             100000000000,
                             1000000000000,
                             10000000000000,
                             100000000000000,
                             1000000000000000,
                             10000000000000000,
                             100000000000000000,
                             1000000000000000000};

}  // namespace

bool roundedAt(double amount, int decimals, qint64* out) {
  if (!std::isfinite(amount) || decimals < 0 || decimals > 6) return false;
  if (amount == 0) {
    *out = 0;
    return true;
  }
  // d.dddddddddddddde±x: the 15 digits are a whole number `mantissa` and the
  // value is mantissa × 10^(exponent - 14).
  char text[40];
  // One digit before the point and 14 after it. 180.58499999999998 is written as
  // 1.80585000000000e+02, which gives mantissa 180585000000000 and exponent 2.
  const auto written = std::to_chars(text, text + sizeof text, std::fabs(amount), std::chars_format::scientific, kDigits - 1);
  if (written.ec != std::errc()) return false;
  qint64 mantissa = 0;
  const char* p = text;
  for (; p != written.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
  if (p == written.ptr) return false;
  // The text has no terminator: the exponent is read within it.
  const char* sign = p + 1;
  if (sign != written.ptr && *sign == '+') ++sign;
  int exponent = 0;
  if (std::from_chars(sign, written.ptr, exponent).ec != std::errc()) return false;
  // The wanted whole number is mantissa × 10^shift.
  const int shift = exponent - (kDigits - 1) + decimals;
  // Stays 0 when the shift is below -15, as the amount is then less than a tenth of the last
  // place.
  qint64 whole = 0;
  if (shift >= 0) {
    // The mantissa is below 10^15, so three more digits still fit a qint64.
    if (shift > 3) return false;  // beyond 10^18: no amount this program holds
    whole = mantissa * kPow10[shift];
  } else if (-shift <= kDigits) {
    // For 180.585 at two places the shift is -10: the division gives 18058, and the remainder is
    // exactly half the unit, so it becomes 18059.
    const qint64 unit = kPow10[-shift];
    whole = mantissa / unit;
    if (2 * (mantissa % unit) >= unit) ++whole;
  }
  *out = amount < 0 ? -whole : whole;
  return true;
}

qint64 paiseOf(double rupees) {
  qint64 paise = 0;
  // An amount too large for roundedAt also counts as 0.
  return roundedAt(rupees, 2, &paise) ? paise : 0;
}

double rupeesOf(qint64 paise) { return double(paise) / 100; }

QString moneyAmountText(double rupees) {
  QString text = moneyText(std::isfinite(rupees) ? rupees : 0);
  if (text.endsWith(QLatin1String(".00"))) text.chop(3);
  return text;
}

QString fixedText(double amount, int decimals) {
  if (std::isnan(amount)) return QStringLiteral("NaN");
  if (std::isinf(amount)) return amount > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  decimals = std::clamp(decimals, 0, 6);
  qint64 scaled = 0;
  // Too large to be scaled: Qt formats the double itself.
  if (!roundedAt(amount, decimals, &scaled)) return QString::number(amount, 'f', decimals);
  // The sign comes from the rounded number, so -0.001 at two places is "0.00".
  const QString sign = scaled < 0 ? QStringLiteral("-") : QString();
  const QString digits = QString::number(scaled < 0 ? -scaled : scaled);
  if (decimals == 0) return sign + digits;
  // Leaves at least one digit before the point: 5 paise become "005" and then "0.05".
  const QString padded = digits.rightJustified(decimals + 1, QLatin1Char('0'));
  return sign + padded.left(padded.size() - decimals) + QLatin1Char('.') + padded.right(decimals);
}

}  // namespace tallimor
