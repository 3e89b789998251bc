/*
 * Keeps each day's opening and actual cash in the preferences store, closes a day, and converts
 * between amounts and their text. Every day has one key per figure, and closing a day writes its
 * actual cash under the next day's opening key. The text helpers touch no storage.
 */
#include "features/bills/today/day_cash.h"

#include "core/platform/preferences_store.h"
#include "core/utils/paise.h"
#include "features/bills/today/day_figures.h"

#include <QRegularExpression>
#include <cmath>

namespace tallimor {
namespace {

// Gives, for example, opening_cash_2025-03-09; with another prefix or date pattern, values already
// saved would no longer be found.
QString dayKey(const char* prefix, const QDate& day) {
  return QLatin1String(prefix) + day.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

QString openingCashKey(const QDate& day) { return dayKey("opening_cash_", day); }
QString actualCashKey(const QDate& day) { return dayKey("actual_cash_", day); }

DayCash loadDayCash(const PreferencesStore& prefs, const QDate& day) {
  // A day that was never saved reads as 0, the same as one saved as 0.
  return DayCash{prefs.getDouble(openingCashKey(day), 0.0), prefs.getDouble(actualCashKey(day), 0.0)};
}

bool saveOpeningCash(PreferencesStore& prefs, const QDate& day, double value) {
  return prefs.setDouble(openingCashKey(day), value);
}

bool saveActualCash(PreferencesStore& prefs, const QDate& day, double value) {
  return prefs.setDouble(actualCashKey(day), value);
}

QDate closeDay(PreferencesStore& prefs, const QDate& day, double actualCash) {
  // The calendar's next day, not 24 hours on: across a clock change those
  // land on the same day or skip one.
  const QDate next = day.addDays(1);
  return saveOpeningCash(prefs, next, actualCash) ? next : QDate();
}

// Lets tiny remainders pass in both directions: 0.004 needs no warning, while 5 or -5 does.
bool closeNeedsWarning(double difference) { return difference != 0 && std::abs(difference) >= 0.01; }

QString differenceText(double difference) {
  return difference > 0 ? QLatin1Char('+') + dayMoneyText(difference) : dayMoneyText(difference);
}

QString cashEntryStart(double value) { return paiseOf(value) == 0 ? QString() : moneyAmountText(value); }

double cashEntryValue(const QString& text, double current) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : current;
}

// Specific checks come first, so 1,500 gets the comma message and not the general one. Blank text
// keeps `current`, and 1500. is accepted.
CashEntry readCashEntry(const QString& text, double current) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {current, {}};
  if (t.contains(QLatin1Char(','))) return {std::nullopt, QStringLiteral("Type the amount without commas.")};
  if (t.startsWith(QLatin1Char('-'))) return {std::nullopt, QStringLiteral("The amount cannot be negative.")};
  static const QRegularExpression plain(QStringLiteral("^\\d+(\\.(\\d*))?$"));
  const auto m = plain.match(t);
  if (!m.hasMatch()) return {std::nullopt, QStringLiteral("Enter an amount like 1500 or 1500.50.")};
  if (m.captured(2).size() > 2) return {std::nullopt, QStringLiteral("Use at most two decimal places.")};
  const double value = t.toDouble();
  if (!(value <= 10000000.0)) return {std::nullopt, QStringLiteral("The amount cannot be above 10,000,000.")};
  return {value, {}};
}

}  // namespace tallimor
