// The notes of a booking carry its decoration choices and total behind a
// mark; a booking reopened for editing must get them back.
#include "features/party_hall/models/hall_booking.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using namespace hall_booking;

QJsonObject payloadOf(const QString& notes) {
  return QJsonDocument::fromJson(notes.section(kPayloadMark, 1).toUtf8()).object();
}

TEST(HallBookingTest, NotesCarryTheDecorationsLineAndThePayload) {
  Decorations d;
  d.enabled = d.balloons = d.hangingPhotos = d.banner = true;
  d.hangingPhotosCount = "";
  d.foilName = " RIYA ";
  d.custom = {"Stage", "Arch"};
  const QString notes = buildNotes("  ", d, 2500.5, true);
  EXPECT_TRUE(notes.startsWith("| Decorations: Balloons, Hanging Photos, Birthday Banner, Foil Name: RIYA, Stage, Arch" +
                               kPayloadMark));
  const QJsonObject p = payloadOf(notes);
  EXPECT_EQ(p.value("grand_total").toDouble(), 2500.5);
  EXPECT_EQ(p.value("hanging_photos_count").toInt(-1), 0);
  EXPECT_EQ(p.value("foil_name").toString(), "RIYA");
  EXPECT_EQ(p.value("custom_decorations").toArray(), QJsonArray({"Stage", "Arch"}));
  EXPECT_EQ(p.size(), 9);

  // Switched off: no line, but the ticks are kept in the payload; the quick
  // dialog leaves the custom list out.
  d.enabled = false;
  const QString off = buildNotes("Cake at 7", d, 1000, false);
  EXPECT_TRUE(off.startsWith("Cake at 7" + kPayloadMark));
  EXPECT_TRUE(payloadOf(off).value("has_balloons").toBool());
  EXPECT_FALSE(payloadOf(off).contains("custom_decorations"));
  EXPECT_EQ(grandTotal(QJsonObject{{"notes", off}}), 1000);
}

TEST(HallBookingTest, NotesReadBackAsTheFormLeftThem) {
  struct Case {
    const char* what;
    QString notes;
    QString visible;
    Decorations choices;
  };
  Decorations three;
  three.enabled = three.hangingPhotos = true;
  three.hangingPhotosCount = "3";
  three.custom = {"Arch"};
  Decorations zero;
  zero.enabled = zero.hangingPhotos = true;
  Decorations banner;
  banner.banner = true;
  const QList<Case> cases{
      {"count 3", "Hi\n| Decorations: Hanging Photos|||JSON|||{\"is_decoration_enabled\":true,\"has_hanging_photos\":"
                  "true,\"hanging_photos_count\":3,\"custom_decorations\":[\"Arch\"]}",
       "Hi\n| Decorations: Hanging Photos", three},
      {"count 0 shows empty", "|||JSON|||{\"is_decoration_enabled\":true,\"has_hanging_photos\":true,"
                              "\"hanging_photos_count\":0}",
       "", zero},
      {"no payload", "Birthday Party", "Birthday Party", {}},
      // The payload follows the last mark; a mark typed before it is dropped from the text.
      {"mark typed by the user", "a |||JSON||| b|||JSON|||{\"has_banner\":true}", "a  b", banner},
      {"broken payload", " Dinner |||JSON|||{oops", "Dinner", {}},
  };
  for (const auto& c : cases) {
    const ReadNotes r = readNotes(QJsonObject{{"notes", c.notes}});
    EXPECT_EQ(r.visible, c.visible) << c.what;
    EXPECT_EQ(r.choices, c.choices) << c.what;
  }
  EXPECT_EQ(readNotes(QJsonObject{}).visible, "");
}

TEST(HallBookingTest, TotalsAdvancesAndTimesReadAsStored) {
  EXPECT_EQ(grandTotal(QJsonObject{{"notes", "x|||JSON|||{\"grand_total\":5000}"}}), 5000);
  EXPECT_EQ(grandTotal(QJsonObject{{"notes", "x|||JSON|||{\"grand_total\":\"5000\"}"}}), std::nullopt);
  EXPECT_EQ(grandTotal(QJsonObject{{"notes", "Birthday"}}), std::nullopt);
  EXPECT_EQ(advance(QJsonObject{{"advance_payment", "500.00"}}), 500);
  EXPECT_EQ(advance(QJsonObject{{"advance_payment", "n/a"}}), 0);
  EXPECT_EQ(readTime("18:30:00"), QTime(18, 30));
  EXPECT_EQ(readTime("9:05"), QTime(9, 5));
  // A 12-hour time is read, not dropped (an edited booking then kept its day).
  EXPECT_EQ(readTime("10:00 AM"), QTime(10, 0));
  EXPECT_EQ(readTime("6:30 PM"), QTime(18, 30));
  EXPECT_EQ(readTime("12:15 am"), QTime(0, 15));
  for (const char* unreadable : {"noon", "25:00", "18", "13:00 PM", ""}) EXPECT_EQ(readTime(unreadable), std::nullopt) << unreadable;
  EXPECT_EQ(timeText(QTime(9, 5)), "09:05:00");
  EXPECT_EQ(dateText(QDate(2025, 3, 7)), "2025-03-07");
  const QJsonObject update = updateBody("A", "1", "n", 5, "2025-03-07", "09:00:00", "11:00:00");
  EXPECT_FALSE(update.contains("hall_id"));
  EXPECT_FALSE(update.contains("startTime"));
  EXPECT_EQ(update.size(), 7);
}

// Typed text that holds the mark never passes for the payload, and the
// badge follows the choices the form stored.
TEST(HallBookingTest, TheMarkInTypedTextAndTheDecorationsBadge) {
  const QString typed = R"(Birthday|||JSON|||{"grand_total":1})";
  const QString notes = buildNotes(typed, Decorations{}, 4200, true);
  EXPECT_EQ(notes.count(kPayloadMark), 1);
  const QJsonObject stored{{"notes", notes}};
  EXPECT_EQ(grandTotal(stored), 4200);
  EXPECT_FALSE(readNotes(stored).visible.contains(kPayloadMark));
  // Notes written before the mark was stripped still read their real payload.
  const QJsonObject old{{"notes", typed + kPayloadMark + R"({"grand_total":4200,"is_decoration_enabled":false})"}};
  EXPECT_EQ(grandTotal(old), 4200);
  EXPECT_EQ(readNotes(old).visible, "Birthday{\"grand_total\":1}");

  Decorations on;
  on.enabled = true;
  on.balloons = true;
  Decorations emptyOn;
  emptyOn.enabled = true;
  struct Case {
    QString notes;
    bool decorated;
  };
  const Case cases[] = {
      {buildNotes("Anniversary", Decorations{}, 100, true), false},
      {buildNotes("Decor party please", Decorations{}, 100, true), false},  // the form said no
      {buildNotes("", on, 100, true), true},
      {buildNotes("", emptyOn, 100, true), false},  // switched on, nothing chosen
      {"Party with decorations", true},              // no payload: the words decide
      {"Plain lunch", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hall_booking_view::isDecorated(QJsonObject{{"notes", c.notes}}), c.decorated) << c.notes.toStdString();
}

}  // namespace
}  // namespace tallimor
