#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QStringList>

namespace tallimor {

// Credit expenses paid back during this run. Held in memory only: a restart
// forgets them, and the expense shows as owed again.
class SettledCreditsNotifier : public StateNotifier<QStringList> {
 public:
  void settleCredit(const QString& expenseId) {
    if (state().contains(expenseId)) return;
    QStringList next = state();
    next.append(expenseId);
    setState(std::move(next));
  }
};

extern const Provider<SettledCreditsNotifier> settledCreditsProvider;

}  // namespace tallimor
