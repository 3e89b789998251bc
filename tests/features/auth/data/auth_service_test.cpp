/*
 * Runs AuthService against a scripted local HTTP back end and checks sign-in, demo entry, password
 * reset, sign-up and shop set-up. A test usually queues an answer, runs the service's coroutine to
 * its end, then compares the returned kind or message, the stored preferences and the request the
 * back end recorded. The service finds the back end through an environment variable, which the
 * fixture sets before a test and removes after it. Preferences carry over from one call to the
 * next within a test, so several tables clear them per row to keep one row's token or flags from
 * deciding the next.
 */
#include "features/auth/data/auth_service.h"

#include "core/network/demo/demo_database.h"
#include "core/platform/preferences_store.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/full_backlog_listener.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::ScriptedResponse;
using Kind = AuthService::SignIn::Kind;

const QString kLogin = QStringLiteral("/api/shops/login");

// GoogleTest builds a new fixture object for each test, so the recorded requests and the changed
// time-outs do not leak from one test into another.
class AuthServiceTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The back end is a member and so exists before SetUp runs, which makes its address available
    // here. The variable must be set before a test makes its first request.
    useBase(backend.baseUrl());
    auth.connectTimeoutMs = 2000;
    auth.receiveTimeoutMs = 2000;
  }
  void TearDown() override {
    // The environment belongs to the process and outlives the fixture, so without this a later
    // test could inherit the address of a back end that is gone.
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  static void useBase(const QString& base) { qputenv("TALLIMOR_API_BASE", base.toUtf8()); }

  AuthService::SignIn signIn(const QString& id, const QString& password) {
    return test::runTask(auth.signIn(id, password));
  }
  // Builds an answer from plain bytes, for bodies that are not JSON or do not match their content
  // type.
  static ScriptedResponse raw(int status, const QByteArray& body, const QByteArray& type = "application/json") {
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
  }

  FakeBackend backend;
  AuthService auth;
};

TEST_F(AuthServiceTest, SignInFailureTable) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    const char* message;
  };
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"token", "late"}});
  // The delay of 1500 ms is five times the 300 ms receive time-out set below, so the time-out
  // comes first. The body holds a token on purpose: a late answer must not sign anyone in.
  slow.delayMs = 1500;
  // A text under "error" is shown for a 4xx status, and anything else there falls back to a fixed
  // sentence: 401 with the number 7 gives the same message as 401 with no error. For 500 the back
  // end's own words are held back, so "db down" does not reach the user. A status without its own
  // sentence is named by number, as in "Login failed (418)".
  const Case cases[] = {
      {"401 with error", ScriptedResponse::json(401, QJsonObject{{"error", "Wrong password"}}), "Wrong password"},
      {"401 without error", ScriptedResponse::json(401, QJsonObject{}), "Invalid shop/email/code or password"},
      {"401 not JSON", raw(401, "<html>nope</html>", "text/html"), "Invalid shop/email/code or password"},
      {"401 error not a text", ScriptedResponse::json(401, QJsonObject{{"error", 7}}),
       "Invalid shop/email/code or password"},
      {"400 with error", ScriptedResponse::json(400, QJsonObject{{"error", "identifier missing"}}),
       "identifier missing"},
      {"400 without error", ScriptedResponse::json(400, QJsonArray{}), "Bad Request"},
      {"500 with error", ScriptedResponse::json(500, QJsonObject{{"error", "db down"}}),
       "Server error. Please try again."},
      {"503", raw(503, ""), "Server error. Please try again."},
      {"418 without error", ScriptedResponse::json(418, QJsonObject{}), "Login failed (418)"},
      {"418 with error", ScriptedResponse::json(418, QJsonObject{{"error", "teapot"}}), "teapot"},
      {"dropped", ScriptedResponse::dropped(), "Unable to connect to server"},
      {"slow answer", slow, "Server response timed out"},
  };
  auth.receiveTimeoutMs = 300;
  for (const Case& c : cases) {
    // Demo mode is switched on before each attempt so that the check below can notice a failed
    // sign-in that resets it.
    prefs().setBool(QStringLiteral("is_demo_mode"), true);
    backend.once("POST", kLogin, c.answer);
    const auto r = signIn(QStringLiteral("shop@example.com"), QStringLiteral("secret1"));
    EXPECT_EQ(r.kind, Kind::Failed) << c.name;
    EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(prefs().getBool(QStringLiteral("is_demo_mode")), std::optional(true)) << c.name;  // a failure changes nothing
    EXPECT_FALSE(prefs().contains(QStringLiteral("shop_token"))) << c.name;
  }
}

TEST_F(AuthServiceTest, RefusedAndHangingConnectionsGiveTheirTexts) {
  quint16 closedPort = 0;
  {
    // Port 0 lets the system pick a free port. The probe closes at the end of the block, which
    // leaves a port number with no listener behind it, so the connection is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  useBase(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
  EXPECT_EQ(signIn(QStringLiteral("a"), QStringLiteral("b")).message, QStringLiteral("Unable to connect to server"));

  test::FullBacklogListener hanging;
  // The queue has to be full, or the system could complete the connection by itself and the
  // connect time-out would not be the one tested.
  ASSERT_TRUE(hanging.full()) << "could not fill the listener's queue";
  useBase(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port()));
  auth.connectTimeoutMs = 300;
  EXPECT_EQ(signIn(QStringLiteral("a"), QStringLiteral("b")).message, QStringLiteral("Connection timed out"));
}

TEST_F(AuthServiceTest, AccountRequestsGetTimeOutsByDefault) {
  // A separate instance is needed because SetUp has already shortened the time-outs of the
  // fixture's own one.
  const AuthService standard;
  EXPECT_EQ(standard.connectTimeoutMs, 10000);
  EXPECT_EQ(standard.receiveTimeoutMs, 10000);
}

TEST_F(AuthServiceTest, SuccessfulSignInStoresAndRoutesByPhoneAndSetUpFlag) {
  struct Case {
    const char* name;
    QJsonObject answer;
    bool alreadySetUp;
    Kind kind;
    // An empty optional means the key must be absent from the preferences, which differs from a
    // stored empty text.
    std::optional<QString> businessName, phone;
  };
  // Name and phone are trimmed before they are stored, so " 555 " becomes "555", while a name of
  // three blanks stores nothing. A phone in the answer leads Home, and so does an earlier set-up
  // on this device; otherwise onboarding follows. A shop or field of the wrong JSON type counts as
  // missing and does not spoil the sign-in, since the token is still stored.
  const Case cases[] = {
      {"shop with phone", QJsonObject{{"token", "tok-1"}, {"shop", QJsonObject{{"name", "  Rosa Cafe "}, {"phone", " 555 "}}}},
       false, Kind::Home, QStringLiteral("Rosa Cafe"), QStringLiteral("555")},
      {"no phone, fresh", QJsonObject{{"token", "tok-2"}, {"shop", QJsonObject{{"name", "   "}}}}, false, Kind::Onboarding,
       std::nullopt, std::nullopt},
      {"no phone, set up here before", QJsonObject{{"token", "tok-3"}}, true, Kind::Home, std::nullopt, std::nullopt},
      {"shop not an object", QJsonObject{{"token", "tok-4"}, {"shop", "Rosa"}}, false, Kind::Onboarding, std::nullopt,
       std::nullopt},
      {"fields not texts", QJsonObject{{"token", "tok-5"}, {"shop", QJsonObject{{"name", 12}, {"phone", true}}}}, false,
       Kind::Onboarding, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    prefs().clear();
    if (c.alreadySetUp) prefs().setBool(QStringLiteral("is_onboarding_complete"), true);
    backend.once("POST", kLogin, ScriptedResponse::json(c.answer));
    const auto r = signIn(QStringLiteral(" owner@example.com "), QStringLiteral(" pw123456 "));
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(prefs().getString(QStringLiteral("shop_token")), c.answer.value("token").toString()) << c.name;
    EXPECT_EQ(prefs().getString(QStringLiteral("rs_businessName")), c.businessName) << c.name;
    EXPECT_EQ(prefs().getString(QStringLiteral("rs_phoneNumber")), c.phone) << c.name;
    // The flag must end up true exactly when the user goes Home. In the first row it starts unset,
    // so the sign-in itself has to write it because of the phone.
    EXPECT_EQ(prefs().getBool(QStringLiteral("is_onboarding_complete"), false), c.kind == Kind::Home) << c.name;
  }
  // All rows send the same credentials, so the first request is enough to show that the blanks
  // around both values are removed before sending.
  const auto sent = backend.requestsTo("POST", kLogin).first().json().toObject();
  EXPECT_EQ(sent.value("identifier").toString(), QStringLiteral("owner@example.com"));
  EXPECT_EQ(sent.value("password").toString(), QStringLiteral("pw123456"));
  EXPECT_TRUE(backend.requestsTo("POST", kLogin).first().header("authorization").isEmpty());
}

TEST_F(AuthServiceTest, AnswersThatAreNotASignInDoNothing) {
  // These are a missing token, a token that is a number, a success status other than 200, and a
  // body that is not JSON. They give NoAction and not Failed, so the caller gets no failure to
  // report.
  const ScriptedResponse answers[] = {ScriptedResponse::json(QJsonObject{{"shop", QJsonObject{}}}),
                                      ScriptedResponse::json(QJsonObject{{"token", 42}}),
                                      ScriptedResponse::json(202, QJsonObject{{"token", "t"}}),
                                      raw(200, "not json at all", "text/plain")};
  for (const auto& a : answers) {
    backend.once("POST", kLogin, a);
    EXPECT_EQ(signIn(QStringLiteral("x"), QStringLiteral("y")).kind, Kind::NoAction);
    EXPECT_FALSE(prefs().contains(QStringLiteral("shop_token")));
  }
}

TEST_F(AuthServiceTest, EmptyIdentifierDoesNothing) {
  // Three blanks count as empty. The password is one that opens the demo together with its
  // identifier, yet the empty identifier settles the outcome first.
  for (const char* id : {"", "   "}) {
    EXPECT_EQ(signIn(QString::fromLatin1(id), QStringLiteral("quib")).kind, Kind::Ignored);
  }
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_FALSE(prefs().contains(QStringLiteral("is_demo_mode")));
}

TEST_F(AuthServiceTest, DemoIdentifiersOpenTheDemoWithoutARequest) {
  struct Case { const char* id; const char* password; bool demo; };
  // Identifiers are compared trimmed and without regard to case. The first two need no matching
  // password, while "quib" opens the demo only when the password is "quib" as well. The whole
  // identifier must match: "4182050" merely begins with the code and goes to the back end as a
  // normal sign-in.
  const Case cases[] = {{"418205", "", true},  {" VAXO ", "anything", true}, {"quib", "quib", true},
                        {" QUIB ", " quib ", true}, {"quib", "x", false},  {"4182050", "", false}};
  backend.on("POST", kLogin, ScriptedResponse::json(401, QJsonObject{}));
  for (const Case& c : cases) {
    prefs().clear();
    // The count is checked per row, so requests from earlier rows must be dropped: a demo row
    // expects 0 and an ordinary one expects exactly 1.
    backend.clearRequests();
    const auto r = signIn(QString::fromUtf8(c.id), QString::fromUtf8(c.password));
    EXPECT_EQ(r.kind == Kind::Demo, c.demo) << c.id;
    EXPECT_EQ(backend.requestCount(), c.demo ? 0 : 1) << c.id;
    EXPECT_EQ(prefs().getBool(QStringLiteral("is_demo_mode"), false), c.demo) << c.id;
    if (c.demo) EXPECT_EQ(prefs().getString(QStringLiteral("shop_token")), QStringLiteral("sample_jwt")) << c.id;
  }
}

TEST_F(AuthServiceTest, DemoIdentifiersAreSettings) {
  prefs().setString(AuthService::kDemoCodeKey, QStringLiteral("999"));
  backend.on("POST", kLogin, ScriptedResponse::json(401, QJsonObject{}));
  EXPECT_EQ(signIn(QStringLiteral("999"), QString()).kind, Kind::Demo);
  // Clearing removes the demo session that the first sign-in opened, and the setting with it, so
  // the code is written again. With "999" in force the built-in code is an ordinary identifier and
  // gets the 401.
  prefs().clear();
  prefs().setString(AuthService::kDemoCodeKey, QStringLiteral("999"));
  EXPECT_EQ(signIn(QStringLiteral("418205"), QString()).kind, Kind::Failed);
}

TEST_F(AuthServiceTest, DemoSeedsOnceAndNeverReplacesARealShop) {
  ASSERT_EQ(signIn(QStringLiteral("418205"), QString()).kind, Kind::Demo);
  ASSERT_TRUE(prefs().getBool(DemoDatabase::initializedKey(), false));
  // Replaces the seeded categories with a single entry that stands for the user's own change. If
  // the second demo sign-in seeded again, this entry would be overwritten and the size check below
  // would be expected to fail.
  DemoDatabase::saveList(QStringLiteral("categories"), QJsonArray{QJsonObject{{"id", 1}, {"name", "Mine"}}});
  ASSERT_EQ(signIn(QStringLiteral("vaxo"), QString()).kind, Kind::Demo);
  EXPECT_EQ(DemoDatabase::getList(QStringLiteral("categories")).size(), 1);

  // Demo mode off together with another token makes the preferences look like a signed-in real
  // shop, the state in which the demo has to be refused.
  prefs().setBool(QStringLiteral("is_demo_mode"), false);
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("real-shop-token"));
  const auto refused = signIn(QStringLiteral("418205"), QString());
  EXPECT_EQ(refused.kind, Kind::DemoRefused);
  EXPECT_EQ(refused.message, QStringLiteral("Log out before opening the demo."));
  EXPECT_EQ(prefs().getString(QStringLiteral("shop_token")), QStringLiteral("real-shop-token"));
  // The default is true, so this passes only if false is really stored; a removed key would fail
  // it.
  EXPECT_FALSE(prefs().getBool(QStringLiteral("is_demo_mode"), true));
}

TEST_F(AuthServiceTest, NoLogLineCarriesAPasswordTokenOrBody) {
  // The capture must start before the first request. Each password, token and code used below
  // contains the same marker word, so one count at the end covers them all, whether they were sent
  // or came back in an answer.
  test::LogCapture log;
  backend.once("POST", kLogin, ScriptedResponse::json(QJsonObject{{"token", "tok-SECRET-1"}, {"shop", QJsonObject{{"phone", "1"}}}}));
  signIn(QStringLiteral("owner@example.com"), QStringLiteral("pw-SECRET-2"));
  backend.once("POST", kLogin,
               ScriptedResponse::json(401, QJsonObject{{"error", "no"}, {"token", "tok-SECRET-3"}, {"password", "pw-SECRET-2"}}));
  signIn(QStringLiteral("owner@example.com"), QStringLiteral("pw-SECRET-2"));
  backend.once("POST", "/api/shops/forgot-password/verify-and-reset",
               ScriptedResponse::json(400, QJsonObject{{"echo", "code-SECRET-4"}}));
  test::runTask(auth.verifyAndReset(QStringLiteral("a@b.c"), QStringLiteral("code-SECRET-4"), QStringLiteral("pw-SECRET-5")));
  // Shows that the capture does receive the service's log lines; without it, a count of zero could
  // simply mean that nothing was captured.
  EXPECT_TRUE(log.contains(QStringLiteral("Login success. Status code: 200")));
  EXPECT_EQ(log.count(QStringLiteral("SECRET")), 0) << log.lines().join('\n').toStdString();
}

TEST_F(AuthServiceTest, ResetSteps) {
  EXPECT_FALSE(test::runTask(auth.sendResetCode(QStringLiteral("  "))).done);
  EXPECT_EQ(backend.requestCount(), 0);

  const QString sendCode = QStringLiteral("/api/shops/forgot-password/send-code");
  const QString verify = QStringLiteral("/api/shops/forgot-password/verify-and-reset");
  backend.once("POST", sendCode, ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(auth.sendResetCode(QStringLiteral(" a@b.c "))).done);
  EXPECT_EQ(backend.requestsTo("POST", sendCode).first().json().toObject().value("email").toString(),
            QStringLiteral("a@b.c"));

  struct Case { QString route; ScriptedResponse answer; const char* error; };
  // Each step has its own fallback sentence, used when the answer has no "error" text or the
  // connection drops. Unlike sign-in, no separate wording is expected here for a lost connection.
  const Case cases[] = {
      {sendCode, ScriptedResponse::json(404, QJsonObject{{"error", "No such shop"}}), "No such shop"},
      {sendCode, ScriptedResponse::json(500, QJsonObject{}), "Failed to send code"},
      {sendCode, ScriptedResponse::dropped(), "Failed to send code"},
      {verify, ScriptedResponse::json(400, QJsonObject{{"error", "Code expired"}}), "Code expired"},
      {verify, raw(500, "oops", "text/plain"), "Reset failed"},
  };
  for (const Case& c : cases) {
    backend.once("POST", c.route, c.answer);
    const auto r = c.route == sendCode
                       ? test::runTask(auth.sendResetCode(QStringLiteral("a@b.c")))
                       : test::runTask(auth.verifyAndReset(QStringLiteral("a@b.c"), QStringLiteral("123456"),
                                                           QStringLiteral("newpass")));
    EXPECT_FALSE(r.done) << c.error;
    EXPECT_EQ(r.error, QString::fromUtf8(c.error));
  }
  backend.once("POST", verify, ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(auth.verifyAndReset(QStringLiteral(" a@b.c"), QStringLiteral(" 123456 "),
                                                QStringLiteral(" newpass "))).done);
  // The failed attempts above posted to the same route, so the successful request is the last one.
  // Comparing the whole object also catches an extra or misspelt field, and shows that the code
  // and new password are trimmed like the address.
  const auto body = backend.requestsTo("POST", verify).last().json().toObject();
  EXPECT_EQ(body, (QJsonObject{{"email", "a@b.c"}, {"code", "123456"}, {"new_password", "newpass"}}));
}

TEST_F(AuthServiceTest, SignUpChecksLookAtTheTextAsTyped) {
  struct Case { const char* shop; const char* owner; const char* email; const char* password; AuthService::SignUpChecks want; };
  const QString req = QStringLiteral("Required");
  // The checks do not trim: a single blank passes as a shop or owner name, and "abcde " reaches
  // the minimum of six through its trailing blank, while "abcde" fails with five. The email check
  // is loose enough to accept "@" alone. An empty text in the result means the field passed.
  const Case cases[] = {
      {"", "", "", "", {req, req, req, QStringLiteral("Min 6 characters")}},
      {"S", "O", "no-at-sign", "123456", {{}, {}, QStringLiteral("Enter a valid email"), {}}},
      {"S", "O", "@", "abcde ", {}},
      {" ", " ", "x@", "abcde", {{}, {}, {}, QStringLiteral("Min 6 characters")}},
  };
  for (const Case& c : cases) {
    const auto got = AuthService::checkSignUp(QString::fromUtf8(c.shop), QString::fromUtf8(c.owner),
                                              QString::fromUtf8(c.email), QString::fromUtf8(c.password));
    EXPECT_EQ(got.shopName, c.want.shopName) << c.email;
    EXPECT_EQ(got.ownerName, c.want.ownerName) << c.email;
    EXPECT_EQ(got.email, c.want.email) << c.email;
    EXPECT_EQ(got.password, c.want.password) << c.email;
  }
}

TEST_F(AuthServiceTest, SignUpRegistersThenSignsInByShopName) {
  using SK = AuthService::SignUp::Kind;
  const QString reg = QStringLiteral("/api/shops/register");
  // Starts in demo mode to show that a successful sign-up turns it off.
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  backend.once("POST", reg, ScriptedResponse::json(201, QJsonObject{{"id", 3}}));
  // One signUp call makes both requests, so the sign-in answer has to be queued before it starts.
  backend.once("POST", kLogin, ScriptedResponse::json(QJsonObject{{"token", "new-tok"}}));
  const auto ok = test::runTask(auth.signUp(QStringLiteral(" Rosa "), QStringLiteral(" r@x.io "), QStringLiteral("abcde ")));
  EXPECT_EQ(ok.kind, SK::Onboarding);
  EXPECT_EQ(prefs().getString(QStringLiteral("shop_token")), QStringLiteral("new-tok"));
  EXPECT_FALSE(prefs().getBool(QStringLiteral("is_demo_mode"), true));
  EXPECT_EQ(backend.requestsTo("POST", reg).first().json().toObject(),
            (QJsonObject{{"name", "Rosa"}, {"email", "r@x.io"}, {"password", "abcde"}}));
  // The sign-in that follows a registration identifies the shop by "name", where an ordinary
  // sign-in sends "identifier". It uses the same trimmed values that were registered.
  EXPECT_EQ(backend.requestsTo("POST", kLogin).first().json().toObject(),
            (QJsonObject{{"name", "Rosa"}, {"password", "abcde"}}));

  struct Case { ScriptedResponse registration; std::optional<ScriptedResponse> login; SK kind; const char* message; };
  // An existing account is recognised either by the code EMAIL_EXISTS or by the error text itself,
  // and then no message is returned. Only 201 counts as registered: 200 gives NoAction. In the
  // last two rows the registration succeeds but the sign-in does not, so the result is Failed,
  // with the back end's words if it gave some.
  const Case cases[] = {
      {ScriptedResponse::json(409, QJsonObject{{"error", "whatever"}, {"code", "EMAIL_EXISTS"}}), {}, SK::AccountExists, ""},
      {ScriptedResponse::json(400, QJsonObject{{"error", "Email already registered."}}), {}, SK::AccountExists, ""},
      {ScriptedResponse::json(422, QJsonObject{{"error", "Name taken"}}), {}, SK::Failed, "Name taken"},
      {raw(500, "<html>", "text/html"), {}, SK::Failed, "Registration failed"},
      {ScriptedResponse::json(200, QJsonObject{}), {}, SK::NoAction, ""},
      {ScriptedResponse::json(201, QJsonObject{}), ScriptedResponse::json(401, QJsonObject{{"error", "Not yet active"}}),
       SK::Failed, "Not yet active"},
      {ScriptedResponse::json(201, QJsonObject{}), ScriptedResponse::dropped(), SK::Failed, "Registration failed"},
  };
  for (const Case& c : cases) {
    prefs().clear();
    backend.once("POST", reg, c.registration);
    if (c.login) backend.once("POST", kLogin, *c.login);
    const auto r = test::runTask(auth.signUp(QStringLiteral("Rosa"), QStringLiteral("r@x.io"), QStringLiteral("abcdef")));
    EXPECT_EQ(r.kind, c.kind) << c.message;
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_FALSE(prefs().contains(QStringLiteral("shop_token")));
  }
}

TEST_F(AuthServiceTest, SetUpWithoutATokenSendsNothing) {
  // An empty optional means different things in these two calls: no details were obtained from
  // fetchShopDetails, but no error occurred in completeSetup. Without a token the set-up still
  // finishes on the device, setting the flag and keeping the business name with its blanks.
  EXPECT_EQ(test::runTask(auth.fetchShopDetails()), std::nullopt);
  EXPECT_EQ(test::runTask(auth.completeSetup(QStringLiteral(" Rosa "), QStringLiteral("1"))), std::nullopt);
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_TRUE(prefs().getBool(QStringLiteral("is_onboarding_complete"), false));
  EXPECT_EQ(prefs().getString(QStringLiteral("business_name")), QStringLiteral(" Rosa "));
}

TEST_F(AuthServiceTest, TheDemosTokenReachesNoRealBackEnd) {
  ASSERT_EQ(signIn(QStringLiteral("418205"), QString()).kind, Kind::Demo);
  // If the demo's token were sent, this 401 would come back from completeSetup as an error text,
  // so the empty result and the zero count both show that no request was made.
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(401, QJsonObject{{"error", "invalid token"}}));
  EXPECT_EQ(test::runTask(auth.fetchShopDetails()), std::nullopt);
  EXPECT_EQ(test::runTask(auth.completeSetup(QStringLiteral("Demo Cafe"), QStringLiteral("1"))), std::nullopt);
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_TRUE(prefs().getBool(QStringLiteral("is_onboarding_complete"), false));
}

TEST_F(AuthServiceTest, SetUpSendsTrimmedKeepsTypedAndFailsClosed) {
  const QString me = QStringLiteral("/api/shops/me");
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
  // The phone is a number, not a text, so it comes back empty while the name is still used.
  backend.once("GET", me, ScriptedResponse::json(QJsonObject{{"name", "Rosa"}, {"phone", 5}}));
  const auto details = test::runTask(auth.fetchShopDetails());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->name, QStringLiteral("Rosa"));
  EXPECT_EQ(details->phone, QString());
  EXPECT_EQ(backend.requestsTo("GET", me).first().header("authorization"), QByteArray("Bearer tok"));
  // Valid JSON, but an array and not an object, so there are no details to return.
  backend.once("GET", me, raw(200, "[1,2]"));
  EXPECT_EQ(test::runTask(auth.fetchShopDetails()), std::nullopt);

  // A rejected save must leave the completion flag unwritten, so that the set-up still counts as
  // unfinished and can be tried again, as the next call does.
  backend.once("PUT", me, ScriptedResponse::json(401, QJsonObject{{"error", "expired"}}));
  const auto failed = test::runTask(auth.completeSetup(QStringLiteral(" Rosa "), QStringLiteral(" 555 ")));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->startsWith(QStringLiteral("Failed to save details: "))) << failed->toStdString();
  EXPECT_FALSE(prefs().contains(QStringLiteral("is_onboarding_complete")));

  backend.once("PUT", me, ScriptedResponse::json(QJsonObject{}));
  EXPECT_EQ(test::runTask(auth.completeSetup(QStringLiteral(" Rosa "), QStringLiteral(" 555 "))), std::nullopt);
  // The back end receives the trimmed values, while the business name kept on the device retains
  // its blanks. last() skips the rejected request sent before.
  EXPECT_EQ(backend.requestsTo("PUT", me).last().json().toObject(), (QJsonObject{{"name", "Rosa"}, {"phone", "555"}}));
  EXPECT_TRUE(prefs().getBool(QStringLiteral("is_onboarding_complete"), false));
  EXPECT_EQ(prefs().getString(QStringLiteral("business_name")), QStringLiteral(" Rosa "));
}

}  // namespace
}  // namespace tallimor
