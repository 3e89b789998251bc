#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>

namespace tallimor {

class PreferencesStore;

// The steps of start-up that can fail, as replaceable functions: the real ones
// by default, throwing ones in tests. Each may throw; start-up guards them.
struct StartupSteps {
  std::function<void()> installErrorView;
  std::function<void()> runSanitizer;
  std::function<void()> startReceiptCleanup;
  std::function<void()> setUpSqlite;
  std::function<QCoro::Task<void>()> initNotifications;
  std::function<void()> initSignInClient;
  std::function<std::shared_ptr<PreferencesStore>()> openPreferences;
  std::function<void(PreferencesStore&)> initCache;
  std::function<void(PreferencesStore&)> syncVault;

  static StartupSteps defaults();
  // These steps with every one that writes to the shared files replaced by
  // nothing, and the preferences opened for reading only.
  StartupSteps readOnly() const;
};

struct StartupOutcome {
  std::shared_ptr<PreferencesStore> preferences;  // null when the store could not be opened
};

// Runs every step up to (not including) showing the root, in order, each
// guarded so the program always reaches its first screen.
QCoro::Task<StartupOutcome> runStartup(QStringList args, StartupSteps steps);

}  // namespace tallimor
