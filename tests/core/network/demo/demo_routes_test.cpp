/*
 * Sends the program's requests through the two clients that carry them, the shared API client and
 * the plain HTTP client, with demo mode on, and checks the answers against what the callers read.
 * One table of calls drives three tests: route texts found in the sources are covered, each call
 * gets its shape, and a path one segment longer gets 404. The other tests mostly write and then
 * read back through the same routes, so they rest on the seeded tables and on the order of their
 * steps. A fake back end stands behind both clients and counts what slips through.
 */
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/demo/demo_database.h"
#include "core/network/demo_http_client.h"
#include "core/state/provider_container.h"
#include "demo_test_support.h"
#include "features/support_chat/models/chat_message.h"
#include "features/wallet/models/wallet_model.h"
#include "support/fake_backend.h"
#include "support/source_texts.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace tallimor {
namespace {

using test::obj;
using test::routeTextsInSources;
using test::runTask;

// The answer of a request through the shared client, a refusal included.
QCoro::Task<ApiResponse> answerOf(ApiClient& api, ApiRequest request) {
  // The catch sits inside the coroutine, so a refusal ends the task with a value and a test can
  // check its status and body like those of a success. Failures of other types still leave as
  // exceptions.
  try {
    // The request is a by-value parameter, so the coroutine frame owns it and it can be moved on.
    // The client is only referenced and has to outlive the task.
    co_return co_await api.send(std::move(request));
  } catch (const ApiException& e) {
    co_return e.response;
  }
}

// One request the program makes. `plain` ones go through the plain HTTP
// client (halls, held bills), the rest through the shared client.
struct DemoRouteCall {
  const char* method;
  const char* path;  // with the query the caller sends
  const char* body;  // JSON text, or nullptr
  // What the caller reads: "list", "object", "object:key,key", or "refused"
  // (a 4xx with an `error` the person can read).
  const char* reads;
  // Rows that leave this out go through the shared client. One route can use both: held bills are
  // listed through the shared client but saved and deleted through the plain one.
  bool plain = false;
};

// Each request the program makes, in an order where a later one can use what
// an earlier one made. Kept beside the sources' route texts: the first test
// fails when a route appears in the sources that this table does not ask.
const DemoRouteCall kProgramCalls[] = {
    {"GET", "/api/products", nullptr, "list"},
    {"POST", "/api/products", R"({"name":"Eclair","price":"40.00"})", "object:id"},
    {"PUT", "/api/products/1", R"({"stock":4})", "object:stock"},
    {"DELETE", "/api/products/3", nullptr, "object"},
    {"GET", "/api/categories", nullptr, "list"},
    {"POST", "/api/categories", R"({"name":"Breads"})", "object:id"},
    {"PUT", "/api/categories/1", R"({"color":"Red"})", "object:name"},
    {"PUT", "/api/categories/1/reorder", R"({"order":[1,2]})", "object"},
    {"DELETE", "/api/categories/3", nullptr, "object"},
    {"GET", "/api/orders?limit=50", nullptr, "list"},
    {"POST", "/api/orders", R"({"total":80,"items":[]})", "object:id,status"},
    {"PUT", "/api/orders/1", R"({"total":600})", "object:total"},
    {"PUT", "/api/orders/1/status", R"({"status":"completed"})", "object"},
    {"DELETE", "/api/orders/3", nullptr, "object"},
    {"POST", "/api/upload", nullptr, "object:imageUrl"},
    {"GET", "/api/staff", nullptr, "list"},
    {"POST", "/api/staff", R"({"name":"Lena","role":"Baker"})", "object:id"},
    {"PUT", "/api/staff/1", R"({"has_access":false})", "object:name"},
    {"DELETE", "/api/staff/3", nullptr, "object"},
    {"GET", "/api/staff/payslips", nullptr, "list"},
    {"POST", "/api/payslips", R"({"staff_id":2,"amount":2500})", "object:id"},
    {"GET", "/api/reports/today", nullptr, "object:revenue"},
    {"GET", "/api/reports/analytics", nullptr, "object:sales,topItems"},
    {"GET", "/api/expenses", nullptr, "list"},
    {"POST", "/api/expenses", R"({"name":"Milk","rate":40})", "object:id,created_at"},
    {"POST", "/api/credit-settlements", R"({"total_amount":"400","order_id":2})", "object:id,status"},
    {"GET", "/api/credit-settlements", nullptr, "list"},
    {"PATCH", "/api/credit-settlements/1/settle", R"({"paying_amount":100})", "object:status"},
    {"GET", "/api/credit-payment-transactions", nullptr, "list"},
    {"GET", "/api/credit-settlements/transactions", nullptr, "list"},
    {"GET", "/api/customers", nullptr, "list"},
    {"POST", "/api/customers", R"({"name":"Asha","phone":"99"})", "object:id"},
    {"DELETE", "/api/customers/1", nullptr, "object"},
    {"GET", "/api/shops/me", nullptr, "object:name"},
    {"PUT", "/api/shops/me", R"({"phone":"111"})", "object:name,phone"},
    {"GET", "/api/task-manager?date=2024-05-10", nullptr, "object:tasks,completed"},
    {"GET", "/api/task-manager/settings", nullptr, "object:settings"},
    {"POST", "/api/task-manager/settings", R"({"settings":[]})", "object"},
    {"POST", "/api/task-manager/status", R"({"date":"2024-05-10","task_key":"expenses","status":"Completed"})", "object"},
    {"POST", "/api/task-manager/reminders", R"({"action":"create","title":"Gas","date":"2024-05-10"})", "object"},
    {"GET", "/api/clients", nullptr, "object:data"},
    {"POST", "/api/clients", R"({"name":"Lakeside Mess","product_name":"Rice","quantity":40})", "object:id"},
    {"PUT", "/api/clients", R"({"id":1,"name":"Annapoorna Canteen","phone":"12"})", "object:name"},
    {"POST", "/api/clients/products", R"({"client_id":1,"product_name":"Dosa","quantity":30})", "object:id"},
    {"PUT", "/api/clients/products", R"({"id":101,"quantity":220})", "object:quantity"},
    {"DELETE", "/api/clients/products", R"({"id":102})", "object"},
    {"DELETE", "/api/clients?id=2", R"({"id":2})", "object"},
    {"GET", "/api/wallet", nullptr, "list"},
    {"GET", "/api/wallet/search?q=kav", nullptr, "list"},
    {"POST", "/api/wallet/refill", R"({"wallet_id":1,"customer_id":1,"amount":50,"password":"p","payment_mode":"Cash"})",
     "object:balance_after"},
    {"POST", "/api/wallet/pay", R"({"customer_id":1,"amount":20,"bill_number":"B-1"})", "object:success"},
    {"GET", "/api/wallet/transactions?wallet_id=1", nullptr, "list"},
    {"POST", "/api/wallet/activate", R"({"customer_id":9,"id_no":"S9","name":"Nila","phone":"93"})", "object:id"},
    {"POST", "/api/wallet/toggle-freeze", R"({"wallet_id":2,"freeze":true})", "object:success"},
    {"GET", "/api/table_management", nullptr, "object:spaces,tables"},
    {"POST", "/api/table_management", R"({"spaces":[{"id":"s1","title":"Hall"}],"tables":[]})", "object"},
    {"GET", "/api/attendance", nullptr, "list"},
    {"POST", "/api/attendance", R"({"staff_id":1,"date":"2024-05-10","status":"present"})", "object"},
    {"GET", "/api/cash-counts", nullptr, "list"},
    {"POST", "/api/cash-counts", R"({"date":"2024-05-10","total_amount":500,"denominations_json":"{\"500\":1}"})", "object"},
    {"GET", "/api/support/me", nullptr, "object:ticket_status,messages"},
    {"POST", "/api/support/me", R"({"message_text":"Hello","attachment_url":null})", "object"},
    {"GET", "/api/raw_materials?b2b=0", nullptr, "list"},
    {"POST", "/api/raw_materials", R"([{"id":1,"name":"Rice"}])", "object"},
    {"GET", "/api/modifiers_master", nullptr, "list"},
    {"POST", "/api/modifiers_master", R"([{"id":1,"name":"Extra cheese","price":20}])", "object"},
    {"GET", "/api/print_queue?_t=1", nullptr, "list"},
    {"PUT", "/api/print_queue", R"({"id":1})", "object"},
    {"DELETE", "/api/print_queue", nullptr, "object"},
    {"GET", "/api/app_settings?type=receipt", nullptr, "object"},
    {"PUT", "/api/app_settings?type=permissions", R"({"rolePermissions":{},"activeRole":"Owner"})", "object"},
    {"GET", "/api/settings.php?_t=1", nullptr, "object:status,settings"},
    {"POST", "/api/settings.php", R"({"setting_type":"business","payload":{"billPrefix":"DM-"}})", "object"},
    {"POST", "/api/sync-log", R"({"step":"orders"})", "object"},
    {"GET", "/api/hold-orders?shop_id=1", nullptr, "list"},
    {"POST", "/api/hold-orders?shop_id=1", R"({"id":"H-1","customer_name":"Table 2","total_amount":90,"items":[]})",
     "object:id", true},
    {"DELETE", "/api/hold-orders/H-1?shop_id=1", nullptr, "object", true},
    {"GET", "/api/party-halls", nullptr, "list", true},
    {"GET", "/api/party-halls/all-bookings", nullptr, "list", true},
    {"GET", "/api/party-halls/1/availability?date=2024-05-10", nullptr, "list", true},
    {"GET", "/api/party-halls/1/booking-counts?month=2024-05", nullptr, "object", true},
    {"POST", "/api/party-halls/book",
     R"({"hall_id":1,"booking_date":"2024-05-11","start_time":"10:00","end_time":"12:00","customer_name":"Ravi"})",
     "object:id", true},
    {"PUT", "/api/party-halls/bookings/1", R"({"notes":"Anniversary"})", "object", true},
    {"DELETE", "/api/party-halls/bookings/1", nullptr, "object", true},
    {"POST", "/api/party-halls", R"({"name":"Garden Hall","capacity":80})", "object:id", true},
    {"PUT", "/api/party-halls/2", R"({"capacity":90})", "object:capacity", true},
    {"DELETE", "/api/party-halls/2", nullptr, "object", true},
    // What needs a real shop or a real back end is refused, never faked.
    {"POST", "/api/upload-voicenote", nullptr, "refused"},
    {"POST", "/api/web-auth/session/approve", R"({"token":"abc"})", "refused"},
    {"POST", "/api/shops/login", R"({"name":"x","password":"y"})", "refused"},
    {"POST", "/api/shops/register", R"({"name":"x","email":"a@b","password":"secret"})", "refused"},
    {"POST", "/api/shops/forgot-password/send-code", R"({"email":"a@b"})", "refused"},
    {"POST", "/api/shops/forgot-password/verify-and-reset", R"({"email":"a@b","code":"1","new_password":"n"})", "refused"},
    {"GET", "/api/app-updates/latest", nullptr, "refused"},
};

// A route text covers a call when it is the call's path, or the start of it
// when the text is a prefix ending in "/"; "%1" and "<id>" stand for an id.
bool asked(const QString& routeText) {
  // Both placeholders become 1, so a row that is to cover a text with an id inside it has to use
  // id 1: "/api/party-halls/%1/availability" is covered by the row for hall 1 and would not be by
  // one for hall 2.
  QString route = routeText;
  route.replace(QStringLiteral("%1"), QStringLiteral("1")).replace(QStringLiteral("<id>"), QStringLiteral("1"));
  // Only paths are compared. A path asked with GET also covers the same text where the sources use
  // it with PUT, so a new method on a known path needs its row added by hand.
  for (const DemoRouteCall& c : kProgramCalls) {
    // The query is cut from the row's path but not from the route text, which is compared as it
    // comes.
    const QString path = QString::fromLatin1(c.path).section(QLatin1Char('?'), 0, 0);
    // The prefix rule needs the closing slash: "/api/products/" is covered by "/api/products/1",
    // while "/api/staff" needs a row of exactly that path and is not covered by
    // "/api/staff/payslips".
    if (path == route || (route.endsWith(QLatin1Char('/')) && path.startsWith(route))) return true;
  }
  return false;
}

QJsonValue jsonOf(const QByteArray& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  // Text that is empty or not JSON gives a null value, which is neither an array nor an object, so
  // the shape checks fail on it without a parse error of their own.
  return doc.isArray() ? QJsonValue(doc.array()) : doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
}

// The shared client as the program builds it, pointed at a loopback back end
// that must hear nothing while the demo is on.
class DemoRoutesTest : public test::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // Removed so that a value set on the machine running the tests cannot take part in choosing
    // the back end's address.
    qunsetenv("TALLIMOR_API_BASE");
    // With the address of the fake back end in place, a request that escapes the demo arrives
    // there and is counted, where otherwise it might fail unnoticed or reach a real server.
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend_.baseUrl());
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("sample_jwt"));
    // The seeded rows are what the tests below count from, among them a balance of 500 in wallet
    // 1, two reminders and five clients. A change to the seed data changes those expectations too.
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
  }

  // Status and body of one call, through the client its caller uses.
  std::pair<int, QJsonValue> ask(const DemoRouteCall& c) {
    // The `reads` field is not looked at here. It is for the calling test to judge the answer, so
    // the helpers below can pass any text in it.
    const QString full = QString::fromLatin1(c.path);
    const QByteArray body = c.body ? QByteArray(c.body) : QByteArray();
    if (c.plain) {
      // The plain client takes a whole address, query included, while the shared client further
      // down gets path and query as separate parts.
      const QString address = backend_.baseUrl() + full;
      const QString method = QString::fromLatin1(c.method);
      HttpResponse r;
      // Whatever is not GET, POST or PUT ends up as a DELETE here, so a PATCH row must not be
      // marked `plain`: it would be sent with the wrong method and without its body.
      if (method == QLatin1String("GET")) r = runTask(demo_http_client::get(address));
      else if (method == QLatin1String("POST")) r = runTask(demo_http_client::post(address, body));
      else if (method == QLatin1String("PUT")) r = runTask(demo_http_client::put(address, body));
      else r = runTask(demo_http_client::del(address));
      return {r.statusCode, jsonOf(r.body)};
    }
    ApiRequest request;
    request.method = QString::fromLatin1(c.method);
    request.path = full.section(QLatin1Char('?'), 0, 0);
    // Everything after the first "?" is the query. A path without one gives an empty text and so
    // an empty query.
    request.query = QUrlQuery(full.section(QLatin1Char('?'), 1));
    // A row without a body leaves the field untouched. Passing the empty bytes through the parser
    // would set it to a null value instead.
    if (c.body) request.body = jsonOf(body);
    // The client comes from the provider container, and `answerOf` turns a thrown refusal into a
    // response, so a 4xx reaches the caller as a status just as it does from the plain client.
    const ApiResponse r = runTask(answerOf(container_.read(apiClientProvider), request));
    return {r.statusCode, r.data};
  }

  // Drops the status, so a failed read shows up only as missing data. Tests that care about the
  // status use `ask` or `post`.
  QJsonValue get(const char* path) { return ask({"GET", path, nullptr, "object"}).second; }
  std::pair<int, QJsonValue> post(const char* path, const char* body) { return ask({"POST", path, body, "object"}); }

  // GoogleTest builds a new fixture object for each test, so the count of received requests covers
  // one test alone.
  test::FakeBackend backend_;
  ProviderContainer container_;
};

TEST_F(DemoRoutesTest, EveryRouteInTheSourcesIsAskedBelow) {
  const QSet<QString> texts = routeTextsInSources();
  // Without this floor an empty set would pass, since the loop below would have nothing to find
  // missing. The assertion ends the test before that can happen.
  ASSERT_GT(texts.size(), 40) << "the sources were not found next to this test";
  QStringList missing;
  for (const QString& t : texts)
    if (!asked(t)) missing << t;
  // A QSet has no fixed order, so sorting keeps the failure message the same from run to run. All
  // gaps are gathered first and reported together.
  missing.sort();
  EXPECT_TRUE(missing.isEmpty()) << "routes with no demo call in kProgramCalls: "
                                 << missing.join(QStringLiteral(", ")).toStdString();
}

// The rows share one store and run in table order, so a row may need what an earlier one left.
// Posting "Garden Hall" creates hall 2 beside the seeded hall 1, the next row changes hall 2 and
// the one after deletes it. Moving one of these rows breaks the others.
TEST_F(DemoRoutesTest, EachCallGetsTheShapeItsCallerReadsAndNothingReachesTheBackEnd) {
  for (const DemoRouteCall& c : kProgramCalls) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto [status, data] = ask(c);
    const QString reads = QString::fromLatin1(c.reads);
    if (reads == QLatin1String("refused")) {
      // A refusal has to lie in 400 to 499. A 500 would mean that the demo broke on the call, and
      // a 2xx that it pretended to do the work.
      EXPECT_GE(status, 400);
      EXPECT_LT(status, 500);
      // A body that is not an object converts to an empty one, so it fails here as well for lack
      // of a reason to show.
      EXPECT_FALSE(data.toObject().value(QStringLiteral("error")).toString().isEmpty());
      continue;
    }
    // The body in the message is printed as an object, so a list that came with a wrong status
    // appears there as an empty object.
    EXPECT_TRUE(status == 200 || status == 201) << status << " " << QJsonDocument(data.toObject()).toJson().constData();
    if (reads == QLatin1String("list")) {
      EXPECT_TRUE(data.isArray());
      continue;
    }
    // This assertion leaves the whole test, not just the row: the rows after it are not asked and
    // the count at the end is not checked.
    ASSERT_TRUE(data.isObject());
    // An `error` under a success status would be a failure that the caller takes for data.
    EXPECT_FALSE(data.toObject().contains(QStringLiteral("error")));
    // "object:id,status" gives the keys "id" and "status". A bare "object" has nothing after the
    // colon, and skipping empty parts then leaves no key to look for. Presence is enough, so a key
    // holding null passes.
    for (const QString& key : reads.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
      EXPECT_TRUE(data.toObject().contains(key)) << key.toStdString();
  }
  EXPECT_EQ(backend_.requestCount(), 0);
}

// What the demo takes reads back through its list, and a row answers only
// its own path: one segment more is no route.
TEST_F(DemoRoutesTest, AnAddedReminderIsCountedAndHallRowsTakeOnlyTheirOwnPath) {
  // Asks the route anew on each call, so the two uses below see the state before and after the
  // write. Without a matching task it gives an empty text, which equals neither expected count.
  const auto reminders = [&] {
    for (const QJsonValue& t : get("/api/task-manager?date=2024-05-10").toObject().value("tasks").toArray())
      if (t.toObject().value("task_key") == "emergency_reminders") return t.toObject().value("count_details").toString();
    return QString();
  };
  EXPECT_EQ(reminders(), "2 reminders");
  EXPECT_EQ(post("/api/task-manager/reminders", R"({"action":"create","title":"Call the baker","date":"2024-05-10"})").first,
            201);
  EXPECT_EQ(reminders(), "3 reminders");
  // A day without a reminder made by this test still has its list of tasks.
  EXPECT_EQ(get("/api/task-manager?date=2024-05-11").toObject().value("tasks").toArray().size() > 0, true);

  const auto bookings = [&] { return ask({"GET", "/api/party-halls/all-bookings", nullptr, "list", true}).second.toArray(); };
  // The whole list is kept, not its size, so an edit made by a stray PUT would show as well as an
  // added or deleted booking.
  const QJsonArray before = bookings();
  // The POST rows carry a hall, a date and times, and the booking rows for PUT and DELETE start
  // with the path of booking 1. If one of them were taken for the shorter route, it would have
  // real data to write or remove.
  const DemoRouteCall strays[] = {
      {"POST", "/api/party-halls/bookings/1", R"({"hall_id":1,"booking_date":"2024-06-01","start_time":"10:00","end_time":"11:00"})", "refused", true},
      {"POST", "/api/party-halls/book/1", R"({"hall_id":1,"booking_date":"2024-06-02","start_time":"10:00","end_time":"11:00"})", "refused", true},
      {"PUT", "/api/party-halls/bookings/1/notes", R"({"notes":"x"})", "refused", true},
      {"DELETE", "/api/party-halls/bookings/1/x", nullptr, "refused", true},
      {"GET", "/api/party-halls/1/availability/extra?date=2024-05-10", nullptr, "refused", true},
      {"PUT", "/api/party-halls/1/extra", R"({"capacity":1})", "refused", true},
  };
  for (const DemoRouteCall& c : strays) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // The status alone would not prove that nothing was written before the refusal, which is why
    // the list is compared once more after the loop.
    EXPECT_EQ(ask(c).first, 404);
  }
  EXPECT_EQ(bookings(), before);
}

TEST_F(DemoRoutesTest, ARefillMovesTheBalanceAndAPaymentNeverOverdraws) {
  // Reads the balance the way the program does, from the wallet list through its own model. A
  // missing wallet gives -1, a value no step here expects, so it cannot be mistaken for an empty
  // wallet.
  const auto balanceOf = [&](qint64 id) {
    for (const QJsonValue& v : get("/api/wallet").toArray()) {
      const WalletCustomer w = WalletCustomer::fromJson(v.toObject());
      if (w.id == id) return w.availableBalance;
    }
    return -1.0;
  };
  ASSERT_DOUBLE_EQ(balanceOf(1), 500.0);

  // The amount is sent as text here and as a number in the payments below; both forms have to be
  // understood. 500.00 plus 250.10 makes 750.10.
  const auto [refilled, after] = post("/api/wallet/refill", R"({"wallet_id":1,"customer_id":1,"amount":"250.10","password":"p"})");
  EXPECT_EQ(refilled, 200);
  // The answer to the refill is itself read as a wallet, and must agree with what the list says on
  // the next line.
  EXPECT_DOUBLE_EQ(WalletCustomer::fromJson(after.toObject()).availableBalance, 750.10);
  EXPECT_DOUBLE_EQ(balanceOf(1), 750.10);

  struct Case {
    const char* body;
    int status;
    // The balance is a running one, because the cases share the wallet and are not reset between
    // them.
    double balance;  // of wallet 1 afterwards
  };
  // Starting from 750.10, the first payment is refused, 0.10 leaves 750.00, and 750 paid by phone
  // number instead of customer id empties the same wallet exactly. The negative amount and the
  // unknown customer then have to leave it at zero. Reordering the rows changes the expected
  // balances.
  const Case cases[] = {
      {R"({"customer_id":1,"amount":750.11,"bill_number":"B-1"})", 400, 750.10},  // one cent more than held
      {R"({"customer_id":1,"amount":0.1,"bill_number":"B-2"})", 200, 750.00},
      {R"({"phone":"9000000001","amount":750,"bill_number":"B-3"})", 200, 0.0},
      {R"({"customer_id":1,"amount":-5,"bill_number":"B-4"})", 400, 0.0},
      {R"({"customer_id":77,"amount":1,"bill_number":"B-5"})", 404, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(post("/api/wallet/pay", c.body).first, c.status);
    // Checked after refusals too, so a payment that answers 400 but still takes the money is
    // caught.
    EXPECT_DOUBLE_EQ(balanceOf(1), c.balance);
  }
  // Zero is no refill, and the wallet must stay as empty as the payments left it.
  EXPECT_EQ(post("/api/wallet/refill", R"({"wallet_id":1,"amount":0,"password":"p"})").first, 400);
  EXPECT_DOUBLE_EQ(balanceOf(1), 0.0);

  // A frozen wallet takes nothing in and pays nothing out.
  EXPECT_EQ(post("/api/wallet/toggle-freeze", R"({"wallet_id":2,"freeze":true})").first, 200);
  EXPECT_EQ(post("/api/wallet/refill", R"({"wallet_id":2,"amount":10,"password":"p"})").first, 400);
  EXPECT_EQ(post("/api/wallet/pay", R"({"customer_id":2,"amount":10})").first, 400);
  // Still the seeded amount: neither the refill of 10 nor the payment of 10 went through.
  EXPECT_DOUBLE_EQ(balanceOf(2), 120.0);

  // The passbook shows the moves that happened, newest first, and none that were refused.
  QStringList passbook;
  // Each row is reduced to type, amount and the balance after it, so one comparison covers
  // content, order and number of rows. Two fixed decimals make 0.1 read as "0.10".
  for (const QJsonValue& v : get("/api/wallet/transactions?wallet_id=1").toArray()) {
    const WalletTransaction t = WalletTransaction::fromJson(v.toObject());
    passbook << t.type + QLatin1Char(' ') + QString::number(t.amount, 'f', 2) + QLatin1Char('>') +
                    QString::number(t.balanceAfter, 'f', 2);
  }
  // Read from the right, the balances follow on: 750.10 after the refill, 750.00 after 0.10 and
  // 0.00 after 750. The four refused moves on this wallet would each add an entry if they were
  // recorded.
  EXPECT_EQ(passbook.join(QStringLiteral(", ")), "PAYMENT 750.00>0.00, PAYMENT 0.10>750.00, REFILL 250.10>750.10");
  EXPECT_EQ(backend_.requestCount(), 0);
}

TEST_F(DemoRoutesTest, AWriteChangesWhatTheNextReadAnswers) {
  post("/api/table_management", R"({"spaces":[{"id":"s1","title":"Hall"}],"tables":[{"id":"t1","tableNo":"1","spaceId":"s1"}]})");
  EXPECT_EQ(get("/api/table_management").toObject().value("tables").toArray().at(0).toObject().value("tableNo").toString(), "1");

  // Staff id and date are the same in both marks and only the status differs, so the second has to
  // take the first one's place.
  post("/api/attendance", R"({"staff_id":1,"date":"2024-05-10","status":"present"})");
  post("/api/attendance", R"({"staff_id":1,"date":"2024-05-10","status":"absent"})");
  const QJsonArray attendance = get("/api/attendance").toArray();
  ASSERT_EQ(attendance.size(), 1) << "a second mark of one day was added instead of replacing the first";
  EXPECT_EQ(attendance.at(0).toObject().value("status").toString(), "absent");

  post("/api/cash-counts", R"({"date":"2024-05-10","total_amount":700})");
  EXPECT_EQ(get("/api/cash-counts").toArray().at(0).toObject().value("total_amount").toInt(), 700);

  // Posting raw materials or modifiers replaces the whole list. The answer must equal the posted
  // array exactly, with nothing kept from before.
  post("/api/raw_materials", R"([{"id":4,"name":"Oil"}])");
  EXPECT_EQ(get("/api/raw_materials").toArray(), QJsonDocument::fromJson(R"([{"id":4,"name":"Oil"}])").array());
  post("/api/modifiers_master", R"([{"id":2,"name":"No onion"}])");
  EXPECT_EQ(get("/api/modifiers_master").toArray().size(), 1);

  // The jobs are put straight into the table, as no call in this test adds one. The PUT then takes
  // job 1 off the queue, rather than editing it, and job 2 stays.
  DemoDatabase::saveList(QStringLiteral("print_queue"), QJsonDocument::fromJson(R"([{"id":1},{"id":2}])").array());
  ask({"PUT", "/api/print_queue", R"({"id":1})", "object"});
  EXPECT_EQ(get("/api/print_queue").toArray(), QJsonDocument::fromJson(R"([{"id":2}])").array());

  // Both settings routes read one store: a section saved through either reads back through both.
  ask({"PUT", "/api/app_settings?type=receipt", R"({"businessName":"Corner Cafe"})", "object"});
  post("/api/settings.php", R"({"setting_type":"business","payload":{"billPrefix":"DM-"}})");
  EXPECT_EQ(get("/api/app_settings?type=receipt").toObject().value("businessName").toString(), "Corner Cafe");
  EXPECT_EQ(get("/api/app_settings?type=business").toObject().value("billPrefix").toString(), "DM-");
  // This route answers all sections at once, keyed by their type, where the other one answers the
  // section named in its query.
  const QJsonObject sections = get("/api/settings.php").toObject().value("settings").toObject();
  EXPECT_EQ(sections.value("receipt").toObject().value("businessName").toString(), "Corner Cafe");
  EXPECT_EQ(sections.value("business").toObject().value("billPrefix").toString(), "DM-");

  post("/api/support/me", R"({"message_text":"Printer is offline","attachment_url":null})");
  const QJsonArray messages = get("/api/support/me").toObject().value("messages").toArray();
  ASSERT_EQ(messages.size(), 1);
  const ChatMessage m = ChatMessage::fromJson(messages.at(0).toObject());
  // The request names no sender, so the demo has to fill it in for the chat to show the message on
  // the shop's side.
  EXPECT_EQ(m.sender, "shop");
  EXPECT_EQ(m.messageText, "Printer is offline");

  ask({"PUT", "/api/shops/me", R"({"phone":"111"})", "object"});
  EXPECT_EQ(get("/api/shops/me").toObject().value("phone").toString(), "111");

  post("/api/clients", R"({"name":"Lakeside Mess","product_name":"Rice","quantity":40})");
  const QJsonArray clients = get("/api/clients").toObject().value("data").toArray();
  // Five seeded clients and the new one make six, so the new one is at index 5. The assertion
  // guards that index.
  ASSERT_EQ(clients.size(), 6);
  // The product was sent flat, beside the client's name, and has to come back as the first entry
  // of the client's own product list.
  EXPECT_EQ(clients.at(5).toObject().value("products").toArray().at(0).toObject().value("product_name").toString(), "Rice");

  // Ten more than the log keeps: after 60 posts the stored table must hold 50 entries. It is read
  // straight from the preferences.
  for (int i = 0; i < 60; ++i) post("/api/sync-log", R"({"step":"orders"})");
  EXPECT_EQ(stored(QStringLiteral("sync_log")).size(), 50) << "the demo's log of sync steps grows without end";
  EXPECT_EQ(backend_.requestCount(), 0);
}

// One write and the list that must show it next: `shows` is in the list's
// text afterwards, `gone` no longer is. "{id}" stands for the id the last
// creation of the group answered.
struct ReadBack {
  const char* method;
  const char* path;
  // Null for a write without a body. The id placeholder is filled in here as well as in the path.
  const char* body;
  // Asked with GET right after the write. It may carry a query, as the task list does with its
  // date.
  const char* list;
  // Null when there is nothing new to find, as after a deletion.
  const char* shows;
  // Null when nothing has to vanish, as after a creation.
  const char* gone;
};

TEST_F(DemoRoutesTest, EachWriteReadsBackThroughItsList) {
  const struct {
    const char* name;
    // Run in order on one id: create, change, then delete the same record. The marker texts differ
    // from step to step, so a changed name that was added as a second row would leave the old
    // marker in the list and fail.
    std::vector<ReadBack> steps;
  } groups[] = {
      {"products",
       {{"POST", "/api/products", R"({"name":"Mark-P1","price":10})", "/api/products", "Mark-P1", nullptr},
        {"PUT", "/api/products/{id}", R"({"name":"Mark-P2"})", "/api/products", "Mark-P2", "Mark-P1"},
        {"DELETE", "/api/products/{id}", nullptr, "/api/products", nullptr, "Mark-P2"}}},
      {"categories",
       {{"POST", "/api/categories", R"({"name":"Mark-K1"})", "/api/categories", "Mark-K1", nullptr},
        {"PUT", "/api/categories/{id}", R"({"name":"Mark-K2"})", "/api/categories", "Mark-K2", "Mark-K1"},
        {"DELETE", "/api/categories/{id}", nullptr, "/api/categories", nullptr, "Mark-K2"}}},
      {"orders",
       {{"POST", "/api/orders", R"({"customer_name":"Mark-O1","total":50})", "/api/orders", "Mark-O1", nullptr},
        {"PATCH", "/api/orders/{id}/status", R"({"status":"Mark-S1"})", "/api/orders", "Mark-S1", nullptr},
        {"PUT", "/api/orders/{id}", R"({"customer_name":"Mark-O2"})", "/api/orders", "Mark-O2", "Mark-O1"},
        {"DELETE", "/api/orders/{id}", nullptr, "/api/orders", nullptr, "Mark-O2"}}},
      {"staff",
       {{"POST", "/api/staff", R"({"name":"Mark-F1","role":"Baker"})", "/api/staff", "Mark-F1", nullptr},
        {"PUT", "/api/staff/{id}", R"({"name":"Mark-F2"})", "/api/staff", "Mark-F2", "Mark-F1"},
        {"DELETE", "/api/staff/{id}", nullptr, "/api/staff", nullptr, "Mark-F2"}}},
      {"expenses", {{"POST", "/api/expenses", R"({"name":"Mark-E1","rate":40})", "/api/expenses", "Mark-E1", nullptr}}},
      {"payslips",
       {{"POST", "/api/staff/payslips", R"({"staff_id":2,"note":"Mark-Y1"})", "/api/staff/payslips", "Mark-Y1", nullptr}}},
      {"credit settlements",
       {{"POST", "/api/credit-settlements", R"({"total_amount":"400","customer_name":"Mark-CS"})",
         "/api/credit-settlements", "Mark-CS", nullptr},
        {"PATCH", "/api/credit-settlements/{id}/settle", R"({"paying_amount":150})", "/api/credit-settlements",
         "Partially Paid", nullptr}}},
      {"print queue", {{"DELETE", "/api/print_queue", nullptr, "/api/print_queue", nullptr, "Mark-Q1"}}},
      {"customers",
       {{"POST", "/api/customers", R"({"name":"Mark-C1","phone":"9000000091"})", "/api/customers", "Mark-C1", nullptr},
        {"PUT", "/api/customers/{id}", R"({"name":"Mark-C2"})", "/api/customers", "Mark-C2", "Mark-C1"},
        {"DELETE", "/api/customers/{id}", nullptr, "/api/customers", nullptr, "Mark-C2"}}},
      {"task settings",
       {{"POST", "/api/task-manager/settings",
         R"({"settings":[{"task_key":"expenses","name":"Mark-T1","is_enabled":false,"sort":1}]})",
         "/api/task-manager/settings", "Mark-T1", nullptr}}},
      {"wallet holders",
       {{"POST", "/api/wallet/activate", R"({"customer_id":77,"id_no":"Mark-W1","name":"Mark-WN","phone":"9000000077"})",
         "/api/wallet", "Mark-W1", nullptr}}},
      {"held bills",
       {{"POST", "/api/hold-orders", R"({"id":"Mark-H1","items":[]})", "/api/hold-orders", "Mark-H1", nullptr},
        {"DELETE", "/api/hold-orders/Mark-H1", nullptr, "/api/hold-orders", nullptr, "Mark-H1"}}},
      {"clients",
       {{"PUT", "/api/clients", R"({"id":1,"name":"Mark-L1"})", "/api/clients", "Mark-L1", nullptr},
        {"POST", "/api/clients/products", R"({"client_id":1,"product_name":"Mark-LP1","quantity":3})", "/api/clients",
         "Mark-LP1", nullptr},
        {"PUT", "/api/clients/products", R"({"id":{id},"product_name":"Mark-LP2"})", "/api/clients", "Mark-LP2", "Mark-LP1"},
        {"DELETE", "/api/clients/products", R"({"id":{id}})", "/api/clients", nullptr, "Mark-LP2"},
        {"DELETE", "/api/clients?id=1", R"({"id":1})", "/api/clients", nullptr, "Mark-L1"}}},
      {"task marks",
       {{"POST", "/api/task-manager/status", R"({"date":"2024-05-10","task_key":"expenses","status":"Mark-M1"})",
         "/api/task-manager?date=2024-05-10", "Mark-M1", nullptr}}},
  };
  // The print queue group only empties the queue, so its job has to be there before the loop.
  // Otherwise the check that the job is gone would pass without proving anything.
  DemoDatabase::saveList(QStringLiteral("print_queue"), QJsonArray{QJsonObject{{"id", 1}, {"job", "Mark-Q1"}}});
  for (const auto& g : groups) {
    // Starts empty for each group, so an id cannot carry over from one kind of record to the next.
    QString id;
    for (const ReadBack& s : g.steps) {
      // The call holds bare pointers, so the filled-in path and body need these named variables to
      // live until `ask` has returned.
      const QByteArray path = QString::fromLatin1(s.path).replace("{id}", id).toLatin1();
      // With id 7, the body {"id":{id}} becomes {"id":7}. The quoted key is left alone because the
      // placeholder includes its braces.
      const QByteArray body = s.body ? QString::fromLatin1(s.body).replace("{id}", id).toLatin1() : QByteArray();
      SCOPED_TRACE(std::string(g.name) + ": " + s.method + " " + path.toStdString());
      const auto [status, answer] = ask({s.method, path.constData(), s.body ? body.constData() : nullptr, "object"});
      EXPECT_GE(status, 200);
      EXPECT_LT(status, 300) << QJsonDocument(answer.toObject()).toJson().toStdString();
      const QJsonValue made = answer.toObject().value("id");
      // Only a POST sets the id. In the clients group the PUT on client 1 comes first and does not
      // count, so the later product steps use the id that adding the product answered. Ids may be
      // texts, as for held bills, or numbers.
      if (s.method == QByteArray("POST") && !made.isUndefined())
        id = made.isString() ? made.toString() : QString::number(made.toInteger());
      const QJsonValue listed = ask({"GET", s.list, nullptr, "object"}).second;
      // The list is searched as JSON text, so a marker is found at any depth, such as a product
      // inside a client. Arrays and objects need separate documents to be written out.
      const QString text = QString::fromUtf8(
          listed.isArray() ? QJsonDocument(listed.toArray()).toJson() : QJsonDocument(listed.toObject()).toJson());
      // For the credit settlement the text sought is a status: 150 paid of 400 has to read
      // "Partially Paid".
      if (s.shows) EXPECT_TRUE(text.contains(s.shows)) << s.shows << " is not listed";
      if (s.gone) EXPECT_FALSE(text.contains(s.gone)) << s.gone << " is still listed";
    }
  }
  EXPECT_EQ(backend_.requestCount(), 0);
}

// A route takes its own path only: one segment more is another record's
// path (a picture of a product, a line of a bill), and taken as the record
// itself a write would change or delete the wrong one.
TEST_F(DemoRoutesTest, APathOneSegmentLongerIsNotTaken) {
  for (const DemoRouteCall& c : kProgramCalls) {
    const QString full = QString::fromLatin1(c.path);
    const QString query = full.contains(QLatin1Char('?')) ? QLatin1Char('?') + full.section(QLatin1Char('?'), 1) : QString();
    // The extra segment goes before the query: "/api/orders?limit=50" becomes
    // "/api/orders/9?limit=50". Added at the end of the full text it would only change the query's
    // value.
    const QByteArray longer = (full.section(QLatin1Char('?'), 0, 0) + QStringLiteral("/9") + query).toLatin1();
    SCOPED_TRACE(std::string(c.method) + " " + longer.constData());
    // Rows marked "refused" are included, so their longer paths must answer 404 as unknown and not
    // repeat the refusal of the real route. Each row keeps its own client.
    EXPECT_EQ(ask({c.method, longer.constData(), c.body, "refused", c.plain}).first, 404);
  }
  EXPECT_EQ(backend_.requestCount(), 0);
}

TEST_F(DemoRoutesTest, AnUnknownRouteAndAWebSignInFailWithTheirReason) {
  const auto [unknown, why] = ask({"GET", "/api/no-such-route", nullptr, "object"});
  EXPECT_EQ(unknown, 404);
  // The reason names method and path, so a route that was forgotten can be told from the message
  // alone.
  EXPECT_EQ(why.toObject().value("error").toString(), "The demo has no answer for GET /api/no-such-route");
  // The same through the plain client, which has to fail in the same way and not with an empty
  // body.
  const auto [plainUnknown, plainWhy] = ask({"DELETE", "/api/no-such-route/4", nullptr, "object", true});
  EXPECT_EQ(plainUnknown, 404);
  EXPECT_FALSE(plainWhy.toObject().value("error").toString().isEmpty());

  // A browser cannot be signed in to a demo: the approval must not read as done.
  const auto [approved, answer] = post("/api/web-auth/session/approve", R"({"token":"abc"})");
  // A known route that is refused answers 403, which sets it apart from the 404 of an unknown one.
  EXPECT_EQ(approved, 403);
  EXPECT_TRUE(answer.toObject().value("error").toString().contains("demo"));
  EXPECT_EQ(backend_.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor
