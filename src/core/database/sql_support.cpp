/*
 * Wraps Qt's SQL classes so that a failed statement becomes a DatabaseError instead of a return
 * value to check. Reads and writes by map all pass through one prepare, bind and execute function;
 * values are bound, while table and column names are put into the SQL text. The plain insert and
 * update first compare the map's keys with the table's columns, and the Checked forms leave that
 * comparison to the caller. A separate probe uses file locks to tell whether another process has
 * the database open.
 */
#include "core/database/sql_support.h"

#include "core/database/database_helper.h"

#include <QFile>
#include <QSqlRecord>
#include <fcntl.h>
#include <unistd.h>

namespace tallimor::sql {
namespace {

// Lets a name that is also an SQL keyword be used. A quote inside the name is not doubled, so the
// name must not contain one.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

}  // namespace

bool openByAnotherProcess(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  // A file that is missing or cannot be opened for reading counts as not held.
  if (fd < 0) return false;
  struct flock probe {};
  // Asks about a write lock because that conflicts with shared locks too; a read lock would not
  // notice them. F_GETLK takes no lock itself.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file, lock bytes past its end included
  // The call overwrites l_type with F_UNLCK when nothing stands in the way. Locks of this same
  // process are not reported.
  const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
  QSqlQuery query(db);
  // Rows are not cached, so a result can be read through only once.
  query.setForwardOnly(true);
  if (!query.prepare(statement)) throw DatabaseError(query.lastError());
  for (const QVariant& v : values) query.addBindValue(v);
  if (!query.exec()) throw DatabaseError(query.lastError());
  return query;
}

QList<QVariantMap> rows(QSqlQuery& query) {
  QList<QVariantMap> out;
  while (query.next()) {
    const QSqlRecord rec = query.record();
    QVariantMap row;
    // Two result columns with the same name collapse into one entry, the later one winning; a join
    // needs aliases.
    for (int i = 0; i < rec.count(); ++i) row.insert(rec.fieldName(i), rec.value(i));
    out.append(std::move(row));
  }
  // next() returns false both at the end and on an error, so without this check a broken read
  // would pass for a shorter result.
  if (query.lastError().isValid()) throw DatabaseError(query.lastError());
  return out;
}

QList<QVariantMap> select(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
  QSqlQuery query = run(db, statement, values);
  return rows(query);
}

QStringList columns(const QSqlDatabase& db, const QString& table) {
  QStringList names;
  // The table name is always one of the program's own constants.
  for (const QVariantMap& col : select(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table))))
    names.append(col.value(QStringLiteral("name")).toString());
  return names;
}

QStringList columnsWithoutDefault(const QSqlDatabase& db, const QString& table) {
  QStringList names;
  for (const QVariantMap& col : select(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)))) {
    // pk is the column's place in the primary key, counted from 1, so both columns of
    // bill_pickup_days (1 and 2) are left out.
    if (col.value(QStringLiteral("pk")).toInt() != 0) continue;
    if (!col.value(QStringLiteral("dflt_value")).isNull()) continue;
    names.append(col.value(QStringLiteral("name")).toString());
  }
  return names;
}

void requireColumns(const QStringList& tableColumns, const QString& table, const QVariantMap& row) {
  for (auto it = row.keyBegin(); it != row.keyEnd(); ++it) {
    // The comparison is case-sensitive, stricter than SQLite. A missing table has no columns, so
    // any non-empty row throws.
    if (!tableColumns.contains(*it))
      throw DatabaseError(QStringLiteral("table %1 has no column named %2").arg(table, *it));
  }
}

qint64 insertChecked(const QSqlDatabase& db, const QString& table, const QVariantMap& row, const QString& verb) {
  QStringList names;
  QStringList marks;
  QVariantList values;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    names.append(quoted(it.key()));
    marks.append(QStringLiteral("?"));
    values.append(it.value());
  }
  // SQLite does not accept an empty column list, hence the separate form for an empty map.
  const QString statement =
      names.isEmpty() ? QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(verb, quoted(table))
                      : QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                            .arg(verb, quoted(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
  QSqlQuery query = run(db, statement, values);
  return query.lastInsertId().toLongLong();
}

qint64 insert(const QSqlDatabase& db, const QString& table, const QVariantMap& row, const QString& verb) {
  requireColumns(columns(db, table), table, row);
  return insertChecked(db, table, row, verb);
}

int updateByIdChecked(const QSqlDatabase& db, const QString& table, qint64 id, const QVariantMap& row) {
  // An empty SET list would be a syntax error.
  if (row.isEmpty()) return 0;
  QStringList sets;
  QVariantList values;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    sets.append(quoted(it.key()) + QStringLiteral(" = ?"));
    values.append(it.value());
  }
  // The id goes last because its placeholder follows those of the SET list.
  values.append(id);
  QSqlQuery query =
      run(db, QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(quoted(table), sets.join(QLatin1Char(','))), values);
  return query.numRowsAffected();
}

int updateById(const QSqlDatabase& db, const QString& table, qint64 id, const QVariantMap& row) {
  requireColumns(columns(db, table), table, row);
  return updateByIdChecked(db, table, id, row);
}

int deleteById(const QSqlDatabase& db, const QString& table, qint64 id) {
  QSqlQuery query = run(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quoted(table)), {id});
  return query.numRowsAffected();
}

// If BEGIN throws, the object was never constructed, so no ROLLBACK is sent.
Transaction::Transaction(QSqlDatabase db, const QString& begin) : db_(std::move(db)) { run(db_, begin); }

// Ignores the result of ROLLBACK rather than using run(), whose exception would end the program
// during unwinding.
Transaction::~Transaction() {
  if (!open_) return;
  QSqlQuery query(db_);
  query.exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit() {
  run(db_, QStringLiteral("COMMIT"));
  // Reached only after COMMIT succeeded; if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace tallimor::sql
