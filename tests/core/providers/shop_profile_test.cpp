#include "core/network/api_types.h"
#include "core/providers/settings_fields.h"
#include "core/providers/shop_profile_provider.h"
#include "settings_fixture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The failure status a task ended with (0 when it did not fail); waiting on
// a task that throws would never return.
QCoro::Task<int> statusOfFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const ApiException& e) {
    co_return e.statusCode();
  }
  co_return 0;
}

class ShopProfileTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    activeCurrencySymbol = "$";
  }
  ShopProfileNotifier& notifier() { return ref->read(shopProfileProvider); }
  // Waits for the refresh that construction starts.
  const AsyncValue<ShopProfileModel>& settled() {
    auto& n = notifier();
    EXPECT_TRUE(backend.waitForRequests(1));
    test::waitUntil([] { return false; }, 50);
    return n.state();
  }
  void cache(const QJsonObject& profile) { prefs().setString(ShopProfileNotifier::kCacheKey, compactJson(profile)); }
};

TEST_F(ShopProfileTest, AnAnswerWithOnlyANameFillsTheDefaultsAndKeepsTheCurrencyInUse) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}, {"country_code", QJsonValue::Null}}));
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Crumbs");
  EXPECT_EQ(s.value().countryCode, "IN");
  EXPECT_EQ(s.value().currencySymbol, QString::fromUtf8("\u20B9"));
  EXPECT_EQ(s.value().timezone, "Asia/Kolkata");
  EXPECT_EQ(s.value().taxLabel, "GST");
  EXPECT_EQ(activeCurrencySymbol, "$");  // the answer named no currency
  EXPECT_EQ(parse(*prefs().getString(ShopProfileNotifier::kCacheKey)).size(), 10);
}

TEST_F(ShopProfileTest, UnreachableBackEndShowsTheCachedCopyOrAnError) {
  offline("GET", "/api/shops/me");
  EXPECT_TRUE(settled().hasError());

  cache(QJsonObject{{"name", "Cached Shop"}, {"currency_symbol", "AED"}});
  restart();
  backend.clearRequests();
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Cached Shop");
  EXPECT_EQ(activeCurrencySymbol, "$");  // never from the cached copy
}

TEST_F(ShopProfileTest, ABadAnswerNeverReplacesAProfileAlreadyShown) {
  cache(QJsonObject{{"name", "Cached Shop"}});
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", 42}}));
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Cached Shop");

  cache(QJsonObject{{"name", 7}});  // a damaged copy is ignored
  restart();
  backend.clearRequests();
  EXPECT_TRUE(settled().hasError());
}

TEST_F(ShopProfileTest, UpdateSendsTheChangesAndTakesTheAnswer) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}}));
  settled();
  backend.on("PUT", "/api/shops/me",
             ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}, {"currency_symbol", "AED"}, {"country", "UAE"}}));
  test::runTask(notifier().updateProfile({{"currency_symbol", "AED"}, {"country", "UAE"}}));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").first().json().toObject().value("country").toString(), "UAE");
  EXPECT_EQ(notifier().state().value().currencySymbol, "AED");
  EXPECT_EQ(activeCurrencySymbol, "AED");
  EXPECT_EQ(parse(*prefs().getString(ShopProfileNotifier::kCacheKey)).value("currency_symbol").toString(), "AED");

  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(500, QJsonObject{{"error", "nope"}}));
  EXPECT_EQ(test::runTask(statusOfFailure(notifier().updateProfile({{"country", "Oman"}}))), 500);
  EXPECT_EQ(notifier().state().value().country, "UAE");
}

}  // namespace
}  // namespace tallimor
