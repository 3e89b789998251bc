/*
 * Runs a pocket calculator on exact fractions, and keeps a list of saved amounts and a count of
 * notes and coins beside it. Keys come in through press(), which edits the display text and the
 * pending operation. Operands are held as text and parsed back when a result is due, so a
 * calculation continues from what was shown, not from a hidden exact value. The functions at the
 * end pick denominations, symbol and picture names by country and currency.
 */
#include "features/cash/logic/calculator_engine.h"

#include <QRegularExpression>
#include <algorithm>

namespace tallimor {

namespace {

const QString kDivide = QString::fromUtf8("\u00F7");
const QString kBackspace = QString::fromUtf8("\u232B");

mpz_class pow10(unsigned long exponent) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, exponent);
  return p;
}

// Negative exponents become a true fraction, -2 giving 1/100, so scaling never passes through
// floating point.
mpq_class pow10q(long exponent) {
  if (exponent >= 0) return mpq_class(pow10(static_cast<unsigned long>(exponent)));
  return mpq_class(mpz_class(1), pow10(static_cast<unsigned long>(-exponent)));
}

// Rounds |value| × 10^decimals half away from zero.
mpz_class scaledRounded(const mpq_class& absValue, unsigned long decimals) {
  mpq_class scaled = absValue * mpq_class(pow10(decimals));
  // Integer division cuts off the rest, so half is added first, with everything doubled to stay
  // whole. 1.005 at 2 decimals scales to 201/2, and (402 + 2) / 4 = 101. The value must not be
  // negative, or the added half would pull it the wrong way.
  mpz_class twice = (2 * scaled.get_num() + scaled.get_den()) / (2 * scaled.get_den());
  return twice;
}

// "123" with `decimals` 2 → "1.23"; zeros are padded in front as needed.
QString insertPoint(const mpz_class& digits, int decimals) {
  QString text = QString::fromStdString(digits.get_str());
  if (decimals == 0) return text;
  // One zero more than the decimals need keeps a digit before the point: "5" with 2 decimals
  // becomes "005", then "0.05".
  if (text.size() <= decimals) text = QString(decimals - text.size() + 1, QLatin1Char('0')) + text;
  text.insert(text.size() - decimals, QLatin1Char('.'));
  return text;
}

QString stripZeros(QString text) {
  // Without this check a whole number such as "100" would shrink to "1".
  if (!text.contains(QLatin1Char('.'))) return text;
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

// The decimals a terminating value needs, or nothing when it does not
// terminate within `limit` decimals.
std::optional<int> terminatingDecimals(const mpq_class& value, int limit) {
  // In lowest terms a fraction terminates only if its denominator has no prime factors but 2 and
  // 5, and the larger count of the two is the decimals needed: 3/40 has 2 × 2 × 2 × 5 below, so 3
  // decimals, 0.075. Each loop stops one past the limit, enough to refuse the value without
  // dividing a huge denominator to its end.
  mpz_class den = value.get_den();
  int twos = 0;
  int fives = 0;
  while (den % 2 == 0 && twos <= limit) {
    den /= 2;
    ++twos;
  }
  while (den % 5 == 0 && fives <= limit) {
    den /= 5;
    ++fives;
  }
  const int decimals = std::max(twos, fives);
  if (den != 1 || decimals > limit) return std::nullopt;
  return decimals;
}

// The power of ten e with 10^e ≤ absValue < 10^(e+1).
long decimalExponent(const mpq_class& absValue) {
  // The digit counts give only a first estimate, which the loops then correct. The value must be
  // above 0, since 0 would keep the first loop lowering e forever.
  long e = static_cast<long>(mpz_sizeinbase(absValue.get_num_mpz_t(), 10)) -
           static_cast<long>(mpz_sizeinbase(absValue.get_den_mpz_t(), 10));
  while (absValue < pow10q(e)) --e;
  while (absValue >= pow10q(e + 1)) ++e;
  return e;
}

// Serves both as the most decimals tried for an exact result and as the longest exact text, sign
// and point included.
constexpr int kMaxShownLength = 12;
constexpr int kRoundedDecimals = 8;
// Beyond these magnitudes a result reads like the double a person would
// recognise: "Infinity", or 0 for what is too small to tell from it.
constexpr long kLargestExponent = 308;
constexpr long kSmallestExponent = -324;

QString exponentText(const mpq_class& absValue, bool negative) {
  long e = decimalExponent(absValue);
  const mpq_class mantissa = absValue / pow10q(e);
  const QString sign = negative ? QStringLiteral("-") : QString();
  auto withExponent = [&](const QString& m, long exp) {
    return sign + m + QStringLiteral("e") + (exp >= 0 ? QStringLiteral("+") : QString()) + QString::number(exp);
  };
  // An exact mantissa is preferred while the whole text fits, so 1/400000000 reads "2.5e-9".
  if (auto decimals = terminatingDecimals(mantissa, kMaxShownLength)) {
    mpq_class scaled = mantissa * mpq_class(pow10(static_cast<unsigned long>(*decimals)));
    const QString full = withExponent(stripZeros(insertPoint(scaled.get_num(), *decimals)), e);
    if (full.size() <= kMaxShownLength) return full;
  }
  if (e < 0) {
    // Small values are written with 8 decimals like any other long result.
    const mpz_class rounded = scaledRounded(absValue, kRoundedDecimals);
    // Returned without the sign, so a tiny negative value does not read "-0".
    if (rounded == 0) return QStringLiteral("0");
    return sign + stripZeros(insertPoint(rounded, kRoundedDecimals));
  }
  mpz_class rounded = scaledRounded(mantissa, kRoundedDecimals);
  if (rounded >= pow10(kRoundedDecimals + 1)) {  // 9.999999999 rounds up to 10
    rounded /= 10;
    ++e;
  }
  return withExponent(stripZeros(insertPoint(rounded, kRoundedDecimals)), e);
}

}  // namespace

std::optional<mpq_class> CalculatorEngine::parseNumber(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,6}))?$"));
  const auto m = pattern.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QString whole = m.captured(2);
  const QString fraction = m.captured(3);
  if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
  const long exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toLong();
  // Exponents this large never come from a shown result; reading them exactly
  // would cost more memory than the machine has.
  if (exponent > 100000 || exponent < -100000) return std::nullopt;
  const QString digits = whole + fraction;
  mpz_class numerator(digits.isEmpty() ? std::string("0") : digits.toStdString(), 10);
  if (m.captured(1) == QStringLiteral("-")) numerator = -numerator;
  mpq_class value(numerator);
  // The digits were read as one whole number, so the point is put back by lowering the exponent:
  // "1.25" is 125 × 10^-2, reduced to 5/4.
  value *= pow10q(exponent - static_cast<long>(fraction.size()));
  value.canonicalize();
  return value;
}

// Zero and the extremes are settled first, because exponentText() needs a value above 0. Then
// comes the exponent form, then exact text such as "0.125" for 1/8, and last the rounded one.
QString CalculatorEngine::formatResult(const mpq_class& value) {
  if (value == 0) return QStringLiteral("0");
  const bool negative = value < 0;
  const mpq_class absValue = abs(value);
  const QString sign = negative ? QStringLiteral("-") : QString();
  if (absValue >= pow10q(kLargestExponent + 1)) return sign + QStringLiteral("Infinity");
  if (absValue < pow10q(kSmallestExponent)) return QStringLiteral("0");
  if (absValue >= pow10q(21) || absValue < pow10q(-6)) return exponentText(absValue, negative);
  if (auto decimals = terminatingDecimals(absValue, kMaxShownLength)) {
    mpq_class scaled = absValue * mpq_class(pow10(static_cast<unsigned long>(*decimals)));
    const QString full = sign + insertPoint(scaled.get_num(), *decimals);
    if (full.size() <= kMaxShownLength) return full;
  }
  // The length limit does not apply here: 100000 ÷ 3 reads "33333.33333333", 14 characters.
  const mpz_class rounded = scaledRounded(absValue, kRoundedDecimals);
  return sign + stripZeros(insertPoint(rounded, kRoundedDecimals));
}

QString CalculatorEngine::formatMoney(const mpq_class& value) {
  const mpz_class rounded = scaledRounded(abs(value), 2);
  // The sign depends on the rounded figure too: -0.004 gives "0.00", while -0.005 gives "-0.01".
  const QString sign = (value < 0 && rounded != 0) ? QStringLiteral("-") : QString();
  return sign + insertPoint(rounded, 2);
}

void CalculatorEngine::press(const QString& key) {
  if (key == QStringLiteral("C")) {
    clearAll();
  } else if (key == kBackspace) {
    backspace();
  } else if (key == QStringLiteral("+") || key == QStringLiteral("-") || key == QStringLiteral("x") ||
             key == kDivide) {
    pressOperator(key);
  } else if (key == QStringLiteral("=")) {
    // The result must be worked out before the operand and operator are cleared. It stays on the
    // display, where a digit replaces it and an operator takes it as the left operand.
    calculateResult();
    pendingOperator_.clear();
    storedOperand_.clear();
    startNewEntry_ = true;
  } else if (key == QStringLiteral(".")) {
    pressDot();
  } else if (key.size() == 1 && key.at(0).isDigit()) {
    pressDigit(key);
  } else {
    // An unknown key leaves before changed() is emitted.
    return;
  }
  emit changed();
}

// Also empties the history and the saved items, but leaves the note counts and the selected tab.
// press() does the announcing.
void CalculatorEngine::clearAll() {
  display_ = QStringLiteral("0");
  storedOperand_.clear();
  pendingOperator_.clear();
  startNewEntry_ = false;
  history_.clear();
  savedItems_.clear();
}

void CalculatorEngine::backspace() {
  // The last character gives way to "0", so the display is never left empty.
  if (display_.size() <= 1) {
    display_ = QStringLiteral("0");
  } else {
    display_.chop(1);
  }
}

void CalculatorEngine::pressOperator(const QString& op) {
  // Chains run left to right without precedence: 2 + 3 x 4 = gives 20. Two operators in a row
  // calculate nothing, as no new entry has begun; the second just replaces the first.
  if (!storedOperand_.isEmpty() && !pendingOperator_.isEmpty() && !startNewEntry_) calculateResult();
  storedOperand_ = display_;
  pendingOperator_ = op;
  startNewEntry_ = true;
}

void CalculatorEngine::pressDot() {
  if (startNewEntry_) {
    display_ = QStringLiteral("0.");
    startNewEntry_ = false;
  } else if (!display_.contains(QLatin1Char('.'))) {
    display_ += QLatin1Char('.');
  }
}

void CalculatorEngine::pressDigit(const QString& digit) {
  if (display_ == QStringLiteral("0") || startNewEntry_) {
    display_ = digit;
    startNewEntry_ = false;
  } else {
    display_ += digit;
  }
}

void CalculatorEngine::calculateResult() {
  if (storedOperand_.isEmpty() || pendingOperator_.isEmpty()) return;
  // Text that is no number, such as "Error" taken over as an operand, counts as 0.
  const mpq_class a = parseNumber(storedOperand_).value_or(mpq_class(0));
  const mpq_class b = parseNumber(display_).value_or(mpq_class(0));
  mpq_class result;
  if (pendingOperator_ == QStringLiteral("+")) {
    result = a + b;
  } else if (pendingOperator_ == QStringLiteral("-")) {
    result = a - b;
  } else if (pendingOperator_ == QStringLiteral("x")) {
    result = a * b;
  } else if (pendingOperator_ == kDivide) {
    if (b == 0) {
      display_ = QStringLiteral("Error");
      return;
    }
    result = a / b;
  }
  const QString text = formatResult(result);
  // Written before the display is replaced, as it still holds the right operand.
  history_.append(storedOperand_ + QLatin1Char(' ') + pendingOperator_ + QLatin1Char(' ') + display_ +
                  QStringLiteral(" = ") + text);
  display_ = text;
}

void CalculatorEngine::addItem() {
  QString text = display_;
  text.remove(QLatin1Char(','));
  const mpq_class amount = parseNumber(text).value_or(mpq_class(0));
  // Zero and unreadable text are not saved and leave the display and any pending operation as they
  // were.
  if (amount == 0) return;
  savedItems_.append(amount);
  display_ = QStringLiteral("0");
  storedOperand_.clear();
  pendingOperator_.clear();
  startNewEntry_ = false;
  emit changed();
}

void CalculatorEngine::removeItem(int index) {
  if (index < 0 || index >= savedItems_.size()) return;
  savedItems_.removeAt(index);
  emit changed();
}

mpq_class CalculatorEngine::savedItemsTotal() const {
  mpq_class total(0);
  for (const auto& item : savedItems_) total += item;
  return total;
}

void CalculatorEngine::increment(int faceValue) {
  denominationsCount_[faceValue] = count(faceValue) + 1;
  emit changed();
}

void CalculatorEngine::decrement(int faceValue) {
  if (count(faceValue) <= 0) return;
  denominationsCount_[faceValue] = count(faceValue) - 1;
  emit changed();
}

void CalculatorEngine::clearCounts(const QList<int>& faceValues) {
  // Only the given faces are reset; counts of others remain.
  for (int face : faceValues) denominationsCount_[face] = 0;
  emit changed();
}

qint64 CalculatorEngine::grandTotal(const QList<int>& faceValues) const {
  qint64 total = 0;
  for (int face : faceValues) total += count(face) * face;
  return total;
}

void CalculatorEngine::setSelectedTab(int tab) {
  // Relies on Standard being the first tab and History the last. Choosing the current tab again
  // announces nothing.
  if (tab < Standard || tab > History || tab == selectedTab_) return;
  selectedTab_ = tab;
  emit changed();
}

QList<int> denominationsForCountry(const QString& countryCode, const QString& currencySymbol) {
  // The first match by code or symbol wins, so "$" gives the dollar list even with the code "IN".
  if (countryCode == QStringLiteral("US") || currencySymbol == QStringLiteral("$")) return {100, 50, 20, 10, 5, 2, 1};
  if (countryCode == QStringLiteral("AE") || currencySymbol == QStringLiteral("AED"))
    return {1000, 500, 200, 100, 50, 20, 10, 5};
  if (countryCode == QStringLiteral("GB") || currencySymbol == QString::fromUtf8("\u00A3"))
    return {50, 20, 10, 5, 2, 1};
  if (countryCode == QStringLiteral("IN") || currencySymbol == QString::fromUtf8("\u20B9"))
    return {500, 200, 100, 50, 20, 10, 5, 2, 1};
  return {500, 100, 50, 20, 10, 5, 1};
}

QString calculatorCurrencySymbol(const QString& settingsCurrency, const QString& activeSymbol) {
  return settingsCurrency.isEmpty() ? activeSymbol : settingsCurrency;
}

QString calculatorCountryCode(const std::optional<QString>& loadedProfileCode, const QString& currencySymbol) {
  if (loadedProfileCode && !loadedProfileCode->isEmpty()) return *loadedProfileCode;
  // Any symbol but "$" falls back to "IN". denominationsForCountry() still finds the pound list
  // for "£", as it tests that symbol before the code "IN".
  return currencySymbol == QStringLiteral("$") ? QStringLiteral("US") : QStringLiteral("IN");
}

bool usesUsCurrencyStyle(const QString& countryCode, const QString& currencySymbol) {
  return countryCode == QStringLiteral("US") || currencySymbol == QStringLiteral("$");
}

bool isCoin(int faceValue, bool usStyle) { return !usStyle && faceValue <= 5; }

QString currencyAssetName(int faceValue, bool usStyle) {
  // Pads to two digits: 5 gives "05.png", or "us_05.png" in US style, and 500 stays "500.png". The
  // asset files must be named to match.
  const QString nn = QStringLiteral("%1").arg(faceValue, 2, 10, QLatin1Char('0'));
  return (usStyle ? QStringLiteral("assets/currency/us_") : QStringLiteral("assets/currency/")) + nn +
         QStringLiteral(".png");
}

}  // namespace tallimor
