#include "features/receipts/logic/bill_charges.h"

#include "core/providers/business_settings_provider.h"
#include "core/utils/paise.h"
#include "features/counter/logic/counter_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/offers/models/offer_model.h"
#include "features/receipts/logic/receipt_text.h"

#include <algorithm>
#include <cmath>

namespace tallimor {

bool taxChargedByLine(bool enableGst, const QString& taxSettings) {
  return enableGst && taxSettings.contains(QLatin1String("customized"), Qt::CaseInsensitive);
}

BillCharges billCharges(const BillChargesInput& in) {
  BillCharges out;
  BusinessSettingsModel tax = BusinessSettingsModel::defaultSettings();
  tax.enableGst = in.enableGst;
  tax.taxSettings = in.taxSettings;
  out.taxByLine = taxChargedByLine(in.enableGst, in.taxSettings);

  // A bill handed on without its stored subtotal has the goods of its lines.
  qint64 goods = paiseOf(in.subtotal);
  if (goods <= 0) {
    double sum = 0;
    for (const CartItem& l : in.lines)
      sum += (l.price + l.modifierPrice.value_or(0)) * double(l.quantity) + l.designingCharge.value_or(0);
    goods = paiseOf(sum);
  }
  // Bills stored before the cart cut its discount to the goods hold more; no
  // discount takes more than the goods, or the rows would invent a charge.
  const qint64 discount = std::clamp<qint64>(paiseOf(in.discount), 0, std::max<qint64>(0, goods));
  if (discount > 0) {
    const QString name = in.discountName.value_or(QString()).trimmed();
    out.rows.append({name.isEmpty() ? QStringLiteral("Discount") : name, discount, true});
  }
  // Tax on top of the goods: the setting's rate on the stored tax, or, by
  // line, what the cart adds for prices that do not hold their tax.
  qint64 added = 0;
  if (out.taxByLine) {
    tax.discountSettings = tax.deliveryFeeSettings = tax.packingFeeSettings = tax.serviceFeeSettings =
        tax.othersFeeSettings = QStringLiteral("-");
    tax.roundOff = false;
    added = paiseOf(computeCartTotals(in.lines, tax, {}, QTime(12, 0)).exclusiveGst);
  } else if (in.enableGst) {
    for (const counter::TaxRow& row : counter::taxRows(in.lines, in.gst, tax)) {
      out.rows.append({row.label, paiseOf(row.amount), false});
      added += paiseOf(row.amount);
    }
  }
  const qint64 rest = paiseOf(in.grandTotal) - (goods - discount + added);
  if (rest != 0) out.rows.append({QStringLiteral("Charges & Round Off"), std::abs(rest), rest < 0});
  out.instantOffer = instantOfferRow(in.instantOffer);
  return out;
}

std::optional<BillChargeRow> instantOfferRow(const InstantOffer& offer) {
  if (paiseOf(offer.amount) <= 0) return std::nullopt;
  return BillChargeRow{QStringLiteral("Instant Offer (") + percentText(offer.percent) + QStringLiteral("%)"),
                       paiseOf(offer.amount), true};
}

BillCharges receiptCharges(const ReceiptArgs& args, double currentGrandTotal, const InstantOffer& instantOffer,
                           bool enableGst, const QString& taxSettings) {
  BillChargesInput bill;
  bill.lines = args.items;
  bill.subtotal = args.subtotal;
  bill.discount = args.discount;
  bill.discountName = args.offerName;
  bill.gst = args.gst;
  bill.grandTotal = currentGrandTotal + instantOffer.amount;
  bill.instantOffer = instantOffer;
  bill.enableGst = enableGst;
  bill.taxSettings = taxSettings;
  return billCharges(bill);
}

QString percentText(double percent) {
  QString s = formatFixed(percent, 2);
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  return s;
}

}  // namespace tallimor
