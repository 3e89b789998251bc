/*
 * Exercises the demo store, which keeps a table as the text of a JSON array in the preferences,
 * under the table name with demo_db_ in front. The tests change tables through the store and then
 * read the raw preference back, so they check what was persisted and not only what a call
 * returned. storeRaw goes the other way and plants text the store did not write, such as damaged
 * tables or records from before the seed.
 */
#include "core/network/demo/demo_database.h"

#include "demo_test_support.h"

namespace tallimor {
namespace {

using test::obj;

class DemoDatabaseTest : public test::DemoTest {};

TEST_F(DemoDatabaseTest, InsertNumbersFromOneAndReusesTheIdOfADeletedLastRecord) {
  // The id 77 sent by the caller is dropped: the store assigns its own, starting at 1 for an empty
  // table.
  const QJsonObject first = DemoDatabase::insert(QStringLiteral("customers"), obj(R"({"name":"Asha","id":77})"));
  EXPECT_EQ(first, obj(R"({"name":"Asha","id":1})"));
  EXPECT_EQ(stored(QStringLiteral("customers")).size(), 1);

  // Ravi gets id 2 and is removed, which leaves 1 as the only id, so Lena is numbered 2 again. An
  // id remembered after a delete can therefore point at a different record later.
  DemoDatabase::insert(QStringLiteral("customers"), obj(R"({"name":"Ravi"})"));
  DemoDatabase::remove(QStringLiteral("customers"), 2);
  EXPECT_EQ(DemoDatabase::insert(QStringLiteral("customers"), obj(R"({"name":"Lena"})")).value("id").toInt(), 2);
  EXPECT_EQ(DemoDatabase::getList(QStringLiteral("customers")).size(), 2);
}

TEST_F(DemoDatabaseTest, UpdateMergesIntoTheRecordAndWritesNothingForAnUnknownId) {
  DemoDatabase::insert(QStringLiteral("staff"), obj(R"({"name":"Asha","role":"Cashier"})"));
  DemoDatabase::update(QStringLiteral("staff"), 1, obj(R"({"role":"Manager","phone":"1"})"));
  EXPECT_EQ(DemoDatabase::find(QStringLiteral("staff"), 1),
            std::optional<QJsonObject>(obj(R"({"id":1,"name":"Asha","role":"Manager","phone":"1"})")));

  // No products table exists here, and an update that matches nothing must not create one; remove
  // differs, since it stores the table even when no record goes.
  DemoDatabase::update(QStringLiteral("products"), 5, obj(R"({"name":"x"})"));
  EXPECT_FALSE(prefs().contains(QStringLiteral("demo_db_products")));
}

TEST_F(DemoDatabaseTest, DeleteOfAnUnknownIdStoresTheTableUnchanged) {
  // The missing table is read as an empty list and written back, so the key exists afterwards.
  DemoDatabase::remove(QStringLiteral("expenses"), 9);
  EXPECT_EQ(prefs().getString(QStringLiteral("demo_db_expenses")), std::optional<QString>(QStringLiteral("[]")));
}

TEST_F(DemoDatabaseTest, IdsCompareByValueNotByText) {
  // JSON has a single number type, so 1.0 equals the id 1, while the text "1" does not match. The
  // text record stands first to show that it is passed over.
  storeRaw(QStringLiteral("orders"), QStringLiteral(R"([{"id":"1","n":"text id"},{"id":1.0,"n":"number id"}])"));
  DemoDatabase::update(QStringLiteral("orders"), 1, obj(R"({"seen":true})"));
  const QJsonArray list = stored(QStringLiteral("orders"));
  EXPECT_FALSE(list.at(0).toObject().contains(QStringLiteral("seen")));
  EXPECT_TRUE(list.at(1).toObject().value(QStringLiteral("seen")).toBool());
}

TEST_F(DemoDatabaseTest, DamagedTablesFailAndAreNotOverwritten) {
  // The three texts fail in different ways: valid JSON that is an object, an array cut off in the
  // middle, and no JSON at all.
  for (const QString& damaged : {QStringLiteral("{\"id\":1}"), QStringLiteral("[1,"), QStringLiteral("plain")}) {
    storeRaw(QStringLiteral("orders"), damaged);
    EXPECT_THROW(DemoDatabase::getList(QStringLiteral("orders")), DemoStoreError) << damaged.toStdString();
    EXPECT_THROW(DemoDatabase::insert(QStringLiteral("orders"), obj("{}")), DemoStoreError);
    EXPECT_THROW(DemoDatabase::remove(QStringLiteral("orders"), 1), DemoStoreError);
    // Each failed call must leave the damaged text exactly as it was.
    EXPECT_EQ(prefs().getString(QStringLiteral("demo_db_orders")), std::optional<QString>(damaged));
  }
  // A value that is no text at all is as damaged as a bad text.
  prefs().setInt(QStringLiteral("demo_db_staff"), 3);
  EXPECT_THROW(DemoDatabase::getList(QStringLiteral("staff")), DemoStoreError);

  // A record without a whole-number id stops an insert before anything is written.
  const QString odd = QStringLiteral(R"([{"id":1},{"id":"2"}])");
  storeRaw(QStringLiteral("products"), odd);
  EXPECT_THROW(DemoDatabase::insert(QStringLiteral("products"), obj("{}")), DemoStoreError);
  EXPECT_EQ(prefs().getString(QStringLiteral("demo_db_products")), std::optional<QString>(odd));
}

TEST_F(DemoDatabaseTest, SeedIsWrittenOnceAndReplacesOnlyTheSeededTables) {
  // Contents do not decide whether the seed runs: products is filled here and is replaced all the
  // same, while the initialized flag is not set yet.
  storeRaw(QStringLiteral("products"), QStringLiteral(R"([{"id":9,"name":"Old"}])"));
  storeRaw(QStringLiteral("customers"), QStringLiteral(R"([{"id":4,"name":"Kept"}])"));

  DemoDatabase::initializeIfEmpty();
  EXPECT_TRUE(prefs().getBool(QStringLiteral("demo_db_initialized"), false));
  const QJsonArray products = stored(QStringLiteral("products"));
  ASSERT_EQ(products.size(), 2);
  EXPECT_EQ(products.at(0).toObject(), obj(QStringLiteral(R"({"id":1,"name":"Chocolate Truffle","price":"500.00",
      "category_id":1,"image_url":"%1","stock":10,"is_available":true})").arg(DemoDatabase::placeholderImageUrl()).toUtf8()));
  EXPECT_EQ(stored(QStringLiteral("customers")).at(0).toObject().value("name").toString(), QStringLiteral("Kept"));
  EXPECT_FALSE(prefs().contains(QStringLiteral("demo_db_credit_settlements")));

  const QJsonArray orders = stored(QStringLiteral("orders"));
  ASSERT_EQ(orders.size(), 2);
  EXPECT_EQ(orders.at(0).toObject().value("created_at").toString(), nowText());
  EXPECT_EQ(orders.at(0).toObject().value("items").toArray(),
            QJsonDocument::fromJson(R"([{"product_id":1,"quantity":1},{"product_id":2,"quantity":1}])").array());
  EXPECT_EQ(orders.at(1).toObject().value("created_at").toString(), QStringLiteral("2024-05-08T09:30:15.250"));
  EXPECT_EQ(orders.at(1).toObject().value("status").toString(), QStringLiteral("credit"));
  EXPECT_EQ(stored(QStringLiteral("party_hall_bookings")).at(0).toObject().value("booking_date").toString(), todayText());
  EXPECT_EQ(stored(QStringLiteral("payslips")).at(0).toObject(),
            obj(R"({"id":1,"staff_id":1,"month":5,"year":2024,"amount":1500,"status":"Paid"})"));
  EXPECT_TRUE(stored(QStringLiteral("party_halls")).at(0).toObject().value("locked_until").isNull());

  // The user's own changes survive a second call, even an emptied seeded table.
  DemoDatabase::saveList(QStringLiteral("products"), {});
  DemoDatabase::remove(QStringLiteral("orders"), 1);
  // A second seeding would bring products back to two records and orders from one to two, so the
  // sizes below show that none took place.
  clock_->advanceSecs(3600);
  DemoDatabase::initializeIfEmpty();
  EXPECT_TRUE(stored(QStringLiteral("products")).isEmpty());
  EXPECT_EQ(stored(QStringLiteral("orders")).size(), 1);
  // The seed gave expenses the ids 1 and 2, so the next one is 3.
  EXPECT_EQ(DemoDatabase::insert(QStringLiteral("expenses"), obj(R"({"name":"Milk"})")).value("id").toInt(), 3);
}

}  // namespace
}  // namespace tallimor

namespace tallimor {
namespace {

// The sample data a newcomer meets first, record by record (the staff names and
// e-mail addresses are free, so only their presence is checked).
TEST_F(DemoDatabaseTest, SeedHoldsTheSampleRecordsWithTheirExactFields) {
  DemoDatabase::initializeIfEmpty();
  const QString image = DemoDatabase::placeholderImageUrl();
  // Puts run-time values in place of the markers. This is a plain text replacement over the whole
  // record, so IMG, NOW and TODAY must not occur in the other sample values.
  const auto filled = [&](const char* json) {
    return obj(QString::fromUtf8(json).replace("IMG", image).replace("NOW", nowText()).replace("TODAY", todayText()).toUtf8());
  };
  // Whole objects are compared, so an extra or missing field fails, while key order and line
  // breaks do not matter. The order totals follow from the prices: 500 + 60 is 560, and 3 times
  // 500 is 1500. The hall needs the x delimiter because its name ends in a bracket followed by a
  // quote, which would close a plain raw string.
  const QList<QPair<const char*, QList<const char*>>> expected = {
      {"categories",
       {R"({"id":1,"name":"Cakes","color":"Pink","image_url":"IMG"})",
        R"({"id":2,"name":"Pastries","color":"Blue","image_url":"IMG"})"}},
      {"products",
       {R"({"id":1,"name":"Chocolate Truffle","price":"500.00","category_id":1,"image_url":"IMG","stock":10,"is_available":true})",
        R"({"id":2,"name":"Pineapple Pastry","price":"60.00","category_id":2,"image_url":"IMG","stock":20,"is_available":true})"}},
      {"party_halls",
       {R"x({"id":1,"name":"Grand Hall (Demo)","capacity":50,"price_per_hour":"1000.00","image_url":"IMG","locked_until":null})x"}},
      {"expenses",
       {R"({"id":1,"name":"Electricity Bill","product":"Utilities","rate":1200,"payment_mode":"Cash","created_at":"NOW"})",
        R"({"id":2,"name":"Water Cans","product":"Supplies","rate":150,"payment_mode":"UPI","created_at":"NOW"})"}},
      {"party_hall_bookings",
       {R"({"id":1,"hall_id":1,"customer_name":"Test Customer","customer_phone":"9876543210","booking_date":"TODAY",
            "start_time":"10:00:00","end_time":"12:00:00","advance_payment":"500.00","notes":"Birthday Party"})"}},
      {"orders",
       {R"({"id":1,"customer_id":"Walk-in","total":560,"subtotal":560,"status":"completed","payment_mode":"Cash",
            "created_at":"NOW","items":[{"product_id":1,"quantity":1},{"product_id":2,"quantity":1}]})",
        R"({"id":2,"customer_id":"Credit Customer A","total":1500,"subtotal":1500,"status":"credit","payment_mode":"Credit",
            "created_at":"2024-05-08T09:30:15.250","items":[{"product_id":1,"quantity":3}]})"}},
  };
  for (const auto& [table, records] : expected) {
    SCOPED_TRACE(table);
    const QJsonArray list = stored(QString::fromLatin1(table));
    // Sizes must agree before records are paired by index; a mismatch ends the whole test here,
    // and the trace names the table.
    ASSERT_EQ(list.size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i) EXPECT_EQ(list.at(i).toObject(), filled(records.at(i)));
  }

  const QJsonArray staff = stored(QStringLiteral("staff"));
  ASSERT_EQ(staff.size(), 2);
  const QList<QPair<const char*, const char*>> roles = {{"Cashier", "1500"}, {"Manager", "2500"}};
  const QStringList phones = {QStringLiteral("1234567890"), QStringLiteral("0987654321")};
  for (qsizetype i = 0; i < 2; ++i) {
    const QJsonObject s = staff.at(i).toObject();
    // QJsonObject returns its keys sorted, so the expected list must stay alphabetical, and a new
    // staff field has to be added to it.
    EXPECT_EQ(QStringList(s.keys()),
              (QStringList{"email", "has_access", "id", "name", "phone", "role", "salary_amount"}));
    EXPECT_EQ(s.value("id").toInt(), i + 1);
    EXPECT_EQ(s.value("role").toString(), QString::fromLatin1(roles.at(i).first));
    // toString gives an empty string for a JSON number, so this also requires the salary to be
    // stored as text.
    EXPECT_EQ(s.value("salary_amount").toString(), QString::fromLatin1(roles.at(i).second));
    EXPECT_EQ(s.value("phone").toString(), phones.at(i));
    EXPECT_TRUE(s.value("has_access").toBool());
    EXPECT_FALSE(s.value("name").toString().isEmpty());
    EXPECT_TRUE(s.value("email").toString().contains('@'));
  }
}

}  // namespace
}  // namespace tallimor
