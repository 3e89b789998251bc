/*
 * Keeps the ids of paid-back expenses both in the preferences store and in the notifier's state,
 * reading them once at construction and storing each new id before showing it.
 */
#include "features/credits/providers/settled_credits_provider.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

namespace tallimor {

SettledCreditsNotifier::SettledCreditsNotifier()
    : StateNotifier(PreferencesStore::instance()->getStringList(kKey).value_or(QStringList())) {}

bool SettledCreditsNotifier::settleCredit(const QString& expenseId) {
  // An id already listed counts as success and is neither stored nor announced again.
  if (state().contains(expenseId)) return true;
  QStringList next = state();
  next.append(expenseId);
  auto prefs = PreferencesStore::instance();
  if (!prefs->setStringList(kKey, next)) {
    TWARN(lcStorage) << "Could not store the paid expense " << expenseId << ": " << prefs->lastError();
    return false;
  }
  setState(std::move(next));
  return true;
}

const Provider<SettledCreditsNotifier> settledCreditsProvider{
    QStringLiteral("settledCreditsProvider"), [](ProviderContainer&) { return std::make_shared<SettledCreditsNotifier>(); }};

}  // namespace tallimor
