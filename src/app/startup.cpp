#include "app/startup.h"

#include "core/database/database_helper.h"
#include "core/platform/account_sign_in_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/platform/notification_service.h"
#include "core/services/offline_vault_service.h"
#include "core/services/startup_sanitizer.h"
#include "core/utils/global_args.h"
#include "core/utils/image_cleanup_util.h"
#include "core/utils/logging.h"

#include <QSqlDatabase>
#include <stdexcept>

namespace tallimor {
namespace {

// The driver is found, not loaded: its plugin and the SQLite library are
// loaded by the first database opened, which on most starts comes after the
// first window.
void setUpSqliteDriver() {
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
    throw std::runtime_error("the QSQLITE driver is not available");
}

}  // namespace

StartupSteps StartupSteps::defaults() {
  StartupSteps s;
  s.installErrorView = [] {};
  s.runSanitizer = [] { StartupSanitizer::run(); };
  s.startReceiptCleanup = [] { ImageCleanupUtil::cleanupOldReceipts(); };
  s.setUpSqlite = [] { setUpSqliteDriver(); };
  s.initNotifications = []() -> QCoro::Task<void> { co_await NotificationService::instance().init(); };
  s.initSignInClient = [] { AccountSignInClient::instance().init(); };
  s.openPreferences = [] { return PreferencesStore::open(AppPaths::preferencesFilePath()); };
  s.initCache = [](PreferencesStore& p) { AppCacheService::init(p); };
  s.syncVault = [](PreferencesStore& p) { OfflineVaultService::syncWithPreferences(p); };
  return s;
}

StartupSteps StartupSteps::readOnly() const {
  StartupSteps s = *this;
  s.runSanitizer = [] {};
  s.startReceiptCleanup = [] {};
  s.openPreferences = [] { return PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()); };
  s.initCache = [](PreferencesStore&) {};
  s.syncVault = [](PreferencesStore&) {};
  return s;
}

QCoro::Task<StartupOutcome> runStartup(QStringList args, StartupSteps steps) {
  // 1. The arguments, before anything can read them.
  globalAppArgs() = args;
  // The live dashboard runs beside the main process over the same files: it
  // repairs, moves and rewrites nothing, or it would undo the other's writes.
  if (isDashboardProcess()) steps = steps.readOnly();

  // 2. The toolkit is up: the caller made the application object.
  // 3. A screen that throws while being built shows the error card instead.
  if (steps.installErrorView) steps.installErrorView();

  // 4. Repair what a power cut may have left before anything opens it.
  try {
    steps.runSanitizer();
  } catch (...) {
    TLOG(lcStartup) << "StartupSanitizer error: " << describeException(std::current_exception());
  }

  // 5. Not guarded here: the clean-up reports its own failures.
  steps.startReceiptCleanup();

  // 6.
  try {
    steps.setUpSqlite();
  } catch (...) {
    TLOG(lcStartup) << "SQLite desktop setup failed: " << describeException(std::current_exception());
  }

  // 7.
  std::exception_ptr failure;
  try {
    co_await steps.initNotifications();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) TLOG(lcStartup) << "Notification init failed: " << describeException(failure);

  // 8.
  try {
    steps.initSignInClient();
  } catch (...) {
    TLOG(lcStartup) << "Account sign-in client init failed: " << describeException(std::current_exception());
  }

  // 9. Open the store; one emergency repair, never a third attempt.
  StartupOutcome outcome;
  try {
    outcome.preferences = steps.openPreferences();
  } catch (...) {
    TLOG(lcStartup) << "PreferencesStore load failed (" << describeException(std::current_exception())
                    << "), executing emergency repair...";
    try {
      steps.runSanitizer();
      outcome.preferences = steps.openPreferences();
    } catch (...) {
      TLOG(lcStartup) << "Fatal preferences recovery error: " << describeException(std::current_exception());
      outcome.preferences.reset();
    }
  }

  // 10. Both services log their own failures; the guard only keeps a stray
  // exception from stopping start-up.
  if (outcome.preferences) {
    PreferencesStore::setInstance(outcome.preferences);
    DatabaseHelper::instance().provide(outcome.preferences, NotificationService::instance());
    try {
      steps.initCache(*outcome.preferences);
    } catch (...) {
      TLOG(lcStartup) << "AppCacheService init failed: " << describeException(std::current_exception());
    }
    try {
      steps.syncVault(*outcome.preferences);
    } catch (...) {
      TLOG(lcStartup) << "OfflineVault: Error syncing with preferences: " << describeException(std::current_exception());
    }
  }
  co_return outcome;
}

}  // namespace tallimor
