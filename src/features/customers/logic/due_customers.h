#pragma once

#include "features/credits/models/credit_settlement_model.h"
#include "features/customers/logic/customer_names.h"
#include "features/customers/models/customer.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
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
  const QList<DueCustomerEntry>& rows() const { return rows_; }

 private:
  bool known_ = false;
  QList<Customer> customers_;
  std::optional<CustomerPhoneIndex> byPhone_;
  // Each key's bills in the order of the collection, as its row was made of them.
  QHash<QString, QList<DueBill>> groups_;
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
