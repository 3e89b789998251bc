/*
 * Drives DemoDioInterceptor::handle with hand-built requests and checks the answer together with
 * what DemoDatabase holds afterwards. The fixture seeds the store and switches the demo mode on,
 * and its call() insists on an answer, so a test looks only at status and data. A table of routes
 * covers the plain cases, each row starting from a freshly seeded store. Separate tests follow
 * sequences in which one request depends on an earlier one: customers saved again, order counts by
 * day, and the settling of credit bills. The store lives in the preferences, which also hold the
 * demo flag, so clearing them means seeding and switching on again.
 */
#include "core/network/demo/demo_dio_interceptor.h"

#include "core/network/demo/demo_database.h"
#include "demo_test_support.h"
#include "support/log_capture.h"

#include <functional>

namespace tallimor {
namespace {

using test::obj;

// The path is stored as given, without splitting off a query. A "?date=..." written into it
// therefore stays part of the path, which is why the route table expects 404 for such a row. Left
// out, the body is a JSON null.
ApiRequest request(const QString& method, const QString& path, const QJsonValue& body = {}) {
  ApiRequest r;
  r.method = method;
  r.path = path;
  r.body = body;
  return r;
}

// call() is public because the route checks reach it through a reference to this fixture type, and
// C++ does not let a derived test class use a protected member that way.
class DemoDioInterceptorTest : public test::DemoTest {
 protected:
  // The base fixture has to be set up before the store is seeded. The flag goes on last, and
  // without it handle() passes requests on and call() would fail.
  void SetUp() override {
    DemoTest::SetUp();
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
  }

 public:
  // An ASSERT cannot be used here because it returns without a value. The failed expectation is
  // recorded with method and path, and the empty response lets the caller's own checks run on
  // instead of reading an empty optional.
  ApiResponse call(const QString& method, const QString& path, const QJsonValue& body = {}) {
    const auto answer = DemoDioInterceptor::handle(request(method, path, body));
    EXPECT_TRUE(answer.has_value()) << method.toStdString() << " " << path.toStdString();
    return answer.value_or(ApiResponse{});
  }
};

// An empty optional from handle() means the request is passed on. That has to happen with the flag
// missing, with it false, and with the text "true" in its place; the last call repeats an earlier
// request to show that the flag alone makes the difference.
TEST_F(DemoDioInterceptorTest, PassesEverythingOnUnlessTheDemoModeIsOn) {
  prefs().remove(QStringLiteral("is_demo_mode"));
  EXPECT_FALSE(DemoDioInterceptor::handle(request("GET", "/api/products")));
  setDemoMode(false);
  EXPECT_FALSE(DemoDioInterceptor::handle(request("POST", "/api/orders", obj(R"({"total":1})"))));
  // The POST that was passed on must not have written either: the two seeded orders are still the
  // whole table.
  EXPECT_EQ(stored(QStringLiteral("orders")).size(), 2);
  prefs().setString(QStringLiteral("is_demo_mode"), QStringLiteral("true"));
  EXPECT_FALSE(DemoDioInterceptor::handle(request("GET", "/api/products")));
  setDemoMode(true);
  EXPECT_TRUE(DemoDioInterceptor::handle(request("GET", "/api/products")));
}

// One row of the route table: the call to make, the status to expect and a check on the data. The
// check is a std::function so that lambdas with different captures fit in one vector.
struct RouteCase {
  const char* method;
  const char* path;
  const char* body;  // JSON text, or nullptr for none
  int status;
  // Checks the answer's data; the store can be read through `t`.
  std::function<void(const QJsonValue& data, DemoDioInterceptorTest& t)> check;
};

// Every row of the route table, including the paths that fall through it.
TEST_F(DemoDioInterceptorTest, EachRouteAnswersFromTheStoreOrWithItsFixedAnswer) {
  using T = DemoDioInterceptorTest;
  const auto table = [](const char* name) { return QString::fromLatin1(name); };
  // Comparing with the stored table alone would also pass if both were empty, so the expected size
  // is checked too. Name and size are captured by value because the returned check runs long after
  // this call has ended.
  const auto isList = [](const char* name, int size) {
    return [name, size](const QJsonValue& d, T& t) {
      EXPECT_EQ(d.toArray(), t.stored(QString::fromLatin1(name)));
      EXPECT_EQ(d.toArray().size(), size);
    };
  };
  // Compares the whole object, so an extra field beside the message fails the row.
  const auto isMessage = [](const char* text) {
    return [text](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject(), (QJsonObject{{"message", text}})); };
  };
  // No row takes it: a failure that names the call, never a made-up success.
  const auto isUnknown = [](const QJsonValue& d, T&) {
    EXPECT_TRUE(d.toObject().value("error").toString().startsWith("The demo has no answer for ")) << d.toObject().value("error").toString().toStdString();
  };
  // Compares whole records, in the answer and in the store, so a field too many is caught as well
  // as one missing. The first POST to products sends id 50 but expects 3, the next number after
  // the two seeded rows, which shows that a sent id does not decide the new one.
  const auto isStored = [&](const char* name, int id, const char* expected) {
    // Copies everything it uses, the table helper included, since the outer lambda's parameters
    // are gone when the check runs. The copied pointers stay valid because they point to string
    // literals.
    return [=](const QJsonValue& d, T&) {
      QString text = QString::fromUtf8(expected);
      // Only texts with a marker go through arg(), which would otherwise log a warning about the
      // missing argument. The marker stands for the test's current time, as in created_at.
      if (text.contains(QLatin1String("%1"))) text = text.arg(T::nowText());
      const QJsonObject want = obj(text.toUtf8());
      EXPECT_EQ(d.toObject(), want);
      EXPECT_EQ(DemoDatabase::find(table(name), id), std::optional<QJsonObject>(want));
    };
  };
  const auto isTaskList = [](const QJsonValue& d, T&) {
    const QJsonObject o = d.toObject();
    EXPECT_EQ(o.value("date").toString(), T::todayText());
    EXPECT_EQ(o.value("total_tasks").toInt(), 13);
    // The counts follow the statuses: none of the sample's is done.
    EXPECT_EQ(o.value("pending").toInt(), 13);
    EXPECT_EQ(o.value("completed").toInt(), 0);
    EXPECT_EQ(o.value("completion_percent").toInt(), 0);
    const QJsonArray tasks = o.value("tasks").toArray();
    // Guards the fixed positions read below. Inside a lambda, ASSERT leaves only the lambda, so
    // the remaining rows of the table still run.
    ASSERT_EQ(tasks.size(), 13);
    // The sample's one order of the day, as the board it opens lists it.
    EXPECT_EQ(tasks.at(0).toObject(), obj(R"({"s_no":1,"task_key":"today_orders","task_name":"Today's Orders",
        "count_details":"1 order","status":"Pending","default_badge":"Pending","route":"daily_orders","action_type":"orders"})"));
    // s_no counts from 1 while the array counts from 0, so number 13 is at position 12.
    EXPECT_EQ(tasks.at(12).toObject(), obj(R"({"s_no":13,"task_key":"daily_closing","task_name":"Daily Closing",
        "count_details":"Not completed","status":"Pending","default_badge":"Pending","route":"cash_counts","action_type":"closing"})"));
    for (const QJsonValue& task : tasks)
      EXPECT_EQ(task.toObject().value("default_badge"), task.toObject().value("status"));
  };

  // Ids in these rows follow from the seed, because the store is rebuilt for each row; no row sees
  // another's changes. "%31" is an encoded "1" and reaches product 1, while "1%2F2" decodes to
  // "1/2", is no number and matches nothing. Id 42 is matched but absent, so it gives "Not found",
  // unlike "abc", which gets the answer for unmatched calls. A new order keeps a sent status or
  // created_at and otherwise gets "pending" and the current time; a new credit settlement becomes
  // "Pending" even when "Settled" is sent.
  const std::vector<RouteCase> cases = {
      // 1, 2: products
      {"GET", "/api/products", nullptr, 200, isList("products", 2)},
      {"get", "/api/products", nullptr, 200, isList("products", 2)},
      {"POST", "/api/products", R"({"name":"Eclair","price":"40.00","id":50})", 201,
       isStored("products", 3, R"({"id":3,"name":"Eclair","price":"40.00"})")},
      {"POST", "/api/products", "[1,2]", 500,
       [](const QJsonValue& d, T&) { EXPECT_FALSE(d.toObject().value("error").toString().isEmpty()); }},
      {"PUT", "/api/products/2", R"({"price":"65.00","stock":5})", 200,
       [](const QJsonValue& d, T&) {
         // The request sends only price and stock. The seeded name must survive, so an update
         // merges the sent fields into the record instead of replacing it.
         EXPECT_EQ(d.toObject().value("name").toString(), "Pineapple Pastry");
         EXPECT_EQ(d.toObject().value("price").toString(), "65.00");
         EXPECT_EQ(DemoDatabase::find("products", 2)->value("stock").toInt(), 5);
       }},
      {"PUT", "/api/products/%31", R"({"stock":0})", 200,
       [](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject().value("id").toInt(), 1); EXPECT_EQ(d.toObject().value("stock").toInt(), 0); }},
      {"PUT", "/api/products/42", R"({"stock":1})", 404,
       [](const QJsonValue& d, T& t) { EXPECT_EQ(d.toObject(), obj(R"({"error":"Not found"})")); EXPECT_EQ(t.stored("products").size(), 2); }},
      {"PUT", "/api/products/abc", R"({"stock":1})", 404, isUnknown},
      {"PUT", "/api/products/1%2F2", R"({"stock":1})", 404, isUnknown},
      {"DELETE", "/api/products/1", nullptr, 200,
       [](const QJsonValue& d, T& t) { EXPECT_EQ(d.toObject().value("message").toString(), "Deleted"); EXPECT_EQ(t.stored("products").size(), 1); }},
      // 3-5: categories
      {"GET", "/api/categories", nullptr, 200, isList("categories", 2)},
      {"POST", "/api/categories", R"({"name":"Breads"})", 201, isStored("categories", 3, R"({"id":3,"name":"Breads"})")},
      {"PATCH", "/api/categories/reorder", R"({"order":[2,1]})", 200, isMessage("Reordered")},
      {"PUT", "/api/categories/7/reorder", nullptr, 200, isMessage("Reordered")},
      {"PUT", "/api/categories/1", R"({"color":"Red"})", 200,
       [](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject().value("color").toString(), "Red"); EXPECT_EQ(d.toObject().value("name").toString(), "Cakes"); }},
      {"DELETE", "/api/categories/2", nullptr, 200,
       [](const QJsonValue& d, T& t) { EXPECT_EQ(d.toObject().value("message").toString(), "Deleted"); EXPECT_EQ(t.stored("categories").size(), 1); }},
      // 6, 7: orders
      {"GET", "/api/orders", nullptr, 200, isList("orders", 2)},
      {"POST", "/api/orders", R"({"total":80,"created_at":"2001-01-01T00:00:00"})", 201,
       isStored("orders", 3, R"({"id":3,"total":80,"created_at":"2001-01-01T00:00:00","status":"pending"})")},
      {"POST", "/api/orders", R"({"total":80,"status":"completed"})", 201,
       isStored("orders", 3, R"({"id":3,"total":80,"created_at":"%1","status":"completed"})")},
      {"PATCH", "/api/orders/2/status", R"({"status":"completed","other":1})", 200,
       [](const QJsonValue& d, T&) {
         EXPECT_EQ(d.toObject().value("message").toString(), "Status updated");
         // The answer's message does not show the new status, so it is read back from the store.
         EXPECT_EQ(DemoDatabase::find("orders", 2)->value("status").toString(), "completed");
         // The status route takes the status alone from the body; other fields sent with it are
         // not stored.
         EXPECT_FALSE(DemoDatabase::find("orders", 2)->contains("other"));
       }},
      {"PUT", "/api/orders/2/status", R"({"status":"cancelled"})", 200,
       [](const QJsonValue&, T&) { EXPECT_EQ(DemoDatabase::find("orders", 2)->value("status").toString(), "cancelled"); }},
      {"PUT", "/api/orders/1", R"({"total":600})", 200,
       [](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject().value("total").toInt(), 600); EXPECT_EQ(d.toObject().value("status").toString(), "completed"); }},
      {"PATCH", "/api/orders/x/status", R"({"status":"completed"})", 404, isUnknown},
      {"GET", "/api/orders?date=2024-05-10", nullptr, 404, isUnknown},
      // 8: upload
      {"POST", "/api/upload", nullptr, 200,
       [](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject().value("imageUrl").toString(), DemoDatabase::placeholderImageUrl()); }},
      // 9, 10: staff
      {"GET", "/api/staff", nullptr, 200, isList("staff", 2)},
      {"POST", "/api/staff", R"({"name":"Lena","role":"Baker"})", 201, isStored("staff", 3, R"({"id":3,"name":"Lena","role":"Baker"})")},
      {"PUT", "/api/staff/2", R"({"has_access":false})", 200,
       [](const QJsonValue& d, T&) { EXPECT_FALSE(d.toObject().value("has_access").toBool()); EXPECT_EQ(d.toObject().value("role").toString(), "Manager"); }},
      {"DELETE", "/api/staff/2", nullptr, 200,
       [](const QJsonValue& d, T& t) { EXPECT_EQ(d.toObject().value("message").toString(), "Deleted"); EXPECT_EQ(t.stored("staff").size(), 1); }},
      // 11, 12: reports
      {"GET", "/api/reports/today", nullptr, 200,
       [](const QJsonValue& d, T&) { EXPECT_EQ(d.toObject(), obj(R"({"pending":2,"completed":5,"revenue":"2500.00","deliveries":1})")); }},
      {"GET", "/api/reports/analytics", nullptr, 200,
       [](const QJsonValue& d, T&) {
         EXPECT_EQ(d.toObject(), obj(R"({"sales":{"today_sales":"2500.00","weekly_sales":"15000.00","monthly_sales":"55000.00"},
             "topItems":[{"name":"Chocolate Truffle","count":15,"revenue":"7500.00"},{"name":"Pineapple Pastry","count":10,"revenue":"600.00"}]})"));
       }},
      {"POST", "/api/reports/today", nullptr, 404, isUnknown},
      // 13: expenses
      {"GET", "/api/expenses", nullptr, 200, isList("expenses", 2)},
      {"POST", "/api/expenses", R"({"name":"Milk","rate":40})", 201,
       isStored("expenses", 3, R"({"id":3,"name":"Milk","rate":40,"created_at":"%1"})")},
      // 14, 15: credit book
      {"GET", "/api/credit-payment-transactions", nullptr, 200, isList("credit_payment_transactions", 0)},
      {"GET", "/api/credit-settlements/transactions", nullptr, 200, isList("credit_payment_transactions", 0)},
      {"GET", "/api/credit-settlements", nullptr, 200, isList("credit_settlements", 0)},
      {"POST", "/api/credit-settlements", R"({"total_amount":"900","status":"Settled"})", 201,
       isStored("credit_settlements", 1, R"({"id":1,"total_amount":"900","status":"Pending","created_at":"%1"})")},
      // 16 without a bill of that id falls through to the end.
      {"POST", "/api/credit-settlements/7/settle", nullptr, 404, isUnknown},
      // 17: payslips
      {"GET", "/api/staff/payslips", nullptr, 200, isList("payslips", 1)},
      {"GET", "/api/staff/1/payslips", nullptr, 200, isList("payslips", 1)},
      {"POST", "/api/payslips", R"({"staff_id":2,"amount":2500})", 201,
       isStored("payslips", 2, R"({"id":2,"staff_id":2,"amount":2500})")},
      // 18: customers
      {"GET", "/api/customers", nullptr, 200, isList("customers", 0)},
      {"POST", "/api/customers", R"({"name":"Asha","phone":"99"})", 201,
       isStored("customers", 1, R"({"id":1,"name":"Asha","phone":"99","created_at":"%1"})")},
      // 19: shop profile
      {"PUT", "/api/shops/me", R"({"name":"Mine"})", 200,
       [](const QJsonValue& d, T& t) {
         // Only the name was sent; id, address and phone come from the seeded profile.
         const QJsonObject want = obj(R"({"id":1,"name":"Mine","address":"123 Demo St","phone":"9876543210"})");
         EXPECT_EQ(d.toObject(), want);
         // A second request shows that the change was stored and not merely echoed in the answer.
         EXPECT_EQ(t.call("GET", "/api/shops/me").data.toObject(), want);
       }},
      // 20-22: task manager
      {"GET", "/api/task-manager/settings", nullptr, 200,
       [](const QJsonValue& d, T&) {
         const QJsonArray s = d.toObject().value("settings").toArray();
         ASSERT_EQ(s.size(), 13);
         // sort is the position plus one: position 0 has sort 1, position 9 has 10 and position 12
         // has 13.
         EXPECT_EQ(s.at(0).toObject(), obj(R"({"task_key":"today_orders","name":"Today's Orders","is_enabled":true,"sort":1})"));
         EXPECT_EQ(s.at(9).toObject(), obj(R"({"task_key":"expiring_products","name":"Expiring Products","is_enabled":true,"sort":10})"));
         EXPECT_EQ(s.at(12).toObject(), obj(R"({"task_key":"daily_closing","name":"Daily Closing","is_enabled":true,"sort":13})"));
       }},
      {"POST", "/api/task-manager/settings", R"({"settings":[]})", 200, isMessage("Settings saved")},
      {"PUT", "/api/task-manager/settings", nullptr, 404, isUnknown},
      {"POST", "/api/task-manager/status/4", nullptr, 404, isUnknown},
      {"GET", "/api/task-manager/reminders", nullptr, 404, isUnknown},
      {"GET", "/api/task-manager", nullptr, 200, isTaskList},
      {"POST", "/api/task-manager/status", R"({"date":"2024-05-10","task_key":"expenses","status":"Completed"})", 200,
       [](const QJsonValue& d, T& t) {
         EXPECT_EQ(d.toObject().value("message").toString(), "Status updated");
         // Asks for the list again, because the status answer says nothing about the counts. The
         // expenses task is at position 2, and with one of the 13 tasks done, completed goes from
         // 0 to 1.
         const QJsonObject list = t.call("GET", "/api/task-manager").data.toObject();
         EXPECT_EQ(list.value("tasks").toArray().at(2).toObject().value("status").toString(), "Completed");
         EXPECT_EQ(list.value("completed").toInt(), 1);
       }},
      // 23: clients, each with the products it takes
      {"GET", "/api/clients", nullptr, 200,
       [](const QJsonValue& d, T&) {
         const QJsonObject o = d.toObject();
         EXPECT_EQ(o.value("status").toString(), "success");
         const QJsonArray clients = o.value("data").toArray();
         QStringList counts;
         for (const QJsonValue& c : clients) counts << QString::number(c.toObject().value("products").toArray().size());
         // Products per client in list order, joined so that one comparison shows the whole
         // distribution. Product ids run on across clients: the first three take 2 each and the
         // fourth takes 3, so its last is the ninth product, id 109, and the fifth client's only
         // one is the tenth, id 110.
         EXPECT_EQ(counts.join(','), "2,2,2,3,1");
         EXPECT_EQ(clients.at(3).toObject().value("products").toArray().at(2).toObject(),
                   obj(R"({"id":109,"shop_id":1,"client_id":4,"product_name":"Onion","quantity":250})"));
         EXPECT_EQ(clients.at(4).toObject().value("products").toArray().at(0).toObject(),
                   obj(R"({"id":110,"shop_id":1,"client_id":5,"product_name":"Sugar","quantity":500})"));
       }},
      {"GET", "/api/clients/3/products", nullptr, 404, isUnknown},
      {"GET", "/api/wallets", nullptr, 404, isUnknown},
  };

  for (const RouteCase& c : cases) {
    // Names the row in failure messages, since the checks are shared by many rows.
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Clearing removes the demo flag along with the tables, so seeding must follow and the flag
    // must be set again. Without the last step handle() would pass the row's request on.
    prefs().clear();
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
    // An array body is kept as an array, so that the "[1,2]" row really sends something that is
    // not an object and gets its 500. A row without a body sends JSON null.
    const QJsonValue body = c.body ? QJsonDocument::fromJson(c.body).isArray()
                                         ? QJsonValue(QJsonDocument::fromJson(c.body).array())
                                         : QJsonValue(obj(c.body))
                                   : QJsonValue();
    const ApiResponse r = call(QString::fromLatin1(c.method), QString::fromLatin1(c.path), body);
    EXPECT_EQ(r.statusCode, c.status);
    // The raw bytes must parse as JSON too, on error answers as well, since the checks themselves
    // look only at the decoded data.
    EXPECT_EQ(QJsonDocument::fromJson(r.rawBody).isNull(), false);
    // Runs before the next row clears the store, so reads through the fixture still see this row's
    // result.
    c.check(r.data, *this);
  }
}

// Saved as new, then again with its id when its wallet is activated, and
// once more from a queue that has no id: one customer, changed each time.
TEST_F(DemoDioInterceptorTest, ACustomerSavedAgainIsChangedNotListedTwice) {
  const ApiResponse added = call("POST", "/api/customers", obj(R"({"name":"Ravi Kumar","phone":"9800011122"})"));
  EXPECT_EQ(added.statusCode, 201);
  const qint64 id = added.data.toObject().value("id").toInteger();
  // Carries the id given at the first save, so it is taken as a change: status 200 instead of 201,
  // with the id unchanged.
  QJsonObject withWallet = obj(R"({"name":"Ravi Kumar","phone":"9800011122","id_no":"R7"})");
  withWallet.insert("id", id);
  const ApiResponse changed = call("POST", "/api/customers", withWallet);
  EXPECT_EQ(changed.statusCode, 200);
  EXPECT_EQ(changed.data.toObject().value("id").toInteger(), id);
  // Has no id, and its phone has spaces at both ends. It must still find the customer saved as
  // "9800011122", so phones are matched without the outer spaces.
  call("POST", "/api/customers", obj(R"({"name":"Ravi Kumar","phone":" 9800011122 ","email":"r@k.in"})"));
  const QJsonArray listed = call("GET", "/api/customers").data.toArray();
  ASSERT_EQ(listed.size(), 1);
  // id_no came with the second save and was not sent with the third, while the email came only
  // with the third. Both being present shows that each save adds to the record.
  EXPECT_EQ(listed.at(0).toObject().value("id_no").toString(), "R7");
  EXPECT_EQ(listed.at(0).toObject().value("email").toString(), "r@k.in");
  // Another phone is another customer.
  EXPECT_EQ(call("POST", "/api/customers", obj(R"({"name":"Ravi Kumar","phone":"9800011123"})")).statusCode, 201);
  EXPECT_EQ(call("GET", "/api/customers").data.toArray().size(), 2);
}

// The order rows count what the board they open lists: tomorrow's are the
// orders with a line picked up the day after the one asked for.
TEST_F(DemoDioInterceptorTest, TheOrderTasksCountTheBoardOfTheDayAndOfTheNext) {
  // Builds an order whose lines are stored as JSON text in items_json, not as a nested array. The
  // pickup day is a field of the line and is separate from the order's created_at.
  const auto order = [](const char* created, const char* pickup) {
    QJsonObject o{{"total", 100.0}, {"status", "pending"}, {"payment_mode", "Cash"}, {"created_at", created}};
    if (pickup) {
      const QJsonArray lines{QJsonObject{{"name", "Cake"}, {"price", 100.0}, {"quantity", 1}, {"pickupDate", pickup}}};
      o.insert("items_json", QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact)));
    }
    return o;
  };
  call("POST", "/api/orders", order("2024-05-09T12:00:00", "2024-05-11T00:00:00.000"));
  // Created on the 10th but picked up on the 11th. If the day's count went by creation date, the
  // 10th would show "2 orders" instead of "1 order".
  call("POST", "/api/orders", order("2024-05-10T08:00:00", "2024-05-11T00:00:00.000"));
  call("POST", "/api/orders", order("2024-05-08T08:00:00", "2024-05-12T00:00:00.000"));
  const auto counts = [](const QString& day) {
    QStringList out;
    ApiRequest asked = request("GET", "/api/task-manager");
    // The day travels as a query item and not in the path. call() has no parameter for a query, so
    // the request is handed to handle() directly.
    asked.query.addQueryItem("date", day);
    const QJsonArray tasks = DemoDioInterceptor::handle(asked).value_or(ApiResponse{}).data.toObject().value("tasks").toArray();
    // Positions 0 and 1 are the order rows for the asked day and for the day after. Their text has
    // a singular form for one and a plural for zero or several.
    for (int i : {0, 1}) out << tasks.at(i).toObject().value("count_details").toString();
    return out;
  };
  // The sample's order of today; two picked up on the 11th, one on the 12th.
  EXPECT_EQ(counts("2024-05-10"), (QStringList{"1 order", "2 orders"}));
  // Shifts the window by one day: the two pickups of the 11th move from the second row to the
  // first, and the pickup of the 12th appears in the second.
  EXPECT_EQ(counts("2024-05-11"), (QStringList{"2 orders", "1 order"}));
  EXPECT_EQ(counts("2024-05-13"), (QStringList{"0 orders", "0 orders"}));
}

// An unmatched call is still answered, not passed on, and leaves a log line naming it. The capture
// has to exist before the call to record that line.
TEST_F(DemoDioInterceptorTest, UnmatchedRequestsFailWith404AndStoreNothing) {
  test::LogCapture log;
  // Taken of the whole preferences, so a write to some other table or key would show up as well.
  const QJsonObject before = prefs().toJson();
  const ApiResponse r = call("POST", "/api/wallets/topup", obj(R"({"amount":5})"));
  EXPECT_EQ(r.statusCode, 404);
  EXPECT_EQ(r.data.toObject().value("error").toString(), "The demo has no answer for POST /api/wallets/topup");
  EXPECT_TRUE(log.contains(QStringLiteral("DemoDioInterceptor: Unhandled path POST /api/wallets/topup")));
  EXPECT_EQ(prefs().toJson(), before);
}

// Text that is not a list makes reading the table fail. The failure must come back as an answer
// with status 500, and its error must name the stored key, which is the table name with a prefix.
TEST_F(DemoDioInterceptorTest, ADamagedTableAnswers500WithTheFailure) {
  storeRaw(QStringLiteral("expenses"), QStringLiteral("not a list"));
  const ApiResponse r = call("GET", "/api/expenses");
  EXPECT_EQ(r.statusCode, 500);
  EXPECT_TRUE(r.data.toObject().value("error").toString().contains(QStringLiteral("demo_db_expenses")));
}

// ---- Settlement of a credit bill ----

struct SettleCase {
  const char* name;
  const char* bill;  // the credit bill as POSTed
  const char* body;  // nullptr: no body
  // Held as text but compared as a number, so "250.5" matches a bill total written "250.50".
  const char* settledAmount;
  const char* status;
  const char* repayment;  // amount_paid, remaining_balance, payment_mode, customer, shop
  const char* tag;        // appended to order 2, %1 standing for now
};

// Each case settles one bill and follows the three effects: the bill's new sum and status, a new
// repayment, and a note on the order. The payment is paying_amount, else amount, else all that
// remains, and never more than that. With 500 of 1000 settled, paying 300 gives 800 and leaves
// 200, so "Partially Paid"; offering 900 pays only the open 500. Paying 99.995 of 100 leaves
// 0.005, which counts as "Settled".
TEST_F(DemoDioInterceptorTest, SettlementUpdatesTheBillAddsARepaymentAndTagsTheOrder) {
  const std::vector<SettleCase> cases = {
      {"partial payment, amounts as texts",
       R"({"total_amount":"1000","settled_amount":"500","order_id":2,"customer_name":"Asha","shop_id":4})",
       R"({"paying_amount":300,"payment_mode":"UPI"})", "800", "Partially Paid",
       R"({"amount_paid":300,"remaining_balance":200,"payment_mode":"UPI","customer_name":"Asha","shop_id":4})",
       " | PARTIAL_PAYMENT:₹300 via UPI on %1 (Remaining: ₹200)"},
      {"no body settles the rest in cash",
       R"({"total_amount":"1000","settled_amount":"500","order_id":2})", nullptr, "1000", "Settled",
       R"({"amount_paid":500,"remaining_balance":0,"payment_mode":"Cash","customer_name":"Walk-in Customer","shop_id":1})",
       " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:%1"},
      {"overpayment settles exactly the total",
       R"({"total_amount":1000,"settled_amount":500,"order_id":2})", R"({"amount":"900","payment_mode":"Card"})", "1000",
       "Settled", R"({"amount_paid":500,"remaining_balance":0,"payment_mode":"Card","customer_name":"Walk-in Customer","shop_id":1})",
       " | SETTLED_FROM_CREDIT:Card | SETTLED_AT:%1"},
      {"unreadable amount pays what remains; order found by number",
       R"({"total_amount":"250.50","order_number":"B-7"})", R"({"paying_amount":"abc"})", "250.5", "Settled",
       R"({"amount_paid":250.5,"remaining_balance":0,"payment_mode":"Cash","customer_name":"Walk-in Customer","shop_id":1})",
       " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:%1"},
      {"paying_amount wins over amount; remainder within a cent counts as settled",
       R"({"total_amount":"100","settled_amount":"0","order_id":2})", R"({"paying_amount":"99.995","amount":1})", "99.995",
       "Settled", R"({"amount_paid":99.995,"remaining_balance":0.005,"payment_mode":"Cash","customer_name":"Walk-in Customer","shop_id":1})",
       " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:%1"},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().clear();
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
    // Order 2 carries a number and earlier notes, so both lookups and the append are seen.
    DemoDatabase::update(QStringLiteral("orders"), 2, obj(R"({"order_number":"B-7","special_instructions":"PHONE:1"})"));
    // An earlier repayment makes the new one number 2 while the bill is number 1, so mixing up the
    // two ids would be noticed.
    DemoDatabase::insert(QStringLiteral("credit_payment_transactions"), obj(R"({"amount_paid":1})"));
    const int billId = call("POST", "/api/credit-settlements", obj(c.bill)).data.toObject().value("id").toInt();
    // The settle path below has the id 1 written into it, so going on with another id would test
    // the wrong bill.
    ASSERT_EQ(billId, 1);

    const ApiResponse r = call("PATCH", "/api/credit-settlements/1/settle", c.body ? QJsonValue(obj(c.body)) : QJsonValue());
    ASSERT_EQ(r.statusCode, 200) << r.rawBody.constData();
    const QJsonObject bill = r.data.toObject();
    EXPECT_DOUBLE_EQ(bill.value("settled_amount").toDouble(), QString::fromLatin1(c.settledAmount).toDouble());
    EXPECT_EQ(bill.value("status").toString(), QString::fromLatin1(c.status));
    EXPECT_EQ(bill.value("settled_at").toString(), nowText());
    // The answer must be the record as stored, including the new sum, status and time.
    EXPECT_EQ(DemoDatabase::find(QStringLiteral("credit_settlements"), 1), std::optional<QJsonObject>(bill));

    const QJsonArray repayments = stored(QStringLiteral("credit_payment_transactions"));
    // One earlier repayment plus exactly one new one; it also guards the read of position 1.
    ASSERT_EQ(repayments.size(), 2);
    const QJsonObject repayment = repayments.at(1).toObject();
    EXPECT_EQ(repayment.value("id").toInt(), 2);
    EXPECT_EQ(repayment.value("credit_settlement_id").toInt(), 1);
    EXPECT_EQ(repayment.value("payment_date").toString(), nowText());
    EXPECT_EQ(repayment.value("created_at").toString(), nowText());
    // value() gives Undefined for a missing key, so this demands that the field is absent and not
    // merely null.
    EXPECT_EQ(repayment.value("settle_mode"), QJsonValue(QJsonValue::Undefined));
    const QJsonObject want = obj(c.repayment);
    for (auto it = want.begin(); it != want.end(); ++it) {
      // Sums of doubles are not exact: 100 - 99.995 need not equal the literal 0.005, hence the
      // small tolerance. Texts are compared exactly.
      if (it.value().isDouble()) EXPECT_NEAR(repayment.value(it.key()).toDouble(), it.value().toDouble(), 1e-9) << it.key().toStdString();
      else EXPECT_EQ(repayment.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(repayment.value("settled_payment_mode"), QJsonValue(QJsonValue::Undefined));
    // The same mode is kept under different names: settled_payment_mode on the bill and
    // payment_mode on the repayment.
    EXPECT_EQ(bill.value("settled_payment_mode"), repayment.value("payment_mode"));

    // The tag must follow the earlier note instead of replacing it. It is decoded as UTF-8 because
    // the partial payment's tag contains the rupee sign.
    EXPECT_EQ(DemoDatabase::find(QStringLiteral("orders"), 2)->value("special_instructions").toString(),
              QStringLiteral("PHONE:1") + QString::fromUtf8(c.tag).arg(nowText()));
    // The other seeded order must stay untouched, whether the bill named its order by id or by
    // number.
    EXPECT_FALSE(DemoDatabase::find(QStringLiteral("orders"), 1)->contains("special_instructions"));
  }
}

TEST_F(DemoDioInterceptorTest, SettlementFailuresAnswer500AndOtherMethodsFail) {
  call("POST", "/api/credit-settlements", obj(R"({"total_amount":"1000"})"));

  // A payment mode that is a number and not a text makes settling fail. The bill must still be
  // "Pending" afterwards, so the failure comes before the bill is changed.
  const ApiResponse badMode = call("PUT", "/api/credit-settlements/1/settle", obj(R"({"payment_mode":5})"));
  EXPECT_EQ(badMode.statusCode, 500);
  EXPECT_FALSE(badMode.data.toObject().value("error").toString().isEmpty());
  EXPECT_EQ(DemoDatabase::find(QStringLiteral("credit_settlements"), 1)->value("status").toString(), "Pending");

  // A body that is an array is refused with 500, unlike a missing body, which settles the rest in
  // cash.
  EXPECT_EQ(call("POST", "/api/credit-settlements/1/settle", QJsonArray{1}).statusCode, 500);

  // GET is not a settling method, and nothing else takes the path.
  const ApiResponse get = call("GET", "/api/credit-settlements/1/settle");
  EXPECT_EQ(get.statusCode, 404);
  EXPECT_FALSE(get.data.toObject().value("error").toString().isEmpty());
  // Checked after both failed settlements and the GET: none of them may leave a repayment behind.
  EXPECT_TRUE(stored(QStringLiteral("credit_payment_transactions")).isEmpty());
}

}  // namespace
}  // namespace tallimor
