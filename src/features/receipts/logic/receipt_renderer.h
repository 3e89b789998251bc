#pragma once

#include "core/providers/receipt_settings_provider.h"
#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// A bill line. Lines read back from a stored record answer only for the name,
// price, quantity, designing charge, texts, pick-up and modifier; list price,
// modifier price, offer, tax and the reference image count for cart lines only.
struct ReceiptLine {
  CartItem item;
  bool isCartLine = true;
};

// Everything a printed receipt shows, gathered before rendering: the renderer
// reads no provider, file or network, so the same bill always gives the same bytes.
struct ReceiptInput {
  QList<ReceiptLine> lines;
  QString orderNumber;
  QString paymentMode = QStringLiteral("Cash");
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  double grandTotal = 0;
  // The tags the bill was opened with, and those after an instant discount.
  std::optional<QString> specialInstructions;
  std::optional<QString> currentSpecialInstructions;
  int loyaltyPoints = 0;

  // Of a bill on the receipt screen: its stored discount (an instant one
  // apart) and tax.
  double discount = 0;
  std::optional<QString> discountName;
  double gst = 0;
  double cashReceived = 0;
  bool isCashEntered = false;
  double upiAmount = 0;
  std::optional<double> advancePaid;
  bool isBalanceReceipt = false;
  std::optional<QString> partyHallText;

  // Of a queued job.
  std::optional<QString> deliveryAddress;
  double subtotal = 0;

  ReceiptSettingsModel receipt;
  QString dateFormat = QStringLiteral("dd-MM-yy");
  bool is24HourFormat = false;
  bool enableGst = false;
  QString taxSettings = QStringLiteral("-");
  // The shop profile's, none while it is not loaded: they stand in for a
  // name, phone or address the receipt settings leave empty.
  std::optional<QString> profileName;
  std::optional<QString> profilePhone;
  std::optional<QString> profileAddress;
  // Who served the bill, shown when the receipt settings ask for the cashier.
  std::optional<QString> cashierName;
  QString paperWidth = QStringLiteral("80mm");
  // Other scripts spelled in Latin letters instead of printed as pictures.
  bool latinLetters = false;
  QList<OrderModel> orders;
  CustomerCreditSummary credit;
  // Decoded logos in the order they are tried; one that cannot be prepared
  // gives way to the next.
  QList<QImage> logoSources;
  QDateTime now;
  // When the bill was sold: the receipt's date and time, whenever it prints.
  std::optional<QDateTime> soldAt;
};

// The bill on the receipt screen, with the kitchen ticket when asked for.
QByteArray renderScreenReceipt(const ReceiptInput& input);
// A job of the back end's print queue: the same receipt where it has the same
// data, its own title, customer and item rows where the job carries others.
QByteArray renderQueuedReceipt(const ReceiptInput& input);

// The text without control characters: a tab or a line separator becomes a
// blank; line feeds and carriage returns stay.
QString sanitize(const QString& text);

// The bill's reference lines, each ending in a line feed.
QString referenceDisplayText(const QList<ReceiptLine>& lines, const std::optional<QString>& customerPhone);

// The order type from the bill's tags: "Pickup", the table after
// `tableWord`, or the delivery address; the last such tag wins.
QString receiptOrderType(const std::optional<QString>& specialInstructions, const QString& tableWord);

// The bill's token: its stored token, else its place among the day's orders
// that are not cancelled, else the next place of today.
qint64 receiptTokenNumber(const QList<OrderModel>& orders, const QString& orderNumber, const QDateTime& now);

}  // namespace tallimor
