/*
 * Works out the texts and figures that a receipt's views share. receiptBuildValues gathers them
 * from the bill's arguments and the screen's current context, calling the smaller functions for
 * the date, line order, pick-up and offer. The cashier and number texts are separate calls that
 * need the receipt settings. Nothing here changes its input or keeps state between calls.
 */
#include "features/receipts/logic/receipt_build_values.h"

#include "core/providers/receipt_settings_provider.h"
#include "features/orders/models/order_model.h"

#include <QLocale>
#include <algorithm>

namespace tallimor {

namespace {

bool isBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

bool isCakeOrMessage(const CartItem& item) {
  const QString cake = QStringLiteral("cake");
  return item.name.toLower().contains(cake) || (item.category && item.category->toLower().contains(cake)) ||
         !isBlank(item.customText);
}

// The caller must have checked that the part starts with the key, since the key's length is cut
// off unseen.
double numberAfter(const QString& part, const QString& key) {
  bool ok = false;
  const double v = part.mid(key.size()).trimmed().toDouble(&ok);
  return ok ? v : 0;
}

}  // namespace

QString receiptDateLine(const QDateTime& now, const QString& dateFormat, bool is24HourFormat) {
  QString fmt = dateFormat;
  // "dd-MM-yyyy" becomes "dd-MM-yy", while a format that already has a two-digit year stays as it
  // is.
  fmt.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
  // The C locale keeps month names and AM/PM in English whatever the system language is.
  const QLocale c = QLocale::c();
  const QDateTime local = now.toLocalTime();
  return c.toString(local.date(), fmt) + QLatin1Char(' ') +
         c.toString(local.time(), is24HourFormat ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}

QList<CartItem> receiptOrderedLines(const QList<CartItem>& items, const QString& orderBy) {
  if (orderBy != QStringLiteral("name")) return items;
  struct Key {
    bool cake;
    QString name;
    qsizetype index;
  };
  QList<Key> keys;
  keys.reserve(items.size());
  // The sort moves these small keys instead of whole cart items, and each name is lower-cased
  // once, not at every comparison. The index leads back to the item.
  for (qsizetype i = 0; i < items.size(); ++i) keys.append({isCakeOrMessage(items[i]), items[i].name.toLower(), i});
  // Tea, Chocolate Cake and Bun come out as Chocolate Cake, Bun, Tea. The stable sort leaves lines
  // with equal names in the cart's order.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.cake != b.cake) return a.cake;
    return a.name < b.name;
  });
  QList<CartItem> out;
  out.reserve(items.size());
  for (const Key& k : keys) out.append(items[k.index]);
  return out;
}

QString receiptPickupLine(const QList<CartItem>& items, const QString& dateFormat) {
  for (const CartItem& item : items) {
    if (!item.pickupDate) continue;
    // The format is used unchanged here, so a four-digit year stays, unlike in the receipt's date
    // line.
    return QStringLiteral("Pick-up: ") + QLocale::c().toString(item.pickupDate->date(), dateFormat) +
           QStringLiteral(" at ") + item.pickupTime.value_or(QString());
  }
  return {};
}

QString receiptCashierText(const ReceiptSettingsModel& settings, const std::optional<QString>& cashierName) {
  const QString name = cashierName.value_or(QString()).trimmed();
  if (!settings.showCashier || name.isEmpty()) return {};
  return QStringLiteral("Cashier: ") + name;
}

QString receiptNumberText(const ReceiptSettingsModel& settings, const QString& orderNumber) {
  if (orderNumber.trimmed().isEmpty()) return {};
  return settings.receiptTitle + QStringLiteral(": ") + orderNumber;
}

InstantOffer instantOfferOf(const std::optional<QString>& tags) {
  InstantOffer offer;
  // A percent part alone counts for nothing: without an offer part both values stay 0.
  if (!tags || !tags->contains(order_tags::kInstantOffer)) return offer;
  for (const QString& raw : tags->split(QLatin1Char('|'))) {
    const QString part = raw.trimmed();
    if (part.startsWith(order_tags::kInstantOffer))
      offer.amount = numberAfter(part, order_tags::kInstantOffer);
    else if (part.startsWith(order_tags::kPercent))
      offer.percent = numberAfter(part, order_tags::kPercent);
  }
  return offer;
}

ReceiptBuildValues receiptBuildValues(const ReceiptArgs& args, const ReceiptBuildContext& context) {
  ReceiptBuildValues v;
  v.dateLine = receiptDateLine(context.shownTime(), context.dateFormat, context.is24HourFormat);
  // Counts pieces, not lines: 2 teas and 3 buns make 5.
  for (const CartItem& item : args.items) v.itemCount += item.quantity;
  // Change is due only in cash and above the current total: 500 received for 430 gives 70, and an
  // exact or smaller sum leaves 0.
  if (args.paymentMode == QStringLiteral("Cash") && args.cashReceived > context.currentGrandTotal)
    v.change = args.cashReceived - context.currentGrandTotal;
  v.orderedLines = receiptOrderedLines(args.items, context.orderBy);
  v.pickupLine = receiptPickupLine(args.items, context.dateFormat);
  // Read from the context's current tags, not from those in the arguments, so the offer goes with
  // the current grand total used above.
  const InstantOffer offer = instantOfferOf(context.currentSpecialInstructions);
  v.instantOfferAmount = offer.amount;
  v.instantOfferPercent = offer.percent;
  return v;
}

}  // namespace tallimor
