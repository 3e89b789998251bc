#pragma once

#include "features/credits/models/credit_settlement_model.h"
#include "features/customers/logic/customer_names.h"
#include "features/customers/models/customer.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;

// Customers who owe money on credit bills: every credit order and every
// credit bill record becomes one bill, grouped per customer.
namespace due_customers {

// Amounts this close count as equal.
inline constexpr double kTolerance = 0.01;

struct DueBill {
  std::optional<qint64> orderId;
  std::optional<qint64> creditSettlementId;
  QString billNo;
  QString customerName;
  QString customerPhone;
  double totalAmount = 0;
  double settledAmount = 0;
  double remainingDue = 0;
  double amount = 0;
  bool isSettled = false;
  QDateTime createdAt;
  QString products;

  bool operator==(const DueBill&) const = default;
};

struct DueCustomerEntry {
  // What the customer's bills are grouped by: the phone's digits, else the
  // lower-case name. One row a key.
  QString key;
  QString name;
  QString phone;
  int totalBills = 0;
  double totalDue = 0;
  int settledBills = 0;
  int dueBills = 0;
  QList<DueBill> bills;  // newest first

  bool operator==(const DueCustomerEntry&) const = default;
};

// An order that becomes a due bill: paid on credit, or settled from credit,
// and neither cancelled, deleted nor returned.
bool mayBeDue(const OrderModel& order);
// The bills in order of first appearance: the orders' credit bills, with the
// credit bill records merged into them by bill number.
QList<DueBill> collectBills(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& credits);
// The same bills followed from one publish of the store to the next: during
// a sync pass each publish renames a few bills of thousands, and only those
// are made again.
class DueCollection {
 public:
  // Collects every bill again, as collectBills does; true when bills() changed.
  bool collect(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& credits);
  // `orders` is the list collected last with only the orders named changed
  // where they stand (each with the order it replaced), the credit records
  // the same: answers the places in bills() made again. None when that
  // cannot tell (an order came in or left, shares its number with another,
  // or a credit record joins it): nothing is known then, and collect() must
  // follow.
  struct Changed {
    qsizetype at = -1;
    OrderModel before;
  };
  std::optional<QList<qsizetype>> collectAt(const QList<OrderModel>& orders, const QList<Changed>& changed);
  const QList<DueBill>& bills() const { return bills_; }

 private:
  bool known_ = false;
  QList<DueBill> bills_;
  // Per bill: the order it was last made from (-1: a credit record alone),
  // and whether a credit record was merged into it.
  QList<qsizetype> source_;
  QList<bool> joined_;
  QHash<QString, qsizetype> at_;
  QHash<qint64, qsizetype> byOrderId_;
  // Numbers more than one order carries: the bill is the last one's.
  QSet<QString> shared_;
  QSet<qint64> creditOrderIds_;
  QSet<QString> creditNumbers_;
};
// One row per customer in order of first appearance; `customers` gives names.
QList<DueCustomerEntry> groupBills(const QList<DueBill>& bills, const QList<Customer>& customers);
// The rows of the tab followed from one collection of the due bills to the
// next, in the order `groupBills` gives: a customer whose bills are the ones
// it had keeps its row as it was. A sync pass renames a few bills of
// thousands, and sorting every customer's bills again at each publish is
// what the tab cost the till.
class DueGrouping {
 public:
  // True when rows() changed.
  bool follow(const QList<DueBill>& bills, const QList<Customer>& customers);
  // `bills` are the ones followed last with only those at `changedAt` made
  // again, the customers the same: answers the places in rows() that
  // changed. None, with nothing changed, when a bill changed its customer or
  // a bill has no date (its row sorts by the time now): follow() then.
  std::optional<QList<qsizetype>> followAt(const QList<DueBill>& bills, const QList<qsizetype>& changedAt,
                                           const QList<Customer>& customers);
  const QList<DueCustomerEntry>& rows() const { return rows_; }

 private:
  bool known_ = false;
  QList<Customer> customers_;
  std::optional<CustomerPhoneIndex> byPhone_;
  // Each key's bills in the order of the collection, as its row was made of them.
  QHash<QString, QList<DueBill>> groups_;
  // Per bill followed: its key, and its place among that key's bills.
  QList<std::optional<QString>> keyOfBill_;
  QList<qsizetype> placeInGroup_;
  bool undated_ = false;
  QHash<QString, qsizetype> rowOf_;
  QList<DueCustomerEntry> rows_;
};

// The rows left by the search and the pending-only switch, most due bills first.
QList<DueCustomerEntry> filterRows(QList<DueCustomerEntry> rows, const QString& query, bool pendingOnly);

// The currency text followed by the amount rounded to a whole number.
QString money(const QString& currency, double amount);

// What a payment against one bill would do.
struct Payment {
  double remaining = 0;  // fixed when the payment starts
  double amount = 0;

  static Payment against(double settled, double total);
  bool valid() const { return amount > 0 && amount <= remaining + kTolerance; }
  bool full() const { return valid() && amount >= remaining - kTolerance; }
  double balance() const;
  // Half of the remainder, rounded; offered from 100 on.
  std::optional<double> half() const;
};

struct BillRef {
  QString billNo;
  std::optional<qint64> creditSettlementId;
  std::optional<qint64> orderId;
};

}  // namespace due_customers
}  // namespace tallimor
