/*
 * Drives the plain HTTP client in both of its modes. With demo mode on, its calls are answered
 * from the seeded hall and booking tables, and the tests compare the answers with what the
 * preferences then hold. With demo mode off, the same calls have to reach the fake back end
 * unchanged and bring its answer back, even an error status. The fixture's clock stands at
 * 2024-05-10, which is what makes "today" in the seeded booking a fixed date.
 */
#include "core/network/demo_http_client.h"

#include "core/network/api_types.h"
#include "core/network/demo/demo_database.h"
#include "demo/demo_test_support.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QTcpServer>
#include <functional>

namespace tallimor {
namespace {

using test::obj;
using test::runTask;

class DemoHttpClientTest : public test::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // Gives one hall and one booking, the state from which the ids and sizes below are counted.
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
  }

  // The body is passed on for POST and PUT only, and any other method than the three named ones
  // becomes a DELETE.
  HttpResponse send(const QString& method, const QString& path, const QByteArray& body = {},
                    const demo_http_client::Headers& headers = {}) {
    // The address is that of a listening server in both modes, so a demo call that went out would
    // succeed there and be counted.
    const QString address = backend_.baseUrl() + path;
    if (method == "GET") return runTask(demo_http_client::get(address, headers));
    if (method == "POST") return runTask(demo_http_client::post(address, body, headers));
    if (method == "PUT") return runTask(demo_http_client::put(address, body, headers));
    return runTask(demo_http_client::del(address, headers));
  }

  test::FakeBackend backend_;
};

struct MockCase {
  const char* method;
  const char* path;
  const char* body;
  int status;
  // Gets the parsed answer after the call is over, so it can also look at the stored tables for
  // what the call changed or left alone.
  std::function<void(const QJsonValue& data)> check;
};

TEST_F(DemoHttpClientTest, EachDemoRouteAnswersFromTheHallTablesAndNothingIsSent) {
  using T = DemoHttpClientTest;
  // The answer has to equal the stored table as a whole. The size is checked too, since two empty
  // lists would also be equal.
  const auto listOf = [](const char* table, int size) {
    return [=](const QJsonValue& d) {
      EXPECT_EQ(d.toArray(), T::stored(QString::fromLatin1(table)));
      EXPECT_EQ(d.toArray().size(), size);
    };
  };
  const auto unchangedEmptyList = [](const QJsonValue& d) {
    EXPECT_EQ(d, QJsonValue(QJsonArray()));
    EXPECT_EQ(T::stored("party_halls").size(), 1);
    EXPECT_EQ(T::stored("party_halls").at(0).toObject().value("name").toString(), "Grand Hall (Demo)");
  };
  const auto failed = [](const QJsonValue& d) { EXPECT_FALSE(d.toObject().value("error").toString().isEmpty()); };
  // Two stored bookings are the seeded one and the new one, and the new one gets id 2. This holds
  // only because the store is reset before each case.
  const auto booked = [](int id, const char* start) {
    return [=](const QJsonValue& d) {
      EXPECT_EQ(d.toObject().value("message").toString(), "Booking successful");
      const QJsonObject booking = d.toObject().value("booking").toObject();
      EXPECT_EQ(booking.value("id").toInt(), id);
      EXPECT_EQ(booking.value("start_time").toString(), start);
      EXPECT_EQ(T::stored("party_hall_bookings").size(), 2);
    };
  };
  const QByteArray today = todayText().toLatin1();
  // The stored booking holds hall 1 from 10:00 to 12:00 today.
  const auto slot = [&](const char* hall, const char* start, const char* end) {
    // The hall is put in as it stands, without quotes, so "1" gives a JSON number and "\"1\"" a
    // JSON text.
    return R"({"hall_id":)" + QByteArray(hall) + R"(,"booking_date":")" + today + R"(","start_time":")" + start +
           R"(","end_time":")" + end + R"("})";
  };
  // The cases keep bare pointers into these arrays, so they must stay named variables that live
  // until the loop is done.
  const QByteArray slot10 = slot("1", "10:00:00", "12:00:00");
  // Shares the hour from 11:00 to 12:00 with the stored booking, and writes its times without
  // seconds.
  const QByteArray slot11 = slot("1", "11:00", "13:00");
  const QByteArray slot12 = slot("1", "12:00:00", "14:00:00");
  // Begins before the stored booking and runs half an hour into it, so comparing start times alone
  // would miss the clash.
  const QByteArray slot10Text = slot("\"1\"", "09:00:00", "10:30:00");
  const QByteArray otherHall = slot("2", "10:00:00", "12:00:00");
  // An end before the start runs past midnight: 09:30 to 08:00 tomorrow holds today's 10:00.
  const QByteArray pastMidnight = slot("1", "09:30:00", "08:00:00");
  const QByteArray unreadable = slot("1", "late", "14:00:00");
  // A clash must name the booking that stands in the way, here the seeded one, and must leave the
  // table with that one only.
  const auto clashed = [](const QJsonValue& d) {
    EXPECT_EQ(d.toObject().value("error").toString(), "Time slot overlaps with an existing booking");
    EXPECT_EQ(d.toObject().value("conflictingBooking").toObject().value("customer_name").toString(), "Test Customer");
    EXPECT_EQ(T::stored("party_hall_bookings").size(), 1);
  };
  const QByteArray availableToday = "/api/party-halls/1/availability?date=" + today;

  const std::vector<MockCase> cases = {
      {"GET", "/api/party-halls", nullptr, 200,
       [&](const QJsonValue& d) { listOf("party_halls", 1)(d); EXPECT_EQ(d.toArray().at(0).toObject().value("name").toString(), "Grand Hall (Demo)"); }},
      {"GET", "/api/party-halls?active=1", nullptr, 200, listOf("party_halls", 1)},
      {"GET", "/api/party-halls/all-bookings", nullptr, 200, listOf("party_hall_bookings", 1)},
      {"GET", "/api/party-halls/booking-counts", nullptr, 200,
       [&](const QJsonValue& d) { EXPECT_EQ(d.toObject(), (QJsonObject{{todayText(), 1}})); }},
      {"GET", availableToday.constData(), nullptr, 200,
       [](const QJsonValue& d) { ASSERT_EQ(d.toArray().size(), 1); EXPECT_EQ(d.toArray().at(0).toObject().value("notes").toString(), "Birthday Party"); }},
      {"GET", "/api/party-halls/1/availability?date=2024-05-11", nullptr, 200, [](const QJsonValue& d) { EXPECT_EQ(d, QJsonValue(QJsonArray())); }},
      {"GET", "/api/party-halls/2/availability?date=2024-05-10", nullptr, 200, [](const QJsonValue& d) { EXPECT_EQ(d, QJsonValue(QJsonArray())); }},
      {"GET", "/api/availability?date=2024-05-10", nullptr, 404, failed},
      {"POST", "/api/party-halls/book", slot10.constData(), 400, clashed},
      // An overlap with another start, and the hall id sent as a text, clash all the same.
      {"POST", "/api/party-halls/book", slot11.constData(), 400, clashed},
      {"POST", "/api/party-halls/book", slot10Text.constData(), 400, clashed},
      // Starting as the other ends, or in another hall, is no clash.
      {"POST", "/api/party-halls/book", slot12.constData(), 201, booked(2, "12:00:00")},
      {"POST", "/api/party-halls/book", otherHall.constData(), 201, booked(2, "10:00:00")},
      {"POST", "/api/party-halls/book", pastMidnight.constData(), 400, clashed},
      {"POST", "/api/party-halls/book", unreadable.constData(), 400,
       [](const QJsonValue& d) {
         // "late" cannot be read as a time. The booking is refused with a reason before anything
         // is stored, as it could not be compared with the others.
         EXPECT_EQ(d.toObject().value("error").toString(), "A booking needs a date, a start and an end time");
         EXPECT_EQ(T::stored("party_hall_bookings").size(), 1);
       }},
      // A booking's own path is no way to book: only ".../book" books.
      {"POST", "/api/party-halls/bookings/5", slot12.constData(), 404, failed},
      {"POST", "/api/party-halls/book", "not json", 500, failed},
      {"PUT", "/api/party-halls/bookings/1", R"({"notes":"Anniversary"})", 200,
       [](const QJsonValue& d) {
         EXPECT_EQ(d.toObject(), obj(R"({"message":"Updated successfully"})"));
         // The answer is only a message, so the change is checked in the table: the notes are new
         // and the start time, which was not sent, is kept.
         EXPECT_EQ(DemoDatabase::find("party_hall_bookings", 1)->value("notes").toString(), "Anniversary");
         EXPECT_EQ(DemoDatabase::find("party_hall_bookings", 1)->value("start_time").toString(), "10:00:00");
       }},
      {"PUT", "/api/party-halls/bookings/abc", R"({"notes":"x"})", 500, failed},
      {"PUT", "/api/party-halls/bookings/1", "[1]", 500, failed},
      {"DELETE", "/api/party-halls/bookings/1", nullptr, 200,
       [](const QJsonValue& d) {
         EXPECT_EQ(d.toObject(), obj(R"({"message":"Deleted successfully"})"));
         EXPECT_TRUE(T::stored("party_hall_bookings").isEmpty());
       }},
      {"DELETE", "/api/party-halls/bookings/x1", nullptr, 500, failed},
      // A sign-in is for a real shop: the demo hands out no token.
      {"POST", "/api/shops/login", R"({"name":"Corner Cafe","password":"p"})", 403, failed},
      {"POST", "/api/party-halls", R"({"name":"Garden Hall","capacity":80})", 201,
       [](const QJsonValue& d) {
         // The answer is the posted hall with an id added, and 2 follows the seeded hall's 1.
         EXPECT_EQ(d.toObject(), obj(R"({"id":2,"name":"Garden Hall","capacity":80})"));
         EXPECT_EQ(T::stored("party_halls").size(), 2);
       }},
      {"PUT", "/api/party-halls/1", R"({"name":"Renamed"})", 200,
       [](const QJsonValue& d) {
         EXPECT_EQ(d.toObject().value("name").toString(), "Renamed");
         // The answer and the stored row are both checked, since either could carry the new name
         // without the other.
         EXPECT_EQ(T::stored("party_halls").at(0).toObject().value("name").toString(), "Renamed");
       }},
      {"PUT", "/api/party-halls/9", R"({"name":"Renamed"})", 404, failed},
      {"DELETE", "/api/party-halls/1", nullptr, 200, [](const QJsonValue&) { EXPECT_TRUE(T::stored("party_halls").isEmpty()); }},
      // The shared client's routes answer here too; what neither knows fails.
      {"GET", "/api/hold-orders?shop_id=1", nullptr, 200, [](const QJsonValue& d) { EXPECT_EQ(d, QJsonValue(QJsonArray())); }},
      {"GET", "/api/wallets", nullptr, 404, failed},
  };

  for (const MockCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Clearing removes the tables and the demo flag alike, so both have to be set up again.
    // Without the reset a booking or deletion from one case would change the ids and sizes the
    // next expects.
    prefs().clear();
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
    const HttpResponse r = send(QString::fromLatin1(c.method), QString::fromLatin1(c.path),
                                c.body ? QByteArray(c.body) : QByteArray(), {{"Authorization", "Bearer t"}});
    EXPECT_EQ(r.statusCode, c.status);
    EXPECT_TRUE(r.headers.isEmpty());
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    // Failures have to carry JSON as well, because callers read the reason from it. Text that does
    // not parse gives a null document and ends the test here.
    ASSERT_FALSE(doc.isNull()) << r.body.constData();
    c.check(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
  }
  EXPECT_EQ(backend_.requestCount(), 0);
}

TEST_F(DemoHttpClientTest, UnhandledPathsFailWith404AndDamagedDataAnswers500) {
  // Has to exist before the request, or the line logged during it would be missed.
  test::LogCapture log;
  // The query is sent but must not appear in the reason or in the log line, both of which name the
  // bare path.
  const HttpResponse unknown = send("GET", "/api/wallets?x=1");
  EXPECT_EQ(unknown.statusCode, 404);
  EXPECT_EQ(QJsonDocument::fromJson(unknown.body).object().value("error").toString(),
            "The demo has no answer for GET /api/wallets");
  EXPECT_TRUE(log.contains(QStringLiteral("DemoHttpClient: Unhandled path GET /api/wallets")));

  // The date is a number where the count by day needs a text. The row is stored without complaint,
  // and the damage shows only when the counts are asked for.
  DemoDatabase::insert(QStringLiteral("party_hall_bookings"), obj(R"({"booking_date":20240510})"));
  EXPECT_EQ(send("GET", "/api/party-halls/booking-counts").statusCode, 500);

  // Written past the database straight into the preferences, as text that is not JSON. The read
  // must fail and name the damaged key, not pass for an empty list.
  storeRaw(QStringLiteral("party_halls"), QStringLiteral("oops"));
  const HttpResponse r = send("GET", "/api/party-halls");
  EXPECT_EQ(r.statusCode, 500);
  EXPECT_TRUE(QJsonDocument::fromJson(r.body).object().value("error").toString().contains("demo_db_party_halls"));
  EXPECT_EQ(backend_.requestCount(), 0);
}

TEST_F(DemoHttpClientTest, OutOfDemoModeThePlainRequestGoesOutAndOnlyANoAnswerFails) {
  // The fixture has turned demo mode on, so it is switched off before the first request.
  setDemoMode(false);
  backend_.on("POST", "/api/party-halls/book", test::ScriptedResponse::json(409, obj(R"({"error":"taken"})")));
  const HttpResponse r = send("POST", "/api/party-halls/book", R"({"hall_id":1})", {{"Authorization", "Bearer t"}});
  // A 409 from a server is still an answer: the caller gets status and body, and no exception is
  // thrown.
  EXPECT_EQ(r.statusCode, 409);
  EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("error").toString(), "taken");
  // Ends the test if nothing arrived, as the lines below read the first received request.
  ASSERT_EQ(backend_.requestCount(), 1);
  EXPECT_EQ(backend_.requests().at(0).header("Authorization"), QByteArray("Bearer t"));
  EXPECT_EQ(backend_.requests().at(0).body, QByteArray(R"({"hall_id":1})"));

  // No answer was scripted for this route. The 404 is handed over like the 409 before it.
  EXPECT_EQ(send("DELETE", "/api/party-halls/bookings/1").statusCode, 404);
  EXPECT_EQ(backend_.requests().at(1).method, "DELETE");

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  // The port has to be read while the server still listens, because a closed QTcpServer reports
  // port 0. Closing it next leaves an address where a connection is refused.
  const QString refused = QStringLiteral("http://127.0.0.1:%1/api/party-halls").arg(closed.serverPort());
  closed.close();
  // The call is wrapped so that its exception comes back as a value, with an empty one meaning
  // that the request ended without failing.
  const auto failure = runTask(test::failureOf(demo_http_client::get(refused)));
  ASSERT_TRUE(failure.has_value()) << "a refused connection was handed over as an answer";
  EXPECT_EQ(failure->kind, ApiErrorKind::ConnectionError);
  // The failure carries the address that was asked, so whoever handles it can tell which request
  // found no server.
  EXPECT_EQ(failure->request.fullUrl, refused);
}

}  // namespace
}  // namespace tallimor
