/*
 * Looks up the hall that a billed text names and then its booking by date and start. An unknown
 * hall ends the search before any bookings are asked for.
 */
#include "features/counter/logic/hall_edit.h"

#include "features/counter/logic/held_bills_rules.h"
#include "features/party_hall/data/party_hall_service.h"

namespace tallimor {

// The text is taken by value because it is read only after the first suspension.
QCoro::Task<std::optional<HallEditTarget>> findHallEditTarget(QString partyHallText) {
  PartyHallService service;
  const QList<PartyHall> halls = co_await service.getPartyHalls();
  const held::HallRef ref = held::parseHallText(partyHallText);
  const auto hall = std::find_if(halls.begin(), halls.end(), [&](const PartyHall& h) { return h.name == ref.hallName; });
  if (ref.hallName.isEmpty() || hall == halls.end()) co_return std::nullopt;
  const PartyHall found = *hall;
  const QList<QJsonObject> bookings = co_await service.getAllBookings();
  co_return HallEditTarget{found, held::findBooking(bookings, found.id, ref)};
}

}  // namespace tallimor
