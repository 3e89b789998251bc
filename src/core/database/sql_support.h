#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Small building blocks shared by the schema steps and the record operations.
// Every failure throws DatabaseError with the driver's error.
namespace tallimor::sql {

// True when another process holds the SQLite file at `path` open: every open
// connection keeps a shared lock on it. Such a file's log and index are that
// process's, never ours to remove. Call it only while this process has no
// connection to the file: closing the probe's descriptor would drop the
// process's own locks on it.
bool openByAnotherProcess(const QString& path);

// Prepares `statement`, binds `values` in order and runs it.
QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// Every row of a query as a map from column name to value.
QList<QVariantMap> rows(QSqlQuery& query);
QList<QVariantMap> select(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// The column names of `table`, in stored order (empty when it does not exist).
QStringList columns(const QSqlDatabase& db, const QString& table);
// The columns that have neither a default nor are the primary key: a new row
// that leaves them out stores NULL in them.
QStringList columnsWithoutDefault(const QSqlDatabase& db, const QString& table);

// Throws unless every key of `row` names a column of `table`: column names
// reach the SQL text, so only the table's own names are let through.
void requireColumns(const QStringList& tableColumns, const QString& table, const QVariantMap& row);

// INSERT of the map's columns; `verb` is "INSERT" or "INSERT OR REPLACE".
// Returns the new row id.
qint64 insert(const QSqlDatabase& db, const QString& table, const QVariantMap& row,
              const QString& verb = QStringLiteral("INSERT"));
// Inserts with the column names already checked against the table.
qint64 insertChecked(const QSqlDatabase& db, const QString& table, const QVariantMap& row,
                     const QString& verb = QStringLiteral("INSERT"));
// UPDATE of the map's columns on the row with that id; returns rows changed.
int updateById(const QSqlDatabase& db, const QString& table, qint64 id, const QVariantMap& row);
int updateByIdChecked(const QSqlDatabase& db, const QString& table, qint64 id, const QVariantMap& row);
int deleteById(const QSqlDatabase& db, const QString& table, qint64 id);

// Runs the statements between BEGIN and COMMIT; when the body throws, rolls
// back so the tables keep what they held, and rethrows.
class Transaction {
 public:
  explicit Transaction(QSqlDatabase db, const QString& begin = QStringLiteral("BEGIN IMMEDIATE"));
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  QSqlDatabase db_;
  bool open_ = true;
};

}  // namespace tallimor::sql
