/*
 * Tests the cash calculator's engine, which takes keys as texts and keeps a display, a history,
 * saved amounts and counts of notes and coins. Numbers are exact rationals, and rounding happens
 * when a result is written as text; the next operation then reads that text back as its operand.
 * The later tests cover the choice of face values and pictures by country and symbol, and the one
 * engine that a container keeps.
 */
#include "features/cash/logic/calculator_engine.h"

#include "core/state/provider_container.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QString kDiv = QString::fromUtf8("\u00F7");
const QString kBack = QString::fromUtf8("\u232B");

// Keys written as one text, separated by spaces; "/" stands for "÷" and "<"
// for "⌫" so that the table reads easily.
void pressAll(CalculatorEngine& engine, const QString& keys) {
  // Empty parts are skipped, so extra spaces between keys do no harm. Each key is a copy and can
  // be exchanged for the engine's own sign.
  for (QString key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (key == QStringLiteral("/")) key = kDiv;
    if (key == QStringLiteral("<")) key = kBack;
    engine.press(key);
  }
}

// Spreads a number over single keys, "12.5" becoming "1 2 . 5", because the engine takes one
// character per press.
QString typed(const QString& number) {
  QStringList keys;
  for (QChar c : number) keys << QString(c);
  return keys.join(QLatin1Char(' '));
}

// One row of the key table. The history is written with "/" as well and is converted to the
// division sign before it is compared.
struct KeyCase {
  const char* name;
  QString keys;
  QString display;
  QStringList history;
};

class CalculatorKeys : public ::testing::TestWithParam<KeyCase> {};

// Each row starts with a new engine, so no display or history carries over between rows.
TEST_P(CalculatorKeys, ShowsTheDisplayAndHistoryOfAKeySequence) {
  const KeyCase& c = GetParam();
  CalculatorEngine engine;
  pressAll(engine, c.keys);
  EXPECT_EQ(engine.display(), c.display);
  QStringList history = c.history;
  // Only a slash between spaces is replaced, which is how the operator stands in a history line.
  for (auto& line : history) line.replace(QStringLiteral(" / "), QStringLiteral(" ") + kDiv + QStringLiteral(" "));
  EXPECT_EQ(engine.history(), history);
}

// Operations run strictly left to right, so 5 + 3 x 2 is 16. A result text of up to twelve
// characters is shown in full: 1 / 1024 gives 0.0009765625, which just fits, while 1 / 2048 would
// need thirteen and is rounded to eight decimals, 0.00048828. Results from 1e21 up take the
// exponent form with the mantissa rounded likewise. A division by zero leaves no history line, and
// its "Error" counts as 0 when it is used as an operand.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorKeys,
    ::testing::Values(
        KeyCase{"TwoThirds", "2 / 3 =", "0.66666667", {"2 / 3 = 0.66666667"}},
        KeyCase{"PointOnePlusPointTwo", "0 . 1 + 0 . 2 =", "0.3", {"0.1 + 0.2 = 0.3"}},
        KeyCase{"ChainLeftToRight", "5 + 3 x 2 =", "16", {"5 + 3 = 8", "8 x 2 = 16"}},
        KeyCase{"DivideByZero", "9 / 0 =", "Error", {}},
        KeyCase{"DisplayIsSecondOperand", "1 2 + =", "24", {"12 + 12 = 24"}},
        KeyCase{"WholeResultHasNoPoint", "1 0 + 5 =", "15", {"10 + 5 = 15"}},
        KeyCase{"ThirteenDigitWholeResult", "9 9 9 9 9 9 9 9 9 9 9 9 + 1 =", "1000000000000",
                {"999999999999 + 1 = 1000000000000"}},
        // The three answers binary doubles get wrong.
        KeyCase{"LargeMinusLargeKeepsTheFraction", "1 0 0 0 0 0 0 0 0 0 0 . 3 - 1 0 0 0 0 0 0 0 0 0 0 =", "0.3",
                {"10000000000.3 - 10000000000 = 0.3"}},
        KeyCase{"SixteenDigitProductIsExact", "9 9 9 9 9 9 9 9 x 9 9 9 9 9 9 9 9 =", "9999999800000001",
                {"99999999 x 99999999 = 9999999800000001"}},
        KeyCase{"SmallFractionSurvivesLargeSum", "5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 + 0 . 3 =", "5000000000000000.3",
                {"5000000000000000 + 0.3 = 5000000000000000.3"}},
        // Rounding of long results: half away from zero, trailing zeros dropped.
        KeyCase{"NegativeRoundsAwayFromZero", "0 - 2 / 3 =", "-0.66666667", {"0 - 2 = -2", "-2 / 3 = -0.66666667"}},
        KeyCase{"TwelveCharactersShowInFull", "1 / 1 6 =", "0.0625", {"1 / 16 = 0.0625"}},
        KeyCase{"TwelveCharacterFractionInFull", "1 / 1 0 2 4 =", "0.0009765625", {"1 / 1024 = 0.0009765625"}},
        KeyCase{"LongTerminatingIsRounded", "1 / 2 0 4 8 =", "0.00048828", {"1 / 2048 = 0.00048828"}},
        KeyCase{"LargeExponentForm", "1 0 0 0 0 0 0 0 0 0 0 x 1 0 0 0 0 0 0 0 0 0 0 0 =", "1e+21",
                {"10000000000 x 100000000000 = 1e+21"}},
        KeyCase{"LongLargeMantissaRounded", "7 7 7 7 7 7 7 7 7 7 7 x 7 7 7 7 7 7 7 7 7 7 7 =", "6.04938272e+21",
                {"77777777777 x 77777777777 = 6.04938272e+21"}},
        KeyCase{"MantissaRoundsUpToNextPower", "9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 + 0 =", "1e+22",
                {"9999999999999999999999 + 0 = 1e+22"}},
        KeyCase{"SmallExponentForm", "1 / 1 0 0 0 0 0 0 0 =", "1e-7", {"1 / 10000000 = 1e-7"}},
        KeyCase{"LongSmallValueUsesDecimals", "1 / 3 0 0 0 0 0 0 =", "0.00000033", {"1 / 3000000 = 0.00000033"}},
        KeyCase{"ExponentTextAsOperand", "1 0 0 0 0 0 0 0 0 0 0 x 1 0 0 0 0 0 0 0 0 0 0 0 = + 1 =", "1e+21",
                {"10000000000 x 100000000000 = 1e+21", "1e+21 + 1 = 1e+21"}},
        KeyCase{"ErrorAsOperandCountsAsZero", "9 / 0 = + 4 =", "4", {"Error + 4 = 4"}},
        KeyCase{"OpenPointAsOperand", "5 + . =", "5", {"5 + 0. = 5"}},
        // Keys that edit the display.
        KeyCase{"PointAfterOperator", "7 + .", "0.", {}},
        KeyCase{"SecondPointIgnored", "1 . 5 . 2", "1.52", {}},
        KeyCase{"DigitReplacesLoneZero", "0 0 7", "7", {}},
        KeyCase{"TwoOperatorsKeepTheSecond", "6 + x 3 =", "18", {"6 x 3 = 18"}},
        KeyCase{"BackspaceOnOneCharacter", "8 <", "0", {}},
        KeyCase{"BackspaceOnError", "9 / 0 = <", "Erro", {}},
        KeyCase{"BackspaceAfterEqualsStillStartsNew", "2 + 3 = < 4", "4", {"2 + 3 = 5"}},
        KeyCase{"DigitAfterErrorStartsNew", "9 / 0 = 3", "3", {}},
        KeyCase{"ClearEmptiesHistory", "2 + 3 = C", "0", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed division changes the display only. The stored 9 and the operator stay, which the test
// can see because it calls calculateResult itself and presses no further key.
TEST(CalculatorEngine, PendingOperationStaysAfterDivisionByZero) {
  CalculatorEngine engine;
  pressAll(engine, QStringLiteral("9 / 0"));
  engine.calculateResult();
  EXPECT_EQ(engine.display(), QStringLiteral("Error"));
  EXPECT_EQ(engine.storedOperand(), QStringLiteral("9"));
  EXPECT_EQ(engine.pendingOperator(), kDiv);
}

// The number is a 1 with 299 zeros. Adding 1 changes only the last of 300 digits, which the
// rounded mantissa cannot show, so the result reads 1e+299.
TEST(CalculatorEngine, ThreeHundredDigitNumberIsReadExactly) {
  CalculatorEngine engine;
  const QString big = QStringLiteral("1") + QString(299, QLatin1Char('0'));
  pressAll(engine, typed(big) + QStringLiteral(" + 1 ="));
  EXPECT_EQ(engine.display(), QStringLiteral("1e+299"));
  // Working back from the written result loses nothing either.
  pressAll(engine, QStringLiteral("/ ") + typed(QStringLiteral("1") + QString(298, QLatin1Char('0'))) +
                       QStringLiteral(" ="));
  EXPECT_EQ(engine.display(), QStringLiteral("10"));
}

// The product is a 1 with 400 zeros, while a double ends near 1.8e308. An exact rational could
// hold it, so the limit is one the engine applies itself when it writes the result.
TEST(CalculatorEngine, ResultsBeyondTheRangeOfADoubleReadInfinity) {
  CalculatorEngine engine;
  const QString big = QStringLiteral("1") + QString(200, QLatin1Char('0'));
  pressAll(engine, typed(big) + QStringLiteral(" x ") + typed(big) + QStringLiteral(" ="));
  EXPECT_EQ(engine.display(), QStringLiteral("Infinity"));
  pressAll(engine, QStringLiteral("+ 2 ="));  // "Infinity" is no number: it counts as 0
  EXPECT_EQ(engine.display(), QStringLiteral("2"));
}

// The whole text has to be a number, and its value is exact: -2.5e-3 is -25/10000, reduced to
// -1/400. A point at the end is accepted after a digit, as in "0.", but not on its own.
TEST(CalculatorEngine, ParsesOnlyWholeNumberTexts) {
  EXPECT_EQ(CalculatorEngine::parseNumber(QStringLiteral("12.5")), mpq_class(25, 2));
  EXPECT_EQ(CalculatorEngine::parseNumber(QStringLiteral("0.")), mpq_class(0));
  EXPECT_EQ(CalculatorEngine::parseNumber(QStringLiteral("-2.5e-3")), mpq_class(-1, 400));
  EXPECT_EQ(CalculatorEngine::parseNumber(QStringLiteral("1e+21")), mpq_class(mpz_class("1000000000000000000000")));
  // Includes what backspacing can leave behind, such as "Erro". The last text is well formed but
  // refused for its size: written out, it would have a hundred million digits.
  for (const char* bad : {"Error", "Erro", "-", ".", "", "1.2.3", "e5", "1e", "Infinity", "1e+99999999"}) {
    EXPECT_FALSE(CalculatorEngine::parseNumber(QString::fromLatin1(bad))) << bad;
  }
}

// An amount is saved before the clear; without it, the check for an empty list would prove
// nothing. The two notes of 100 have to survive.
TEST(CalculatorEngine, ClearKeepsTheCashCounts) {
  CalculatorEngine engine;
  engine.increment(100);
  engine.increment(100);
  pressAll(engine, QStringLiteral("1 2 ."));
  engine.press(QStringLiteral("5"));
  engine.addItem();
  engine.press(QStringLiteral("C"));
  EXPECT_TRUE(engine.savedItems().isEmpty());
  EXPECT_EQ(engine.count(100), 2);
}

// Saved amounts are added as rationals: 12.5 + 0.1 + 0.2 + 10000000000000000.01 is
// 10000000000000012.81 to the cent, more digits than a double can hold.
TEST(CalculatorEngine, AddItemKeepsExactAmounts) {
  CalculatorEngine engine;
  engine.addItem();  // "0" adds nothing
  EXPECT_TRUE(engine.savedItems().isEmpty());
  pressAll(engine, QStringLiteral("1 2 . 5"));
  engine.addItem();
  ASSERT_EQ(engine.savedItems().size(), 1);
  EXPECT_EQ(CalculatorEngine::formatMoney(engine.savedItems().at(0)), QStringLiteral("12.50"));
  // Saving puts the display back to 0, so the digits of the next amount start a new number. The
  // loop below relies on that.
  EXPECT_EQ(engine.display(), QStringLiteral("0"));
  // Amounts a double would sum to 0.30000000000000004 … and a long one.
  for (const QString& amount : {QStringLiteral("0 . 1"), QStringLiteral("0 . 2"),
                                typed(QStringLiteral("10000000000000000.01"))}) {
    pressAll(engine, amount);
    engine.addItem();
  }
  EXPECT_EQ(CalculatorEngine::formatMoney(engine.savedItemsTotal()), QStringLiteral("10000000000000012.81"));
  // Removing by index shifts the rest. The first call takes 12.5 away, after which index 1 is the
  // 0.2, so 0.1 and the long amount remain.
  engine.removeItem(0);
  engine.removeItem(1);
  EXPECT_EQ(CalculatorEngine::formatMoney(engine.savedItemsTotal()), QStringLiteral("10000000000000000.11"));
}

// "Error" cannot be read as a number, so nothing is saved and the display is not reset to 0 as it
// is after a successful save.
TEST(CalculatorEngine, AddItemOfUnreadableDisplayAddsNothing) {
  CalculatorEngine engine;
  pressAll(engine, QStringLiteral("9 / 0 ="));
  engine.addItem();
  EXPECT_TRUE(engine.savedItems().isEmpty());
  EXPECT_EQ(engine.display(), QStringLiteral("Error"));
}

// 1/200 is 0.005, exactly between two cents, and moves away from zero on both sides. -1/1000
// rounds to zero and is written without a minus sign.
TEST(CalculatorEngine, MoneyRoundsHalfAwayFromZero) {
  EXPECT_EQ(CalculatorEngine::formatMoney(mpq_class(1, 200)), QStringLiteral("0.01"));
  EXPECT_EQ(CalculatorEngine::formatMoney(mpq_class(-1, 200)), QStringLiteral("-0.01"));
  EXPECT_EQ(CalculatorEngine::formatMoney(mpq_class(-1, 1000)), QStringLiteral("0.00"));
  EXPECT_EQ(CalculatorEngine::formatMoney(mpq_class(2, 3)), QStringLiteral("0.67"));
}

// Counts belong to the face value alone, not to a currency. A 500 is counted but leaves the US
// total at 102, because that list has no 500, while the Indian total becomes 602. Clearing with
// one list resets only the faces in it, so the 500 remains.
TEST(CalculatorEngine, CountsAreSharedAcrossListsAndNeverNegative) {
  CalculatorEngine engine;
  const QList<int> us = denominationsForCountry(QStringLiteral("US"), QStringLiteral("$"));
  const QList<int> india = denominationsForCountry(QStringLiteral("IN"), QString::fromUtf8("\u20B9"));
  engine.increment(100);
  engine.increment(2);
  engine.decrement(50);  // nothing at 0
  EXPECT_EQ(engine.count(50), 0);
  EXPECT_EQ(engine.grandTotal(us), 102);
  EXPECT_EQ(engine.grandTotal(india), 102);
  engine.increment(500);  // not in the US list
  EXPECT_EQ(engine.grandTotal(us), 102);
  EXPECT_EQ(engine.grandTotal(india), 602);
  engine.clearCounts(us);
  EXPECT_EQ(engine.count(100), 0);
  EXPECT_EQ(engine.count(500), 1);
}

// A missing profileCode means the profile is still loading, while an empty one is a loaded profile
// without a code. The two lead to different countries.
struct CountryCase {
  std::optional<QString> profileCode;
  QString symbol;
  QString country;
  QList<int> faces;
};

// A known code wins over the symbol, so US with a rupee sign stays US. While the profile loads,
// the country is IN whatever the symbol; once the code is known to be empty, "$" leads to US.
TEST(CalculatorEngine, ChoosesFaceValuesByCountryThenSymbol) {
  const QString rupee = QString::fromUtf8("\u20B9");
  const QString pound = QString::fromUtf8("\u00A3");
  const QString euro = QString::fromUtf8("\u20AC");
  const QList<int> indian{500, 200, 100, 50, 20, 10, 5, 2, 1};
  const QList<CountryCase> cases{
      {QStringLiteral("US"), rupee, QStringLiteral("US"), {100, 50, 20, 10, 5, 2, 1}},
      {QStringLiteral("AE"), QStringLiteral("AED"), QStringLiteral("AE"), {1000, 500, 200, 100, 50, 20, 10, 5}},
      {QStringLiteral("GB"), pound, QStringLiteral("GB"), {50, 20, 10, 5, 2, 1}},
      {QStringLiteral("IN"), rupee, QStringLiteral("IN"), indian},
      {QStringLiteral("FR"), euro, QStringLiteral("FR"), {500, 100, 50, 20, 10, 5, 1}},
      {QStringLiteral("FR"), pound, QStringLiteral("FR"), {50, 20, 10, 5, 2, 1}},  // the symbol still matches
      {std::nullopt, euro, QStringLiteral("IN"), indian},                          // profile still loading
      {QString(), QStringLiteral("$"), QStringLiteral("US"), {100, 50, 20, 10, 5, 2, 1}},
  };
  for (const auto& c : cases) {
    // Two steps: the country is settled first, then the symbol is passed on again, since it can
    // still decide the list. FR with a pound sign gets the British faces although its country
    // remains FR.
    const QString country = calculatorCountryCode(c.profileCode, c.symbol);
    EXPECT_EQ(country, c.country) << c.profileCode.value_or(QStringLiteral("(loading)")).toStdString();
    EXPECT_EQ(denominationsForCountry(country, c.symbol), c.faces) << country.toStdString();
  }
  // The first symbol is used if there is one; the second only fills in for an empty one.
  EXPECT_EQ(calculatorCurrencySymbol(QString(), euro), euro);
  EXPECT_EQ(calculatorCurrencySymbol(QStringLiteral("AED"), euro), QStringLiteral("AED"));
}

// Picture names pad the face value to at least two digits, and the US style adds its own prefix.
// The faces 5, 2 and 1 are coins except in the US style, where they are notes. A dollar sign alone
// is enough for that style, even with the country IN.
TEST(CalculatorEngine, PicturesNotesAndCoins) {
  EXPECT_EQ(currencyAssetName(5, false), QStringLiteral("assets/currency/05.png"));
  EXPECT_EQ(currencyAssetName(500, false), QStringLiteral("assets/currency/500.png"));
  EXPECT_EQ(currencyAssetName(1, true), QStringLiteral("assets/currency/us_01.png"));
  for (int face : {5, 2, 1}) EXPECT_TRUE(isCoin(face, usesUsCurrencyStyle(QStringLiteral("GB"), QString())));
  for (int face : {50, 20, 10}) EXPECT_FALSE(isCoin(face, usesUsCurrencyStyle(QStringLiteral("GB"), QString())));
  for (int face : {5, 2, 1}) EXPECT_FALSE(isCoin(face, usesUsCurrencyStyle(QStringLiteral("US"), QString())));
  EXPECT_TRUE(usesUsCurrencyStyle(QStringLiteral("IN"), QStringLiteral("$")));
}

// The state belongs to the container: each read returns the same engine with its display and tab
// kept, while a second container starts again at 0.
TEST(CalculatorEngine, ContainerKeepsOneEngineForEveryOpening) {
  ProviderContainer ref;
  ref.read(calculatorProvider).press(QStringLiteral("7"));
  ref.read(calculatorProvider).setSelectedTab(CalculatorEngine::Cost);
  EXPECT_EQ(ref.read(calculatorProvider).display(), QStringLiteral("7"));
  EXPECT_EQ(ref.read(calculatorProvider).selectedTab(), CalculatorEngine::Cost);
  ProviderContainer fresh;
  EXPECT_EQ(fresh.read(calculatorProvider).display(), QStringLiteral("0"));
}

}  // namespace
}  // namespace tallimor
