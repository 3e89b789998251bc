#pragma once

#include "core/utils/filled_text.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tallimor::report_format {

// The en_IN currency format: "INR", Indian digit grouping (1,23,456) and
// `decimals` decimals, e.g. INR1,23,456.50; a minus sign goes first.
QString inr(double value, int decimals);
// The same figure with the shop's own symbol in place of "INR" ("₹1,234.50",
// "$1,234.50"); "INR" stays only when the shop has none.
QString money(double value, int decimals, const QString& symbol);
// The Sales tab's one choice: no decimals when every figure it shows is whole,
// else two, so a paisa of one figure is never rounded away for the others.
int salesDecimals(const QList<double>& figures);
// "12 AM", "1 AM" … "12 PM", "1 PM" … for an hour 0 to 24.
QString hourLabel(int hour);
// A left label of the chart: symbol + "0", symbol + "2.5k" from 1000 up,
// else symbol + the whole part.
QString axisLabel(const QString& symbol, double value);
// The name without a trailing "()" (blanks before or inside it too), trimmed.
QString itemName(const QString& name);
// "Today, 4:05 PM" within 24 hours of now, else "16 Dec, 04:05 PM": the
// dates in the shown language, the words kept apart for the screen to show
// in it.
FilledText expenseTime(const QDateTime& at, const QDateTime& now);
// "Mar 3 - Mar 9" (in the shown language) for a custom range, else the
// period's name.
QString filterText(const QString& periodName, const std::optional<std::pair<QDate, QDate>>& range);

}  // namespace tallimor::report_format
