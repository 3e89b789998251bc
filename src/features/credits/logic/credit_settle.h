#pragma once

#include "core/network/delivery_answer.h"
#include "core/utils/filled_text.h"
#include "features/credits/logic/credit_book.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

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
  // The line under the amount and the confirm's words, kept as their
  // patterns so they are shown in the screens' language.
  FilledText statusLine(const QString& currency) const;
  FilledText confirmText(const QString& currency) const;
};

// Text of an amount field: a number, or 0 when it cannot be read.
double readPayingAmount(const QString& text);

// The bill a payment is taken against, as a screen knows it.
struct SettleTarget {
  QString billNo;
  std::optional<qint64> orderId;
  std::optional<qint64> creditSettlementId;
  std::optional<QString> expenseId;

  static SettleTarget of(const CreditBookRow& row);
  // One key per bill for the in-flight guard: its number, else its kind and id.
  QString key() const;
  // Every name the bill goes by here: its number, its order id and its record
  // id. Screens that know a bill by different parts still meet on one of them.
  QStringList identities() const;
};

// True while a payment against the bill of this key is being recorded.
bool isSettling(const QString& key);
// True while a payment against any name of this bill is being recorded.
bool isSettling(const SettleTarget& target);

// Tells every screen, whichever started it, when a payment starts or ends, so
// each can show its rows as "Settling…" and back.
class SettleWatch : public QObject {
  Q_OBJECT
 public:
  static SettleWatch& instance();

 signals:
  void changed();
};

// The one way a payment against a credit bill is recorded, from any screen.
// Exactly one store takes it: the bill's open settlement record, else the
// bill's own tags; a settled record never. The bill's figures are read again
// first (the records are awaited when still loading), so an amount above what
// is now due is refused. While it runs, another payment on the same bill is
// refused. Answers recorded, queued or refused (with the reason).
QCoro::Task<DeliveryAnswer> settleBill(ProviderContainer& ref, SettleTarget target, double paying,
                                       QString paymentMode);

// The message shown once the payment is recorded.
QString settleResultMessage(const QString& currency, const QString& customerName, double paying,
                            const QString& paymentMode, bool full, double balance);

}  // namespace tallimor
