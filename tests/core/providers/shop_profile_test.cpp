/*
 * Checks how the shop profile is put together from the answer of GET /api/shops/me, the cached
 * copy in the preferences and edits that still wait to be sent. Building the notifier starts a
 * refresh, so a test scripts the route and any cached copy first and then calls settled(). An edit
 * is followed from the shown state and the cache through the pending key to the PUT.
 * activeCurrencySymbol is a global, so SetUp puts it back to "$" for each test.
 */
#include "core/network/api_types.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "settings_fixture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

class ShopProfileTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    activeCurrencySymbol = "$";
  }
  ShopProfileNotifier& notifier() { return ref->read(shopProfileProvider); }
  // Waits for the refresh that construction starts. Without a cached copy the
  // state leaves loading once the answer is taken; with one, the answer has no
  // mark of its own, so a short grace follows (the cases that use a copy pass
  // whether or not the answer was taken).
  const AsyncValue<ShopProfileModel>& settled() {
    auto& n = notifier();
    EXPECT_TRUE(backend.waitForRequests(1));
    EXPECT_TRUE(test::waitUntil([&] { return !n.state().isLoading(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    return n.state();
  }
  void cache(const QJsonObject& profile) { prefs().setString(ShopProfileNotifier::kCacheKey, compactJson(profile)); }
};

TEST_F(ShopProfileTest, AnAnswerWithOnlyANameFillsTheDefaultsAndKeepsTheCurrencyInUse) {
  // A null country_code is expected to count as missing, so the default IN is used.
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}, {"country_code", QJsonValue::Null}}));
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Crumbs");
  EXPECT_EQ(s.value().countryCode, "IN");
  EXPECT_EQ(s.value().currencySymbol, QString::fromUtf8("\u20B9"));
  EXPECT_EQ(s.value().timezone, "Asia/Kolkata");
  EXPECT_EQ(s.value().taxLabel, "GST");
  EXPECT_EQ(activeCurrencySymbol, "$");  // the answer named no currency
  // The answer had two keys and the stored copy has ten: what is cached is the completed profile,
  // not the raw answer.
  EXPECT_EQ(parse(*prefs().getString(ShopProfileNotifier::kCacheKey)).size(), 10);
}

TEST_F(ShopProfileTest, UnreachableBackEndShowsTheCachedCopyOrAnError) {
  offline("GET", "/api/shops/me");
  EXPECT_TRUE(settled().hasError());

  cache(QJsonObject{{"name", "Cached Shop"}, {"currency_symbol", "AED"}});
  // The copy was written after the notifier had been built, hence the restart; clearing the
  // requests makes settled() wait for the new refresh instead of the old one.
  restart();
  backend.clearRequests();
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Cached Shop");
  EXPECT_EQ(activeCurrencySymbol, "$");  // never from the cached copy
}

TEST_F(ShopProfileTest, ABadAnswerNeverReplacesAProfileAlreadyShown) {
  cache(QJsonObject{{"name", "Cached Shop"}});
  // 42 is no usable name, so the answer is bad as a whole; with a cached copy on show it must not
  // turn the state into an error.
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", 42}}));
  const auto& s = settled();
  ASSERT_TRUE(s.hasData());
  EXPECT_EQ(s.value().name, "Cached Shop");

  cache(QJsonObject{{"name", 7}});  // a damaged copy is ignored
  restart();
  backend.clearRequests();
  EXPECT_TRUE(settled().hasError());
}

TEST_F(ShopProfileTest, AnUpdateIsShownAndKeptBeforeItIsSent) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Crumbs"}}));
  settled();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  slow.delayMs = 300;
  backend.on("PUT", "/api/shops/me", slow);
  bool done = false;
  const QVariantMap changes{{"currency_symbol", "AED"}, {"country", "UAE"}};
  auto run = [&]() -> QCoro::Task<void> {
    const ProfileUpdateResult r = co_await notifier().updateProfile(changes);
    EXPECT_TRUE(r.delivered);
    EXPECT_FALSE(r.localError);
    done = true;
  };
  // run() returns at the coroutine's first wait, with the PUT still held back for 300 ms, so the
  // checks below see the moment between keeping and sending. The coroutine uses the test's locals
  // by reference, so done is awaited before they go away.
  run();
  // Before the back end answered: shown, cached and waiting.
  EXPECT_EQ(notifier().state().value().currencySymbol, "AED");
  EXPECT_EQ(activeCurrencySymbol, "AED");
  EXPECT_EQ(parse(*prefs().getString(ShopProfileNotifier::kCacheKey)).value("country").toString(), "UAE");
  // Only the two changed keys wait and are sent, while the cache holds the whole profile.
  EXPECT_EQ(parse(*prefs().getString(pendingKey(SettingsKind::ShopProfile))),
            (QJsonObject{{"currency_symbol", "AED"}, {"country", "UAE"}}));
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").first().json().toObject(),
            (QJsonObject{{"currency_symbol", "AED"}, {"country", "UAE"}}));
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::ShopProfile)));
}

TEST_F(ShopProfileTest, UndeliveredChangesWaitMergedSurviveFetchesAndAreDeliveredLater) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Old"}, {"phone", "1"}}));
  settled();
  offline("PUT", "/api/shops/me");
  const auto first = test::runTask(notifier().updateProfile({{"name", "First"}, {"phone", "2"}}));
  EXPECT_FALSE(first.delivered);
  EXPECT_FALSE(first.localError);
  const auto second = test::runTask(notifier().updateProfile({{"name", "Second"}, {"address", "3 Hill Rd"}}));
  EXPECT_FALSE(second.delivered);
  // Each key holds its newest value; keys of the older edit stay.
  const QJsonObject waiting{{"name", "Second"}, {"phone", "2"}, {"address", "3 Hill Rd"}};
  EXPECT_EQ(parse(*prefs().getString(pendingKey(SettingsKind::ShopProfile))), waiting);
  // The second PUT carries the merged copy: phone "2" comes from the first edit, name and address
  // from the second.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").last().json().toObject(), waiting);

  // The back end still has the old values: a fetch keeps the waiting ones.
  test::runTask(notifier().fetchProfile());
  EXPECT_EQ(notifier().state().value().name, "Second");
  EXPECT_EQ(notifier().state().value().phone, "2");

  // After a restart the synchroniser delivers the copy.
  restart();
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  backend.clearRequests();
  test::runTask(syncPendingSettings(*ref));
  // Two edits were waiting, but merged under one key they go out as a single request.
  ASSERT_EQ(backend.requestsTo("PUT", "/api/shops/me").size(), 1);
  EXPECT_EQ(backend.requestsTo("PUT", "/api/shops/me").first().json().toObject(), waiting);
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::ShopProfile)));
}

TEST_F(ShopProfileTest, AFetchAskedBeforeAnUpdateDoesNotUndoIt) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Old"}}));
  settled();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"name", "Old"}});
  slow.delayMs = 300;
  backend.once("GET", "/api/shops/me", slow);
  bool fetched = false;
  auto fetch = [&]() -> QCoro::Task<void> {
    co_await notifier().fetchProfile();
    fetched = true;
  };
  // This GET asks while the name is still Old and is answered 300 ms later. The update is meant to
  // be delivered by then with nothing left pending, so the fetch has to notice by itself that its
  // answer is older than the edit.
  fetch();
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(notifier().updateProfile({{"name", "New"}})).delivered);
  ASSERT_TRUE(test::waitUntil([&] { return fetched; }));
  EXPECT_EQ(notifier().state().value().name, "New");
}

TEST_F(ShopProfileTest, AnUpdateThatCannotBeKeptIsNotSent) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Old"}}));
  settled();
  const QString path = prefs().filePath();
  // A read-only store over the same file makes the write of the pending copy fail. The update then
  // ends with localError, the PUT is not sent and the old name stays on show.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(path));
  const auto r = test::runTask(notifier().updateProfile({{"name", "New"}}));
  EXPECT_TRUE(r.localError);
  EXPECT_FALSE(r.delivered);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/shops/me").isEmpty());
  EXPECT_EQ(notifier().state().value().name, "Old");
}

}  // namespace
}  // namespace tallimor
