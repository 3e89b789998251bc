#pragma once

#include "features/orders/models/order_model.h"

#include <QString>
#include <optional>

namespace tallimor {

// The name a bill itself gives its customer: its customer id, unless that is
// a wallet or account record number or a placeholder; else its own name
// field, unless a placeholder. None otherwise: a list then shows her phone
// (OrderModel::shownCustomer), paper prints it on a line of its own.
std::optional<QString> billCustomerName(const OrderModel& bill);

}  // namespace tallimor
