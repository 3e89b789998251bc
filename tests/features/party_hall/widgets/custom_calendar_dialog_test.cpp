// The booking form's date picker: days coloured by the hall's booking counts.
#include "features/party_hall/widgets/custom_calendar_dialog.h"

#include "features/party_hall/screens/hall_screen_fixture.h"

#include <QLabel>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

class CustomCalendarDialogTest : public test::HallScreenTest {
 protected:
  CustomCalendarDialog* open(QDate initial) {
    auto* d = new CustomCalendarDialog(nav, 2, initial);
    d->open();
    waitUntil([d] { return !d->isLoading(); });
    return d;
  }
  // The 12 is the length of "background: ", so the seven characters after it are a colour such as
  // #c62828. The sheet has to spell the property with one space and a six-digit hex colour.
  static QString fill(QToolButton* day) {
    const QString css = day->styleSheet();
    const qsizetype at = css.indexOf("background: ") + 12;
    return css.mid(at, 7);
  }
};

// Weeks start on Sunday: 1 June 2025 is a Sunday and needs no blanks, 1 February 2025 is a
// Saturday and needs six. The century years pin the leap rule: 2100 divides by 100 but not by 400,
// so its February has 28 days, while 2000 divides by 400 and has 29.
TEST_F(CustomCalendarDialogTest, MonthsStartOnTheirWeekdayAndKnowLeapYears) {
  struct Case {
    QDate month;
    int blanks, days;
  };
  const QList<Case> cases{{QDate(2025, 6, 1), 0, 30},
                          {QDate(2025, 2, 1), 6, 28},
                          {QDate(2024, 2, 1), 4, 29},
                          {QDate(2100, 2, 1), 1, 28},
                          {QDate(2000, 2, 1), 2, 29}};
  for (const auto& c : cases) {
    auto* d = open(c.month);
    EXPECT_EQ(d->leadingBlanks(), c.blanks) << c.month.toString().toStdString();
    EXPECT_EQ(d->daysShown(), c.days) << c.month.toString().toStdString();
    d->reject();
  }
}

// With these counts five bookings make a day full, three and four share the middle colour, and two
// get another; a day missing from the answer has no badge. The clicks then go through the three
// outcomes: refused, asked about first, and taken at once.
TEST_F(CustomCalendarDialogTest, BusyDaysShowTheirTimingsAndFullDaysCannotBeTaken) {
  backend.on("GET", "/api/party-halls/2/booking-counts",
             ScriptedResponse::json(QJsonObject{{"2025-06-05", 5}, {"2025-06-06", 4}, {"2025-06-07", 3}, {"2025-06-08", 2}}));
  // Two spellings of the keys in one answer, the second without an end: the list shows 13:05:00 as
  // 01:05 PM and the missing end as Unknown.
  backend.on("GET", "/api/party-halls/2/availability",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"start_time", "09:30:00"}, {"end_time", "13:05:00"}},
                                               QJsonObject{{"startTime", "10:00 AM"}}}));
  auto* d = open(QDate(2025, 6, 14));
  EXPECT_EQ(backend.requestsTo("GET", "/api/party-halls/2/booking-counts").value(0).query.queryItemValue("month"),
            "2025-06");
  EXPECT_EQ(fill(d->dayButton(5)), "#c62828");
  EXPECT_EQ(fill(d->dayButton(6)), "#b45309");
  EXPECT_EQ(fill(d->dayButton(7)), "#b45309");
  EXPECT_EQ(fill(d->dayButton(8)), "#2e7d32");
  EXPECT_EQ(d->dayButton(8)->findChild<QLabel*>("countBadge")->text(), "2");
  EXPECT_FALSE(d->dayButton(9)->findChild<QLabel*>("countBadge"));
  test::saveShot(*d, "party_hall-calendar-june");

  d->dayButton(5)->click();
  auto* full = waitForDialog("fullyBookedDialog");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->text(), "This party hall is fully booked for this date.");
  press(full, "OK");
  EXPECT_EQ(d->selectedDate(), QDate(2025, 6, 14));

  d->dayButton(6)->click();
  auto* timings = waitForDialog("bookedTimingsDialog");
  ASSERT_TRUE(timings);
  auto* list = timings->findChild<QLabel*>("bookedTimings");
  // Waiting for the first list entry keeps the test from reading a text set before the
  // availability answer is in.
  EXPECT_TRUE(waitUntil([list] { return list->text().startsWith("- "); }));
  EXPECT_EQ(list->text(), "- 09:30 AM to 01:05 PM\n- 10:00 AM to Unknown");
  test::saveShot(*timings, "party_hall-calendar-timings");
  press(timings, "Proceed");
  EXPECT_TRUE(waitUntil([d] { return d->selectedDate() == QDate(2025, 6, 6); }));

  d->dayButton(20)->click();  // nothing booked: taken at once
  EXPECT_EQ(d->selectedDate(), QDate(2025, 6, 20));
  d->nextMonth();
  waitUntil([d] { return !d->isLoading(); });
  EXPECT_EQ(backend.requestsTo("GET", "/api/party-halls/2/booking-counts").last().query.queryItemValue("month"),
            "2025-07");
  d->reject();
}

// Two months stepped while the first one's counts are slow: the month shown
// keeps loading until its own counts come, and never shows another month's.
TEST_F(CustomCalendarDialogTest, AnEarlierMonthsAnswerIsNotTakenForTheMonthShown) {
  auto* d = open(QDate(2025, 6, 14));
  // June is loaded by now; with its fixed answer gone, the requests for July and August reach the
  // fallback below.
  backend.off("GET", "/api/party-halls/2/booking-counts");
  backend.setFallback([](const test::RecordedRequest& r) {
    const bool july = r.query.queryItemValue("month") == "2025-07";
    // July's answer also carries a count of 5 for 5 August, where August's own says 2, so the
    // badge tells which answer filled the grid.
    ScriptedResponse answer = ScriptedResponse::json(
        july ? QJsonObject{{"2025-07-05", 5}, {"2025-08-05", 5}} : QJsonObject{{"2025-08-05", 2}});
    answer.delayMs = july ? 1000 : 3000;  // July's answer comes while August's is still out
    return answer;
  });
  d->nextMonth();
  d->nextMonth();
  ASSERT_TRUE(waitUntil([d] { return !d->isLoading(); }, 15000));
  EXPECT_EQ(d->daysShown(), 31);
  ASSERT_TRUE(d->dayButton(5)->findChild<QLabel*>("countBadge"));
  EXPECT_EQ(d->dayButton(5)->findChild<QLabel*>("countBadge")->text(), "2");
  EXPECT_EQ(backend.requestsTo("GET", "/api/party-halls/2/booking-counts").size(), 3);
  d->reject();
}

TEST_F(CustomCalendarDialogTest, OkReturnsTheSelectionAndCancelNothing) {
  for (const auto& [button, expected] : QList<QPair<QString, std::optional<QDate>>>{{"OK", QDate(2025, 6, 14)},
                                                                                    {"Cancel", std::nullopt}}) {
    // The outer optional tells whether pick has finished, the inner one holds its answer. Cancel
    // ends as a set outer value around an empty inner one, which a single optional could not tell
    // from still waiting.
    std::optional<std::optional<QDate>> result;
    // The coroutine uses the lambda's captures after it suspends, so the lambda and its task both
    // stay in named locals until the result is in.
    auto task = [&]() -> QCoro::Task<void> { result = co_await CustomCalendarDialog::pick(nav, 2, QDate(2025, 6, 14)); };
    auto running = task();
    auto* d = waitForDialog<CustomCalendarDialog>("CustomCalendarDialog");
    ASSERT_TRUE(d);
    waitUntil([d] { return !d->isLoading(); });
    d->nextMonth();  // the selection stays when another month is shown
    waitUntil([d] { return !d->isLoading(); });
    press(d, button);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, expected) << button.toStdString();
  }
}

// Seconds are dropped, the hour after midnight becomes 12, a text that is no time comes back
// unchanged, and null reads Unknown.
TEST(CustomCalendarTimingTest, TimesShowWithTwoDigitHours) {
  const QList<QPair<QJsonValue, QString>> cases{{"09:30:00", "09:30 AM"}, {"13:05:00", "01:05 PM"},
                                                {"00:15", "12:15 AM"},    {"10:00 AM", "10:00 AM"},
                                                {"noon", "noon"},         {QJsonValue(), "Unknown"}};
  for (const auto& [v, shown] : cases) EXPECT_EQ(CustomCalendarDialog::timingText(v), shown);
}

}  // namespace
}  // namespace tallimor
