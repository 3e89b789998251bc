#pragma once

#include "features/party_hall/models/party_hall.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

// The hall and booking that a billed party-hall text describes, for the
// counter to reopen in the booking form.
struct HallEditTarget {
  PartyHall hall;
  std::optional<QJsonObject> booking;  // none: the form opens empty for that hall
};

// Nothing when the text names no known hall (or carries no date). Works on
// the service's cached lists when the back end is away.
QCoro::Task<std::optional<HallEditTarget>> findHallEditTarget(QString partyHallText);

}  // namespace tallimor
