#pragma once

#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_args.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace tallimor {

// Collecting the rest of an advance bill: a second bill for exactly the open
// amount, paid in cash, numbered on from the receipt prefix.

struct BalanceReceiptNumber {
  QString number;      // the balance receipt's own number
  QString nextPrefix;  // the receipt prefix to store afterwards
};

// The number after the highest one that continues the prefix's stem with
// digits (any day); the prefix's own number when none does. Zero-filled to the
// prefix's width, or wider when a stored number is.
BalanceReceiptNumber nextBalanceReceiptNumber(const QString& receiptIdPrefix, const QList<OrderModel>& orders);

// One above today's highest token among counter bills (online ones do not
// count), 1 on a day without one.
int balanceTokenNumber(const QList<OrderModel>& orders, const QDate& today);

// What is left to pay on the bill as it was opened.
double balanceAmount(const ReceiptArgs& bill);

// The single line of the balance receipt.
CartItem balanceLine(const ReceiptArgs& bill);

// The stored line list with the pick-up fields of every line emptied; a text
// that is not a list comes back unchanged.
QString withoutPickupTimes(const QString& itemsJson);

// Whether a balance receipt that still stands (not cancelled or deleted)
// already names this bill as its first bill.
bool balanceAlreadyCollected(const QList<OrderModel>& orders, const QString& billNumber);

struct BalanceOrderInput {
  int tokenNumber = 1;
  QString receiptNumber;
  CartItem line;
  std::optional<QString> customerName;
  QString phone;
  QString firstBillNumber;
  double advancePaid = 0;
  double firstBillTotal = 0;
  QDateTime firstBillCreatedAt;
};

// The new order's entries in the order the order store is handed them.
QList<QPair<QString, QJsonValue>> balanceOrderEntries(const BalanceOrderInput& in);
QJsonObject toJsonObject(const QList<QPair<QString, QJsonValue>>& entries);

}  // namespace tallimor
