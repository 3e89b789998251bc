#pragma once

#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>

namespace tallimor {

// Every bill this till has seen, kept in the local database by its local day,
// one row per bill. The back end answers only its newest bills; a day older
// than that answer is read from here. A logout empties it with the shop's
// other tables.
class BillHistory : public QObject {
  Q_OBJECT
 public:
  static BillHistory& instance();

  // Stores the bills as the store merged them, in one transaction; a bill
  // stored already with the same content is not written again. A bill the
  // one identity test finds under another id (renumbered, or given its
  // back-end id) replaces that row. Never throws: a failure is logged and
  // the rows stay as they were.
  QCoro::Task<void> keep(QList<OrderModel> bills);
  // The bills kept for `day`, oldest first; empty when none are or the
  // database cannot be read.
  QCoro::Task<QList<OrderModel>> billsOf(QDate day);
  // A bill deleted for good leaves the history too.
  QCoro::Task<void> forget(qint64 id);

  // The stored day of a bill: the local day of its creation.
  static QDate dayOf(const OrderModel& bill);

 signals:
  // Rows of these days were written or removed.
  void changed(const QList<QDate>& days);

 private:
  BillHistory() = default;
};

// The store's bills with the kept bills of a day that the store does not hold
// (by id), the store's first: what a day's view lists.
QList<OrderModel> withKeptBills(const QList<OrderModel>& store, const QList<OrderModel>& kept);

}  // namespace tallimor
