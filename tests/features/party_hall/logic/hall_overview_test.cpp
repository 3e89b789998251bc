// The overview's readings of the bookings list.
#include "features/party_hall/logic/hall_overview.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using namespace hall_overview;

// Hall 2 is the id of the Rose hall used below, which is how a booking without a hall name gets
// one.
QJsonObject booking(const QString& who, const QString& date, const QString& start = "10:00:00") {
  return {{"customer_name", who}, {"booking_date", date}, {"start_time", start}, {"hall_id", 2}};
}

// The order is kept, so comparing these names checks the sorting as well as the contents.
QStringList names(const QList<QJsonObject>& list) {
  QStringList out;
  for (const auto& b : list) out << b.value("customer_name").toString();
  return out;
}

TEST(HallOverviewTest, BookingsAreCountedAndSplitIntoTheDayAndTheDaysAfter) {
  const PartyHall rose = *PartyHall::fromJson(QJsonObject{
      {"id", 2}, {"name", "Rose"}, {"capacity", 1}, {"price_per_hour", 1}, {"image_url", ""}});
  // It falls on the chosen day, yet it must show neither in that day's count nor in its list.
  QJsonObject cancelled = booking("Gone", "2025-06-10");
  cancelled.insert("status", "Cancelled");
  QJsonObject named = booking("Own", "2025-06-11", "09:00:00");
  named.insert("hall_name", "Garden");
  // With no date at all, a booking belongs to no day: it is not counted and is in neither list.
  QJsonObject undated = booking("Nobody", "");
  undated.remove("booking_date");
  // The list is out of order on purpose, with Late before Early and Day1 before Own, so that only
  // real sorting gives the expected names.
  const QList<QJsonObject> all{booking("Late", "2025-06-10", "18:00:00"), booking("Early", "2025-06-10", "09:00:00"),
                               cancelled, booking("Day3", "2025-06-13"), booking("Day1", "2025-06-11", "10:00:00"),
                               named, booking("Day4", "2025-06-14"), booking("Before", "2025-06-09"), undated};
  const Grouped g = groupBookings(all, {rose}, QDate(2025, 6, 10));
  // The counts cover earlier days too: the 9th is counted although its booking is in neither list.
  // The 10th has three bookings but counts 2, as the cancelled one is left out.
  EXPECT_EQ(g.counts, (QMap<QString, int>{{"2025-06-09", 1}, {"2025-06-10", 2}, {"2025-06-11", 2},
                                          {"2025-06-13", 1}, {"2025-06-14", 1}}));
  EXPECT_EQ(names(g.day), QStringList({"Early", "Late"}));
  // Every later day, a fourth one too: by date, then by start time.
  EXPECT_EQ(names(g.upcoming), QStringList({"Own", "Day1", "Day3", "Day4"}));
  EXPECT_EQ(g.day[0].value("hall_name").toString(), "Rose");  // filled in from the halls
  // The name from the halls only fills a gap. "Own" came with "Garden" and keeps it, although its
  // hall id points to Rose.
  for (const auto& b : g.upcoming)
    EXPECT_EQ(b.value("hall_name").toString(), b.value("customer_name") == QJsonValue("Own") ? "Garden" : "Rose");
}

// A booking date sent with a time is the day of its date part, on the
// calendar's counts and in the day's list, never among the days after.
TEST(HallOverviewTest, ADateSentWithATimeIsItsDay) {
  // The date part may be followed by a T or by a space. The start times rise from 09:00 to 11:00,
  // so the order in the day's list comes from them and not from the form of the date.
  const QList<QJsonObject> all{booking("Midnight", "2025-06-10T00:00:00.000Z", "09:00:00"),
                               booking("Spaced", "2025-06-10 00:00:00", "10:00:00"),
                               booking("Plain", "2025-06-10", "11:00:00"),
                               booking("Next", "2025-06-11T00:00:00.000Z")};
  const Grouped g = groupBookings(all, {}, QDate(2025, 6, 10));
  EXPECT_EQ(g.counts, (QMap<QString, int>{{"2025-06-10", 3}, {"2025-06-11", 1}}));
  EXPECT_EQ(names(g.day), QStringList({"Midnight", "Spaced", "Plain"}));
  EXPECT_EQ(names(g.upcoming), QStringList{"Next"});
}

TEST(HallOverviewTest, TheSlotFilterGoesByTheStartHour) {
  struct Case {
    QJsonValue start;
    QString passes;  // the one slot it passes
  };
  // Afternoon runs from 12:00 up to but not including 16:00, with Morning before it and Evening
  // from 16:00 on. A null start or "1800" falls to Morning, and so does "6:30 PM", so a start must
  // be in 24-hour form to be sorted by its real hour.
  const QList<Case> cases{{"11:59", "Morning"},  {"12:00", "Afternoon"}, {"15:59:00", "Afternoon"},
                          {"16:00", "Evening"},  {"07:00", "Morning"},   {"23:00", "Evening"},
                          {"1800", "Morning"},   {"6:30 PM", "Morning"},  {QJsonValue(), "Morning"}};
  for (const auto& c : cases) {
    QJsonObject b{{"start_time", c.start}};
    // Each option is tried, so a start must pass its own slot and the catch-all and fail the rest.
    // The options' texts begin with the slot's name, hence the comparison by prefix.
    for (const QString& slot : slotOptions()) {
      const bool expected = slot == kAnySlot || slot.startsWith(c.passes);
      EXPECT_EQ(inSlot(b, slot), expected) << c.start.toString().toStdString() << " / " << slot.toStdString();
    }
  }
}

TEST(HallOverviewTest, TimesShowOnTheChosenClockWhenTheyRead) {
  struct Case {
    QJsonValue stored;
    const char* twelve;
    const char* twentyFour;
  };
  // A stored time in either clock is turned into the one asked for, with missing zeros filled in:
  // "9:7" becomes "9:07 AM" or "09:07". Text that is no time, such as "18" or "25:00", is shown as
  // it was stored, and only a null becomes "Unknown".
  const Case cases[] = {{"14:30", "2:30 PM", "14:30"},      {"00:05:00", "12:05 AM", "00:05"},
                        {"12:00", "12:00 PM", "12:00"},     {"9:7", "9:07 AM", "09:07"},
                        {"2:30 PM", "2:30 PM", "14:30"},    {"12:15 AM", "12:15 AM", "00:15"},
                        {"18", "18", "18"},                 {"25:00", "25:00", "25:00"},
                        {QJsonValue(), "Unknown", "Unknown"}};
  for (const Case& c : cases) {
    EXPECT_EQ(shownTime(c.stored), QString::fromLatin1(c.twelve)) << c.stored.toString().toStdString();
    EXPECT_EQ(shownTime(c.stored, true), QString::fromLatin1(c.twentyFour)) << c.stored.toString().toStdString();
  }
}

TEST(HallOverviewTest, AMovedBookingIsLinkedByItsHallIdInAnyForm) {
  // An id as text or as a number gives the same link, and 0 stands for no hall.
  for (const auto& [id, expected] : QList<QPair<QJsonValue, qint64>>{{"7", 7}, {7, 7}, {QJsonValue(), 0}}) {
    // The advance is text here and has to come out as the number 300. The notes hold data behind
    // the |||JSON||| mark, and only the words before it may reach the cart.
    QJsonObject b{{"customer_name", "Asha"}, {"start_time", "09:00:00"}, {"end_time", "11:30:00"},
                  {"advance_payment", "300"}, {"notes", "Birthday|||JSON|||{\"grand_total\":900}"}};
    if (!id.isUndefined()) b.insert("hall_id", id);
    // The booking has neither a date nor a hall name, so the date comes from the day passed in and
    // the hall is called "Mini Hall".
    const PartyHallCartModel m = cartModelOf(b, QDate(2025, 6, 10));
    EXPECT_EQ(m.hallId, expected);
    EXPECT_EQ(m.hallName, "Mini Hall");
    EXPECT_EQ(m.date, "2025-06-10");
    EXPECT_EQ(m.startTime, "9:00 AM");
    EXPECT_EQ(m.endTime, "11:30 AM");
    EXPECT_EQ(m.advance, 300);
    EXPECT_EQ(m.notes, "Birthday");
    // The data in the notes holds a grand total but no lines, and no line is made up from the
    // total.
    EXPECT_TRUE(m.lineItems.isEmpty());
  }
}

}  // namespace
}  // namespace tallimor
