#pragma once

#include "features/counter/models/cart_item.h"
#include "features/receipts/logic/bill_charges.h"
#include "features/receipts/logic/receipt_args.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

struct ReceiptSettingsModel;

// The values the on-screen receipt, the kitchen ticket card and the shared bill
// text all read, worked out once per refresh so the three never disagree.
struct ReceiptBuildValues {
  QString dateLine;  // when the bill was sold; the time of display before it is stored
  qint64 itemCount = 0;
  double change = 0;
  QList<CartItem> orderedLines;
  QString pickupLine;  // empty when no line is picked up
  double instantOfferAmount = 0;
  double instantOfferPercent = 0;
};

struct ReceiptBuildContext {
  QDateTime now;
  std::optional<QDateTime> soldAt;  // none until the bill is stored
  QString dateFormat = QStringLiteral("dd-MM-yy");  // general setting, "yyyy" still in it
  bool is24HourFormat = false;
  QString orderBy = QStringLiteral("added");  // receipt setting: "added" or "name"
  double currentGrandTotal = 0;
  std::optional<QString> currentSpecialInstructions;

  // The time a receipt shows: the sale's, not the moment it is shown.
  QDateTime shownTime() const { return soldAt.value_or(now); }
};

ReceiptBuildValues receiptBuildValues(const ReceiptArgs& args, const ReceiptBuildContext& context);

// The date format with a two-digit year, a blank and the time in the chosen clock.
QString receiptDateLine(const QDateTime& now, const QString& dateFormat, bool is24HourFormat);

// Cakes and lines carrying a message first, then by name, when ordered by name;
// otherwise the cart's own order.
QList<CartItem> receiptOrderedLines(const QList<CartItem>& items, const QString& orderBy);

// "Pick-up: <date> at <time>" of the first line that has a pick-up date.
QString receiptPickupLine(const QList<CartItem>& items, const QString& dateFormat);

// The cashier's cell of a receipt's header: "Cashier: " and who served the
// bill when the receipt settings show the cashier and someone is named, else
// empty (never a made-up name).
QString receiptCashierText(const ReceiptSettingsModel& settings, const std::optional<QString>& cashierName);
// The bill number's cell: the receipt's title ("Bill No.: ZT-0041"), empty for
// a bill that has no number (never a title with nothing after it).
QString receiptNumberText(const ReceiptSettingsModel& settings, const QString& orderNumber);

// The "INSTANT_OFFER:" and "PERCENT:" parts of a tag text; both 0 when the text
// carries no instant offer, an unreadable number counts as 0, a later part wins.
InstantOffer instantOfferOf(const std::optional<QString>& tags);

}  // namespace tallimor
