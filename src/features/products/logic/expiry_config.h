#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <optional>

namespace tallimor {

// How long a tracked product stays fresh and the stock batches it arrived in,
// kept as JSON in the product's `expiry_date` (told apart from a plain date by
// its leading "{").
struct ExpiryConfig {
  qint64 shelfLife = 1;
  QString shelfLifeUnit = QStringLiteral("Days");
  qint64 warning = 1;
  QString warningUnit = QStringLiteral("Days");
  bool allowSaleAfterExpiry = false;
  QJsonArray batches;

  // Compact JSON, keys in their fixed order.
  QString toJsonText() const;
  // None for a text that is not a JSON object; missing keys take the defaults.
  static std::optional<ExpiryConfig> fromJsonText(const QString& text);

  // Appends a batch of `quantity` units that arrived at `now`.
  void addBatch(qint64 quantity, const QDateTime& now);

  bool operator==(const ExpiryConfig&) const = default;
};

inline const QStringList kExpiryUnits = {QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months")};

// A typed shelf-life or warning count: text that is not a whole number counts as 1.
qint64 readExpiryCount(const QString& text);

// The moment a batch added at `addedAt` stops being fresh: a week is 7 days, a
// month a calendar month; an unknown unit counts as days.
QDateTime expiryMoment(const QDateTime& addedAt, qint64 shelfLife, const QString& unit);

// The ISO form a batch's `addedAt` is written in: local time, milliseconds,
// and three more digits only when microseconds are known and not zero.
QString batchTimeText(const QDateTime& when);

}  // namespace tallimor
