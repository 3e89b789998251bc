/*
 * Applies a country preset and checks that one choice reaches the stored preferences, the live
 * provider state, the global currency symbol and, with a shop token, the profile on the back end.
 * The tests go through apply(), which runs the selection to its end and hands back its error, then
 * read the results from the store, the providers and the recorded requests. A refused local write
 * ends the selection with an error, while a failed remote update does not. The last test covers
 * the way back, from stored or loaded data to a starting country code.
 */
#include "features/settings/data/country_selection.h"

#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/shop_profile_provider.h"
#include "core/providers/settings_fixture.h"
#include "support/task_runner.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

class CountrySelectionTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
    // Germany differs from the IN fallback, so a code taken from the profile can be told from the
    // default.
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"country", "Germany"}}));
    backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  }
  // Gives nullopt on success and the error text otherwise.
  std::optional<QString> apply(const QString& code) {
    return test::runTask(applyCountrySelection(*ref, CountryPresetModel::findByCode(code)));
  }
};

TEST_F(CountrySelectionTest, KuwaitSwitchesTaxOffAndWritesEveryPlace) {
  ASSERT_EQ(apply(QStringLiteral("KW")), std::nullopt);
  const std::pair<const char*, QString> keys[] = {
      {"selected_country_name", QStringLiteral("Kuwait")},  {"selected_country_code", QStringLiteral("KW")},
      {"selected_country_flag", QString::fromUtf8("🇰🇼")}, {"selected_phone_prefix", QStringLiteral("+965")},
      {"selected_tax_label", QStringLiteral("Tax ID")}};
  for (const auto& [key, value] : keys) EXPECT_EQ(prefs().getString(QLatin1String(key)), value) << key;
  EXPECT_EQ(ref->read(generalSettingsProvider).state().currency, QStringLiteral("KD"));
  EXPECT_EQ(prefs().getString("gs_currency"), QStringLiteral("KD"));
  EXPECT_EQ(prefs().getString("gs_dateFormat"), QStringLiteral("dd-MM-yy"));
  // This global is separate from the provider state and has to change along with it.
  EXPECT_EQ(activeCurrencySymbol, QStringLiteral("KD"));
  EXPECT_EQ(ref->read(businessSettingsProvider).state().taxSettings, QStringLiteral("-"));
  EXPECT_FALSE(ref->read(businessSettingsProvider).state().enableGst);
  EXPECT_EQ(prefs().getString("bs_taxSettings"), QStringLiteral("-"));

  // The same settings read back after a restart.
  restart();
  // The providers are built anew after the restart and may take in the stored values after the
  // first read, hence the wait.
  EXPECT_TRUE(test::waitUntil([&] {
    return ref->read(generalSettingsProvider).state().currency == QStringLiteral("KD") &&
           ref->read(businessSettingsProvider).state().taxSettings == QStringLiteral("-");
  }));
  EXPECT_FALSE(ref->read(businessSettingsProvider).state().enableGst);
}

TEST_F(CountrySelectionTest, UnitedStatesTakesItsDateFormatAndTaxOn) {
  ASSERT_EQ(apply(QStringLiteral("US")), std::nullopt);
  EXPECT_EQ(ref->read(generalSettingsProvider).state().dateFormat, QStringLiteral("MM-dd-yyyy"));
  EXPECT_EQ(ref->read(businessSettingsProvider).state().taxSettings, QStringLiteral("Sales Tax (8%)"));
  // The flag is on although the tax is a sales tax: it goes with having a tax at all, as Kuwait's
  // "-" goes with false.
  EXPECT_TRUE(ref->read(businessSettingsProvider).state().enableGst);
}

TEST_F(CountrySelectionTest, ShopProfileIsSentOnlyWithAToken) {
  ASSERT_EQ(apply(QStringLiteral("DE")), std::nullopt);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/shops/me").isEmpty());

  prefs().setString("shop_token", "tok");
  ASSERT_EQ(apply(QStringLiteral("NZ")), std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/shops/me").isEmpty(); }));
  // The whole object is compared, so a missing or an extra field fails too.
  const QJsonObject sent = backend.requestsTo("PUT", "/api/shops/me").first().json().toObject();
  EXPECT_EQ(sent, (QJsonObject{{"country", "New Zealand"}, {"currency_symbol", "NZ$"},
                               {"timezone", "Pacific/Auckland"}, {"tax_label", "GST No"}}));
}

TEST_F(CountrySelectionTest, AFailedProfileUpdateDoesNotUndoTheChoice) {
  prefs().setString("shop_token", "tok");
  backend.on("PUT", "/api/shops/me", ScriptedResponse::dropped());
  EXPECT_EQ(apply(QStringLiteral("FR")), std::nullopt);
  EXPECT_EQ(prefs().getString("selected_country_code"), QStringLiteral("FR"));
}

TEST_F(CountrySelectionTest, AStoreThatRefusesWritesEndsTheApplyWithItsError) {
  const QString path = prefs().filePath();
  // Written while the store still takes writes, so the refused change has a known earlier value to
  // leave in place.
  prefs().setString("selected_country_code", "AE");
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(path));
  const auto error = apply(QStringLiteral("GB"));
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->isEmpty());
  EXPECT_EQ(prefs().getString("selected_country_code"), QStringLiteral("AE"));
  // The state in memory must not run ahead of what the store accepted.
  EXPECT_NE(ref->read(generalSettingsProvider).state().currency, QStringLiteral("£"));
}

TEST_F(CountrySelectionTest, InitialCountryComesFromTheStoredCodeThenALoadedProfile) {
  EXPECT_EQ(initialCountryCode(*ref), QStringLiteral("IN"));
  EXPECT_EQ(backend.requestCount(), 0);  // no profile fetched just for this

  ref->read(shopProfileProvider);
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
  EXPECT_EQ(initialCountryCode(*ref), QStringLiteral("DE"));

  // A profile country that matches no preset falls back to IN instead of keeping the earlier DE.
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"country", "Atlantis"}}));
  test::runTask(ref->read(shopProfileProvider).fetchProfile());
  EXPECT_EQ(initialCountryCode(*ref), QStringLiteral("IN"));

  // The stored code wins although a profile is loaded.
  prefs().setString("selected_country_code", "AE");
  EXPECT_EQ(initialCountryCode(*ref), QStringLiteral("AE"));
}

}  // namespace
}  // namespace tallimor
