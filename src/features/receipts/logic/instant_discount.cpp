/*
 * Turns an amount typed as an instant discount into the figures for a preview, then into the tags
 * and totals to store. The offer already held in the tags links these steps: it is read back
 * through instantOfferIn, so a second discount replaces the first instead of adding to it.
 */
#include "features/receipts/logic/instant_discount.h"

#include "core/utils/typed_amount.h"
#include "features/receipts/logic/receipt_actions.h"

namespace tallimor {

InstantDiscountValues instantDiscountValues(double currentGrandTotal, const std::optional<QString>& currentTags,
                                            const QString& entry) {
  InstantDiscountValues v;
  v.previousOffer = instantOfferIn(currentTags);
  const bool hadOffer = currentTags && currentTags->contains(order_tags::kInstantOffer);
  // With a total of 90 and an offer of 10 in the tags the base is 100, so an entry of 20 gives a
  // new total of 80 and 20 percent.
  v.base = hadOffer ? currentGrandTotal + v.previousOffer : currentGrandTotal;
  // "1e3", "-5", "1,000" and "inf" are no amount: they apply nothing.
  const TypedAmount typed = readTypedAmount(entry, QStringLiteral("the offer amount"));
  v.amount = typed.ok() ? typed.value() : 0;
  v.newTotal = v.base - v.amount;
  v.percent = v.base > 0 ? v.amount * 100 / v.base : 0;
  return v;
}

QString appliedInstantDiscountTags(const std::optional<QString>& currentTags, const InstantDiscountValues& v,
                                   bool showDecimal) {
  return order_tags::withInstantDiscount(currentTags, v.amount, v.percent, showDecimal);
}

std::optional<InstantDiscountSave> instantDiscountSave(const QList<OrderModel>& orders, const ReceiptArgs& bill,
                                                       double currentGrandTotal,
                                                       const std::optional<QString>& currentTags) {
  const std::optional<OrderModel> order = storedOrderFor(orders, bill);
  if (!order) return std::nullopt;
  InstantDiscountSave s;
  s.orderId = order->id;
  s.tags = currentTags.value_or(QString());
  // A stored discount of 15 on a bill opened with an offer of 10 becomes 25 once the current offer
  // is 20.
  s.discount = order->discount - instantOfferIn(bill.specialInstructions) + instantOfferIn(currentTags);
  s.total = currentGrandTotal;
  if (bill.isBalanceReceipt && bill.advancePaid) s.total -= *bill.advancePaid;
  if (bill.isBalanceReceipt) s.cashReceived = s.total;
  return s;
}

}  // namespace tallimor
