/*
 * Drives the receipt settings notifier against a scripted back end and checks where the values end
 * up: in its state, in the rs_ preferences, in the image cache and in the requests sent. Each test
 * scripts the load's answer before it first reads the provider, because that read starts the load.
 * After a save, the record's idle() has to be awaited before requests or the queue are examined,
 * since the send goes on after the save has returned.
 */
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class ReceiptSettingsTest : public test::SettingsTest {
 protected:
  // Waits for the load to end, so that a test sees its result and not the initial state. A timeout
  // is only recorded: ASSERT_TRUE cannot be used in a function that returns a value.
  ReceiptSettingsNotifier& loaded() {
    auto& n = ref->read(receiptSettingsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return n.isLoaded(); }));
    return n;
  }
  void answerLoad(const QJsonValue& body) {
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(body));
  }
  QString cacheFile(const QString& name) const {
    return QDir(dataDir()).filePath("cache/" + name);
  }
};

TEST_F(ReceiptSettingsTest, BackEndCopyReadsAbsentSwitchesAsOffExceptTheSignatureAndKeepsLocalImages) {
  AppCacheService::saveLogoBase64(QString("TE9HTw=="));
  AppCacheService::saveQrCodeBase64(QString("UVI="));
  // showRate holds the text "1" and not a boolean, and is expected to read as off, like a switch
  // that is absent.
  answerLoad(QJsonObject{{"businessName", "Sugar Loaf"}, {"showPhone", true}, {"showRate", "1"}});
  const ReceiptSettingsModel s = loaded().state();

  EXPECT_EQ(backend.requestsTo("GET", "/api/app_settings").first().query.queryItemValue("type"), "receipt");
  EXPECT_EQ(s.businessName, "Sugar Loaf");
  EXPECT_TRUE(s.showPhone);
  EXPECT_FALSE(s.showRate);
  EXPECT_FALSE(s.showCustomerPhone);
  EXPECT_TRUE(s.showCustomerSign);
  EXPECT_FALSE(s.showPoweredByTallimor);
  EXPECT_EQ(s.thankYouNote, "Thank You , Visit Again.");
  // The answer did not name the images: the local ones stay.
  EXPECT_EQ(s.logoBase64, QString("TE9HTw=="));
  EXPECT_EQ(s.qrCodeBase64, QString("UVI="));
  // The load may still be copying its result to the preferences when isLoaded() turns true, so the
  // value is polled.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString("rs_businessName") == "Sugar Loaf"; }));
  EXPECT_EQ(AppCacheService::getLogoBase64(), QString("TE9HTw=="));
  EXPECT_TRUE(QFile::exists(cacheFile("rs_qrcode.dat")));
  // A load must not be posted back as if it were an edit.
  EXPECT_EQ(backend.requestsTo("POST", "/api/settings.php").size(), 0);
}

TEST_F(ReceiptSettingsTest, AnswerWithoutBusinessNameFallsToThePreferencesQuietly) {
  answerLoad(QJsonObject{});
  prefs().setString("rs_businessName", "Corner Bakes");
  prefs().setBool("rs_showCustomerSign", false);
  prefs().setString("rs_logoBase64", "T0xE");
  test::LogCapture log;
  const ReceiptSettingsModel s = loaded().state();
  EXPECT_EQ(s.businessName, "Corner Bakes");
  EXPECT_FALSE(s.showCustomerSign);
  // No preference is stored for this switch, so its default shows. The same switch missing from a
  // back end's copy reads as off.
  EXPECT_TRUE(s.showPoweredByTallimor);
  EXPECT_EQ(s.logoBase64, QString("T0xE"));
  EXPECT_FALSE(log.contains("Failed to load receipt settings from server"));
}

TEST_F(ReceiptSettingsTest, UnreachableBackEndOnAFreshInstallGivesTheDefaults) {
  offline("GET", "/api/app_settings");
  test::LogCapture log;
  EXPECT_EQ(loaded().state(), ReceiptSettingsModel::defaultSettings());
  // Shows that the load was tried and failed; the defaults alone would not tell that from a load
  // that never ran.
  EXPECT_TRUE(log.contains("Failed to load receipt settings from server: "));
}

TEST_F(ReceiptSettingsTest, SavingAnEmptyQrCodeDeletesItsFileAndTheOldPreference) {
  answerLoad(QJsonObject{});
  // The image is put both in its file and in the old preference, so the checks show that the save
  // clears each of them.
  AppCacheService::saveQrCodeBase64(QString("UVI="));
  prefs().setString("rs_qrCodeBase64", "UVI=");
  auto& n = loaded();
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  ReceiptSettingsModel s = n.state();
  s.qrCodeBase64 = QString("");
  s.showQrCode = true;
  test::runTask(n.saveSettings(s));
  test::runTask(n.record().idle());
  EXPECT_FALSE(QFile::exists(cacheFile("rs_qrcode.dat")));
  EXPECT_FALSE(prefs().contains("rs_qrCodeBase64"));
  EXPECT_TRUE(prefs().value("rs_showQrCode").isBool());
  const QJsonObject payload =
      backend.requestsTo("POST", "/api/settings.php").first().json().toObject().value("payload").toObject();
  // An exact count, so a field added to or dropped from the payload fails here. The fixture's back
  // end holds no receipt section that could add fields of its own.
  EXPECT_EQ(payload.size(), 38);
  EXPECT_FALSE(payload.contains("showPoweredByTallimor"));
  // Switches travel as the numbers 1 and 0, while the preferences keep them as booleans.
  EXPECT_EQ(payload.value("showQrCode"), QJsonValue(1));
  EXPECT_EQ(payload.value("showWebsite"), QJsonValue(0));
}

TEST_F(ReceiptSettingsTest, FailedSendIsQueuedWithoutTheImagesAndTheLoadWaitsForIt) {
  answerLoad(QJsonObject{});
  auto& n = loaded();
  offline("POST", "/api/settings.php");
  test::LogCapture log;
  ReceiptSettingsModel s = n.state().copyWith("Night Owl Cakes");
  s.logoBase64 = QString("TE9HTw==");
  test::runTask(n.saveSettings(s));
  test::runTask(n.record().idle());
  EXPECT_TRUE(log.contains("Failed to sync receipt settings: "));
  const QJsonObject queued = parse(prefs().getString(pendingKey(SettingsKind::Receipt), "{}"));
  EXPECT_EQ(queued.value("businessName").toString(), "Night Owl Cakes");
  EXPECT_EQ(queued.value("logoBase64"), QJsonValue(true));  // marked as changed; the picture stays in its file
  EXPECT_FALSE(prefs().toJson().contains("rs_logoBase64"));
  EXPECT_EQ(AppCacheService::getLogoBase64(), QString("TE9HTw=="));

  // A restart with the edit still queued keeps it over the back end's copy.
  answerLoad(QJsonObject{{"businessName", "Old Name"}});
  // Forgets the first load's request, so the count below covers the restart alone.
  backend.clearRequests();
  restart();
  EXPECT_EQ(loaded().state().businessName, "Night Owl Cakes");
  // With an edit queued, the load does not even ask the back end.
  EXPECT_EQ(backend.requestsTo("GET", "/api/app_settings").size(), 0);

  // The queued copy goes out by PUT, so it can be delivered although the POST route is still
  // offline.
  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  test::runTask(syncPendingSettings(*ref));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/app_settings").first().query.queryItemValue("type"), "receipt");
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::Receipt)));
}

}  // namespace
}  // namespace tallimor
