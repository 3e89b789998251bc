#pragma once

#include "core/state/provider.h"
#include "features/orders/models/order_model.h"

#include <memory>

namespace tallimor {

// What cancelling, refunding, deleting and restoring an order do to stock.
// Each is given the order as it stood before the change. Until stock is
// counted by the products store, nothing changes.
class OrderStockEffects {
 public:
  virtual ~OrderStockEffects() = default;
  // The goods of a cancelled, refunded or deleted order go back into stock.
  virtual void putBack(const OrderModel& order) { (void)order; }
  // The goods of a restored order are taken again.
  virtual void takeAgain(const OrderModel& order) { (void)order; }
};

inline const Provider<OrderStockEffects> orderStockEffectsProvider{
    QStringLiteral("orderStockEffectsProvider"),
    [](ProviderContainer&) { return std::make_shared<OrderStockEffects>(); }};

}  // namespace tallimor
