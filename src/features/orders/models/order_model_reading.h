#pragma once

#include "features/orders/models/order_model.h"

namespace tallimor {

// As OrderModel::fromJson; `readTheClock` is set when a missing or unreadable
// id or creation time was filled with the present moment, so the record holds
// only for now.
OrderModel readOrderModel(const QJsonObject& map, bool* readTheClock);

}  // namespace tallimor
