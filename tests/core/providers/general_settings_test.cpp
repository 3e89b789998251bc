/*
 * Exercises the general settings notifier against stored preferences and a scripted back end.
 * Values reach it in three ways: from the preferences after it is first read, from a back-end
 * section passed to syncFromServer, and from a local save. The tests follow them into the
 * published state, the shared activeCurrencySymbol, the gs_ preference keys and the requests sent.
 * A save that cannot be delivered leaves a queued record, which the last test takes through
 * syncPendingSettings.
 */
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

class GeneralSettingsTest : public test::SettingsTest {
 protected:
  GeneralSettingsNotifier& notifier() { return ref->read(generalSettingsProvider); }
};

TEST_F(GeneralSettingsTest, FreshInstallLoadsTheLongDateFormatAndTheRupee) {
  // The symbol lives outside the notifier, so a marker is put there first; finding the rupee
  // afterwards shows that the load wrote it.
  activeCurrencySymbol = "?";
  EXPECT_EQ(GeneralSettingsModel::defaultSettings().dateFormat, "dd-MM-yy");
  // The stored settings arrive some time after the first read, hence the polling. The awaited
  // four-digit year differs from the model default "dd-MM-yy", so a state still equal to those
  // defaults cannot end the wait.
  ASSERT_TRUE(test::waitUntil([&] { return notifier().state().dateFormat == "dd-MM-yyyy"; }));
  EXPECT_EQ(notifier().state().currency, QString::fromUtf8("\u20B9"));
  EXPECT_EQ(activeCurrencySymbol, QString::fromUtf8("\u20B9"));
  EXPECT_TRUE(notifier().state().enableLowStockAlert);
  EXPECT_TRUE(notifier().state().enableLoyalty);
}

TEST_F(GeneralSettingsTest, BackEndSectionWithoutCurrencyKeepsTheSymbolInUse) {
  prefs().setString("gs_currency", "$");
  ASSERT_TRUE(test::waitUntil([&] { return notifier().state().currency == "$"; }));

  notifier().syncFromServer(QJsonObject{{"dateFormat", "dd/MM/yyyy"}, {"enableVoiceOrder", true}});
  EXPECT_EQ(notifier().state().currency, "$");
  EXPECT_EQ(activeCurrencySymbol, "$");
  EXPECT_EQ(notifier().state().dateFormat, "dd/MM/yyyy");
  EXPECT_TRUE(notifier().state().enableVoiceOrder);
  // The fresh-install test shows this switch on by default, so a section replaces the switches
  // instead of merging them, while a missing currency is kept.
  EXPECT_FALSE(notifier().state().enableLoyalty);  // absent switches are off

  // A null dateFormat counts as present, unlike a missing one: the section is applied and the
  // format goes from "dd/MM/yyyy" back to "dd-MM-yyyy".
  notifier().syncFromServer(QJsonObject{{"dateFormat", QJsonValue::Null}, {"currency", "AED"}, {"enableLoyalty", 0}});
  EXPECT_EQ(activeCurrencySymbol, "AED");
  EXPECT_EQ(notifier().state().dateFormat, "dd-MM-yyyy");
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString("gs_currency") == "AED"; }));
  EXPECT_EQ(backend.requestCount(), 0);  // a server copy is not sent back
}

TEST_F(GeneralSettingsTest, BackEndSectionIsIgnoredWithoutDateFormatAndRefusedWithANonTextOne) {
  const GeneralSettingsModel before = notifier().state();
  notifier().syncFromServer(QJsonObject{{"currency", "EUR"}});
  EXPECT_EQ(notifier().state(), before);
  EXPECT_THROW(notifier().syncFromServer(QJsonObject{{"dateFormat", 12}}), SettingsFormatError);
  // The date format here is valid and the currency is not. The unchanged state below shows that
  // "dd" was not applied before the throw.
  EXPECT_THROW(notifier().syncFromServer(QJsonObject{{"dateFormat", "dd"}, {"currency", 1}}), SettingsFormatError);
  EXPECT_EQ(notifier().state(), before);
}

TEST_F(GeneralSettingsTest, SaveWithoutSyncWritesLocallyAndSendsNothing) {
  const GeneralSettingsModel s = notifier().state().copyWith({.enableVoiceOrder = true, .currency = QString("Rs")});
  test::runTask(notifier().saveSettings(s, false));
  EXPECT_EQ(prefs().getBool("gs_enableVoiceOrder"), true);
  // Checks the raw stored type: a boolean here, whereas the queued and sent records carry switches
  // as 1 or 0.
  EXPECT_TRUE(prefs().value("gs_enableVoiceOrder").isBool());
  EXPECT_EQ(activeCurrencySymbol, "Rs");
  EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(GeneralSettingsTest, FailedSendIsQueuedAsOneOrZeroAndASuccessfulOneClearsIt) {
  offline("POST", "/api/settings.php");
  test::LogCapture log;
  test::runTask(notifier().saveSettings(notifier().state().copyWith({.is24HourFormat = true})));
  // The send is waited for separately, because the log line and the queued record checked next
  // come from its failure.
  test::runTask(notifier().record().idle());
  EXPECT_TRUE(log.contains("Failed to sync general settings online, saving offline: "));
  const QJsonObject queued = parse(prefs().getString(pendingKey(SettingsKind::General), "{}"));
  // Only the change waits: the rest may be changed by another till meanwhile.
  EXPECT_EQ(queued, (QJsonObject{{"is24HourFormat", 1}}));

  // The synchroniser sends it laid over the section the back end holds.
  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  test::runTask(syncPendingSettings(*ref));
  const auto puts = backend.requestsTo("PUT", "/api/app_settings");
  ASSERT_EQ(puts.size(), 1);
  EXPECT_EQ(puts.first().query.queryItemValue("type"), "general");
  const QJsonObject sent = QJsonDocument::fromJson(puts.first().body).object();
  // Eight keys go out although one was queued. enableVoiceOrder was not in the queue, so its 0
  // comes from the section underneath.
  EXPECT_EQ(sent.size(), 8);
  EXPECT_EQ(sent.value("is24HourFormat"), QJsonValue(1));
  EXPECT_EQ(sent.value("enableVoiceOrder"), QJsonValue(0));
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::General)));

  // An older queued copy goes once a later save reaches the back end.
  prefs().setString(pendingKey(SettingsKind::General), compactJson(queued));
  // POST was offline until here. Now the save itself is delivered and removes the queued record,
  // without a run of syncPendingSettings.
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  test::runTask(notifier().saveSettings(notifier().state().copyWith({.is24HourFormat = false})));
  test::runTask(notifier().record().idle());
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::General)));
}

}  // namespace
}  // namespace tallimor
