#pragma once

#include "features/orders/providers/bill_history.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace tallimor::bench {

// The till's history of bills the store no longer holds: `count` bills, 200
// a day back from `lastDay`'s evening, numbered from 1,000,000 so that none
// is one of the store's. `shape` gives each its money and lines.
inline void keepHistory(QDate lastDay, int count, const std::function<void(OrderModel&, int)>& shape) {
  for (int first = 0; first < count; first += 1000) {
    QList<OrderModel> bills;
    bills.reserve(1000);
    for (int i = first; i < std::min(count, first + 1000); ++i) {
      OrderModel o;
      o.id = 1000000 + i;
      o.orderNumber = QStringLiteral("KEPT-%1").arg(i);
      o.status = QStringLiteral("Completed");
      o.total = o.subtotal = 450;
      o.paymentMode = i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI");
      o.createdAt = QDateTime(lastDay.addDays(-(i / 200)), QTime(19, 0)).addSecs(-(i % 200) * 30);
      shape(o, i);
      bills.append(o);
    }
    QCoro::waitFor(BillHistory::instance().keep(bills));
  }
}

}  // namespace tallimor::bench
