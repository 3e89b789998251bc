#include "core/utils/typed_amount.h"

namespace tallimor {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Empty when `t` (already trimmed) has the shape of an amount, maybe not yet
// finished ("12." while typing); else why not.
QString shapeError(const QString& t, const QString& field, const AmountLimits& limits, bool typing) {
  if (t.contains(QLatin1Char(','))) return QStringLiteral("Type the amount without commas");
  const QString asNumber = QStringLiteral("Enter %1 as a number").arg(field);
  int whole = 0;
  int decimals = 0;
  bool point = false;
  for (QChar c : t) {
    if (c == QLatin1Char('.')) {
      if (point) return asNumber;
      point = true;
    } else if (isDigit(c)) {
      (point ? decimals : whole) += 1;
    } else {
      return asNumber;
    }
  }
  if (whole > limits.maxWholeDigits)
    return QStringLiteral("Enter %1 with at most %2 digits before the point").arg(field).arg(limits.maxWholeDigits);
  if (decimals > limits.maxDecimals)
    return limits.maxDecimals == 0 ? QStringLiteral("Enter %1 without decimals").arg(field)
                                   : QStringLiteral("Enter %1 with at most %2 digits after the point")
                                         .arg(field)
                                         .arg(limits.maxDecimals);
  if (!typing && whole == 0 && decimals == 0) return asNumber;  // "." alone
  return {};
}

}  // namespace

TypedAmount readTypedAmount(const QString& text, const QString& field, AmountLimits limits) {
  TypedAmount out;
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    out.empty = true;
    out.cents = 0;
    out.number = 0;
    return out;
  }
  out.error = shapeError(t, field, limits, false);
  if (!out.error.isEmpty()) return out;
  out.number = t.toDouble();
  // More than two decimals is no money amount (a weight, say): no cents then.
  if (limits.maxDecimals > 2) return out;
  // Whole digits are at most 10 by default: the cents fit a qint64 for any
  // limit below 16, which no money field comes near.
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? t : t.left(dot);
  QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
  qint64 cents = 0;
  for (QChar c : whole) cents = cents * 10 + (c.unicode() - '0');
  fraction = fraction.leftJustified(2, QLatin1Char('0'));
  for (qsizetype i = 0; i < 2; ++i) cents = cents * 10 + (fraction.at(i).unicode() - '0');
  out.cents = cents;
  return out;
}

TypedAmountValidator::TypedAmountValidator(QString field, AmountLimits limits, QObject* parent)
    : QValidator(parent), field_(std::move(field)), limits_(limits) {}

QValidator::State TypedAmountValidator::validate(QString& input, int&) const {
  // No white space while typing: a space inside ("1 000") is no amount.
  const QString error = shapeError(input, field_, limits_, true);
  if (!error.isEmpty()) {
    refusal_ = error;
    return Invalid;
  }
  return input.isEmpty() || input.endsWith(QLatin1Char('.')) ? Intermediate : Acceptable;
}

}  // namespace tallimor
