#include "features/orders/models/bill_list_changes.h"

#include <QHash>

#include <algorithm>

namespace tallimor {
namespace {

// How far ahead a list out of step is looked at before every id is indexed:
// a publish adds or drops a handful of bills, a pass's rename none.
constexpr qsizetype kNear = 16;

bool sameList(const QList<OrderModel>& a, const QList<OrderModel>& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

}  // namespace

QList<qsizetype> unchangedIn(const QList<OrderModel>& before, const QList<OrderModel>& after) {
  QList<qsizetype> from(after.size(), -1);
  QHash<qint64, qsizetype> at;
  bool indexed = false;
  const qsizetype n = before.size();
  qsizetype j = 0;
  for (qsizetype i = 0; i < after.size(); ++i) {
    const OrderModel& bill = after.at(i);
    qsizetype k = -1;
    if (j < n && before.at(j).id == bill.id) {
      k = j;
    } else {
      for (qsizetype d = 1; d <= kNear && j + d < n && k < 0; ++d)
        if (before.at(j + d).id == bill.id) k = j + d;
      // Bills added here stand before the one the lists meet again at.
      bool added = false;
      for (qsizetype d = 1; k < 0 && j < n && d <= kNear && i + d < after.size() && !added; ++d)
        added = after.at(i + d).id == before.at(j).id;
      // A bill that took another id where it stands (a delivery names it anew).
      if (k < 0 && !added && j + 1 < n && i + 1 < after.size() && after.at(i + 1).id == before.at(j + 1).id) {
        ++j;
        continue;
      }
      if (k < 0 && !added && (j < n || indexed)) {
        if (!indexed) {
          at.reserve(n);
          for (qsizetype b = n - 1; b >= 0; --b) at.insert(before.at(b).id, b);
          indexed = true;
        }
        k = at.value(bill.id, -1);
      }
    }
    if (k < 0) continue;  // new here: tested as such
    // Only a bill equal in every field carries what was known of it.
    if (before.at(k) == bill) from[i] = k;
    j = k + 1;
  }
  return from;
}

void BillsPassing::retestAll(Test test) {
  test_ = std::move(test);
  known_ = false;
}

bool BillsPassing::follow(const QList<OrderModel>& store, const QList<OrderModel>& kept) {
  // Kept nothing, a list changed in place is not known from the one before.
  const bool sameStore = known_ && keeps_ == Keeps::TheList && store.constData() == store_.constData() &&
                         store.size() == store_.size();
  const bool sameKept = known_ && sameList(kept, kept_);
  if (sameStore && sameKept) return false;

  QSet<qint64> keptIds;
  if (sameKept) {
    keptIds = keptIds_;
  } else {
    keptIds.reserve(kept.size());
    for (const OrderModel& b : kept) keptIds.insert(b.id);
  }
  const auto keptMark = [&keptIds](const OrderModel& b) -> quint8 {
    return !keptIds.isEmpty() && keptIds.contains(b.id) ? 2 : 0;
  };
  std::vector<quint8> marks(size_t(store.size()), 0);
  if (sameStore) {
    for (qsizetype i = 0; i < store.size(); ++i) marks[size_t(i)] = quint8(marks_[size_t(i)] & 1) | keptMark(store.at(i));
  } else {
    const QList<qsizetype> from = known_ && keeps_ == Keeps::TheList ? unchangedIn(store_, store)
                                                                     : QList<qsizetype>(store.size(), -1);
    for (qsizetype i = 0; i < store.size(); ++i) {
      const OrderModel& b = store.at(i);
      const qsizetype was = from.at(i);
      // An unchanged bill keeps its id, so with the same kept bills its
      // second mark stands too.
      if (was >= 0)
        marks[size_t(i)] = sameKept ? marks_[size_t(was)] : quint8(marks_[size_t(was)] & 1) | keptMark(b);
      else
        marks[size_t(i)] = quint8(test_(b) ? 1 : 0) | keptMark(b);
    }
  }

  QList<OrderModel> bills;
  QSet<qint64> held;
  for (qsizetype i = 0; i < store.size(); ++i) {
    const quint8 m = marks[size_t(i)];
    if (m & 1) bills.append(store.at(i));
    if (m & 2) held.insert(store.at(i).id);
  }
  for (const OrderModel& b : kept)
    if (!held.contains(b.id)) bills.append(b);

  if (keeps_ == Keeps::TheList) store_ = store;
  kept_ = kept;
  keptIds_ = std::move(keptIds);
  marks_ = std::move(marks);
  known_ = true;
  if (sameList(bills, bills_)) return false;
  bills_ = std::move(bills);
  return true;
}

std::optional<QList<BillsPassing::Replaced>> BillsPassing::followAt(const QList<OrderModel>& store,
                                                                   const QList<OrderModel>& kept,
                                                                   const QList<qsizetype>& changedAt) {
  if (!known_ || size_t(store.size()) != marks_.size() || !sameList(kept, kept_)) return std::nullopt;
  // Checked in full before anything changes: an answer of none leaves all as it was.
  for (const qsizetype i : changedAt) {
    if (i < 0 || i >= store.size()) return std::nullopt;
    const OrderModel& b = store.at(i);
    // A bill sharing an id with a kept one decides which of the two shows:
    // a rename there is read whole.
    if (marks_[size_t(i)] != quint8(test_(b) ? 1 : 0) || keptIds_.contains(b.id)) return std::nullopt;
  }
  QList<qsizetype> sorted = changedAt;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  QList<Replaced> out;
  // A passing bill's place in bills() is the count of passing bills before it.
  qsizetype scanned = 0;
  qsizetype passing = 0;
  for (const qsizetype i : std::as_const(sorted)) {
    for (; scanned < i; ++scanned) passing += marks_[size_t(scanned)] & 1;
    if (!(marks_[size_t(i)] & 1) || bills_.at(passing) == store.at(i)) continue;
    out.append({passing, std::exchange(bills_[passing], store.at(i))});
  }
  if (keeps_ == Keeps::TheList) store_ = store;
  return out;
}

}  // namespace tallimor
