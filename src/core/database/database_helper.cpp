/*
 * Opens the program's one SQLite connection and reads and writes its tables as maps from column
 * name to value. The coroutines get the connection from database(), which on first use opens the
 * file, brings its schema up to date and, if SQLite calls the file damaged, tries to recover it in
 * steps. Changes that span several rows or tables run in a transaction and count only once
 * commit() is reached. Negative customer and staff ids mark rows made here, until
 * adoptCustomerId() or moveStaffId() gives them the back end's id. Salary slips also pass through
 * an upload queue in the preferences, so provide() has to come before insertSalarySlip().
 */
#include "core/database/database_helper.h"

#include "core/database/database_schema.h"
#include "core/database/sql_support.h"
#include "core/network/write_key.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/notification_service.h"
#include "core/utils/atomic_file.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <exception>

namespace tallimor {
namespace {

// Qt keeps connections by name, and tryOpen() uses this one name for each attempt. A failed
// attempt must therefore take its connection out of Qt's list before the next one adds it again.
const QString kConnectionName = QStringLiteral("tallimor_dolvane");
constexpr int kDefaultBusyTimeoutMs = 10000;
// Read while a connection is being opened, so a change made by setBusyTimeoutForTests() has no
// effect on a connection that is already open. resetForTests() puts the default back.
int gBusyTimeoutMs = kDefaultBusyTimeoutMs;

// SQLite's primary result codes for a malformed database and for a file that is no database. They
// are compared with sqliteCode(), which has already cut extended codes down to the primary one.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

// Only a file that SQLite itself calls damaged may be moved aside. A lock, a
// full disk or a failed upgrade leave the file as it is: its records can still
// be read once the cause is gone.
bool isCorruption(const DatabaseError& e) {
  return e.sqliteCode() == kSqliteCorrupt || e.sqliteCode() == kSqliteNotADb;
}

void configureDb(const QSqlDatabase& db) {
  const QStringList pragmas = {
      QStringLiteral("PRAGMA journal_mode = WAL;"),
      QStringLiteral("PRAGMA busy_timeout = %1;").arg(gBusyTimeoutMs),
      QStringLiteral("PRAGMA synchronous = FULL;"),
      QStringLiteral("PRAGMA wal_autocheckpoint = 100;"),
  };
  try {
    for (const QString& p : pragmas) sql::run(db, p);
  } catch (const DatabaseError& e) {
    TLOG(lcDatabase) << "DB PRAGMA configure error: " << e.what();
  }
}

// SQLite reports 0 until a version has been written, which is why applySchema() takes 0 to mean a
// file that no build has numbered yet.
int userVersion(const QSqlDatabase& db) {
  const QList<QVariantMap> r = sql::select(db, QStringLiteral("PRAGMA user_version"));
  return r.isEmpty() ? 0 : r.first().value(QStringLiteral("user_version")).toInt();
}

bool hasTables(const QSqlDatabase& db) {
  return !sql::select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' LIMIT 1")).isEmpty();
}

void applySchema(const QSqlDatabase& db) {
  const int version = userVersion(db);
  if (version > schema::kVersion) {
    // Written by a newer build: its tables are its own, and lowering the
    // version would make that build skip its own upgrade steps.
    return;
  }
  if (version == schema::kVersion) {
    // Files of this version written before the attendance index existed.
    if (!schema::indexesPresent(db)) {
      // The tables are already at the current version here, so a failed index is logged and does
      // not stop the database from opening.
      try {
        schema::ensureIndexes(db);
      } catch (const DatabaseError& e) {
        TLOG(lcDatabase) << "DB index creation failed: " << e.what();
      }
    }
    return;
  }
  // The lock is taken at the start rather than at the first write, so no other connection can
  // write between the schema steps. The version number is written inside the same transaction as
  // the tables: if a step throws, the old number stays and the next open runs the upgrade again
  // from there.
  sql::Transaction tx(db, QStringLiteral("BEGIN EXCLUSIVE"));
  if (version == 0) {
    // A version-0 file normally is new; one that already holds tables (left
    // by a build that never set the version) gets the missing columns too.
    const bool hadTables = hasTables(db);
    schema::createDB(db);
    if (hadTables) schema::upgradeDB(db, 1);
  } else {
    schema::upgradeDB(db, version);
  }
  sql::run(db, QStringLiteral("PRAGMA user_version = %1").arg(schema::kVersion));
  tx.commit();
}

const QStringList kCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// Copies the database with its log and index, so that nothing is deleted
// before a complete copy of it is on disk. Returns the copy's path.
QString copyAside(const QString& path) {
  // The time in milliseconds keeps copies of different failures apart. The suffix goes after it,
  // as in "name.corrupt_1700000000000-wal", so the copied log carries the name SQLite expects
  // beside the copied database.
  const QString aside = path + QStringLiteral(".corrupt_") + QString::number(Clock::instance().nowMs());
  for (const QString& suffix : QStringList{QString()} + kCompanionSuffixes) {
    // The log and index need not exist, so a missing one is skipped. A copy that fails throws an
    // error without an SQLite code, which _initDB() does not take for corruption, and so the
    // recovery stops before it changes anything.
    if (!QFile::exists(path + suffix)) continue;
    QString error;
    if (!atomicCopyFile(path + suffix, aside + suffix, &error))
      throw DatabaseError(QStringLiteral("could not copy %1 aside: %2").arg(path + suffix, error));
  }
  return aside;
}

// Sorts a stored exception by throwing it again and catching it by type. Anything other than a
// DatabaseError is not corruption, whatever its text says.
bool isCorruption(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const DatabaseError& e) {
    return isCorruption(e);
  } catch (...) {
    return false;
  }
}

// One attempt: open, configure, bring the schema up. On failure the
// connection is removed again and the error thrown.
//
// Closing the last connection to a file folds its write-ahead log into it, so
// a damaged log would be baked into the file before it could be set aside.
// With `asideCopy`, a file found damaged is therefore copied (with its log and
// index) while the failed connection is still open; a failed copy is thrown
// in place of the damage, and the file is left as it is.
QSqlDatabase tryOpen(const QString& path, QString* asideCopy = nullptr) {
  // The error is kept here and thrown at the very end, because the connection must first be closed
  // and its handle destroyed. The inner block exists for that: Qt wants no QSqlDatabase handle
  // left alive when removeDatabase() is called.
  std::exception_ptr failure;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(gBusyTimeoutMs));
    try {
      if (!db.open()) throw DatabaseError(db.lastError());
      configureDb(db);
      applySchema(db);
      // Success leaves from inside the block, so the connection stays registered under its name
      // and the caller's handle refers to it.
      return db;
    } catch (...) {
      failure = std::current_exception();
    }
    if (asideCopy && isCorruption(failure)) {
      try {
        *asideCopy = copyAside(path);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Has to come after the copy above, since closing is what merges the log into the file.
    db.close();
  }
  QSqlDatabase::removeDatabase(kConnectionName);
  std::rethrow_exception(failure);
}

// The database holds customers' names and phones: owner-only, with the log
// and index SQLite gives the file's own mode when it makes them.
void ownerOnly(const QString& path) {
  // The empty suffix stands for the database file itself. The log and index are included because
  // they may already exist from an earlier run with wider permissions.
  for (const QString& suffix : QStringList{QString()} + kCompanionSuffixes) {
    if (QFile::exists(path + suffix)) QFile::setPermissions(path + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
}

// A file that is not there counts as deleted. A file that cannot be deleted throws, since the
// recovery would otherwise open the same damaged data again as if it were a fresh start.
void removeFile(const QString& path) {
  if (QFile::exists(path) && !QFile::remove(path))
    throw DatabaseError(QStringLiteral("could not delete %1").arg(path));
}

void removeCompanions(const QString& path) {
  for (const QString& suffix : kCompanionSuffixes) removeFile(path + suffix);
}

// Text of a value as the caller gave it, parsed as a decimal number; a value
// that is missing or does not parse counts as 0.
double decimalOrZero(const QVariant& v) {
  // For example " 1.5 " gives 1.5, while "abc", an empty text and "1,5" give 0, because the
  // conversion takes a point as the decimal sign whatever the system's language.
  const QString text = v.isNull() ? QStringLiteral("0") : v.toString().trimmed();
  bool ok = false;
  const double d = text.toDouble(&ok);
  return ok ? d : 0.0;
}

std::optional<QVariantMap> firstRow(const QList<QVariantMap>& rows) {
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// A settings table holds one row, with id 1. Nothing comes back until the first save. The table
// name is placed in the SQL text as it is, so callers pass fixed names.
std::optional<QVariantMap> settingsRow(const QSqlDatabase& db, const QString& table) {
  return firstRow(sql::select(db, QStringLiteral("SELECT * FROM %1 WHERE id = 1").arg(table)));
}

// Settings rows are written whole or not at all: a loader reads a NULL switch
// as "off", so a first row that would leave columns NULL is refused.
void saveSettingsRow(const QSqlDatabase& db, const QString& table, QVariantMap row) {
  // The names are checked against the table before anything is written. An existing row may then
  // be updated with just some of its columns, the others keeping their values, while a first row
  // must bring each column that has no default. The id is added before that test, so it is not
  // reported as missing.
  sql::requireColumns(sql::columns(db, table), table, row);
  row.insert(QStringLiteral("id"), 1);
  if (settingsRow(db, table)) {
    sql::updateByIdChecked(db, table, 1, row);
    return;
  }
  QStringList missing;
  for (const QString& col : sql::columnsWithoutDefault(db, table))
    if (!row.contains(col)) missing.append(col);
  if (!missing.isEmpty())
    throw DatabaseError(QStringLiteral("%1 row left incomplete, missing: %2").arg(table, missing.join(QStringLiteral(", "))));
  sql::insertChecked(db, table, row);
}

// A key the source lacks stays absent instead of becoming null, so an insert leaves that column to
// its default.
QVariantMap pick(const QVariantMap& from, const QStringList& keys) {
  QVariantMap out;
  for (const QString& k : keys)
    if (from.contains(k)) out.insert(k, from.value(k));
  return out;
}

// `keep` names the rows that stay (an SQL condition); every other row goes.
void replaceAll(const QSqlDatabase& db, const QString& table, const QList<QVariantMap>& rows,
                const QString& keep = {}) {
  // Deleting and inserting share one transaction, so a row that is refused half-way leaves the old
  // contents in place. An empty list empties the table except for the kept rows. With "id < 0" as
  // the condition, ids -2, 4 and 9 become -2 plus the new rows. Table and condition go into the
  // SQL text unescaped and must be fixed strings.
  const QStringList cols = sql::columns(db, table);
  sql::Transaction tx(db);
  sql::run(db, keep.isEmpty() ? QStringLiteral("DELETE FROM %1").arg(table)
                              : QStringLiteral("DELETE FROM %1 WHERE NOT (%2)").arg(table, keep));
  for (const QVariantMap& row : rows) {
    sql::requireColumns(cols, table, row);
    sql::insertChecked(db, table, row);
  }
  tx.commit();
}

// The three statements of an attendance upsert, prepared once so a pull of a
// whole history does not prepare them again for every day.
class AttendanceUpsert {
 public:
  // The statements belong to the given connection, so the object is meant for one run of rows and
  // must not outlive it. If a member has several rows for one day, the one with the lowest id is
  // found and updated.
  explicit AttendanceUpsert(const QSqlDatabase& db) : find_(db), insert_(db), update_(db) {
    // The day is compared as it is: the caller's text is never a pattern.
    prepare(find_, QStringLiteral("SELECT id, status, notes, undertime_hours, overtime_hours FROM attendance "
                                  "WHERE staff_id = ? AND date = ? ORDER BY id LIMIT 1"));
    prepare(insert_, QStringLiteral("INSERT INTO attendance (staff_id, date, status, notes, undertime_hours, "
                                    "overtime_hours) VALUES (?, ?, ?, ?, ?, ?)"));
    prepare(update_, QStringLiteral("UPDATE attendance SET staff_id = ?, date = ?, status = ?, notes = ?, "
                                    "undertime_hours = ?, overtime_hours = ? WHERE id = ?"));
  }

  void apply(const QVariantMap& given) {
    // The order matches the placeholders of both the insert and the update: positions 0 to 5 are
    // the same six columns in each. Missing or unreadable hours become 0 here, before the
    // comparison, so they equal a stored 0.
    const QVariantList values = {
        given.value(QStringLiteral("staff_id")),
        given.value(QStringLiteral("date")),
        given.value(QStringLiteral("status")),
        given.value(QStringLiteral("notes")),
        decimalOrZero(given.value(QStringLiteral("undertime_hours"))),
        decimalOrZero(given.value(QStringLiteral("overtime_hours"))),
    };
    find_.bindValue(0, values.at(0));
    find_.bindValue(1, values.at(1));
    exec(find_);
    const bool exists = find_.next();
    const qint64 id = exists ? find_.value(0).toLongLong() : 0;
    // A row that already says the same is left alone: a pull of years of
    // history then writes only what changed.
    const bool same = exists && find_.value(1).toString() == values.at(2).toString() &&
                      find_.value(2).toString() == values.at(3).toString() &&
                      find_.value(3).toDouble() == values.at(4).toDouble() &&
                      find_.value(4).toDouble() == values.at(5).toDouble();
    // Ends the read before the write starts, so no open cursor is left on the table. The id and
    // the comparison were taken from the row above because its values are gone after this call.
    find_.finish();
    // Status and notes were compared as text, so a NULL note in the table and an empty one from
    // the caller count as equal and cause no write.
    if (same) return;
    QSqlQuery& write = exists ? update_ : insert_;
    for (int i = 0; i < values.size(); ++i) write.bindValue(i, values.at(i));
    // The update has one placeholder more than the insert, the id at position 6, right behind the
    // six shared values.
    if (exists) write.bindValue(values.size(), id);
    exec(write);
    write.finish();
  }

 private:
  static void prepare(QSqlQuery& q, const QString& statement) {
    if (!q.prepare(statement)) throw DatabaseError(q.lastError());
  }
  static void exec(QSqlQuery& q) {
    if (!q.exec()) throw DatabaseError(q.lastError());
  }
  QSqlQuery find_;
  QSqlQuery insert_;
  QSqlQuery update_;
};

// Prepares three statements for a single row. For a list, one AttendanceUpsert should serve all
// rows, as in upsertAttendanceList().
void upsertAttendanceRow(const QSqlDatabase& db, const QVariantMap& given) { AttendanceUpsert(db).apply(given); }

// Appends the slip to the upload queue; a failure only skips the queueing.
// One queued slip per member and month: a second Generate replaces the first
// rather than sending both. A queue that cannot be read or written is an error.
void queueSalarySlip(PreferencesStore* prefs, const QVariantMap& slip) {
  const QString key = QStringLiteral("pending_salary_slips");
  // insertSalarySlip() queues before it touches the database, so an error here means the slip was
  // neither queued nor stored.
  if (!prefs) throw std::runtime_error("the salary slip could not be queued: no preferences store");
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(prefs->getString(key, QStringLiteral("[]")).toUtf8(), &parseError);
  // A queue that cannot be parsed is an error rather than an empty list, because writing a new
  // list over it would wipe out the slips still waiting in it.
  if (parseError.error != QJsonParseError::NoError || !doc.isArray())
    throw std::runtime_error("the salary slip queue is not a list");
  QJsonArray list = doc.array();
  QJsonObject item = QJsonObject::fromVariantMap(slip);
  // Its key from the first try on: a resend after a lost answer is the same slip.
  item.insert(write_key::kField, write_key::fresh());
  const auto sameSlip = [&item](const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return json::readText(o.value(QStringLiteral("staff_id"))) == json::readText(item.value(QStringLiteral("staff_id"))) &&
           o.value(QStringLiteral("month")) == item.value(QStringLiteral("month"));
  };
  const auto at = std::find_if(list.begin(), list.end(), sameSlip);
  // The new slip takes the place of the old one in the queue and brings the key made above, so the
  // old slip's key goes with it. Slips of other members or months keep their order.
  if (at != list.end()) *at = item;
  else list.append(item);
  if (!prefs->setString(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
    throw std::runtime_error("the salary slip could not be queued");
}

// An amount as a real: a number as it is, any other value parsed from its text.
double amount(const QVariant& v) {
  // An integer 12 gives 12.0 and the text "12.50" gives 12.5. Null and values whose text is no
  // number, such as a boolean, give 0.
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return v.toDouble();
    default:
      return decimalOrZero(v);
  }
}

// Null stays null so that it is stored as NULL; any other value is stored as text, a number 5 as
// "5".
QVariant textOrNull(const QVariant& v) { return v.isNull() ? QVariant() : QVariant(v.toString()); }

// The columns a wallet map carries. Keys it does not carry are left out, so
// an existing row keeps what it stored in them.
QVariantMap walletColumns(const QVariantMap& w) {
  auto has = [&](const char* k) { return w.contains(QLatin1String(k)); };
  auto val = [&](const char* k) { return w.value(QLatin1String(k)); };
  QVariantMap row;
  if (has("id")) row.insert(QStringLiteral("id"), val("id"));
  // Put in without a check for its presence, because upsertWallet() has already refused a map
  // whose customer_id is missing or null.
  row.insert(QStringLiteral("customer_id"), val("customer_id"));
  for (const char* k : {"id_no", "customer_name"})
    // A null text (a variant holding an empty QString is not null in Qt 6)
    // would be bound as NULL against the NOT NULL column.
    if (has(k)) row.insert(QLatin1String(k), val(k).toString().isNull() ? QStringLiteral("") : val(k).toString());
  if (has("customer_phone")) row.insert(QStringLiteral("customer_phone"), val("customer_phone"));
  // The balance after the last transaction wins over the plain balance: with balance_after 80 and
  // available_balance 100 the row gets 80. A null balance_after falls back to available_balance,
  // and if that key is missing too the column is left out and keeps its stored value.
  if (has("balance_after") && !val("balance_after").isNull())
    row.insert(QStringLiteral("available_balance"), amount(val("balance_after")));
  else if (has("available_balance"))
    row.insert(QStringLiteral("available_balance"), amount(val("available_balance")));
  for (const char* k : {"total_recharged", "total_spent"})
    if (has(k)) row.insert(QLatin1String(k), amount(val(k)));
  for (const char* k : {"last_transaction_at", "last_transaction_type", "last_bill_number"})
    if (has(k)) row.insert(QLatin1String(k), textOrNull(val(k)));
  // Unlike the balances, an amount that is null or does not parse becomes NULL and not 0, so an
  // unknown last amount stays distinct from a transaction of zero.
  if (has("last_transaction_amount")) {
    bool ok = false;
    const double d = val("last_transaction_amount").toString().trimmed().toDouble(&ok);
    row.insert(QStringLiteral("last_transaction_amount"),
               !val("last_transaction_amount").isNull() && ok ? QVariant(d) : QVariant());
  }
  return row;
}

void upsertWallet(const QSqlDatabase& db, const QVariantMap& wallet) {
  const QString table = QStringLiteral("wallets");
  const QVariant customerId = wallet.value(QStringLiteral("customer_id"));
  if (customerId.isNull()) throw DatabaseError(QStringLiteral("wallet without customer_id"));
  QVariantMap row = walletColumns(wallet);

  // One row per customer: the customer's own row is updated in place.
  const auto own = firstRow(sql::select(db, QStringLiteral("SELECT id FROM wallets WHERE customer_id = ?"), {customerId}));
  // For a wallet with id 5 of customer 9, a row with id 5 that belongs to customer 3 is deleted,
  // while customer 9's own row is spared by the second condition and updated below. Without this
  // the two rows would compete for the same id.
  if (row.contains(QStringLiteral("id"))) {
    // Another row holding the wanted id gives way, as a replacing write would.
    sql::run(db, QStringLiteral("DELETE FROM wallets WHERE id = ? AND customer_id <> ?"),
             {row.value(QStringLiteral("id")), customerId});
  }
  if (own) {
    sql::updateByIdChecked(db, table, own->value(QStringLiteral("id")).toLongLong(), row);
    return;
  }
  // Needed for a new row only, since both columns refuse NULL. On the update path above, a missing
  // name is left out on purpose, so that the stored one is not blanked.
  for (const char* k : {"id_no", "customer_name"})
    if (!row.contains(QLatin1String(k))) row.insert(QLatin1String(k), QStringLiteral(""));
  sql::insertChecked(db, table, row);
}

}  // namespace

// Keeps the driver's error besides its text, because sqliteCode() needs the native code to tell
// damage from a lock or a full disk.
DatabaseError::DatabaseError(const QSqlError& error) : std::runtime_error(error.text().toStdString()), error_(error) {}

// Such an error has no native code, so sqliteCode() gives -1 and isCorruption() is false. Errors
// raised by this code itself, such as a failed copy, thus do not lead on to the next recovery
// step.
DatabaseError::DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

int DatabaseError::sqliteCode() const {
  bool ok = false;
  const int code = error_.nativeErrorCode().toInt(&ok);
  // Extended codes carry the primary code in their low byte: 267, a kind of corruption, becomes
  // 267 & 0xFF = 11. A code that is missing or not a number gives -1, which matches no SQLite
  // result.
  return ok ? (code & 0xFF) : -1;
}

// Created on first use and not deleted, so no destructor of it runs during the program's exit,
// when Qt's own objects may already be gone.
DatabaseHelper& DatabaseHelper::instance() {
  static DatabaseHelper* helper = new DatabaseHelper();
  return *helper;
}

QCoro::Task<QSqlDatabase> DatabaseHelper::database() {
  // Opening runs to its end without suspending, so no second caller can
  // arrive half-way through it.
  if (!open_) {
    // If opening throws, the flag below stays unset and the next caller tries again from the
    // start. Callers get copies of the handle, which all refer to the same connection.
    connection_ = _initDB();
    open_ = true;
  }
  co_return connection_;
}

// The notification service is held as a plain pointer, so it must live as long as the helper uses
// it; the preferences are shared. Without the service, insertCustomer() skips the reminder.
// Without preferences, insertSalarySlip() throws and restoreQueuedSalarySlips() does nothing.
void DatabaseHelper::provide(std::shared_ptr<PreferencesStore> preferences, NotificationService& notifications) {
  preferences_ = std::move(preferences);
  notifications_ = &notifications;
}

// Makes up to three attempts: the file as it is, the file without its log, and a new empty file.
// The next attempt is reached only when SQLite called the file damaged. Any other failure is
// thrown and leaves the data where it is.
QSqlDatabase DatabaseHelper::_initDB() {
  const QString path = AppPaths::databaseFilePath();
  QString aside;
  try {
    // Only this attempt asks for a copy, so the copy shows the files as they were found and not as
    // a later recovery step left them.
    QSqlDatabase db = tryOpen(path, &aside);
    ownerOnly(path);
    return db;
  } catch (const DatabaseError& first) {
    if (!isCorruption(first)) {
      TLOG(lcDatabase) << "Database open failed (" << first.what() << "), file left as it is";
      throw;
    }
    // Another process reading or writing the file owns its log and index;
    // taking them away would lose what it committed.
    if (sql::openByAnotherProcess(path)) {
      TLOG(lcDatabase) << "Database open failed (" << first.what() << "), in use by another process, file left as it is";
      throw;
    }
    TLOG(lcDatabase) << "Database open failed (" << first.what() << "), attempting safe WAL rollback...";
  }

  try {
    // The failed connection's close folded the log into the file; the file
    // goes back to what it held without the log (the copy keeps both).
    if (QFile::exists(aside + QStringLiteral("-wal"))) {
      // A copied log means the close may have changed the main file, so the main file is put back
      // from the copy. If there was no log, there was nothing to fold in and the file is used as
      // it stands.
      QString error;
      if (!atomicCopyFile(aside, path, &error))
        throw DatabaseError(QStringLiteral("could not restore %1: %2").arg(path, error));
    }
    // Must happen before the file is opened again, or SQLite would read the same damaged log back
    // in.
    removeCompanions(path);
    QSqlDatabase db = tryOpen(path);
    ownerOnly(path);
    return db;
  } catch (const DatabaseError& second) {
    // Covers a failed restore or deletion as well, since those errors carry no SQLite code. The
    // copy made by the first attempt is still on disk in that case.
    if (!isCorruption(second)) {
      TLOG(lcDatabase) << "WAL recovery failed (" << second.what() << "), file left as it is";
      throw;
    }
    TLOG(lcDatabase) << "WAL recovery failed (" << second.what() << "). Moving corrupt DB...";
  }

  try {
    // The copy taken above holds the file, its log and its index.
    removeFile(path);
    removeCompanions(path);
    // With the file gone, SQLite creates a new one at version 0 and applySchema() builds the
    // tables, so the program starts with an empty database and the old data stays in the copy.
    QSqlDatabase db = tryOpen(path);
    ownerOnly(path);
    return db;
  } catch (const DatabaseError& e) {
    TLOG(lcDatabase) << "Fatal SQLite init failure: " << e.what();
    throw;
  }
}

void DatabaseHelper::resetForTests() {
  DatabaseHelper& h = instance();
  // The helper's own handle is dropped first, because Qt expects no handle to be in use when the
  // connection is removed below. The next call of database() then opens the file anew.
  h.connection_ = QSqlDatabase();
  h.open_ = false;
  h.preferences_.reset();
  h.notifications_ = nullptr;
  if (QSqlDatabase::contains(kConnectionName)) {
    // The false keeps Qt from opening the connection merely to close it.
    QSqlDatabase::database(kConnectionName, false).close();
    QSqlDatabase::removeDatabase(kConnectionName);
  }
  gBusyTimeoutMs = kDefaultBusyTimeoutMs;
}

void DatabaseHelper::setBusyTimeoutForTests(int milliseconds) { gBusyTimeoutMs = milliseconds; }

// --- Settings rows ---

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getBusinessSettings() {
  const QSqlDatabase db = co_await database();
  co_return settingsRow(db, QStringLiteral("business_settings"));
}

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getGeneralSettings() {
  const QSqlDatabase db = co_await database();
  co_return settingsRow(db, QStringLiteral("general_settings"));
}

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getReceiptSettings() {
  const QSqlDatabase db = co_await database();
  // Files of some older builds lack this column.
  if (!sql::columns(db, QStringLiteral("receipt_settings")).contains(QStringLiteral("showCustomerSign"))) {
    // If the column cannot be added, the settings are still returned, just without that key. Once
    // added, existing rows read 1 through the default.
    try {
      sql::run(db, QStringLiteral("ALTER TABLE receipt_settings ADD COLUMN showCustomerSign INTEGER DEFAULT 1"));
    } catch (const DatabaseError&) {
    }
  }
  co_return settingsRow(db, QStringLiteral("receipt_settings"));
}

QCoro::Task<void> DatabaseHelper::saveBusinessSettings(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  saveSettingsRow(db, QStringLiteral("business_settings"), std::move(row));
}

QCoro::Task<void> DatabaseHelper::saveGeneralSettings(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  saveSettingsRow(db, QStringLiteral("general_settings"), std::move(row));
}

QCoro::Task<void> DatabaseHelper::saveReceiptSettings(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  saveSettingsRow(db, QStringLiteral("receipt_settings"), std::move(row));
}

// --- Customers ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getCustomers() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM customers ORDER BY created_at DESC"));
}

namespace {
// MIN over an empty table gives one row holding NULL, which counts as 0. Ids 4 and 9 also give 0,
// and ids -3 and 4 give -3. One less than the result is therefore a free negative id: -1 in the
// first two cases, -4 in the last.
qint64 lowestCustomerIdOf(const QSqlDatabase& db) {
  const auto lowest = firstRow(sql::select(db, QStringLiteral("SELECT MIN(id) AS low FROM customers")));
  const qint64 low = lowest ? json::readWhole(lowest->value(QStringLiteral("low"))).value_or(0) : 0;
  return std::min<qint64>(low, 0);
}
}  // namespace

QCoro::Task<qint64> DatabaseHelper::lowestCustomerId() {
  const QSqlDatabase db = co_await database();
  co_return lowestCustomerIdOf(db);
}

QCoro::Task<qint64> DatabaseHelper::insertCustomer(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  // A row made here takes a negative id: the back end's ids are positive, so a
  // later mirror can tell this row from one the back end dropped.
  if (json::readWhole(row.value(QStringLiteral("id"))).value_or(0) == 0)
    row.insert(QStringLiteral("id"), lowestCustomerIdOf(db) - 1);
  const qint64 id = sql::insert(db, QStringLiteral("customers"), row);

  // The part before the first space has to be three whole numbers joined by dashes: "1990-05-17
  // 00:00:00" passes, "17/05/1990" does not. Only this form is tested, not whether the date
  // exists.
  const QVariant dob = row.value(QStringLiteral("date_of_birth"));
  const QString dobText = dob.isNull() ? QString() : dob.toString();
  if (!dobText.isEmpty()) {
    const QStringList parts = dobText.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
    bool okY = false, okM = false, okD = false;
    if (parts.size() == 3) {
      parts[0].toInt(&okY);
      parts[1].toInt(&okM);
      parts[2].toInt(&okD);
    }
    if (okY && okM && okD) {
      try {
        // The customer is already stored at this point, so a reminder that fails is ignored;
        // passing the error on would make the caller believe the insert had failed.
        if (notifications_) co_await notifications_->showBirthdayReminder(row.value(QStringLiteral("full_name")).toString());
      } catch (...) {
      }
    }
  }
  co_return id;
}

QCoro::Task<int> DatabaseHelper::updateCustomer(qint64 id, QVariantMap row) {
  const QSqlDatabase db = co_await database();
  co_return sql::updateById(db, QStringLiteral("customers"), id, row);
}

QCoro::Task<int> DatabaseHelper::deleteCustomer(qint64 id) {
  const QSqlDatabase db = co_await database();
  co_return sql::deleteById(db, QStringLiteral("customers"), id);
}

// Replaces the table entirely, rows made here and their counters included. mirrorCustomers() is
// the one that keeps both.
QCoro::Task<void> DatabaseHelper::replaceAllCustomers(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  replaceAll(db, QStringLiteral("customers"), rows);
}

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getCustomerByPhone(QString phone) {
  const QSqlDatabase db = co_await database();
  co_return firstRow(sql::select(
      db, QStringLiteral("SELECT * FROM customers WHERE mobile_number = ? ORDER BY created_at DESC, id DESC LIMIT 1"),
      {phone}));
}

namespace {

// The columns only this counter keeps for a customer.
struct CustomerCounters {
  // Null or missing values are read as 0 or an empty text, so rows from before a column was filled
  // can be added up like any other.
  qint64 loyaltyPoints = 0;
  double totalSpent = 0;
  qint64 orderCount = 0;
  QString anniversary;

  static CustomerCounters of(const QVariantMap& row) {
    return {json::readWhole(row.value(QStringLiteral("loyalty_points"))).value_or(0),
            json::readReal(row.value(QStringLiteral("total_spent"))).value_or(0),
            json::readWhole(row.value(QStringLiteral("order_count"))).value_or(0),
            json::readText(row.value(QStringLiteral("anniversary"))).value_or(QString())};
  }
  // Numbers are summed, 100 and 20 points becoming 120. The anniversary already held wins, and the
  // other row's is used only to fill an empty one, so the order in which rows are added matters.
  void add(const CustomerCounters& o) {
    loyaltyPoints += o.loyaltyPoints;
    totalSpent += o.totalSpent;
    orderCount += o.orderCount;
    if (anniversary.isEmpty()) anniversary = o.anniversary;
  }
  // Overwrites these four columns in the given row, whatever it held in them before.
  void writeInto(QVariantMap& row) const {
    row.insert(QStringLiteral("loyalty_points"), loyaltyPoints);
    row.insert(QStringLiteral("total_spent"), totalSpent);
    row.insert(QStringLiteral("order_count"), orderCount);
    row.insert(QStringLiteral("anniversary"), anniversary);
  }
};

// One prepared INSERT for many rows of the same columns.
class RowInserter {
 public:
  RowInserter(const QSqlDatabase& db, const QString& table, QStringList columns) : query_(db), columns_(std::move(columns)) {
    QStringList marks(columns_.size(), QStringLiteral("?"));
    if (!query_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns_.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
      throw DatabaseError(query_.lastError());
  }
  // A column the row lacks is bound as NULL, which overrides the column's default. The caller
  // therefore has to fill in columns that need a value, as mirrorCustomers() does with its zeros.
  void insert(const QVariantMap& row) {
    for (qsizetype i = 0; i < columns_.size(); ++i) query_.bindValue(int(i), row.value(columns_.at(i)));
    if (!query_.exec()) throw DatabaseError(query_.lastError());
  }

 private:
  QSqlQuery query_;
  QStringList columns_;
};

}  // namespace

// Makes the table match the back end's list while keeping what is known only here. The old rows
// are read into memory, the table is emptied, and each incoming row is written with the counters
// of the old rows that match it by id or phone. Old rows with a negative id that matched nothing
// are put back at the end; old back-end rows missing from the list are dropped.
QCoro::Task<void> DatabaseHelper::mirrorCustomers(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  const QString table = QStringLiteral("customers");
  const QStringList cols = sql::columns(db, table);
  // The whole list is checked before the transaction begins, so a bad list changes nothing. A row
  // without a readable id counts as id 0, and two such rows are refused as a duplicate.
  QSet<qint64> ids;
  for (const QVariantMap& row : rows) {
    sql::requireColumns(cols, table, row);
    const qint64 id = json::readWhole(row.value(QStringLiteral("id"))).value_or(0);
    if (ids.contains(id)) throw DatabaseError(QStringLiteral("the customer list holds id %1 twice").arg(id));
    ids.insert(id);
  }

  sql::Transaction tx(db);
  const QList<QVariantMap> existing = sql::select(db, QStringLiteral("SELECT * FROM customers"));
  // These maps hold positions in the list of old rows. Several local rows may share a phone, so
  // they are kept as a list; among back-end rows with the same phone the first one read is used.
  QHash<qint64, qsizetype> byId;
  QHash<QString, QList<qsizetype>> localByPhone;  // rows made here
  QHash<QString, qsizetype> backendByPhone;
  for (qsizetype i = 0; i < existing.size(); ++i) {
    const qint64 id = json::readWhole(existing[i].value(QStringLiteral("id"))).value_or(0);
    const QString phone = existing[i].value(QStringLiteral("mobile_number")).toString();
    byId.insert(id, i);
    if (id < 0)
      localByPhone[phone].append(i);
    else if (!backendByPhone.contains(phone))
      backendByPhone.insert(phone, i);
  }

  // Old rows whose counters have been handed on. The set keeps one row's points from being counted
  // for two customers and keeps a merged local row from being put back at the end.
  QSet<qsizetype> consumed;
  QSet<QString> incomingPhones;
  sql::run(db, QStringLiteral("DELETE FROM customers"));
  QStringList insertCols = cols;
  RowInserter inserter(db, table, insertCols);
  for (QVariantMap row : rows) {
    const qint64 id = json::readWhole(row.value(QStringLiteral("id"))).value_or(0);
    const QString phone = row.value(QStringLiteral("mobile_number")).toString();
    incomingPhones.insert(phone);
    // Example: the table holds id 7 with 100 points and id -2 with 20, both under the same phone.
    // When id 7 comes in, it takes the 100 by id, then adds the 20 by phone, and is written with
    // 120; row -2 is then used up and disappears.
    CustomerCounters counters;
    bool carried = false;
    if (const auto it = byId.constFind(id); it != byId.constEnd()) {
      counters = CustomerCounters::of(existing[*it]);
      consumed.insert(*it);
      carried = true;
    } else if (const auto p = backendByPhone.constFind(phone); !phone.isEmpty() && p != backendByPhone.constEnd() &&
                                                               !consumed.contains(*p)) {
      // No old row has this id, but a back-end row with the same phone exists, so the customer is
      // taken to have a new id and keeps the counters. An empty phone is not used for matching, as
      // it would join unrelated customers.
      counters = CustomerCounters::of(existing[*p]);
      consumed.insert(*p);
      carried = true;
    }
    if (!phone.isEmpty()) {
      for (qsizetype i : localByPhone.value(phone)) {
        if (consumed.contains(i)) continue;
        consumed.insert(i);
        if (carried) {
          counters.add(CustomerCounters::of(existing[i]));
        } else {
          counters = CustomerCounters::of(existing[i]);
          carried = true;
        }
      }
    }
    // Without a matching old row the incoming values stay as they are, so a customer new to this
    // counter keeps the totals sent along.
    if (carried) counters.writeInto(row);
    // The prepared insert names each column of the table, so gaps are filled here. The two columns
    // left out of the loop get a zero below instead of NULL.
    for (const QString& c : insertCols)
      if (!row.contains(c) && c != QLatin1String("loyalty_points") && c != QLatin1String("total_spent"))
        row.insert(c, QVariant());
    if (!row.contains(QStringLiteral("loyalty_points"))) row.insert(QStringLiteral("loyalty_points"), 0);
    if (!row.contains(QStringLiteral("total_spent"))) row.insert(QStringLiteral("total_spent"), 0.0);
    // Tested for null rather than for presence, because the loop above may just have added this
    // key with a null value.
    if (row.value(QStringLiteral("order_count")).isNull()) row.insert(QStringLiteral("order_count"), 0);
    inserter.insert(row);
  }
  for (qsizetype i = 0; i < existing.size(); ++i) {
    const qint64 id = json::readWhole(existing[i].value(QStringLiteral("id"))).value_or(0);
    // A non-negative id that was not in the list has been dropped by the back end and is not
    // written back. A used-up local row already lives on in its merged customer.
    if (id >= 0 || consumed.contains(i)) continue;
    // The incoming list itself contained this negative id, so the row has been written above and a
    // second insert would clash with it.
    if (ids.contains(id)) continue;
    inserter.insert(existing[i]);
  }
  tx.commit();
}

QCoro::Task<void> DatabaseHelper::adoptCustomerId(qint64 localId, qint64 backendId) {
  const QSqlDatabase db = co_await database();
  // With equal ids the row would be found both as the local and as the target row; its counters
  // would be added to themselves and the row then deleted.
  if (localId == backendId) co_return;
  sql::Transaction tx(db);
  const auto local = firstRow(sql::select(db, QStringLiteral("SELECT * FROM customers WHERE id = ?"), {localId}));
  // The local row may already have been adopted or merged by mirrorCustomers(), so a repeated call
  // is harmless and changes nothing.
  if (!local) co_return;
  const auto target = firstRow(sql::select(db, QStringLiteral("SELECT * FROM customers WHERE id = ?"), {backendId}));
  // A pull may have brought the customer in under the new id already. Then just the counters are
  // merged, for example 3 and 2 orders to 5, the name and other details stay those of the target
  // row, and the local row goes.
  if (target) {
    CustomerCounters counters = CustomerCounters::of(*target);
    counters.add(CustomerCounters::of(*local));
    QVariantMap change;
    counters.writeInto(change);
    sql::updateByIdChecked(db, QStringLiteral("customers"), backendId, change);
    sql::deleteById(db, QStringLiteral("customers"), localId);
  } else {
    sql::run(db, QStringLiteral("UPDATE customers SET id = ? WHERE id = ?"), {backendId, localId});
  }
  tx.commit();
}

// --- Staff ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getStaffList() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM staff ORDER BY name ASC"));
}

QCoro::Task<void> DatabaseHelper::syncStaffList(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  // A member added here and not yet taken by the back end is in no list of its.
  replaceAll(db, QStringLiteral("staff"), rows, QStringLiteral("id < 0"));
}

QCoro::Task<qint64> DatabaseHelper::insertStaff(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  // Overrides whatever the caller's row says, so a member added this way starts as active.
  row.insert(QStringLiteral("is_active"), 1);
  co_return sql::insert(db, QStringLiteral("staff"), row);
}

// Gives the member the next free negative id, replacing an id in the caller's row: -1 when the
// lowest id is 3, -2 when it is -1. The sign is what lets syncStaffList() keep the row while the
// back end does not know it. Reading the lowest id and inserting share one transaction.
QCoro::Task<qint64> DatabaseHelper::insertOfflineStaff(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  sql::Transaction tx(db);
  const auto lowest = firstRow(sql::select(db, QStringLiteral("SELECT MIN(id) AS low FROM staff")));
  const qint64 low = lowest ? json::readWhole(lowest->value(QStringLiteral("low"))).value_or(0) : 0;
  row.insert(QStringLiteral("id"), std::min<qint64>(low, 0) - 1);
  row.insert(QStringLiteral("is_active"), 1);
  const qint64 id = sql::insert(db, QStringLiteral("staff"), row);
  tx.commit();
  co_return id;
}

QCoro::Task<int> DatabaseHelper::updateStaff(qint64 id, QVariantMap row) {
  const QSqlDatabase db = co_await database();
  // An id in the row would change the member's number without his attendance, adjustments and
  // slips; moveStaffId() is the way to do that.
  row.remove(QStringLiteral("id"));
  co_return sql::updateById(db, QStringLiteral("staff"), id, row);
}

QCoro::Task<int> DatabaseHelper::deleteStaff(qint64 id) {
  const QSqlDatabase db = co_await database();
  // Deletes the member's own row and leaves his attendance, adjustments and slips;
  // removeStaffEverywhere() takes those as well.
  co_return sql::deleteById(db, QStringLiteral("staff"), id);
}

QCoro::Task<void> DatabaseHelper::moveStaffId(qint64 localId, qint64 backendId) {
  const QSqlDatabase db = co_await database();
  // The four tables change together, since a stop half-way would leave attendance or pay under an
  // id that no member has. The delete below runs only while the local row still exists, so calling
  // this again after the move does not delete the moved member.
  sql::Transaction tx(db);
  // A pull may have brought the member in under his new id already.
  sql::run(db, QStringLiteral("DELETE FROM staff WHERE id = ? AND EXISTS (SELECT 1 FROM staff WHERE id = ?)"),
           {backendId, localId});
  // Each statement takes the new id first and the old one second, which is what lets them share
  // one list of values.
  for (const char* statement : {"UPDATE staff SET id = ? WHERE id = ?", "UPDATE attendance SET staff_id = ? WHERE staff_id = ?",
                                "UPDATE payroll_adjustments SET staff_id = ? WHERE staff_id = ?",
                                "UPDATE salary_slips SET staff_id = ? WHERE staff_id = ?"})
    sql::run(db, QString::fromLatin1(statement), {backendId, localId});
  tx.commit();
}

QCoro::Task<void> DatabaseHelper::removeStaffEverywhere(qint64 id) {
  const QSqlDatabase db = co_await database();
  // One transaction, so no attendance, adjustments or slips are left behind for a member who is
  // already gone.
  sql::Transaction tx(db);
  for (const char* statement : {"DELETE FROM staff WHERE id = ?", "DELETE FROM attendance WHERE staff_id = ?",
                                "DELETE FROM payroll_adjustments WHERE staff_id = ?",
                                "DELETE FROM salary_slips WHERE staff_id = ?"})
    sql::run(db, QString::fromLatin1(statement), {id});
  tx.commit();
}

// --- Attendance ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getAttendanceForDate(QString date) {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM attendance WHERE date = ?"), {date});
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getAttendanceForStaff(qint64 staffId) {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM attendance WHERE staff_id = ? ORDER BY date DESC"),
                        {staffId});
}

QCoro::Task<void> DatabaseHelper::upsertAttendance(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  upsertAttendanceRow(db, row);
}

QCoro::Task<void> DatabaseHelper::removeAttendance(qint64 staffId, QString date) {
  const QSqlDatabase db = co_await database();
  sql::run(db, QStringLiteral("DELETE FROM attendance WHERE staff_id = ? AND date = ?"), {staffId, date});
}

QCoro::Task<void> DatabaseHelper::upsertAttendanceList(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  // Besides making the list all or nothing, one transaction means one sync to disk at the end
  // instead of one for each day's row.
  sql::Transaction tx(db);
  AttendanceUpsert upsert(db);
  for (const QVariantMap& row : rows) upsert.apply(row);
  tx.commit();
}

// --- Payroll ---

QCoro::Task<std::optional<QVariantMap>> DatabaseHelper::getPayrollCountryRule(QString countryCode) {
  const QSqlDatabase db = co_await database();
  co_return firstRow(sql::select(
      db, QStringLiteral("SELECT * FROM payroll_country_rules WHERE country_code = ? ORDER BY id LIMIT 1"),
      {countryCode}));
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getPayrollAdjustments(qint64 staffId, QString monthPrefix) {
  const QSqlDatabase db = co_await database();
  // A prefix such as "2024-05" becomes the pattern "2024-05%" and finds all days of that month,
  // which relies on dates stored as year, month, day. An empty prefix finds the member's
  // adjustments of all dates.
  co_return sql::select(db, QStringLiteral("SELECT * FROM payroll_adjustments WHERE staff_id = ? AND date LIKE ?"),
                        {staffId, monthPrefix + QLatin1Char('%')});
}

QCoro::Task<void> DatabaseHelper::savePayrollAdjustment(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  sql::insert(db, QStringLiteral("payroll_adjustments"), row);
}

QCoro::Task<void> DatabaseHelper::clearPayrollAdjustments(qint64 staffId, QString monthPrefix) {
  const QSqlDatabase db = co_await database();
  // Uses the same pattern as getPayrollAdjustments(), so it deletes the rows that call would show.
  // An empty prefix would therefore clear the member's adjustments of all months.
  sql::run(db, QStringLiteral("DELETE FROM payroll_adjustments WHERE staff_id = ? AND date LIKE ?"),
           {staffId, monthPrefix + QLatin1Char('%')});
}

QCoro::Task<qint64> DatabaseHelper::insertSalarySlip(QVariantMap row) {
  // Queued before the local write, so a slip whose write fails still uploads.
  queueSalarySlip(preferences_.get(), row);
  const QSqlDatabase db = co_await database();
  const QString table = QStringLiteral("salary_slips");
  const auto existing = firstRow(
      sql::select(db, QStringLiteral("SELECT id FROM salary_slips WHERE staff_id = ? AND month = ? ORDER BY id LIMIT 1"),
                  {row.value(QStringLiteral("staff_id")), row.value(QStringLiteral("month"))}));
  // A second slip for the same member and month overwrites the first and returns its id, the same
  // rule the upload queue follows, so the table and the queue agree.
  if (existing) {
    const qint64 id = existing->value(QStringLiteral("id")).toLongLong();
    sql::updateById(db, table, id, row);
    co_return id;
  }
  co_return sql::insert(db, table, row);
}

// Brings back slips that were queued by insertSalarySlip() but have no row here, for instance
// because the local write failed. The rows are inserted one by one without a common transaction;
// if one fails, those before it stay, and a later call skips them as present.
QCoro::Task<void> DatabaseHelper::restoreQueuedSalarySlips() {
  if (!preferences_) co_return;
  // A queue that cannot be parsed gives an empty array here and so nothing to restore; its text is
  // left untouched.
  const QJsonArray queued =
      QJsonDocument::fromJson(preferences_->getString(QStringLiteral("pending_salary_slips"), QStringLiteral("[]")).toUtf8())
          .array();
  if (queued.isEmpty()) co_return;
  const QSqlDatabase db = co_await database();
  const QString table = QStringLiteral("salary_slips");
  const QStringList columns = sql::columns(db, table);
  for (const QJsonValue& v : queued) {
    const QVariantMap slip = v.toObject().toVariantMap();
    const QVariantList which{slip.value(QStringLiteral("staff_id")), slip.value(QStringLiteral("month"))};
    // A slip already in the table is left as it is, even if the queued one differs.
    if (firstRow(sql::select(db, QStringLiteral("SELECT id FROM salary_slips WHERE staff_id = ? AND month = ? LIMIT 1"), which)))
      continue;
    QVariantMap row;
    // The queued id is dropped so that the database assigns a free one, and fields for which the
    // table has no column are left out, as they would make the insert fail.
    for (auto it = slip.cbegin(); it != slip.cend(); ++it)
      if (it.key() != QLatin1String("id") && columns.contains(it.key())) row.insert(it.key(), it.value());
    sql::insert(db, table, row);
  }
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getSalarySlipsByMonth(QString month) {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM salary_slips WHERE month = ? ORDER BY id DESC"), {month});
}

QCoro::Task<void> DatabaseHelper::deleteSalarySlip(qint64 id) {
  const QSqlDatabase db = co_await database();
  sql::deleteById(db, QStringLiteral("salary_slips"), id);
}

// --- Raw materials ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getRawMaterials() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM raw_materials ORDER BY id ASC"));
}

namespace {
// Limits a caller's map to the columns written here, so extra fields from another source do not
// reach the SQL statement.
QVariantMap rawMaterialColumns(const QVariantMap& row) {
  return pick(row, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("supplier"),
                    QStringLiteral("quantity_required"), QStringLiteral("unit"), QStringLiteral("status"),
                    QStringLiteral("notes")});
}
}  // namespace

QCoro::Task<qint64> DatabaseHelper::insertRawMaterial(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  // A row with the same id is replaced as a whole: a column missing from the new map gets its
  // default, not the value it had before.
  co_return sql::insertChecked(db, QStringLiteral("raw_materials"), rawMaterialColumns(row),
                               QStringLiteral("INSERT OR REPLACE"));
}

QCoro::Task<void> DatabaseHelper::replaceRawMaterials(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  sql::Transaction tx(db);
  sql::run(db, QStringLiteral("DELETE FROM raw_materials"));
  // If the list holds one id twice, the later row wins instead of stopping the whole replacement.
  for (const QVariantMap& row : rows)
    sql::insertChecked(db, QStringLiteral("raw_materials"), rawMaterialColumns(row), QStringLiteral("INSERT OR REPLACE"));
  tx.commit();
}

QCoro::Task<int> DatabaseHelper::updateRawMaterial(qint64 id, QVariantMap row) {
  const QSqlDatabase db = co_await database();
  co_return sql::updateById(db, QStringLiteral("raw_materials"), id, row);
}

QCoro::Task<int> DatabaseHelper::deleteRawMaterial(qint64 id) {
  const QSqlDatabase db = co_await database();
  co_return sql::deleteById(db, QStringLiteral("raw_materials"), id);
}

// --- Modifiers, tags, ingredients ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getModifiersMaster() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM modifiers_master ORDER BY name ASC"));
}

QCoro::Task<qint64> DatabaseHelper::insertModifier(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  QVariantMap picked = pick(row, {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                                  QStringLiteral("category_id")});
  // The 1 stands in only when the key is missing; a null given by the caller is passed on.
  // replaceModifiersMaster() differs here and turns null into 1 too.
  picked.insert(QStringLiteral("is_active"), row.value(QStringLiteral("is_active"), 1));
  co_return sql::insertChecked(db, QStringLiteral("modifiers_master"), picked, QStringLiteral("INSERT OR REPLACE"));
}

QCoro::Task<int> DatabaseHelper::deleteModifier(qint64 id) {
  const QSqlDatabase db = co_await database();
  co_return sql::deleteById(db, QStringLiteral("modifiers_master"), id);
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getTagsMaster() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM tags_master ORDER BY name ASC"));
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getIngredients() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM ingredients ORDER BY name ASC"));
}

QCoro::Task<int> DatabaseHelper::updateIngredient(qint64 id, QVariantMap row) {
  const QSqlDatabase db = co_await database();
  co_return sql::updateById(db, QStringLiteral("ingredients"), id, row);
}

// --- Wallets ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getWallets() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM wallets ORDER BY last_transaction_at DESC, id DESC"));
}

QCoro::Task<void> DatabaseHelper::saveWallets(QList<QVariantMap> wallets) {
  const QSqlDatabase db = co_await database();
  // One transaction for the list: a wallet without a customer_id throws, and none of the wallets
  // before it are kept. Stored wallets that are not in the list stay as they are.
  sql::Transaction tx(db);
  for (const QVariantMap& w : wallets) upsertWallet(db, w);
  tx.commit();
}

// Ids below 1 mean "not given". The wallet id takes precedence, the customer id is used when there
// is none, and with neither the latest transactions of all wallets are returned. Each case is
// limited to 50, newest first, with the id deciding between equal times.
QCoro::Task<QList<QVariantMap>> DatabaseHelper::getWalletTransactions(qint64 customerId, qint64 walletId) {
  const QSqlDatabase db = co_await database();
  const QString order = QStringLiteral(" ORDER BY created_at DESC, id DESC LIMIT 50");
  if (walletId >= 1)
    co_return sql::select(db, QStringLiteral("SELECT * FROM wallet_transactions WHERE wallet_id = ?") + order,
                          {walletId});
  if (customerId >= 1)
    co_return sql::select(db, QStringLiteral("SELECT * FROM wallet_transactions WHERE customer_id = ?") + order,
                          {customerId});
  co_return sql::select(db, QStringLiteral("SELECT * FROM wallet_transactions") + order);
}

// --- Business-data reset ---

QCoro::Task<void> DatabaseHelper::resetBusinessData() {
  const QSqlDatabase db = co_await database();
  sql::Transaction tx(db);
  // Only these six tables are emptied. Settings, wallets, offers and salary slips are not in the
  // list and keep their rows.
  for (const char* table : {"products", "orders", "staff", "customers", "payroll_adjustments", "attendance"})
    sql::run(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
  tx.commit();
}

// --- Whole tables ---

namespace {
// Table names reach the SQL text, so only the file's own tables pass.
bool hasTable(const QSqlDatabase& db, const QString& name) {
  return !sql::select(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
              .isEmpty();
}
}  // namespace

QCoro::Task<QStringList> DatabaseHelper::tableNames() {
  const QSqlDatabase db = co_await database();
  QStringList names;
  for (const QVariantMap& row :
       sql::select(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                      "ORDER BY name")))
    names << row.value(QStringLiteral("name")).toString();
  co_return names;
}

QCoro::Task<QList<QVariantMap>> DatabaseHelper::allRows(QString table) {
  const QSqlDatabase db = co_await database();
  // The check has to come before the name is placed in the statement, since a table name cannot be
  // bound as a value.
  if (!hasTable(db, table)) throw DatabaseError(QStringLiteral("no table ") + table);
  co_return sql::select(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
}

QCoro::Task<void> DatabaseHelper::emptyTables(QStringList tables) {
  const QSqlDatabase db = co_await database();
  // All names are checked before the first delete, so one unknown name leaves every table as it
  // was.
  for (const QString& table : tables)
    if (!hasTable(db, table)) throw DatabaseError(QStringLiteral("no table ") + table);
  // SQLite creates this table itself, once a table with AUTOINCREMENT exists, so it may be missing
  // and is looked up first.
  const bool counters = hasTable(db, QStringLiteral("sqlite_sequence"));
  sql::Transaction tx(db);
  for (const QString& table : tables) {
    sql::run(db, QStringLiteral("DELETE FROM %1").arg(table));
    // Forgets the highest id given out so far, so that an AUTOINCREMENT table starts again at 1
    // and does not go on from the deleted rows.
    if (counters) sql::run(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
  }
  tx.commit();
}

QCoro::Task<void> DatabaseHelper::insertRows(QString table, QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  const QStringList cols = sql::columns(db, table);
  // Either all rows go in or none: an unknown column or a refused insert in a later row also
  // undoes the earlier ones.
  sql::Transaction tx(db);
  for (const QVariantMap& row : rows) {
    sql::requireColumns(cols, table, row);
    sql::insertChecked(db, table, row);
  }
  tx.commit();
}

// --- Offers ---

QCoro::Task<QList<QVariantMap>> DatabaseHelper::getOffers() {
  const QSqlDatabase db = co_await database();
  co_return sql::select(db, QStringLiteral("SELECT * FROM offers"));
}

QCoro::Task<qint64> DatabaseHelper::insertOffer(QVariantMap row) {
  const QSqlDatabase db = co_await database();
  // A null id is taken out so that the database assigns one; an id that has a value is kept.
  if (row.contains(QStringLiteral("id")) && row.value(QStringLiteral("id")).isNull()) row.remove(QStringLiteral("id"));
  co_return sql::insert(db, QStringLiteral("offers"), row);
}

QCoro::Task<int> DatabaseHelper::deleteOffer(qint64 id) {
  const QSqlDatabase db = co_await database();
  co_return sql::deleteById(db, QStringLiteral("offers"), id);
}

// --- Modifiers mirror ---

QCoro::Task<void> DatabaseHelper::replaceModifiersMaster(QList<QVariantMap> rows) {
  const QSqlDatabase db = co_await database();
  const QStringList keep = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                            QStringLiteral("category_id")};
  sql::Transaction tx(db);
  sql::run(db, QStringLiteral("DELETE FROM modifiers_master"));
  for (const QVariantMap& row : rows) {
    QVariantMap picked = pick(row, keep);
    // Missing and null both count as active, so a modifier is switched off only by an explicit
    // value such as 0.
    const QVariant active = row.value(QStringLiteral("is_active"));
    picked.insert(QStringLiteral("is_active"), active.isNull() ? QVariant(1) : active);
    // The table was emptied above, so a replacement can happen only within the list itself, where
    // the later of two rows with the same id stays.
    sql::insertChecked(db, QStringLiteral("modifiers_master"), picked, QStringLiteral("INSERT OR REPLACE"));
  }
  tx.commit();
}

}  // namespace tallimor
