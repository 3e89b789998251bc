#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// A hall for hire. `settings` holds its free minutes, taxes and decoration
// prices as the hall set-up writes them.
struct PartyHall {
  qint64 id = 0;
  QString name;
  qint64 capacity = 0;
  double pricePerHour = 0;
  QString imageUrl;
  QJsonObject settings;
  std::optional<QDateTime> lockedUntil;
  std::optional<QJsonArray> todayBookings;
  std::optional<QJsonArray> tomorrowBookings;

  // Nothing when a required field is missing or of another kind; `why`
  // then names it.
  static std::optional<PartyHall> fromJson(const QJsonObject& json, QString* why = nullptr);
  QJsonObject toJson() const;

  // The settings as stored: an object, or a text holding one; anything else
  // gives an empty map.
  static QJsonObject parseSettings(const QJsonValue& value);

  bool operator==(const PartyHall&) const = default;
};

}  // namespace tallimor
