#pragma once

#include "features/counter/models/cart_item.h"

namespace tallimor::test {

// A plain cart line whose id is its name.
inline CartItem cartLine(const char* name, double price, qint64 qty) {
  CartItem c;
  c.id = QString::fromUtf8(name);
  c.name = QString::fromUtf8(name);
  c.price = price;
  c.quantity = qty;
  return c;
}

}  // namespace tallimor::test
