#pragma once

#include <QString>
#include <QTime>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// A store-wide offer, kept only in the local table `offers`.
struct OfferModel {
  static inline const QString kThreshold = QStringLiteral("threshold");
  static inline const QString kHappyHour = QStringLiteral("happy_hour");
  static inline const QString kBogo = QStringLiteral("bogo");

  std::optional<qint64> id;  // assigned by the table on insert
  QString title;
  QString offerType;
  double discountValue = 0;  // a percentage when isPercentage, else money
  bool isPercentage = false;
  std::optional<QString> startTime;  // "HH:mm"
  std::optional<QString> endTime;
  std::optional<qint64> buyQuantity;
  std::optional<qint64> getQuantity;
  std::optional<double> minOrderValue;
  bool isActive = true;

  // Numbers and flags may come as texts; see the reading rules of each field.
  static OfferModel fromMap(const QVariantMap& row);
  // All columns, flags as 1/0; no id for a new offer so the table assigns one.
  QVariantMap toMap() const;

  bool operator==(const OfferModel&) const = default;
};

// What the cart knows when it asks whether an offer applies.
struct OfferContext {
  double subtotal = 0;
  qint64 totalQuantity = 0;  // sum of the quantities of all lines
  QTime now;                 // local time of day
};

// Minutes since midnight of an "HH:mm" text; none unless it splits at ":" into
// exactly two numbers that make a time of day.
std::optional<int> minutesOfDay(const QString& text);

// True when an active offer's condition holds. A happy hour whose start lies
// after its end runs over midnight: from the start to midnight and from
// midnight to the end.
bool offerAppliesNow(const OfferModel& offer, const OfferContext& context);
// The discount an applying offer gives on the subtotal.
double offerDiscount(const OfferModel& offer, double subtotal);

}  // namespace tallimor
