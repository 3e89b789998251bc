/*
 * Checks who may open which tool on the till and how the rules behind that are kept.
 * PermissionsNotifier fills a PermissionsState from the back end and the local store, with role
 * and rules in the preferences and PINs in the secret store; checkPermission decides on that
 * state. An edit is stored locally and sent with PUT. If the send fails, the record waits in the
 * secret store until syncPendingSettings or a later save delivers it. Restarts, failed reads, slow
 * answers and a fixed clock bring out the order in which these steps may meet.
 */
#include "core/platform/clock.h"
#include "core/platform/secret_store.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Gives a state as it stands after a successful read. Without loaded set, hasPermission would
// refuse even the Owner and the cases below would say nothing about the rules.
PermissionsState loadedState(const QString& role, QMap<QString, QStringList> rules) {
  PermissionsState s;
  s.loaded = true;
  s.activeRole = role;
  s.rolePermissions = std::move(rules);
  return s;
}

TEST(PermissionsState, GateOfEachRole) {
  // Chef has an entry with an empty list, while Accountant has no entry at all; both must end in a
  // refusal.
  const QMap<QString, QStringList> rules = {{"Manager", allFeatureKeys()},
                                            {"Cashier", {"pos_billing", "show_bills"}},
                                            {"Chef", {}}};
  const struct {
    QString role;
    QString key;
    bool allowed;
  } cases[] = {
      {"Owner", "reports", true},
      {"Owner", "not_a_feature", true},  // Owner passes whatever the rules say
      {"Manager", "shop_admin", true},
      {"Manager", "not_a_feature", false},
      {"Cashier", "pos_billing", true},
      {"Cashier", "reports", false},
      {"Chef", "pos_billing", false},
      {"Accountant", "reports", false},  // a role without rules has nothing
      {"owner", "reports", false},       // the role name compares exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadedState(c.role, rules).hasPermission(c.key), c.allowed) << c.role.toStdString() << " " << c.key.toStdString();
  }
  // With no rules at all the Owner still passes, so the answer for this role does not depend on an
  // entry in the map.
  EXPECT_TRUE(loadedState("Owner", {}).hasPermission("reports"));
  // Before anything was read, not even the default "Owner" passes.
  EXPECT_FALSE(PermissionsState{}.hasPermission("reports"));
}

TEST(PermissionsState, FeatureKeysAndDisplayNames) {
  EXPECT_EQ(allFeatureKeys().size(), 17);
  EXPECT_EQ(allRoles().size(), 9);
  EXPECT_EQ(allFeatureKeys().first(), "shop_admin");
  EXPECT_EQ(allFeatureKeys().last(), "party_hall");
  EXPECT_EQ(getFeatureDisplayName("credit_settlement"), "Credit Settlement");
  EXPECT_EQ(getFeatureDisplayName("staff_management"), "Staff Management / Payslip");
  // A key without a name of its own is shown in capitals with its underscores turned into spaces.
  EXPECT_EQ(getFeatureDisplayName("multi_word_key"), "MULTI WORD KEY");
}

TEST(PinComparison, ConstantTimeEqualsComparesWholeTexts) {
  EXPECT_TRUE(constantTimeEquals("1234", "1234"));
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_FALSE(constantTimeEquals("1234", "1235"));
  // A longer and a shorter text with the same beginning must both differ from "1234"; a comparison
  // cut to the shorter length would accept them.
  EXPECT_FALSE(constantTimeEquals("1234", "12345"));
  EXPECT_FALSE(constantTimeEquals("1234", "123"));
  EXPECT_FALSE(constantTimeEquals("1234", ""));
  EXPECT_TRUE(constantTimeEquals(QString::fromUtf8("p\u00e4ss"), QString::fromUtf8("p\u00e4ss")));
}

class PermissionsTest : public test::SettingsTest {
 protected:
  // The base set-up runs first, since the store and the back end it prepares are adjusted here.
  void SetUp() override {
    SettingsTest::SetUp();
    // These are the tests of a till's first start: nothing of the shop's
    // permissions read yet.
    prefs().remove("role_permissions");
    // An empty object is a successful answer with nothing in it. Together with the accepted PUT
    // below, it gives each test a working back end unless the test scripts another.
    answer(QJsonObject{});
    backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  }
  // Replaces the scripted reply to the settings read, so a test can call it again between two
  // loads.
  void answer(const QJsonValue& body) { backend.on("GET", "/api/app_settings", ScriptedResponse::json(body)); }
  // Fetches the notifier anew on each call, so it also serves after restart(). The load has ended
  // when this returns but may have failed, so a test that depends on it still has to look at
  // state().loaded.
  PermissionsNotifier& loaded() {
    auto& n = ref->read(permissionsProvider);
    test::runTask(n.loadState());
    return n;
  }
  // Reads the bytes on disk, so a search finds a PIN under whatever key it was written.
  QByteArray prefsFile() const { return readBytes(PreferencesStore::instance()->filePath()); }
  // Keeps a stored empty text apart from an entry that was not found, which gives nullopt.
  std::optional<QString> secret(const QString& key) {
    const SecretRead r = SecretStore::instance()->read(key);
    return r.found() ? std::optional<QString>(r.value) : std::nullopt;
  }
};

TEST_F(PermissionsTest, FirstStartIsOwnerWithoutPinsAndEveryRoleAllowedEverything) {
  // The back end answered and had nothing, which counts as read, so the defaults apply. The next
  // test has an equally empty store but a failed read, and there the defaults must not apply.
  const PermissionsState s = loaded().state();
  EXPECT_EQ(s.activeRole, "Owner");
  EXPECT_EQ(s.adminPin, "");
  EXPECT_EQ(s.accountantPin, "");
  EXPECT_EQ(s.rolePermissions, defaultRolePermissions());
  EXPECT_EQ(s.rolePermissions.value("Delivery Boy"), allFeatureKeys());
}

// Nothing stored and the back end's copy not read: the rules are unknown, not
// "everyone may do everything", and no edit sends a record built on them.
TEST_F(PermissionsTest, AFailedReadWithNothingStoredLocksEveryGateAndSendsNothing) {
  backend.on("GET", "/api/app_settings", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}));
  auto& n = loaded();
  EXPECT_FALSE(n.state().loaded);
  QStringList refusals;
  EXPECT_FALSE(checkPermission(*ref, "reports", [&](const QString& text) { refusals << text; }));
  EXPECT_EQ(refusals, QStringList{kPermissionsUnreadMessage});
  // The first letter is left out so that the check holds for "Could" as well as "could".
  EXPECT_TRUE(kPermissionsUnreadMessage.contains("ould not read the shop's permissions"));

  // Drops the requests of the failed load, so that what is found below comes from the edits.
  backend.clearRequests();
  // An edit returns the text to show when it is refused and nullopt when it is accepted, as the
  // accepted edit further down shows.
  EXPECT_EQ(test::runTask(n.setAdminPin("1111")), kPermissionsUnreadMessage);
  EXPECT_EQ(test::runTask(n.setAccountantPin("2222")), kPermissionsUnreadMessage);
  EXPECT_EQ(test::runTask(n.setRoleFeature("Cashier", "reports", false)), kPermissionsUnreadMessage);
  EXPECT_EQ(test::runTask(n.setActiveRole("Cashier")), kPermissionsUnreadMessage);
  test::runTask(n.saveToBackend());
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/app_settings").isEmpty());
  EXPECT_FALSE(secret("admin_pin"));
  EXPECT_FALSE(secret(pendingKey(SettingsKind::Permissions)));
  EXPECT_FALSE(prefs().contains("role_permissions"));
  EXPECT_EQ(n.state().activeRole, "Owner");

  // Once read, the shop's own rules count and an edit sends them, not the defaults.
  answer(QJsonObject{{"adminPin", "9999"}, {"rolePermissions", QJsonObject{{"Cashier", QJsonArray{"pos_billing"}}}}});
  test::runTask(n.loadState());
  ASSERT_TRUE(n.state().loaded);
  EXPECT_EQ(test::runTask(n.setAccountantPin("2222")), std::nullopt);
  // One PIN was changed, but the body carries the whole record, here with the admin PIN and the
  // rules just read. This is why an edit has to wait for a read: sent earlier, the body would have
  // put the defaults over the shop's rules.
  const QJsonObject sent = backend.requestsTo("PUT", "/api/app_settings").last().json().toObject();
  EXPECT_EQ(sent.value("adminPin").toString(), "9999");
  EXPECT_EQ(sent.value("rolePermissions").toObject(), (QJsonObject{{"Cashier", QJsonArray{"pos_billing"}}}));
}

// A failed first read is not the last word: the next check asks again (one
// read however often it is pressed meanwhile), refuses while it waits, and
// decides on the shop's rules once they arrive.
TEST_F(PermissionsTest, AGateAfterAFailedFirstReadReadsAgainAndDecidesOnTheAnswer) {
  backend.on("GET", "/api/app_settings", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}));
  ASSERT_FALSE(loaded().state().loaded);
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{
      {"activeRole", "Cashier"}, {"rolePermissions", QJsonObject{{"Cashier", QJsonArray{"pos_billing"}}}}});
  // The delay keeps the second read under way while both checks below are made.
  slow.delayMs = 300;
  backend.on("GET", "/api/app_settings", slow);
  // The failed reads must not be counted, since exactly one GET is expected at the end.
  backend.clearRequests();

  QStringList refusals;
  auto show = [&](const QString& text) { refusals << text; };
  // The check answers at once with a refusal and sets a new read going; it does not hold up its
  // caller until the back end replies.
  EXPECT_FALSE(checkPermission(*ref, "pos_billing", show));
  EXPECT_FALSE(checkPermission(*ref, "pos_billing", show));
  EXPECT_EQ(refusals, (QStringList{kPermissionsUnreadMessage, kPermissionsUnreadMessage}));
  // The test does not call loadState here, so the state can become loaded just through the read
  // that the checks started.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(permissionsProvider).state().loaded; }));
  EXPECT_EQ(backend.requestsTo("GET", "/api/app_settings").size(), 1);

  refusals.clear();
  // The role has come with the answer too: the till now acts as Cashier, whose single feature
  // passes while "reports" gets the ordinary refusal instead of the unread message.
  EXPECT_TRUE(checkPermission(*ref, "pos_billing", show));
  EXPECT_FALSE(checkPermission(*ref, "reports", show));
  EXPECT_EQ(refusals, QStringList{kPermissionRefusedMessage});
}

// Nothing stored, the first read still out: the defaults are no answer, so
// every gate refuses as unread until the shop's rules arrive.
TEST_F(PermissionsTest, WithNothingStoredEveryGateWaitsForTheFirstRead) {
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"rolePermissions", QJsonObject{{"Cashier", QJsonArray{"pos_billing"}}}}});
  slow.delayMs = 300;
  backend.on("GET", "/api/app_settings", slow);
  QStringList refusals;
  auto show = [&](const QString& text) { refusals << text; };
  // This is the first use of the provider in this test, and it is enough to start the read.
  EXPECT_FALSE(checkPermission(*ref, "reports", show));
  EXPECT_EQ(refusals, QStringList{kPermissionsUnreadMessage});
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(permissionsProvider).state().loaded; }));
  // The answer named no role, so the till is still the Owner's, and "reports" passes although the
  // rules received speak of the Cashier alone.
  EXPECT_TRUE(checkPermission(*ref, "reports", show));  // the Owner, now known
}

TEST_F(PermissionsTest, StoredRoleGatesFromTheFirstCheckWhileTheBackEndIsSlow) {
  // Role and rules are stored before the provider is first used, so it can take them up when it is
  // created. With rules at hand a gate need not wait for the back end.
  prefs().setString("active_role", "Cashier");
  prefs().setString("role_permissions", R"({"Cashier":["pos_billing"]})");
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  slow.delayMs = 300;
  backend.on("GET", "/api/app_settings", slow);

  QStringList refusals;
  auto show = [&](const QString& text) { refusals << text; };
  // Both checks are made while the answer is still delayed. The refusal is the ordinary one, which
  // shows that the stored rules decided it.
  EXPECT_FALSE(checkPermission(*ref, "reports", show));
  EXPECT_TRUE(checkPermission(*ref, "pos_billing", show));
  EXPECT_EQ(refusals, QStringList{kPermissionRefusedMessage});
  EXPECT_EQ(kPermissionRefusedMessage, "You do not have permission to access this tool.");
}

TEST_F(PermissionsTest, BackEndAnswerTakesPrecedenceOverTheStore) {
  prefs().setString("active_role", "Chef");
  answer(QJsonObject{{"activeRole", "Manager"},
                     {"adminPin", "9999"},
                     {"accountantPin", "11"},
                     {"rolePermissions", QJsonObject{{"Manager", QJsonArray{"reports"}}}}});
  const PermissionsState s = loaded().state();
  EXPECT_EQ(s.activeRole, "Manager");
  EXPECT_EQ(s.adminPin, "9999");
  EXPECT_EQ(s.rolePermissions.value("Manager"), QStringList{"reports"});
  // The answer also replaces the local copy, with the role in the preferences and the PIN in the
  // secret store, so a later start without the back end sees the same values.
  EXPECT_EQ(prefs().getString("active_role"), "Manager");
  EXPECT_EQ(secret("admin_pin"), QString("9999"));

  // A PIN-only answer keeps the rules; an absent accountant PIN clears it.
  answer(QJsonObject{{"adminPin", "8888"}});
  auto& n = ref->read(permissionsProvider);
  test::runTask(n.loadState());
  EXPECT_EQ(n.state().adminPin, "8888");
  // The first answer had set this PIN to "11". An absent PIN is cleared, whereas an absent role or
  // set of rules keeps its last value.
  EXPECT_EQ(n.state().accountantPin, "");
  EXPECT_EQ(n.state().activeRole, "Manager");
  EXPECT_EQ(n.state().rolePermissions.value("Manager"), QStringList{"reports"});
}

TEST_F(PermissionsTest, UnusableAnswersFallBackToTheStore) {
  prefs().setString("active_role", "Staff");
  SecretStore::instance()->write("accountant_pin", "2468");
  // Damaged on its own, so that role and PIN can still be read from the store while the rules
  // cannot.
  prefs().setString("role_permissions", "{not json");
  for (const QJsonValue& body : {QJsonValue(QJsonObject{}), QJsonValue(QJsonArray{1}), QJsonValue("")}) {
    answer(body);
    test::LogCapture log;
    // Each body meets a newly started notifier; otherwise the state from the previous round could
    // pass for a fallback to the store.
    restart();
    const PermissionsState s = loaded().state();
    EXPECT_EQ(s.activeRole, "Staff");
    EXPECT_EQ(s.accountantPin, "2468");
    // Unreadable rules leave an empty map, not the defaults, which would allow every role
    // everything.
    EXPECT_TRUE(s.rolePermissions.isEmpty());
    EXPECT_TRUE(log.contains("Error parsing role permissions: "));
  }
}

TEST_F(PermissionsTest, PinsLiveInTheSecretStoreAndNeverInThePreferencesFile) {
  // The refused PUT forces the record into the queue, the other place where both PINs are written
  // down.
  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(503, QJsonObject{{"error", "down"}}));
  test::LogCapture log;
  auto& n = loaded();
  test::runTask(n.setAdminPin("73915"));
  test::runTask(n.setAccountantPin("5511"));

  EXPECT_EQ(secret("admin_pin"), QString("73915"));
  EXPECT_EQ(secret("accountant_pin"), QString("5511"));
  const auto queued = secret(pendingKey(SettingsKind::Permissions));
  ASSERT_TRUE(queued);
  // The second edit queued a record that still contains the PIN from the first, so one queued body
  // is enough to deliver both.
  EXPECT_EQ(parse(*queued).value("adminPin").toString(), "73915");
  EXPECT_EQ(parse(*queued).value("accountantPin").toString(), "5511");
  EXPECT_TRUE(log.contains("Failed to sync permissions online, saving offline: "));

  const QByteArray file = prefsFile();
  EXPECT_FALSE(file.contains("73915"));
  EXPECT_FALSE(file.contains("5511"));
  EXPECT_FALSE(prefs().contains("admin_pin"));
  // The queued permissions record contains PINs and therefore lies in the secret store, unlike the
  // queued general settings, which are kept in the preferences.
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::Permissions)));
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains("73915")) << line.toStdString();

  // Read back after a restart, the back end having nothing to say.
  restart();
  EXPECT_EQ(loaded().state().adminPin, "73915");
}

TEST_F(PermissionsTest, PlainPinsAnEarlierVersionLeftAreMovedToTheSecretStore) {
  prefs().setString("admin_pin", "1357");
  // The load takes the PIN it finds in the preferences, writes it to the secret store and removes
  // the plain copy. The last check below reads the file, so the removal has to reach the disk as
  // well.
  EXPECT_EQ(loaded().state().adminPin, "1357");
  EXPECT_EQ(secret("admin_pin"), QString("1357"));
  EXPECT_FALSE(prefs().contains("admin_pin"));
  EXPECT_FALSE(prefsFile().contains("1357"));
}

TEST_F(PermissionsTest, AQueuedChangeIsNotOverwrittenByTheBackEndsOlderCopyAndIsDeliveredLater) {
  // The connection is lost during the send, which leaves the new PIN in the queue.
  backend.on("PUT", "/api/app_settings", ScriptedResponse::dropped());
  auto& n = loaded();
  test::runTask(n.setAdminPin("new-pin"));
  ASSERT_TRUE(secret(pendingKey(SettingsKind::Permissions)));

  answer(QJsonObject{{"adminPin", "old-pin"}, {"activeRole", "Owner"}});
  restart();
  // As long as a change is queued, the local record wins over the back end's answer. Taking
  // "old-pin" here would undo an edit that has yet to be delivered.
  EXPECT_EQ(loaded().state().adminPin, "new-pin");  // no old PIN coming back

  backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  backend.clearRequests();
  // Copied before the synchroniser runs, because a successful delivery removes the entry.
  const QString queued = *secret(pendingKey(SettingsKind::Permissions));
  test::runTask(syncPendingSettings(*ref));
  const auto puts = backend.requestsTo("PUT", "/api/app_settings");
  ASSERT_EQ(puts.size(), 1);
  EXPECT_EQ(puts.first().query.queryItemValue("type"), "permissions");
  // The queued text is sent exactly as it was stored, while queued general settings are first laid
  // over the section held by the back end.
  EXPECT_EQ(QString::fromUtf8(puts.first().body), queued);
  EXPECT_FALSE(secret(pendingKey(SettingsKind::Permissions)));
}

TEST_F(PermissionsTest, ALoadAnsweredAfterAChangeDoesNotBringTheOldPinBack) {
  auto& n = loaded();
  ScriptedResponse old = ScriptedResponse::json(QJsonObject{{"adminPin", "old-pin"}, {"activeRole", "Owner"}});
  old.delayMs = 300;
  backend.on("GET", "/api/app_settings", old);
  // The load has to start before the edit and be awaited after it, so that its answer, which
  // describes the time before the edit, arrives last.
  auto loading = n.loadState();
  test::runTask(n.setAdminPin("new-pin"));  // delivered while the load waits
  test::runTask(std::move(loading));
  // The edit was delivered, so no queued record protects it any more. The load itself has to
  // notice that the PIN changed while it was waiting.
  EXPECT_EQ(n.state().adminPin, "new-pin");
  EXPECT_EQ(secret("admin_pin"), QString("new-pin"));

  // Nothing left to deliver: the back end's copy counts again.
  answer(QJsonObject{{"adminPin", "from-back-end"}});
  test::runTask(n.loadState());
  EXPECT_EQ(n.state().adminPin, "from-back-end");
}

TEST_F(PermissionsTest, ASuccessfulSaveClearsAnOlderQueuedBody) {
  // The run that queued it had read the shop's rules.
  prefs().setString("role_permissions", R"({"Cashier":["pos_billing"]})");
  // Written straight into the secret store, before the notifier is first read, to stand for a
  // record that an earlier run could not send.
  SecretStore::instance()->write(pendingKey(SettingsKind::Permissions), R"({"adminPin":"stale"})");
  auto& n = ref->read(permissionsProvider);
  test::LogCapture log;
  test::runTask(n.setActiveRole("Cashier"));
  EXPECT_FALSE(secret(pendingKey(SettingsKind::Permissions)));
  EXPECT_TRUE(log.contains("Permissions and Admin PIN synced successfully to database."));
  // The delivered body is built from the current state and includes the rules, not just the role
  // that was changed.
  const QJsonObject body = backend.requestsTo("PUT", "/api/app_settings").last().json().toObject();
  EXPECT_EQ(body.value("activeRole").toString(), "Cashier");
  EXPECT_TRUE(body.value("rolePermissions").isObject());
}

TEST_F(PermissionsTest, SetRoleFeatureAddsOnceRemovesAndAlwaysSaves) {
  auto& n = loaded();
  // The load made its own requests; the count at the end is meant for the four edits.
  backend.clearRequests();
  test::runTask(n.setRoleFeature("Cashier", "reports", true));  // already there by default
  // Granting a feature the role already has must not add a second copy, which a single removal
  // might then leave behind.
  EXPECT_EQ(n.state().rolePermissions.value("Cashier").count("reports"), 1);
  test::runTask(n.setRoleFeature("Cashier", "reports", false));
  EXPECT_FALSE(n.state().rolePermissions.value("Cashier").contains("reports"));
  test::runTask(n.setRoleFeature("Custom Role", "reports", false));  // absent: nothing changes but it saves
  test::runTask(n.setRoleFeature("Night Shift", "pos_billing", true));
  // Granting a feature to an unknown role creates its entry, whereas taking one away from an
  // unknown role, as just above, is simply saved.
  EXPECT_EQ(n.state().rolePermissions.value("Night Shift"), QStringList{"pos_billing"});
  // Four edits give four sends, including the two that left the rules as they were.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/app_settings").size(), 4);
  EXPECT_FALSE(parse(*prefs().getString("role_permissions")).value("Cashier").toArray().contains("reports"));
}

TEST_F(PermissionsTest, WrongPinsBackOffAndARightOneResets) {
  // Lock times are measured with Clock, so the test can move through them in exact seconds without
  // waiting.
  auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
  Clock::setInstance(clock);
  auto& n = loaded();
  // With no PIN set there is nothing to compare, and whatever is typed is accepted.
  EXPECT_EQ(n.verifyAccountantPin("anything").outcome, PinOutcome::Accepted);  // none set
  test::runTask(n.setAccountantPin("4455"));

  // Makes kFreeAttempts - 1 wrong entries, each merely rejected. The next one is number
  // kFreeAttempts and starts the lock.
  for (int i = 1; i < PermissionsNotifier::kFreeAttempts; ++i)
    EXPECT_EQ(n.verifyAccountantPin("0000").outcome, PinOutcome::Rejected) << i;
  PinCheck locked = n.verifyAccountantPin("0000");
  EXPECT_EQ(locked.outcome, PinOutcome::LockedOut);
  EXPECT_EQ(locked.retryAfterSeconds, PermissionsNotifier::kFirstLockSeconds);
  // While locked even the right PIN is not looked at.
  clock->advanceSecs(10);
  EXPECT_EQ(n.verifyAccountantPin("4455").outcome, PinOutcome::LockedOut);
  // Ten seconds of the first lock have passed and 20 remain, so the first lock lasts 30. Trying
  // the right PIN while locked neither lengthens the wait nor ends it.
  EXPECT_EQ(n.verifyAccountantPin("4455").retryAfterSeconds, 20);
  // The admin PIN keeps its own count.
  EXPECT_EQ(n.verifyAdminPin("x").outcome, PinOutcome::Accepted);

  // With the 10 seconds before, this makes 31, just past the 30-second lock.
  clock->advanceSecs(21);
  // The end of a lock does not clear the count: a single wrong entry locks again at once, now for
  // 60 seconds.
  locked = n.verifyAccountantPin("0000");  // one more wrong entry: a longer wait
  EXPECT_EQ(locked.outcome, PinOutcome::LockedOut);
  EXPECT_EQ(locked.retryAfterSeconds, 2 * PermissionsNotifier::kFirstLockSeconds);

  // One second more than the 60-second lock, so the right PIN is compared again and its success
  // clears the count.
  clock->advanceSecs(61);
  EXPECT_EQ(n.verifyAccountantPin("4455").outcome, PinOutcome::Accepted);
  EXPECT_EQ(n.verifyAccountantPin("0000").outcome, PinOutcome::Rejected);  // the count started again

  // An empty text removes the PIN, which brings back the state in which entries are accepted
  // without a comparison.
  test::runTask(n.setAccountantPin(""));
  EXPECT_EQ(n.verifyAccountantPin("").outcome, PinOutcome::Accepted);
}

TEST_F(PermissionsTest, APinThatCannotBeReadRefusesEveryEntryAndIsNotOverwritten) {
  // The text breaks off inside the accountant PIN. The admin PIN can be seen in it, but the JSON
  // as a whole does not parse, so neither PIN counts as read.
  const QByteArray damaged = R"({"admin_pin":"1357","accountant_pin":"24)";
  writeBytes(dataPath("secrets.json"), damaged);
  restart();
  auto& n = loaded();
  EXPECT_TRUE(n.state().adminPinUnreadable);
  // The empty entry and the PIN visible in the file are both tried: neither "nothing is set" nor a
  // match may be concluded from a store that cannot be read.
  for (const QString& entry : {QString(), QStringLiteral("1357"), QStringLiteral("2468")}) {
    EXPECT_EQ(n.verifyAdminPin(entry).outcome, PinOutcome::Unavailable) << entry.toStdString();
    EXPECT_EQ(n.verifyAccountantPin(entry).outcome, PinOutcome::Unavailable) << entry.toStdString();
  }
  // A change of role saves the rest; the file that holds the PINs stays whole.
  test::runTask(n.setActiveRole("Manager"));
  // Compared byte for byte, so even a rewrite that produced valid JSON with fresh contents would
  // be caught.
  EXPECT_EQ(readBytes(dataPath("secrets.json")), damaged);
}

TEST_F(PermissionsTest, TheLockOutOutlivesARestart) {
  auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
  Clock::setInstance(clock);
  test::runTask(loaded().setAdminPin("8642"));
  // Stops one wrong entry short of the lock. Each round loads again, and a load must not clear the
  // count either.
  for (int i = 1; i < PermissionsNotifier::kFreeAttempts; ++i) loaded().verifyAdminPin("1111");
  restart();  // a restart in the middle of the guesses gives none back
  // The one wrong entry after the restart completes kFreeAttempts, which works because the count
  // was kept across it.
  EXPECT_EQ(loaded().verifyAdminPin("1111").outcome, PinOutcome::LockedOut);

  clock->advanceSecs(10);
  restart();
  const PinCheck locked = loaded().verifyAdminPin("8642");
  EXPECT_EQ(locked.outcome, PinOutcome::LockedOut);  // even the right PIN waits
  // Ten seconds went by before this restart and are taken off the wait, so the lock keeps its
  // original end and does not begin anew when the till starts.
  EXPECT_EQ(locked.retryAfterSeconds, PermissionsNotifier::kFirstLockSeconds - 10);
  // The lock survived the restart, yet the preferences file must hold no line that mentions it.
  for (const QString& line : QString::fromUtf8(prefsFile()).split('\n')) EXPECT_FALSE(line.contains("lockout"));

  // Counted from the start of the lock, this is kFirstLockSeconds + 10, safely beyond its end.
  clock->advanceSecs(PermissionsNotifier::kFirstLockSeconds);
  restart();
  EXPECT_EQ(loaded().verifyAdminPin("8642").outcome, PinOutcome::Accepted);
  EXPECT_EQ(loaded().verifyAdminPin("1111").outcome, PinOutcome::Rejected);  // the count started again
}

TEST_F(PermissionsTest, APinThatCannotBeReadLocksEveryGate) {
  auto store = std::make_shared<MemorySecretStore>();
  // The PIN is stored while the store still works; reads are made to fail afterwards, so a PIN
  // exists that the notifier cannot see.
  store->write("admin_pin", "2580");
  SecretStore::setInstance(store);
  store->failReads = true;  // the keyring stops answering
  auto& n = loaded();
  // No accountant PIN was ever stored, yet an empty entry for it is refused as well: while reads
  // fail, "not set" cannot be told from "set but unreadable".
  for (const auto& check : {n.verifyAdminPin("2580"), n.verifyAdminPin(""), n.verifyAccountantPin("")}) {
    EXPECT_EQ(check.outcome, PinOutcome::Unavailable);
    EXPECT_EQ(check.message, kPinUnreadableMessage);
  }
  // Nothing overwrites the PIN it could not read, nor sends it away empty.
  backend.clearRequests();
  // Refused: the PIN, and with it the queued record kept beside it, cannot be read.
  const std::optional<QString> refused = test::runTask(n.setActiveRole("Cashier"));
  // Either the PIN or the queued record may be the first thing found unreadable, so both messages
  // are accepted. What matters is that the edit is refused and nothing is sent.
  EXPECT_TRUE(refused == kPinUnreadableMessage || refused == kPermissionsUnreadMessage) << refused.value_or("").toStdString();
  EXPECT_EQ(backend.requestsTo("PUT", "/api/app_settings").size(), 0);

  store->failReads = false;  // it answers again
  // No new load is made in between: the check itself picks up the PIN once the store answers, so
  // the till recovers without a restart.
  EXPECT_EQ(n.verifyAdminPin("2580").outcome, PinOutcome::Accepted);
  EXPECT_EQ(n.verifyAccountantPin("").outcome, PinOutcome::Accepted);  // known to be unset
  restart();
  // The PIN is still there after a restart, so the refused edit did not replace it with an empty
  // one.
  EXPECT_EQ(loaded().state().adminPin, "2580");
}

}  // namespace
}  // namespace tallimor
