#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/pos/models/expense_model.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <memory>

namespace tallimor {

class ApiClient;
class ProviderContainer;

// The shop's expenses: the back end's list, a copy of it for use without a
// connection, and the queue of expenses the synchroniser still has to deliver.
class ExpensesNotifier : public StateNotifier<QList<ExpenseModel>> {
 public:
  static inline const QString kPath = QStringLiteral("/api/expenses");
  static inline const QString kCacheKey = QStringLiteral("cache_expenses");
  static inline const QString kPendingKey = QStringLiteral("pending_expenses");

  // Starts loading at once.
  ExpensesNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref);

  QCoro::Task<void> loadExpenses();
  QCoro::Task<void> addExpense(ExpenseModel expense);
  QCoro::Task<void> updateExpense(ExpenseModel expense);
  QCoro::Task<void> deleteExpense(QString id);

  static QList<ExpenseModel> parseExpenses(const QJsonArray& list) { return ExpenseModel::parseList(list); }

 private:
  std::shared_ptr<ApiClient> api_;
  ProviderContainer& ref_;
};

extern const Provider<ExpensesNotifier> expensesProvider;

}  // namespace tallimor
