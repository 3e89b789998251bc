#include "features/orders/providers/kept_bills.h"

#include "core/state/provider_container.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace tallimor {

KeptBills::KeptBills(ProviderContainer& ref, QObject* parent) : QObject(parent), ref_(ref) {
  connect(&BillHistory::instance(), &BillHistory::changed, this, [this](const QList<QDate>& days) {
    QList<QDate> followed;
    if (span_ == Span::Credit) {
      // A merge touches a few days: the open balances of the others stand.
      followed = days;
    } else if (span_ == Span::Days) {
      // Only the followed days a write touched are read again: a year's view
      // must not read the year at each merge that touches today.
      for (const QDate& d : days)
        if (first_ <= d && d <= last_) followed.append(d);
    } else if (span_ == Span::MadeOn && days.contains(first_)) {
      followed = {first_};
    }
    if (followed.isEmpty()) return;
    // The span's first read is under way: these days are read again after
    // it rather than the whole span once more.
    if (!read_) {
      for (const QDate& d : std::as_const(followed))
        if (!stale_.contains(d)) stale_.append(d);
      return;
    }
    load(followed);
  });
}

void KeptBills::followDays(QDate first, QDate last) {
  if (span_ == Span::Days && first == first_ && last == last_) return;
  span_ = Span::Days;
  first_ = first;
  last_ = last;
  kept_.clear();
  read_ = false;
  stale_.clear();
  load();
}

void KeptBills::followMadeOn(QDate day) {
  if (span_ == Span::MadeOn && day == first_) return;
  span_ = Span::MadeOn;
  first_ = last_ = day;
  kept_.clear();
  read_ = false;
  stale_.clear();
  load();
}

void KeptBills::followCredit() {
  if (span_ == Span::Credit) return;
  span_ = Span::Credit;
  first_ = last_ = QDate();
  kept_.clear();
  read_ = false;
  stale_.clear();
  load();
}

QList<OrderModel> KeptBills::store() const {
  return ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
}

QList<OrderModel> KeptBills::bills() const { return billsWith(store()); }

QList<OrderModel> KeptBills::billsWith(const QList<OrderModel>& store) const {
  return read_ ? withKeptBills(store, kept_) : store;
}

QList<OrderModel> KeptBills::beyond(const QList<OrderModel>& store) const {
  return read_ ? keptBeyond(store, kept_) : QList<OrderModel>();
}

QCoro::Task<void> KeptBills::load(QList<QDate> days) {
  QPointer<KeptBills> self(this);
  const Span span = span_;
  const QDate first = first_;
  const QDate last = last_;
  const int serial = ++serial_;
  // Only a span read whole can have some of its days read again; a day's
  // orders to make are one day, read whole.
  if (!read_ || span == Span::MadeOn) days.clear();
  // Days read again answer at once: a few days are short, and a read of
  // them overtaken by the next would lose its news.
  const auto where = aside_ && days.isEmpty() ? BillHistory::Reading::Aside : BillHistory::Reading::Here;
  // The task is named before the wait: this compiler frees a temporary that
  // lives across a co_await twice.
  QCoro::Task<QList<OrderModel>> reading = span == Span::Credit ? BillHistory::instance().creditBills(days, where)
                                           : span == Span::MadeOn ? BillHistory::instance().billsMadeOn(first)
                                           : days.isEmpty()       ? BillHistory::instance().billsBetween(first, last, where)
                                                                  : BillHistory::instance().billsOfDays(days);
  QList<OrderModel> kept = co_await std::move(reading);
  // A later read, or other days chosen meanwhile, wins.
  if (!self || serial != serial_) co_return;
  // A merge has redrawn the view already; the write of its bills, announced
  // after, mostly holds bills the store lists.
  bool same = false;
  if (days.isEmpty()) {
    same = read_ && keptAddTheSame(store(), kept_, kept);
  } else {
    // A read answers oldest first, by creation and id, so its bills come day
    // by day: the days read again take their place among the others.
    QList<OrderModel> before;
    QList<OrderModel> merged;
    merged.reserve(kept_.size() + kept.size());
    qsizetype next = 0;
    for (const OrderModel& b : std::as_const(kept_)) {
      const QDate day = BillHistory::dayOf(b);
      if (days.contains(day)) {
        before.append(b);
        continue;
      }
      while (next < kept.size() && BillHistory::dayOf(kept[next]) < day) merged.append(kept[next++]);
      merged.append(b);
    }
    while (next < kept.size()) merged.append(kept[next++]);
    same = kept_.isEmpty() == merged.isEmpty() && keptAddTheSame(store(), before, kept);
    kept = std::move(merged);
  }
  kept_ = std::move(kept);
  read_ = true;
  if (!same) emit changed();
  if (!self || serial != serial_ || stale_.isEmpty()) co_return;
  QList<QDate> again = std::exchange(stale_, {});
  load(std::move(again));
}

bool KeptBills::heldByStore(ProviderContainer& ref, qint64 billId) {
  const auto& held = ref.read(ordersProvider).state().valueOrNull();
  return held && std::any_of(held->begin(), held->end(), [&](const OrderModel& o) { return o.id == billId; });
}

const Provider<KeptBills> keptCreditBillsProvider{QStringLiteral("keptCreditBillsProvider"), [](ProviderContainer& ref) {
                                                     auto kept = std::make_shared<KeptBills>(ref);
                                                     kept->readLongSpansAside();
                                                     kept->followCredit();
                                                     return kept;
                                                   }};

}  // namespace tallimor
