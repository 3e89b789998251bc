#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gmpxx.h>
#include <optional>

namespace tallimor {

// The cash calculator's run-wide values and its keys. Every opening of the
// panel shows the same engine, so what was typed, added and counted is still
// there when the panel comes back; nothing of it is stored on disk.
//
// Amounts are exact rationals: an operand's text is read digit for digit and
// the four operations lose nothing, so the only rounding happens when a result
// is written as text.
class CalculatorEngine : public StateNotifierBase {
 public:
  enum Tab { Standard = 0, Cost = 1, History = 2 };

  explicit CalculatorEngine(QObject* parent = nullptr) : StateNotifierBase(parent) {}

  // The standard calculator.
  const QString& display() const { return display_; }
  const QString& storedOperand() const { return storedOperand_; }
  const QString& pendingOperator() const { return pendingOperator_; }
  bool startNewEntry() const { return startNewEntry_; }
  const QStringList& history() const { return history_; }

  // One key of the keypad by its label: "0"–"9", ".", "C", "⌫", "+", "-", "x",
  // "÷", "=". Other labels do nothing.
  void press(const QString& key);
  // Works out the pending operation, if any (the "=" key and chained operators).
  void calculateResult();

  // Amounts added with "Add Item".
  const QList<mpq_class>& savedItems() const { return savedItems_; }
  void addItem();
  void removeItem(int index);
  mpq_class savedItemsTotal() const;

  // The cash counter: one count per face value, shared by every country's list.
  qint64 count(int faceValue) const { return denominationsCount_.value(faceValue, 0); }
  void increment(int faceValue);
  void decrement(int faceValue);
  // Sets the count of every face value of `faceValues` to 0; others stay.
  void clearCounts(const QList<int>& faceValues);
  qint64 grandTotal(const QList<int>& faceValues) const;

  int selectedTab() const { return selectedTab_; }
  void setSelectedTab(int tab);

  // Reads a display text as an exact number: an optional sign, digits with at
  // most one ".", an optional exponent. Anything else ("Error", "-", "") is not
  // a number.
  static std::optional<mpq_class> parseNumber(const QString& text);
  // The text a result shows as: a short terminating value in full ("0.3",
  // "15"), anything else rounded half away from zero to 8 decimals with the
  // trailing zeros and "." dropped; exponent form from 1e21 up and below 1e-6.
  static QString formatResult(const mpq_class& value);
  // Exactly two decimals, rounded half away from zero ("12.50").
  static QString formatMoney(const mpq_class& value);

 private:
  void clearAll();
  void pressOperator(const QString& op);
  void pressDot();
  void pressDigit(const QString& digit);
  void backspace();

  QString display_ = QStringLiteral("0");
  QString storedOperand_;
  QString pendingOperator_;
  bool startNewEntry_ = false;
  QStringList history_;
  QList<mpq_class> savedItems_;
  QMap<int, qint64> denominationsCount_;
  int selectedTab_ = Standard;
};

// The face values of the cash counter for a country code and currency symbol;
// the first row that matches wins.
QList<int> denominationsForCountry(const QString& countryCode, const QString& currencySymbol);

// The currency symbol the calculator shows: the general settings' currency,
// else the app-wide active symbol.
QString calculatorCurrencySymbol(const QString& settingsCurrency, const QString& activeSymbol);
// The country code: the loaded profile's own when it has one, else "US" for
// "$" and "IN" for any other symbol.
QString calculatorCountryCode(const std::optional<QString>& loadedProfileCode, const QString& currencySymbol);

// How a face value is pictured: US notes, coins of 5 and less elsewhere.
bool usesUsCurrencyStyle(const QString& countryCode, const QString& currencySymbol);
bool isCoin(int faceValue, bool usStyle);
QString currencyAssetName(int faceValue, bool usStyle);

inline const Provider<CalculatorEngine> calculatorProvider{
    QStringLiteral("calculatorProvider"),
    [](ProviderContainer&) { return std::make_shared<CalculatorEngine>(); }};

}  // namespace tallimor
