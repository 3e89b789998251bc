// Which bookings waiting on this device the back end's list already holds.
#include "features/party_hall/logic/booking_delivery.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Waiting bookings carry no id. The phone is the same for all of them, so it cannot be what tells
// them apart.
QJsonObject waitingBooking(qint64 hall, const QString& day, const QString& start, const QString& end,
                           const QString& customer) {
  return {{"hall_id", hall},     {"booking_date", day},       {"start_time", start},
          {"end_time", end},     {"customer_name", customer}, {"customer_phone", "98"}};
}

TEST(BookingDeliveryTest, OnlyWaitingBookingsTheListDoesNotHoldAreAddedInTheirOrder) {
  const QJsonObject meena = waitingBooking(1, "2026-01-10", "18:00:00", "20:00:00", "Meena");
  const QJsonObject ravi = waitingBooking(2, "2026-01-10", "09:00:00", "11:00:00", "Ravi");
  const QJsonObject lata = waitingBooking(1, "2026-01-11", "22:00:00", "01:00:00", "Lata");
  // A booking without a day matches none of the stored rows below, so it has to stay in the result
  // each time.
  const QJsonObject noDay = waitingBooking(1, "", "10:00:00", "11:00:00", "Noor");
  struct Case {
    const char* what;
    QList<QJsonObject> rows;
    QList<QJsonObject> expected;
  };
  QJsonObject meenaStored = meena;
  // A positive id marks a row as the back end's own.
  meenaStored.insert("id", 40);
  QJsonObject meenaTwelveHour = meenaStored;
  // The same booking in other forms: 6:00 PM for 18:00:00, a day with a time behind it, and the
  // hall id as text. Comparing the raw texts would show the booking twice.
  meenaTwelveHour.insert("start_time", "6:00 PM");
  meenaTwelveHour.insert("booking_date", "2026-01-10T00:00:00.000Z");
  meenaTwelveHour.insert("hall_id", "1");
  QJsonObject meenaLocal = meena;
  meenaLocal.insert("id", -5);  // this device's own copy says nothing of the back end
  // These three copies each differ from Meena's booking in one field only, so each shows that this
  // field alone is enough to make it another booking.
  QJsonObject meenaOtherHall = meenaStored;
  meenaOtherHall.insert("hall_id", 2);
  QJsonObject meenaOtherDay = meenaStored;
  meenaOtherDay.insert("booking_date", "2026-01-11");
  QJsonObject meenaOtherName = meenaStored;
  meenaOtherName.insert("customer_name", "Mina");
  QJsonObject lataStored = lata;
  // This row differs only in the case of the name, and its slot ends after midnight; neither may
  // hide the match.
  lataStored.insert("id", 41);
  lataStored.insert("customer_name", "LATA");
  // In the last case the rows come in another order than the waiting bookings. The result still
  // follows the waiting list.
  const QList<Case> cases{
      {"nothing stored", {}, {meena, ravi, lata, noDay}},
      {"Meena stored", {meenaStored}, {ravi, lata, noDay}},
      {"Meena stored in 12-hour text, day with a time, hall as text", {meenaTwelveHour}, {ravi, lata, noDay}},
      {"only a local copy", {meenaLocal}, {meena, ravi, lata, noDay}},
      {"another hall, day or customer", {meenaOtherHall, meenaOtherDay, meenaOtherName}, {meena, ravi, lata, noDay}},
      {"Lata past midnight, name in capitals", {lataStored, meenaStored}, {ravi, noDay}},
  };
  const QList<QJsonObject> waiting{meena, ravi, lata, noDay};
  for (const Case& c : cases) {
    EXPECT_EQ(booking_delivery::notListed(c.rows, waiting), c.expected) << c.what;
    // One pass over the list says what asking for each booking would.
    QList<QJsonObject> each;
    // Asking booking by booking is the plain way to the same answer, so the two functions cannot
    // drift apart unnoticed.
    for (const QJsonObject& q : waiting)
      if (!booking_delivery::listed(c.rows, q)) each.append(q);
    EXPECT_EQ(booking_delivery::notListed(c.rows, waiting), each) << c.what;
  }
  // With nothing waiting, the stored rows themselves must not turn up in the result.
  EXPECT_TRUE(booking_delivery::notListed({meenaStored}, {}).isEmpty());
}

}  // namespace
}  // namespace tallimor
