#pragma once

#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

struct CartItem;

class ProviderContainer;

// Every receipt (printed, previewed, shared) writes amounts, names and the
// customer's data through these, so the copies never disagree.

// An amount without a currency symbol, to the paisa, rounded as paiseOf
// counts it (180.585 → "180.59", halves away from zero). Without decimals only a whole amount
// drops its ".00" (1392.40 stays, 1392.00 reads 1392); zero is "0.00" or "0".
QString formatPrice(double amount, bool showDecimal);
// The same rounding at 0 to 6 decimals ("2.5" → "3" at none).
QString formatFixed(double amount, int decimals);

// A stored line name made printable: trimmed, escaped "\n" as a blank, a
// trailing "()" dropped.
QString cleanItemName(const std::optional<QString>& value);

// The name as a receipt line shows it; a balance receipt marks it "(Balance)".
QString formatReceiptItemName(const QString& name, bool isBalanceReceipt);

// Whether the line's price already holds its tax; the notes' tags override
// the line's own flag, "[inclusive:true]" first.
bool isItemInclusive(const CartItem& line);

// The customer's phone for a bill: the given one, the bill's tags, the stored
// order, then the first bill of a balance receipt. None when nothing gives one.
std::optional<QString> resolveReceiptCustomerPhone(const QString& billNumber, const QList<OrderModel>& orders,
                                                   const std::optional<QString>& phone,
                                                   const std::optional<QString>& tags);

// When the advance of a balance receipt was paid: the tags' "ORIG_DATE:",
// else the creation of the first bill. Local time; none when unknown.
std::optional<QDateTime> resolveReceiptAdvanceDate(const QString& billNumber, const QList<OrderModel>& orders,
                                                   const std::optional<QString>& tags);

// What a customer owes on credit, as the receipt prints it.
struct CustomerCreditSummary {
  double previousCreditDue = 0;
  std::optional<QDateTime> previousCreditDate;
  double currentCredit = 0;
  bool isCurrentCredit = false;

  double totalCreditDue() const { return previousCreditDue + currentCredit; }
  bool hasPreviousCredit() const { return previousCreditDue > 0.01; }
  QString previousCreditDateStr() const;
  // The day the receipt is printed, whenever the bill was made.
  static QString currentCreditDateStr(const QDateTime& now);
  static QString currentCreditDateStr();
};

// Sums the customer's open credit on other bills: open settlements by their
// remainder, credit orders without a settlement by their total. The customer
// is found by phone digits, else by name; walk-ins own nothing.
CustomerCreditSummary getCustomerCreditSummary(const std::optional<QString>& customerName, const QString& billNumber,
                                               const QString& paymentMode, const std::optional<QString>& customerPhone,
                                               double grandTotal, const QList<OrderModel>& allOrders,
                                               const QList<CreditSettlementModel>& creditSettlements);

// The same over the lists the order store and the credit records hold now
// (an empty list for one not loaded).
CustomerCreditSummary getCustomerCreditSummary(const std::optional<QString>& customerName, const QString& billNumber,
                                               const QString& paymentMode, const std::optional<QString>& customerPhone,
                                               ProviderContainer& ref, double grandTotal);

}  // namespace tallimor
