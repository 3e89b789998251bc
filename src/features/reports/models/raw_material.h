#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// One material the shop needs to buy, kept in the local table and mirrored
// to the back end as a whole list.
struct RawMaterial {
  qint64 id = 0;  // 0: not stored yet
  QString name;
  QString supplier;
  double quantityRequired = 0;
  QString unit = QStringLiteral("kg");
  QString status = QStringLiteral("Need");
  QString notes;

  // Local rows and the back end's list alike. None when "id" is not a whole
  // number or a text field holds something other than text.
  static std::optional<RawMaterial> fromJson(const QJsonObject& o);
  static std::optional<RawMaterial> fromMap(const QVariantMap& row);
  // "id" only once the row has one.
  QVariantMap toMap() const;

  struct Changes {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> supplier;
    std::optional<double> quantityRequired;
    std::optional<QString> unit;
    std::optional<QString> status;
  };
  // The notes always stay.
  RawMaterial copyWith(const Changes& c) const;

  bool operator==(const RawMaterial&) const = default;
};

}  // namespace tallimor
