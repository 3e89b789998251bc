#pragma once

#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_args.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// The stored order a receipt stands for: by its id when the receipt has one,
// else the first order whose number (or id written out) is the bill number.
// None when the store does not hold it: edits, returns and deletes then act on
// nothing rather than on a guessed id. A read-only receipt stands for none.
std::optional<OrderModel> storedOrderFor(const QList<OrderModel>& orders, const ReceiptArgs& args);

// The "INSTANT_OFFER:" amount in a tag text, 0 when none or unreadable; a
// later part wins.
double instantOfferIn(const std::optional<QString>& tags);

// Whether the balance of an advance bill can still be collected here.
bool balanceDueOpen(const ReceiptArgs& args);

// "USB", "Network", "Remote" or "Bluetooth" for the stored printer kind index.
QString printerWord(int printerType);

}  // namespace tallimor
