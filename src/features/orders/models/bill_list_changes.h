#pragma once

#include "features/orders/models/order_model.h"

#include <QList>
#include <QSet>
#include <functional>
#include <optional>
#include <vector>

namespace tallimor {

// For each bill of `after`, where the same bill stands unchanged in
// `before`, or -1 when it is new there or changed. The store's new list is
// mostly its last one with a few bills added at the top, changed or
// dropped, and the bills it copied share their texts: telling them apart
// costs a comparison of pointers per field, not a reading of every bill.
QList<qsizetype> unchangedIn(const QList<OrderModel>& before, const QList<OrderModel>& after);

// The bills of the one set (the store's list, then the kept bills it lacks,
// as `withKeptBills` joins them) that a view can show, followed from one
// publish of the store to the next: a bill is tested again only when it is
// new or changed. At 100,000 bills a test of every bill at every publish is
// what a screen open during a sync pass felt.
class BillsPassing {
 public:
  using Test = std::function<bool(const OrderModel&)>;
  // What a follow keeps of the store's list to know the next one by. A copy
  // of the list lets a dear test (a date read in local time) run on the
  // changed bills only; but while a copy is held, the store's next rename of
  // a bill copies its whole list. A test as cheap as comparing a bill runs
  // on every bill instead, and nothing of the list is kept.
  enum class Keeps { TheList, Nothing };
  explicit BillsPassing(Test test, Keeps keeps = Keeps::TheList) : test_(std::move(test)), keeps_(keeps) {}

  // Follows the store's list and the kept bills; true when bills() changed.
  bool follow(const QList<OrderModel>& store, const QList<OrderModel>& kept);
  // The same, for a store's list that is the one followed last with only the
  // bills at `changedAt` changed where they stand, and the same kept bills:
  // those bills alone are tested again. Answers each bill of bills() that
  // changed: its place there and the bill it replaced. None, with nothing
  // changed, when that cannot tell (a bill came into or left the set, or
  // has a kept bill's id): follow() then.
  struct Replaced {
    qsizetype at = -1;
    OrderModel before;
  };
  std::optional<QList<Replaced>> followAt(const QList<OrderModel>& store, const QList<OrderModel>& kept,
                                          const QList<qsizetype>& changedAt);
  // The test answers otherwise from now on (the day turned): every bill is
  // tested again at the next follow.
  void retestAll(Test test);
  // The store's bills that pass, in its order, then every kept bill whose id
  // the store lacks, tested or not, as the whole set lists them.
  const QList<OrderModel>& bills() const { return bills_; }

 private:
  Test test_;
  Keeps keeps_;
  bool known_ = false;
  QList<OrderModel> store_;
  QList<OrderModel> kept_;
  QSet<qint64> keptIds_;
  // Per bill of `store_`: bit 0 it passes, bit 1 a kept bill has its id.
  std::vector<quint8> marks_;
  QList<OrderModel> bills_;
};

}  // namespace tallimor
