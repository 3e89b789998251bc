/*
 * Checks the opening and counted cash kept for each day, and the rules for closing a day and
 * reading typed amounts. The fixture's tests save through a preferences file in a temporary
 * directory and load the values back, while the others call plain functions on numbers and text.
 * Closing is what links two days: the counted cash becomes the next day's opening cash.
 */
#include "features/bills/today/day_cash.h"

#include "core/platform/preferences_store.h"
#include "core/providers/settings_fields.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

class DayCashTest : public ::testing::Test {
 protected:
  // Must stay declared before prefs, whose initialiser takes its path from it. Destruction runs in
  // reverse, so the fixture lets go of the store before the directory is removed.
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs = PreferencesStore::open(dir.filePath("prefs.json"));
  std::shared_ptr<PreferencesStore> reopened() { return PreferencesStore::open(dir.filePath("prefs.json")); }
};

TEST_F(DayCashTest, ValuesAreKeptPerDayAndMissingOnesReadAsZero) {
  const QDate day(2026, 1, 5);
  EXPECT_EQ(loadDayCash(*prefs, day).opening, 0);
  ASSERT_TRUE(saveOpeningCash(*prefs, day, 500));
  ASSERT_TRUE(saveActualCash(*prefs, day, 720.5));
  // The key ends in the zero-padded ISO date. Values already saved are found by this exact text,
  // so another format would make them read as 0.
  EXPECT_TRUE(reopened()->contains("opening_cash_2026-01-05"));
  const DayCash back = loadDayCash(*reopened(), day);
  EXPECT_EQ(back.opening, 500);
  EXPECT_EQ(back.actual, 720.5);
  EXPECT_EQ(loadDayCash(*prefs, day.addDays(1)).actual, 0);
}

TEST_F(DayCashTest, ClosingCarriesTheCountedCashToTheNextCalendarDay) {
  const QDate past(2025, 12, 31);
  ASSERT_TRUE(saveOpeningCash(*prefs, QDate(2026, 1, 1), 999));
  ASSERT_TRUE(saveActualCash(*prefs, QDate(2026, 1, 1), 30));
  // The count is passed in, not loaded: nothing was saved for 31 December, yet 640 replaces the
  // 999 already there.
  EXPECT_EQ(closeDay(*prefs, past, 640), QDate(2026, 1, 1));
  EXPECT_EQ(loadDayCash(*reopened(), QDate(2026, 1, 1)).opening, 640);  // replaced
  EXPECT_EQ(loadDayCash(*prefs, QDate(2026, 1, 1)).actual, 30);          // untouched
  EXPECT_EQ(loadDayCash(*prefs, past).opening, 0);                      // the closed day keeps its values

  // A day that was never counted carries 0; closing again moves one more day.
  EXPECT_EQ(closeDay(*prefs, QDate(2026, 1, 1), 0), QDate(2026, 1, 2));
  EXPECT_EQ(loadDayCash(*prefs, QDate(2026, 1, 2)).opening, 0);
  // A missing value also reads as 0, so only the key proves that the 0 was written.
  EXPECT_TRUE(prefs->contains("opening_cash_2026-01-02"));
}

TEST_F(DayCashTest, ClosingOverAClockChangeStillMovesOneDay) {
  // 24 hours after midnight of a day with 25 hours is still that day.
  const QDate longDay(2026, 10, 25);
  EXPECT_EQ(closeDay(*prefs, longDay, 10), QDate(2026, 10, 26));
}

TEST_F(DayCashTest, AFailedWriteIsNotReportedAsAClose) {
  const QString path = dir.filePath("ro.json");
  ASSERT_TRUE(PreferencesStore::open(path)->setDouble("x", 1));
  auto readOnly = PreferencesStore::openReadOnly(path);
  // An invalid date is how a failed close is reported, so callers must check it before moving to
  // the returned day.
  EXPECT_FALSE(closeDay(*readOnly, QDate(2026, 1, 1), 50).isValid());
  EXPECT_FALSE(saveActualCash(*readOnly, QDate(2026, 1, 1), 50));
}

TEST(DayCashRules, WarningFromOnePaisaEitherWay) {
  const struct {
    double difference;
    bool warn;
  } cases[] = {{0, false}, {0.005, false}, {-0.005, false}, {0.01, true}, {-0.01, true}, {500, true}};
  for (const auto& c : cases) EXPECT_EQ(closeNeedsWarning(c.difference), c.warn) << c.difference;
}

TEST(DayCashRules, DifferenceText) {
  const QString s = activeCurrencySymbol;
  // The plus goes before the currency symbol but the minus after it. Whole amounts show no
  // decimals, others two.
  EXPECT_EQ(differenceText(500), "+" + s + "500");
  EXPECT_EQ(differenceText(0), s + "0");
  EXPECT_EQ(differenceText(-20), s + "-20");
  EXPECT_EQ(differenceText(0.5), "+" + s + "0.50");
  EXPECT_EQ(differenceText(-300.25), s + "-300.25");
}

TEST(DayCashRules, EditFieldStartsEmptyForZeroAndKeepsTheValueOnNonsense) {
  EXPECT_EQ(cashEntryStart(0), "");
  // A value saved back untouched must stay what it was.
  EXPECT_EQ(cashEntryStart(1250.6), "1250.60");
  EXPECT_EQ(cashEntryStart(500.5), "500.50");
  EXPECT_EQ(cashEntryStart(500), "500");
  // The fallback is 0, so getting 500.5 back proves that "500.50" was really parsed.
  EXPECT_EQ(cashEntryValue(cashEntryStart(500.5), 0), 500.5);
  EXPECT_EQ(cashEntryValue(" 310.5 ", 7), 310.5);
  for (const char* text : {"", "abc", "nan", "inf", "1e999"}) EXPECT_EQ(cashEntryValue(text, 7), 7) << text;
}

TEST(DayCashRules, CashEntriesReadOnlyAsPlainAmounts) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"", 7.0},          {"  ", 7.0},      {"0", 0.0},          {"310.5", 310.5},
               {" 310.50 ", 310.5}, {"500.", 500.0}, {"10000000", 1e7},   {"5OO", std::nullopt},
               {"1,000", std::nullopt}, {"1e17", std::nullopt}, {"-5", std::nullopt}, {"500.555", std::nullopt},
               {"10000000.01", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {".5", std::nullopt}};
  for (const auto& c : cases) {
    // The 7 is the current value, returned for blank text. The upper limit is inclusive: 10000000
    // reads, 10000000.01 does not.
    const CashEntry e = readCashEntry(QString::fromLatin1(c.text), 7);
    EXPECT_EQ(e.value, c.value) << c.text;
    // A refused entry has a reason and no value, an accepted one a value and no reason.
    EXPECT_EQ(e.error.isEmpty(), c.value.has_value()) << c.text;
  }
}

}  // namespace
}  // namespace tallimor
