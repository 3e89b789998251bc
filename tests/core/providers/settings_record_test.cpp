/*
 * Follows an edit of the business, general or receipt settings from its save to the back end. A
 * save writes locally and returns while the send goes on; the send reads the section the back end
 * holds, lays the edit over it and posts it. If that fails, the edit waits under the pending key
 * of its kind until syncPendingSettings delivers it. The tests delay or drop scripted answers to
 * force an order on these steps, then examine the recorded requests and the preferences. As a send
 * outlives its save, its end has to be awaited before requests are counted.
 */
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/reminder_settings_provider.h"
#include "core/providers/settings_record.h"
#include "core/providers/settings_sync.h"
#include "settings_fixture.h"
#include "support/log_capture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Every body the back end received with a change, as text, in order.
QStringList bodiesOf(const QList<test::RecordedRequest>& requests) {
  QStringList out;
  // Each send reads the back end's settings first, so GETs are left out and the count is that of
  // the writes.
  for (const auto& r : requests)
    if (r.method != QLatin1String("GET")) out << QString::fromUtf8(r.body);
  return out;
}

class SettingsRecordTest : public test::SettingsTest {
 protected:
  // The base class must run first, as it points the client at the fake back end and creates the
  // container. The empty answers let a receipt load finish and a queued PUT succeed unless a test
  // scripts the route again.
  void SetUp() override {
    SettingsTest::SetUp();
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    backend.on("PUT", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
  }
  // Lets the load end before a test edits, so the two do not race. A test that wants that race
  // reads the provider directly.
  ReceiptSettingsNotifier& receipt() {
    auto& n = ref->read(receiptSettingsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return n.isLoaded(); }));
    return n;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on, so its later checks may
  // fail as well.
  void waitDelivered(SettingsKind kind) {
    ASSERT_TRUE(test::waitUntil([&] { return settingsRecord(*ref, kind).isDelivered(); }));
  }
};

// One edit of each record that goes to the back end, the text that marks it in
// a body, and its record.
struct Edit {
  const char* name;
  SettingsKind kind;
  // Yields no value when the edit was saved locally, or else the error's text. The container is an
  // argument, so an edit runs on whichever one the test holds at that moment.
  std::function<QCoro::Task<std::optional<QString>>(ProviderContainer&, const QString& mark)> save;
};

// Each edit changes a single field. A table in the test of sections below names those fields in
// this same order and is matched by index, so the two lists must be changed together.
QList<Edit> edits() {
  return {
      {"business", SettingsKind::Business,
       [](ProviderContainer& c, const QString& mark) {
         auto& n = c.read(businessSettingsProvider);
         return n.saveSettings(n.state().copyWith({.receiptIdPrefix = mark}));
       }},
      {"general", SettingsKind::General,
       [](ProviderContainer& c, const QString& mark) {
         auto& n = c.read(generalSettingsProvider);
         return n.saveSettings(n.state().copyWith({.dateFormat = mark}));
       }},
      {"receipt", SettingsKind::Receipt,
       [](ProviderContainer& c, const QString& mark) {
         auto& n = c.read(receiptSettingsProvider);
         return n.saveSettings(n.state().copyWith(mark));
       }},
  };
}

TEST_F(SettingsRecordTest, AQueuedCopyIsNotDeliveredOverANewerEditOnItsWay) {
  for (const Edit& e : edits()) {
    SCOPED_TRACE(e.name);
    backend.clearRequests();
    // Scripted again in each round, because the round before leaves this route slow but working.
    offline("POST", "/api/settings.php");
    test::runTask(e.save(*ref, QStringLiteral("OLD-0001")));
    // The failed edit waits queued.
    ASSERT_TRUE(test::waitUntil([&] { return prefs().contains(pendingKey(e.kind)); }));

    // The newer edit is slow to arrive; the synchroniser runs meanwhile.
    ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"status", "success"}});
    // Long enough for the synchroniser to run while the newer send is still out and the older copy
    // is still queued.
    slow.delayMs = 300;
    backend.on("POST", "/api/settings.php", slow);
    // Forgets the attempt that carried OLD-0001, so the count below covers only what is sent from
    // here on.
    backend.clearRequests();
    test::runTask(e.save(*ref, QStringLiteral("NEW-0002")));
    // Guards the setup: had the newer send already ended, the synchroniser would have nothing to
    // collide with.
    EXPECT_FALSE(settingsRecord(*ref, e.kind).isDelivered());
    test::runTask(syncPendingSettings(*ref));
    waitDelivered(e.kind);

    // Only the newer edit went out, and nothing older is left to follow it.
    const QStringList sent = bodiesOf(backend.requests());
    ASSERT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.first().contains("NEW-0002"));
    EXPECT_FALSE(prefs().contains(pendingKey(e.kind)));
    // A second run would send any older copy that was still kept somewhere.
    test::runTask(syncPendingSettings(*ref));
    EXPECT_EQ(bodiesOf(backend.requests()).size(), 1);
  }
}

// The section a settings body carries: a post wraps it, a put is it.
QJsonObject sentSection(const test::RecordedRequest& r) {
  const QJsonObject body = r.json().toObject();
  return body.contains("payload") ? body.value("payload").toObject() : body;
}

TEST_F(SettingsRecordTest, AnEditGoesOverTheSectionTheBackEndHoldsWhenItIsSentNowOrLater) {
  // The rows stand in the order of edits(). The last column differs because a queued business copy
  // is posted like a direct send, while the other two are put to the settings route of the app.
  const struct {
    const char* type;
    const char* field;     // what the edit of `edits()` changes
    const char* other;     // what another till changes meanwhile
    const char* sentVia;   // the queued copy's route
  } sections[] = {
      {"business", "receiptIdPrefix", "taxSettings", "POST"},
      {"general", "dateFormat", "currency", "PUT"},
      {"receipt", "businessName", "thankYouNote", "PUT"},
  };
  // Scripts a section that holds just the field the edit leaves alone. Its value changes from
  // Other-1 to Other-2 between the two deliveries, so a body with Other-2 proves that the late one
  // was laid over a new read and not over the section seen earlier.
  const auto backEndHolds = [&](const char* type, const char* other, const QString& value) {
    backend.on("GET", "/api/settings.php",
               ScriptedResponse::json(QJsonObject{
                   {"status", "success"}, {"settings", QJsonObject{{type, QJsonObject{{other, value}}}}}}));
  };
  const QList<Edit> all = edits();
  for (int i = 0; i < all.size(); ++i) {
    const Edit& e = all[i];
    const auto& s = sections[i];
    SCOPED_TRACE(e.name);
    // The first read of this provider starts a load, which is allowed to end before the edits
    // begin.
    if (e.kind == SettingsKind::Receipt) receipt();
    const QString path = QString::fromLatin1(s.sentVia) == "POST" ? "/api/settings.php" : "/api/app_settings";
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));

    // Online: the other till's change stands beside this one.
    backEndHolds(s.type, s.other, "Other-1");
    backend.clearRequests();
    test::runTask(e.save(*ref, QStringLiteral("MINE-0001")));
    waitDelivered(e.kind);
    auto posts = backend.requestsTo("POST", "/api/settings.php");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(sentSection(posts.first()).value(s.field).toString(), "MINE-0001");
    EXPECT_EQ(sentSection(posts.first()).value(s.other).toString(), "Other-1");

    // A section that cannot be read is not written over: the change waits,
    // holding only what it changed. An answer that carries no settings at
    // all says as little of the shop's copy as a failure does.
    const struct {
      ScriptedResponse answer;
      const char* value;
    } unread[] = {{ScriptedResponse::json(500, QJsonObject{{"error", "down"}}), "MINE-0002"},
                  {ScriptedResponse::json(QJsonObject{{"status", "success"}}), "MINE-0003"}};
    for (const auto& u : unread) {
      SCOPED_TRACE(u.value);
      backend.on("GET", "/api/settings.php", u.answer);
      backend.clearRequests();
      test::runTask(e.save(*ref, QString::fromLatin1(u.value)));
      // This send is meant to end without a delivery, so the wait is for the record to come to
      // rest.
      test::runTask(settingsRecord(*ref, e.kind).idle());
      // The send stops at the failed read; posting without it could wipe the other till's change.
      EXPECT_TRUE(backend.requestsTo("POST", "/api/settings.php").isEmpty());
      // The queue holds the changed field and nothing else, and a newer value replaces the older
      // one. For business it is {"receiptIdPrefix": "MINE-0002"} after the first round and the
      // same key with "MINE-0003" after the second.
      EXPECT_EQ(parse(prefs().getString(pendingKey(e.kind)).value_or("")), (QJsonObject{{s.field, u.value}}));
    }

    // Delivered later, over what the back end holds by then.
    backEndHolds(s.type, s.other, "Other-2");
    backend.clearRequests();
    test::runTask(syncPendingSettings(*ref));
    waitDelivered(e.kind);
    const auto sent = backend.requestsTo(s.sentVia, path);
    // Two edits were queued, but one request goes out, with the later value.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sentSection(sent.first()).value(s.field).toString(), "MINE-0003");
    EXPECT_EQ(sentSection(sent.first()).value(s.other).toString(), "Other-2");
  }
}

TEST_F(SettingsRecordTest, SendsOfOneRecordArriveInTheOrderOfTheirEdits) {
  // The first send would be answered after the second on parallel connections.
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"status", "success"}});
  slow.delayMs = 300;
  // The slow answer is for the first post; the quick one set next serves those after it.
  backend.once("POST", "/api/settings.php", slow);
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  auto& n = ref->read(businessSettingsProvider);
  // Each save returns before its send is answered, so B and C are made while A is still out. One
  // send is out at a time, and when A ends only the newest waiting edit follows: three saves, two
  // posts.
  test::runTask(n.saveSettings(n.state().copyWith({.receiptIdPrefix = "A-0001"})));
  test::runTask(n.saveSettings(n.state().copyWith({.receiptIdPrefix = "B-0001"})));
  test::runTask(n.saveSettings(n.state().copyWith({.receiptIdPrefix = "C-0001"})));
  waitDelivered(SettingsKind::Business);
  const QStringList sent = bodiesOf(backend.requestsTo("POST", "/api/settings.php"));
  // B was overtaken while it waited: the back end ends with C, the newest.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent.at(0).contains("A-0001"));
  EXPECT_TRUE(sent.at(1).contains("C-0001"));
}

TEST_F(SettingsRecordTest, AnImageChangedOfflineReachesTheBackEndAndNoLoadBringsTheOldOneBack) {
  offline("POST", "/api/settings.php");
  auto& n = receipt();
  ReceiptSettingsModel edited = n.state().copyWith("Bake House");
  edited.logoBase64 = QStringLiteral("TkVXLUxPR08=");
  edited.qrCodeBase64 = QStringLiteral("TkVXLVFS");
  // The dropped post is no error to the caller, because the edit is stored locally and queued.
  EXPECT_EQ(test::runTask(n.saveSettings(edited)), std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return prefs().contains(pendingKey(SettingsKind::Receipt)); }));
  // The images wait in their files, not in the preferences.
  EXPECT_FALSE(prefs().getString(pendingKey(SettingsKind::Receipt), "").contains("TkVXLUxPR08="));

  // The next start: the back end still has the old logo.
  backend.on("GET", "/api/app_settings",
             ScriptedResponse::json(QJsonObject{{"businessName", "Old Name"}, {"logoBase64", "T0xELUxPR08="}}));
  restart();
  // The cache service is reached through static calls and is not part of the container, so
  // restart() alone does not reset it. After this the logo has to come from its file.
  AppCacheService::resetForTesting();
  EXPECT_EQ(receipt().state().logoBase64, QString("TkVXLUxPR08="));
  EXPECT_EQ(receipt().state().businessName, "Bake House");
  // The load must not have put the back end's older logo in the file either, as the queued copy
  // does not hold the picture itself.
  EXPECT_EQ(AppCacheService::getLogoBase64(), QString("TkVXLUxPR08="));

  backend.clearRequests();
  test::runTask(syncPendingSettings(*ref));
  const auto puts = backend.requestsTo("PUT", "/api/app_settings");
  ASSERT_EQ(puts.size(), 1);
  const QJsonObject body = puts.first().json().toObject();
  // The queue only marks the images as changed, so the synchroniser has to fill in the pictures
  // from their files before it sends.
  EXPECT_EQ(body.value("logoBase64").toString(), "TkVXLUxPR08=");
  EXPECT_EQ(body.value("qrCodeBase64").toString(), "TkVXLVFS");
  EXPECT_EQ(body.value("businessName").toString(), "Bake House");
  EXPECT_FALSE(prefs().contains(pendingKey(SettingsKind::Receipt)));
}

TEST_F(SettingsRecordTest, AReceiptLoadAnsweredAfterAnEditDoesNotOverwriteIt) {
  ScriptedResponse old = ScriptedResponse::json(QJsonObject{{"businessName", "Old Name"}});
  old.delayMs = 300;
  backend.on("GET", "/api/app_settings", old);
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  auto& n = ref->read(receiptSettingsProvider);  // its load is now waiting
  test::runTask(n.saveSettings(n.state().copyWith("New Name")));
  waitDelivered(SettingsKind::Receipt);  // delivered while the load waits
  // The answer with the old name comes after the edit was delivered, when no queued copy is left
  // to speak for it. The load therefore has to notice that an edit was made since it started.
  ASSERT_TRUE(test::waitUntil([&] { return n.isLoaded(); }));
  EXPECT_EQ(n.state().businessName, "New Name");
  // The condition is never met, so this is a short pause in which a late write of the old name
  // would reach the preferences.
  test::waitUntil([] { return false; }, 50);
  EXPECT_EQ(prefs().getString("rs_businessName"), "New Name");
}

TEST_F(SettingsRecordTest, EverySaveIsOnDiskBeforeTheBackEndAnswers) {
  ScriptedResponse hanging = ScriptedResponse::json(QJsonObject{{"status", "success"}});
  // Far longer than a local write takes, so a save that waited for the answer would find its edit
  // already delivered at the check below.
  hanging.delayMs = 1200;
  backend.on("POST", "/api/settings.php", hanging);
  auto& n = receipt();
  ReceiptSettingsModel edited = n.state().copyWith("Slow Line Bakes");
  edited.logoBase64 = QStringLiteral("TE9HTw==");
  EXPECT_EQ(test::runTask(n.saveSettings(edited)), std::nullopt);
  // Not yet delivered: the save came back before the back end answered.
  EXPECT_FALSE(settingsRecord(*ref, SettingsKind::Receipt).isDelivered());
  EXPECT_EQ(prefs().getString("rs_businessName"), "Slow Line Bakes");
  EXPECT_EQ(AppCacheService::getLogoBase64(), QString("TE9HTw=="));

  // A later save finishes locally first too: the disk holds the newest values.
  test::runTask(n.saveSettings(edited.copyWith("Fast Line Bakes")));
  EXPECT_EQ(prefs().getString("rs_businessName"), "Fast Line Bakes");
  // Once the sends have ended the preference is read again, since finishing the first one must not
  // put its older name back on disk.
  waitDelivered(SettingsKind::Receipt);
  EXPECT_EQ(prefs().getString("rs_businessName"), "Fast Line Bakes");
}

TEST_F(SettingsRecordTest, AFailedLocalWriteReachesTheCallerAndNothingIsSent) {
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  // The preferences live in a folder that then turns into a file: every write fails.
  const QString folder = QDir(tempDir()).filePath("prefs");
  // Put in place before any provider is read, so that they work on this store.
  PreferencesStore::setInstance(PreferencesStore::open(QDir(folder).filePath("preferences.json")));
  // One write that succeeds shows that the store works and creates its folder; later failures then
  // come from the folder's loss alone.
  ASSERT_TRUE(prefs().setString("bs_receiptIdPrefix", "ZT-0001"));
  // These providers are created while the folder is still good, so that the saves below, and not
  // the loads, are what meets the broken store.
  receipt();
  ref->read(businessSettingsProvider);
  ref->read(generalSettingsProvider);
  // Gives writes started by the loads time to finish before the folder is removed.
  test::waitUntil([] { return false; }, 100);
  ASSERT_TRUE(QDir(folder).removeRecursively());
  // A plain file now has the folder's name, so the folder cannot be made again and no file can be
  // opened beneath it.
  writeBytes(folder, "not a folder");

  // Reminders and permissions are included because their saves too must report a failed local
  // write.
  struct Case {
    const char* name;
    std::function<QCoro::Task<std::optional<QString>>()> save;
  };
  const QList<Case> cases = {
      {"business", [&] {
         auto& n = ref->read(businessSettingsProvider);
         return n.saveSettings(n.state().copyWith({.receiptIdPrefix = "ZT-0500"}));
       }},
      {"general", [&] {
         auto& n = ref->read(generalSettingsProvider);
         return n.saveSettings(n.state().copyWith({.is24HourFormat = true}));
       }},
      {"receipt", [&] {
         auto& n = ref->read(receiptSettingsProvider);
         return n.saveSettings(n.state().copyWith("Full Disk Bakes"));
       }},
      {"reminders", [&] {
         auto& n = ref->read(notificationSettingsProvider);
         return n.updateSettings(n.state().copyWith({.cakePickupHours = 3}));
       }},
      {"permissions", [&] { return ref->read(permissionsProvider).setActiveRole("Cashier"); }},
  };
  backend.clearRequests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> error = test::runTask(c.save());
    ASSERT_TRUE(error.has_value()) << "a save that did not reach the disk was reported as saved";
    EXPECT_FALSE(error->isEmpty());
  }
  // Gives a send that was wrongly started after a failed write time to show up in the requests.
  test::waitUntil([] { return false; }, 100);
  EXPECT_TRUE(bodiesOf(backend.requests()).isEmpty());
}

TEST_F(SettingsRecordTest, ASyncStepLogsTheErrorOfAFailedDelivery) {
  // The queued copy is planted directly in the preferences, as an earlier run would have left it,
  // so no edit or failed post is needed first.
  prefs().setString(pendingKey(SettingsKind::General), R"({"dateFormat":"dd/MM"})");
  offline("PUT", "/api/app_settings");
  test::LogCapture log;
  test::runTask(syncPendingSettings(*ref));
  // The message alone is not enough: a line that ends in "settings:" has lost its error and does
  // not count.
  bool withError = false;
  for (const QString& line : log.lines())
    withError = withError || (line.contains("Failed to sync general settings: ") &&
                              !line.trimmed().endsWith(QLatin1String("settings:")));
  EXPECT_TRUE(withError) << log.lines().join('\n').toStdString();
  // A failed delivery must leave the copy queued, or the edit would be lost to the next run.
  EXPECT_TRUE(prefs().contains(pendingKey(SettingsKind::General)));
}

TEST_F(SettingsRecordTest, AWaitForDeliveryEndsWhenItsRecordGoesWithItsContainer) {
  auto& record = settingsRecord(*ref, SettingsKind::Business);
  // Works on the record without a notifier: beginEdit() gives the revision that send() is then
  // called with.
  const quint64 revision = record.beginEdit();
  record.send(revision, QJsonObject{{"receiptIdPrefix", "Z-0001"}});
  ASSERT_FALSE(record.isDelivered());
  bool ended = false;
  // The record and the flag are parameters, which are copied into the coroutine's own frame;
  // captures would stay in the lambda object. The flag is set only if idle() resumes its waiter.
  auto wait = [](SettingsRecord* r, bool* flag) -> QCoro::Task<void> {
    co_await r->idle();
    *flag = true;
  };
  // The task starts at once and runs as far as idle(), so it is already waiting when the container
  // is replaced.
  auto waiting = wait(&record, &ended);
  // The container goes (a restart, the program's end) while the send is out.
  restart();
  // The record went with the old container, so its reference must not be used from here on; only
  // the flag is read.
  EXPECT_TRUE(test::waitUntil([&] { return ended; })) << "the wait outlived its record";
}

}  // namespace
}  // namespace tallimor
