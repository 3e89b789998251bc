#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

struct Category {
  qint64 id = 0;
  QString name;
  // Percentage of a line's value asked as advance for items of this category.
  double advancePayment = 0;
  std::optional<QString> imageUrl;

  static Category fromJson(const QJsonObject& map);
  // What a lookup that found nothing answers; callers skip it by its id.
  static Category none() { return {-1, QString(), 0, std::nullopt}; }

  bool operator==(const Category&) const = default;
};

}  // namespace tallimor
