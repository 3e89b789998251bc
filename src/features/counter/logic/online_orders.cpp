/*
 * Takes pending online orders from the list to held bills. takeNewPending drops the orders already
 * asked about, and accept then works in a fixed order: read the lines, send the status, park the
 * cart. A failure in either of the first two steps returns with parked false, so holdCart is
 * reached only after both succeed. reject just sends a status.
 */
#include "features/counter/logic/online_orders.h"

#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"

#include <QSet>

namespace tallimor::online {
namespace {

// Created on first use and kept until the process ends. The set has no lock, so its users must
// share one thread.
QSet<qint64>& asked() {
  static QSet<qint64> ids;
  return ids;
}

}  // namespace

QList<OrderModel> takeNewPending(const QList<OrderModel>& list) {
  QList<OrderModel> out;
  for (const OrderModel& o : list) {
    if (o.status != QStringLiteral("pending_acceptance") || asked().contains(o.id)) continue;
    // Recording the id inside the loop also means that an id listed twice in one list is returned
    // once.
    asked().insert(o.id);
    out.append(o);
  }
  return out;
}

void resetAskedForTesting() { asked().clear(); }

// The order is taken by value so that the coroutine keeps its own copy across the co_await; ref is
// a reference and must outlive the task.
QCoro::Task<AcceptOutcome> accept(ProviderContainer& ref, OrderModel order) {
  const held::OnlineLines read = held::onlineLines(order.itemsJson);
  if (!read.error.isEmpty()) {
    TWARN(lcUi) << "Error placing online order on hold: " << read.error;
    co_return AcceptOutcome{false, {}, DeliveryAnswer::refused(QStringLiteral(
        "Could not read the items of online order %1; it is still waiting.").arg(order.id)), {}};
  }
  // A bill parked for an order the back end would not accept would be made
  // and paid for twice: the answer comes first.
  const DeliveryAnswer answer = co_await ref.read(ordersProvider).sendOrderStatus(order.id, QStringLiteral("Accepted"));
  if (!answer.ok()) co_return AcceptOutcome{false, {}, answer, {}};

  const QString table = held::onlineTable(order);
  const QString name = held::onlineName(order);
  const QString phone = held::onlinePhone(order);
  ref.read(holdOrderProvider)
      .holdCart(read.lines, held::onlineLabel(table, name, phone), phone, read.total, order.id, name, table);
  co_return AcceptOutcome{true, table, answer,
                          QStringLiteral("Order accepted and put on hold for ") + table + QStringLiteral("!")};
}

QCoro::Task<DeliveryAnswer> reject(ProviderContainer& ref, qint64 id) {
  return ref.read(ordersProvider).sendOrderStatus(id, QStringLiteral("Cancelled"));
}

}  // namespace tallimor::online
