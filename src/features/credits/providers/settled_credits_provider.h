#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QStringList>

namespace tallimor {

// Credit expenses the shop has paid back. The back end does not keep this,
// so the ids are stored on this device ("settled_credit_expenses", the shop's
// data: cleared at logout like the rest of it) and read back at start.
class SettledCreditsNotifier : public StateNotifier<QStringList> {
 public:
  static inline const QString kKey = QStringLiteral("settled_credit_expenses");

  SettledCreditsNotifier();
  // False when it could not be stored; it is then not shown as paid either.
  bool settleCredit(const QString& expenseId);
};

extern const Provider<SettledCreditsNotifier> settledCreditsProvider;

}  // namespace tallimor
