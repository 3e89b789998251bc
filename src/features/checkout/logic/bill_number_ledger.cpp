/*
 * Keeps a cache of the bill numbers in use, built from the order list when first asked for and
 * then updated in place as orders are created, merged or delivered. Reads and writes from callers
 * go through current(), which drops a stale cache and rebuilds it before use. The signal handlers
 * never build the cache: with none there they return, and the next call to current() reads the
 * list afresh.
 */
#include "features/checkout/logic/bill_number_ledger.h"

#include "core/state/provider_container.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"

#include <QHash>
#include <QSet>

namespace tallimor {

BillNumberLedger::BillNumberLedger(ProviderContainer& ref) : ref_(ref) {
  connect(&OrderDelivery::instance(), &OrderDelivery::delivered, this,
          [this](const QList<OrderDelivery::Held>& bills) {
            if (!known_ || !orders_) return;
            QSet<QString> numbers;
            QHash<qint64, QString> byShownId;
            for (const OrderDelivery::Held& b : bills) {
              numbers.insert(b.number);
              bool whole = false;
              // An id that is not a whole number is left out, so that bill can match a listed
              // order by number alone.
              if (const qint64 id = b.localId.toLongLong(&whole); whole) byShownId.insert(id, b.number);
            }
            // The listed copy knows the bill's day: renamed already, or still
            // under the id it was made with while the store gathers the
            // bills of a pass to show them together.
            for (const OrderModel& o : orders_->state().valueOrNull().value_or(QList<OrderModel>{})) {
              const auto found = byShownId.constFind(o.id);
              // If a delivered bill has local id 7 and number N, the listed order with id 7
              // matches as N whatever number it still shows. Removing the number skips unrelated
              // orders and records each one once.
              if (!numbers.remove(found != byShownId.cend() ? *found : o.orderNumber)) continue;
              if (found == byShownId.cend()) {
                known_->see(o);
              } else {
                OrderModel named = o;
                named.orderNumber = *found;
                known_->see(named);
              }
              if (numbers.isEmpty()) return;
            }
            // Numbers no listed order accounts for are still recorded, with a null date.
            for (const QString& number : std::as_const(numbers)) known_->see(number, QDateTime());
          });
}

KnownNumbers& BillNumberLedger::current() {
  OrdersNotifier& orders = ref_.read(ordersProvider);
  // The days were worked out in the old zone: a bill may now fall on another.
  if (localZoneChanged()) known_.reset();
  if (orders_ != &orders) {
    if (orders_) disconnect(orders_, nullptr, this, nullptr);
    known_.reset();
    listen(orders);
  }
  if (!known_) known_ = KnownNumbers::of(NumberingSources::read(orders.state().valueOrNull().value_or(QList<OrderModel>{})));
  return *known_;
}

// The reference points into the cache, which a later call may reset, so don't hold on to it.
const KnownNumbers& BillNumberLedger::known() { return current(); }

void BillNumberLedger::give(const QString& number, const QDateTime& at) { current().see(number, at); }

void BillNumberLedger::saved(const OrderModel& bill) { current().see(bill); }

void BillNumberLedger::listen(OrdersNotifier& orders) {
  orders_ = &orders;
  connect(&orders, &OrdersNotifier::created, this, [this](const OrderModel& o) {
    if (known_) known_->see(o);
  });
  connect(&orders, &OrdersNotifier::merged, this, [this](const QList<OrderModel>& list) {
    if (!known_) return;
    for (const OrderModel& o : list) known_->see(o);
  });
}

const Provider<BillNumberLedger> billNumberLedgerProvider{
    QStringLiteral("billNumberLedgerProvider"),
    [](ProviderContainer& ref) { return std::make_shared<BillNumberLedger>(ref); }};

}  // namespace tallimor
