#include "features/orders/providers/kept_bills.h"

#include "core/state/provider_container.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"

#include <QPointer>
#include <algorithm>

namespace tallimor {

KeptBills::KeptBills(ProviderContainer& ref, QObject* parent) : QObject(parent), ref_(ref) {
  connect(&BillHistory::instance(), &BillHistory::changed, this, [this](const QList<QDate>& days) {
    // A merge touches a few days: the open balances of the others stand.
    if (span_ == Span::Credit) {
      load(days);
      return;
    }
    if (span_ == Span::Days &&
        std::any_of(days.cbegin(), days.cend(), [this](QDate d) { return first_ <= d && d <= last_; }))
      load();
  });
}

void KeptBills::followDays(QDate first, QDate last) {
  if (span_ == Span::Days && first == first_ && last == last_) return;
  span_ = Span::Days;
  first_ = first;
  last_ = last;
  kept_.clear();
  read_ = false;
  load();
}

void KeptBills::followCredit() {
  if (span_ == Span::Credit) return;
  span_ = Span::Credit;
  first_ = last_ = QDate();
  kept_.clear();
  read_ = false;
  load();
}

QList<OrderModel> KeptBills::store() const {
  return ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
}

QList<OrderModel> KeptBills::bills() const { return billsWith(store()); }

QList<OrderModel> KeptBills::billsWith(const QList<OrderModel>& store) const {
  return read_ ? withKeptBills(store, kept_) : store;
}

QCoro::Task<void> KeptBills::load(QList<QDate> days) {
  QPointer<KeptBills> self(this);
  const Span span = span_;
  const QDate first = first_;
  const QDate last = last_;
  const int serial = ++serial_;
  // Only a span read whole can have some of its days read again.
  if (span != Span::Credit || !read_) days.clear();
  // The task is named before the wait: this compiler frees a temporary that
  // lives across a co_await twice.
  QCoro::Task<QList<OrderModel>> reading = span == Span::Credit ? BillHistory::instance().creditBills(days)
                                                                : BillHistory::instance().billsBetween(first, last);
  QList<OrderModel> kept = co_await std::move(reading);
  // A later read, or other days chosen meanwhile, wins.
  if (!self || serial != serial_) co_return;
  if (!days.isEmpty()) {
    QList<OrderModel> others = kept_;
    others.removeIf([&days](const OrderModel& b) { return days.contains(BillHistory::dayOf(b)); });
    // Oldest first, as a whole read answers them.
    others += kept;
    std::stable_sort(others.begin(), others.end(),
                     [](const OrderModel& a, const OrderModel& b) { return a.createdAt < b.createdAt; });
    kept = std::move(others);
  }
  // A merge has redrawn the view already; the write of its bills, announced
  // after, mostly holds bills the store lists.
  const bool same = read_ && keptAddTheSame(store(), kept_, kept);
  kept_ = std::move(kept);
  read_ = true;
  if (!same) emit changed();
}

bool KeptBills::heldByStore(ProviderContainer& ref, qint64 billId) {
  const auto& held = ref.read(ordersProvider).state().valueOrNull();
  return held && std::any_of(held->begin(), held->end(), [&](const OrderModel& o) { return o.id == billId; });
}

}  // namespace tallimor
