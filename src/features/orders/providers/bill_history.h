#pragma once

#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>

namespace tallimor {

// What one answer of the back end's order list tells about the bills it
// lacks. The back end answers its newest bills up to the number asked: a
// back-end bill no older than the answer's oldest (any bill, when the answer
// came in under that number) that the answer lacks was deleted there, unless
// it still waits here to be delivered or changed.
struct AnswerSpan {
  bool all = false;       // the answer holds every bill the back end has
  QDateTime oldest;       // the oldest answered bill's creation; invalid when none reads
  QSet<qint64> ids;       // the bills answered
  QSet<qint64> waiting;   // bills that wait here (queue, vault, changes, refused)
  // An answer that judges nothing: no list came, or an empty one.
  bool judges() const { return !ids.isEmpty(); }
  // Whether the back end deleted the bill, by this answer; `afterOldest`:
  // created after the oldest answered second.
  bool deletedThere(qint64 id, bool afterOldest) const;
  bool deletedThere(const OrderModel& bill) const;
};

// The span of `answered` (the merged records of the answer's bills, by id),
// `listed` bills being what the back end answered and `asked` its limit.
AnswerSpan answerSpanOf(const QSet<qint64>& answeredIds, const QList<OrderModel>& merged, qsizetype listed,
                        qsizetype asked);

// Every bill this till has seen, kept in the local database by its local day,
// one row per bill. The back end answers only its newest bills; a day older
// than that answer is read from here. A logout empties it with the shop's
// other tables.
//
// Writes run on a worker thread of their own with its own connection, one
// after another in the order asked: a merge every 15 seconds must not cost
// the till a frame. The connection is kept from one write to the next and
// let go by `dropWrites` and `waitForWrites`. Reads stay on the calling
// thread, unless the caller can wait and the read is long; a read made while
// a write is under way sees the rows before it, and `changed` follows once
// the write is committed.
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
  // The same for bills read while `generation` stood (taken before the read
  // began): bills a shop read before it left are not written after.
  QCoro::Task<void> keep(QList<OrderModel> bills, quint64 generation);
  // The same, with the kept bills `span` finds deleted on the back end
  // leaving in the same write: the bills of a merge and the ones its answer
  // lacks, so that a till stopped meanwhile keeps each day as it was before
  // the merge or after it.
  QCoro::Task<void> keep(QList<OrderModel> bills, quint64 generation, AnswerSpan span);
  // Changes when a shop leaves (dropWrites).
  quint64 generation() const { return generation_.load(); }
  // Where a read runs. `Aside`: on the worker, after the writes asked
  // before it, when it holds more bills than a frame can decode (a year's
  // report, every day's credit bills), for a view that shows its busy ring
  // meanwhile; a short one still answers at once.
  enum class Reading { Here, Aside };
  // The bills kept for `day`, oldest first; empty when none are or the
  // database cannot be read.
  QCoro::Task<QList<OrderModel>> billsOf(QDate day);
  // The bills kept for the days from `first` to `last`, oldest first.
  QCoro::Task<QList<OrderModel>> billsBetween(QDate first, QDate last, Reading reading = Reading::Here);
  // The bills kept for `days`, oldest first.
  QCoro::Task<QList<OrderModel>> billsOfDays(QList<QDate> days);
  // The bills kept for `day` and those of other days with a line for pick-up
  // on it, each once, oldest first: what a day's board of orders lists.
  QCoro::Task<QList<OrderModel>> billsMadeOn(QDate day);
  // Every kept bill that can hold a balance (the ones paid on credit or
  // settled from it) of `days`, or of any day when none are named, oldest
  // first. Open balances span all days.
  QCoro::Task<QList<OrderModel>> creditBills(QList<QDate> days = {}, Reading reading = Reading::Here);
  // Whether counting `bills` (a view's figures over a read's bills) would
  // hold the till's thread past a frame, so the count goes to the worker too.
  static bool countsAside(qsizetype bills);
  // Runs `work` on the worker, after the writes and reads asked before it:
  // a view's count over a long read's bills. `work` touches only what it
  // captured. Tests hold it where they hold a read set aside.
  QCoro::Task<void> runAside(std::function<void()> work);
  // A bill deleted for good leaves the history too (after the writes asked
  // before it, so none of them brings it back).
  QCoro::Task<void> forget(qint64 id);

  // For a shop leaving the till: writes asked before this call and not yet
  // started are dropped, and it ends once the one under way is committed, so
  // that a clear made next is not undone by the old shop's bills. The
  // worker's connection is closed with them. Until `reopen`, every write is
  // dropped: a store rebuilt while the shop leaves may still merge its
  // answer.
  QCoro::Task<void> dropWrites();
  // The leaving has ended, the shop gone or (when it failed) still here:
  // writes asked from now on are kept. A write asked, or a read begun, while
  // it was closed keeps nothing, whenever it lands.
  void reopen();
  // Blocks until every write asked so far is committed and the worker's
  // connection is closed: the program's exit, and a test's end before its
  // folder goes.
  void waitForWrites();
  // No write asked is still to answer on this thread.
  bool idle() const { return pending_ == 0; }

  // Runs on the worker inside each write's transaction, before any row is
  // written: tests hold a write there to order events around it.
  static void setWriteHookForTests(std::function<void()> hook);
  // Runs on the worker before each read or count set aside: tests hold one
  // there.
  static void setReadHookForTests(std::function<void()> hook);
  // The most bills a read set aside still makes at once (tests lower it to
  // see a small history read and counted aside); a negative number puts
  // back the program's own.
  static void setReadAtOnceForTests(qsizetype bills);

  // The stored day of a bill: the local day of its creation.
  static QDate dayOf(const OrderModel& bill);

 signals:
  // Rows of these days were written or removed, or of bills with a line for
  // pick-up on them.
  void changed(const QList<QDate>& days);

 private:
  BillHistory();
  QCoro::Task<void> runWrite(std::function<QList<QDate>(const QSqlDatabase&)> write);
  QCoro::Task<void> runWrite(std::function<QList<QDate>(const QSqlDatabase&)> write, quint64 generation);

  // Whether a write asked under `generation` is written now.
  bool keeps(quint64 generation) const;
  // The rows `where` finds, read at once on `db` or, when `reading` allows
  // and more than `rows` could answer, on the worker. `current`: no write the
  // answer missed was announced before it came back, so it may be kept.
  struct Read {
    QList<OrderModel> bills;
    bool current = true;
  };
  QCoro::Task<Read> read(QSqlDatabase db, QString where, QVariantList values, qsizetype rows, Reading reading);

  // The last few spans read, decoded. A view that goes back and forth
  // between periods (the reports' day and their year) would otherwise read
  // and decode a year of bills on the till's thread each time. The rows
  // change only through this object's writes, each naming its days, and a
  // shop's leaving, which drops them all; a dashboard process reads a file
  // the till writes and keeps none.
  // Every day's credit bills have no first or last day.
  struct Answer {
    QString path;
    QDate first;
    QDate last;
    QList<OrderModel> bills;
  };
  std::optional<QList<OrderModel>> answerOf(const QString& path, QDate first, QDate last);
  void keepAnswer(const QString& path, QDate first, QDate last, const QList<OrderModel>& bills);
  // The answers holding any of `days` go; all of them when none are named.
  void forgetAnswers(const QList<QDate>& days = {});

  QThreadPool worker_;
  // Bumped by dropWrites and again by reopen: a write asked under another
  // generation does nothing, and an odd one is a shop leaving.
  std::atomic<quint64> generation_{0};
  int pending_ = 0;
  QList<Answer> answers_;
  // Writes committed on the worker, and announced on this thread: an answer
  // read aside is kept only when no write it missed was announced before it
  // came back (the announcement dropped the answers it would have dropped).
  std::atomic<quint64> committed_{0};
  quint64 announced_ = 0;
};

// Each kept bill the store does not hold (by id), in the kept order: what a
// view adds to the store's list, walked without a list of its own.
void forEachKeptBeyond(const QList<OrderModel>& store, const QList<OrderModel>& kept,
                       const std::function<void(const OrderModel&)>& visit);
// The same bills as a list.
QList<OrderModel> keptBeyond(const QList<OrderModel>& store, const QList<OrderModel>& kept);
// The store's bills with the kept bills of a day that the store does not hold
// (by id), the store's first: what a day's view lists.
QList<OrderModel> withKeptBills(const QList<OrderModel>& store, const QList<OrderModel>& kept);
// Whether a day's view over `store` lists the same with `after` kept as with
// `before`: a write of bills the store holds already changes nothing shown.
bool keptAddTheSame(const QList<OrderModel>& store, const QList<OrderModel>& before, const QList<OrderModel>& after);

}  // namespace tallimor
