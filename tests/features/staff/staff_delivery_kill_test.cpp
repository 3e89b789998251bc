// A till killed at any moment while it adds members without a connection,
// marks their days and delivers them, the back end storing each member before
// its first answer is lost: after a restart every member whose addition
// returned is one member on the back end, and he and his marks are here under
// its id; no mark ever goes out under a local id.
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/staff/providers/payroll_month.h"
#include "features/staff/providers/staff_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QSet>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kStaffKillChildVar = "TALLIMOR_STAFF_KILL_CHILD";
const QDate kMarkedDay(2025, 5, 6);

QString memberName(int n) { return QStringLiteral("M%1").arg(n); }

// A till of the test's folders whose synchroniser runs only when told.
std::unique_ptr<ProviderContainer> tillProviders() {
  auto ref = std::make_unique<ProviderContainer>();
  auto resolver = std::make_shared<test::ScriptedHostResolver>();
  resolver->fail(600000);
  ref->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
  ref->read(apiClientProvider).setTimeouts(5000, 2000);
  DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  return ref;
}

void deliverStaffAndMarks(SyncService& sync) {
  test::runTask(sync.runStep(QStringLiteral("pending_staff")));
  test::runTask(sync.runStep(QStringLiteral("pending_attendance")));
}

// The child's side: delivers what an earlier run left, then adds a member,
// marks his day (printing his number once both returned) and delivers, until
// it is killed.
TEST(StaffDeliveryKillChild, AddsMarksAndDeliversUntilKilled) {
  const auto first = test::killChildStart(kStaffKillChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  QLoggingCategory::setFilterRules(QStringLiteral("tallimor.*=false"));
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  const auto ref = tillProviders();
  SyncService& sync = ref->read(syncServiceProvider);
  deliverStaffAndMarks(sync);
  StaffNotifier& staff = ref->read(staffProvider);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int n = *first; std::chrono::steady_clock::now() < deadline; ++n) {
    Staff m;
    m.id = QStringLiteral("0");
    m.name = memberName(n);
    m.salaryAmount = 12000;
    if (test::runTask(staff.createStaff(m))) _exit(3);
    // Every first answer is lost: he waits here under a local id, unless a
    // list read found him on the back end already and gave him its id.
    std::optional<qint64> id;
    for (const QVariantMap& row : test::runTask(DatabaseHelper::instance().getStaffList()))
      if (row.value("name").toString() == m.name) id = std::min(id.value_or(row.value("id").toLongLong()), row.value("id").toLongLong());
    if (!id) _exit(4);
    test::runTask(payroll::markDay(*id, kMarkedDay, QStringLiteral("full_day"), 0, 0));
    test::reportStep(n);
    deliverStaffAndMarks(sync);
  }
  _exit(0);
}

// Members by Idempotency-Key (a request without one is always a new member).
// The first try of a key is stored and its answer lost; later tries answer
// late, so that a kill often lands between the back end's store and the
// till's record of it.
class StaffBackEnd {
 public:
  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/staff") return test::ScriptedResponse::json(members);
    if (r.method == "POST" && r.path == "/api/attendance") {
      const QJsonObject mark = r.json().toObject();
      if (mark.value("staff_id").toDouble() <= 0) ++marksUnderLocalIds;
      marks.insert(qint64(mark.value("staff_id").toDouble()));
      return test::ScriptedResponse::json(201, QJsonObject{});
    }
    // It keeps no marks to list: a look-up finds none there.
    if (r.method == "GET" && r.path == "/api/attendance") return test::ScriptedResponse::json(QJsonArray{});
    if (r.method != "POST" || r.path != "/api/staff") return test::ScriptedResponse::json(QJsonObject{});
    const QByteArray key = r.header("Idempotency-Key");
    const QString name = r.json().toObject().value("name").toString();
    if (key.isEmpty() || !byKey.contains(key)) {
      const qint64 id = nextId++;
      if (!key.isEmpty()) byKey.insert(key, id);
      ++created[name];
      idOf[name] = id;
      members.append(QJsonObject{{"id", id}, {"name", name}});
      return test::ScriptedResponse::dropped();
    }
    test::ScriptedResponse ok =
        test::ScriptedResponse::json(201, QJsonObject{{"id", byKey.value(key)}, {"name", name}});
    ok.delayMs = 20;
    return ok;
  }

  QHash<QByteArray, qint64> byKey;
  QHash<QString, int> created;
  QHash<QString, qint64> idOf;
  QJsonArray members;
  QSet<qint64> marks;
  int marksUnderLocalIds = 0;
  qint64 nextId = 100;
};

class StaffDeliveryKillTest : public test::AppTest {};

TEST_F(StaffDeliveryKillTest, KilledTillDeliversEveryReturnedMemberOnceUnderTheBackEndsId) {
  test::FakeBackend backend;
  StaffBackEnd fake;
  backend.setFallback([&](const test::RecordedRequest& r) { return fake.answer(r); });

  test::KillHarness kills("StaffDeliveryKillChild.*", kStaffKillChildVar, dataDir(), backend);
  QSet<int> confirmed;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    DatabaseHelper::resetForTests();  // the child owns the files while it runs
    ASSERT_TRUE(kills.run({.first = round * 1000, .atLeast = 1, .pauseBelowMs = 120})) << "round " << round;
    for (int n : kills.reported()) confirmed.insert(n);
    for (auto it = fake.created.cbegin(); it != fake.created.cend(); ++it)
      ASSERT_EQ(it.value(), 1) << "round " << round << ": added twice: " << it.key().toStdString();
  }

  // The last start-up sends what waits until nothing does.
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  DatabaseHelper::resetForTests();
  qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
  {
    const auto ref = tillProviders();
    SyncService& sync = ref->read(syncServiceProvider);
    for (int pass = 0; pass < 5; ++pass) deliverStaffAndMarks(sync);
  }
  auto prefs = PreferencesStore::instance();
  for (const char* key : {"pending_staff", "pending_attendance"})
    EXPECT_EQ(prefs->getString(QString::fromLatin1(key), QStringLiteral("[]")), "[]") << key;

  QHash<QString, qint64> localIdOf;
  for (const QVariantMap& row : test::runTask(DatabaseHelper::instance().getStaffList()))
    localIdOf.insert(row.value("name").toString(), row.value("id").toLongLong());
  EXPECT_EQ(fake.marksUnderLocalIds, 0);
  // A mark this till shows, even one whose save a kill cut short, is one the
  // back end was given.
  for (auto it = localIdOf.cbegin(); it != localIdOf.cend(); ++it)
    if (!test::runTask(DatabaseHelper::instance().getAttendanceForStaff(it.value())).isEmpty())
      EXPECT_TRUE(fake.marks.contains(it.value())) << it.key().toStdString() << "'s mark shows here only";
  for (auto it = fake.created.cbegin(); it != fake.created.cend(); ++it)
    EXPECT_EQ(it.value(), 1) << "added twice: " << it.key().toStdString();
  ASSERT_FALSE(confirmed.isEmpty());
  for (int n : std::as_const(confirmed)) {
    const QString name = memberName(n);
    ASSERT_EQ(fake.created.value(name), 1) << name.toStdString() << " is not on the back end";
    const qint64 id = fake.idOf.value(name);
    EXPECT_EQ(localIdOf.value(name), id) << name.toStdString();
    const QList<QVariantMap> marks = test::runTask(DatabaseHelper::instance().getAttendanceForStaff(id));
    ASSERT_EQ(marks.size(), 1) << name.toStdString();
    EXPECT_EQ(marks[0].value("date").toString(), kMarkedDay.toString(Qt::ISODate)) << name.toStdString();
    EXPECT_TRUE(fake.marks.contains(id)) << name.toStdString() << "'s mark was not delivered";
  }
}

}  // namespace
}  // namespace tallimor
