/*
 * Drives SyncService with a hand-built SyncTable, so the tests see only how steps are chosen and
 * ordered. Each made-up step appends its name to a shared list, which the tests compare with the
 * expected run and clear between passes.
 */
#include "core/network/sync_service.h"
#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QStringList>
#include <memory>

namespace tallimor {
namespace {

// The synchroniser with made-up steps: it runs what it is given and nothing
// of its own choosing.
class SyncStepsTest : public test::AppTest {
 protected:
  SyncStep step(const QString& name, bool work = true) {
    return {name, [work] { return work; }, [this, name](SyncService&) -> QCoro::Task<void> {
              ran << name;
              co_return;
            }};
  }
  QStringList ran;
  ProviderContainer ref;
};

TEST_F(SyncStepsTest, RunsTheGivenStepsInTheirOrderAndSkipsThoseWithoutWork) {
  SyncTable table;
  table.everyPeriod = {step(QStringLiteral("period"))};
  table.flush = {step(QStringLiteral("c")), step(QStringLiteral("idle"), false), step(QStringLiteral("a"))};
  SyncService sync(ref, table);

  test::runTask(sync.syncAllOfflineData());
  EXPECT_EQ(ran, QStringList({QStringLiteral("c"), QStringLiteral("a")}));

  ran.clear();
  sync.startBackgroundSync();
  // Stopping straight after the start still leaves one run of the period step, and no flush step.
  sync.stopBackgroundSync();
  EXPECT_EQ(ran, QStringList({QStringLiteral("period")}));

  ran.clear();
  // A step is found by name in either list; "idle" has no work and "unknown" matches nothing, so
  // neither adds a name.
  for (const char* name : {"a", "idle", "unknown", "period"}) test::runTask(sync.runStep(QString::fromLatin1(name)));
  EXPECT_EQ(ran, QStringList({QStringLiteral("a"), QStringLiteral("period")}));
}

TEST_F(SyncStepsTest, AStepThatEndsAfterItsServiceWentEndsTheFlush) {
  // Declared before the table because the "drop" step captures it by reference and it is filled in
  // only later.
  std::shared_ptr<SyncService> sync;
  SyncTable table;
  table.flush = {step(QStringLiteral("first")),
                 {QStringLiteral("drop"), {}, [&sync](SyncService&) -> QCoro::Task<void> {
                    // Drops the test's only reference while the flush is still running, so "after"
                    // must not start.
                    sync.reset();
                    co_return;
                  }},
                 step(QStringLiteral("after"))};
  sync = std::make_shared<SyncService>(ref, table);
  test::runTask(sync->syncAllOfflineData());
  EXPECT_EQ(sync, nullptr);
  EXPECT_EQ(ran, QStringList({QStringLiteral("first")}));
}

}  // namespace
}  // namespace tallimor
