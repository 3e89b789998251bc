#pragma once

#include "features/party_hall/models/party_hall.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tallimor {

// The halls and their bookings as the back end keeps them. Reads never fail:
// without the back end they answer the last list it sent (or nothing), so a
// booking can be looked up offline as far as the cache goes.
class PartyHallService {
 public:
  static inline const QString kHallsCacheKey = QStringLiteral("cache_party_halls");
  static inline const QString kBookingsCacheKey = QStringLiteral("cache_all_bookings");

  // The back end's address followed by "/api/party-halls".
  static QString baseUrl();

  QCoro::Task<QList<PartyHall>> getPartyHalls();
  QCoro::Task<QList<QJsonObject>> getAllBookings();
};

}  // namespace tallimor
