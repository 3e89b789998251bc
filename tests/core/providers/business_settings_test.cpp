/*
 * Follows the business settings through their whole life: old stored values are upgraded, edits
 * are saved locally and sent to the back end, and failed sends are queued for later. A save
 * updates the state and the preferences first and sends afterwards, so the tests wait before they
 * look at requests or at the queued copy. At most one copy is queued, under pendingKey, and it
 * must not outlive a newer delivery. Settings that come from the back end are stored without being
 * sent back, and the last test covers the database row kept beside the preferences.
 */
#include "core/database/database_helper.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;
using Model = BusinessSettingsModel;

const QString kDefaultModes = Model::kDefaultPaymentModes;

// Nothing stored, blank text and the value "QV-11" all give way to "ZT-0001". Blanks are ignored
// only for the test of emptiness; another value is returned untrimmed.
TEST(BusinessSettingsMigration, ReceiptPrefix) {
  const struct {
    std::optional<QString> stored;
    QString expected;
  } cases[] = {
      {std::nullopt, "ZT-0001"},
      {"", "ZT-0001"},
      {"   ", "ZT-0001"},
      {"QV-11", "ZT-0001"},
      {" AB-0042", " AB-0042"},  // kept as stored, blank included
      {"INV-17", "INV-17"},
  };
  for (const auto& c : cases) EXPECT_EQ(Model::upgradeReceiptPrefix(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
}

// Two whole lists are replaced by the default. Otherwise a list with Split Pay but no Credit gets
// Credit right after the first Split Pay and is joined again with ", ", so "Cash,Split Pay,UPI"
// becomes "Cash, Split Pay, Credit, UPI". A list that needs no insertion comes back unchanged.
TEST(BusinessSettingsMigration, PaymentModes) {
  const struct {
    std::optional<QString> stored;
    QString expected;
  } cases[] = {
      {std::nullopt, kDefaultModes},
      {" ", kDefaultModes},
      {"Cash, Debit Card, Credit Card, Credit, UPI / BHIM, Google Pay", kDefaultModes},
      {"Cash, Google Pay, Split Pay, Credit Card, Debit Card, Debit, UPI/ BHIM", kDefaultModes},
      {"Cash,Split Pay,UPI", "Cash, Split Pay, Credit, UPI"},
      {"Cash,Split Pay,Split Pay", "Cash, Split Pay, Credit, Split Pay"},
      {"Cash,Credit,Split Pay", "Cash,Credit,Split Pay"},  // already has Credit: untouched, spacing too
      {"Cash ,UPI", "Cash ,UPI"},                          // no Split Pay
      {"Cash, split pay", "Cash, split pay"},              // names compare exactly
  };
  for (const auto& c : cases) EXPECT_EQ(Model::upgradePaymentSettings(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
}

TEST(BusinessSettingsModel, BackEndSectionReadsSwitchesStrictlyAndNeedsAReceiptNumber) {
  EXPECT_FALSE(Model::fromJson(QJsonObject{{"taxSettings", "GST (5%)"}}));
  // A null receipt number counts as a missing one: the whole section is rejected, not filled in
  // with a default.
  EXPECT_FALSE(Model::fromJson(QJsonObject{{"receiptIdPrefix", QJsonValue::Null}}));

  // A switch is on for true or the number 1. Texts pass through the same upgrades as stored ones,
  // and a text that is null or absent reads as "-".
  const auto m = Model::fromJson(QJsonObject{{"receiptIdPrefix", "QV-11"},
                                             {"roundOff", true},
                                             {"enableGst", 1},
                                             {"inventoryHealthScore", "1"},
                                             {"paymentModeSettings", "Cash,Split Pay"},
                                             {"discountSettings", QJsonValue::Null}});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->receiptIdPrefix, "ZT-0001");
  EXPECT_TRUE(m->roundOff);
  EXPECT_TRUE(m->enableGst);
  EXPECT_FALSE(m->inventoryHealthScore);  // the text "1" is not on
  EXPECT_FALSE(m->tableManagement);       // absent switches are off here
  EXPECT_FALSE(m->showPriceDecimal);
  EXPECT_EQ(m->paymentModeSettings, "Cash, Split Pay, Credit");
  EXPECT_EQ(m->discountSettings, "-");
  EXPECT_EQ(m->taxSettings, "-");
}

class BusinessSettingsNotifierTest : public test::SettingsTest {
 protected:
  // Fetched through ref on each call, so a test that calls restart() does not go on using a
  // notifier from before it.
  BusinessSettingsNotifier& notifier() { return ref->read(businessSettingsProvider); }
};

TEST_F(BusinessSettingsNotifierTest, EmptyStoreLoadsDefaultsAndStoredValuesAreMigrated) {
  EXPECT_EQ(notifier().state(), Model::defaultSettings());
  // These two switches are on by default, while a back end section that leaves them out turns them
  // off.
  EXPECT_TRUE(notifier().state().tableManagement);
  EXPECT_TRUE(notifier().state().showPriceDecimal);

  // Written straight to the preferences, past saveSettings, so that old values are really there
  // for loadSettings to upgrade after the restart.
  prefs().setString("bs_receiptIdPrefix", "QV-11");
  prefs().setString("bs_paymentModeSettings", "Cash,Split Pay,UPI");
  prefs().setString("bs_discountSettings", "");
  prefs().setBool("bs_roundOff", true);
  prefs().setBool("bs_tableManagement", false);
  restart();
  test::runTask(notifier().loadSettings());
  const Model& s = notifier().state();
  EXPECT_EQ(s.receiptIdPrefix, "ZT-0001");
  EXPECT_EQ(s.paymentModeSettings, "Cash, Split Pay, Credit, UPI");
  EXPECT_EQ(s.discountSettings, "");  // an empty stored text stays empty
  // Never stored, so it gets "-", unlike the discount text above, which was stored as empty.
  EXPECT_EQ(s.taxSettings, "-");
  EXPECT_TRUE(s.roundOff);
  EXPECT_FALSE(s.tableManagement);
}

TEST_F(BusinessSettingsNotifierTest, SwitchesAreBooleansInPreferencesAndOneOrZeroInTheBody) {
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  Model edited = notifier().state();
  edited.roundOff = true;
  edited.showPriceDecimal = false;
  test::runTask(notifier().saveSettings(edited));

  EXPECT_TRUE(prefs().value("bs_roundOff").isBool());
  EXPECT_TRUE(prefs().value("bs_roundOff").toBool());
  EXPECT_TRUE(prefs().value("bs_showPriceDecimal").isBool());
  EXPECT_FALSE(prefs().value("bs_showPriceDecimal").toBool());

  // saveSettings returns before the send is over; without this wait the request might not be there
  // to count.
  test::runTask(notifier().record().idle());
  ASSERT_EQ(backend.requestsTo("POST", "/api/settings.php").size(), 1);
  const QJsonObject body = backend.requestsTo("POST", "/api/settings.php").first().json().toObject();
  EXPECT_EQ(body.value("setting_type").toString(), "business");
  const QJsonObject payload = body.value("payload").toObject();
  // The full set of fields is sent, not just the two that were edited.
  EXPECT_EQ(payload.size(), 13);
  // The type is checked apart from the value because toInt() on a JSON boolean gives 0, so a false
  // sent as a boolean would still pass a comparison with 0.
  EXPECT_TRUE(payload.value("roundOff").isDouble());
  EXPECT_EQ(payload.value("roundOff").toInt(), 1);
  EXPECT_EQ(payload.value("showPriceDecimal").toInt(), 0);
  EXPECT_EQ(payload.value("tableManagement").toInt(), 1);
  EXPECT_EQ(payload.value("receiptIdPrefix").toString(), "ZT-0001");
}

TEST_F(BusinessSettingsNotifierTest, OnlyChangedFieldsAreRewritten) {
  offline("POST", "/api/settings.php");
  // Gives the preferences a full set of values before the log starts, so that later writes can
  // only come from differences.
  test::runTask(notifier().saveSettings(notifier().state()));
  Model edited = notifier().state().copyWith({.receiptIdPrefix = "ZT-0002"});

  WriteLog writes(prefs());
  // Saves the unchanged state, which must add no bs_ key to the log; the one expected write
  // belongs to the edited save that follows.
  test::runTask(notifier().saveSettings(notifier().state()));
  test::runTask(notifier().saveSettings(edited));
  QStringList settingsWrites = writes.keys().filter(QRegularExpression("^bs_"));
  EXPECT_EQ(settingsWrites, QStringList{"bs_receiptIdPrefix"});
}

TEST_F(BusinessSettingsNotifierTest, OfflineEditIsKeptQueuedThenDeliveredAndCleared) {
  offline("POST", "/api/settings.php");
  test::LogCapture log;
  const Model edited = notifier().state().copyWith({.receiptIdPrefix = "ZT-0100", .enableGst = true});
  test::runTask(notifier().saveSettings(edited));

  // Local at once, whatever the back end does.
  EXPECT_EQ(notifier().state(), edited);
  EXPECT_EQ(prefs().getString("bs_receiptIdPrefix"), "ZT-0100");
  // The queued copy appears only once the send has failed, hence the wait, whereas the state and
  // the preferences above are checked at once.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().contains(pendingKey(SettingsKind::Business)); }));
  EXPECT_TRUE(log.contains("Failed to sync business settings online, saving offline: "));
  // The queue holds the bare payload, with switches already as 1 or 0; the sync later wraps it
  // with its setting_type.
  const QJsonObject queued = parse(*prefs().getString(pendingKey(SettingsKind::Business)));
  EXPECT_EQ(queued.value("receiptIdPrefix").toString(), "ZT-0100");
  EXPECT_EQ(queued.value("enableGst").toInt(), 1);

  // A second failure replaces the queued copy.
  test::runTask(notifier().saveSettings(edited.copyWith({.receiptIdPrefix = "ZT-0101"})));
  // The key already exists from the first failure, so waiting for its presence would succeed too
  // early; the wait is for the new prefix.
  ASSERT_TRUE(test::waitUntil([&] {
    return parse(prefs().getString(pendingKey(SettingsKind::Business), "{}")).value("receiptIdPrefix") == "ZT-0101";
  }));

  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  // Forgets the failed sends, so that the single request expected below is the one made by the
  // sync.
  backend.clearRequests();
  test::runTask(syncPendingSettings(*ref));
  ASSERT_EQ(backend.requestsTo("POST", "/api/settings.php").size(), 1);
  const QJsonObject body = backend.requestsTo("POST", "/api/settings.php").first().json().toObject();
  EXPECT_EQ(body.value("setting_type").toString(), "business");
  EXPECT_EQ(body.value("payload").toObject().value("receiptIdPrefix").toString(), "ZT-0101");
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::Business)));
}

TEST_F(BusinessSettingsNotifierTest, ASuccessfulSendClearsAnOlderQueuedCopy) {
  // Planted as if left by an earlier failure. The live send must drop it without delivering it,
  // which is why one request is expected.
  prefs().setString(pendingKey(SettingsKind::Business), R"({"receiptIdPrefix":"ZT-0001"})");
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  test::runTask(notifier().saveSettings(notifier().state().copyWith({.receiptIdPrefix = "ZT-0050"})));
  ASSERT_TRUE(test::waitUntil([&] { return !prefs().contains(pendingKey(SettingsKind::Business)); }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/settings.php").size(), 1);
}

TEST_F(BusinessSettingsNotifierTest, AnOlderSendFailingAfterANewerOneWasDeliveredIsNotQueued) {
  // On a flaky line the first send hangs and fails after the second got through;
  // queuing its copy would later put the older prefix back on the back end.
  ScriptedResponse slowFailure = ScriptedResponse::json(500, QJsonObject{{"error", "busy"}});
  // The 500 arrives 400 ms late, which leaves time for the second save to be delivered before the
  // first one fails.
  slowFailure.delayMs = 400;
  backend.once("POST", "/api/settings.php", slowFailure);
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  test::LogCapture log;

  test::runTask(notifier().saveSettings(notifier().state().copyWith({.receiptIdPrefix = "ZT-0200"})));
  // The one-time slow answer goes to whichever request arrives first, so the first send must have
  // reached the back end before the second save starts.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/settings.php").isEmpty(); }));
  test::runTask(notifier().saveSettings(notifier().state().copyWith({.receiptIdPrefix = "ZT-0201"})));
  // This log line marks the failure of the first send. Looking for a queued copy any earlier would
  // find none whatever the code did.
  ASSERT_TRUE(test::waitUntil([&] { return log.contains("Failed to sync business settings online, saving offline: "); }));
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::Business)));
  EXPECT_EQ(notifier().state().receiptIdPrefix, "ZT-0201");
}

TEST_F(BusinessSettingsNotifierTest, BackEndSectionIsStoredButNotSentBack) {
  notifier().syncFromServer(QJsonObject{{"receiptIdPrefix", "SH-0007"}, {"roundOff", 1}});
  EXPECT_EQ(notifier().state().receiptIdPrefix, "SH-0007");
  // The state changes at once, but the preferences follow a little later.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString("bs_receiptIdPrefix") == "SH-0007"; }));
  EXPECT_EQ(prefs().getBool("bs_roundOff"), true);

  notifier().syncFromServer(QJsonObject{{"taxSettings", "VAT (5%)"}});  // no receipt number: ignored
  EXPECT_EQ(notifier().state().taxSettings, "-");
  // The condition is never true, so this simply lets 50 ms pass, time for an unwanted send to show
  // up before the count is taken.
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(backend.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor

namespace tallimor {
namespace {

class BusinessSettingsRowTest : public test::SettingsTest {};

TEST_F(BusinessSettingsRowTest, RowTakesItsColumnsAsOneOrZeroAndThePreferencesKeepTheRest) {
  backend.on("POST", "/api/settings.php", test::ScriptedResponse::json(QJsonObject{}));
  auto& n = ref->read(businessSettingsProvider);
  Model edited = n.state().copyWith({.receiptIdPrefix = "ROW-0009", .enableGst = true});
  edited.roundOff = true;
  test::runTask(n.saveSettings(edited));

  // Read back through the database helper, past the notifier, to see what the row itself holds.
  const auto row = test::runTask(DatabaseHelper::instance().getBusinessSettings());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("receiptIdPrefix").toString(), "ROW-0009");
  EXPECT_EQ(row->value("roundOff").toInt(), 1);
  EXPECT_EQ(row->value("tableManagement").toInt(), 1);
  EXPECT_FALSE(row->contains("enableGst"));  // no column for it: the preferences carry it

  // Later saves update the row, and a restart reads row and preferences together.
  test::runTask(n.saveSettings(edited.copyWith({.receiptIdPrefix = "ROW-0010"})));
  restart();
  // Fetched anew after the restart; n belongs to the time before it and must not be used from here
  // on.
  auto& again = ref->read(businessSettingsProvider);
  test::runTask(again.loadSettings());
  EXPECT_EQ(again.state().receiptIdPrefix, "ROW-0010");
  // The row has no enableGst, so this value can only have come from the preferences.
  EXPECT_TRUE(again.state().enableGst);
  EXPECT_TRUE(again.state().roundOff);
}

}  // namespace
}  // namespace tallimor
