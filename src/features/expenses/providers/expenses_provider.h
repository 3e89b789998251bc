#pragma once

#include "core/network/api_types.h"
#include "core/network/delivery_answer.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/expenses/models/expense_model.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>

namespace tallimor {

class ApiClient;
class ProviderContainer;
class SignalOrGoneWake;

// The shop's expenses: the back end's list, a copy of it for use without a
// connection, and what this till changed that the back end has not taken yet.
// Adds wait in "pending_expenses" (the write form, POSTed); edits and deletes
// of expenses the back end holds wait in "pending_expense_changes", one entry
// per expense holding its latest change. Both are laid over every load, so no
// load or restart shows an expense as it was before a change made here.
class ExpensesNotifier : public StateNotifier<QList<ExpenseModel>> {
 public:
  static inline const QString kPath = QStringLiteral("/api/expenses");
  static inline const QString kCacheKey = QStringLiteral("cache_expenses");
  static inline const QString kPendingKey = QStringLiteral("pending_expenses");
  static inline const QString kChangesKey = QStringLiteral("pending_expense_changes");
  // Set on a queued add none of whose posts can have reached the back end.
  // Any other queued add may be there already, its answer lost: it is looked
  // up before it is posted again, and an edit of it also waits as a change.
  static inline const QString kNeverSentField = QStringLiteral("never_sent");

  // Starts loading at once.
  ExpensesNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref);

  QCoro::Task<void> loadExpenses();
  QCoro::Task<DeliveryAnswer> addExpense(ExpenseModel expense);
  // Shown and cached at once. Only the fields changed from the expense as
  // shown go, laid over the back end's copy read just before the PUT, so
  // another till's change to the rest stands; nothing goes when nothing
  // changed. One request per expense is in flight; an edit made meanwhile,
  // or one whose read or send failed, waits in "pending_expense_changes"
  // with only its fields (merged with an earlier one) and goes once it ends.
  QCoro::Task<DeliveryAnswer> updateExpense(ExpenseModel expense);
  QCoro::Task<DeliveryAnswer> deleteExpense(QString id);

  static QList<ExpenseModel> parseExpenses(const QJsonArray& list) { return ExpenseModel::parseList(list); }
  // `list` with this till's undelivered adds, edits and deletes laid over it.
  static QList<ExpenseModel> withLocalChanges(QList<ExpenseModel> list);

 private:
  QCoro::Task<DeliveryAnswer> sendUpdate(QString id, QJsonObject changes);
  void showLocally(const std::function<void(QList<ExpenseModel>&)>& change);

  std::shared_ptr<ApiClient> api_;
  ProviderContainer& ref_;
  QSet<QString> sending_;        // expenses with a request in flight
  SignalOrGoneWake* sendEnded_;  // told whenever one of those requests ends
};

// Delivers both queues, adds first. An add that may have reached the back end
// is looked for in the back end's list before it is posted again (a back end
// need not honour the Idempotency-Key). A refusal for good leaves its queue
// for the "Not delivered" list; anything else stays for the next pass.
namespace expense_delivery {
using Send = std::function<QCoro::Task<ApiResponse>(ApiRequest)>;
QCoro::Task<void> deliver(Send send);
// True while the add of this expense is being posted.
bool isPosting(const QString& id);
}  // namespace expense_delivery

extern const Provider<ExpensesNotifier> expensesProvider;

}  // namespace tallimor
