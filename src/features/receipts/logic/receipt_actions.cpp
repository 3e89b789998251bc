/*
 * Answers questions about a receipt from its arguments and tag text: which stored order it stands
 * for, which instant offer it carries, whether a balance is still due, and what a printer kind is
 * called.
 */
#include "features/receipts/logic/receipt_actions.h"

namespace tallimor {

std::optional<OrderModel> storedOrderFor(const QList<OrderModel>& orders, const ReceiptArgs& args) {
  if (args.readOnly) return std::nullopt;
  // A receipt that knows its bill's id finds that bill or none: its number
  // (or a number read as an id) can be another bill's.
  if (args.orderId && *args.orderId != 0) {
    for (const OrderModel& o : orders)
      if (o.id == *args.orderId) return o;
    return std::nullopt;
  }
  // Without an id the first order with the same number wins. An empty number matches nothing, or
  // it would find an order that has no number either.
  for (const OrderModel& o : orders)
    if (!args.orderNumber.isEmpty() && o.orderNumber == args.orderNumber) return o;
  return std::nullopt;
}

double instantOfferIn(const std::optional<QString>& tags) {
  double amount = 0;
  if (!tags) return amount;
  const QString key = order_tags::kInstantOffer;
  for (const QString& raw : tags->split(QLatin1Char('|'))) {
    const QString part = raw.trimmed();
    if (!part.startsWith(key)) continue;
    bool ok = false;
    const double v = part.mid(key.size()).trimmed().toDouble(&ok);
    // An unreadable part resets the amount, so a good part followed by a bad one gives 0.
    amount = ok ? v : 0;
  }
  return amount;
}

bool balanceDueOpen(const ReceiptArgs& args) {
  if (args.readOnly || args.isBalanceReceipt || !args.isFromHistory || !args.advancePaid) return false;
  // An advance equal to the total leaves nothing to collect, so only a greater total goes on.
  if (!(args.grandTotal > *args.advancePaid)) return false;
  return !args.specialInstructions.value_or(QString()).contains(order_tags::kBalanceCleared);
}

QString printerWord(int printerType) {
  switch (printerType) {
    case 1: return QStringLiteral("USB");
    case 2: return QStringLiteral("Network");
    case 3: return QStringLiteral("Remote");
    default: return QStringLiteral("Bluetooth");
  }
}

}  // namespace tallimor
