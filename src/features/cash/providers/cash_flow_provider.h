#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tallimor {

// Money that came in ("income") or went out ("expense") on a date.
struct CashFlowEntry {
  QString id;
  QString type;
  QString category;
  double amount = 0;
  QString description;
  QDateTime date;

  // Throws std::runtime_error on a missing or mistyped key or an unreadable date.
  static CashFlowEntry fromMap(const QJsonObject& map);
};

// The entries kept under "cash_flow_entries", newest first. One unreadable
// entry leaves the list empty rather than showing part of the book.
class CashFlowNotifier : public StateNotifier<QList<CashFlowEntry>> {
 public:
  static inline const QString kKey = QStringLiteral("cash_flow_entries");
  CashFlowNotifier() { loadEntries(); }
  void loadEntries();
};

extern const Provider<CashFlowNotifier> cashFlowProvider;

}  // namespace tallimor
