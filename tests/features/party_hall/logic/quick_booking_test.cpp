// Reading back a booking already on the bill, and the texts the quick
// booking shares.
#include "features/party_hall/logic/quick_booking.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using namespace quick_booking;

// Twelve o'clock is the edge: 12:15 am is 00:15 while 12:00 PM stays at 12. A bare "14" or an hour
// such as 25 gives no time instead of a guess.
TEST(QuickBookingTest, TimesReadInEitherClock) {
  const QList<QPair<QString, std::optional<QTime>>> cases{
      {"10:30 AM", QTime(10, 30)}, {"12:15 am", QTime(0, 15)}, {"2:05 PM", QTime(14, 5)},
      {"12:00 PM", QTime(12, 0)},  {"14:30", QTime(14, 30)},   {"14:30:00", QTime(14, 30)},
      {"", std::nullopt},          {"14", std::nullopt},       {"ten:30", std::nullopt},
      {"25:00", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseTime(text), expected) << text.toStdString();
  EXPECT_EQ(shortTime(QTime(0, 5)), "12:05 AM");
  EXPECT_EQ(shortTime(std::nullopt), "");
}

TEST(QuickBookingTest, TheBillsLinesBringBackTheDecorations) {
  // The second custom decoration has an empty name. It must not be taken as chosen, though an
  // empty text is the beginning of any line's name.
  const PartyHall hall = *PartyHall::fromJson(QJsonObject{
      {"id", 2}, {"name", "Rose"}, {"capacity", 10}, {"price_per_hour", 100}, {"image_url", ""},
      {"settings", QJsonObject{{"customDecorations", QJsonArray{QJsonObject{{"name", "Stage Arch"}, {"price", 1000}},
                                                                QJsonObject{{"name", ""}, {"price", 5}}}}}}});
  // This gives the braces a type, so that a list of objects is built as a QJsonArray.
  auto lines = [](QJsonArray a) { return a; };
  // The names alone are enough to set the switches; these lines carry no price or quantity.
  const hall_booking::Decorations full = decorationsFromLines(
      lines({QJsonObject{{"name", "Balloons"}}, QJsonObject{{"name", "Floor Balloons"}},
             QJsonObject{{"name", "Happy Birthday Banner"}}}),
      hall);
  EXPECT_TRUE(full.enabled && full.balloons && full.floorBalloons && full.banner);
  EXPECT_FALSE(full.hangingPhotos);

  // The hall charge is no decoration and is passed over. The other names may carry a price in
  // brackets, which has to be dropped before "Stage Arch" matches the hall's own entry.
  const hall_booking::Decorations quick = decorationsFromLines(
      lines({QJsonObject{{"name", "Extra Time Hall Charge(60min)"}},
             QJsonObject{{"name", "Hanging Photos"}, {"rate", 50}, {"qty", 3}},
             QJsonObject{{"name", QString::fromUtf8("Foil Balloon Names (\u20B910)\n    A B")}},
             QJsonObject{{"name", QString::fromUtf8("Stage Arch (\u20B91000)")}}}),
      hall);
  EXPECT_TRUE(quick.enabled && quick.hangingPhotos);
  EXPECT_EQ(quick.hangingPhotosCount, "3");
  EXPECT_EQ(quick.foilName, "A B");  // the letters, not the letter price
  EXPECT_EQ(quick.custom, QStringList{"Stage Arch"});
  // Without a quantity, the photo count is taken from the brackets in the name.
  EXPECT_EQ(decorationsFromLines(lines({QJsonObject{{"name", "Hanging Photos (4)"}}}), hall).hangingPhotosCount, "4");
  // The main switch goes on only when a line brings back a decoration, so an empty bill leaves it
  // off.
  EXPECT_FALSE(decorationsFromLines({}, hall).enabled);
}

TEST(QuickBookingTest, TheChatLinkCarriesTheDigitsAndTheSummary) {
  struct Case {
    QString contact;
    QString path;  // empty: no link
  };
  // Only digits are kept. Ten of them get 91 in front, a number that already has it stays as it
  // is, and the seven of "040-1234" are used unchanged. A contact with no digits gives no link.
  const QList<Case> cases{
      {"98765 43210", "/919876543210"},
      {"+91 98765 43210", "/919876543210"},
      {"040-1234", "/0401234"},
      {"n/a", ""},
  };
  for (const auto& c : cases) {
    const auto link = chatLink("https://chat.example/", c.contact, "Hi & bye\nRs.5");
    ASSERT_EQ(link.has_value(), !c.path.isEmpty()) << c.contact.toStdString();
    if (!link) continue;
    EXPECT_EQ(link->path(), c.path);
    EXPECT_EQ(link->host(), "chat.example");
    // The & and the line break must be encoded in the link. A bare & would end the text there and
    // lose the rest of the message.
    EXPECT_EQ(QUrlQuery(*link).queryItemValue("text", QUrl::FullyDecoded), "Hi & bye\nRs.5");
  }
}

TEST(QuickBookingTest, TheSummaryUsesItsOwnCurrencyText) {
  // The advance is text and is printed as typed (Rs.500), while the total and the balance are
  // numbers shown with two decimals.
  Summary s{"Meena", "98", QDate(2025, 6, 14), QTime(10, 0), QTime(12, 0), 1300, "500", 800, "Cake"};
  EXPECT_EQ(summaryText(s),
            "Party Hall Booking Details:\nName: Meena\nPhone: 98\nDate: Jun 14, 2025\nTime: 10:00 AM to 12:00 PM\n"
            "Total: Rs.1300.00\nAdvance: Rs.500\nBalance: Rs.800.00\nNotes: Cake");
}

}  // namespace
}  // namespace tallimor
