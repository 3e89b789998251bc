#pragma once

#include "features/counter/models/cart_item.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QList>

namespace tallimor {

// The cart line a scanned product becomes: one of it at its price, named and
// identified by the product's name, with its category's name (none when the
// category is unknown), notes, offer and tax.
CartItem scannedLine(const Product& p, const QList<Category>& categories);

}  // namespace tallimor
