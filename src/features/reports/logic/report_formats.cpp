/*
 * Turns report figures, hours and dates into the short texts shown on screen. Money goes through
 * one path: the absolute value becomes fixed-decimal text, its whole part is regrouped as text,
 * and the sign and currency mark go on last, so money() only has to swap the mark. The functions
 * keep no state of their own, though the date texts follow the shared display settings.
 */
#include "features/reports/logic/report_formats.h"

#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tallimor::report_format {

QString inr(double value, int decimals) {
  const QString fixed = fixedText(std::fabs(value), decimals);
  const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
  QString whole = dot < 0 ? fixed : fixed.left(dot);
  const QString fraction = dot < 0 ? QString() : fixed.mid(dot);
  // Last three digits, then groups of two.
  QString grouped;
  if (whole.size() > 3) {
    grouped = whole.right(3);
    whole.chop(3);
    // Stops with one or two digits left, so no comma can lead: 1234567 gives 567, then 34,567,
    // then 12,34,567.
    while (whole.size() > 2) {
      grouped.prepend(whole.right(2) + QLatin1Char(','));
      whole.chop(2);
    }
    grouped.prepend(whole + QLatin1Char(','));
  } else {
    grouped = whole;
  }
  // The sign is judged on the rounded text, so -0.001 at two decimals shows INR0.00 without a
  // minus.
  const bool negative = value < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
  return (negative ? QStringLiteral("-INR") : QStringLiteral("INR")) + grouped + fraction;
}

QString money(double value, int decimals, const QString& symbol) {
  QString text = inr(value, decimals);
  // The shop's symbol, as every other screen writes it; "INR" only stands in
  // when none is set.
  if (symbol.isEmpty()) return text;
  // Replacing in place keeps a minus ahead of the symbol: -INR50 becomes -$50.
  return text.replace(text.indexOf(QLatin1String("INR")), 3, symbol);
}

int salesDecimals(const QList<double>& figures) {
  // One figure with paise settles it, as 12.50 leaves 50; an empty list gives 0.
  for (double v : figures)
    if (paiseOf(v) % 100 != 0) return 2;
  return 0;
}

QString hourLabel(int hour) {
  if (hour == 0 || hour == 24) return QStringLiteral("12 AM");
  if (hour == 12) return QStringLiteral("12 PM");
  if (hour > 12) return QString::number(hour - 12) + QStringLiteral(" PM");
  return QString::number(hour) + QStringLiteral(" AM");
}

QString axisLabel(const QString& symbol, double value) {
  if (value == 0) return symbol + QStringLiteral("0");
  if (value >= 1000) return symbol + QString::number(value / 1000, 'f', 1) + QStringLiteral("k");
  // The cast drops the fraction instead of rounding, so 999.9 shows as 999.
  return symbol + QString::number(static_cast<qint64>(value));
}

QString itemName(const QString& name) {
  static const QRegularExpression kEmptyParens(QStringLiteral("\\s*\\(\\s*\\)$"));
  QString out = name;
  out.remove(kEmptyParens);
  return out.trimmed();
}

FilledText expenseTime(const QDateTime& at, const QDateTime& now) {
  const QDateTime local = at.toLocalTime();
  const bool hours24 = shown_dates::timesIn24Hours(false);
  if (std::llabs(at.secsTo(now)) < 24 * 3600)
    return {QStringLiteral("Today, %1"), {shown_dates::timeOfDay(local.time(), hours24)}};
  return {QStringLiteral("%1"), {shown_dates::shortMoment(local, hours24)}};
}

QString filterText(const QString& periodName, const std::optional<std::pair<QDate, QDate>>& range) {
  const QLocale shown = shown_dates::locale();
  if (range)
    return shown.toString(range->first, QStringLiteral("MMM d")) + QStringLiteral(" - ") +
           shown.toString(range->second, QStringLiteral("MMM d"));
  if (periodName.isEmpty()) return periodName;
  return periodName.left(1).toUpper() + periodName.mid(1);
}

}  // namespace tallimor::report_format
