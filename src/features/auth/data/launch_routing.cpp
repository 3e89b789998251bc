/*
 * Decides which screen follows the splash screen, from the first-launch flag and the account keys
 * in the preferences store. The decision opens the store, asks for permissions on a first launch,
 * waits, checks that the screen is still there and only then answers. The steps are passed in as
 * functions, so the sequence does not depend on where they come from.
 */
#include "features/auth/data/launch_routing.h"

#include "core/platform/notification_service.h"
#include "core/platform/permission_requests.h"
#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>

namespace tallimor {

namespace {
const QString kFirstLaunch = QStringLiteral("is_first_launch");
const QString kToken = QStringLiteral("shop_token");
const QString kOnboarded = QStringLiteral("is_onboarding_complete");
const QString kDemoMode = QStringLiteral("is_demo_mode");

QCoro::Task<void> standardPermissions() {
  co_await NotificationService::instance().requestPermissions();
  co_await PermissionRequests::request(PermissionRequests::kLaunchPermissions);
}

QCoro::Task<void> wait(int ms) {
  // Awaiting the timer suspends only this coroutine; the event loop keeps running and the splash
  // screen stays responsive.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}
}  // namespace

LaunchRoute accountRoute(const PreferencesStore& prefs) {
  // The token is checked first, so a demo flag left on without a token still leads to the account
  // selection.
  if (prefs.getString(kToken).value_or(QString()).isEmpty()) return LaunchRoute::AuthSelection;
  // The demo's shop is set up already; its form has nothing to send.
  if (prefs.getBool(kDemoMode, false)) return LaunchRoute::Home;
  return prefs.getBool(kOnboarded, false) ? LaunchRoute::Home : LaunchRoute::Onboarding;
}

// GetStarted has no matching route: decideLaunch answers it itself on a first launch.
LaunchDecision toDecision(LaunchRoute route) {
  switch (route) {
    case LaunchRoute::Home: return LaunchDecision::Home;
    case LaunchRoute::Onboarding: return LaunchDecision::Onboarding;
    case LaunchRoute::AuthSelection: break;
  }
  return LaunchDecision::AuthSelection;
}

LaunchSteps LaunchSteps::standard() {
  LaunchSteps s;
  s.openStore = [] { return PreferencesStore::instance(); };
  s.requestPermissions = standardPermissions;
  return s;
}

QCoro::Task<std::optional<LaunchDecision>> decideLaunch(LaunchSteps steps) {
  std::shared_ptr<PreferencesStore> prefs;
  bool first = false;
  try {
    prefs = steps.openStore();
    if (!prefs) throw PreferencesError("no preferences store");
    first = prefs->getBool(kFirstLaunch, true);
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "SplashScreen: Error during launch check (" << e.what() << "), navigating safely...";
    co_return LaunchDecision::Home;
  }
  if (first && steps.requestPermissions) {
    // Has its own handler so that a failed permission request is only logged and the launch goes
    // on.
    try {
      co_await steps.requestPermissions();
    } catch (const std::exception& e) {
      TWARN(lcStartup) << "Failed to request permissions: " << e.what();
    }
  }
  co_await wait(steps.waitMs);
  if (!steps.stillShown()) co_return std::nullopt;
  try {
    if (first) {
      // Cleared only after the wait, so a splash screen closed early leaves the next start a first
      // launch again.
      if (!prefs->setBool(kFirstLaunch, false)) throw PreferencesError(prefs->lastError().toStdString());
      co_return LaunchDecision::GetStarted;
    }
    co_return toDecision(accountRoute(*prefs));
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "SplashScreen: Error during launch check (" << e.what() << "), navigating safely...";
  }
  co_return LaunchDecision::Home;
}

}  // namespace tallimor
