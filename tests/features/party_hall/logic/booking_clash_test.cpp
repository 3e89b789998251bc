// One answer to "is the hall free then?" for every booking path.
#include "features/party_hall/logic/booking_clash.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The id is the length of the name, so "Asha" gets 4 and two bookings under one name share an id.
// That matters wherever a booking is left out by its id.
QJsonObject booking(const char* who, const char* day, const char* start, const char* end, qint64 hall = 2) {
  return {{"id", QString(who).size()}, {"customer_name", who}, {"hall_id", hall}, {"booking_date", day},
          {"start_time", start}, {"end_time", end}};
}

// Texts become minutes since midnight: 18:30 is 18 x 60 + 30 = 1110 in either clock, and 12:05 am
// is 5. An hour out of range, a bare "18" or too many parts give no value, which is different from
// midnight's 0.
TEST(BookingClashTest, TimesReadInBothFormsAndNothingElse) {
  const QList<QPair<QString, std::optional<int>>> cases{
      {"18:30", 1110}, {"18:30:00", 1110}, {"6:30 PM", 1110}, {"6:30pm", 1110}, {"12:05 am", 5},
      {"12:30 PM", 750}, {"00:00", 0},     {"24:00", {}},     {"13:00 PM", {}}, {"6:61 PM", {}},
      {"soon", {}},      {"", {}},         {"18", {}},        {"1:2:3:4", {}}};
  for (const auto& [text, minutes] : cases) EXPECT_EQ(hall_clash::minutesOf(text), minutes) << text.toStdString();
}

// A slot includes its start but not its end, so one booking may begin the minute another ends. An
// end earlier than the start falls on the next day.
TEST(BookingClashTest, SlotsClashByMinutesAcrossMidnightAndTouchingIsFree) {
  struct Case {
    const char* start;
    const char* end;
    QJsonObject other;
    bool clash;
  };
  const QDate day(2025, 6, 14);
  // The neighbouring days have to be looked at as well. A booking on the 13th from 22:00 to 01:00
  // still holds the hall at 00:30 on the 14th, but from 01:00 it only touches.
  const Case cases[] = {
      {"22:00", "01:00", booking("Asha", "2025-06-14", "23:00", "23:30"), true},   // past midnight
      {"18:00", "20:00", booking("Asha", "2025-06-14", "20:00", "22:00"), false},  // touching
      {"18:00", "20:00", booking("Asha", "2025-06-14", "16:00", "18:00"), false},
      {"18:30", "21:00", booking("Asha", "2025-06-14", "6:00 PM", "8:00 PM"), true},
      {"00:30", "02:00", booking("Asha", "2025-06-13", "22:00", "01:00"), true},    // the day before runs late
      {"01:00", "02:00", booking("Asha", "2025-06-13", "22:00", "01:00"), false},
      {"23:00", "02:00", booking("Asha", "2025-06-15", "01:00", "03:00"), true},    // into the next day's early one
      {"23:00", "23:30", booking("Asha", "2025-06-15", "23:00", "23:30"), false},
      {"18:00", "20:00", booking("Asha", "2025-06-14", "18:00", "20:00", 3), false},  // another hall
  };
  for (const Case& c : cases)
    EXPECT_EQ(hall_clash::firstClash(day, c.start, c.end, {c.other}, 2).has_value(), c.clash)
        << c.start << "-" << c.end << " vs " << c.other.value("start_time").toString().toStdString();

  // The booking being edited is not its own clash.
  const QJsonObject self = booking("Asha", "2025-06-14", "18:00", "20:00");
  // The new slot lies wholly inside the stored one, so only the id passed last keeps this from
  // being a clash.
  EXPECT_FALSE(hall_clash::firstClash(day, "18:30", "19:00", {self}, 2, self.value("id")));
}

TEST(BookingClashTest, AnUnreadableNeighbourIsSkippedNotTheCheck) {
  test::LogCapture log;
  // The first two entries cannot be read, one for its times and one for its day. They come before
  // Asha's on purpose: stopping at either of them would miss the real clash at 19:00.
  const auto clash = hall_clash::firstClash(
      QDate(2025, 6, 14), "18:00", "20:00",
      {booking("Odd", "2025-06-14", "soon", "later"), booking("Bad", "14/06/2025", "18:00", "20:00"),
       booking("Asha", "2025-06-14", "19:00", "19:30")});
  // An assertion that ends the test is needed here, since the next line reads through the result.
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash->value("customer_name"), QJsonValue("Asha"));
  // The skipped bookings leave a trace in the log, so they do not vanish without a word.
  EXPECT_TRUE(log.contains("unreadable day or time"));
}

}  // namespace
}  // namespace tallimor
