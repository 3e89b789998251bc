#pragma once

#include "core/utils/filled_text.h"
#include "core/utils/paise.h"
#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"
#include "features/wallet/models/wallet_model.h"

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
  // Credit bills of any day that `orders` lacks (kept by day, older than the
  // back end's answer): they are owed as much as the listed ones.
  QList<OrderModel> otherCreditBills;
  QList<CreditSettlementModel> creditBills;
  QList<CreditPaymentTransactionModel> repayments;
  // The refills taken at this till: money received outside the sales.
  QList<TakenRefill> refills;
  QList<DayExpense> expenses;
  // Ids of credit expenses settled during this run.
  QStringList settledCreditIds;
};

// Every amount is a whole number of cents; sums of them are taken in cents.
struct DayFigures {
  // The day's bills; with the credit payments received on the day, the
  // entries its money came from; of the day's bills, those still owed for.
  int ordersCount = 0;
  int billCount = 0;
  int creditPaymentsCount = 0;
  int refillsCount = 0;
  int pendingCount = 0;
  int customersCount = 0;
  double cashSales = 0;
  double digitalSales = 0;
  double cashExpenses = 0;
  double digitalExpenses = 0;
  // What the day's bills come to, credit ones included; the sales above are
  // the money received.
  double billed = 0;
  // Outstanding credit over all days.
  double creditAmount = 0;
  // The day's line sold in the largest quantity (ties by name), "-" when none.
  QString bestSeller = QStringLiteral("-");

  double todaysSales() const { return sum(cashSales, digitalSales); }
  double expensesTotal() const { return sum(cashExpenses, digitalExpenses); }
  double netCash() const { return sum(cashSales, -cashExpenses); }
  double netDigital() const { return sum(digitalSales, -digitalExpenses); }
  // What the drawer should hold: the float it opened with and the day's net cash.
  qint64 expectedCashCents(double openingCash) const { return paiseOf(openingCash) + paiseOf(netCash()); }
  double expectedCash(double openingCash) const { return expectedCashCents(openingCash) / 100.0; }
  // Counted less expected, exact to the cent.
  double cashDifference(double actualCash, double openingCash) const {
    return (paiseOf(actualCash) - expectedCashCents(openingCash)) / 100.0;
  }

 private:
  static double sum(double a, double b) { return (paiseOf(a) + paiseOf(b)) / 100.0; }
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

// "<title> (2 Bills)", or "(2 Bills, 1 Credit Payment)" when credit was paid
// back, "(2 Bills, 1 Wallet Refill)" when a wallet was refilled: the count
// says which entries the money came from. Kept as a pattern with the title's
// words in it, so the whole reads in the shown language.
FilledText dayEntriesText(const QString& title, int bills, int creditPayments, int refills = 0);

// Money on the day screen: the currency symbol and the amount, no separators;
// cents show when there are any ("₹-50", "₹500.50").
QString dayMoneyText(double amount);

}  // namespace tallimor
