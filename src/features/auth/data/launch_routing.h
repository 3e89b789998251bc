#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

class PreferencesStore;

// Where a user goes once the launch has nothing more to ask.
enum class LaunchRoute { Home, Onboarding, AuthSelection };

// The account rule: a shop is signed in when `shop_token` holds a text that
// is not empty; its set-up is done when `is_onboarding_complete` is true, and
// always in the demo.
LaunchRoute accountRoute(const PreferencesStore& prefs);

// What the splash screen does after its wait.
enum class LaunchDecision { GetStarted, Home, Onboarding, AuthSelection };

LaunchDecision toDecision(LaunchRoute route);

struct LaunchSteps {
  // Opens the preferences store; it may throw.
  std::function<std::shared_ptr<PreferencesStore>()> openStore;
  // The operating system's permission requests of a first launch.
  std::function<QCoro::Task<void>()> requestPermissions;
  int waitMs = 3000;
  // Asked after the wait: false ends the decision with nothing done.
  std::function<bool()> stillShown = [] { return true; };

  // The program's own: the process store, the notification and device
  // permission requests, three seconds.
  static LaunchSteps standard();
};

// The launch decision. A first launch asks for the permissions, waits, clears
// `is_first_launch` and answers GetStarted; a later one waits and answers the
// account's route. Any failure of the store logs a line and answers Home.
// Nothing when the screen went away during the wait.
QCoro::Task<std::optional<LaunchDecision>> decideLaunch(LaunchSteps steps);

}  // namespace tallimor
