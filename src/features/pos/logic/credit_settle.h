#pragma once

#include "features/pos/logic/credit_book.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tallimor {

class ProviderContainer;

// The figures of a payment against one credit-book row, as the settle dialog
// shows them. An amount within 0.01 of the due counts as all of it.
struct SettleFigures {
  double remainingDue = 0;
  double paying = 0;

  SettleFigures(double total, double alreadyPaid);
  bool valid() const;
  bool full() const;
  double balance() const;
  // Half the due rounded to a whole number; offered only from a due of 100 up.
  std::optional<double> half() const;
  QString statusLine(const QString& currency) const;
  QString confirmText(const QString& currency) const;
};

// Text of an amount field: a number, or 0 when it cannot be read.
double readPayingAmount(const QString& text);

// Records a confirmed payment wherever the row's debt is held: the bill's tags
// in the order store, the settlement record (found again when the row's own is
// gone or already settled), and for an expense the settled-expense list.
QCoro::Task<void> settleCreditBookRow(ProviderContainer& ref, CreditBookRow row, double paying, QString paymentMode,
                                      bool full);

// The message shown once the payment is recorded.
QString settleResultMessage(const QString& currency, const QString& customerName, double paying,
                            const QString& paymentMode, bool full, double balance);

}  // namespace tallimor
