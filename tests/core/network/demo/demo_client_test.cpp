/*
 * Sends requests through the shared ApiClient and checks where they are answered: from the demo
 * data in the preferences while demo mode is on, from a loopback back end once it is off. SetUp
 * points the client at that back end and seeds the demo tables, so a request count of zero proves
 * that the demo answered alone. Expected failures are caught with failureOf and examined as
 * values.
 */
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/demo/demo_database.h"
#include "core/state/provider_container.h"
#include "demo_test_support.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

namespace tallimor {
namespace {

using test::obj;
using test::runTask;

// The shared client as the program builds it, pointed at a real back end on loopback.
class DemoClientTest : public test::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // With the variable unset, a value from the surrounding shell cannot compete with the base
    // address stored on the next line.
    qunsetenv("TALLIMOR_API_BASE");
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend_.baseUrl());
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("demo-token"));
    DemoDatabase::initializeIfEmpty();
    setDemoMode(true);
  }

  ApiClient& client() { return container_.read(apiClientProvider); }

  // Declared before the container, so it is destroyed after it and is still there while the
  // container is torn down.
  test::FakeBackend backend_;
  ProviderContainer container_;
};

TEST_F(DemoClientTest, DemoAnswersReachTheCallerAndNothingIsSent) {
  ApiClient& api = client();
  EXPECT_EQ(runTask(api.get(QStringLiteral("/api/products"))).data.toArray().size(), 2);

  const ApiResponse created = runTask(api.post(QStringLiteral("/api/orders"), obj(R"({"total":120})")));
  EXPECT_EQ(created.statusCode, 201);
  EXPECT_EQ(created.data.toObject().value("status").toString(), "pending");

  const ApiResponse upload = runTask(api.postMultipart(
      QStringLiteral("/api/upload"), {MultipartField::file(QStringLiteral("image"), "png-bytes", QStringLiteral("a.png"))}));
  EXPECT_EQ(upload.data.toObject().value("imageUrl").toString(), DemoDatabase::placeholderImageUrl());

  // Ids travel as one encoded segment and are read back the same way.
  const QJsonObject bill = runTask(api.post(QStringLiteral("/api/credit-settlements"),
                                            obj(R"({"total_amount":"400","order_id":2})"))).data.toObject();
  const QString settlePath = QStringLiteral("/api/credit-settlements/%1/settle")
                                 .arg(ApiClient::segment(QString::number(bill.value("id").toInt())));
  // Paying 100 of the 400 owed leaves 300 open, hence the partial status; the total was sent as
  // text, the payment as a number.
  const ApiResponse settled = runTask(api.patch(settlePath, obj(R"({"paying_amount":100})")));
  EXPECT_EQ(settled.data.toObject().value("status").toString(), "Partially Paid");
  // Unencoded, the slash in 1/2 would split the id into two path segments; encoded, it stays one
  // id that matches no product.
  const auto oddId = runTask(test::failureOf(
      api.put(QStringLiteral("/api/products/") + ApiClient::segment(QStringLiteral("1/2")), obj(R"({"stock":0})"))));
  ASSERT_TRUE(oddId.has_value());
  EXPECT_EQ(oddId->statusCode(), 404);

  const auto unknown = runTask(test::failureOf(api.get(QStringLiteral("/api/anything-else"))));
  ASSERT_TRUE(unknown.has_value()) << "a route the demo does not know was answered as a success";
  EXPECT_EQ(unknown->statusCode(), 404);
  EXPECT_EQ(unknown->errorText(), "The demo has no answer for GET /api/anything-else");
  EXPECT_EQ(backend_.requestCount(), 0);

  // The mode is read per request: switched off, the same client goes to the network.
  setDemoMode(false);
  // The empty list differs from the two seeded products, so the answer itself shows which side
  // gave it.
  backend_.on(QStringLiteral("GET"), QStringLiteral("/api/products"), test::ScriptedResponse::json(QJsonArray{}));
  EXPECT_EQ(runTask(api.get(QStringLiteral("/api/products"))).data, QJsonValue(QJsonArray{}));
  ASSERT_EQ(backend_.requestCount(), 1);
  EXPECT_EQ(backend_.requests().at(0).header("Authorization"), QByteArray("Bearer demo-token"));
}

TEST_F(DemoClientTest, ADemoFailureReachesTheCallerAsAFailure) {
  // The table can no longer be read, so the post fails with status 500, and the error text names
  // the damaged preference key.
  storeRaw(QStringLiteral("customers"), QStringLiteral("{broken"));
  const auto failure = runTask(test::failureOf(client().post(QStringLiteral("/api/customers"), obj(R"({"name":"Asha"})"))));
  ASSERT_TRUE(failure.has_value()) << "a 500 demo answer was handed over as a success";
  EXPECT_EQ(failure->kind, ApiErrorKind::BadResponse);
  EXPECT_EQ(failure->statusCode(), 500);
  EXPECT_TRUE(failure->errorText().contains(QStringLiteral("demo_db_customers")));
  EXPECT_EQ(backend_.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor
