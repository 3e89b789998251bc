#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tallimor {

class NotificationService;
class PreferencesStore;

// A failure of the local database, carrying the driver's error. The record
// operations throw it unchanged to their callers.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const QSqlError& error);
  explicit DatabaseError(const QString& message);

  const QSqlError& sqlError() const { return error_; }
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...), or -1
  // when the failure did not come from the driver.
  int sqliteCode() const;

 private:
  QSqlError error_;
};

// The local SQLite database "dolvane.db" in the application-support folder:
// one process-wide connection, opened on first use and kept for the rest of the
// run, and the record operations on its tables. Rows pass in and out as maps
// from column name to value (booleans as 0/1); every value is a bound parameter
// and every column name is checked against the table before it reaches SQL.
//
// Every operation first awaits `database()`; a driver error is thrown as
// DatabaseError. All calls come from the user-interface thread.
class DatabaseHelper : public QObject {
  Q_OBJECT
 public:
  static DatabaseHelper& instance();

  // The open connection. The first call opens (and if needed creates or
  // upgrades) the file. Throws DatabaseError when the file cannot be opened.
  QCoro::Task<QSqlDatabase> database();

  // The services the record operations use: the preferences (the salary-slip
  // upload queue) and local notifications (birthday reminders). Start-up
  // hands them over once the preferences are open.
  void provide(std::shared_ptr<PreferencesStore> preferences, NotificationService& notifications);

  // Closes the shared connection so that the next `database()` opens the file
  // of the current application-support folder afresh. Only tests use it: the
  // program never closes the connection.
  static void resetForTests();
  // Shortens the wait on a locked file so that lock tests do not wait ten
  // seconds; resetForTests restores the normal wait.
  static void setBusyTimeoutForTests(int milliseconds);

  // --- Settings rows (one row, id 1) ---
  QCoro::Task<std::optional<QVariantMap>> getBusinessSettings();
  QCoro::Task<std::optional<QVariantMap>> getGeneralSettings();
  QCoro::Task<std::optional<QVariantMap>> getReceiptSettings();
  // Update row 1 with the map's columns, or insert it. The map must name only
  // columns of the table, and a first insert must give every column that has
  // no default, so that a row is never stored with switches left NULL.
  QCoro::Task<void> saveBusinessSettings(QVariantMap row);
  QCoro::Task<void> saveGeneralSettings(QVariantMap row);
  QCoro::Task<void> saveReceiptSettings(QVariantMap row);

  // --- Customers ---
  QCoro::Task<QList<QVariantMap>> getCustomers();  // newest created_at first
  QCoro::Task<qint64> insertCustomer(QVariantMap row);
  // The lowest id of the table, 0 when none is below it: a row made here
  // takes one below it.
  QCoro::Task<qint64> lowestCustomerId();
  QCoro::Task<int> updateCustomer(qint64 id, QVariantMap row);
  QCoro::Task<int> deleteCustomer(qint64 id);
  // Replaces every row in one transaction; a failure keeps the old rows.
  QCoro::Task<void> replaceAllCustomers(QList<QVariantMap> rows);
  // The newest row (by created_at, then id) whose mobile_number is `phone`.
  QCoro::Task<std::optional<QVariantMap>> getCustomerByPhone(QString phone);
  // Makes the table the back end's list in one transaction, keeping what only
  // this counter knows: loyalty_points, total_spent, order_count and
  // anniversary carry over from the row of the same id, else of the same
  // phone (a row made here with that phone adds its own into it); rows made
  // here (negative ids) that the list does not hold by phone stay. A list
  // holding one id twice is refused whole and the table keeps its rows.
  QCoro::Task<void> mirrorCustomers(QList<QVariantMap> rows);
  // Gives a row made here the id the back end answered; when a row of that id
  // exists already, the counters of the local row are added to it.
  QCoro::Task<void> adoptCustomerId(qint64 localId, qint64 backendId);

  // --- Staff ---
  QCoro::Task<QList<QVariantMap>> getStaffList();  // by name
  // Replaces every row in one transaction; a failure keeps the old rows.
  QCoro::Task<void> syncStaffList(QList<QVariantMap> rows);
  // Inserts the row with is_active set to 1; returns the new id.
  QCoro::Task<qint64> insertStaff(QVariantMap row);
  // Inserts a member made here while the back end was out of reach under the
  // next negative id: the back end's ids are positive, and two such members
  // made before the next mirror must not share one id. Returns that id.
  QCoro::Task<qint64> insertOfflineStaff(QVariantMap row);
  QCoro::Task<int> deleteStaff(qint64 id);
  // The row's columns named in `row` take its values; answers the rows changed.
  QCoro::Task<int> updateStaff(qint64 id, QVariantMap row);
  // A member made offline, once the back end gave him its own id: his staff
  // row, attendance, adjustments and slips move from `localId` to
  // `backendId` in one transaction.
  QCoro::Task<void> moveStaffId(qint64 localId, qint64 backendId);
  // A member made offline and removed before the back end heard of him: his
  // staff row, attendance, adjustments and slips go, in one transaction.
  QCoro::Task<void> removeStaffEverywhere(qint64 id);

  // --- Attendance ---
  QCoro::Task<QList<QVariantMap>> getAttendanceForDate(QString date);
  QCoro::Task<QList<QVariantMap>> getAttendanceForStaff(qint64 staffId);  // newest date first
  // Updates the row of the same staff_id and date, or inserts one.
  QCoro::Task<void> upsertAttendance(QVariantMap row);
  // The same for a whole list (a pull of the attendance history) in one
  // transaction; a failure keeps the rows as they were.
  QCoro::Task<void> upsertAttendanceList(QList<QVariantMap> rows);
  // Removes the member's row of that day, if any.
  QCoro::Task<void> removeAttendance(qint64 staffId, QString date);

  // --- Payroll ---
  QCoro::Task<std::optional<QVariantMap>> getPayrollCountryRule(QString countryCode);
  // Adjustments of a staff member whose date begins with `monthPrefix` ("2024-05").
  QCoro::Task<QList<QVariantMap>> getPayrollAdjustments(qint64 staffId, QString monthPrefix);
  QCoro::Task<void> savePayrollAdjustment(QVariantMap row);
  QCoro::Task<void> clearPayrollAdjustments(qint64 staffId, QString monthPrefix);
  // Queues the slip under "pending_salary_slips", then updates the slip of the
  // same staff_id and month or inserts it; returns the row id.
  QCoro::Task<qint64> insertSalarySlip(QVariantMap row);
  // A slip is queued before its row is written: one whose row a stop (or a
  // failed write) cut off gets it here from the queue, so that the till shows
  // every slip it sends. A slip the table holds already is left as it is.
  QCoro::Task<void> restoreQueuedSalarySlips();
  QCoro::Task<QList<QVariantMap>> getSalarySlipsByMonth(QString month);  // newest id first
  QCoro::Task<void> deleteSalarySlip(qint64 id);

  // --- Raw materials ---
  QCoro::Task<QList<QVariantMap>> getRawMaterials();  // by id
  QCoro::Task<qint64> insertRawMaterial(QVariantMap row);  // replaces a row of the same id
  QCoro::Task<int> updateRawMaterial(qint64 id, QVariantMap row);
  QCoro::Task<int> deleteRawMaterial(qint64 id);
  // Makes the table hold exactly these rows in one transaction (a row with an
  // id keeps it; a later row of the same id replaces an earlier one). A row
  // the table refuses leaves every row as it was, and the error is thrown.
  QCoro::Task<void> replaceRawMaterials(QList<QVariantMap> rows);

  // --- Modifiers, tags, ingredients ---
  QCoro::Task<QList<QVariantMap>> getModifiersMaster();  // by name
  QCoro::Task<qint64> insertModifier(QVariantMap row);   // replaces a row of the same id
  QCoro::Task<int> deleteModifier(qint64 id);
  QCoro::Task<QList<QVariantMap>> getTagsMaster();   // by name
  QCoro::Task<QList<QVariantMap>> getIngredients();  // by name
  QCoro::Task<int> updateIngredient(qint64 id, QVariantMap row);

  // --- Wallets ---
  QCoro::Task<QList<QVariantMap>> getWallets();  // newest last_transaction_at first, then id
  // Upserts one row per wallet map in one transaction; columns the map does
  // not carry keep their stored values.
  QCoro::Task<void> saveWallets(QList<QVariantMap> wallets);
  // At most 50 movements, newest first: of the wallet when walletId >= 1, else
  // of the customer when customerId >= 1, else of every wallet.
  QCoro::Task<QList<QVariantMap>> getWalletTransactions(qint64 customerId, qint64 walletId);

  // --- Business-data reset ---
  // Empties products, orders, staff, customers, payroll_adjustments and
  // attendance in one transaction.
  QCoro::Task<void> resetBusinessData();

  // --- Whole tables (an account leaving this till) ---
  // The names of the file's own tables (SQLite's internal ones left out).
  QCoro::Task<QStringList> tableNames();
  // The rows of one table, as stored.
  QCoro::Task<QList<QVariantMap>> allRows(QString table);
  // Empties the tables in one transaction, their id counters with them, so
  // the next rows number from 1 again. A name the file does not have fails.
  QCoro::Task<void> emptyTables(QStringList tables);
  // Puts rows back into a table (their columns must be the table's).
  QCoro::Task<void> insertRows(QString table, QList<QVariantMap> rows);

  // --- Offers (table order) ---
  QCoro::Task<QList<QVariantMap>> getOffers();
  // Inserts the row (an absent id lets the table assign one); returns the id.
  QCoro::Task<qint64> insertOffer(QVariantMap row);
  QCoro::Task<int> deleteOffer(qint64 id);

  // --- Modifiers mirror ---
  // Makes the modifiers table hold exactly these rows (their id, name, price,
  // category_id and is_active, 1 when absent) in one transaction: a row the
  // table refuses leaves the table as it was, and the error is thrown.
  QCoro::Task<void> replaceModifiersMaster(QList<QVariantMap> rows);

 private:
  DatabaseHelper() = default;
  QSqlDatabase _initDB();

  QSqlDatabase connection_;
  bool open_ = false;
  std::shared_ptr<PreferencesStore> preferences_;
  NotificationService* notifications_ = nullptr;
};

}  // namespace tallimor
