#pragma once

#include "features/party_hall/models/party_hall.h"

#include <QJsonArray>
#include <QString>
#include <optional>

namespace tallimor {

// A party-hall booking moved to the counter, billed with the cart.
struct PartyHallCartModel {
  qint64 hallId = 0;
  QString hallName;
  QString customerName;
  QString customerPhone;
  QString date;  // "yyyy-MM-dd" or an ISO date and time
  QString startTime;
  QString endTime;
  double advance = 0;
  QString notes;
  QJsonArray lineItems;  // objects with name, rate (or price) and qty
  std::optional<PartyHall> hall;

  bool operator==(const PartyHallCartModel&) const = default;
};

}  // namespace tallimor
