#pragma once

#include "features/counter/models/cart_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// What the receipt screen shows: one finished or reopened bill.
struct ReceiptArgs {
  QList<CartItem> items;
  double subtotal = 0;
  double grandTotal = 0;
  // The discount apart from an instant one, which the tags carry.
  double discount = 0;
  std::optional<QString> offerName;
  // The tax the bill was charged, as stored with it.
  double gst = 0;
  // When the bill was sold; every receipt of it shows this, never the time of
  // showing or printing. None for a bill not stored yet.
  std::optional<QDateTime> soldAt;
  QString paymentMode = QStringLiteral("Cash");
  double cashReceived = 0;
  bool isCashEntered = false;
  double upiAmount = 0;
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  std::optional<QString> customerAddress;
  QString orderNumber;
  std::optional<qint64> orderId;
  std::optional<double> advancePaid;
  bool isFromHistory = false;
  bool isBalanceReceipt = false;
  // A row made for a view (a credit paid on another day's bill) stands for no
  // stored bill: the receipt shows and prints it but changes nothing.
  bool readOnly = false;
  std::optional<QString> specialInstructions;
  std::optional<QString> partyHallText;
};

}  // namespace tallimor
