/*
 * Runs the launch decision against the test's own preferences and checks which screen it picks.
 * Each test builds a set of steps, replaces at most one of them, and runs the coroutine to its
 * end. The table test covers the choice by stored values; the others cover a store that fails to
 * open, a permission request that throws, and a screen that has gone. What the launch writes back
 * to the preferences is checked too.
 */
#include "features/auth/data/launch_routing.h"

#include "core/platform/preferences_store.h"
#include "support/app_test.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonObject>

namespace tallimor {
namespace {

class LaunchRoutingTest : public test::AppTest {
 protected:
  // Steps over the test's store with no wait; counts permission requests.
  LaunchSteps steps() {
    LaunchSteps s;
    s.openStore = [] { return PreferencesStore::instance(); };
    s.requestPermissions = [this]() -> QCoro::Task<void> {
      ++permissionRequests;
      co_return;
    };
    s.waitMs = 0;
    return s;
  }
  // Clears first so that no key of an earlier row survives. A failed write ends only this helper,
  // not the test that called it.
  void seed(const QJsonObject& values) {
    prefs().clear();
    ASSERT_TRUE(prefs().setMany(values));
  }
  int permissionRequests = 0;
};

TEST_F(LaunchRoutingTest, LaunchRouteTable) {
  struct Case {
    const char* name;
    QJsonObject prefs;
    LaunchDecision decision;
  };
  const QJsonValue absent;
  // A first launch wins over a stored token; after that a missing, empty or non-text token leads
  // to sign-in, and only then do the set-up and demo flags count.
  const Case cases[] = {
      {"first launch", QJsonObject{}, LaunchDecision::GetStarted},
      {"first launch with a token", QJsonObject{{"shop_token", "t"}}, LaunchDecision::GetStarted},
      {"token absent", QJsonObject{{"is_first_launch", false}}, LaunchDecision::AuthSelection},
      {"token empty", QJsonObject{{"is_first_launch", false}, {"shop_token", ""}}, LaunchDecision::AuthSelection},
      {"token empty, set up", QJsonObject{{"is_first_launch", false}, {"shop_token", ""}, {"is_onboarding_complete", true}},
       LaunchDecision::AuthSelection},
      {"token set, set-up absent", QJsonObject{{"is_first_launch", false}, {"shop_token", "t"}},
       LaunchDecision::Onboarding},
      {"token set, set-up false",
       QJsonObject{{"is_first_launch", false}, {"shop_token", "t"}, {"is_onboarding_complete", false}},
       LaunchDecision::Onboarding},
      {"token set, set-up true",
       QJsonObject{{"is_first_launch", false}, {"shop_token", "t"}, {"is_onboarding_complete", true}},
       LaunchDecision::Home},
      {"token not a text", QJsonObject{{"is_first_launch", false}, {"shop_token", 5}}, LaunchDecision::AuthSelection},
      // The demo has nothing to set up: its form would send the demo token to the real back end.
      {"demo, set-up absent", QJsonObject{{"is_first_launch", false}, {"shop_token", "sample_jwt"}, {"is_demo_mode", true}},
       LaunchDecision::Home},
      {"demo mode without a token", QJsonObject{{"is_first_launch", false}, {"is_demo_mode", true}},
       LaunchDecision::AuthSelection},
  };
  for (const Case& c : cases) {
    seed(c.prefs);
    // The counter belongs to the fixture and outlives a row: without the reset the second
    // first-launch row would see 2 instead of 1.
    permissionRequests = 0;
    const auto decision = test::runTask(decideLaunch(steps()));
    ASSERT_TRUE(decision) << c.name;
    EXPECT_EQ(*decision, c.decision) << c.name;
    const bool first = c.decision == LaunchDecision::GetStarted;
    EXPECT_EQ(permissionRequests, first ? 1 : 0) << c.name;
    // Once "Get Started" shows, the next launch is a normal one.
    EXPECT_EQ(prefs().getBool(QStringLiteral("is_first_launch")), std::optional<bool>(false)) << c.name;
  }
}

TEST_F(LaunchRoutingTest, AStoreThatThrowsOpensHomeAfterALogLine) {
  test::LogCapture log;
  LaunchSteps s = steps();
  // The return type is spelled out because a body that only throws would be deduced as void.
  s.openStore = []() -> std::shared_ptr<PreferencesStore> { throw PreferencesError("disk on fire"); };
  EXPECT_EQ(test::runTask(decideLaunch(s)), std::optional(LaunchDecision::Home));
  EXPECT_TRUE(log.contains(QStringLiteral("SplashScreen: Error during launch check (disk on fire), navigating safely...")));
}

TEST_F(LaunchRoutingTest, FailedPermissionRequestsDoNotStopTheLaunch) {
  test::LogCapture log;
  LaunchSteps s = steps();
  s.requestPermissions = []() -> QCoro::Task<void> {
    throw std::runtime_error("denied");
    // Never reached, but it makes the lambda a coroutine, so the exception travels in the task and
    // surfaces when awaited.
    co_return;
  };
  EXPECT_EQ(test::runTask(decideLaunch(s)), std::optional(LaunchDecision::GetStarted));
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to request permissions: denied")));
}

TEST_F(LaunchRoutingTest, AScreenGoneDuringTheWaitDecidesNothing) {
  LaunchSteps s = steps();
  s.stillShown = [] { return false; };
  EXPECT_EQ(test::runTask(decideLaunch(s)), std::nullopt);
  // The flag stays unwritten, so the next launch still counts as the first.
  EXPECT_FALSE(prefs().contains(QStringLiteral("is_first_launch")));
}

}  // namespace
}  // namespace tallimor
