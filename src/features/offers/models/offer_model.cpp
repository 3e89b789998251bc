/*
 * Converts offers between table rows and OfferModel, and decides whether an offer applies to a
 * cart and what it takes off. fromMap() and toMap() share their column names, so a key changed in
 * one must change in the other. offerAppliesNow() picks its test by offerType; offerDiscount()
 * does not repeat that test, so callers have to ask offerAppliesNow() first.
 */
#include "features/offers/models/offer_model.h"

#include "core/utils/json_read.h"

#include <QMetaType>
#include <QStringList>

namespace tallimor {
namespace {

// A stored flag: the integer 1, the boolean true or the text "1".
bool rowFlag(const QVariant& v) {
  // Text counts only when it is exactly "1", so the text "true" gives false.
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray:
      return v.toString() == QLatin1String("1");
    default:
      return json::readWhole(v) == 1;
  }
}

std::optional<QString> rowText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

// An empty optional becomes an invalid QVariant, which rowText() turns back into an empty
// optional.
QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

OfferModel OfferModel::fromMap(const QVariantMap& row) {
  OfferModel o;
  o.id = json::readWhole(row.value(QStringLiteral("id")));
  o.title = row.value(QStringLiteral("title")).toString();
  o.offerType = row.value(QStringLiteral("offer_type")).toString();
  // A missing discount becomes 0, whereas a missing minimum order stays empty and keeps a
  // threshold offer from applying.
  o.discountValue = json::readReal(row.value(QStringLiteral("discount_value"))).value_or(0);
  o.isPercentage = rowFlag(row.value(QStringLiteral("is_percentage")));
  o.startTime = rowText(row.value(QStringLiteral("start_time")));
  o.endTime = rowText(row.value(QStringLiteral("end_time")));
  o.buyQuantity = json::readWhole(row.value(QStringLiteral("buy_quantity")));
  o.getQuantity = json::readWhole(row.value(QStringLiteral("get_quantity")));
  o.minOrderValue = json::readReal(row.value(QStringLiteral("min_order_value")));
  o.isActive = rowFlag(row.value(QStringLiteral("is_active")));
  return o;
}

QVariantMap OfferModel::toMap() const {
  QVariantMap m;
  if (id) m.insert(QStringLiteral("id"), *id);
  m.insert(QStringLiteral("title"), title);
  m.insert(QStringLiteral("offer_type"), offerType);
  m.insert(QStringLiteral("discount_value"), discountValue);
  m.insert(QStringLiteral("is_percentage"), isPercentage ? 1 : 0);
  m.insert(QStringLiteral("start_time"), orNull(startTime));
  m.insert(QStringLiteral("end_time"), orNull(endTime));
  m.insert(QStringLiteral("buy_quantity"), orNull(buyQuantity));
  m.insert(QStringLiteral("get_quantity"), orNull(getQuantity));
  m.insert(QStringLiteral("min_order_value"), orNull(minOrderValue));
  m.insert(QStringLiteral("is_active"), isActive ? 1 : 0);
  return m;
}

std::optional<int> minutesOfDay(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return std::nullopt;
  bool hOk = false;
  bool mOk = false;
  // Blanks around either number are accepted. "09:30" gives 9 * 60 + 30 = 570, while "24:00" is
  // refused because the hour ends at 23.
  const int h = parts[0].trimmed().toInt(&hOk);
  const int m = parts[1].trimmed().toInt(&mOk);
  if (!hOk || !mOk || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  return h * 60 + m;
}

bool offerAppliesNow(const OfferModel& offer, const OfferContext& context) {
  if (!offer.isActive) return false;
  if (offer.offerType == OfferModel::kThreshold) {
    return offer.minOrderValue && context.subtotal >= *offer.minOrderValue;
  }
  if (offer.offerType == OfferModel::kHappyHour) {
    if (!offer.startTime || !offer.endTime) return false;
    const auto start = minutesOfDay(*offer.startTime);
    const auto end = minutesOfDay(*offer.endTime);
    if (!start || !end) return false;
    // Seconds are dropped and both ends count, so an offer ending at 18:00 still applies at
    // 18:00:59.
    const int now = context.now.hour() * 60 + context.now.minute();
    if (*start <= *end) return *start <= now && now <= *end;
    // For 22:00 to 02:00 the start is 1320 and the end 120: 23:30 (1410) passes the first test,
    // 01:00 (60) the second, and noon (720) neither.
    return now >= *start || now <= *end;
  }
  if (offer.offerType == OfferModel::kBogo) {
    return offer.buyQuantity && offer.getQuantity && context.totalQuantity >= *offer.buyQuantity;
  }
  return false;
}

double offerDiscount(const OfferModel& offer, double subtotal) {
  // With a subtotal of 250, a value of 10 gives 25 as a percentage and 10 as money.
  return offer.isPercentage ? subtotal * (offer.discountValue / 100) : offer.discountValue;
}

}  // namespace tallimor
