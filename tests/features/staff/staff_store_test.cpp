// The staff store against a back end on loopback: the local mirror, and
// additions and deletions made without a connection that the synchroniser
// delivers later.
#include "features/staff/providers/staff_provider.h"

#include "core/database/database_helper.h"
#include "core/database/db_test_util.h"
#include "core/network/demo/demo_database.h"
#include "core/network/sync_fixture.h"
#include "core/platform/app_paths.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences_store.h"
#include "features/staff/providers/payroll_month.h"
#include "support/keyed_creations.h"

#include <QFile>
#include <QJsonArray>

namespace tallimor {
namespace {

using test::runTask;
using test::ScriptedResponse;

class StaffStoreTest : public test::SyncTest {
 protected:
  StaffNotifier& loaded() {
    StaffNotifier& s = ref->read(staffProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
    return s;
  }
  QStringList names(const StaffNotifier& s) {
    QStringList out;
    if (s.state().hasData())
      for (const Staff& m : s.state().value()) out << m.name;
    return out;
  }
  QStringList localRows() {
    QStringList out;
    for (const QVariantMap& r : runTask(DatabaseHelper::instance().getStaffList()))
      out << r.value("id").toString() + ":" + r.value("name").toString();
    return out;
  }
  static Staff member(const QString& name) {
    Staff s;
    s.id = QStringLiteral("0");
    s.name = name;
    s.phone = QStringLiteral("98450");
    s.hasAccess = true;
    s.salaryAmount = 12000;
    s.shiftHours = 8;
    return s;
  }
  void answerList(const QJsonArray& list) { backend().on("GET", "/api/staff", ScriptedResponse::json(list)); }
};

TEST_F(StaffStoreTest, AFetchMirrorsTheBackEndAndAnUnreadableListFallsBackToIt) {
  runTask(DatabaseHelper::instance().insertStaff(member("Offline").toMap()));  // id 0, added without a connection
  answerList({QJsonObject{{"id", 5}, {"name", "Zara"}}, QJsonObject{{"id", 2}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  EXPECT_EQ(names(s), (QStringList{"Zara", "Asha"}));  // the back end's order
  EXPECT_EQ(localRows(), (QStringList{"2:Asha", "5:Zara"}));

  // A number where the phone's text belongs spoils the whole list: the local copy shows.
  answerList({QJsonObject{{"id", 9}, {"name", "New"}}, QJsonObject{{"id", 10}, {"name", "Odd"}, {"phone", 123}}});
  runTask(s.fetchStaff());
  EXPECT_EQ(names(s), (QStringList{"Asha", "Zara"}));
  EXPECT_EQ(localRows(), (QStringList{"2:Asha", "5:Zara"}));
}

TEST_F(StaffStoreTest, AdditionOnlineSendsBooleansAndRefusalsGiveTheBackEndsText) {
  answerList({});
  StaffNotifier& s = loaded();
  answerList({QJsonObject{{"id", 31}, {"name", "Ravi"}}});  // for the fetch that follows the addition
  backend().once("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 31}, {"name", "Ravi"}}));
  EXPECT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  const QJsonObject sent = backend().requestsTo("POST", "/api/staff").at(0).json().toObject();
  EXPECT_EQ(sent.value("has_access"), QJsonValue(true));
  EXPECT_EQ(sent.value("salary_amount"), QJsonValue(12000));
  EXPECT_EQ(localRows(), QStringList{"31:Ravi"});

  backend().once("POST", "/api/staff", ScriptedResponse::json(400, QJsonObject{{"error", "Phone already used"}}));
  EXPECT_EQ(runTask(s.createStaff(member("Dup"))), QStringLiteral("Phone already used"));
  backend().once("POST", "/api/staff", ScriptedResponse::json(500, QJsonObject{}));
  EXPECT_EQ(runTask(s.createStaff(member("Dup"))), QStringLiteral("An error occurred on the server"));
  EXPECT_TRUE(queue("pending_staff").isEmpty());
}

// A member opened from the list is changed by his id, never added again;
// only the changed keys go, so another till's change to the rest stands.
TEST_F(StaffStoreTest, AChangeGoesToTheMembersOwnIdAndWaitsOfflineUntilDelivered) {
  answerList({QJsonObject{{"id", 7}, {"name", "Asha"}, {"phone", "98450"}, {"salary_amount", 15000}}});
  StaffNotifier& s = loaded();
  const Staff asha = s.state().value().at(0);

  backend().once("PUT", "/api/staff/7", ScriptedResponse::json(QJsonObject{{"id", 7}}));
  answerList({QJsonObject{{"id", 7}, {"name", "Asha"}, {"phone", "98450"}, {"salary_amount", 16000}}});
  EXPECT_EQ(runTask(s.updateStaff(asha, {{"salary_amount", 16000}})), std::nullopt);
  ASSERT_EQ(backend().requestsTo("PUT", "/api/staff/7").size(), 1);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/staff/7")[0].json().toObject(), (QJsonObject{{"salary_amount", 16000}}));
  EXPECT_TRUE(backend().requestsTo("POST", "/api/staff").isEmpty());
  EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  EXPECT_EQ(localRows(), QStringList{"7:Asha"});

  // Without a connection the change waits; the list, and a restart, show it
  // over the back end's older copy until it is delivered.
  backend().clearRequests();
  backend().on("PUT", "/api/staff/7", ScriptedResponse::dropped());
  EXPECT_EQ(runTask(s.updateStaff(s.state().value().at(0), {{"phone", "111"}})), std::nullopt);
  EXPECT_EQ(queue("pending_staff_updates"),
            (QJsonArray{QJsonObject{{"id", 7}, {"data", QJsonObject{{"phone", "111"}}}}}));
  restart();
  StaffNotifier& again = loaded();
  ASSERT_EQ(again.state().value().size(), 1);
  EXPECT_EQ(again.state().value().at(0).phone, "111");
  EXPECT_DOUBLE_EQ(again.state().value().at(0).salaryAmount, 16000);

  backend().clearRequests();
  backend().on("PUT", "/api/staff/7", ScriptedResponse::json(QJsonObject{{"id", 7}}));
  runTask(sync().runStep(QStringLiteral("pending_staff_updates")));
  ASSERT_EQ(backend().requestsTo("PUT", "/api/staff/7").size(), 1);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/staff/7")[0].json().toObject(), (QJsonObject{{"phone", "111"}}));
  EXPECT_TRUE(queue("pending_staff_updates").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/staff").isEmpty());

  // A refusal comes back in the back end's words and nothing waits.
  backend().once("PUT", "/api/staff/7", ScriptedResponse::json(422, QJsonObject{{"error", "Phone already used"}}));
  EXPECT_EQ(runTask(again.updateStaff(again.state().value().at(0), {{"phone", "222"}})),
            QStringLiteral("Phone already used"));
  EXPECT_TRUE(queue("pending_staff_updates").isEmpty());
}

// A change made once the connection is back, while an older change of the
// same member still waits: it goes after that one, so the back end ends with
// the newer value, not the older one delivered last.
TEST_F(StaffStoreTest, AChangeWaitsBehindAnOlderChangeOfTheSameMemberStillQueued) {
  answerList({QJsonObject{{"id", 7}, {"name", "Asha"}, {"phone", "98450"}},
              QJsonObject{{"id", 8}, {"name", "Ravi"}, {"phone", "98451"}}});
  StaffNotifier& s = loaded();
  ASSERT_EQ(s.state().value().size(), 2);
  const Staff asha = s.state().value().at(0);
  const Staff ravi = s.state().value().at(1);
  backend().on("PUT", "/api/staff/7", ScriptedResponse::dropped());
  EXPECT_EQ(runTask(s.updateStaff(asha, {{"phone", "111"}})), std::nullopt);
  ASSERT_EQ(queue("pending_staff_updates").size(), 1);

  backend().clearRequests();
  backend().on("PUT", "/api/staff/7", ScriptedResponse::json(QJsonObject{{"id", 7}}));
  backend().on("PUT", "/api/staff/8", ScriptedResponse::json(QJsonObject{{"id", 8}}));
  EXPECT_EQ(runTask(s.updateStaff(asha, {{"phone", "222"}})), std::nullopt);
  // Another member's change has nothing to wait for.
  EXPECT_EQ(runTask(s.updateStaff(ravi, {{"phone", "333"}})), std::nullopt);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/staff/8").size(), 1);
  runTask(sync().runStep(QStringLiteral("pending_staff_updates")));

  QStringList phonesSent;
  for (const auto& r : backend().requestsTo("PUT", "/api/staff/7")) phonesSent << r.json().toObject().value("phone").toString();
  EXPECT_EQ(phonesSent, (QStringList{"111", "222"}));
  EXPECT_TRUE(queue("pending_staff_updates").isEmpty());
}

// A password typed for a member whose sending waits is kept in the secret
// store, never in the preferences file that holds the queues; it still
// reaches the back end, and goes from the store once delivered. Cases: a
// member added offline, a change of a known member queued, a change riding
// on an addition not yet delivered.
TEST_F(StaffStoreTest, APasswordWaitingToBeSentIsNeverWrittenInTheClear) {
  struct Case {
    const char* name;
    bool addOffline;
    bool changeKnown;
  };
  for (const Case& c : {Case{"an addition", true, false}, Case{"a change of a known member", false, true},
                        Case{"a change riding on an addition", true, true}}) {
    SCOPED_TRACE(c.name);
    fresh();
    const QString password = QStringLiteral("Plum-7731-tart");
    answerList({QJsonObject{{"id", 7}, {"name", "Asha"}, {"phone", "98450"}}});
    StaffNotifier& s = loaded();
    backend().on("GET", "/api/staff", ScriptedResponse::dropped());
    backend().on("POST", "/api/staff", ScriptedResponse::dropped());
    backend().on("PUT", "/api/staff/7", ScriptedResponse::dropped());
    if (c.addOffline && !c.changeKnown) {
      ASSERT_EQ(runTask(s.createStaff(member("Ravi"), password)), std::nullopt);
    } else if (c.addOffline) {
      ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
      EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
      Staff ravi;
      for (const Staff& m : s.state().value())
        if (m.name == QLatin1String("Ravi")) ravi = m;
      ASSERT_LT(ravi.idNumber(), 0);
      ASSERT_EQ(runTask(s.updateStaff(ravi, {{"password", password}})), std::nullopt);
    } else {
      ASSERT_EQ(runTask(s.updateStaff(s.state().value().at(0), {{"password", password}})), std::nullopt);
    }
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));

    QFile stored(PreferencesStore::instance()->filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(password.toUtf8()));

    backend().clearRequests();
    answerList({QJsonObject{{"id", 7}, {"name", "Asha"}, {"phone", "98450"}}});
    backend().on("POST", "/api/staff", ScriptedResponse::json(QJsonObject{{"id", 40}, {"name", "Ravi"}}));
    backend().on("PUT", "/api/staff/7", ScriptedResponse::json(QJsonObject{{"id", 7}}));
    const QString queueKey = c.addOffline ? QStringLiteral("pending_staff") : QStringLiteral("pending_staff_updates");
    runTask(sync().runStep(queueKey));
    const auto sent = c.addOffline ? backend().requestsTo("POST", "/api/staff") : backend().requestsTo("PUT", "/api/staff/7");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject().value("password").toString(), password);
    EXPECT_FALSE(sent[0].json().toObject().contains("password_ref"));
    EXPECT_TRUE(queue(queueKey).isEmpty());
    QFile secrets(dataPath(QStringLiteral("secrets.json")));
    if (secrets.open(QIODevice::ReadOnly)) EXPECT_FALSE(secrets.readAll().contains(password.toUtf8()));
  }
}

// A new password whose change cannot be queued (the disk refuses) leaves the
// password that waited before it, and nothing of itself in the secret store.
TEST_F(StaffStoreTest, ANewPasswordThatCannotBeQueuedLeavesTheOneThatWaited) {
  answerList({});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  ASSERT_EQ(runTask(s.createStaff(member("Ravi"), QStringLiteral("First-1111"))), std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  const Staff ravi = s.state().value().at(0);
  ASSERT_LT(ravi.idNumber(), 0);

  PreferencesStore::setInstance(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
  EXPECT_EQ(runTask(s.updateStaff(ravi, {{"password", "Second-2222"}})), QStringLiteral("An error occurred"));
  PreferencesStore::setInstance(nullptr);
  QFile secrets(dataPath(QStringLiteral("secrets.json")));
  ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
  EXPECT_FALSE(secrets.readAll().contains("Second-2222"));

  answerList({});
  backend().on("POST", "/api/staff", ScriptedResponse::json(QJsonObject{{"id", 40}, {"name", "Ravi"}}));
  runTask(sync().runStep(QStringLiteral("pending_staff")));
  const auto sent = backend().requestsTo("POST", "/api/staff");
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_EQ(sent.last().json().toObject().value("password").toString(), QStringLiteral("First-1111"));
}

// A member the back end has not heard of yet takes the change into his queued
// addition: one POST with the new values, no PUT under an id made here.
TEST_F(StaffStoreTest, AChangeToAMemberNotYetDeliveredRidesOnHisAddition) {
  answerList({});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  const Staff ravi = s.state().value().at(0);
  ASSERT_LT(ravi.idNumber(), 0);
  EXPECT_EQ(runTask(s.updateStaff(ravi, {{"salary_amount", 9000}})), std::nullopt);
  const QJsonArray queued = queue("pending_staff");
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].toObject().value("salary_amount"), QJsonValue(9000));
  EXPECT_TRUE(queue("pending_staff_updates").isEmpty());
  EXPECT_TRUE(backend().requestsTo("PUT", QStringLiteral("/api/staff/%1").arg(ravi.idNumber())).isEmpty());
  EXPECT_EQ(localRows(), QStringList{QStringLiteral("%1:Ravi").arg(ravi.idNumber())});
}

TEST_F(StaffStoreTest, AdditionsWithoutAConnectionAreEachKeptQueuedAndDeliveredOnce) {
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  // Several members added before the connection returns: each is reported
  // saved and each gets its own local row, below the back end's ids.
  for (const QString& name : {"Ravi", "Meena", "Anil"}) {
    EXPECT_EQ(runTask(s.createStaff(member(name))), std::nullopt) << name.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  }
  EXPECT_EQ(names(s), (QStringList{"Anil", "Asha", "Meena", "Ravi"}));  // the local copy, by name
  EXPECT_EQ(localRows(), (QStringList{"-3:Anil", "1:Asha", "-2:Meena", "-1:Ravi"}));
  const QJsonArray queued = queue("pending_staff");
  ASSERT_EQ(queued.size(), 3);
  EXPECT_EQ(queued[0].toObject().value("has_access"), QJsonValue(1));
  EXPECT_FALSE(queued[0].toObject().contains("password")) << "an empty password would be set as one";

  // Back online: the back end lists none of them, so the synchroniser posts
  // each queued item once, as it was stored.
  backend().clearRequests();
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  backend().on("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 40}}));
  runTask(sync().runStep(QStringLiteral("pending_staff")));
  QStringList posted;
  for (const auto& post : backend().requestsTo("POST", "/api/staff")) {
    posted << post.json().toObject().value("name").toString();
    EXPECT_EQ(post.json().toObject().value("has_access"), QJsonValue(1));
  }
  EXPECT_EQ(posted, (QStringList{"Ravi", "Meena", "Anil"}));
  EXPECT_TRUE(queue("pending_staff").isEmpty());

  // The next fetch replaces the offline rows with the back end's.
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}, QJsonObject{{"id", 40}, {"name", "Ravi"}}});
  runTask(s.fetchStaff());
  EXPECT_EQ(localRows(), (QStringList{"1:Asha", "40:Ravi"}));
}

// The back end stored the member but its answers were lost, at the addition
// and at the first delivery: the resends carry the first try's key, so he is
// one member there, and here he ends under that member's id.
TEST_F(StaffStoreTest, AMemberWhoseAnswersWereLostIsAddedOnce) {
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  test::KeyedCreations members(backend(), "POST", "/api/staff", 40);
  members.loseAnswers = 2;
  ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  // Its list does not show him yet: only the key keeps the resends one member.
  runTask(sync().runStep(QStringLiteral("pending_staff")));
  EXPECT_EQ(queue("pending_staff").size(), 1);
  runTask(sync().runStep(QStringLiteral("pending_staff")));
  EXPECT_TRUE(queue("pending_staff").isEmpty());

  EXPECT_EQ(members.created(), 1);
  const auto tries = backend().requestsTo("POST", "/api/staff");
  ASSERT_EQ(tries.size(), 3);
  EXPECT_FALSE(tries[0].header("Idempotency-Key").isEmpty());
  for (const auto& t : tries) {
    EXPECT_EQ(t.header("Idempotency-Key"), tries[0].header("Idempotency-Key"));
    EXPECT_FALSE(t.json().toObject().contains("idempotency_key"));
    EXPECT_FALSE(t.json().toObject().contains("local_id"));
  }
  EXPECT_EQ(localRows(), (QStringList{"1:Asha", "40:Ravi"}));
}

// A list read while changes wait to be sent keeps them: a member added here
// stays, one deleted here does not come back; once delivered, the back end's
// rows take over.
TEST_F(StaffStoreTest, AListReadKeepsWhatWaitsToBeSent) {
  const QJsonObject asha{{"id", 1}, {"name", "Asha"}}, ravi{{"id", 8}, {"name", "Ravi"}};
  answerList({asha, ravi});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  backend().on("DELETE", "/api/staff/8", ScriptedResponse::dropped());
  ASSERT_EQ(runTask(s.createStaff(member("Meena"))), std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
  ASSERT_EQ(runTask(s.deleteStaff(8)), std::nullopt);

  answerList({asha, ravi});  // reads come back before the writes are sent
  runTask(s.fetchStaff());
  EXPECT_EQ(localRows(), (QStringList{"1:Asha", "-1:Meena"}));
  EXPECT_EQ(names(s), (QStringList{"Asha", "Meena"}));
  EXPECT_EQ(queue("pending_staff").size(), 1);

  backend().on("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 41}}));
  backend().on("DELETE", "/api/staff/8", ScriptedResponse::json(200, QJsonObject{}));
  flush();
  answerList({asha, QJsonObject{{"id", 41}, {"name", "Meena"}}});
  runTask(s.fetchStaff());
  EXPECT_EQ(localRows(), (QStringList{"1:Asha", "41:Meena"}));
  EXPECT_EQ(names(s), (QStringList{"Asha", "Meena"}));
}

TEST_F(StaffStoreTest, ALocalTableThatRefusesARowKeepsItsListAndQueuesNothing) {
  answerList({QJsonObject{{"id", 5}, {"name", "Zara"}}, QJsonObject{{"id", 2}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  {
    test::SideConnection side(dataPath("dolvane.db"));
    side.exec("CREATE TRIGGER refuse BEFORE INSERT ON staff WHEN NEW.name = 'Blocked' BEGIN "
              "SELECT RAISE(ABORT, 'disk full'); END");
  }
  // A mirror refresh that fails half-way leaves the old rows, and shows them.
  answerList({QJsonObject{{"id", 9}, {"name", "New"}}, QJsonObject{{"id", 10}, {"name", "Blocked"}}});
  runTask(s.fetchStaff());
  EXPECT_EQ(localRows(), (QStringList{"2:Asha", "5:Zara"}));
  EXPECT_EQ(names(s), (QStringList{"Asha", "Zara"}));

  // An offline addition that cannot be stored here is not queued either, so
  // trying again does not send the member twice.
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  EXPECT_EQ(runTask(s.createStaff(member("Blocked"))), QStringLiteral("An error occurred"));
  EXPECT_FALSE(prefs().contains("pending_staff"));
  EXPECT_EQ(localRows(), (QStringList{"2:Asha", "5:Zara"}));
}

TEST_F(StaffStoreTest, DeletionAnswersAndTheOfflineQueue) {
  answerList({QJsonObject{{"id", 7}, {"name", "Asha"}}, QJsonObject{{"id", 8}, {"name", "Ravi"}}});
  StaffNotifier& s = loaded();

  backend().once("DELETE", "/api/staff/7", ScriptedResponse::json(403, QJsonObject{{"error", "Not yours"}}));
  EXPECT_EQ(runTask(s.deleteStaff(7)), QStringLiteral("Not yours"));
  ScriptedResponse plain;
  plain.status = 500;
  plain.body = "oops";
  plain.contentType = "text/plain";
  backend().once("DELETE", "/api/staff/7", plain);
  EXPECT_EQ(runTask(s.deleteStaff(7)), QStringLiteral("Failed to delete staff"));
  EXPECT_EQ(localRows(), (QStringList{"7:Asha", "8:Ravi"}));

  // Without a connection: removed here, queued, and the list fetched again.
  backend().on("DELETE", "/api/staff/8", ScriptedResponse::dropped());
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  EXPECT_EQ(runTask(s.deleteStaff(8)), std::nullopt);
  EXPECT_EQ(queue("pending_staff_deletes"), QJsonArray{8});
  EXPECT_EQ(names(s), QStringList{"Asha"});

  backend().on("DELETE", "/api/staff/8", ScriptedResponse::json(200, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_staff_deletes")));
  EXPECT_EQ(backend().requestsTo("DELETE", "/api/staff/8").last().method, "DELETE");
  EXPECT_FALSE(prefs().contains("pending_staff_deletes"));
}

TEST_F(StaffStoreTest, TheDemoStoreListsItsMembersAndGivesAnAdditionTheNextId) {
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  DemoDatabase::initializeIfEmpty();  // as entering the demo does
  StaffNotifier& s = loaded();
  EXPECT_EQ(names(s), (QStringList{"Meera Nair", "Arjun Rao"}));
  EXPECT_EQ(s.state().value().at(0).salaryAmount, 1500.0);  // given as the text "1500"
  EXPECT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  EXPECT_TRUE(localRows().contains("3:Ravi"));
  EXPECT_EQ(backend().requestCount(), 0);
}

// A member added offline is ticked, marked and paid before the back end
// takes him: nothing goes out under his local id, and everything of his ends
// under the back end's id.
TEST_F(StaffStoreTest, AnOfflineMemberIsDeliveredFirstAndAllHisRowsTakeTheBackEndsId) {
  DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  Staff ravi = member("Ravi");
  ravi.id = "-1";
  runTask(payroll::markDay(-1, QDate(2025, 5, 6), "full_day", 0, 1));
  runTask(payroll::addAdjustment(-1, QDate(2025, 5, 1), payroll::kAddition, "Bonus", "500"));
  const PayrollMonth month = runTask(payroll::loadMonth(ravi, QDate(2025, 5, 1)));
  runTask(payroll::generateSlip(month.staff, QDate(2025, 5, 1), month.payslip, QDateTime(QDate(2025, 5, 31), QTime(9, 0))));

  // His marks wait for him while he is not delivered.
  backend().on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  backend().on("POST", "/api/payslips", ScriptedResponse::json(201, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_attendance")));
  runTask(sync().runStep(QStringLiteral("pending_salary_slips")));
  EXPECT_TRUE(backend().requestsTo("POST", "/api/attendance").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/payslips").isEmpty());

  backend().on("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 40}}));
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  backend().clearRequests();
  flush();
  const auto staffPosts = backend().requestsTo("POST", "/api/staff");
  ASSERT_EQ(staffPosts.size(), 1);
  EXPECT_FALSE(staffPosts[0].json().toObject().contains("local_id"));
  for (const auto& r : backend().requestsTo("POST", "/api/attendance"))
    EXPECT_EQ(r.json().toObject().value("staff_id"), QJsonValue(40));
  const auto slips = backend().requestsTo("POST", "/api/payslips");
  ASSERT_EQ(slips.size(), 1);
  EXPECT_EQ(slips[0].json().toObject().value("staff_id"), QJsonValue("40"));
  ASSERT_EQ(backend().requestsTo("POST", "/api/attendance").size(), 1);
  for (const char* key : {"pending_staff", "pending_attendance", "pending_salary_slips"})
    EXPECT_TRUE(queue(key).isEmpty()) << key;

  auto& db = DatabaseHelper::instance();
  EXPECT_TRUE(localRows().contains("40:Ravi"));
  EXPECT_FALSE(localRows().contains("-1:Ravi"));
  EXPECT_EQ(runTask(db.getAttendanceForStaff(40)).size(), 1);
  EXPECT_TRUE(runTask(db.getAttendanceForStaff(-1)).isEmpty());
  EXPECT_EQ(runTask(db.getPayrollAdjustments(40, "2025-05")).size(), 1);
  EXPECT_EQ(runTask(db.getSalarySlipsByMonth("2025-05")).value(0).value("staff_id").toLongLong(), 40);
}

TEST_F(StaffStoreTest, DeletingAMemberBeforeDeliverySendsNothingAndLeavesNothing) {
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  StaffNotifier& s = loaded();
  backend().on("GET", "/api/staff", ScriptedResponse::dropped());
  backend().on("POST", "/api/staff", ScriptedResponse::dropped());
  ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
  ASSERT_EQ(runTask(s.createStaff(member("Meena"))), std::nullopt);
  runTask(payroll::markDay(-1, QDate(2025, 5, 6), "full_day", 0, 0));
  runTask(payroll::markDay(-2, QDate(2025, 5, 6), "absent", 0, 0));

  backend().clearRequests();
  EXPECT_EQ(runTask(s.deleteStaff(-1)), std::nullopt);
  EXPECT_TRUE(backend().requestsTo("DELETE", "/api/staff/-1").isEmpty());
  EXPECT_FALSE(prefs().contains("pending_staff_deletes"));
  // His try reached the back end (its answer was lost): he waits, marked
  // removed, until the back end's list tells whether he is there.
  const QJsonArray staffQueue = queue("pending_staff");
  ASSERT_EQ(staffQueue.size(), 2);
  EXPECT_EQ(staffQueue[0].toObject().value("name"), QJsonValue("Ravi"));
  EXPECT_TRUE(staffQueue[0].toObject().value("removed").toBool());
  EXPECT_EQ(staffQueue[1].toObject().value("name"), QJsonValue("Meena"));
  const QJsonArray marks = queue("pending_attendance");
  ASSERT_EQ(marks.size(), 1);
  EXPECT_EQ(marks[0].toObject().value("staff_id"), QJsonValue(-2));
  EXPECT_FALSE(localRows().contains("-1:Ravi"));
  EXPECT_TRUE(runTask(DatabaseHelper::instance().getAttendanceForStaff(-1)).isEmpty());

  backend().on("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 41}}));
  answerList({QJsonObject{{"id", 1}, {"name", "Asha"}}});
  backend().clearRequests();
  flush();
  const auto posts = backend().requestsTo("POST", "/api/staff");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json().toObject().value("name"), QJsonValue("Meena"));
  EXPECT_TRUE(queue("pending_staff").isEmpty());
  EXPECT_FALSE(prefs().contains("pending_staff_deletes"));
}

}  // namespace
}  // namespace tallimor
