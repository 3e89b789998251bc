/*
 * Reads and writes loyalty settings as JSON and works out the points a sale earns from them.
 * Reading starts from a default record and passes each key through one Reader, which leaves a
 * field alone when its key is missing or null and remembers any value of the wrong kind. That
 * memory is checked once at the end, so a record is accepted whole or not at all. The points
 * calculation guards itself against unusable settings, since reading checks kinds but not ranges.
 */
#include "features/loyalty/models/loyalty_settings_model.h"

#include "core/utils/json_read.h"

#include <cmath>
#include <limits>

namespace tallimor {
namespace {

// Reads one field; a value of the wrong kind marks the whole object bad.
class Reader {
 public:
  // Keeps a reference, not a copy, so the object must outlive the Reader.
  explicit Reader(const QJsonObject& o) : o_(o) {}
  // Set by any failed read and never cleared, so one look after the last read covers all fields.
  bool bad = false;

  void text(const char* key, QString& field) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isString()) bad = true; else field = v.toString();
  }
  void flag(const char* key, bool& field) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isBool()) bad = true; else field = v.toBool();
  }
  // The kind is tested before readWhole is asked, so a number written as the string "10" marks the
  // object bad. So does a number readWhole gives no value for.
  void whole(const char* key, qint64& field) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    const auto n = v.isDouble() ? json::readWhole(v) : std::nullopt;
    if (!n) bad = true; else field = *n;
  }
  void real(const char* key, double& field) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isDouble()) bad = true; else field = v.toDouble();
  }
  // Differs from real in the field it fills: missing or null leaves the optional as it was, and a
  // number sets it.
  void optionalReal(const char* key, std::optional<double>& field) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return;
    if (!v.isDouble()) bad = true; else field = v.toDouble();
  }

 private:
  const QJsonObject& o_;
};

}  // namespace

// A record lacking pointsEarn keeps the default for it, whereas one holding "pointsEarn": true
// yields nullopt, however good its other fields are.
std::optional<LoyaltySettingsModel> LoyaltySettingsModel::fromJson(const QJsonObject& o) {
  LoyaltySettingsModel m;
  Reader r(o);
  r.text("earnPointsOn", m.earnPointsOn);
  r.real("minPurchaseAmount", m.minPurchaseAmount);
  r.real("spendAmount", m.spendAmount);
  r.whole("pointsEarn", m.pointsEarn);
  r.flag("bonusPointsEnabled", m.bonusPointsEnabled);
  r.flag("allowPointsOnDiscountedItems", m.allowPointsOnDiscountedItems);
  r.text("redemptionType", m.redemptionType);
  r.whole("redemptionRulePoints", m.redemptionRulePoints);
  r.real("redemptionRuleDiscount", m.redemptionRuleDiscount);
  r.whole("minRedeemPoints", m.minRedeemPoints);
  r.optionalReal("maxDiscountPerTransaction", m.maxDiscountPerTransaction);
  r.flag("allowPartialRedemption", m.allowPartialRedemption);
  r.text("pointsExpire", m.pointsExpire);
  r.whole("expiryPeriod", m.expiryPeriod);
  r.text("expiryPeriodUnit", m.expiryPeriodUnit);
  r.whole("notifyBeforeExpiry", m.notifyBeforeExpiry);
  r.text("status", m.status);
  r.flag("combineWithOtherOffers", m.combineWithOtherOffers);
  r.flag("showPointsInInvoice", m.showPointsInInvoice);
  r.flag("allowPointsTransfer", m.allowPointsTransfer);
  if (r.bad) return std::nullopt;
  return m;
}

// The keys must match those in fromJson letter for letter: a key that differs would be read back
// as missing and silently give the default.
QJsonObject LoyaltySettingsModel::toJson() const {
  return {{QStringLiteral("earnPointsOn"), earnPointsOn},
          {QStringLiteral("minPurchaseAmount"), minPurchaseAmount},
          {QStringLiteral("spendAmount"), spendAmount},
          {QStringLiteral("pointsEarn"), pointsEarn},
          {QStringLiteral("bonusPointsEnabled"), bonusPointsEnabled},
          {QStringLiteral("allowPointsOnDiscountedItems"), allowPointsOnDiscountedItems},
          {QStringLiteral("redemptionType"), redemptionType},
          {QStringLiteral("redemptionRulePoints"), redemptionRulePoints},
          {QStringLiteral("redemptionRuleDiscount"), redemptionRuleDiscount},
          {QStringLiteral("minRedeemPoints"), minRedeemPoints},
          {QStringLiteral("maxDiscountPerTransaction"), json::orNull(maxDiscountPerTransaction)},
          {QStringLiteral("allowPartialRedemption"), allowPartialRedemption},
          {QStringLiteral("pointsExpire"), pointsExpire},
          {QStringLiteral("expiryPeriod"), expiryPeriod},
          {QStringLiteral("expiryPeriodUnit"), expiryPeriodUnit},
          {QStringLiteral("notifyBeforeExpiry"), notifyBeforeExpiry},
          {QStringLiteral("status"), status},
          {QStringLiteral("combineWithOtherOffers"), combineWithOtherOffers},
          {QStringLiteral("showPointsInInvoice"), showPointsInInvoice},
          {QStringLiteral("allowPointsTransfer"), allowPointsTransfer}};
}

// Points come per full spend step. With a spend of 100, 10 points a step and a minimum of 100, a
// total of 257.40 holds 2 full steps and earns 20; the remaining 57.40 earns nothing.
qint64 earnedLoyaltyPoints(const LoyaltySettingsModel& s, double total, bool enableLoyalty, bool roundOff) {
  if (!enableLoyalty || s.status != QLatin1String("Active")) return 0;
  // Keeps the division below away from zero. Written as a negated "greater than" so that a NaN
  // spend amount is turned away as well.
  if (!(s.spendAmount > 0) || s.pointsEarn <= 0 || !std::isfinite(total)) return 0;
  // Rounds to whole units or to two decimals before anything is compared. With the settings above,
  // 199.60 rounded off becomes 200 and earns 20 points; otherwise it stays 199.60 and earns 10.
  const double basis = roundOff ? std::round(total) : std::round(total * 100.0) / 100.0;
  // The minimum is held against the rounded figure, so 99.60 meets a minimum of 100 only when
  // rounding off. Refunds and empty sales, at 0 or below, earn nothing.
  if (basis < s.minPurchaseAmount || basis <= 0) return 0;
  const double steps = std::floor(basis / s.spendAmount);
  // Multiplied as doubles, so a huge product grows large instead of overflowing an integer; the
  // limit is applied before converting back.
  const double points = steps * double(s.pointsEarn);
  // Reached with 0 when the total meets the minimum but not one full step, as 80 does with a
  // minimum of 50 and a spend of 100.
  if (!(points > 0)) return 0;
  // A corrupt setting must not wrap the stored points around.
  constexpr double kMax = double(std::numeric_limits<qint64>::max() / 2);
  // Half the 64-bit range leaves room for the limit to be rounded as a double and still convert
  // back without overflow.
  return points >= kMax ? qint64(kMax) : qint64(points);
}

}  // namespace tallimor
