/*
 * Holds the table definitions of the SQLite file as SQL text and runs them, either to set up a new
 * file or to bring an older one forward. An upgrade walks an ordered list of steps, runs those
 * above the file's version, then creates the current tables still absent and last of all the
 * indexes. Each statement carries a flag saying whether its failure may be passed over. Indexes
 * come after tables because one whose table or columns are absent is left out without an error. A
 * new column needs both the current column list and a step for files that already have the table.
 */
#include "core/database/database_schema.h"

#include "core/database/database_helper.h"
#include "core/database/sql_support.h"

#include <QStringList>
#include <vector>

namespace tallimor::schema {
namespace {

struct Table {
  const char* name;
  const char* columns;
};

// Full column lists of the current version, in the order new files get them.
const Table kProducts{"products",
                      "id INTEGER PRIMARY KEY AUTOINCREMENT, sku TEXT NOT NULL, name TEXT NOT NULL, "
                      "category_id INTEGER NOT NULL, price REAL NOT NULL, image_url TEXT, "
                      "prep_time_minutes INTEGER NOT NULL, is_active BOOLEAN NOT NULL, "
                      "item_offer REAL NOT NULL DEFAULT 0.0"};
// No step creates this table or products: a file that lacks either gets it from
// createMissingTables, in the form given here.
const Table kOrders{"orders",
                    "id INTEGER PRIMARY KEY AUTOINCREMENT, order_number TEXT NOT NULL, customer_name TEXT NOT NULL, "
                    "customer_phone TEXT NOT NULL, delivery_time TEXT NOT NULL, status TEXT NOT NULL, "
                    "total REAL NOT NULL, sync_status TEXT NOT NULL"};
// The columns stand in the order an upgraded file ends up with: the five of kStaffFirstForm, then
// those added by steps 6, 7 and 22. A further column belongs at the end here and in a new step,
// with the same default in both, so that new and upgraded files agree.
const Table kStaff{"staff",
                   "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, role TEXT, "
                   "is_active INTEGER NOT NULL DEFAULT 1, has_access INTEGER DEFAULT 0, has_attendance INTEGER DEFAULT 1, "
                   "email TEXT, salary_type TEXT, salary_amount REAL, shift_hours REAL, joining_date TEXT, "
                   "allow_self_attendance INTEGER DEFAULT 0, permissions TEXT, country_code TEXT, "
                   "salary_components_json TEXT, payroll_calendar_setting TEXT"};
// Created by step 2, after which steps 6, 7 and 22 append the rest. A column added only here would
// never reach a file that already has the table.
const Table kStaffFirstForm{"staff",
                            "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, role TEXT, "
                            "is_active INTEGER NOT NULL DEFAULT 1"};
// Step 3 creates this full form, so a file from before version 3 already has the columns of steps
// 11, 12, 15 and 19, and those additions are skipped. Defaults depend on the path:
// printKotWithReceipt left out of an insert is NULL in a new file but 0 where step 11 added it.
const Table kReceiptSettings{
    "receipt_settings",
    "id INTEGER PRIMARY KEY, businessName TEXT, phoneNumber TEXT, showPhone INTEGER, address TEXT, "
    "showAddress INTEGER, gstin TEXT, showGst INTEGER, website TEXT, showWebsite INTEGER, receiptTitle TEXT, "
    "showLogo INTEGER, showListPrice INTEGER, showRate INTEGER, showSavings INTEGER, chefPhoneNumber TEXT, "
    "showCashier INTEGER, showCustomerSign INTEGER DEFAULT 1, showCustomerPhone INTEGER, "
    "showCustomerAddress INTEGER, thankYouNote TEXT, useAppLanguage INTEGER, showItemCount INTEGER, "
    "showChangeAmount INTEGER, showPaymentDetails INTEGER, orderBy TEXT, smsTemplate TEXT, shareApp TEXT, "
    "printKotWithReceipt INTEGER, showLoyaltyPoints INTEGER, showDecimal INTEGER, logoBase64 TEXT"};
const Table kBusinessSettings{
    "business_settings",
    "id INTEGER PRIMARY KEY, receiptIdPrefix TEXT, taxSettings TEXT, discountSettings TEXT, roundOff INTEGER, "
    "tableManagement INTEGER, inventoryHealthScore INTEGER, paymentModeSettings TEXT, deliveryFeeSettings TEXT, "
    "packingFeeSettings TEXT, serviceFeeSettings TEXT, othersFeeSettings TEXT"};
const Table kGeneralSettings{"general_settings", "id INTEGER PRIMARY KEY, dateFormat TEXT"};
// An upgraded file can hold the same columns in another order: step 26 appends id_no, rfid_qr_code
// and location_url at the end, while here they precede created_at. Address this table by column
// name, not by position.
const Table kCustomers{"customers",
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, mobile_number TEXT, full_name TEXT, email_address TEXT, "
                       "gender TEXT, date_of_birth TEXT, anniversary TEXT, gstin TEXT, address TEXT, notes TEXT, "
                       "id_no TEXT, rfid_qr_code TEXT, location_url TEXT, created_at TEXT, "
                       "order_count INTEGER DEFAULT 0, loyalty_points INTEGER DEFAULT 0, total_spent REAL DEFAULT 0"};
// Created by steps 5 and 8. It already has what steps 18 and 24 add, so a file that got its table
// from here gains columns only in step 26.
const Table kCustomersFirstForm{
    "customers",
    "id INTEGER PRIMARY KEY AUTOINCREMENT, mobile_number TEXT, full_name TEXT, email_address TEXT, "
    "gender TEXT, date_of_birth TEXT, anniversary TEXT, gstin TEXT, address TEXT, notes TEXT, created_at TEXT, "
    "order_count INTEGER DEFAULT 0, loyalty_points INTEGER DEFAULT 0, total_spent REAL DEFAULT 0"};
const Table kPayrollCountryRules{"payroll_country_rules",
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, country_code TEXT NOT NULL, "
                                 "currency_code TEXT, rules_json TEXT"};
// The schema does not keep (staff_id, date) unique, and the index on that pair is not a unique
// one, so whoever writes a day must look for its row first.
const Table kAttendance{"attendance",
                        "id INTEGER PRIMARY KEY AUTOINCREMENT, staff_id INTEGER NOT NULL, date TEXT NOT NULL, "
                        "status TEXT, undertime_hours REAL DEFAULT 0, overtime_hours REAL DEFAULT 0, notes TEXT"};
const Table kSalarySlips{"salary_slips",
                         "id INTEGER PRIMARY KEY AUTOINCREMENT, staff_id INTEGER NOT NULL, staff_name TEXT, "
                         "month TEXT, date TEXT, base_salary REAL, additions REAL, deductions REAL, net_salary REAL"};
const Table kPayrollAdjustments{"payroll_adjustments",
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, staff_id INTEGER NOT NULL, "
                                "date TEXT NOT NULL, type TEXT NOT NULL, amount REAL NOT NULL, title TEXT, notes TEXT"};
const Table kOffers{"offers",
                    "id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, offer_type TEXT NOT NULL, "
                    "discount_value REAL NOT NULL, is_percentage INTEGER DEFAULT 0, start_time TEXT, end_time TEXT, "
                    "buy_quantity INTEGER, get_quantity INTEGER, min_order_value REAL, is_active INTEGER DEFAULT 1"};
const Table kIngredients{"ingredients",
                         "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, unit TEXT NOT NULL, "
                         "cost_per_unit REAL NOT NULL, stock REAL NOT NULL, min_stock REAL NOT NULL, "
                         "is_active INTEGER DEFAULT 1"};
// Steps 16 and 25 both create this table: a file at version 16 to 24 that lacks it gets it from
// the second, and for the others that one does nothing.
const Table kModifiersMaster{"modifiers_master",
                             "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, price REAL NOT NULL, "
                             "category_id INTEGER, is_active INTEGER DEFAULT 1"};
const Table kTagsMaster{"tags_master",
                        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, color TEXT, "
                        "is_active INTEGER DEFAULT 1"};
const Table kRawMaterials{"raw_materials",
                          "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, supplier TEXT, "
                          "quantity_required REAL DEFAULT 0, unit TEXT, status TEXT, notes TEXT"};
// UNIQUE on customer_id allows one wallet per customer, so a second plain INSERT for the same
// customer fails. id_no is required here although customers.id_no may be NULL.
const Table kWallets{"wallets",
                     "id INTEGER PRIMARY KEY AUTOINCREMENT, customer_id INTEGER NOT NULL UNIQUE, id_no TEXT NOT NULL, "
                     "customer_name TEXT, customer_phone TEXT, available_balance REAL DEFAULT 0.00, "
                     "total_recharged REAL DEFAULT 0.00, total_spent REAL DEFAULT 0.00, last_transaction_at TEXT, "
                     "last_transaction_amount REAL, last_transaction_type TEXT, last_bill_number TEXT"};
// wallet_id, customer_id and order_id are plain integers without a foreign key: deleting the
// wallet or customer leaves these rows in place.
const Table kWalletTransactions{"wallet_transactions",
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, wallet_id INTEGER, customer_id INTEGER, "
                                "type TEXT NOT NULL, amount REAL NOT NULL, balance_before REAL NOT NULL, "
                                "balance_after REAL NOT NULL, payment_mode TEXT, bill_number TEXT, order_id INTEGER, "
                                "authorized_by TEXT, notes TEXT, created_at TEXT NOT NULL"};
// Every bill this till has seen, by its local day: the back end answers only
// its newest bills, and an older day must still list what was sold on it.
const Table kBillHistory{"bill_history",
                         "id INTEGER PRIMARY KEY, day TEXT NOT NULL, number TEXT, created TEXT, "
                         "digest INTEGER NOT NULL, bill TEXT NOT NULL"};
// The days a kept bill's lines are picked up on: the board lists a day's
// lines by pick-up, and an advance bill sold days before must be found by
// that day without decoding every kept bill.
const Table kBillPickupDays{"bill_pickup_days", "id INTEGER NOT NULL, day TEXT NOT NULL, PRIMARY KEY (id, day)"};

// The pick-up days of the bills a history kept before they were looked up,
// read from the stored lines: an invalid or missing date names no day.
const char* const kFillPickupDays =
    "INSERT OR IGNORE INTO bill_pickup_days (id, day) "
    "SELECT h.id, substr(json_extract(l.value, '$.pickupDate'), 1, 10) FROM bill_history h, "
    "json_each(CASE WHEN json_valid(json_extract(h.bill, '$.items_json')) "
    "THEN json_extract(h.bill, '$.items_json') ELSE '[]' END) l "
    "WHERE json_type(l.value) = 'object' AND json_type(l.value, '$.pickupDate') = 'text' "
    "AND date(substr(json_extract(l.value, '$.pickupDate'), 1, 10)) = "
    "substr(json_extract(l.value, '$.pickupDate'), 1, 10)";

// One SQL command together with what its failure means for the whole upgrade.
struct Statement {
  QString sql;
  // When true, any DatabaseError from the command is swallowed and the upgrade goes on; when
  // false, it reaches the caller and ends the upgrade.
  bool skipOnFailure;
};

// A table that already exists is kept as it is, so an upgrade never fails on
// it and never sends a readable file down the recovery path.
Statement create(const Table& t) {
  // Both texts are filled in by a single arg() call, so a percent sign inside a column list would
  // not be taken for a placeholder.
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
              .arg(QLatin1String(t.name), QLatin1String(t.columns)),
          false};
}

// Each column is added by itself: one that an older build already added is
// skipped without keeping the columns after it from being added.
Statement addColumn(const char* table, const char* column) {
  // Rows already in the table read the column's default, so has_attendance becomes 1 for existing
  // staff. SQLite refuses a NOT NULL column without a default on a table that has rows, and
  // because failures are skipped here that refusal would pass unnoticed.
  return {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), QLatin1String(column)), true};
}

struct Step {
  // The first version that includes these changes: the step runs for a file whose version is
  // lower. Two steps may share a threshold, as the two for 27 do, and then both run.
  int threshold;
  std::vector<Statement> statements;
};

// In the order they run; 24 comes before 23 on purpose (the order older
// builds applied them in).
const std::vector<Step>& upgradeSteps() {
  // Step 29 copies days out of bill_history, so it must stay after step 28, which creates that
  // table. The copy takes the first ten characters of each pickupDate, "2024-03-05T10:30" giving
  // "2024-03-05", and keeps them only if SQLite's date() returns them unchanged: "2024-02-30"
  // comes back as "2024-03-01" and is dropped. Two lines of a bill with the same day leave one
  // row, because the key is (id, day) and the insert ignores duplicates.
  static const std::vector<Step> steps = {
      {2, {create(kStaffFirstForm)}},
      {3, {create(kReceiptSettings)}},
      {4, {create(kBusinessSettings)}},
      {5,
       {create(kGeneralSettings), create(kCustomersFirstForm), create(kPayrollCountryRules), create(kAttendance),
        create(kSalarySlips)}},
      {6, {addColumn("staff", "has_access INTEGER DEFAULT 0"), addColumn("staff", "has_attendance INTEGER DEFAULT 1")}},
      {7,
       {addColumn("staff", "email TEXT"), addColumn("staff", "salary_type TEXT"),
        addColumn("staff", "salary_amount REAL"), addColumn("staff", "shift_hours REAL"),
        addColumn("staff", "joining_date TEXT"), addColumn("staff", "allow_self_attendance INTEGER DEFAULT 0"),
        addColumn("staff", "permissions TEXT")}},
      {8, {create(kCustomersFirstForm), create(kPayrollCountryRules), create(kAttendance), create(kSalarySlips)}},
      {11, {addColumn("receipt_settings", "printKotWithReceipt INTEGER DEFAULT 0")}},
      {12, {addColumn("receipt_settings", "logoBase64 TEXT")}},
      {14, {create(kSalarySlips)}},
      {15, {addColumn("receipt_settings", "chefPhoneNumber TEXT")}},
      {16, {create(kIngredients), create(kModifiersMaster), create(kTagsMaster)}},
      {17, {addColumn("products", "item_offer REAL DEFAULT 0.0")}},
      {18, {addColumn("customers", "loyalty_points INTEGER DEFAULT 0"), addColumn("customers", "total_spent REAL DEFAULT 0")}},
      {19,
       {addColumn("receipt_settings", "showLoyaltyPoints INTEGER DEFAULT 0"),
        addColumn("receipt_settings", "showDecimal INTEGER DEFAULT 0")}},
      {22,
       {addColumn("staff", "country_code TEXT"), addColumn("staff", "salary_components_json TEXT"),
        addColumn("staff", "payroll_calendar_setting TEXT")}},
      {24,
       {addColumn("customers", "email_address TEXT"), addColumn("customers", "gender TEXT"),
        addColumn("customers", "date_of_birth TEXT"), addColumn("customers", "anniversary TEXT"),
        addColumn("customers", "gstin TEXT"), addColumn("customers", "address TEXT"),
        addColumn("customers", "notes TEXT"), addColumn("customers", "created_at TEXT")}},
      {23, {create(kRawMaterials)}},
      {25, {create(kModifiersMaster)}},
      {26,
       {addColumn("customers", "id_no TEXT"), addColumn("customers", "rfid_qr_code TEXT"),
        addColumn("customers", "location_url TEXT")}},
      {27, {create(kWallets), create(kWalletTransactions)}},
      {27, {create(kOffers), create(kPayrollAdjustments)}},
      {28, {create(kBillHistory)}},
      {29, {create(kBillPickupDays), {QString::fromLatin1(kFillPickupDays), false}}},
  };
  return steps;
}

void runStatement(const QSqlDatabase& db, const Statement& s) {
  if (!s.skipOnFailure) {
    sql::run(db, s.sql);
    return;
  }
  try {
    sql::run(db, s.sql);
  } catch (const DatabaseError&) {
    // The column is there already (or its table never was): nothing to add.
  }
}

// ensureIndexes creates and indexesPresent looks up these same names. customers_by_phone is
// spelled out in both functions, so a rename has to touch both.
const QString kAttendanceIndex = QStringLiteral("idx_attendance_staff_date");
const QString kBillDayIndex = QStringLiteral("bill_history_by_day");
const QString kPickupDayIndex = QStringLiteral("bill_pickup_days_by_day");

// A new table must be added to this list, or new files will not have it. The first-form
// definitions stay out, since a new file runs no steps that would add their later columns. No
// table refers to another by foreign key, so the order is free.
void createMissingTables(const QSqlDatabase& db) {
  for (const Table* t : {&kProducts, &kOrders, &kStaff, &kReceiptSettings, &kBusinessSettings, &kGeneralSettings,
                         &kCustomers, &kPayrollCountryRules, &kAttendance, &kSalarySlips, &kPayrollAdjustments,
                         &kOffers, &kIngredients, &kModifiersMaster, &kTagsMaster, &kRawMaterials, &kWallets,
                         &kWalletTransactions, &kBillHistory, &kBillPickupDays})
    runStatement(db, create(*t));
}

}  // namespace

void createDB(const QSqlDatabase& db) {
  createMissingTables(db);
  ensureIndexes(db);
}

// Neither this nor createDB writes the new version into the file; that is left to the caller.
void upgradeDB(const QSqlDatabase& db, int oldVersion) {
  for (const Step& step : upgradeSteps()) {
    // Each step is tested by itself, which lets the list be out of numeric order. From version 23,
    // step 24 runs, step 23 is passed over, and 25 onwards run; from version 22, 24 runs and then
    // 23.
    if (oldVersion >= step.threshold) continue;
    for (const Statement& s : step.statements) runStatement(db, s);
  }
  // A file whose version claims tables it lacks (an older build stopped
  // half-way) gets them, so no operation fails on a missing table.
  createMissingTables(db);
  ensureIndexes(db);
}

void ensureIndexes(const QSqlDatabase& db) {
  // The checkout finds a bill's customer by phone on every sale. An old file
  // opened as it is may lack the columns.
  const QStringList customerColumns = sql::columns(db, QStringLiteral("customers"));
  // Both columns are checked because CREATE INDEX fails on a column the table lacks, and that
  // error would end the opening of an otherwise readable file.
  if (customerColumns.contains(QStringLiteral("mobile_number")) && customerColumns.contains(QStringLiteral("created_at")))
    sql::run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS customers_by_phone ON customers (mobile_number, created_at)"));
  // A day's bills are read by day out of every bill the till has kept.
  if (!sql::columns(db, QStringLiteral("bill_history")).isEmpty())
    sql::run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON bill_history (day)").arg(kBillDayIndex));
  if (!sql::columns(db, QStringLiteral("bill_pickup_days")).isEmpty())
    sql::run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON bill_pickup_days (day)").arg(kPickupDayIndex));
  // This return leaves the function, so an index for another table has to be placed above it, or
  // it would be missed whenever attendance is absent.
  if (sql::columns(db, QStringLiteral("attendance")).isEmpty()) return;
  // With staff_id first, the index also serves a search by staff member alone, but not one by date
  // alone.
  sql::run(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON attendance (staff_id, date)").arg(kAttendanceIndex));
}

bool indexesPresent(const QSqlDatabase& db) {
  // Index names are unique within a database, so four rows mean all four exist. A further index
  // changes the placeholders, the list and the count together. A file whose customers table lacks
  // the phone or created_at column stays at three at most, even after ensureIndexes.
  return sql::select(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name IN (?, ?, ?, ?)"),
                     {kAttendanceIndex, QStringLiteral("customers_by_phone"), kBillDayIndex, kPickupDayIndex})
             .size() == 4;
}

}  // namespace tallimor::schema
