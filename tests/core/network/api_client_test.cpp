/*
 * Drives ApiClient against a scripted FakeBackend and checks both what was sent and what came
 * back, as an ApiResponse or an ApiException. The fixture points the base address preference at
 * its back end; a test then scripts answers, runs the request to its end through runTask or
 * failureOf, and reads the recorded requests. Preferences are the shared input: a token or base
 * address changed between two requests takes effect on the next one. Some tests build their own
 * ApiClient instead, to aim it at a dead port or give it interceptors.
 */
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/full_backlog_listener.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::ScriptedResponse;

// Runs a request and hands back the failure it raised (the test fails if none).
template <typename T>
ApiException failureOf(QCoro::Task<T>&& task) {
  try {
    test::runTask(std::move(task));
  } catch (const ApiException& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, which still has to return a
  // value; FAIL would not compile here. The caller then goes on with a placeholder exception.
  ADD_FAILURE() << "the request did not fail";
  return ApiException(ApiErrorKind::Other, QStringLiteral("no failure"), {});
}

class ApiClientTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Must be stored before a test's first request, or that request would not go to this fixture's
    // back end.
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend.baseUrl());
    // Answers whatever a test has not scripted with on or once, so tests that look only at the
    // request need no answer of their own.
    backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::json(QJsonObject{{"ok", true}}); });
  }

  // Repeated calls must reach the same client: the time-out test sets its limits through one call
  // and sends the request through the next.
  ApiClient& client() { return container.read(apiClientProvider); }

  // Clearing first makes the count of 1 and index 0 refer to this ping alone. Should nothing
  // arrive, value(0) gives a default record instead of reading past the end.
  QByteArray authorizationSent() {
    backend.clearRequests();
    test::runTask(client().get(QStringLiteral("/api/ping")));
    EXPECT_EQ(backend.requestCount(), 1);
    return backend.requests().value(0).header("authorization");
  }

  // Members are destroyed in reverse order, so the back end outlives the container and what it
  // holds.
  FakeBackend backend;
  ProviderContainer container;
};

// The search stops at the first key that exists, not the first with text. With shop_token stored
// as "" and token as "T", no header is sent, rather than "Bearer T".
TEST_F(ApiClientTest, TokenComesFromTheFirstKeyThatIsSetEvenWhenEmpty) {
  struct Case {
    const char* what;
    QList<QPair<QString, QString>> stored;
    QByteArray expected;  // empty: no header
  };
  const QList<Case> cases = {
      {"no key at all", {}, {}},
      {"shop_token first", {{"shop_token", "S"}, {"token", "T"}, {"admin_token", "A"}}, "Bearer S"},
      {"token second", {{"token", "T"}, {"admin_token", "A"}, {"superadmin_token", "X"}}, "Bearer T"},
      {"admin_token third", {{"admin_token", "A"}, {"superadmin_token", "X"}}, "Bearer A"},
      {"superadmin_token last", {{"superadmin_token", "X"}}, "Bearer X"},
      {"empty shop_token stops the search", {{"shop_token", ""}, {"token", "T"}}, {}},
      {"empty token stops before admin_token", {{"token", ""}, {"admin_token", "A"}}, {}},
  };
  // One client for every case: the token is read afresh for each request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The keys are removed, not blanked, because a blank value counts as set and would end the
    // search early.
    for (const QString& key : {"shop_token", "token", "admin_token", "superadmin_token"}) prefs().remove(key);
    for (const auto& [key, value] : c.stored) prefs().setString(key, value);
    EXPECT_EQ(authorizationSent(), c.expected);
  }
}

TEST_F(ApiClientTest, CallersAuthorizationIsReplacedByTheTokenAndKeptWithoutOne) {
  const ApiClient::Headers own{{"authorization", "Basic caller"}};

  // No token is stored yet, so the caller's header goes out as given. Once shop_token exists it
  // takes the place of that header, although the caller still passes it.
  test::runTask(client().get(QStringLiteral("/api/ping"), {}, own));
  EXPECT_EQ(backend.requests().last().header("authorization"), "Basic caller");

  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-1"));
  backend.clearRequests();
  test::runTask(client().get(QStringLiteral("/api/ping"), {}, own));
  EXPECT_EQ(backend.requests().last().header("authorization"), "Bearer tok-1");
}

TEST_F(ApiClientTest, TokenGoesOnlyToTheBackEndsOwnOrigin) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-1"));
  FakeBackend elsewhere;  // another port is another origin
  elsewhere.on("GET", "/logo.png", ScriptedResponse::json(QJsonObject{}));

  test::runTask(client().get(elsewhere.baseUrl() + QStringLiteral("/logo.png")));
  // Also a full address, but on the back end's own origin: what decides about the token is the
  // origin, not whether the path was relative.
  test::runTask(client().get(backend.baseUrl() + QStringLiteral("/api/ping")));

  ASSERT_EQ(elsewhere.requestCount(), 1);
  EXPECT_TRUE(elsewhere.requests().first().header("authorization").isEmpty());
  EXPECT_EQ(backend.requests().last().header("authorization"), "Bearer tok-1");
}

TEST_F(ApiClientTest, EachMethodSendsItsJsonBodyAndQueryAndGetsTheDecodedAnswer) {
  // Echoes the method and the parsed body, so one comparison of the answer covers both sending and
  // decoding. Status 201 shows that success is not limited to 200.
  backend.setFallback([](const test::RecordedRequest& r) {
    return ScriptedResponse::json(201, QJsonArray{r.method, r.json()});
  });
  struct Case {
    QString method;
    std::function<QCoro::Task<ApiResponse>(ApiClient&, QJsonValue, QUrlQuery)> call;
  };
  const QList<Case> cases = {
      {"POST", [](ApiClient& c, QJsonValue b, QUrlQuery q) { return c.post("/api/items", b, q); }},
      {"PUT", [](ApiClient& c, QJsonValue b, QUrlQuery q) { return c.put("/api/items", b, q); }},
      {"PATCH", [](ApiClient& c, QJsonValue b, QUrlQuery q) { return c.patch("/api/items", b, q); }},
      {"DELETE", [](ApiClient& c, QJsonValue b, QUrlQuery q) { return c.del("/api/items", b, q); }},
  };
  const QJsonObject body{{"name", "Black forest"}, {"price", 450.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.toStdString());
    backend.clearRequests();
    const ApiResponse answer = test::runTask(c.call(client(), body, QUrlQuery{{"shop", "7"}}));
    EXPECT_EQ(answer.statusCode, 201);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(answer.data, (QJsonArray{c.method, body}));
    const test::RecordedRequest sent = backend.requests().value(0);
    EXPECT_EQ(sent.query.queryItemValue("shop"), "7");
    EXPECT_TRUE(sent.header("content-type").startsWith("application/json"));
  }

  // A query written into the path and one passed alongside both arrive.
  backend.clearRequests();
  QUrlQuery extra;
  // Holds characters that change meaning when left bare in a query: "&" would begin another item,
  // "%" an escape, and "+" may be read as a space.
  extra.addQueryItem(QStringLiteral("q"), QStringLiteral("Ram & Sons+1 50% café=ok"));
  test::runTask(client().get(QStringLiteral("/api/app_settings?type=receipt"), extra));
  const test::RecordedRequest sent = backend.requests().value(0);
  EXPECT_EQ(sent.path, "/api/app_settings");
  EXPECT_EQ(sent.query.queryItemValue("type"), "receipt");
  // FullyDecoded is needed because the default form may leave some escapes, such as %25, in the
  // value.
  EXPECT_EQ(sent.query.queryItemValue("q", QUrl::FullyDecoded), "Ram & Sons+1 50% café=ok");
}

TEST_F(ApiClientTest, RawJsonTextIsSentByteForByte) {
  // The double space and the order of b before a would not survive parsing and writing again:
  // QJsonDocument sorts keys and would give {"a":[2,3],"b":1} in compact form.
  const QByteArray stored = R"({"b":1,  "a":[2,3]})";
  test::runTask(client().sendRawJson(QStringLiteral("PUT"), QStringLiteral("/api/app_settings"), stored,
                                     QUrlQuery{{"type", "permissions"}}));
  const test::RecordedRequest sent = backend.requests().value(0);
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.body, stored);
  EXPECT_TRUE(sent.header("content-type").startsWith("application/json"));
}

// Splits a multipart body into name -> (file name, bytes).
QMap<QString, QPair<QString, QByteArray>> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
  QMap<QString, QPair<QString, QByteArray>> parts;
  // Takes everything after "boundary=" (9 characters) as the boundary, so it must be the last
  // parameter and unquoted.
  const QByteArray boundary = "--" + contentType.mid(contentType.indexOf("boundary=") + 9);
  qsizetype at = body.indexOf(boundary);
  while (at >= 0) {
    const qsizetype start = at + boundary.size();
    // Two dashes right after a boundary mark the end of the whole body.
    if (body.mid(start, 2) == "--") break;
    // The line break before a boundary belongs to the boundary, not to the content, so it is
    // searched for together with it and stays out of the part.
    const qsizetype next = body.indexOf("\r\n" + boundary, start);
    if (next < 0) break;
    // For boundary "--X" and body "--X\r\nH\r\n\r\nD\r\n--X--", start is 3 and next is 11, so 6
    // bytes from 5 are taken: "H\r\n\r\nD". The blank line then splits off "D".
    const QByteArray part = body.mid(start + 2, next - start - 2);
    // Only the first blank line separates headers from content, so later ones inside binary data
    // stay untouched.
    const qsizetype split = part.indexOf("\r\n\r\n");
    const QByteArray head = part.left(split);
    // Returns a null string when the key is absent, as for the file name of a text field. Because
    // filename=" also contains name=", looking up the name relies on it standing before the file
    // name in the header.
    auto param = [&](const QByteArray& key) {
      const qsizetype p = head.indexOf(key + "=\"");
      return p < 0 ? QString() : QString::fromUtf8(head.mid(p + key.size() + 2, head.indexOf('"', p + key.size() + 2) - p - key.size() - 2));
    };
    // A repeated field name overwrites the earlier part.
    parts.insert(param("name"), {param("filename"), part.mid(split + 4)});
    at = next + 2;
  }
  return parts;
}

TEST_F(ApiClientTest, MultipartUploadArrivesWhole) {
  // 40 rounds of all 256 byte values make 10240 bytes, including zero bytes and line breaks, which
  // would expose text handling or cutting short. The line added after them looks like a boundary
  // but must not end the part.
  QByteArray image;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) image.append(char(b));
  image.append("\r\n--not-the-boundary\r\n");

  const ApiResponse answer = test::runTask(client().postMultipart(
      QStringLiteral("/api/upload"),
      {MultipartField::file("image", image, "logo.png"), MultipartField::text("note", "Cake \"special\"")}));
  EXPECT_EQ(answer.statusCode, 200);

  const test::RecordedRequest sent = backend.requests().value(0);
  EXPECT_EQ(sent.method, "POST");
  const auto parts = parseMultipart(sent.body, sent.header("content-type"));
  ASSERT_TRUE(parts.contains("image"));
  EXPECT_EQ(parts["image"].first, "logo.png");
  EXPECT_EQ(parts["image"].second, image);
  EXPECT_EQ(parts["note"].second, "Cake \"special\"");
}

TEST_F(ApiClientTest, AnswerOutsideTwoHundredsFailsWithStatusAndErrorText) {
  const QList<QPair<int, QString>> cases = {{400, "Invalid amount"}, {404, "Order not found"}, {500, "Database down"}};
  for (const auto& [status, text] : cases) {
    SCOPED_TRACE(status);
    // The scripted answer serves a single request, so each round gets its own status and text.
    backend.once("POST", "/api/orders", ScriptedResponse::json(status, QJsonObject{{"error", text}}));
    const ApiException e = failureOf(client().post(QStringLiteral("/api/orders"), QJsonObject{{"total", 1}}));
    EXPECT_EQ(e.kind, ApiErrorKind::BadResponse);
    EXPECT_EQ(e.statusCode(), status);
    EXPECT_EQ(e.errorText(), text);
    EXPECT_EQ(e.request.method, "POST");
    EXPECT_EQ(e.request.fullUrl, backend.baseUrl() + "/api/orders");
  }
}

// The failure's message is what a screen shows: the back end's own words when
// it sent some, else a sentence a person can act on, never a bare status or
// a proxy's error page.
TEST_F(ApiClientTest, AFailuresMessageIsTheBackEndsWordsOrAPlainSentence) {
  ScriptedResponse gatewayPage;
  gatewayPage.status = 503;
  gatewayPage.contentType = "text/html";
  gatewayPage.body = "<html><body><h1>503 Service Temporarily Unavailable</h1><hr>nginx</body></html>";
  // Expected for 500 and 503 when the answer holds no usable words: a missing error, one of only
  // spaces, and an HTML page all count as none. A 404 without words gets a different sentence.
  const QString serverDown = "The shop's server is not answering right now. Please try again in a moment.";
  const struct {
    const char* name;
    ScriptedResponse answer;
    QString message;
  } cases[] = {
      {"500 with words", ScriptedResponse::json(500, QJsonObject{{"error", "Catalogue offline"}}), "Catalogue offline"},
      {"words as a message", ScriptedResponse::json(500, QJsonObject{{"message", "Deadlock, try again"}}),
       "Deadlock, try again"},
      {"words in markup", ScriptedResponse::json(422, QJsonObject{{"error", "<b>Price</b> must be positive"}}),
       "Price must be positive"},
      {"500 without words", ScriptedResponse::json(500, QJsonObject{}), serverDown},
      {"500 with empty words", ScriptedResponse::json(500, QJsonObject{{"error", "  "}}), serverDown},
      {"503 with an HTML page", gatewayPage, serverDown},
      {"404 without words", ScriptedResponse::json(404, QJsonValue()), "The shop's server did not take the request."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.once("GET", "/api/products", c.answer);
    const ApiException e = failureOf(client().get(QStringLiteral("/api/products")));
    EXPECT_EQ(e.kind, ApiErrorKind::BadResponse);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
  }
}

TEST_F(ApiClientTest, ConnectionRefusedAndDroppedConnectionAreConnectionErrors) {
  quint16 closedPort = 0;
  {
    // Port 0 lets the system choose a free port. The probe stops listening at the end of the
    // block, which leaves a port number where a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  ApiClient refused(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
  const ApiException e = failureOf(refused.get(QStringLiteral("/api/ping")));
  EXPECT_EQ(e.kind, ApiErrorKind::ConnectionError);
  // Zero stands for no HTTP answer at all.
  EXPECT_EQ(e.statusCode(), 0);

  // Here the connection is made but closed without an answer, and it must be reported as the same
  // kind as a refusal.
  backend.on("GET", "/api/dropped", ScriptedResponse::dropped());
  EXPECT_EQ(failureOf(client().get(QStringLiteral("/api/dropped"))).kind, ApiErrorKind::ConnectionError);
}


TEST_F(ApiClientTest, HangingConnectAndSlowAnswerAreTheirTimeOuts) {
  // With its queue full, the listener neither accepts nor refuses a new connection, so the attempt
  // hangs until the client gives up.
  test::FullBacklogListener hanging;
  ASSERT_TRUE(hanging.full()) << "could not fill the listener's queue";
  ApiClient connecting(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port()));
  // The connect limit comes first, then the receive limit, in milliseconds. One is short and the
  // other long, so the kind of the exception shows which of them ran out; the second half of the
  // test swaps them.
  connecting.setTimeouts(300, 10000);
  const ApiException connectFailure = failureOf(connecting.get(QStringLiteral("/api/ping")));
  EXPECT_EQ(connectFailure.kind, ApiErrorKind::ConnectTimeout);
  EXPECT_EQ(connectFailure.statusCode(), 0);

  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"late", true}});
  slow.delayMs = 5000;
  backend.on("GET", "/api/slow", slow);
  client().setTimeouts(10000, 300);
  const ApiException receiveFailure = failureOf(client().get(QStringLiteral("/api/slow")));
  EXPECT_EQ(receiveFailure.kind, ApiErrorKind::ReceiveTimeout);
  // Exactly one request means the client does not try again after a time-out.
  EXPECT_EQ(backend.requestsTo("GET", "/api/slow").size(), 1);
}

// Answers every request itself, with the answer the test gives.
class LocalAnswer : public ApiInterceptor {
 public:
  explicit LocalAnswer(ApiResponse answer) : answer_(std::move(answer)) {}
  // Returning a value ends the request here: later interceptors are not asked and nothing goes to
  // the network.
  std::optional<ApiResponse> onRequest(ApiRequest&) override { return answer_; }
  ApiResponse answer_;
};

// Lets requests pass by returning nullopt, so seen counts those that no earlier interceptor has
// answered.
class Counting : public ApiInterceptor {
 public:
  std::optional<ApiResponse> onRequest(ApiRequest&) override {
    ++seen;
    return std::nullopt;
  }
  int seen = 0;
};

TEST_F(ApiClientTest, LocalAnswerSendsNothingAndARefusalFailsLikeARealOne) {
  ApiClient local;
  auto later = std::make_shared<Counting>();
  auto answer = std::make_shared<LocalAnswer>(ApiResponse{200, QJsonObject{{"demo", true}}, {}, {}});
  // Interceptors run in the order they were added, so this one must come first for the counter
  // behind it to prove that the chain stops.
  local.addInterceptor(answer);
  local.addInterceptor(later);

  EXPECT_EQ(test::runTask(local.get(QStringLiteral("/api/products"))).data, (QJsonObject{{"demo", true}}));

  // The client shares this object with the test, so the new answer applies to the next request.
  // Its status of 500 must go through the same check as one from the network and raise a
  // BadResponse.
  answer->answer_ = ApiResponse{500, QJsonObject{{"error", "Credit record not found"}}, {}, {}};
  const ApiException e = failureOf(local.post(QStringLiteral("/api/credits/9/settle")));
  EXPECT_EQ(e.kind, ApiErrorKind::BadResponse);
  EXPECT_EQ(e.statusCode(), 500);
  EXPECT_EQ(e.errorText(), "Credit record not found");
  EXPECT_EQ(e.message, "Credit record not found");
  EXPECT_EQ(e.request.method, "POST");

  EXPECT_EQ(later->seen, 0);
  EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(ApiClientTest, PlainHttpToAnotherHostIsRefusedBeforeAnythingIsSent) {
  // Should anything slip through, it would reach the fake back end as a proxy.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", backend.port()));
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-1"));
  // The fixture's own address is plain http too but on the loopback host, which is allowed; the
  // refusal concerns other hosts. Names under .invalid are reserved and never resolve.
  prefs().setString(ApiConstants::baseUrlPreferenceKey(), QStringLiteral("http://shop-backend.invalid"));

  const ApiException e = failureOf(client().get(QStringLiteral("/api/orders")));
  // A refusal by the client itself is Other, which tells it apart from the ConnectionError of a
  // failed attempt to connect.
  EXPECT_EQ(e.kind, ApiErrorKind::Other);
  EXPECT_EQ(backend.requestCount(), 0);

  // https to the same host goes out (here to the proxy, which cannot tunnel it).
  prefs().setString(ApiConstants::baseUrlPreferenceKey(), QStringLiteral("https://shop-backend.invalid"));
  failureOf(client().get(QStringLiteral("/api/orders")));
  // The proxy applies to the whole process, so it must be reset before later tests open
  // connections.
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  // A count above zero also proves that the proxy route works, which gives the earlier count of
  // zero its meaning.
  EXPECT_GT(backend.requestCount(), 0);
}

TEST_F(ApiClientTest, IdsAndNamesStayOneSegment) {
  const QList<QPair<QString, QString>> cases = {
      {"42", "42"}, {"a/b", "a%2Fb"}, {"x?y#z", "x%3Fy%23z"}, {"Ram Kumar", "Ram%20Kumar"}, {"..", ".."}, {"50%", "50%25"}};
  // The "%" itself is escaped, so "50%" becomes "50%25" and decodes back to the same text. ".."
  // has no character to escape and comes back unchanged.
  for (const auto& [raw, encoded] : cases) EXPECT_EQ(ApiClient::segment(raw), encoded) << raw.toStdString();

  test::runTask(client().del(QStringLiteral("/api/customers/") + ApiClient::segment("../orders?all=1")));
  // The recorded path is already decoded, so the slash and question mark show up in it again
  // although they travelled as %2F and %3F.
  const test::RecordedRequest sent = backend.requests().value(0);
  EXPECT_EQ(sent.method, "DELETE");
  // Unencoded, "../" would have climbed to /api/orders and "?" begun a query.
  EXPECT_EQ(sent.path, "/api/customers/../orders?all=1");
  EXPECT_TRUE(sent.query.isEmpty());
}

TEST_F(ApiClientTest, FailuresCarryNoTokenAndTheirLogLinesNoHeadersOrQuery) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("secret-token-123"));
  backend.on("GET", "/api/reports", ScriptedResponse::json(401, QJsonObject{{"error", "Unauthorized"}}));
  // Must exist before the request, since the failure is logged while the request runs.
  test::LogCapture log;

  const ApiException e =
      failureOf(client().get(QStringLiteral("/api/reports"), QUrlQuery{{"pin", "pin-in-query"}}, {{"X-Shop-Pin", "pin-in-header"}}));
  EXPECT_FALSE(e.request.headers.contains("Authorization"));
  // The caller's X-Shop-Pin must be gone from the exception as well, not just the token.
  EXPECT_TRUE(e.request.headers.isEmpty());

  EXPECT_TRUE(log.contains("API request failed: GET " + backend.baseUrl() + "/api/reports"));
  // Secrets in letters: the loopback port is random digits and may hold any short number.
  for (const char* secret : {"secret-token-123", "Bearer", "pin-in-header", "pin-in-query", "X-Shop-Pin"})
    EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret;
}

TEST_F(ApiClientTest, ImageAddressesJoinTheBaseAddress) {
  // The base ends in a slash, so the cases with and without a leading slash in the path both have
  // to come out with exactly one between them.
  prefs().setString(ApiConstants::baseUrlPreferenceKey(), QStringLiteral("https://api.shop.test/"));
  // Only http and https addresses pass through as they are; a data: address is joined to the base
  // like a relative path, and an empty path stays empty.
  const QList<QPair<QString, QString>> cases = {
      {"", ""},
      {"uploads/cake.png", "https://api.shop.test/uploads/cake.png"},
      {"/uploads/cake.png", "https://api.shop.test/uploads/cake.png"},
      {"https://cdn.shop.test/a.png", "https://cdn.shop.test/a.png"},
      {"http://cdn.shop.test/a.png", "http://cdn.shop.test/a.png"},
      {"data:image/png;base64,AAAA", "https://api.shop.test/data:image/png;base64,AAAA"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ApiConstants::buildImageUrl(path), expected) << path.toStdString();

  // The environment variable wins over the stored preference and is read at the time of the call.
  qputenv("TALLIMOR_API_BASE", "https://override.shop.test");
  EXPECT_EQ(ApiConstants::buildImageUrl("a.png"), "https://override.shop.test/a.png");
  // Must be unset before the last check, where it would otherwise hide the default address, and it
  // would also carry over into later tests in the same process.
  qunsetenv("TALLIMOR_API_BASE");

  prefs().remove(ApiConstants::baseUrlPreferenceKey());
  EXPECT_EQ(ApiConstants::baseUrl(), ApiConstants::defaultBaseUrl());
}

}  // namespace
}  // namespace tallimor
