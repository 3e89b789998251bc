/*
 * Drives runStartup with steps that mostly just append their name to a list, so order, skips and
 * recovery can be checked as plain text. A test takes the recording steps, swaps in a throwing one
 * where it needs a failure, runs the start through test::runTask, then checks the list, the
 * captured log and the preferences in the outcome. The last test runs the default steps on a real
 * file instead.
 */
#include "app/startup.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/utils/global_args.h"
#include "support/app_test.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <stdexcept>

namespace tallimor {
namespace {

class StartupTest : public test::AppTest {
 protected:
  // Steps that record the order they ran in and touch nothing real.
  StartupSteps recordingSteps() {
    StartupSteps s;
    s.installErrorView = [this] { ran << "errorView"; };
    s.runSanitizer = [this] { ran << "sanitizer"; };
    s.startReceiptCleanup = [this] { ran << "cleanup"; };
    s.setUpSqlite = [this] { ran << "sqlite"; };
    s.initNotifications = [this]() -> QCoro::Task<void> {
      ran << "notifications";
      co_return;
    };
    s.initSignInClient = [this] { ran << "signIn"; };
    // Unlike the other recorders this one does real work: the outcome carries the store, and the
    // cache and vault steps take a reference to it.
    s.openPreferences = [this] {
      ran << "prefs";
      return PreferencesStore::open(AppPaths::preferencesFilePath());
    };
    s.initCache = [this](PreferencesStore&) { ran << "cache"; };
    s.syncVault = [this](PreferencesStore&) { ran << "vault"; };
    return s;
  }
  // Filled by the steps through their captured this, so it keeps growing across several starts
  // within one test unless cleared.
  QStringList ran;
};

TEST_F(StartupTest, RunsEveryStepInOrderAndKeepsTheArguments) {
  auto outcome = test::runTask(runStartup({QStringLiteral("tallimor"), QStringLiteral("--kiosk")}, recordingSteps()));
  EXPECT_EQ(ran.join(','), QStringLiteral("errorView,sanitizer,cleanup,sqlite,notifications,signIn,prefs,cache,vault"));
  EXPECT_TRUE(outcome.preferences);
  EXPECT_EQ(globalAppArgs(), QStringList({QStringLiteral("tallimor"), QStringLiteral("--kiosk")}));
  EXPECT_FALSE(isDashboardProcess());
  EXPECT_EQ(PreferencesStore::instance(), outcome.preferences);
}

TEST_F(StartupTest, DashboardSkipsEveryStepThatWritesSharedFiles) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("t"));
  auto outcome = test::runTask(runStartup({QStringLiteral("tallimor"), QStringLiteral("--dashboard")}, recordingSteps()));
  // Cleared before the checks, because a failing ASSERT returns at once and would leave the
  // dashboard argument set for later tests.
  globalAppArgs().clear();
  // "prefs" is missing although the outcome has a store: the dashboard gets its read-only store
  // without calling openPreferences.
  EXPECT_EQ(ran.join(','), QStringLiteral("errorView,sqlite,notifications,signIn"));
  ASSERT_TRUE(outcome.preferences);
  EXPECT_FALSE(outcome.preferences->writable());
  EXPECT_EQ(outcome.preferences->getString(QStringLiteral("shop_token")), std::optional<QString>(QStringLiteral("t")));
}

TEST_F(StartupTest, GoesOnPastEachFailingStepWithItsLogLine) {
  struct Case {
    const char* step;
    std::function<void(StartupSteps&)> breakIt;
    const char* logLine;
  };
  const auto boom = [] { throw std::runtime_error("boom"); };
  const std::vector<Case> cases = {
      {"sanitizer", [&](StartupSteps& s) { s.runSanitizer = boom; }, "StartupSanitizer error: boom"},
      {"sqlite", [&](StartupSteps& s) { s.setUpSqlite = boom; }, "SQLite desktop setup failed: boom"},
      {"notifications",
       [](StartupSteps& s) {
         s.initNotifications = []() -> QCoro::Task<void> {
           throw std::runtime_error("boom");
           // Never reached, but it makes the lambda a coroutine, so the exception is kept in the
           // task and surfaces when awaited, not at the call.
           co_return;
         };
       },
       "Notification init failed: boom"},
      {"signIn", [&](StartupSteps& s) { s.initSignInClient = boom; }, "Account sign-in client init failed: boom"},
  };
  for (const auto& c : cases) {
    ran.clear();
    // Fresh steps for each case, so that only one step is broken at a time.
    StartupSteps steps = recordingSteps();
    c.breakIt(steps);
    test::LogCapture log;
    auto outcome = test::runTask(runStartup({}, steps));
    EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.step;
    EXPECT_TRUE(outcome.preferences) << c.step;
    // A broken step leaves no name. With the sanitizer broken, eight names remain and mid(6) gives
    // "cache,vault", which shows the start reached its end.
    EXPECT_EQ(ran.mid(ran.size() - 2).join(','), QStringLiteral("cache,vault")) << c.step;
  }
}

TEST_F(StartupTest, StoreThatOpensOnlyAfterTheEmergencyRepair) {
  StartupSteps steps = recordingSteps();
  int attempts = 0;
  steps.openPreferences = [&] {
    ran << "prefs";
    // Only the first attempt throws; the second opens the real store, so the start can go on to
    // the cache and the vault.
    if (++attempts == 1) throw PreferencesError("bad file");
    return PreferencesStore::open(AppPaths::preferencesFilePath());
  };
  test::LogCapture log;
  auto outcome = test::runTask(runStartup({}, steps));
  EXPECT_TRUE(log.contains(QStringLiteral("PreferencesStore load failed (bad file), executing emergency repair...")));
  // Once in its usual place and once more as the emergency repair between the two attempts.
  EXPECT_EQ(ran.count(QStringLiteral("sanitizer")), 2);
  EXPECT_TRUE(outcome.preferences);
  EXPECT_TRUE(ran.contains(QStringLiteral("vault")));
}

TEST_F(StartupTest, StoreThatCannotBeOpenedTwiceStillFinishesWithoutCacheAndVault) {
  StartupSteps steps = recordingSteps();
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit openPreferences.
  steps.openPreferences = [&]() -> std::shared_ptr<PreferencesStore> {
    ran << "prefs";
    throw PreferencesError("disk says no");
  };
  test::LogCapture log;
  auto outcome = test::runTask(runStartup({}, steps));
  EXPECT_FALSE(outcome.preferences);
  EXPECT_EQ(ran.count(QStringLiteral("prefs")), 2);  // never a third attempt
  EXPECT_FALSE(ran.contains(QStringLiteral("cache")));
  EXPECT_FALSE(ran.contains(QStringLiteral("vault")));
  EXPECT_TRUE(log.contains(QStringLiteral("Fatal preferences recovery error: disk says no")));
}

TEST_F(StartupTest, RealStepsOpenTheStoreFromTheSupportFolder) {
  writeBytes(AppPaths::preferencesFilePath(), R"({"app_language":"English"})");
  auto outcome = test::runTask(runStartup({}, StartupSteps::defaults()));
  ASSERT_TRUE(outcome.preferences);
  EXPECT_EQ(outcome.preferences->getString(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("English")));
}

}  // namespace
}  // namespace tallimor
