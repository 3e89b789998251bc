#pragma once

#include "features/counter/models/cart_item.h"
#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"

#include <QDateTime>
#include <QList>

namespace tallimor::bench {

// A busy shop's history from `start` on: 100,000 orders a minute apart, one
// in ten on credit, and 5,000 credit settlements, half of them open.
struct CreditHistory {
  QList<OrderModel> orders;
  QList<CreditSettlementModel> settlements;
};

inline CreditHistory creditHistory(const QDateTime& start) {
  CreditHistory h;
  for (int i = 0; i < 100000; ++i) {
    OrderModel o;
    o.orderNumber = QStringLiteral("ZT-%1").arg(i);
    o.customerName = QStringLiteral("Customer %1").arg(i % 3000);
    o.customerPhone = QStringLiteral("98%1").arg(10000000 + i % 3000);
    o.paymentMode = i % 10 == 0 ? QStringLiteral("Credit") : QStringLiteral("Cash");
    o.total = 100 + i % 50;
    o.createdAt = start.addSecs(60LL * i);
    h.orders << o;
  }
  for (int i = 0; i < 5000; ++i) {
    CreditSettlementModel s;
    s.orderNumber = QStringLiteral("ZT-%1").arg(i * 20);
    s.customerName = QStringLiteral("Customer %1").arg((i * 20) % 3000);
    s.customerPhone = QStringLiteral("98%1").arg(10000000 + (i * 20) % 3000);
    s.totalAmount = 120;
    s.settledAmount = i % 2 ? 120 : 20;
    s.status = i % 2 ? QStringLiteral("Settled") : QStringLiteral("Pending");
    s.createdAt = start.addSecs(1200LL * i);
    h.settlements << s;
  }
  return h;
}

// The lines of a long bill: mixed tax rates, some inclusive, a message on
// every tenth, quantities 1 to 3.
inline QList<CartItem> longBillLines(int count) {
  QList<CartItem> lines;
  for (int i = 0; i < count; ++i) {
    CartItem c;
    c.id = QString::number(i);
    c.name = QStringLiteral("Item number %1 with a longer name").arg(i);
    c.price = 10 + i;
    c.quantity = 1 + i % 3;
    c.taxPercentage = i % 2 ? 5 : 18;
    c.isTaxInclusive = i % 3 == 0;
    if (i % 10 == 0) c.customText = QStringLiteral("Happy Birthday");
    lines << c;
  }
  return lines;
}

}  // namespace tallimor::bench
