/*
 * Checks what opening the database does with the file it finds: none at all, one of an older or
 * newer schema version, random bytes, a stale write-ahead log, a locked file, or an upgrade that
 * fails. Apart from the new-file test, a test first prepares the file through a side connection or
 * as raw bytes, then calls openDatabase(), then reads the result through a second side connection.
 * expectedTables() is the reference for the current schema, and fixtures() supplies the old files
 * that must be brought up to it. The preparation has to come before the opening, because the
 * helper reads the version and the tables from the file on disk.
 */
#include "core/database/database_helper.h"

#include "core/platform/clock.h"
#include "support/app_test.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "core/database/db_test_util.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace tallimor {
namespace {

// Every table of the current version with its columns in the order a new file has them.
const QMap<QString, QStringList>& expectedTables() {
  // Static, so the map is built once and every call returns the same object. The loops below take
  // cbegin() and cend() from separate calls, and with a map returned by value those iterators
  // would belong to two different temporaries. A schema change has to be entered here and in the
  // tests' version number 29; the column order counts as well, because the new-file test compares
  // it unsorted.
  static const QMap<QString, QStringList> t = {
      {"products", {"id", "sku", "name", "category_id", "price", "image_url", "prep_time_minutes", "is_active", "item_offer"}},
      {"orders", {"id", "order_number", "customer_name", "customer_phone", "delivery_time", "status", "total", "sync_status"}},
      {"staff", {"id", "name", "phone", "role", "is_active", "has_access", "has_attendance", "email", "salary_type",
                 "salary_amount", "shift_hours", "joining_date", "allow_self_attendance", "permissions", "country_code",
                 "salary_components_json", "payroll_calendar_setting"}},
      {"receipt_settings",
       {"id", "businessName", "phoneNumber", "showPhone", "address", "showAddress", "gstin", "showGst", "website",
        "showWebsite", "receiptTitle", "showLogo", "showListPrice", "showRate", "showSavings", "chefPhoneNumber",
        "showCashier", "showCustomerSign", "showCustomerPhone", "showCustomerAddress", "thankYouNote", "useAppLanguage",
        "showItemCount", "showChangeAmount", "showPaymentDetails", "orderBy", "smsTemplate", "shareApp",
        "printKotWithReceipt", "showLoyaltyPoints", "showDecimal", "logoBase64"}},
      {"business_settings",
       {"id", "receiptIdPrefix", "taxSettings", "discountSettings", "roundOff", "tableManagement", "inventoryHealthScore",
        "paymentModeSettings", "deliveryFeeSettings", "packingFeeSettings", "serviceFeeSettings", "othersFeeSettings"}},
      {"general_settings", {"id", "dateFormat"}},
      {"customers", {"id", "mobile_number", "full_name", "email_address", "gender", "date_of_birth", "anniversary",
                     "gstin", "address", "notes", "id_no", "rfid_qr_code", "location_url", "created_at", "order_count",
                     "loyalty_points", "total_spent"}},
      {"payroll_country_rules", {"id", "country_code", "currency_code", "rules_json"}},
      {"attendance", {"id", "staff_id", "date", "status", "undertime_hours", "overtime_hours", "notes"}},
      {"salary_slips", {"id", "staff_id", "staff_name", "month", "date", "base_salary", "additions", "deductions", "net_salary"}},
      {"payroll_adjustments", {"id", "staff_id", "date", "type", "amount", "title", "notes"}},
      {"offers", {"id", "title", "offer_type", "discount_value", "is_percentage", "start_time", "end_time",
                  "buy_quantity", "get_quantity", "min_order_value", "is_active"}},
      {"ingredients", {"id", "name", "unit", "cost_per_unit", "stock", "min_stock", "is_active"}},
      {"modifiers_master", {"id", "name", "price", "category_id", "is_active"}},
      {"tags_master", {"id", "name", "color", "is_active"}},
      {"raw_materials", {"id", "name", "supplier", "quantity_required", "unit", "status", "notes"}},
      {"wallets", {"id", "customer_id", "id_no", "customer_name", "customer_phone", "available_balance",
                   "total_recharged", "total_spent", "last_transaction_at", "last_transaction_amount",
                   "last_transaction_type", "last_bill_number"}},
      {"wallet_transactions", {"id", "wallet_id", "customer_id", "type", "amount", "balance_before", "balance_after",
                               "payment_mode", "bill_number", "order_id", "authorized_by", "notes", "created_at"}},
      {"bill_history", {"id", "day", "number", "created", "digest", "bill"}},
      {"bill_pickup_days", {"id", "day"}},
  };
  return t;
}

// Takes its list by value, so sorting works on a copy and the order kept in expectedTables() is
// not disturbed.
QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

// Tables as older builds left them (before later steps added columns).
const QString kOldProducts = QStringLiteral(
    "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, sku TEXT NOT NULL, name TEXT NOT NULL, "
    "category_id INTEGER NOT NULL, price REAL NOT NULL, image_url TEXT, prep_time_minutes INTEGER NOT NULL, "
    "is_active BOOLEAN NOT NULL)");
// The old products table with item_offer already in place, used by the version 20 and 26 entries
// of fixtures(). Adding a column that exists is an error in SQLite, so an upgrade starting from
// this table must not add it again.
const QString kProductsV17 = QStringLiteral(
    "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, sku TEXT NOT NULL, name TEXT NOT NULL, "
    "category_id INTEGER NOT NULL, price REAL NOT NULL, image_url TEXT, prep_time_minutes INTEGER NOT NULL, "
    "is_active BOOLEAN NOT NULL, item_offer REAL DEFAULT 0.0)");
// These columns are already the ones expectedTables() lists for orders, so an upgrade has nothing
// to add here and only has to keep the rows.
const QString kOldOrders = QStringLiteral(
    "CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, order_number TEXT NOT NULL, customer_name TEXT NOT "
    "NULL, customer_phone TEXT NOT NULL, delivery_time TEXT NOT NULL, status TEXT NOT NULL, total REAL NOT NULL, "
    "sync_status TEXT NOT NULL)");
// Gives a value to each column except id, since the others are all NOT NULL. Later checks rely on
// two of them: 'A-1' shows that the row survived, and 'Pending' shows that the change made under
// the lock was undone.
const QString kOrderRow = QStringLiteral(
    "INSERT INTO orders (order_number, customer_name, customer_phone, delivery_time, status, total, sync_status) "
    "VALUES ('A-1', 'Asha', '555', '2023-01-01', 'Pending', 12.5, 'synced')");

// One old file to upgrade: the statements build its tables and rows, and version is then written
// as its user_version. The name is used to tell which entry a failed check belongs to.
struct Fixture {
  const char* name;
  int version;
  // Run in the order given, so a table has to stand before the rows inserted into it.
  QStringList statements;
  // A row written by the old build that must survive the upgrade.
  QString survivorQuery;
  // Compared as text whatever the column's type, so a REAL balance of 80.5 is written here as
  // "80.5".
  QString survivorValue;
};

// The entries hold only some of the tables their upgrade ends with, so the upgrade has to create
// whole tables as well as add columns. Version 26, for example, comes without staff or customers.
// Version 0 is also what SQLite reports for a brand new file, so that entry shows that a table
// found there keeps its rows.
std::vector<Fixture> fixtures() {
  // Worked case for version 28: bill 7 has five lines. Cake and Candles both fall on 2026-03-09
  // and give one row, Tart gives 2026-03-11, Bun has "soon" and Tea has no date, so neither adds a
  // row. Bill 8 has null for its lines and bill 9 has text that breaks off inside the inner JSON,
  // so both give nothing. That leaves exactly "7 2026-03-09, 7 2026-03-11".
  return {
      {"version 0 left with an old customers table", 0,
       {"CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, mobile_number TEXT, full_name TEXT, "
        "order_count INTEGER DEFAULT 0)",
        "INSERT INTO customers (mobile_number, full_name) VALUES ('9000', 'Ravi')"},
       "SELECT full_name FROM customers",
       "Ravi"},
      {"version 1 with products and orders", 1, {kOldProducts, kOldOrders, kOrderRow}, "SELECT order_number FROM orders",
       "A-1"},
      {"version 6 whose staff already has email", 6,
       {kOldProducts, kOldOrders,
        "CREATE TABLE staff (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, role TEXT, "
        "is_active INTEGER NOT NULL DEFAULT 1, has_access INTEGER DEFAULT 0, has_attendance INTEGER DEFAULT 1, email TEXT)",
        "INSERT INTO staff (name, email) VALUES ('Meera', 'm@example.com')",
        "CREATE TABLE receipt_settings (id INTEGER PRIMARY KEY, businessName TEXT, phoneNumber TEXT, showPhone INTEGER, "
        "address TEXT, showAddress INTEGER, gstin TEXT, showGst INTEGER, website TEXT, showWebsite INTEGER, "
        "receiptTitle TEXT, showLogo INTEGER, showListPrice INTEGER, showRate INTEGER, showSavings INTEGER, "
        "showCashier INTEGER, showCustomerSign INTEGER DEFAULT 1, showCustomerPhone INTEGER, showCustomerAddress INTEGER, "
        "thankYouNote TEXT, useAppLanguage INTEGER, showItemCount INTEGER, showChangeAmount INTEGER, "
        "showPaymentDetails INTEGER, orderBy TEXT, smsTemplate TEXT, shareApp TEXT)",
        "CREATE TABLE business_settings (id INTEGER PRIMARY KEY, receiptIdPrefix TEXT, taxSettings TEXT, "
        "discountSettings TEXT, roundOff INTEGER, tableManagement INTEGER, inventoryHealthScore INTEGER, "
        "paymentModeSettings TEXT, deliveryFeeSettings TEXT, packingFeeSettings TEXT, serviceFeeSettings TEXT, "
        "othersFeeSettings TEXT)",
        "CREATE TABLE general_settings (id INTEGER PRIMARY KEY, dateFormat TEXT)",
        "CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, mobile_number TEXT, full_name TEXT, "
        "created_at TEXT, order_count INTEGER DEFAULT 0)",
        "CREATE TABLE attendance (id INTEGER PRIMARY KEY AUTOINCREMENT, staff_id INTEGER NOT NULL, date TEXT NOT NULL, "
        "status TEXT, undertime_hours REAL DEFAULT 0, overtime_hours REAL DEFAULT 0, notes TEXT)"},
       "SELECT email FROM staff",
       "m@example.com"},
      {"version 20 with some customer columns already there", 20,
       {kProductsV17, kOldOrders,
        "CREATE TABLE staff (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, role TEXT, "
        "is_active INTEGER NOT NULL DEFAULT 1, has_access INTEGER DEFAULT 0, has_attendance INTEGER DEFAULT 1, "
        "email TEXT, salary_type TEXT, salary_amount REAL, shift_hours REAL, joining_date TEXT, "
        "allow_self_attendance INTEGER DEFAULT 0, permissions TEXT)",
        "CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, mobile_number TEXT, full_name TEXT, "
        "email_address TEXT, created_at TEXT, order_count INTEGER DEFAULT 0, loyalty_points INTEGER DEFAULT 0, "
        "total_spent REAL DEFAULT 0)",
        "INSERT INTO customers (mobile_number, full_name, email_address) VALUES ('9111', 'Lina', 'l@example.com')",
        "CREATE TABLE general_settings (id INTEGER PRIMARY KEY, dateFormat TEXT)",
        "INSERT INTO general_settings (id, dateFormat) VALUES (1, 'dd/MM/yyyy')"},
       "SELECT email_address FROM customers",
       "l@example.com"},
      {"version 26 without offers", 26,
       {kProductsV17, kOldOrders, kOrderRow,
        "CREATE TABLE wallets (id INTEGER PRIMARY KEY AUTOINCREMENT, customer_id INTEGER NOT NULL UNIQUE, id_no TEXT "
        "NOT NULL, customer_name TEXT, customer_phone TEXT, available_balance REAL DEFAULT 0.00, total_recharged REAL "
        "DEFAULT 0.00, total_spent REAL DEFAULT 0.00, last_transaction_at TEXT, last_transaction_amount REAL, "
        "last_transaction_type TEXT, last_bill_number TEXT)",
        "INSERT INTO wallets (customer_id, id_no, available_balance) VALUES (4, 'W-4', 80.5)"},
       "SELECT available_balance FROM wallets",
       "80.5"},
      // Bills kept before their pick-up days were: each day a line names,
      // however written, once; no day from a line without a valid date or
      // from lines that do not read.
      {"version 28 with kept advance bills", 28,
       {"CREATE TABLE bill_history (id INTEGER PRIMARY KEY, day TEXT NOT NULL, number TEXT, created TEXT, "
        "digest INTEGER NOT NULL, bill TEXT NOT NULL)",
        R"(INSERT INTO bill_history VALUES (7, '2026-03-07', 'B-7', '', 1, '{"id":7,"items_json":"[)"
        R"({\"name\":\"Cake\",\"pickupDate\":\"2026-03-09T10:00:00.000Z\"},)"
        R"({\"name\":\"Candles\",\"pickupDate\":\"2026-03-09 18:00:00\"},)"
        R"({\"name\":\"Tart\",\"pickupDate\":\"2026-03-11\"},)"
        R"({\"name\":\"Bun\",\"pickupDate\":\"soon\"},{\"name\":\"Tea\"}]"}'))",
        R"(INSERT INTO bill_history VALUES (8, '2026-03-07', 'B-8', '', 1, '{"id":8,"items_json":null}'))",
        R"(INSERT INTO bill_history VALUES (9, '2026-03-07', 'B-9', '', 1, '{"id":9,"items_json":"[{\"pickupDate"}'))"},
       "SELECT group_concat(id || ' ' || day, ', ') FROM (SELECT id, day FROM bill_pickup_days ORDER BY id, day)",
       "7 2026-03-09, 7 2026-03-11"},
  };
}

// Works on one database path inside the test's data directory. A test calls buildFixture() or
// writes bytes to dbPath() first, and openDatabase() after that.
class DatabaseOpeningTest : public test::AppTest {
 protected:
  // Must be the name the helper itself opens, or the prepared files would be ignored and a new
  // database would appear beside them.
  QString dbPath() const { return dataPath(QStringLiteral("dolvane.db")); }

  void buildFixture(int version, const QStringList& statements) {
    test::SideConnection side(dbPath(), QStringLiteral("fixture"));
    side.execAll(statements);
    side.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
  }

  // Waits for the opening to finish and drops the connection it yields. An exception from the task
  // passes through to the caller, which the lock and failed-upgrade tests depend on.
  void openDatabase() { (void)test::runTask(DatabaseHelper::instance().database()); }

  // The trailing star also catches the copies that end in -wal or -shm. An empty list therefore
  // means that neither the database nor a file beside it was set aside.
  QStringList corruptCopies() const {
    return QDir(dataDir()).entryList({QStringLiteral("dolvane.db.corrupt_*")}, QDir::Files, QDir::Name);
  }
};

// Here the columns are compared in their exact order, unlike in the upgrade test, because a new
// file is created with complete tables.
TEST_F(DatabaseOpeningTest, NewFileGetsEveryTableWithItsColumnsInWalMode) {
  openDatabase();
  // Checked before the side connection is made: SQLite by default creates a file that is not
  // there, which would hide that the helper had written none.
  ASSERT_TRUE(QFile::exists(dbPath()));
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 29);
  // Whole lists are compared, so a table too many fails just as a table too few does.
  EXPECT_EQ(side.tables(), sorted(expectedTables().keys()));
  for (auto it = expectedTables().cbegin(); it != expectedTables().cend(); ++it)
    EXPECT_EQ(side.columnsOf(it.key()), it.value()) << it.key().toStdString();
  // WAL mode is recorded in the file itself, so a different connection can see that the helper
  // switched it on.
  EXPECT_EQ(side.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
  EXPECT_EQ(test::sqliteIntegrityCheck(dbPath()), QStringLiteral("ok"));
}

// Takes the entries of fixtures() one after the other through the same path, so each round has to
// clear away what the round before left.
TEST_F(DatabaseOpeningTest, OldFilesReachTheCurrentVersionWithEveryTableAndColumnAndKeepTheirRows) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    DatabaseHelper::resetForTests();
    // The log and its index go together with the main file. A log left from the last round could
    // otherwise be taken as belonging to the new file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) QFile::remove(dbPath() + suffix);
    buildFixture(f.version, f.statements);

    openDatabase();
    // The helper is reset before the checks, so they judge what reached the disk and not what its
    // open connection still holds.
    DatabaseHelper::resetForTests();

    test::SideConnection side(dbPath());
    EXPECT_EQ(side.userVersion(), 29);
    EXPECT_EQ(side.tables(), sorted(expectedTables().keys()));
    // Sorted on both sides because ALTER TABLE adds a column at the end. The version 6
    // receipt_settings lacks chefPhoneNumber, which a new file has between showSavings and
    // showCashier; after an upgrade it may stand last and still be right.
    for (auto it = expectedTables().cbegin(); it != expectedTables().cend(); ++it)
      EXPECT_EQ(sorted(side.columnsOf(it.key())), sorted(it.value())) << it.key().toStdString();
    EXPECT_EQ(side.scalar(f.survivorQuery).toString(), f.survivorValue);
    // An old version must not be mistaken for damage, so no copy may have been set aside on the
    // way.
    EXPECT_TRUE(corruptCopies().isEmpty());
  }
}

// The fixture has no customers table, so the upgrade creates it in an early form and extends it.
// The table ends with 17 columns and mid(14) leaves the last three. In a new file the same three
// stand at positions 10 to 12, so code must find customer columns by name and not by position.
TEST_F(DatabaseOpeningTest, UpgradedCustomersGetTheirNewColumnsAtTheEnd) {
  buildFixture(1, {kOldProducts, kOldOrders});
  openDatabase();
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.columnsOf(QStringLiteral("customers")).mid(14),
            (QStringList{"id_no", "rfid_qr_code", "location_url"}));
  EXPECT_EQ(side.scalar(QStringLiteral("SELECT COUNT(*) FROM offers")).toInt(), 0);
}

TEST_F(DatabaseOpeningTest, FileOfANewerBuildIsOpenedAsItIs) {
  // The number has to stay above the current version, 29. Once the schema reaches 30, this fixture
  // would no longer stand for a newer build.
  buildFixture(30, {QStringLiteral("CREATE TABLE future_things (id INTEGER PRIMARY KEY, what TEXT)")});
  openDatabase();
  DatabaseHelper::resetForTests();
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 30);
  EXPECT_EQ(side.tables(), QStringList{QStringLiteral("future_things")});
}

TEST_F(DatabaseOpeningTest, FileOfRandomBytesIsCopiedAsideWithItsIndexAndReplacedByAFreshDatabase) {
  // Set before the opening because the name of the copy ends in the clock's time in milliseconds;
  // with a fixed clock the test can predict it.
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime::fromMSecsSinceEpoch(1733000000000)));
  QByteArray junk(64 * 1024, '\0');
  for (char& c : junk) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  // Random bytes could by chance form a valid start. A SQLite file begins with a 16-byte
  // signature, and this text is exactly 16 bytes long, so it rules that out and leaves the size at
  // 65536.
  junk.replace(0, 16, "not a database!!");
  writeBytes(dbPath(), junk);
  const QByteArray index = QByteArray("stale index ").repeated(3000);
  writeBytes(dbPath() + QStringLiteral("-shm"), index);
  test::LogCapture log;

  openDatabase();

  const QString aside = dbPath() + QStringLiteral(".corrupt_1733000000000");
  EXPECT_EQ(readBytes(aside), junk);
  EXPECT_EQ(readBytes(aside + QStringLiteral("-shm")), index);
  // indexOf() with a regular expression has to match the whole line, hence the wildcard for the
  // error text in brackets. It returns -1 when no line matches; once first is known to be at least
  // 0, the check that second is greater also proves that the second line was logged.
  const int first = log.lines().indexOf(QRegularExpression(QStringLiteral(
      "Database open failed \\(.*\\), attempting safe WAL rollback\\.\\.\\.")));
  const int second =
      log.lines().indexOf(QRegularExpression(QStringLiteral("WAL recovery failed \\(.*\\)\\. Moving corrupt DB\\.\\.\\.")));
  ASSERT_GE(first, 0);
  EXPECT_GT(second, first);

  // Asked without a reset in between, which shows that the same helper goes on working with the
  // replacement file.
  const auto rows = test::runTask(DatabaseHelper::instance().getCustomers());
  EXPECT_TRUE(rows.isEmpty());
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 29);
}

// A write-ahead log whose last commit broke the schema keeps the file from
// opening; without the log the file itself is sound. The log is copied aside
// before it is deleted, and the file keeps its rows instead of being replaced.
TEST_F(DatabaseOpeningTest, StaleWriteAheadLogIsSetAsideAndTheFileUnderItOpens) {
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime::fromMSecsSinceEpoch(1733000000000)));
  // Built under another name and then copied. When the last connection to a database closes,
  // SQLite normally moves the log into the file and deletes it, so a log made directly at dbPath()
  // would be gone before the test began.
  const QString source = dataPath(QStringLiteral("source.db"));
  QByteArray staleLog;
  {
    test::SideConnection side(source, QStringLiteral("source"));
    // The order matters. Automatic checkpoints are off, so commits stay in the log until the
    // TRUNCATE checkpoint moves the sound tables, the row and version 26 into the main file and
    // empties the log. The schema edit after it is then the log's only content. Its SQL lacks the
    // closing bracket, so the schema cannot be parsed as long as the log is applied.
    side.execAll({QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA wal_autocheckpoint = 0"),
                  kOldProducts, kOldOrders, kOrderRow, QStringLiteral("CREATE TABLE scratch (x)"),
                  QStringLiteral("PRAGMA user_version = 26"), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"),
                  QStringLiteral("PRAGMA writable_schema = ON"),
                  QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE scratch (x' WHERE name = 'scratch'")});
    // Taken while the connection is open, so the log is still there.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
      writeBytes(dbPath() + suffix, readBytes(source + suffix));
    staleLog = readBytes(source + QStringLiteral("-wal"));
  }
  // With an empty log the file would simply open and the recovery would not be tested at all.
  ASSERT_FALSE(staleLog.isEmpty());
  test::LogCapture log;

  openDatabase();

  EXPECT_EQ(log.count(QStringLiteral("attempting safe WAL rollback")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Moving corrupt DB")), 0);
  // Compared with == inside EXPECT_TRUE, so a mismatch does not print two binary logs into the
  // test output.
  EXPECT_TRUE(readBytes(dbPath() + QStringLiteral(".corrupt_1733000000000-wal")) == staleLog);
  DatabaseHelper::resetForTests();
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 29);
  EXPECT_EQ(side.scalar(QStringLiteral("SELECT order_number FROM orders")).toString(), QStringLiteral("A-1"));
}

// A lock held by another program is no damage: the file is left alone and
// the next call, once the lock is gone, opens and upgrades it.
TEST_F(DatabaseOpeningTest, LockedFileIsNeitherMovedAsideNorChangedAndOpensOnceFree) {
  buildFixture(26, {kOldProducts, kOldOrders, kOrderRow});
  const QByteArray before = readBytes(dbPath());
  // A short wait, set before the first attempt, so that the expected failure comes quickly.
  DatabaseHelper::setBusyTimeoutForTests(50);
  {
    test::SideConnection holder(dbPath(), QStringLiteral("holder"));
    // In SQLite's default journal mode an exclusive transaction shuts out readers as well as
    // writers, so the helper cannot even read the version.
    holder.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    // Left uncommitted on purpose. The row must read 'Pending' again at the end, so a 'Done' there
    // would mean the rolled-back change had got through.
    holder.exec(QStringLiteral("UPDATE orders SET status = 'Done'"));

    // Written as try and catch because the error code has to be checked too: only a busy error
    // shows that the lock was the cause.
    try {
      openDatabase();
      ADD_FAILURE() << "a locked file opened";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.sqliteCode(), 5) << e.what();  // SQLITE_BUSY
    }
    EXPECT_TRUE(corruptCopies().isEmpty());
    holder.exec(QStringLiteral("ROLLBACK"));
  }
  // Switching a file to WAL mode rewrites bytes in its header, so equal bytes also show that the
  // refused opening did not get as far as that.
  EXPECT_EQ(readBytes(dbPath()), before);

  // Called on the same helper without a reset: a failed opening must not be remembered as the
  // final result.
  openDatabase();
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 29);
  EXPECT_EQ(side.scalar(QStringLiteral("SELECT status FROM orders")).toString(), QStringLiteral("Pending"));
}

// An upgrade that fails for a reason other than damage rolls back and leaves
// the file at its old version, with its rows, for the next attempt.
TEST_F(DatabaseOpeningTest, FailedUpgradeLeavesTheFileAsItWas) {
  buildFixture(20, {kOldProducts, kOldOrders, kOrderRow,
                    // A view where a table is expected cannot take the attendance index.
                    QStringLiteral("CREATE VIEW attendance AS SELECT 1 AS staff_id, '2024-01-01' AS date")});
  test::LogCapture log;
  EXPECT_THROW(openDatabase(), DatabaseError);

  EXPECT_TRUE(corruptCopies().isEmpty());
  // The recovery for damaged files must not start here, since it would set files aside over an
  // error that has nothing to do with damage.
  EXPECT_EQ(log.count(QStringLiteral("attempting safe WAL rollback")), 0);
  test::SideConnection side(dbPath());
  EXPECT_EQ(side.userVersion(), 20);
  // wallets belongs to the current schema but not to this fixture, so finding it would mean that
  // part of the upgrade had been kept.
  EXPECT_FALSE(side.tables().contains(QStringLiteral("wallets")));
  EXPECT_EQ(side.scalar(QStringLiteral("SELECT order_number FROM orders")).toString(), QStringLiteral("A-1"));
}

}  // namespace
}  // namespace tallimor
