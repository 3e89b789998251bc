#pragma once

#include "features/orders/models/order_model.h"
#include "features/pos/models/credit_settlement_model.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallimor {

// One expense as the day figures read it.
struct DayExpense {
  QString id;
  double rate = 0;
  QString paymentMode = QStringLiteral("Cash");
  QDateTime createdAt;
};

// What the day figures are computed from. `orders` is null while the order
// list is loading or failed: the order-based figures are then 0.
struct DayInputs {
  const QList<OrderModel>* orders = nullptr;
  QList<CreditSettlementModel> creditBills;
  QList<CreditPaymentTransactionModel> repayments;
  QList<DayExpense> expenses;
  // Ids of credit expenses settled during this run.
  QStringList settledCreditIds;
};

struct DayFigures {
  int ordersCount = 0;
  int billCount = 0;
  int pendingCount = 0;
  int customersCount = 0;
  double cashSales = 0;
  double digitalSales = 0;
  double cashExpenses = 0;
  double digitalExpenses = 0;
  // Outstanding credit over all days.
  double creditAmount = 0;

  double todaysSales() const { return cashSales + digitalSales; }
  double expensesTotal() const { return cashExpenses + digitalExpenses; }
  double netCash() const { return cashSales - cashExpenses; }
  double netDigital() const { return digitalSales - digitalExpenses; }
  // What the drawer should hold; the opening cash is not part of it.
  double expectedCash() const { return netCash(); }
};

// A bill that brought money in (or is owed): not cancelled, deleted, returned
// or held, and an online bill only once it is completed.
bool isRealizedSale(const OrderModel& order);

// The advance of an "ADVANCE:" tag: the text after the first tag up to white
// space or "|". 0 when it is no finite number.
double advanceAmountOf(const QString& specialInstructions);

// True when `t` falls on `day` in local time.
bool isOnDay(const QDateTime& t, const QDate& day);

DayFigures computeDayFigures(const QDate& day, const DayInputs& in);

// Money on the day screen: the currency symbol and the amount rounded to a
// whole number, no separators ("₹-50").
QString dayMoneyText(double amount);
// The amount rounded to a whole number, half away from zero ("-0" never shows).
QString wholeAmountText(double amount);

}  // namespace tallimor
