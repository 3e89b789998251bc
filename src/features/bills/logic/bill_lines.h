#pragma once

#include <QList>

#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/product.h"

namespace tallimor::bills {

// A stored bill's cart lines: from its full JSON lines when they all read,
// else from its one-line summary, else one line "Items" for the whole amount.
// Products supply the tax rate of lines stored without one.
QList<CartItem> reconstructItems(const OrderModel& bill, const QList<Product>& products);

// The first rebuilt line that has a pick-up date, if any.
std::optional<CartItem> firstPickupLine(const QList<CartItem>& lines);

}  // namespace tallimor::bills
