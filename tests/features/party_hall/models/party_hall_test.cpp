/*
 * Checks how a hall record is read from JSON and written back, and how the two providers that hold
 * a hall booking for checkout take, replace and drop a value. The tests of fromJson start from the
 * record hall() builds, change at most one key of it, and expect either a hall or nothing plus a
 * reason. Settings are also parsed on their own, without a record. The cart test reads both
 * providers from a container of its own, so its state ends with the test.
 */
#include "features/party_hall/models/party_hall.h"

#include "core/state/provider_container.h"
#include "features/checkout/providers/party_hall_cart_provider.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The price and the settings are text here on purpose, and "tomorrow_bookings" is left out. Each
// call builds a new object, so a test may change its copy freely.
QJsonObject hall() {
  return QJsonObject{{"id", 3},
                     {"name", "Rose Hall"},
                     {"capacity", 80},
                     {"price_per_hour", "1000.00"},
                     {"image_url", ""},
                     {"settings", R"({"freeTimeMins":30,"balloonsPrice":250})"},
                     {"locked_until", "2025-06-01T18:00:00"},
                     {"today_bookings", QJsonArray{QJsonObject{{"id", 1}}}}};
}

TEST(PartyHallTest, ReadsTextNumbersAndSettingsTextAndWritesTheNineKeys) {
  const auto h = PartyHall::fromJson(hall());
  ASSERT_TRUE(h);
  EXPECT_DOUBLE_EQ(h->pricePerHour, 1000);
  EXPECT_EQ(h->settings.value("freeTimeMins").toInt(), 30);
  EXPECT_EQ(h->lockedUntil, QDateTime(QDate(2025, 6, 1), QTime(18, 0)));
  EXPECT_FALSE(h->tomorrowBookings);

  const QJsonObject out = h->toJson();
  // Eight keys went in and nine come out: the absent "tomorrow_bookings" is written as null.
  EXPECT_EQ(out.size(), 9);
  EXPECT_TRUE(out.value("price_per_hour").isDouble());
  EXPECT_TRUE(out.value("tomorrow_bookings").isNull());
  // The written form differs from the one read (the price is now a number), and both must give the
  // same hall.
  EXPECT_EQ(PartyHall::fromJson(out), h);
}

TEST(PartyHallTest, SettingsThatAreNoObjectGiveAnEmptyMap) {
  for (const QJsonValue& v : {QJsonValue(), QJsonValue("  "), QJsonValue("[1]"), QJsonValue("{oops"),
                              QJsonValue(QJsonArray{1}), QJsonValue(4)})
    EXPECT_TRUE(PartyHall::parseSettings(v).isEmpty());
}

TEST(PartyHallTest, AHallWithoutAPictureIsStillAHall) {
  // The demo store keeps a hall created here exactly as sent, without a picture.
  for (const QJsonValue& picture : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
    QJsonObject j = hall();
    // Undefined stands for a key that is not there, Null for a key sent as null.
    if (picture.isUndefined())
      j.remove("image_url");
    else
      j.insert("image_url", picture);
    const auto read = PartyHall::fromJson(j);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->imageUrl.isEmpty());
  }
}

TEST(PartyHallTest, AMissingOrMistypedRequiredFieldFailsTheRead) {
  // A null value here means "remove this key". Text is refused for the id, while a price may be
  // text as long as it is a number.
  const QList<QPair<QString, QJsonValue>> cases = {
      {"id", QJsonValue()},          {"id", "3"},           {"capacity", 80.5}, {"name", QJsonValue()},
      {"image_url", 1},              {"price_per_hour", QJsonValue()}, {"price_per_hour", "a lot"},
      {"locked_until", "soon"},      {"locked_until", 5},   {"today_bookings", QJsonArray{1}},
  };
  for (const auto& [key, value] : cases) {
    QJsonObject j = hall();
    if (value.isNull())
      j.remove(key);
    else
      j.insert(key, value);
    // Declared anew for each case, so a reason left by an earlier one cannot satisfy the check.
    QString why;
    EXPECT_FALSE(PartyHall::fromJson(j, &why)) << key.toStdString();
    EXPECT_FALSE(why.isEmpty());
  }
}

TEST(PartyHallCartTest, ASecondBookingReplacesTheFirstAndClosingClearsBoth) {
  ProviderContainer ref;
  auto& booking = ref.read(partyHallCartProvider);
  auto& edited = ref.read(editedPartyHallDetailsProvider);
  EXPECT_FALSE(booking.state());
  EXPECT_FALSE(edited.state());

  PartyHallCartModel first{.hallId = 3, .hallName = "Rose Hall", .date = "2025-06-01", .advance = 500};
  PartyHallCartModel second{.hallId = 4, .hallName = "Lily Hall", .date = "2025-06-02",
                            .lineItems = QJsonArray{QJsonObject{{"name", "Hall"}, {"rate", 1000}, {"qty", 2}}},
                            .hall = PartyHall::fromJson(hall())};
  booking.setState(first);
  booking.setState(second);
  // The whole model is compared, so an advance of 500 kept from the first booking would show.
  EXPECT_EQ(booking.state(), second);
  edited.setState(QStringLiteral("Rose Hall on 2025-06-01"));

  booking.setState(std::nullopt);
  edited.setState(std::nullopt);
  EXPECT_FALSE(booking.state());
  EXPECT_FALSE(edited.state());
}

}  // namespace
}  // namespace tallimor
