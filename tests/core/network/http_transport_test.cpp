/*
 * Sends real requests over loopback through the shared REST client and the plain HTTP functions,
 * and checks how each one ends when the connection, the answer or the destination is not as hoped.
 * A test scripts answers on the fake back end, runs the request to its end, then compares the kind
 * of failure with the requests the back end recorded. The fixture points the shared client at that
 * back end through a stored preference, so relative paths and full addresses reach the same
 * server. Behaviour below the level of a scripted answer, such as silence or slow reading, comes
 * from a QTcpServer local to the test.
 */
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/demo_http_client.h"
#include "core/network/http_transport.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::ScriptedResponse;

// The failure a request ends with; nullopt when it got through.
template <typename T>
std::optional<ApiException> failureOf(QCoro::Task<T>&& task) {
  // The task's result is dropped and only an ApiException becomes a value. Any other exception
  // leaves this helper, so it cannot pass for a failed request.
  try {
    test::runTask(std::move(task));
  } catch (const ApiException& e) {
    return e;
  }
  return std::nullopt;
}

// Lets anything Qt might still send on its own arrive.
void settle(int ms = 300) { test::waitUntil([] { return false; }, ms); }

// One request through each of the program's two ways out: the shared REST
// client and the plain HTTP functions.
struct Way {
  // Shown in the trace, and also compared as text in the last test to choose an address: renaming
  // a way changes that choice.
  const char* name;
  std::function<QCoro::Task<void>(const QString& address, const QByteArray& body, const QMap<QByteArray, QByteArray>&)>
      post;
  std::function<QCoro::Task<void>(const QString& address, const QMap<QByteArray, QByteArray>&)> get;
};

// The two overloads bring both answer types down to the one Task<void> that Way stores. Each takes
// its task by value, so the coroutine frame owns it until it ends, and a failure still passes
// through the co_await to failureOf.
QCoro::Task<void> discard(QCoro::Task<ApiResponse> t) { co_await std::move(t); }
QCoro::Task<void> discard(QCoro::Task<HttpResponse> t) { co_await std::move(t); }

// The first entry's lambdas hold a reference to the client, so the list must not outlive it.
QList<Way> ways(ApiClient& client) {
  return {
      {"shared client",
       [&client](const QString& a, const QByteArray& b, const QMap<QByteArray, QByteArray>& h) {
         return discard(client.sendRawJson(QStringLiteral("POST"), a, b, {}, h));
       },
       [&client](const QString& a, const QMap<QByteArray, QByteArray>& h) { return discard(client.get(a, {}, h)); }},
      {"plain functions",
       [](const QString& a, const QByteArray& b, const QMap<QByteArray, QByteArray>& h) {
         return discard(demo_http_client::post(a, b, h));
       },
       [](const QString& a, const QMap<QByteArray, QByteArray>& h) { return discard(demo_http_client::get(a, h)); }},
  };
}

class HttpTransportTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The client is a member and is built before SetUp runs, so it can find this address only by
    // reading the preference after its construction.
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend.baseUrl());
    // Used to warm up connections in the first test and as the target of the redirect that stays
    // within the origin.
    backend.on("GET", "/api/ping", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  }
  QString at(const QString& path) const { return backend.baseUrl() + path; }

  // Declared before the client and therefore destroyed after it, so the client never outlives the
  // server it talks to.
  FakeBackend backend;
  ApiClient client;
};

// A PUT is idempotent by its method, but one carrying an idempotency key moves
// money: sent twice, a settlement would be applied twice.
TEST_F(HttpTransportTest, PostPatchAndKeyedRequestsOnAConnectionThatDropsAreSentOnceAndFail) {
  // For these three paths the request is recorded but gets no answer, which is the moment when a
  // silent resend would do harm.
  backend.on("POST", "/api/orders", ScriptedResponse::dropped());
  backend.on("PATCH", "/api/orders/7", ScriptedResponse::dropped());
  backend.on("PUT", "/api/credit-settlements/7/settle", ScriptedResponse::dropped());
  struct Case {
    const char* name;
    QString method;
    QString path;
    // A function rather than a task: a task would start as soon as the list is built, before the
    // record is cleared and the connections are warmed.
    std::function<QCoro::Task<void>()> send;
  };
  const QList<Case> cases = {
      {"POST, shared client", "POST", "/api/orders",
       [&] { return discard(client.post(QStringLiteral("/api/orders"), QJsonObject{{"total", 120}})); }},
      {"PATCH, shared client", "PATCH", "/api/orders/7",
       [&] { return discard(client.patch(QStringLiteral("/api/orders/7"), QJsonObject{{"status", "Paid"}})); }},
      {"POST, plain functions", "POST", "/api/orders",
       [&] { return discard(demo_http_client::post(at("/api/orders"), R"({"total":120})")); }},
      {"POST without a body", "POST", "/api/orders",
       [&] { return discard(client.post(QStringLiteral("/api/orders"))); }},
      {"PUT with an idempotency key", "PUT", "/api/credit-settlements/7/settle",
       [&] {
         return discard(client.sendRawJson(QStringLiteral("PUT"), QStringLiteral("/api/credit-settlements/7/settle"),
                                           R"({"amount":30})", {}, {{"Idempotency-Key", "bill-7"}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three cases post to the same path, so without this the count at the end would include the
    // requests of earlier cases.
    backend.clearRequests();
    // A request before leaves a kept-alive connection for the next one to reuse.
    test::runTask(client.get(QStringLiteral("/api/ping")));
    // One request through each way, so the case finds an earlier connection whichever of the two
    // it uses.
    test::runTask(demo_http_client::get(at("/api/ping")));
    const auto e = failureOf(c.send());
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, ApiErrorKind::ConnectionError);
    // The wait comes before the count: a resend that arrives after the failure was reported would
    // otherwise be missed.
    settle();
    // Exactly one also shows that the request did reach the back end, so the failure is not one
    // from before the sending.
    EXPECT_EQ(backend.requestsTo(c.method, c.path).size(), 1);
  }
}

// A manager that goes away (a logout, the end of the program) destroys its
// replies: each request still waiting ends as dropped instead of waiting for
// ever with its caller.
TEST_F(HttpTransportTest, ARequestWhoseManagerGoesAwayEndsAsDropped) {
  QTcpServer silent;  // takes the connection, never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // A plain pointer without a parent, because the test itself deletes the manager in the middle of
  // the request.
  auto* nam = new QNetworkAccessManager;
  http::Call call;
  call.method = QStringLiteral("GET");
  call.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/orders").arg(silent.serverPort()));
  std::optional<ApiException> failure;
  bool ended = false;
  // Named: a coroutine's captures live in the lambda, which must outlive it.
  const auto wait = [&]() -> QCoro::Task<void> {
    try {
      co_await http::exchange(*nam, call);
    } catch (const ApiException& e) {
      failure = e;
    }
    // Set on success and on failure alike, so the test can tell a request that hangs from one that
    // ended in the wrong way.
    ended = true;
  };
  // A QCoro task starts when it is called, so the request is under way here although nothing
  // awaits the task yet.
  auto waiter = wait();
  // Without this wait the manager could be deleted before the request had reached the server, and
  // the test would not cover one in flight.
  ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
  EXPECT_FALSE(ended);
  delete nam;
  ASSERT_TRUE(test::waitUntil([&] { return ended; }));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, ApiErrorKind::Cancelled);
  test::runTask(std::move(waiter));
}

// The counterpart of the sent-once test: an answered POST with a large body must arrive complete,
// and also just once.
TEST_F(HttpTransportTest, PostThatGetsItsAnswerStillGoesOutWhole) {
  backend.on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{{"id", 9}}));
  const QByteArray body(300 * 1024, 'x');
  const ApiResponse r =
      test::runTask(client.sendRawJson(QStringLiteral("POST"), QStringLiteral("/api/orders"), '"' + body + '"'));
  EXPECT_EQ(r.statusCode, 201);
  ASSERT_EQ(backend.requestsTo("POST", "/api/orders").size(), 1);
  // The two extra bytes are the quotes that make the body a JSON string: 300 * 1024 is 307200, so
  // 307202 must arrive.
  EXPECT_EQ(backend.requestsTo("POST", "/api/orders").at(0).body.size(), body.size() + 2);
}

// Takes one request slowly: reads a little at a time, then answers 200. The
// client may open more than one connection (it probes the port); each is read.
class SlowReader : public QObject {
 public:
  // The chunk limits both the socket's buffer and a single read, so the pace is at most one chunk
  // per tick: 512 KB every 50 ms is about 10 MB/s.
  SlowReader(qint64 chunk, int everyMs) : chunk_(chunk) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // With a bounded buffer Qt leaves further bytes to the system, and TCP then slows the
        // sender. Unbounded, Qt would take in the upload at full speed however rarely it is read.
        s->setReadBufferSize(chunk_);
        // The server stays the parent of its sockets and deletes them; the list only borrows the
        // pointers.
        sockets_.append(qMakePair(s, QByteArray()));
      }
    });
    connect(&timer_, &QTimer::timeout, this, [this] {
      for (auto& [socket, data] : sockets_) readSome(socket, data);
    });
    timer_.start(everyMs);
  }
  quint16 port() const { return server_.serverPort(); }
  // The largest amount on a single connection, headers included, because the request travels on
  // one of them while a probe carries nothing.
  qint64 received() const {
    qint64 most = 0;
    for (const auto& entry : sockets_) most = std::max<qint64>(most, entry.second.size());
    return most;
  }

 private:
  void readSome(QTcpSocket* socket, QByteArray& data) {
    if (answered_ || socket->state() != QAbstractSocket::ConnectedState) return;
    data += socket->read(chunk_);
    // Until the blank line has arrived the length is unknown, so the data is kept and looked at
    // again on the next tick.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = data.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    // The header's name with its colon is 15 characters long. For "content-length: 42" followed by
    // a carriage return, the cut gives " 42", which is trimmed to 42. A missing header counts as a
    // body of 0 bytes.
    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    // The 4 is the blank line's own length. With the head ending at 200 and a length of 1000, the
    // answer waits until 1204 bytes are in.
    if (data.size() - end - 4 < length) return;
    answered_ = true;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
  }

  QTcpServer server_;
  QTimer timer_;
  QList<QPair<QTcpSocket*, QByteArray>> sockets_;
  qint64 chunk_;
  bool answered_ = false;
};

TEST_F(HttpTransportTest, AnUploadThatKeepsMovingDoesNotTimeOutOnlySilenceDoes) {
  // 48 MB taken at about 10 MB/s: longer than the receive time-out, but never
  // silent for that long (the time-out is wide so a loaded machine that
  // starves the reader for a second or two does not make a silence of it).
  SlowReader reader(512 * 1024, 50);
  ApiClient slow(QStringLiteral("http://127.0.0.1:%1").arg(reader.port()));
  // The second value is the receive time-out. 48 MB in chunks of 512 KB takes 96 ticks of 50 ms,
  // about 4.8 s, which is over 3.5 s in total while each pause stays far below it.
  slow.setTimeouts(5000, 3500);
  const qsizetype size = 48 * 1024 * 1024;
  const QList<MultipartField> big = {MultipartField::file("photo", QByteArray(size, 'p'), "big.jpg")};
  const ApiResponse r = test::runTask(slow.postMultipart(QStringLiteral("/api/upload"), big));
  EXPECT_EQ(r.statusCode, 200);
  // More than the file's size, since the count includes the request's head and the multipart
  // framing.
  EXPECT_GT(reader.received(), size);

  ScriptedResponse silent = ScriptedResponse::json(QJsonObject{{"late", true}});
  silent.delayMs = 3000;
  backend.on("POST", "/api/upload", silent);
  // Here the small upload is over quickly and the answer takes 3000 ms, so the 400 ms run out in
  // silence.
  client.setTimeouts(5000, 400);
  const QList<MultipartField> small = {MultipartField::file("photo", QByteArray(1024, 'p'), "small.jpg")};
  const auto e = failureOf(client.postMultipart(QStringLiteral("/api/upload"), small));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->kind, ApiErrorKind::ReceiveTimeout);
}

TEST_F(HttpTransportTest, AnAnswerCutShortIsAFailureOnBothWays) {
  ScriptedResponse cut = ScriptedResponse::json(QJsonObject{{"orders", QString(4000, QLatin1Char('o'))}});
  // The cut falls inside a string of 4000 characters, so the headers arrive whole and the body
  // does not.
  cut.cutAfter = 1000;
  backend.on("GET", "/api/halls", cut);
  for (const Way& way : ways(client)) {
    SCOPED_TRACE(way.name);
    const auto e = failureOf(way.get(at("/api/halls"), {}));
    ASSERT_TRUE(e.has_value()) << "half an answer was handed over as a success";
    EXPECT_EQ(e->kind, ApiErrorKind::BadResponse);
  }
}

TEST_F(HttpTransportTest, RedirectsStayWithinTheOriginAndCarryNothingElsewhere) {
  // Same host but another port, which already makes it another origin.
  FakeBackend elsewhere;
  // Answers with success, so a redirect that was followed would show up as a request without a
  // failure.
  elsewhere.on("GET", "/steal", ScriptedResponse::json(QJsonObject{{"got", true}}));
  ScriptedResponse away = ScriptedResponse::json(302, QJsonObject{});
  away.headers = {{"Location", (elsewhere.baseUrl() + "/steal").toUtf8()}};
  backend.on("GET", "/api/away", away);
  ScriptedResponse near = ScriptedResponse::json(302, QJsonObject{});
  // A relative location is resolved against the request's own address and so stays within the
  // origin.
  near.headers = {{"Location", "/api/ping"}};
  backend.on("GET", "/api/near", near);
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-secret"));

  for (const Way& way : ways(client)) {
    SCOPED_TRACE(way.name);
    const QMap<QByteArray, QByteArray> headers = {{"Authorization", "Bearer tok-secret"}, {"X-Api-Key", "k-1"}};
    EXPECT_TRUE(failureOf(way.get(at("/api/away"), headers)).has_value());
    EXPECT_FALSE(failureOf(way.get(at("/api/near"), headers)).has_value());
  }
  settle(100);
  EXPECT_EQ(elsewhere.requestCount(), 0);
  // One followed redirect for each of the two ways.
  EXPECT_EQ(backend.requestsTo("GET", "/api/ping").size(), 2);
}

// Sends everything through the fake back end as a proxy while it lives.
struct ProxyThrough {
  explicit ProxyThrough(quint16 port) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
  }
  // The application proxy holds for the whole process, so it is reset in a destructor, which runs
  // even when an ASSERT leaves the test early.
  ~ProxyThrough() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
};

TEST_F(HttpTransportTest, CredentialsNeverTravelInClearToAnotherMachine) {
  // Should anything slip through, it reaches the fake back end as a proxy.
  const ProxyThrough proxy(backend.port());
  // Names under .invalid are reserved and never resolve, so only the proxy can receive this
  // request.
  const QString remote = QStringLiteral("http://halls.example.invalid/api/party-halls");
  struct Case {
    const char* name;
    QMap<QByteArray, QByteArray> headers;
    bool refused;
  };
  const QList<Case> cases = {
      {"bearer token", {{"Authorization", "Bearer t"}}, true},
      {"cookie", {{"Cookie", "session=1"}}, true},
      {"api key", {{"X-Api-Key", "k"}}, true},
      {"nothing secret", {{"Accept", "application/json"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    const auto e = failureOf(demo_http_client::get(remote, c.headers));
    if (c.refused) {
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->kind, ApiErrorKind::Other);
      // Zero requests shows that the refusal comes before anything is sent, not after.
      EXPECT_EQ(backend.requestCount(), 0);
    } else {
      // One request and nothing else: the connect probe must not tunnel a
      // second connection to the server through the proxy.
      settle(100);
      // An ASSERT, because the next line reads the first request. A tunnel would show there as
      // CONNECT instead of GET.
      ASSERT_EQ(backend.requestCount(), 1);
      EXPECT_EQ(backend.requests()[0].method, QStringLiteral("GET"));
    }
  }
}

TEST_F(HttpTransportTest, AnAnswerOverTheSizeCapFailsInsteadOfFillingMemory) {
  backend.on("GET", "/api/huge", ScriptedResponse::json(QJsonObject{{"blob", QString(20000, QLatin1Char('b'))}}));
  client.setMaxAnswerBytes(4096);
  const auto e = failureOf(client.get(QStringLiteral("/api/huge")));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->kind, ApiErrorKind::BadResponse);
  // The same answer of a little over 20000 bytes lies above the first cap and below this one, so
  // the cap alone decides.
  client.setMaxAnswerBytes(64 * 1024);
  EXPECT_EQ(test::runTask(client.get(QStringLiteral("/api/huge"))).data.toObject().value("blob").toString().size(), 20000);
}

TEST_F(HttpTransportTest, FailuresKeepMethodSchemeHostPortAndPathOnly) {
  backend.on("POST", "/api/reports", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  test::LogCapture log;
  for (const Way& way : ways(client)) {
    SCOPED_TRACE(way.name);
    const QMap<QByteArray, QByteArray> headers = {
        {"Cookie", "session=cookie-777"}, {"X-Api-Key", "key-555"}, {"Authorization", "Bearer tok-333"}};
    // The plain functions hand a 500 over as an answer; a refused connection is their failure.
    const QString address = QString::fromLatin1(way.name) == QLatin1String("shared client")
                                ? at("/api/reports?pin=q-9876")
                                : QStringLiteral("http://127.0.0.1:1/api/reports?pin=q-9876");
    const auto e = failureOf(way.post(address, R"({"pin":"b-1234"})", headers));
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->request.headers.isEmpty());
    EXPECT_TRUE(e->request.query.isEmpty());
    EXPECT_TRUE(e->request.rawBody.isEmpty());
    EXPECT_TRUE(e->request.body.isNull() || e->request.body.isUndefined());
    EXPECT_EQ(e->request.method, "POST");
    // The address without its query: "/api/reports?pin=q-9876" is kept as "/api/reports".
    EXPECT_EQ(e->request.fullUrl, QUrl(address).adjusted(QUrl::RemoveQuery).toString());
  }
  // Shows that the capture does receive the failure's line; otherwise the checks below would also
  // pass on an empty log.
  EXPECT_TRUE(log.contains("API request failed: POST " + at("/api/reports")));
  for (const char* secret : {"cookie-777", "key-555", "tok-333", "q-9876", "b-1234", "Cookie", "X-Api-Key"})
    EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
}

}  // namespace
}  // namespace tallimor
