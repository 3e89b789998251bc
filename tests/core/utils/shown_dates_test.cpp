#include "core/utils/shown_dates.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

class ShownDatesTest : public ::testing::Test {
 protected:
  void TearDown() override { shown_dates::setLanguage(QStringLiteral("English")); }
};

// Each kind of date in each language: the names are the shown language's,
// the clock is the language's own unless the shop asks for 24 hours, and a
// bill's day stays in digits as its paper prints it. A language whose table
// turns only the menus reads its dates in English, as its screens read.
TEST_F(ShownDatesTest, EachKindWritesTheShownLanguagesNames) {
  const QDateTime afternoon(QDate(2026, 12, 16), QTime(16, 5));
  const QDateTime morning(QDate(2026, 5, 3), QTime(9, 7));
  struct Case {
    const char* language;
    QString longDay, shortDay, weekdayAndDay, month, longMoment, shortMoment, morningMoment, billDay;
  };
  const Case cases[] = {
      {"English", "16 Dec 2026", "16 Dec", "Wed, 16 Dec 2026", "December 2026", "16 Dec 2026, 04:05 PM",
       "16 Dec, 04:05 PM", "03 May 2026, 09:07 AM", "16-12-26"},
      {"Française", "16 déc. 2026", "16 déc.", "mer., 16 déc. 2026", "décembre 2026", "16 déc. 2026, 16:05",
       "16 déc., 16:05", "03 mai 2026, 09:07", "16-12-26"},
      {"हिंदी", "16 Dec 2026", "16 Dec", "Wed, 16 Dec 2026", "December 2026", "16 Dec 2026, 04:05 PM",
       "16 Dec, 04:05 PM", "03 May 2026, 09:07 AM", "16-12-26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    shown_dates::setLanguage(QString::fromUtf8(c.language));
    const bool hours24 = shown_dates::timesIn24Hours(false);
    EXPECT_EQ(shown_dates::longDay(afternoon.date()), c.longDay);
    EXPECT_EQ(shown_dates::shortDay(afternoon.date()), c.shortDay);
    EXPECT_EQ(shown_dates::weekdayAndDay(afternoon.date()), c.weekdayAndDay);
    EXPECT_EQ(shown_dates::month(afternoon.date()), c.month);
    EXPECT_EQ(shown_dates::longMoment(afternoon, hours24), c.longMoment);
    EXPECT_EQ(shown_dates::shortMoment(afternoon, hours24), c.shortMoment);
    EXPECT_EQ(shown_dates::longMoment(morning, hours24), c.morningMoment);
    EXPECT_EQ(shown_dates::billDay(afternoon.date()), c.billDay);
    EXPECT_TRUE(shown_dates::timesIn24Hours(true)) << "the shop's choice of 24 hours holds in every language";
  }
}

}  // namespace
}  // namespace tallimor
