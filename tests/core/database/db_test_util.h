/*
 * Gives a test its own SQL access to a SQLite file and runs the sqlite3 program over it. The
 * constructor registers a Qt connection under name_, the methods fetch it again by that name, and
 * the destructor unregisters it. A failed statement in exec fails the test, while the reading
 * methods turn an error into an empty value.
 */
#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// A second, independent connection to a database file: builds fixtures the
// way an older build left them and reads back what the program wrote.
namespace tallimor::test {

class SideConnection {
 public:
  // Two objects alive together need different names, because addDatabase replaces a connection
  // already registered under the same name.
  explicit SideConnection(const QString& path, const QString& name = QStringLiteral("side")) : name_(name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    // With no busy wait, a lock held by another connection fails the statement at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  }
  ~SideConnection() {
    { QSqlDatabase::database(name_, false).close(); }
    // Qt warns if a QSqlDatabase handle is still in use here, so the one used for closing must
    // already be gone.
    QSqlDatabase::removeDatabase(name_);
  }
  SideConnection(const SideConnection&) = delete;
  SideConnection& operator=(const SideConnection&) = delete;

  void exec(const QString& statement) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": " << q.lastError().text().toStdString();
  }
  void execAll(const QStringList& statements) {
    for (const QString& s : statements) exec(s);
  }
  QVariant scalar(const QString& statement) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (!q.exec(statement) || !q.next()) return {};
    return q.value(0);
  }
  QStringList column(const QString& statement) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    QStringList out;
    if (q.exec(statement))
      while (q.next()) out.append(q.value(0).toString());
    return out;
  }
  QStringList columnsOf(const QString& table) {
    return column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
  }
  QStringList tables() {
    return column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
  }
  // Zero can also mean a failed read, since scalar then gives an invalid QVariant.
  int userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

 private:
  QString name_;
};

// What the real sqlite3 program says about the file.
inline QString sqliteIntegrityCheck(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA integrity_check")});
  if (!p.waitForFinished(30000)) return QStringLiteral("sqlite3 did not finish");
  // Error text is appended, so it spoils an otherwise plain "ok".
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

}  // namespace tallimor::test
