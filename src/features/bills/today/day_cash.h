#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace tallimor {

class PreferencesStore;

// The opening cash and the cash counted in the drawer, kept per day in the
// preferences under "opening_cash_" / "actual_cash_" and the day as
// "yyyy-MM-dd". A missing value reads as 0.
struct DayCash {
  double opening = 0;
  double actual = 0;
};

QString openingCashKey(const QDate& day);
QString actualCashKey(const QDate& day);

DayCash loadDayCash(const PreferencesStore& prefs, const QDate& day);
// Each answers true once the value is on disk.
bool saveOpeningCash(PreferencesStore& prefs, const QDate& day, double value);
bool saveActualCash(PreferencesStore& prefs, const QDate& day, double value);

// Carries the counted cash over as the next calendar day's opening cash
// (replacing one stored there) and answers that day; an invalid date when
// the write failed. Nothing else of the closed day changes.
QDate closeDay(PreferencesStore& prefs, const QDate& day, double actualCash);

// A difference of at least a paisa either way needs a warning and the
// accountant PIN before the day closes.
bool closeNeedsWarning(double difference);

// "+₹500" above 0, else the symbol and the signed amount ("₹-20.50", "₹0").
QString differenceText(double difference);

// The edit dialog's field: empty for 0, else the value with its cents (saved
// untouched it must come back as it was).
QString cashEntryStart(double value);
// The typed text as a number, or `current` when it is none (empty, words,
// or a non-finite value that would spoil the stored figure).
double cashEntryValue(const QString& text, double current);

// A cash count as typed in the edit dialog: an empty field keeps `current`;
// otherwise a plain amount of 0 to 10,000,000 with at most two decimals.
// Anything else gives no value and the line to show in red.
struct CashEntry {
  std::optional<double> value;
  QString error;
};
CashEntry readCashEntry(const QString& text, double current);

}  // namespace tallimor
