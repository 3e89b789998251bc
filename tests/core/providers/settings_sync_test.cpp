/*
 * Drives the settings pull against a scripted back end and checks which of the business, general
 * and receipt records take over their section of the answer. A test scripts GET /api/settings.php,
 * runs a pull through the sync service and then reads the records' states, the preference store,
 * the log or the requests the back end saw. The cases cover unchanged sections, local edits that
 * wait or are being sent, overlapping calls, a service dropped during its request, and answers
 * without usable settings.
 */
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class SettingsPullTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    // Built and loaded before the pull so their changes count from here.
    auto& r = ref->read(receiptSettingsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return r.isLoaded(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(generalSettingsProvider).state().dateFormat == "dd-MM-yyyy"; }));
    ref->read(businessSettingsProvider);
    // Requests sent while the records loaded are dropped, so a test's counts and first() begin
    // with its own pull.
    backend.clearRequests();
  }

  // Two answers with different prefixes differ in the business section alone. enableGst is sent as
  // the number 1 and read back as true; no edit in these tests sets it, so it marks that the
  // business section was taken, even where the prefix is the same on both sides.
  static QJsonObject answer(const QString& prefix, const QString& currency = "$") {
    return {{"status", "success"},
            {"settings",
             QJsonObject{{"business", QJsonObject{{"receiptIdPrefix", prefix}, {"enableGst", 1}}},
                         {"general", QJsonObject{{"dateFormat", "yyyy-MM-dd"}, {"currency", currency}}},
                         {"receipt", QJsonObject{{"businessName", "Pulled Shop"}}}}}};
  }
  void pull() { test::runTask(ref->read(settingsSyncProvider).fetchSettings()); }

  // How often each record's state changed while it lives.
  struct Changes {
    // Reading a provider builds it if need be, and counting starts at this point, so a Changes has
    // to exist before the pull it watches. Its spies belong to the notifiers of one container,
    // which is why a new one is taken after restart().
    explicit Changes(ProviderContainer& c)
        : business(&c.read(businessSettingsProvider), &StateNotifierBase::changed),
          general(&c.read(generalSettingsProvider), &StateNotifierBase::changed),
          receipt(&c.read(receiptSettingsProvider), &StateNotifierBase::changed) {}
    QSignalSpy business, general, receipt;
  };
};

TEST_F(SettingsPullTest, EachChangedSectionIsAppliedOnce) {
  backend.on("GET", "/api/settings.php", ScriptedResponse::json(answer("SH-0001")));
  Changes changes(*ref);
  pull();
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, "SH-0001");
  EXPECT_EQ(ref->read(generalSettingsProvider).state().currency, "$");
  EXPECT_EQ(ref->read(receiptSettingsProvider).state().businessName, "Pulled Shop");
  EXPECT_FALSE(backend.requestsTo("GET", "/api/settings.php").first().query.queryItemValue("_t").isEmpty());

  pull();  // the same answer again
  // The counts are taken after two pulls with equal answers: one change for business shows that
  // the second pull did not apply the section again.
  const int business = changes.business.count();
  const int general = changes.general.count();
  const int receipt = changes.receipt.count();
  EXPECT_EQ(business, 1);
  EXPECT_GE(general, 1);

  backend.on("GET", "/api/settings.php", ScriptedResponse::json(answer("SH-0002")));
  pull();  // only business changed
  EXPECT_EQ(changes.business.count(), business + 1);
  EXPECT_EQ(changes.general.count(), general);
  EXPECT_EQ(changes.receipt.count(), receipt);
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, "SH-0002");

  // A new run hands everything over again.
  restart();
  backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  Changes fresh(*ref);
  pull();
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, "SH-0002");
  EXPECT_GE(fresh.business.count(), 1);
}

TEST_F(SettingsPullTest, ASectionWithAPendingEditIsSkippedUntilTheEditIsOut) {
  offline("POST", "/api/settings.php");
  auto& business = ref->read(businessSettingsProvider);
  test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = "ZT-0420"})));
  ASSERT_TRUE(test::waitUntil([&] { return prefs().contains(pendingKey(SettingsKind::Business)); }));

  backend.on("GET", "/api/settings.php", ScriptedResponse::json(answer("ZT-0001")));
  pull();
  EXPECT_EQ(business.state().receiptIdPrefix, "ZT-0420");  // no old bill number coming back
  EXPECT_EQ(prefs().getString("bs_receiptIdPrefix"), "ZT-0420");
  // Skipping goes by section: general comes from the same answer and is applied although business
  // is held back.
  EXPECT_EQ(ref->read(generalSettingsProvider).state().dateFormat, "yyyy-MM-dd");

  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  test::runTask(syncPendingSettings(*ref));
  ASSERT_FALSE(prefs().contains(pendingKey(SettingsKind::Business)));
  // The answer now carries the same prefix as the edit, so only enableGst can show that the
  // section was taken.
  backend.on("GET", "/api/settings.php", ScriptedResponse::json(answer("ZT-0420")));
  pull();
  EXPECT_TRUE(business.state().enableGst);  // the section was applied this time
}

TEST_F(SettingsPullTest, AnEditOnItsWayOrMadeWhileThePullWaitsIsNotOverwritten) {
  const struct {
    const char* name;
    int getDelayMs;
    int postDelayMs;
    const char* prefix;  // each case's own: the record stored by the one before is no edit
  } cases[] = {
      {"edit made after the pull asked", 300, 0, "ZT-0420"},
      {"send still on its way", 0, 300, "ZT-0430"},
  };
  for (const auto& c : cases) {
    prefs().clear();  // each case starts from a fresh installation
    restart();
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    ScriptedResponse old = ScriptedResponse::json(answer("ZT-0001"));
    old.delayMs = c.getDelayMs;
    backend.on("GET", "/api/settings.php", old);
    ScriptedResponse accepted = ScriptedResponse::json(QJsonObject{});
    accepted.delayMs = c.postDelayMs;
    backend.on("POST", "/api/settings.php", accepted);
    auto& business = ref->read(businessSettingsProvider);
    auto& service = ref->read(settingsSyncProvider);

    // getDelayMs also picks the order of events. With 300 the pull asks first and its answer
    // arrives after the edit was made; with 0 the edit is saved first and the pull runs while the
    // POST has its 300 ms to go.
    auto pulling = c.getDelayMs ? std::optional(service.fetchSettings()) : std::nullopt;
    test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = c.prefix})));
    if (pulling) {
      // The edit is delivered before the pull is awaited, so the old answer may find nothing
      // pending any more and still must not win.
      ASSERT_TRUE(test::waitUntil([&] { return business.record().isDelivered(); })) << c.name;
      test::runTask(std::move(*pulling));
    } else {
      pull();
    }
    EXPECT_EQ(business.state().receiptIdPrefix, c.prefix) << c.name;  // no old bill number coming back
    // The old answer has enableGst set to 1, so false means the whole section was left alone and
    // not just the prefix.
    EXPECT_FALSE(business.state().enableGst) << c.name;
    ASSERT_TRUE(test::waitUntil([&] { return business.record().isDelivered(); })) << c.name;
    EXPECT_EQ(prefs().getString("bs_receiptIdPrefix"), c.prefix) << c.name;

    // Once the edit is out the back end's copy is current and comes through.
    backend.on("GET", "/api/settings.php", ScriptedResponse::json(answer(c.prefix)));
    pull();
    EXPECT_TRUE(business.state().enableGst) << c.name;
  }
}

TEST_F(SettingsPullTest, TwoCallsInQuickSuccessionSendOneRequest) {
  ScriptedResponse slow = ScriptedResponse::json(answer("SH-0001"));
  slow.delayMs = 150;
  backend.on("GET", "/api/settings.php", slow);
  auto& service = ref->read(settingsSyncProvider);
  auto first = service.fetchSettings();
  // A QCoro task starts running when it is called, so the service is already busy here. The second
  // call then runs while the first answer is held back for 150 ms and has to end without a request
  // of its own.
  EXPECT_TRUE(service.isBusy());
  test::runTask(service.fetchSettings());
  test::runTask(std::move(first));
  EXPECT_FALSE(service.isBusy());
  EXPECT_EQ(backend.requestsTo("GET", "/api/settings.php").size(), 1);
}

TEST_F(SettingsPullTest, APullWhoseServiceWentAwayTouchesNothingOfIt) {
  ScriptedResponse slow = ScriptedResponse::json(answer("SH-0001"));
  slow.delayMs = 300;
  backend.on("GET", "/api/settings.php", slow);
  const QString before = ref->read(businessSettingsProvider).state().receiptIdPrefix;
  auto pull = ref->read(settingsSyncProvider).fetchSettings();
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/settings.php").size() == 1; }));
  ref->invalidate(settingsSyncProvider);  // the service is dropped while its request is out
  test::runTask(std::move(pull));
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, before);
}

TEST_F(SettingsPullTest, AnswersThatCarryNoSettingsChangeNothing) {
  // Of these answers only the last, with a number in place of a section, is expected to log an
  // error; the others are passed over in silence.
  const struct {
    const char* name;
    QJsonValue body;
    bool logged;
  } cases[] = {
      {"demo's empty object", QJsonObject{}, false},
      {"status not success", QJsonObject{{"status", "error"}, {"settings", answer("X-1")["settings"]}}, false},
      {"no settings", QJsonObject{{"status", "success"}}, false},
      {"settings not an object", QJsonObject{{"status", "success"}, {"settings", QJsonArray{1}}}, false},
      {"section not an object", QJsonObject{{"status", "success"}, {"settings", QJsonObject{{"business", 3}}}}, true},
  };
  for (const auto& c : cases) {
    backend.on("GET", "/api/settings.php", ScriptedResponse::json(c.body));
    test::LogCapture log;
    pull();
    EXPECT_EQ(ref->read(businessSettingsProvider).state(), BusinessSettingsModel::defaultSettings()) << c.name;
    EXPECT_EQ(log.contains("SettingsSyncService error: "), c.logged) << c.name;
    // None of them tells what the shop holds: its settings stay unread, and an edit is refused.
    if (!c.logged)
      for (const SettingsKind kind : {SettingsKind::Business, SettingsKind::General, SettingsKind::Receipt})
        EXPECT_FALSE(settingsRecord(*ref, kind).isRead()) << c.name;
  }
  offline("GET", "/api/settings.php");
  test::LogCapture log;
  pull();
  EXPECT_TRUE(log.contains("SettingsSyncService error: "));
  // A failed request has to release the busy flag as well, or the next fetchSettings() would
  // return without asking.
  EXPECT_FALSE(ref->read(settingsSyncProvider).isBusy());
}

TEST_F(SettingsPullTest, ABusinessSectionWithoutReceiptNumberIsRememberedAndNotRetried) {
  QJsonObject body = answer("X");
  QJsonObject settings = body["settings"].toObject();
  settings["business"] = QJsonObject{{"taxSettings", "VAT (5%)"}};
  body["settings"] = settings;
  backend.on("GET", "/api/settings.php", ScriptedResponse::json(body));
  Changes changes(*ref);
  pull();
  pull();
  EXPECT_EQ(changes.business.count(), 0);
  // The section did carry a taxSettings value; the "-" shows that none of it was taken over
  // without a receipt number.
  EXPECT_EQ(ref->read(businessSettingsProvider).state().taxSettings, "-");
}

}  // namespace
}  // namespace tallimor
