#pragma once

#include <QList>

#include "features/orders/models/order_model.h"
#include "features/products/models/product.h"
#include "features/receipts/logic/receipt_args.h"

namespace tallimor::bills {

// The receipt of a bill reopened from the bills history. A balance receipt
// shows the bill whose balance it collected, less any instant discount.
ReceiptArgs billReceiptArgs(const OrderModel& bill, const QList<Product>& products);

// The figures a stored bill carries onto its receipt: its discount (an
// instant one stays in the tags), its tax, its sale time, and the cash tendered
// when change was given, so a reprint reads as the first print did.
void fillStoredFigures(ReceiptArgs& args, const OrderModel& bill);

// The receipt of a settlement row: the credit paid, as a balance receipt when
// some of it is still owed.
ReceiptArgs settlementReceiptArgs(const OrderModel& row, const QList<Product>& products);

}  // namespace tallimor::bills
