/*
 * Carries loyalty settings between the stored record and the texts of an editing form. from fills
 * the texts, problem judges them as typed, and toModel reads them back into a record. toModel
 * reports no errors, so problem has to come back empty before its result is worth saving. Both
 * read numbers the same way, which keeps the check and the saved value in step.
 */
#include "features/loyalty/models/loyalty_settings_form.h"
#include "core/utils/number_text.h"
#include "core/utils/json_read.h"

#include <cmath>
#include <optional>

namespace tallimor {
namespace {

// Wraps the text in a JSON string so that json::readReal does the parsing. No value means the text
// was not read as a number.
std::optional<double> real(const QString& text) { return json::readReal(QJsonValue(text)); }

// Gives the fallback for empty text, a fraction such as "12.5" or a number too large for 64 bits;
// " 12 " is trimmed and gives 12. A negative number is returned as it is, since refusing it is
// left to problem.
qint64 whole(const QString& text, qint64 fallback) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  return ok ? v : fallback;
}

}  // namespace

LoyaltySettingsForm LoyaltySettingsForm::from(const LoyaltySettingsModel& m) {
  LoyaltySettingsForm f;
  f.minPurchaseAmount = exactNumberText(m.minPurchaseAmount);
  f.spendAmount = exactNumberText(m.spendAmount);
  f.redemptionRuleDiscount = exactNumberText(m.redemptionRuleDiscount);
  // An absent maximum leaves the text empty, which problem accepts.
  if (m.maxDiscountPerTransaction) f.maxDiscountPerTransaction = exactNumberText(*m.maxDiscountPerTransaction);
  f.pointsEarn = QString::number(m.pointsEarn);
  f.redemptionRulePoints = QString::number(m.redemptionRulePoints);
  f.minRedeemPoints = QString::number(m.minRedeemPoints);
  f.expiryPeriod = QString::number(m.expiryPeriod);
  f.notifyBeforeExpiry = QString::number(m.notifyBeforeExpiry);
  f.earnPointsOn = m.earnPointsOn;
  f.redemptionType = m.redemptionType;
  f.pointsExpire = m.pointsExpire;
  f.expiryPeriodUnit = m.expiryPeriodUnit;
  f.status = m.status;
  f.bonusPointsEnabled = m.bonusPointsEnabled;
  f.allowPointsOnDiscountedItems = m.allowPointsOnDiscountedItems;
  f.allowPartialRedemption = m.allowPartialRedemption;
  f.combineWithOtherOffers = m.combineWithOtherOffers;
  f.showPointsInInvoice = m.showPointsInInvoice;
  f.allowPointsTransfer = m.allowPointsTransfer;
  return f;
}

// Returns the first problem met, amounts before counts, so the user is told of one field at a
// time.
std::optional<QString> LoyaltySettingsForm::problem() const {
  const std::pair<const QString*, const char*> amounts[] = {{&minPurchaseAmount, "Minimum purchase amount"},
                                                            {&spendAmount, "Spend amount"},
                                                            {&redemptionRuleDiscount, "Redemption discount"},
                                                            {&maxDiscountPerTransaction, "Maximum discount"}};
  for (const auto& [text, name] : amounts) {
    if (text->trimmed().isEmpty()) continue;
    const std::optional<double> v = real(*text);
    // The finite test is needed beside the sign test: NaN compares false with everything and would
    // pass "< 0".
    if (!v || !std::isfinite(*v) || *v < 0) return QStringLiteral("%1 must be a number of 0 or more").arg(QLatin1String(name));
  }
  // Dereferencing is sound only after the loop above, which has already returned for a spend
  // amount that is filled but unreadable. A value of 0 passes that loop and is stopped here, as is
  // 0.005, while 0.01 is accepted.
  if (!spendAmount.trimmed().isEmpty() && *real(spendAmount) < 0.01)
    return QStringLiteral("Spend amount must be at least 0.01");
  const std::pair<const QString*, const char*> counts[] = {{&pointsEarn, "Points earned"},
                                                           {&redemptionRulePoints, "Redemption points"},
                                                           {&minRedeemPoints, "Minimum points to redeem"},
                                                           {&expiryPeriod, "Expiry period"},
                                                           {&notifyBeforeExpiry, "Days of notice before expiry"}};
  for (const auto& [text, name] : counts) {
    if (text->trimmed().isEmpty()) continue;
    bool ok = false;
    // Parsed just as whole does it, so a filled count that passes here never falls back to a
    // default in toModel. "12.5" fails to parse; "-3" parses and fails the sign test.
    const qint64 v = text->trimmed().toLongLong(&ok);
    if (!ok || v < 0) return QStringLiteral("%1 must be a whole number of 0 or more").arg(QLatin1String(name));
  }
  return std::nullopt;
}

LoyaltySettingsModel LoyaltySettingsForm::toModel() const {
  LoyaltySettingsModel m;
  m.earnPointsOn = earnPointsOn;
  m.minPurchaseAmount = real(minPurchaseAmount).value_or(100);
  m.spendAmount = real(spendAmount).value_or(100);
  // The fallback replaces missing input, not zero: an empty text gives 10 points, while "0" is
  // kept as 0.
  m.pointsEarn = whole(pointsEarn, 10);
  m.bonusPointsEnabled = bonusPointsEnabled;
  m.allowPointsOnDiscountedItems = allowPointsOnDiscountedItems;
  m.redemptionType = redemptionType;
  m.redemptionRulePoints = whole(redemptionRulePoints, 1000);
  m.redemptionRuleDiscount = real(redemptionRuleDiscount).value_or(100);
  m.minRedeemPoints = whole(minRedeemPoints, 1000);
  // The one number without a fallback: if no number can be read, the maximum stays absent instead
  // of turning into a made-up limit.
  m.maxDiscountPerTransaction = real(maxDiscountPerTransaction);
  m.allowPartialRedemption = allowPartialRedemption;
  m.pointsExpire = pointsExpire;
  m.expiryPeriod = whole(expiryPeriod, 12);
  m.expiryPeriodUnit = expiryPeriodUnit;
  m.notifyBeforeExpiry = whole(notifyBeforeExpiry, 7);
  m.status = status;
  m.combineWithOtherOffers = combineWithOtherOffers;
  m.showPointsInInvoice = showPointsInInvoice;
  m.allowPointsTransfer = allowPointsTransfer;
  return m;
}

}  // namespace tallimor
