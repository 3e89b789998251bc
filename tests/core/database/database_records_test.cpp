/*
 * Runs the helper's record methods against a real database file and checks which rows are stored
 * and in what order they come back. The fixture hands the helper its preference store and
 * notification service, waits for each asynchronous call through run(), and uses exec() to put in
 * rows that bypass the helper. Several tests follow one pattern: store good rows, attempt a write
 * that must be refused, then read back that the good rows are unchanged. The expected ids, orders
 * and counts depend on the earlier calls of the same test, so moving or adding a call can change
 * the numbers further down.
 */
#include "core/database/database_helper.h"

#include "core/database/db_test_util.h"
#include "core/platform/notification_service.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using Rows = QList<QVariantMap>;

class DatabaseRecordsTest : public test::AppTest {
 protected:
  // The base class sets up the test's surroundings first, and the helper gets its two services
  // after that. The salary slip test needs them, because it looks for the queued slips in the
  // preferences.
  void SetUp() override {
    AppTest::SetUp();
    DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  }
  DatabaseHelper& db() { return DatabaseHelper::instance(); }
  QString dbPath() const { return dataPath(QStringLiteral("dolvane.db")); }

  // Blocks until the task is done and returns its result, so the calls in a test take effect in
  // the order they are written. For a task without a result the plain overload below is chosen
  // over this template.
  template <typename T>
  T run(QCoro::Task<T>&& task) {
    return test::runTask(std::move(task));
  }
  void run(QCoro::Task<void>&& task) { test::runTask(std::move(task)); }

  // Rows the program never writes itself, put in as another source would.
  void exec(const QString& statement) {
    // Asking for the database opens it if needed, so a test may begin with exec() before it has
    // called any record method. The ASSERT on the query leaves only this function, not the calling
    // test, but still marks the test as failed.
    const QSqlDatabase conn = run(db().database());
    QSqlQuery q(conn);
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
  }
  // The table name is joined into the statement because SQL does not allow a name to be bound as a
  // value; the callers pass fixed names.
  int count(const QString& table) {
    const QSqlDatabase conn = run(db().database());
    QSqlQuery q(conn);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    q.next();
    return q.value(0).toInt();
  }

  // Turns one column into a list of texts in row order, so a single comparison checks both the
  // content and the sorting. A NULL comes out as an empty text.
  static QStringList values(const Rows& rows, const char* column) {
    QStringList out;
    for (const QVariantMap& r : rows) out << r.value(QLatin1String(column)).toString();
    return out;
  }
};

// Has a value for all eleven columns of business_settings apart from id. The tests add an unknown
// column to it or store it as the starting row; roundOff is 1 here so that a later 0 shows up as a
// change.
QVariantMap completeBusinessRow() {
  return {{"receiptIdPrefix", "INV-"}, {"taxSettings", "{}"}, {"discountSettings", "{}"}, {"roundOff", 1},
          {"tableManagement", 1}, {"inventoryHealthScore", 0}, {"paymentModeSettings", "[]"},
          {"deliveryFeeSettings", "-"}, {"packingFeeSettings", "-"}, {"serviceFeeSettings", "-"},
          {"othersFeeSettings", "-"}};
}

TEST_F(DatabaseRecordsTest, SettingsRowIsInsertedOnceThenUpdated) {
  // Before the first save the answer is no value at all, not a row filled with defaults, so a
  // caller has to handle the empty case.
  EXPECT_FALSE(run(db().getBusinessSettings()).has_value());
  EXPECT_FALSE(run(db().getGeneralSettings()).has_value());

  run(db().saveGeneralSettings({{"dateFormat", "dd/MM/yyyy"}}));
  // The second save must find the row of the first one under id 1 and update it, which is why the
  // count stays at 1.
  run(db().saveGeneralSettings({{"dateFormat", "yyyy-MM-dd"}}));
  const auto general = run(db().getGeneralSettings());
  ASSERT_TRUE(general.has_value());
  EXPECT_EQ(general->value("id").toInt(), 1);
  EXPECT_EQ(general->value("dateFormat").toString(), "yyyy-MM-dd");
  EXPECT_EQ(count("general_settings"), 1);

  run(db().saveBusinessSettings(completeBusinessRow()));
  // Once the row exists, a map with a single column is enough: roundOff becomes 0, while
  // tableManagement and the prefix keep what the first save stored.
  run(db().saveBusinessSettings({{"roundOff", 0}}));
  const auto business = run(db().getBusinessSettings());
  ASSERT_TRUE(business.has_value());
  EXPECT_EQ(business->value("roundOff").toInt(), 0);
  EXPECT_EQ(business->value("tableManagement").toInt(), 1);
  EXPECT_EQ(business->value("receiptIdPrefix").toString(), "INV-");
}

// A settings row is written whole or not at all, so a later load never
// finds switches left NULL (which it would read as off).
TEST_F(DatabaseRecordsTest, SettingsRowIsNeverWrittenHalf) {
  QVariantMap withUnknown = completeBusinessRow();
  // This map is complete but for one name too many, so the refusal can only come from the unknown
  // column. The next call is the opposite case: its one name is known, but there is no row yet and
  // the other columns would stay empty.
  withUnknown.insert("enableGst", 1);
  EXPECT_THROW(run(db().saveBusinessSettings(withUnknown)), DatabaseError);
  EXPECT_THROW(run(db().saveBusinessSettings({{"receiptIdPrefix", "X-"}})), DatabaseError);
  EXPECT_FALSE(run(db().getBusinessSettings()).has_value());

  run(db().saveBusinessSettings(completeBusinessRow()));
  // roundOff is a real column and could have been stored, but the unknown name beside it stops the
  // whole map. It still reads 1 afterwards.
  EXPECT_THROW(run(db().saveBusinessSettings({{"roundOff", 0}, {"showPriceDecimal", 1}})), DatabaseError);
  EXPECT_EQ(run(db().getBusinessSettings())->value("roundOff").toInt(), 1);
}

TEST_F(DatabaseRecordsTest, ReceiptSettingsLoadRestoresTheCustomerSignColumn) {
  run(db().database());
  // Dropped after the database has been opened, so the column can only come back through
  // getReceiptSettings() and not through the opening steps.
  exec("ALTER TABLE receipt_settings DROP COLUMN showCustomerSign");
  exec("INSERT INTO receipt_settings (id, businessName, showPhone) VALUES (1, 'Sweet Corner', 1)");
  const auto row = run(db().getReceiptSettings());
  ASSERT_TRUE(row.has_value());
  // The row was written while the column did not exist, and it must read as 1, so that receipts of
  // an existing shop do not lose the signature line.
  EXPECT_EQ(row->value("showCustomerSign").toInt(), 1);
  EXPECT_EQ(row->value("businessName").toString(), "Sweet Corner");
}

TEST_F(DatabaseRecordsTest, CustomersRoundTripNewestFirst) {
  // The three dates are given out of order on purpose. The rows go in as Old, New, Mid, and the
  // ids fall in that same order, so neither insertion order nor id in either direction gives New,
  // Mid, Old. Only sorting by created_at does.
  const qint64 older = run(db().insertCustomer({{"full_name", "Old"}, {"mobile_number", "1"}, {"created_at", "2024-01-01 10:00:00"}}));
  // A birthday in the program's format, and one the birthday step cannot read: both rows go in.
  const qint64 newer = run(db().insertCustomer({{"full_name", "New"}, {"created_at", "2024-03-01 09:00:00"},
                                                {"date_of_birth", "1990-04-12 00:00:00.000"}}));
  const qint64 other = run(db().insertCustomer({{"full_name", "Mid"}, {"created_at", "2024-02-01 09:00:00"},
                                                {"date_of_birth", "12/04/1990"}}));
  // Rows made here take ids below every other, so they never pass for the back end's.
  EXPECT_EQ(older, -1);
  EXPECT_LT(newer, older);
  EXPECT_LT(other, newer);
  EXPECT_EQ(values(run(db().getCustomers()), "full_name"), (QStringList{"New", "Mid", "Old"}));

  // The return value is the number of rows changed. An id that does not exist gives 0 and is no
  // error, and deleteCustomer() below answers a second deletion in the same way.
  EXPECT_EQ(run(db().updateCustomer(older, {{"loyalty_points", 40}, {"total_spent", 99.5}})), 1);
  EXPECT_EQ(run(db().updateCustomer(9999, {{"notes", "x"}})), 0);
  // The last row is "Old", the one just updated, because the newest customer comes first. Its
  // mobile number was not in the update map and must still be there.
  const QVariantMap updated = run(db().getCustomers()).last();
  EXPECT_EQ(updated.value("loyalty_points").toInt(), 40);
  EXPECT_EQ(updated.value("mobile_number").toString(), "1");

  EXPECT_EQ(run(db().deleteCustomer(other)), 1);
  EXPECT_EQ(run(db().deleteCustomer(other)), 0);
  EXPECT_EQ(count("customers"), 2);
}

// Column names come from maps that features build from outside data; a name
// that is not a column never reaches the SQL text.
TEST_F(DatabaseRecordsTest, ColumnNamesThatAreNotColumnsAreRefused) {
  const qint64 id = run(db().insertCustomer({{"full_name", "Asha"}}));
  // Putting quotes around the name would not be enough. This key closes the quote, sets full_name
  // to 'x' and opens a new quote before notes, which would make a valid UPDATE. The name therefore
  // has to be compared with the table's real columns before any statement is built.
  EXPECT_THROW(run(db().updateCustomer(id, {{"full_name\" = 'x', \"notes", "y"}})), DatabaseError);
  EXPECT_THROW(run(db().insertCustomer({{"full_name) VALUES ('x'); DROP TABLE staff; --", "y"}})), DatabaseError);
  EXPECT_EQ(run(db().getCustomers()).first().value("full_name").toString(), "Asha");
  EXPECT_EQ(count("staff"), 0);
}

TEST_F(DatabaseRecordsTest, ReplaceAllOperationsKeepTheOldRowsWhenOneRowFails) {
  // These rows are the state that the failing calls below must leave in place.
  run(db().replaceAllCustomers({{{"id", 1}, {"full_name", "A"}}, {{"id", 2}, {"full_name", "B"}}}));
  run(db().syncStaffList({{{"id", 5}, {"name", "Zara"}}, {{"id", 6}, {"name", "Anil"}}}));

  // The third customer repeats the first one's id; the second staff row has no name.
  EXPECT_THROW(run(db().replaceAllCustomers({{{"id", 7}, {"full_name", "X"}}, {{"id", 8}, {"full_name", "Y"}},
                                             {{"id", 7}, {"full_name", "Z"}}})),
               DatabaseError);
  // In both failing calls the bad row is the last one, so the rows before it may already have been
  // written. Getting the old lists back means that the removal of the old rows and the inserts are
  // undone together.
  EXPECT_THROW(run(db().syncStaffList({{{"id", 9}, {"name", "Ok"}}, {{"id", 10}, {"phone", "no name"}}})), DatabaseError);

  EXPECT_EQ(values(run(db().getCustomers()), "full_name").size(), 2);
  // Staff come back sorted by name: Anil has id 6 and Zara has id 5, yet Anil is first.
  EXPECT_EQ(values(run(db().getStaffList()), "name"), (QStringList{"Anil", "Zara"}));

  // The successful case for comparison: customers 1 and 2 are not in the new list and disappear,
  // so only id 3 is left.
  run(db().replaceAllCustomers({{{"id", 3}, {"full_name", "C"}}}));
  EXPECT_EQ(values(run(db().getCustomers()), "id"), QStringList{"3"});
}

TEST_F(DatabaseRecordsTest, StaffInsertIsActiveAndDeletes) {
  // The map asks for is_active 0, but the insert stores 1. A new staff member starts active
  // whatever the caller passes.
  const qint64 id = run(db().insertStaff({{"name", "Bina"}, {"is_active", 0}, {"salary_amount", 12000.0}}));
  const Rows staff = run(db().getStaffList());
  ASSERT_EQ(staff.size(), 1);
  EXPECT_EQ(staff.first().value("is_active").toInt(), 1);
  EXPECT_EQ(staff.first().value("salary_amount").toDouble(), 12000.0);
  EXPECT_EQ(run(db().deleteStaff(id)), 1);
  EXPECT_TRUE(run(db().getStaffList()).isEmpty());
}

TEST_F(DatabaseRecordsTest, AttendanceHoursAreReadFromTheirText) {
  // Pairs a value as a caller may supply it with the number that has to be stored for it.
  struct Case {
    QVariant given;
    double stored;
  };
  // Text is read as a number with spaces around it ignored, so " 3 " becomes 3.0. Text that is no
  // number, and a null, become 0.0 and raise no error, while a real number passes through
  // unchanged.
  const std::vector<Case> cases = {{QString("2.5"), 2.5}, {QString("abc"), 0.0}, {QVariant(), 0.0},
                                   {1.75, 1.75}, {QString(" 3 "), 3.0}};
  int staffId = 1;
  for (const Case& c : cases) {
    run(db().upsertAttendance({{"staff_id", staffId}, {"date", "2024-05-01"}, {"status", "Present"},
                               {"undertime_hours", c.given}}));
    const Rows rows = run(db().getAttendanceForStaff(staffId));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows.first().value("undertime_hours").toDouble(), c.stored) << c.given.toString().toStdString();
    EXPECT_DOUBLE_EQ(rows.first().value("overtime_hours").toDouble(), 0.0);
    // A new staff id for each case, because the date stays the same: with the same id the upsert
    // would update the previous row instead of adding one.
    ++staffId;
  }
}

TEST_F(DatabaseRecordsTest, AttendanceUpsertUpdatesTheSameDayAndMatchesDatesExactly) {
  run(db().upsertAttendance({{"staff_id", 1}, {"date", "2024-05-01"}, {"status", "Present"}}));
  run(db().upsertAttendance({{"staff_id", 1}, {"date", "2024-05-02"}, {"status", "Present"}}));
  run(db().upsertAttendance({{"staff_id", 2}, {"date", "2024-05-01"}, {"status", "Absent"}}));
  // Same staff id and date as the first call, so this updates that row. The four calls up to here
  // leave three rows, and the one with the pattern text makes the four counted below.
  run(db().upsertAttendance({{"staff_id", 1}, {"date", "2024-05-01"}, {"status", "Half Day"}, {"notes", "left early"}}));

  // A text with pattern characters is a day like any other, not a pattern.
  run(db().upsertAttendance({{"staff_id", 1}, {"date", "2024-05-%"}, {"status", "Leave"}}));
  EXPECT_EQ(count("attendance"), 4);
  // Read as a LIKE pattern, "2024-05-_1" would match 2024-05-01, where two rows exist. An empty
  // result shows that the date is compared as plain text.
  EXPECT_TRUE(run(db().getAttendanceForDate("2024-05-_1")).isEmpty());

  const Rows day = run(db().getAttendanceForDate("2024-05-01"));
  EXPECT_EQ(day.size(), 2);
  // Newest date first, compared as text. The '%' sorts before the digits, so in descending order
  // that row comes last, and index 1 in the next check is 2024-05-01.
  EXPECT_EQ(values(run(db().getAttendanceForStaff(1)), "date"), (QStringList{"2024-05-02", "2024-05-01", "2024-05-%"}));
  EXPECT_EQ(values(run(db().getAttendanceForStaff(1)), "status")[1], "Half Day");

  // The first entry updates the existing row of staff 1 and the second adds one for staff 3, which
  // takes the count from 4 to 5.
  run(db().upsertAttendanceList({{{"staff_id", 1}, {"date", "2024-05-02"}, {"status", "Absent"}},
                                 {{"staff_id", 3}, {"date", "2024-05-02"}, {"status", "Present"}}}));
  EXPECT_EQ(count("attendance"), 5);
  EXPECT_EQ(values(run(db().getAttendanceForStaff(1)), "status").first(), "Absent");
}

TEST_F(DatabaseRecordsTest, PayrollAdjustmentsAreKeptPerStaffAndMonth) {
  run(db().savePayrollAdjustment({{"staff_id", 1}, {"date", "2024-05-03"}, {"type", "addition"}, {"amount", 500.0}}));
  run(db().savePayrollAdjustment({{"staff_id", 1}, {"date", "2024-05-20"}, {"type", "deduction"}, {"amount", 80.0}}));
  run(db().savePayrollAdjustment({{"staff_id", 1}, {"date", "2024-06-01"}, {"type", "addition"}, {"amount", 1.0}}));
  run(db().savePayrollAdjustment({{"staff_id", 2}, {"date", "2024-05-03"}, {"type", "addition"}, {"amount", 7.0}}));
  // Without a type and an amount the adjustment is refused, so this call does not add to the
  // counts below.
  EXPECT_THROW(run(db().savePayrollAdjustment({{"staff_id", 1}, {"date", "2024-05-04"}})), DatabaseError);

  EXPECT_EQ(run(db().getPayrollAdjustments(1, "2024-05")).size(), 2);
  // Staff and month must both match. Of the four stored rows the two of staff 1 in May go, while
  // the June row of staff 1 and the May row of staff 2 stay.
  run(db().clearPayrollAdjustments(1, "2024-05"));
  EXPECT_TRUE(run(db().getPayrollAdjustments(1, "2024-05")).isEmpty());
  EXPECT_EQ(count("payroll_adjustments"), 2);

  // A country without a rule gives no value, which callers have to tell apart from a rule with
  // empty content.
  EXPECT_FALSE(run(db().getPayrollCountryRule("IN")).has_value());
  exec("INSERT INTO payroll_country_rules (country_code, rules_json) VALUES ('IN', '{\"pf\":12}')");
  EXPECT_EQ(run(db().getPayrollCountryRule("IN"))->value("rules_json").toString(), "{\"pf\":12}");
}

TEST_F(DatabaseRecordsTest, SalarySlipIsQueuedForUploadAndKeptOncePerStaffAndMonth) {
  const QVariantMap may = {{"staff_id", "4"}, {"staff_name", "Ravi"}, {"month", "2024-05"}, {"net_salary", 900.0}};
  const qint64 first = run(db().insertSalarySlip(may));
  QVariantMap again = may;
  again.insert("net_salary", 950.0);
  // The same staff member and month as before, so the existing row takes the new amount and its id
  // is returned again. Anything that holds on to the first id stays valid.
  EXPECT_EQ(run(db().insertSalarySlip(again)), first);
  const qint64 june = run(db().insertSalarySlip({{"staff_id", 4}, {"month", "2024-06"}, {"net_salary", 1.0}}));
  run(db().insertSalarySlip({{"staff_id", 5}, {"month", "2024-05"}, {"net_salary", 2.0}}));

  const Rows slips = run(db().getSalarySlipsByMonth("2024-05"));
  EXPECT_EQ(values(slips, "staff_id"), (QStringList{"5", "4"}));
  EXPECT_EQ(slips.last().value("net_salary").toDouble(), 950.0);

  // The queue is one JSON array kept as text under a single preference key. Four inserts leave
  // three entries: the second May slip of staff 4 took the place of the first at index 0, so that
  // entry carries 950 and not 900.
  const QJsonArray queued =
      QJsonDocument::fromJson(prefs().getString("pending_salary_slips", "").toUtf8()).array();
  // One queued slip per member and month: the second Generate replaced the first.
  ASSERT_EQ(queued.size(), 3);
  EXPECT_EQ(queued.at(0).toObject().value("net_salary").toDouble(), 950.0);

  run(db().deleteSalarySlip(june));
  EXPECT_TRUE(run(db().getSalarySlipsByMonth("2024-06")).isEmpty());
}

TEST_F(DatabaseRecordsTest, RawMaterialsInsertReplacesTheSameIdAndKeepsToItsColumns) {
  // is_selected is not a column of raw_materials and is simply left out here, whereas
  // insertCustomer() throws on an unknown name. The first insert also sets a unit, so that the
  // replacement further down has something to lose.
  const qint64 a = run(db().insertRawMaterial({{"name", "Flour"}, {"unit", "kg"}, {"quantity_required", 5.0},
                                               {"is_selected", true}}));
  const qint64 b = run(db().insertRawMaterial({{"name", "Sugar"}}));
  EXPECT_EQ(run(db().insertRawMaterial({{"id", a}, {"name", "Maida"}})), a);
  Rows rows = run(db().getRawMaterials());
  EXPECT_EQ(values(rows, "name"), (QStringList{"Maida", "Sugar"}));
  EXPECT_EQ(rows.first().value("unit").toString(), "");  // replaced whole

  // An update changes only what it is given, in contrast to an insert with an existing id, which
  // replaces the whole row and so cleared the unit above.
  EXPECT_EQ(run(db().updateRawMaterial(b, {{"supplier", "Mill"}})), 1);
  EXPECT_EQ(run(db().getRawMaterials()).last().value("supplier").toString(), "Mill");
  EXPECT_EQ(run(db().deleteRawMaterial(a)), 1);
  EXPECT_EQ(count("raw_materials"), 1);
}

TEST_F(DatabaseRecordsTest, ModifiersTagsAndIngredients) {
  const qint64 cheese = run(db().insertModifier({{"name", "Extra cheese"}, {"price", 20.0}, {"category_id", 3}}));
  // An is_active of 0 is kept for a modifier, unlike for staff, where the insert forces it to 1.
  // The cheese above gives no value and is stored as active.
  run(db().insertModifier({{"name", "Candles"}, {"price", 5.0}, {"is_active", 0}}));
  EXPECT_THROW(run(db().insertModifier({{"name", "No price"}})), DatabaseError);
  Rows mods = run(db().getModifiersMaster());
  // Inactive modifiers are listed too, so callers have to filter them if they want only active
  // ones. The order is by name, with Candles before the cheese that was inserted first.
  EXPECT_EQ(values(mods, "name"), (QStringList{"Candles", "Extra cheese"}));
  EXPECT_EQ(values(mods, "is_active"), (QStringList{"0", "1"}));
  EXPECT_EQ(run(db().deleteModifier(cheese)), 1);

  exec("INSERT INTO tags_master (name, color) VALUES ('Vegan', 'green'), ('Spicy', 'red')");
  EXPECT_EQ(values(run(db().getTagsMaster()), "name"), (QStringList{"Spicy", "Vegan"}));

  exec("INSERT INTO ingredients (name, unit, cost_per_unit, stock, min_stock) VALUES ('Milk', 'l', 50, 10, 2)");
  const qint64 milk = run(db().getIngredients()).first().value("id").toLongLong();
  // Only the stock is given, so min_stock has to keep its 2 from the insert.
  EXPECT_EQ(run(db().updateIngredient(milk, {{"stock", 4.5}})), 1);
  const QVariantMap row = run(db().getIngredients()).first();
  EXPECT_EQ(row.value("stock").toDouble(), 4.5);
  EXPECT_EQ(row.value("min_stock").toDouble(), 2.0);
}

TEST_F(DatabaseRecordsTest, SaveWalletsUpdatesInPlaceAndKeepsColumnsItIsNotGiven) {
  exec("INSERT INTO wallets (id, customer_id, id_no, customer_phone, total_recharged, available_balance) "
       "VALUES (1, 7, 'W-7', '98450', 500, 300)");
  // For customer 7, balance_after wins over available_balance, so the text "120.5" is stored and
  // 999 is ignored. Unreadable numbers differ by column: "abc" makes total_spent 0, while "x"
  // makes last_transaction_amount NULL. The phone, the recharged total and id_no are not given and
  // keep their stored values. Customer 8 is new and gets an empty id_no.
  run(db().saveWallets({
      {{"id", 1}, {"customer_id", 7}, {"customer_name", "Ravi"}, {"balance_after", "120.5"},
       {"available_balance", 999}, {"total_spent", "abc"}, {"last_transaction_amount", "x"},
       {"last_transaction_at", "2024-05-01 10:00:00"}},
      {{"customer_id", 8}, {"available_balance", 40}, {"last_transaction_amount", "12.5"},
       {"last_transaction_at", "2024-06-01 10:00:00"}},
  }));
  const Rows wallets = run(db().getWallets());
  ASSERT_EQ(wallets.size(), 2);
  // Wallets are ordered by their last transaction, newest first, so the June wallet of customer 8
  // comes before the May one of customer 7.
  const QVariantMap newest = wallets.first();
  EXPECT_EQ(newest.value("customer_id").toInt(), 8);
  EXPECT_EQ(newest.value("id_no").toString(), "");
  EXPECT_EQ(newest.value("last_transaction_amount").toDouble(), 12.5);
  const QVariantMap ravi = wallets.last();
  EXPECT_EQ(ravi.value("customer_phone").toString(), "98450");
  EXPECT_EQ(ravi.value("total_recharged").toDouble(), 500.0);
  EXPECT_EQ(ravi.value("id_no").toString(), "W-7");
  EXPECT_EQ(ravi.value("available_balance").toDouble(), 120.5);
  EXPECT_EQ(ravi.value("total_spent").toDouble(), 0.0);
  EXPECT_TRUE(ravi.value("last_transaction_amount").isNull());

  // A map without a customer undoes the whole save.
  EXPECT_THROW(run(db().saveWallets({{{"customer_id", 7}, {"available_balance", 1}}, {{"id_no", "lost"}}})),
               DatabaseError);
  // The first map of the refused save was valid and would have set this balance to 1. Reading
  // 120.5 shows that it was undone along with the second.
  EXPECT_EQ(run(db().getWallets()).last().value("available_balance").toDouble(), 120.5);

  // Another row holding the wanted id gives way; the customer keeps one row.
  run(db().saveWallets({{{"id", 1}, {"customer_id", 8}, {"available_balance", 41}}}));
  const Rows after = run(db().getWallets());
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after.first().value("id").toInt(), 1);
  EXPECT_EQ(after.first().value("last_transaction_amount").toDouble(), 12.5);
}

TEST_F(DatabaseRecordsTest, WalletTransactionsFilterByWalletThenCustomerAndKeepTheNewestFifty) {
  run(db().database());
  // Odd numbers go to wallet 1 and even ones to wallet 2, 30 rows each. Multiples of 3 belong to
  // customer 9, which makes 20 rows, and the other 40 to customer 7. The seconds are padded to two
  // digits so that sorting them as text follows the number.
  for (int i = 1; i <= 60; ++i)
    exec(QStringLiteral("INSERT INTO wallet_transactions (wallet_id, customer_id, type, amount, balance_before, "
                        "balance_after, created_at) VALUES (%1, %2, 'debit', 1, 1, 0, '2024-01-01 10:00:%3')")
             .arg(i % 2 ? 1 : 2)
             .arg(i % 3 ? 7 : 9)
             .arg(i, 2, 10, QLatin1Char('0')));
  // Zero for both arguments means no filter, and then the limit applies: 50 of the 60 rows,
  // starting with the last one inserted.
  const Rows all = run(db().getWalletTransactions(0, 0));
  ASSERT_EQ(all.size(), 50);
  EXPECT_EQ(all.first().value("created_at").toString(), "2024-01-01 10:00:60");
  EXPECT_EQ(run(db().getWalletTransactions(7, 0)).size(), 40);
  // With a wallet given, the customer is not used as well. Wallet 2 has 30 rows; customer 9 alone
  // would give 20, and both conditions together only 10, the multiples of 6.
  EXPECT_EQ(run(db().getWalletTransactions(9, 2)).size(), 30);
}

// Puts exactly one row into each of the eleven tables checked below, so a count of 0 or 1 tells
// directly whether the reset emptied a table or left it alone.
TEST_F(DatabaseRecordsTest, BusinessDataResetEmptiesItsSixTablesOnly) {
  exec("INSERT INTO products (sku, name, category_id, price, prep_time_minutes, is_active) VALUES ('s', 'Cake', 1, 5, 0, 1)");
  exec("INSERT INTO orders (order_number, customer_name, customer_phone, delivery_time, status, total, sync_status) "
       "VALUES ('1', 'a', 'b', 'c', 'd', 1, 'e')");
  run(db().insertStaff({{"name", "Zara"}}));
  run(db().insertCustomer({{"full_name", "Asha"}}));
  run(db().savePayrollAdjustment({{"staff_id", 1}, {"date", "2024-05-03"}, {"type", "addition"}, {"amount", 5.0}}));
  run(db().upsertAttendance({{"staff_id", 1}, {"date", "2024-05-01"}}));
  run(db().saveWallets({{{"customer_id", 1}, {"id_no", "W"}}}));
  run(db().insertSalarySlip({{"staff_id", 1}, {"month", "2024-05"}}));
  run(db().insertRawMaterial({{"name", "Flour"}}));
  run(db().saveGeneralSettings({{"dateFormat", "dd/MM/yyyy"}}));
  exec("INSERT INTO offers (title, offer_type, discount_value) VALUES ('Ten off', 'flat', 10)");

  run(db().resetBusinessData());

  for (const char* t : {"products", "orders", "staff", "customers", "payroll_adjustments", "attendance"})
    EXPECT_EQ(count(t), 0) << t;
  // Wallets and salary slips stay although the customers and staff they refer to by id are
  // removed, so code that reads them after a reset cannot expect to find the matching person.
  for (const char* t : {"wallets", "salary_slips", "raw_materials", "general_settings", "offers"})
    EXPECT_EQ(count(t), 1) << t;
  EXPECT_EQ(test::sqliteIntegrityCheck(dbPath()), "ok");
}

}  // namespace
}  // namespace tallimor
