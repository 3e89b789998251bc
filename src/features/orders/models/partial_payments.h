#pragma once

#include <QString>

namespace tallimor::order_tags {

// What the part payments of a credit bill add up to: the amounts after every
// "PARTIAL_PAYMENT:₹" tag of its instructions (0 when there is none).
double partialPaymentsPaid(const QString& text);

}  // namespace tallimor::order_tags
