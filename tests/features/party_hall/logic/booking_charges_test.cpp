// What a hall booking costs from its times, the hall's settings and the
// chosen decorations, in both booking screens' ways.
#include "features/party_hall/logic/booking_charges.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using namespace hall_charges;
using hall_booking::Decorations;

// Each custom decoration is a different tax case at rate 18 or 50: Arch adds 18 percent (1180),
// Stage adds a flat 18 (1018), Lights has no isInclusive key and stays at 1000, and Fog costs
// nothing itself but has a flat tax of 50. The expected totals below depend on these numbers, so a
// change here shifts them.
QJsonObject decoratedHall() {
  return {{"freeTimeMins", 60},
          {"balloonsPrice", 300},
          {"hangingPhotosPrice", 50},
          {"floorBalloonsPrice", 300},
          {"bannerPrice", 150},
          {"foilLetterPrice", 10},
          {"customDecorations",
           QJsonArray{QJsonObject{{"name", "Arch"}, {"price", 1000}, {"tax", 18}, {"isPercentage", true},
                                  {"isInclusive", false}},
                      QJsonObject{{"name", "Stage"}, {"price", 1000}, {"tax", 18}, {"isPercentage", false},
                                  {"isInclusive", false}},
                      QJsonObject{{"name", "Lights"}, {"price", 1000}, {"tax", 18}, {"isPercentage", false}},
                      QJsonObject{{"name", "Fog"}, {"price", 0}, {"tax", 50}, {"isPercentage", false},
                                  {"isInclusive", false}}}}};
}

// The rate of 1000 an hour makes one billable hour exactly 1000, which keeps the expected sums
// easy to read. Settings left out mean 60 free minutes and no decoration prices at all.
Inputs timed(QTime start, QTime end, QJsonObject settings = {{"freeTimeMins", 60}}) {
  Inputs in;
  in.start = start;
  in.end = end;
  in.pricePerHour = 1000;
  in.settings = std::move(settings);
  return in;
}

// Billable time is the length of the booking less the free minutes, rounded up to the next 15.
// From 10:00 to 11:10 is 70 minutes, 10 of them beyond the free hour, so 15 are billed.
TEST(BookingChargesTest, OnlyTimeBeyondTheFreeMinutesIsChargedInQuarterHours) {
  struct Case {
    QTime start, end;
    QJsonValue free;  // undefined: the key is missing
    int billable;
  };
  // An end at or before the start belongs to the next day: 22:00 to 01:00 is 180 minutes less 60,
  // and 10:00 to 10:00 is 1440 less 60. A free time of 90.5 or "ninety" does not read as a whole
  // number and leaves 60 in force, while the text "90" is read and leaves 120 - 90 = 30.
  const QList<Case> cases{
      {QTime(10, 0), QTime(12, 0), 60, 60},
      {QTime(10, 0), QTime(11, 10), 60, 15},
      {QTime(10, 0), QTime(11, 0), 60, 0},   // not above the free time
      {QTime(22, 0), QTime(1, 0), 60, 120},  // past midnight
      {QTime(10, 0), QTime(10, 0), 60, 1380},  // a whole day
      {QTime(10, 0), QTime(10, 1), 0, 15},
      {QTime(10, 0), QTime(12, 0), QJsonValue(), 60},
      {QTime(10, 0), QTime(12, 0), 90.5, 60},
      {QTime(10, 0), QTime(12, 0), "ninety", 60},
      {QTime(10, 0), QTime(12, 0), "90", 30},
  };
  for (const auto& c : cases) {
    QJsonObject settings;
    if (!c.free.isUndefined()) settings.insert("freeTimeMins", c.free);
    const Inputs in = timed(c.start, c.end, settings);
    SCOPED_TRACE(c.start.toString().toStdString() + "-" + c.end.toString().toStdString() + " free " +
                 QJsonDocument(QJsonArray{c.free}).toJson().toStdString());
    EXPECT_EQ(billableMinutes(in), c.billable);
    // The rounded minutes are what is priced, not the real ones: 15 billable minutes cost 250 at
    // this rate.
    EXPECT_DOUBLE_EQ(hallCharge(in), c.billable / 60.0 * 1000);
    const QJsonArray lines = lineItems(in);
    // Time within the free minutes gives no line at all, rather than a line priced 0.
    EXPECT_EQ(lines.size(), c.billable > 0 ? 1 : 0);
    if (!lines.isEmpty()) EXPECT_EQ(lines[0].toObject().value("name").toString(), "Extra Time Hall Charge(min)");
  }
  Inputs open = timed(QTime(10, 0), QTime(12, 0));
  // A form with only one time filled in has no length yet, so nothing may be billed for it.
  open.end.reset();
  EXPECT_EQ(billableMinutes(open), 0);
}

// Each case checks the sum and the names of the lines separately, because an item can add to one
// without showing in the other, as Fog does.
TEST(BookingChargesTest, DecorationsAreChargedOnlyWhileSwitchedOnAndCustomOnesCarryTax) {
  struct Case {
    const char* what;
    Decorations d;
    double total;          // on top of the hall charge of 1000 (one extra hour)
    QStringList lines;     // after the hall line
  };
  Decorations all;
  // The foil name is trimmed and only its letters are counted: "  A B  " is two letters at 10
  // each, so 20, though the space between them stays in the line's text.
  all.enabled = all.balloons = all.hangingPhotos = all.floorBalloons = all.banner = true;
  all.hangingPhotosCount = "3";
  all.foilName = "  A B  ";
  // All the single switches stay on here, so only the main one can bring the charge down to 0.
  Decorations off = all;
  off.enabled = false;
  Decorations noCount = all;
  noCount.hangingPhotosCount = "";
  // A count typed below 0 or as no whole number buys no photos: it never
  // takes money off the other items.
  const auto photos = [&all](const char* count) {
    Decorations d = all;
    d.hangingPhotosCount = count;
    return d;
  };
  // A name of nothing but spaces has no letters to charge for, so it must not leave an empty foil
  // line either.
  Decorations spaces;
  spaces.enabled = true;
  spaces.foilName = "   ";
  // Custom decorations are chosen by name and looked up in the hall's settings, so a name the
  // settings do not hold, such as "Cake", costs nothing and gives no line.
  auto custom = [](QStringList names) {
    Decorations d;
    d.enabled = true;
    d.custom = std::move(names);
    return d;
  };
  // The built-in items come to 920 with three photos at 50. "5OO" is typed with letters and "1e17"
  // is no plain whole number, so both buy no photos, while " 2 " is read despite its spaces and
  // adds 100. Fog adds its flat tax of 50 to the total but gets no line, as its price is 0.
  const QList<Case> cases{
      {"every built-in item", all, 300 + 150 + 300 + 150 + 20,
       {"Balloons", "Hanging Photos", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"switched off", off, 0, {}},
      {"no photo count", noCount, 300 + 300 + 150 + 20,
       {"Balloons", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"photo count -3", photos("-3"), 300 + 300 + 150 + 20,
       {"Balloons", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"photo count 5OO", photos("5OO"), 300 + 300 + 150 + 20,
       {"Balloons", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"photo count 1e17", photos("1e17"), 300 + 300 + 150 + 20,
       {"Balloons", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"photo count  2 ", photos(" 2 "), 300 + 100 + 300 + 150 + 20,
       {"Balloons", "Hanging Photos", "Floor Balloons", "Happy Birthday Banner", "Foil Balloon Names\n    A B"}},
      {"foil of spaces", spaces, 0, {}},
      {"percentage tax", custom({"Arch"}), 1180, {"Arch"}},
      {"fixed tax", custom({"Stage"}), 1018, {"Stage"}},
      {"inclusive when unsaid", custom({"Lights"}), 1000, {"Lights"}},
      {"free item with fixed tax", custom({"Fog"}), 50, {}},
      {"unknown name", custom({"Cake"}), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two hours less the free one leave one billable hour, so each case starts from 1000 and has
    // the hall charge as its first line.
    Inputs in = timed(QTime(10, 0), QTime(12, 0), decoratedHall());
    in.decorations = c.d;
    EXPECT_DOUBLE_EQ(totalPrice(in), 1000 + c.total);
    const QJsonArray lines = lineItems(in);
    QStringList names;
    // Starting at 1 skips the hall line, which is not among the expected names.
    for (int i = 1; i < lines.size(); ++i) names << lines[i].toObject().value("name").toString();
    EXPECT_EQ(names, c.lines);
  }
}

TEST(BookingChargesTest, CountedLinesCarryRateAndQuantity) {
  // The booking lasts exactly the free hour, so there is no hall line and the photos come first in
  // the list.
  Inputs in = timed(QTime(10, 0), QTime(11, 0), decoratedHall());
  in.decorations.enabled = in.decorations.hangingPhotos = true;
  in.decorations.hangingPhotosCount = "3";
  in.decorations.foilName = " A B ";
  const QJsonArray lines = lineItems(in);
  ASSERT_EQ(lines.size(), 2);
  // Whole objects are compared, so a missing or an extra key fails too. The price is the rate
  // times the quantity: 50 x 3 = 150 here, and 10 x 2 = 20 for the foil letters.
  EXPECT_EQ(lines[0].toObject(), QJsonObject({{"name", "Hanging Photos"}, {"price", 150}, {"rate", 50}, {"qty", 3}}));
  EXPECT_EQ(lines[1].toObject(),
            QJsonObject({{"name", "Foil Balloon Names\n    A B"}, {"price", 20}, {"rate", 10}, {"qty", 2}}));
}

TEST(BookingChargesTest, AHallWithoutDecorationPricesChargesNothingForThem) {
  // The default settings hold only the free minutes, so each price asked for below is missing and
  // counts as 0. Items at 0 are left out of the lines, even with their switches on.
  Inputs in = timed(QTime(10, 0), QTime(11, 0));
  in.decorations.enabled = in.decorations.balloons = in.decorations.banner = in.decorations.floorBalloons = true;
  in.decorations.hangingPhotos = true;
  in.decorations.hangingPhotosCount = "4";
  in.decorations.foilName = "AB";
  EXPECT_DOUBLE_EQ(totalPrice(in), 0);
  EXPECT_TRUE(lineItems(in).isEmpty());
}

TEST(BookingChargesTest, TheBalanceMayGoNegative) {
  Inputs in = timed(QTime(10, 0), QTime(12, 0));
  // The total is 1000, and an advance that is empty or not a number counts as 0. Paying 1500 gives
  // -500: the balance is not held at 0, so an overpayment stays visible.
  for (const auto& [advance, balance] : QList<QPair<QString, double>>{{"", 1000}, {"250.5", 749.5}, {"abc", 1000},
                                                                       {"1500", -500}}) {
    in.advanceText = advance;
    EXPECT_DOUBLE_EQ(remainingBalance(in), balance) << advance.toStdString();
  }
}

TEST(BookingChargesTest, TheQuickDialogNamesLinesWithTheirPriceAndChargesNoTax) {
  // Ninety minutes less the free 60 leave 30, which at 500 an hour make 250.
  Inputs in = timed(QTime(10, 0), QTime(11, 30), decoratedHall());
  in.pricePerHour = 500;
  in.style = Style::Quick;
  in.currency = QString::fromUtf8("\u20B9");
  in.decorations.enabled = in.decorations.balloons = in.decorations.floorBalloons = in.decorations.banner = true;
  in.decorations.foilName = "AB";
  // Both carry a tax in the settings that this style ignores: Arch adds 1000 instead of 1180, and
  // Fog adds neither its 50 nor a line.
  in.decorations.custom = {"Arch", "Fog"};
  QStringList names;
  for (const auto& l : lineItems(in)) names << l.toObject().value("name").toString();
  // The hall line shows the billable minutes, and the foil line shows the price of one letter
  // (10), not the 20 charged for both. The floor balloons are the one priced line without the
  // currency sign, so the texts must be matched exactly.
  EXPECT_EQ(names, QStringList({"Extra Time Hall Charge(30min)", QString::fromUtf8("Balloons (\u20B9300)"),
                                "Floor Balloons (300)", QString::fromUtf8("Happy Birthday Banner (\u20B9150)"),
                                QString::fromUtf8("Foil Balloon Names (\u20B910)\n    AB"),
                                QString::fromUtf8("Arch (\u20B91000)")}));
  EXPECT_DOUBLE_EQ(hallCharge(in), 250);
  EXPECT_DOUBLE_EQ(totalPrice(in), 250 + 300 + 300 + 150 + 20 + 1000);
}

}  // namespace
}  // namespace tallimor
