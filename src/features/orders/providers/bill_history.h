#pragma once

#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QThreadPool>

#include <atomic>
#include <functional>

namespace tallimor {

// Every bill this till has seen, kept in the local database by its local day,
// one row per bill. The back end answers only its newest bills; a day older
// than that answer is read from here. A logout empties it with the shop's
// other tables.
//
// Writes run on a worker thread of their own with its own connection, one
// after another in the order asked: a merge every 15 seconds must not cost
// the till a frame. The connection is kept from one write to the next and
// let go by `dropWrites` and `waitForWrites`. Reads stay on the calling
// thread; a read made while a write is under way sees the rows before it,
// and `changed` follows once the write is committed.
class BillHistory : public QObject {
  Q_OBJECT
 public:
  static BillHistory& instance();

  // Stores the bills as the store merged them, in one transaction; a bill
  // stored already with the same content is not written again. A bill the
  // one identity test finds under another id (renumbered, or given its
  // back-end id) replaces that row. Ends once the write is committed (or
  // dropped). Never throws: a failure is logged and the rows stay as they
  // were.
  QCoro::Task<void> keep(QList<OrderModel> bills);
  // The bills kept for `day`, oldest first; empty when none are or the
  // database cannot be read.
  QCoro::Task<QList<OrderModel>> billsOf(QDate day);
  // A bill deleted for good leaves the history too (after the writes asked
  // before it, so none of them brings it back).
  QCoro::Task<void> forget(qint64 id);

  // For a shop leaving the till: writes asked before this call and not yet
  // started are dropped, and it ends once the one under way is committed, so
  // that a clear made next is not undone by the old shop's bills. The
  // worker's connection is closed with them.
  QCoro::Task<void> dropWrites();
  // Blocks until every write asked so far is committed and the worker's
  // connection is closed: the program's exit, and a test's end before its
  // folder goes.
  void waitForWrites();
  // No write asked is still to answer on this thread.
  bool idle() const { return pending_ == 0; }

  // Runs on the worker inside each write's transaction, before any row is
  // written: tests hold a write there to order events around it.
  static void setWriteHookForTests(std::function<void()> hook);

  // The stored day of a bill: the local day of its creation.
  static QDate dayOf(const OrderModel& bill);

 signals:
  // Rows of these days were written or removed.
  void changed(const QList<QDate>& days);

 private:
  BillHistory();
  QCoro::Task<void> runWrite(std::function<QList<QDate>(const QSqlDatabase&)> write);

  QThreadPool worker_;
  // Bumped by dropWrites: a write asked under an older generation does nothing.
  std::atomic<quint64> generation_{0};
  int pending_ = 0;
};

// The store's bills with the kept bills of a day that the store does not hold
// (by id), the store's first: what a day's view lists.
QList<OrderModel> withKeptBills(const QList<OrderModel>& store, const QList<OrderModel>& kept);
// Whether a day's view over `store` lists the same with `after` kept as with
// `before`: a write of bills the store holds already changes nothing shown.
bool keptAddTheSame(const QList<OrderModel>& store, const QList<OrderModel>& before, const QList<OrderModel>& after);

}  // namespace tallimor
