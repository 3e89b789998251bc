#pragma once

#include "features/credits/models/credit_settlement_model.h"
#include "features/expenses/models/expense_model.h"
#include "features/orders/models/order_model.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// One line of the credit book: something still owed.
struct CreditBookRow {
  enum class Type { Order, CreditSettlement, Expense };
  Type type = Type::Order;
  std::optional<qint64> orderId;
  std::optional<qint64> creditSettlementId;
  std::optional<QString> expenseId;
  QString billNo;
  QString customerName;
  QString customerPhone;
  QString products;
  double totalAmount = 0;
  double settledAmount = 0;
  double amount = 0;  // still due
  QDateTime createdAt;
};

struct CreditBook {
  QList<CreditBookRow> rows;  // oldest first
  double earlierCredit = 0;
  double todaysCredit = 0;
  double settledAmount = 0;
};

// Joins credit bills, settlement records and credit expenses into what is
// still owed; `today` places each due amount in today's or earlier credit.
CreditBook buildCreditBook(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& settlements,
                           const QList<ExpenseModel>& expenses, const QStringList& settledExpenseIds, QDate today);

// The rows whose name, phone, bill number or products hold the trimmed search text.
QList<CreditBookRow> searchCreditBook(const QList<CreditBookRow>& rows, const QString& search);

// The value of the "PHONE:" tag, trimmed; empty when there is none.
QString phoneTagOf(const std::optional<QString>& instructions);

// Currency text and the amount rounded to a whole number, halves away from zero.
QString creditAmountText(const QString& currency, double amount);

}  // namespace tallimor
