#include "features/bills/logic/bill_receipt_args.h"

#include "core/utils/paise.h"
#include "features/bills/logic/bill_lines.h"
#include "features/bills/logic/bill_payment.h"
#include "features/orders/models/bill_customer.h"
#include "features/orders/models/offer_tag.h"

#include <cmath>

namespace tallimor::bills {
namespace {

std::optional<double> numberIn(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Tags read for the receipt; a later segment of a kind overrides an earlier one.
struct ReceiptTags {
  std::optional<double> advance;
  std::optional<QString> partyHallText;
  std::optional<QString> phone;
  std::optional<QString> address;
  bool balanceReceipt = false;
  std::optional<double> clearedAdvance;
  std::optional<double> clearedTotal;
};

ReceiptTags readTags(const QString& text) {
  ReceiptTags tags;
  auto rest = [](QString seg, const QString& tag) { return seg.replace(seg.indexOf(tag), tag.size(), QString()).trimmed(); };
  for (const QString& part : text.split(QLatin1Char('|'))) {
    const QString seg = part.trimmed();
    if (seg.startsWith(order_tags::kAdvance))
      tags.advance = numberIn(rest(seg, order_tags::kAdvance));
    else if (seg.startsWith(order_tags::kPartyHallText))
      tags.partyHallText = rest(seg, order_tags::kPartyHallText);
    else if (seg.startsWith(order_tags::kPhone))
      tags.phone = rest(seg, order_tags::kPhone);
    else if (seg.startsWith(order_tags::kDeliveryAddress))
      tags.address = rest(seg, order_tags::kDeliveryAddress);
    else if (seg.startsWith(order_tags::kBalanceDueReceipt))
      tags.balanceReceipt = true;
    else if (seg.startsWith(order_tags::kOrigAdv))
      tags.clearedAdvance = numberIn(rest(seg, order_tags::kOrigAdv));
    else if (seg.startsWith(order_tags::kOrigTot))
      tags.clearedTotal = numberIn(rest(seg, order_tags::kOrigTot));
  }
  return tags;
}

double instantOfferOf(const QString& text) {
  if (!text.contains(order_tags::kInstantOffer)) return 0;
  for (const QString& part : text.split(QLatin1Char('|'))) {
    const QString seg = part.trimmed();
    if (seg.startsWith(order_tags::kInstantOffer))
      return numberIn(seg.mid(order_tags::kInstantOffer.size()).trimmed()).value_or(0);
  }
  return 0;
}

}  // namespace

void fillStoredFigures(ReceiptArgs& args, const OrderModel& bill) {
  const QString text = bill.specialInstructions.value_or(QString());
  const qint64 discount = paiseOf(bill.discount) - paiseOf(instantOfferOf(text));
  args.discount = discount > 0 ? double(discount) / 100 : 0;
  args.offerName = order_tags::offerNameIn(text);
  args.gst = bill.gst;
  if (bill.createdAt.isValid()) args.soldAt = bill.createdAt;
  // A cash bill stores what was tendered, or its total when nothing was typed:
  // only more than the total says cash was counted and change given. An
  // instant discount given later lowers the total but not the stored cash, so
  // the cash is held against the total as it was sold.
  const double cash = bill.cashReceived.value_or(0);
  args.isCashEntered = args.paymentMode == QLatin1String("Cash") &&
                       paiseOf(cash) > paiseOf(bill.total) + paiseOf(instantOfferOf(text));
}

ReceiptArgs billReceiptArgs(const OrderModel& bill, const QList<Product>& products) {
  const QString text = bill.specialInstructions.value_or(QString());
  const ReceiptTags tags = readTags(text);
  const double offer = instantOfferOf(text);
  ReceiptArgs args;
  args.items = reconstructItems(bill, products);
  args.subtotal = tags.balanceReceipt && tags.clearedTotal ? *tags.clearedTotal : bill.subtotal;
  args.grandTotal = tags.balanceReceipt ? tags.clearedTotal.value_or(bill.total) - offer : bill.total;
  args.paymentMode = bill.paymentMode.value_or(QStringLiteral("Cash"));
  args.cashReceived = bill.cashReceived.value_or(bill.total);
  if (!tags.balanceReceipt) fillStoredFigures(args, bill);
  args.upiAmount = bill.splitUpiAmount.value_or(0);
  // Named as the bills list names her; a wallet's record number or a
  // placeholder in the id names nobody, on paper as at the sale.
  args.customerName = billCustomerName(bill);
  if (tags.phone && !tags.phone->isEmpty())
    args.customerPhone = tags.phone;
  else if (bill.customerPhone && !bill.customerPhone->isEmpty())
    args.customerPhone = bill.customerPhone;
  args.customerAddress = tags.address;
  args.orderNumber = bill.orderNumber;
  args.orderId = bill.id;
  if (tags.clearedAdvance)
    args.advancePaid = tags.clearedAdvance;
  else if (bill.advancePayment)
    args.advancePaid = bill.advancePayment;
  else
    args.advancePaid = tags.advance;
  args.isFromHistory = true;
  // A settlement row borrows its bill's id for the view only; through it a
  // discount or a delete would land on the whole credit bill.
  if (isSettlementRow(bill)) {
    args.readOnly = true;
    args.orderId.reset();
  }
  args.isBalanceReceipt = tags.balanceReceipt;
  args.specialInstructions = bill.specialInstructions;
  args.partyHallText = tags.partyHallText;
  return args;
}

ReceiptArgs settlementReceiptArgs(const OrderModel& row, const QList<Product>& products) {
  ReceiptArgs args;
  args.items = reconstructItems(row, products);
  args.subtotal = row.subtotal;
  args.grandTotal = row.total;
  args.paymentMode = row.paymentMode.value_or(QStringLiteral("Cash"));
  args.cashReceived = row.total;
  args.upiAmount = 0;
  args.customerName = row.customerId;
  args.customerPhone = row.customerPhone;
  args.orderNumber = row.orderNumber;
  // The row stands for the payment: its time is when the credit was paid.
  if (row.createdAt.isValid()) args.soldAt = row.createdAt;
  // The credit paid, shown and printed; the bill it was paid on is changed
  // from its own row, never from here.
  args.readOnly = true;
  args.isFromHistory = true;
  args.isBalanceReceipt = row.specialInstructions.value_or(QString()).contains(kSettlementPartial);
  args.specialInstructions = row.specialInstructions;
  return args;
}

}  // namespace tallimor::bills
