#pragma once

#include "core/state/provider.h"
#include "features/checkout/logic/bill_numbering.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace tallimor {

class OrdersNotifier;
class ProviderContainer;

// The numbers in use, read from the list, the cache, the queue and the vault
// once, on first use, then learnt as bills arrive: every bill stored here, every
// merge with the back end, every delivery that renames a bill. A logout, a
// new order store or a change of the local time zone starts it afresh from disk.
class BillNumberLedger : public QObject {
  Q_OBJECT
 public:
  explicit BillNumberLedger(ProviderContainer& ref);

  const KnownNumbers& known();
  // A number counts as used from the moment it is given, before its bill is
  // stored, so a second press meanwhile moves past it.
  void give(const QString& number, const QDateTime& at);
  // A bill saved by an edit keeps its number but may take a new token.
  void saved(const OrderModel& bill);

 private:
  KnownNumbers& current();
  void listen(OrdersNotifier& orders);

  ProviderContainer& ref_;
  QPointer<OrdersNotifier> orders_;
  std::optional<KnownNumbers> known_;
};

extern const Provider<BillNumberLedger> billNumberLedgerProvider;

}  // namespace tallimor
