#include "features/orders/providers/bill_history.h"

#include "core/database/database_helper.h"
#include "core/database/sql_support.h"
#include "core/utils/global_args.h"
#include "core/utils/logging.h"
#include "features/bills/board/daily_orders_board.h"
#include "features/orders/providers/order_merge.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace tallimor {
namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// What a merge needs of a stored row to decide whether to write it again and
// which row a bill under a new id replaces; the bill itself is read only for
// the few rows the identity test must look at.
struct StoredBill {
  QString number;
  QString second;
  qint64 digest = 0;
};

struct Incoming {
  const OrderModel* bill;
  QString day;
  QString number;
  QString second;
  QByteArray text;
  qint64 digest;
};

QString localSecondOf(const QDateTime& at) { return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString creationSecondOf(const OrderModel& bill) { return localSecondOf(bill.createdAt); }

qint64 digestOf(const QByteArray& text) {
  // Fixed seed: the digest is compared with rows written by earlier runs.
  return static_cast<qint64>(qHash(text, size_t(0x7a11)));
}

void exec(QSqlQuery& q) {
  if (!q.exec()) throw DatabaseError(q.lastError());
}

// The days the board shows a line of `bill` on by its pick-up date, read as
// the board reads its lines.
QSet<QString> pickupDaysOf(const OrderModel& bill) {
  QSet<QString> days;
  // Most bills name no pick-up: their lines are not decoded.
  if (!bill.itemsJson || !bill.itemsJson->contains(QLatin1String("pickupDate"))) return days;
  for (const CartItem& line : reconstructItems(bill))
    if (line.pickupDate && line.pickupDate->date().isValid()) days.insert(line.pickupDate->date().toString(kDayFormat));
  return days;
}

// The pick-up days of kept bills, written and dropped with their rows in the
// caller's transaction.
class PickupDays {
 public:
  explicit PickupDays(const QSqlDatabase& db) : read_(db), drop_(db), put_(db) {
    read_.setForwardOnly(true);
    read_.prepare(QStringLiteral("SELECT day FROM bill_pickup_days WHERE id = ?"));
    drop_.prepare(QStringLiteral("DELETE FROM bill_pickup_days WHERE id = ?"));
    put_.prepare(QStringLiteral("INSERT OR IGNORE INTO bill_pickup_days (id, day) VALUES (?, ?)"));
  }
  // Drops the bill's days, adding them to `changed`: the boards of those days
  // listed it.
  void drop(qint64 id, QSet<QDate>& changed) {
    read_.bindValue(0, id);
    exec(read_);
    bool any = false;
    while (read_.next()) {
      changed.insert(QDate::fromString(read_.value(0).toString(), kDayFormat));
      any = true;
    }
    read_.finish();
    if (!any) return;
    drop_.bindValue(0, id);
    exec(drop_);
  }
  void put(qint64 id, const QSet<QString>& days, QSet<QDate>& changed) {
    for (const QString& day : days) {
      put_.bindValue(0, id);
      put_.bindValue(1, day);
      exec(put_);
      changed.insert(QDate::fromString(day, kDayFormat));
    }
  }

 private:
  QSqlQuery read_;
  QSqlQuery drop_;
  QSqlQuery put_;
};

// The stored row that is `in` under another id, by the order merge's identity
// test. Two back-end ids are never one bill: the back end holds each once.
std::optional<qint64> earlierRowOf(const Incoming& in, const QHash<qint64, StoredBill>& stored,
                                   const QHash<QString, QList<qint64>>& byNumber,
                                   const QHash<QString, QList<qint64>>& bySecond, QSqlQuery& read) {
  const bool localIn = isLocalOrderId(QString::number(in.bill->id));
  QList<qint64> candidates = byNumber.value(in.number.trimmed());
  candidates += bySecond.value(in.second);
  QJsonObject incoming;
  for (qint64 id : std::as_const(candidates)) {
    if (id == in.bill->id || !stored.contains(id)) continue;
    if (!localIn && !isLocalOrderId(QString::number(id))) continue;
    read.bindValue(0, id);
    exec(read);
    if (!read.next()) continue;
    const QJsonObject earlier = QJsonDocument::fromJson(read.value(0).toByteArray()).object();
    read.finish();
    if (incoming.isEmpty()) incoming = QJsonDocument::fromJson(in.text).object();
    if (isSameBill(earlier, incoming)) return id;
  }
  return std::nullopt;
}

// Writes the merged bills (inside the caller's transaction) and answers the
// days whose rows changed.
QList<QDate> writeBills(const QSqlDatabase& db, const QList<OrderModel>& bills) {
  QSet<QDate> changedDays;
  QList<Incoming> incoming;
  incoming.reserve(bills.size());
  QSet<QString> days;
  for (const OrderModel& bill : std::as_const(bills)) {
    const QDate day = BillHistory::dayOf(bill);
    // A bill with no creation time belongs to no day a view could ask for.
    if (!day.isValid()) continue;
    QByteArray text = QJsonDocument(bill.toJson()).toJson(QJsonDocument::Compact);
    const qint64 digest = digestOf(text);
    incoming.append({&bill, day.toString(kDayFormat), bill.orderNumber, creationSecondOf(bill), std::move(text), digest});
    days.insert(incoming.last().day);
  }
  if (incoming.isEmpty()) return {};

  // Only the days this answer touches are looked at, however long the history.
  QHash<qint64, StoredBill> stored;
  QHash<QString, QList<qint64>> byNumber;
  QHash<QString, QList<qint64>> bySecond;
  auto index = [&](qint64 id, StoredBill row) {
    if (!row.number.trimmed().isEmpty()) byNumber[row.number.trimmed()].append(id);
    if (!row.second.isEmpty()) bySecond[row.second].append(id);
    stored.insert(id, std::move(row));
  };
  {
    const QStringList dayList(days.cbegin(), days.cend());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, number, created, digest FROM bill_history WHERE day IN (%1)")
                  .arg(QStringList(dayList.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    for (const QString& d : dayList) q.addBindValue(d);
    exec(q);
    while (q.next())
      index(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()});
  }

  QSqlQuery put(db);
  put.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO bill_history (id, day, number, created, digest, bill) VALUES (?, ?, ?, ?, ?, ?)"));
  QSqlQuery drop(db);
  drop.prepare(QStringLiteral("DELETE FROM bill_history WHERE id = ?"));
  QSqlQuery read(db);
  read.setForwardOnly(true);
  read.prepare(QStringLiteral("SELECT bill FROM bill_history WHERE id = ?"));
  PickupDays pickups(db);
  for (const Incoming& in : std::as_const(incoming)) {
    const qint64 id = in.bill->id;
    if (auto it = stored.constFind(id); it != stored.cend()) {
      if (it->digest == in.digest) continue;
    } else if (const auto earlier = earlierRowOf(in, stored, byNumber, bySecond, read)) {
      drop.bindValue(0, *earlier);
      exec(drop);
      pickups.drop(*earlier, changedDays);
      stored.remove(*earlier);
    }
    pickups.drop(id, changedDays);
    pickups.put(id, pickupDaysOf(*in.bill), changedDays);
    put.bindValue(0, id);
    put.bindValue(1, in.day);
    put.bindValue(2, in.number);
    put.bindValue(3, in.second);
    put.bindValue(4, in.digest);
    put.bindValue(5, QString::fromUtf8(in.text));
    exec(put);
    index(id, {in.number, in.second, in.digest});
    changedDays.insert(QDate::fromString(in.day, kDayFormat));
  }
  return QList<QDate>(changedDays.cbegin(), changedDays.cend());
}

std::function<void()>& writeHook() {
  static std::function<void()> hook;
  return hook;
}

QMutex& writeHookLock() {
  static QMutex lock;
  return lock;
}

// The worker's own connection to the file the till's connection opened,
// kept from one write to the next. Only the worker thread touches it: the
// pool keeps that one thread for as long as the connection is open, and it is
// closed on that thread before the pool lets the thread go.
class WorkerConnection {
 public:
  // The connection to `path`, opened on first use or when the till's file
  // is another one.
  QSqlDatabase to(const QString& path) {
    if (!name_.isEmpty() && path == path_) return QSqlDatabase::database(name_, false);
    close();
    const QString name = QStringLiteral("tallimor_bill_history_%1").arg(++serial_);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(path);
      // As long as the till's own connection waits for a lock.
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
      try {
        if (!db.open()) throw DatabaseError(db.lastError());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("PRAGMA synchronous = FULL"));
        exec(q);
      } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
      }
    }
    name_ = name;
    path_ = path;
    return QSqlDatabase::database(name_, false);
  }

  void close() {
    if (name_.isEmpty()) return;
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
  }

 private:
  QString name_;
  QString path_;
  quint64 serial_ = 0;
};

WorkerConnection& workerConnection() {
  static WorkerConnection connection;
  return connection;
}

}  // namespace

BillHistory& BillHistory::instance() {
  static BillHistory history;
  return history;
}

QDate BillHistory::dayOf(const OrderModel& bill) {
  if (!bill.createdAt.isValid()) return {};
  return bill.createdAt.timeSpec() == Qt::LocalTime ? bill.createdAt.date() : bill.createdAt.toLocalTime().date();
}

QCoro::Task<void> BillHistory::keep(QList<OrderModel> bills) { return keep(std::move(bills), generation_.load()); }

QCoro::Task<void> BillHistory::keep(QList<OrderModel> bills, quint64 generation) {
  if (bills.isEmpty() || refuseSharedWrite(QStringLiteral("the bill history"))) co_return;
  // The work and the task are named before the wait: this compiler frees a
  // temporary that lives across a co_await twice.
  std::function<QList<QDate>(const QSqlDatabase&)> write = [bills = std::move(bills)](const QSqlDatabase& db) {
    return writeBills(db, bills);
  };
  QCoro::Task<void> written = runWrite(std::move(write), generation);
  co_await std::move(written);
}

namespace {

QList<OrderModel> readBills(const QSqlDatabase& db, const QString& where, const QVariantList& values) {
  QList<OrderModel> out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // As bytes: the text would be turned to UTF-16 and back for the decoder.
  q.prepare(QStringLiteral("SELECT CAST(bill AS BLOB) FROM bill_history WHERE %1 ORDER BY created, id").arg(where));
  for (const QVariant& v : values) q.addBindValue(v);
  exec(q);
  while (q.next()) {
    const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toByteArray());
    if (doc.isObject()) out.append(OrderModel::fromJson(doc.object()));
  }
  return out;
}

// How many rows of the history `where` could find, by its days alone.
qsizetype rowsOf(const QSqlDatabase& db, const QString& where, const QVariantList& values) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT count(*) FROM bill_history WHERE %1").arg(where));
  for (const QVariant& v : values) q.addBindValue(v);
  exec(q);
  return q.next() ? q.value(0).toLongLong() : 0;
}

std::function<void()>& readHook() {
  static std::function<void()> hook;
  return hook;
}

// A few busy days decode within a frame: a busy ring for them would only
// flicker.
constexpr qsizetype kReadAtOnce = 2000;

std::atomic<qsizetype>& readAtOnce() {
  static std::atomic<qsizetype> bills{kReadAtOnce};
  return bills;
}

// Counting a bill costs about a tenth of decoding it.
constexpr qsizetype kCountsPerRead = 10;

void runReadHook() {
  std::function<void()> hook;
  {
    QMutexLocker locked(&writeHookLock());
    hook = readHook();
  }
  if (hook) hook();
}

}  // namespace

QCoro::Task<QList<OrderModel>> BillHistory::billsOf(QDate day) { return billsBetween(day, day); }

QCoro::Task<QList<OrderModel>> BillHistory::billsBetween(QDate first, QDate last, Reading reading) {
  QList<OrderModel> out;
  if (!first.isValid() || !last.isValid() || last < first) co_return out;
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    const QString path = db.databaseName();
    if (auto answer = answerOf(path, first, last)) co_return *answer;
    // The day is stored as ISO text, which sorts as the days do.
    const QString where = first == last ? QStringLiteral("day = ?") : QStringLiteral("day BETWEEN ? AND ?");
    QVariantList values{first.toString(kDayFormat)};
    if (first != last) values.append(last.toString(kDayFormat));
    const qsizetype rows = reading == Reading::Aside ? rowsOf(db, where, values) : 0;
    QCoro::Task<Read> reads = read(db, where, values, rows, reading);
    Read answer = co_await std::move(reads);
    out = std::move(answer.bills);
    if (answer.current) keepAnswer(path, first, last, out);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Bill history: could not read the bills of " << first.toString(kDayFormat) << " to "
                      << last.toString(kDayFormat) << ": " << e.what();
    out.clear();
  }
  co_return out;
}

QCoro::Task<BillHistory::Read> BillHistory::read(QSqlDatabase db, QString where, QVariantList values, qsizetype rows,
                                                  Reading reading) {
  if (reading == Reading::Here || rows <= readAtOnce().load()) co_return Read{readBills(db, where, values), true};
  const QString path = db.databaseName();
  const quint64 generation = generation_.load();
  struct Aside {
    QList<OrderModel> bills;
    quint64 seen = 0;
  };
  QFuture<Aside> done = QtConcurrent::run(&worker_, [this, path, generation, where, values] {
    Aside out;
    // A shop leaving: its rows are not read for anyone.
    if (!keeps(generation)) return out;
    runReadHook();
    try {
      out.seen = committed_.load();
      out.bills = readBills(workerConnection().to(path), where, values);
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Bill history: could not read: " << e.what();
      workerConnection().close();
    }
    return out;
  });
  Aside answer = co_await done;
  // Read for a shop that has left since: none of it is shown to the next.
  if (generation != generation_.load()) co_return Read{{}, false};
  co_return Read{std::move(answer.bills), answer.seen >= announced_};
}

bool BillHistory::countsAside(qsizetype bills) { return bills > kCountsPerRead * readAtOnce().load(); }

namespace {
QCoro::Task<void> ended(QFuture<void> work) { co_await work; }
}  // namespace

QCoro::Task<void> BillHistory::runAside(std::function<void()> work) {
  return ended(QtConcurrent::run(&worker_, [work = std::move(work)] {
    runReadHook();
    work();
  }));
}

QCoro::Task<QList<OrderModel>> BillHistory::billsOfDays(QList<QDate> days) {
  QList<OrderModel> out;
  days.removeIf([](QDate d) { return !d.isValid(); });
  if (days.isEmpty()) co_return out;
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    QVariantList values;
    for (const QDate& d : std::as_const(days)) values.append(d.toString(kDayFormat));
    out = readBills(db, QStringLiteral("day IN (%1)").arg(QStringList(days.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                    values);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Bill history: could not read the bills of " << days.size() << " days: " << e.what();
    out.clear();
  }
  co_return out;
}

QCoro::Task<QList<OrderModel>> BillHistory::billsMadeOn(QDate day) {
  QList<OrderModel> out;
  if (!day.isValid()) co_return out;
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    const QString text = day.toString(kDayFormat);
    out = readBills(db, QStringLiteral("day = ? OR id IN (SELECT id FROM bill_pickup_days WHERE day = ?)"), {text, text});
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Bill history: could not read the bills made on " << day.toString(kDayFormat) << ": "
                      << e.what();
    out.clear();
  }
  co_return out;
}

std::optional<QList<OrderModel>> BillHistory::answerOf(const QString& path, QDate first, QDate last) {
  for (qsizetype i = 0; i < answers_.size(); ++i) {
    const Answer& a = answers_[i];
    if (a.path != path || a.first != first || a.last != last) continue;
    // The latest used is the last to go.
    answers_.move(i, answers_.size() - 1);
    return answers_.last().bills;
  }
  return std::nullopt;
}

void BillHistory::keepAnswer(const QString& path, QDate first, QDate last, const QList<OrderModel>& bills) {
  // Read while a shop leaves: the next shop's first read is its own.
  if (generation_.load() % 2 == 1 || isDashboardProcess()) return;
  // The reports' day and period, a day of the bills list, the open
  // balances: more would hold a year of bills long after the view that
  // asked for it has gone.
  constexpr qsizetype kAnswers = 4;
  answers_.append({path, first, last, bills});
  while (answers_.size() > kAnswers) answers_.removeFirst();
}

void BillHistory::forgetAnswers(const QList<QDate>& days) {
  if (days.isEmpty()) {
    answers_.clear();
    return;
  }
  answers_.removeIf([&days](const Answer& a) {
    return !a.first.isValid() ||
           std::any_of(days.cbegin(), days.cend(), [&a](QDate d) { return a.first <= d && d <= a.last; });
  });
}

QCoro::Task<QList<OrderModel>> BillHistory::creditBills(QList<QDate> days, Reading reading) {
  QList<OrderModel> out;
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    const QString path = db.databaseName();
    if (days.isEmpty())
      if (auto answer = answerOf(path, {}, {})) co_return *answer;
    QString dayWhere = QStringLiteral("1");
    QVariantList values;
    if (!days.isEmpty()) {
      dayWhere = QStringLiteral("day IN (%1)").arg(QStringList(days.size(), QStringLiteral("?")).join(QLatin1Char(',')));
      for (const QDate& d : std::as_const(days)) values.append(d.toString(kDayFormat));
    }
    // Counted by the days only: the text is not scanned twice.
    const qsizetype rows = reading == Reading::Aside ? rowsOf(db, dayWhere, values) : 0;
    // A bill's text names credit when it was paid or settled on it (no field
    // name holds the word); the callers judge each bill found by its fields.
    // LIKE ignores the case of ASCII letters without a lower-case copy of
    // every row.
    QCoro::Task<Read> reads = read(db, QStringLiteral("bill LIKE '%credit%' AND ") + dayWhere, values, rows, reading);
    Read answer = co_await std::move(reads);
    out = std::move(answer.bills);
    if (days.isEmpty() && answer.current) keepAnswer(path, {}, {}, out);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Bill history: could not read the credit bills: " << e.what();
    out.clear();
  }
  co_return out;
}

QCoro::Task<void> BillHistory::forget(qint64 id) {
  if (refuseSharedWrite(QStringLiteral("the bill history"))) co_return;
  std::function<QList<QDate>(const QSqlDatabase&)> write = [id](const QSqlDatabase& db) {
    QList<QDate> days;
    for (const QVariantMap& row : sql::select(db, QStringLiteral("SELECT day FROM bill_history WHERE id = ?"), {id}))
      days.append(QDate::fromString(row.value(QStringLiteral("day")).toString(), kDayFormat));
    if (days.isEmpty()) return days;
    sql::run(db, QStringLiteral("DELETE FROM bill_history WHERE id = ?"), {id});
    QSet<QDate> changed(days.cbegin(), days.cend());
    PickupDays(db).drop(id, changed);
    return QList<QDate>(changed.cbegin(), changed.cend());
  };
  QCoro::Task<void> written = runWrite(std::move(write));
  co_await std::move(written);
}

bool AnswerSpan::deletedThere(qint64 id, bool afterOldest) const {
  if (!judges() || ids.contains(id) || waiting.contains(id)) return false;
  // A bill made here and not yet delivered is no back-end bill.
  if (isLocalOrderId(QString::number(id))) return false;
  // Bills of the oldest answered second may have been cut by the limit.
  return all || afterOldest;
}

bool AnswerSpan::deletedThere(const OrderModel& bill) const {
  const bool after = oldest.isValid() && bill.createdAt.isValid() &&
                     bill.createdAt.toSecsSinceEpoch() > oldest.toSecsSinceEpoch();
  return deletedThere(bill.id, after);
}

AnswerSpan answerSpanOf(const QSet<qint64>& answeredIds, const QList<OrderModel>& merged, qsizetype listed,
                        qsizetype asked) {
  AnswerSpan span;
  span.ids = answeredIds;
  span.all = listed < asked;
  for (const OrderModel& b : merged) {
    if (!answeredIds.contains(b.id) || !b.createdAt.isValid()) continue;
    if (!span.oldest.isValid() || b.createdAt < span.oldest) span.oldest = b.createdAt;
  }
  return span;
}

namespace {

// Removes the kept bills `span` finds deleted on the back end (inside the
// caller's transaction) and answers the days whose rows went.
QList<QDate> sweepDeletedThere(const QSqlDatabase& db, const AnswerSpan& span) {
  QSet<QDate> days;
  QList<qint64> gone;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // Rows keep their creation as local text to the second, which sorts as
  // the times do.
  q.prepare(QStringLiteral("SELECT id, day, created > ? FROM bill_history"));
  q.addBindValue(span.oldest.isValid() ? localSecondOf(span.oldest) : QStringLiteral("9999"));
  exec(q);
  while (q.next()) {
    const qint64 id = q.value(0).toLongLong();
    if (!span.deletedThere(id, q.value(2).toBool())) continue;
    gone.append(id);
    days.insert(QDate::fromString(q.value(1).toString(), kDayFormat));
  }
  q.finish();
  QSqlQuery drop(db);
  drop.prepare(QStringLiteral("DELETE FROM bill_history WHERE id = ?"));
  PickupDays pickups(db);
  for (qint64 id : std::as_const(gone)) {
    drop.bindValue(0, id);
    exec(drop);
    pickups.drop(id, days);
  }
  return QList<QDate>(days.cbegin(), days.cend());
}

}  // namespace

QCoro::Task<void> BillHistory::keep(QList<OrderModel> bills, quint64 generation, AnswerSpan span) {
  if (!span.judges()) {
    QCoro::Task<void> kept = keep(std::move(bills), generation);
    co_await std::move(kept);
    co_return;
  }
  if (refuseSharedWrite(QStringLiteral("the bill history"))) co_return;
  std::function<QList<QDate>(const QSqlDatabase&)> write = [bills = std::move(bills),
                                                            span = std::move(span)](const QSqlDatabase& db) {
    QList<QDate> days = writeBills(db, bills);
    for (const QDate& d : sweepDeletedThere(db, span))
      if (!days.contains(d)) days.append(d);
    return days;
  };
  QCoro::Task<void> written = runWrite(std::move(write), generation);
  co_await std::move(written);
}

BillHistory::BillHistory() {
  // One thread: writes land in the order they were asked. It stays while
  // idle, since the connection it holds is usable on that thread only.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

QCoro::Task<void> BillHistory::runWrite(std::function<QList<QDate>(const QSqlDatabase&)> write) {
  // Taken before anything can suspend: a shop leaving after this call drops it.
  return runWrite(std::move(write), generation_.load());
}

QCoro::Task<void> BillHistory::runWrite(std::function<QList<QDate>(const QSqlDatabase&)> write, quint64 generation) {
  ++pending_;
  QString path;
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    path = db.databaseName();
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Bill history: the database could not be opened: " << e.what();
    --pending_;
    co_return;
  }
  QFuture<QList<QDate>> done = QtConcurrent::run(&worker_, [this, path, generation, write = std::move(write)] {
    if (!keeps(generation)) return QList<QDate>();
    try {
      const QSqlDatabase db = workerConnection().to(path);
      QList<QDate> written;
      {
        sql::Transaction tx(db);
        // Checked again under the write lock: a clear waiting for the lock
        // comes after this write, one that took it first is not undone.
        if (!keeps(generation)) return QList<QDate>();
        std::function<void()> hook;
        {
          QMutexLocker locked(&writeHookLock());
          hook = writeHook();
        }
        if (hook) hook();
        written = write(db);
        tx.commit();
      }
      if (!written.isEmpty()) ++committed_;
      return written;
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Bill history: could not write: " << e.what();
      // The next write starts on a connection of its own.
      workerConnection().close();
      return QList<QDate>();
    }
  });
  const QList<QDate> days = co_await done;
  --pending_;
  if (days.isEmpty()) co_return;
  ++announced_;
  forgetAnswers(days);
  emit changed(days);
}

bool BillHistory::keeps(quint64 generation) const {
  // An odd generation is a shop leaving: nothing asked under it is written.
  return generation == generation_.load() && generation % 2 == 0;
}

void BillHistory::reopen() {
  // The history was emptied, or may have been, meanwhile.
  forgetAnswers();
  quint64 now = generation_.load();
  while (now % 2 == 1 && !generation_.compare_exchange_weak(now, now + 1)) {
  }
}

QCoro::Task<void> BillHistory::dropWrites() {
  // Closed once, however often a logout is tried again before it ends.
  quint64 now = generation_.load();
  while (!generation_.compare_exchange_weak(now, now + (now % 2 == 0 ? 1 : 2))) {
  }
  forgetAnswers();
  // The pool runs one task at a time in order: when this one runs, every
  // write asked before it has ended. The old shop's file is let go with them.
  QFuture<void> barrier = QtConcurrent::run(&worker_, [] { workerConnection().close(); });
  co_await barrier;
}

void BillHistory::waitForWrites() {
  // A test's folder goes next; the next may reuse its name.
  forgetAnswers();
  // Closed after the last write asked, on the thread that holds it, before
  // the pool ends that thread.
  worker_.start([] { workerConnection().close(); });
  worker_.waitForDone();
}

void BillHistory::setWriteHookForTests(std::function<void()> hook) {
  QMutexLocker locked(&writeHookLock());
  writeHook() = std::move(hook);
}

void BillHistory::setReadHookForTests(std::function<void()> hook) {
  QMutexLocker locked(&writeHookLock());
  readHook() = std::move(hook);
}

void BillHistory::setReadAtOnceForTests(qsizetype bills) { readAtOnce() = bills < 0 ? kReadAtOnce : bills; }

void forEachKeptBeyond(const QList<OrderModel>& store, const QList<OrderModel>& kept,
                       const std::function<void(const OrderModel&)>& visit) {
  if (kept.isEmpty()) return;
  QSet<qint64> keptIds;
  keptIds.reserve(kept.size());
  for (const OrderModel& b : kept) keptIds.insert(b.id);
  QSet<qint64> held;
  for (const OrderModel& b : store)
    if (keptIds.contains(b.id)) held.insert(b.id);
  for (const OrderModel& b : kept)
    if (!held.contains(b.id)) visit(b);
}

QList<OrderModel> keptBeyond(const QList<OrderModel>& store, const QList<OrderModel>& kept) {
  QList<OrderModel> out;
  forEachKeptBeyond(store, kept, [&out](const OrderModel& b) { out.append(b); });
  return out;
}

QList<OrderModel> withKeptBills(const QList<OrderModel>& store, const QList<OrderModel>& kept) {
  // The store's list is shared, not copied, when it holds every kept bill
  // (a day still in the back end's answer): a copy of a long list is most of
  // what a view's redraw costs.
  const QList<OrderModel> beyond = keptBeyond(store, kept);
  if (beyond.isEmpty()) return store;
  return store + beyond;
}

bool keptAddTheSame(const QList<OrderModel>& store, const QList<OrderModel>& before, const QList<OrderModel>& after) {
  // An empty history also tells a view the till never saw the day.
  if (before.isEmpty() != after.isEmpty()) return false;
  return keptBeyond(store, before) == keptBeyond(store, after);
}

}  // namespace tallimor
