#include "features/bills/today/day_figures.h"

#include "core/providers/settings_fields.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace tallimor {
namespace {

QString normalisedMode(const QString& mode) { return mode.trimmed().toLower(); }

struct Money {
  double cash = 0;
  double digital = 0;

  // Cash (or no mode) to cash, split pay half to each, anything else digital.
  void attribute(double amount, const QString& mode) {
    if (mode.isEmpty() || mode == u"cash") {
      cash += amount;
    } else if (mode == u"split pay" || mode == u"split") {
      cash += amount / 2;
      digital += amount / 2;
    } else {
      digital += amount;
    }
  }
};

}  // namespace

bool isRealizedSale(const OrderModel& order) {
  const QString status = order.status.trimmed().toLower();
  if (status == u"cancelled" || status == u"deleted" || status == u"returned" || status == u"hold") return false;
  if (!order.orderNumber.startsWith(QStringLiteral("ONL"))) return true;
  return status == u"completed";
}

double advanceAmountOf(const QString& specialInstructions) {
  const qsizetype at = specialInstructions.indexOf(order_tags::kAdvance);
  if (at < 0) return 0;
  const qsizetype from = at + order_tags::kAdvance.size();
  qsizetype end = from;
  while (end < specialInstructions.size() && !specialInstructions.at(end).isSpace() &&
         specialInstructions.at(end) != u'|')
    ++end;
  bool ok = false;
  const double value = specialInstructions.mid(from, end - from).trimmed().toDouble(&ok);
  // "nan" and "inf" read as numbers but would poison every sum after them.
  return ok && std::isfinite(value) ? value : 0;
}

bool isOnDay(const QDateTime& t, const QDate& day) { return t.isValid() && t.toLocalTime().date() == day; }

DayFigures computeDayFigures(const QDate& day, const DayInputs& in) {
  DayFigures f;
  Money sales;
  static const QList<OrderModel> kNone;
  const QList<OrderModel>& orders = in.orders ? *in.orders : kNone;

  QSet<QString> customers;
  for (const OrderModel& o : orders) {
    if (!isRealizedSale(o)) continue;
    if (o.isPendingAdvance()) ++f.pendingCount;
    if (!isOnDay(o.createdAt, day)) continue;
    ++f.ordersCount;
    customers.insert(o.customerId);
    const QString mode = normalisedMode(o.paymentMode.value_or(QStringLiteral("cash")));
    if (mode == u"credit") continue;
    const QString si = o.specialInstructions.value_or(QString());
    // A settled credit bill's money arrives through its repayment or settlement.
    if (si.contains(order_tags::kSettledFromCredit)) continue;
    const double amount = si.contains(order_tags::kAdvance) ? advanceAmountOf(si) : o.total;
    sales.attribute(amount, mode);
  }
  f.customersCount = int(customers.size());
  f.billCount = f.ordersCount;

  QSet<QString> repaidNumbers;
  for (const CreditPaymentTransactionModel& r : in.repayments) {
    if (!isOnDay(r.paymentDate, day)) continue;
    sales.attribute(r.amountPaid, normalisedMode(r.paymentMode));
    ++f.billCount;
    if (!r.orderNumber.isEmpty()) repaidNumbers.insert(r.orderNumber);
  }

  for (const CreditSettlementModel& c : in.creditBills) {
    if (repaidNumbers.contains(c.orderNumber)) continue;
    if (!c.isSettled() && !(c.settledAmount > 0.01)) continue;
    if (!c.settledAt || !isOnDay(*c.settledAt, day)) continue;
    const double amount = c.settledAmount > 0 ? c.settledAmount : c.totalAmount;
    sales.attribute(amount, normalisedMode(c.settledPaymentMode.value_or(QStringLiteral("cash"))));
    ++f.billCount;
  }
  f.cashSales = sales.cash;
  f.digitalSales = sales.digital;

  // Outstanding credit: a credit bill's record, found by number and then by
  // id, says what is still owed; without one the whole total is.
  QHash<QString, const CreditSettlementModel*> byNumber;
  QHash<qint64, const CreditSettlementModel*> byOrderId;
  for (const CreditSettlementModel& c : in.creditBills) {
    if (!c.orderNumber.isEmpty() && !byNumber.contains(c.orderNumber)) byNumber.insert(c.orderNumber, &c);
    if (c.orderId && *c.orderId > 0 && !byOrderId.contains(*c.orderId)) byOrderId.insert(*c.orderId, &c);
  }
  for (const OrderModel& o : orders) {
    if (!isRealizedSale(o)) continue;
    if (normalisedMode(o.paymentMode.value_or(QString())) != u"credit") continue;
    if (o.specialInstructions.value_or(QString()).contains(order_tags::kSettledFromCredit)) continue;
    const CreditSettlementModel* record = byNumber.value(o.orderNumber, nullptr);
    if (!record && o.id >= 1) record = byOrderId.value(o.id, nullptr);
    if (!record) {
      f.creditAmount += o.total;
    } else if (record->totalAmount - record->settledAmount > 0.01) {
      f.creditAmount += record->totalAmount - record->settledAmount;
    }
  }

  const QSet<QString> settled(in.settledCreditIds.begin(), in.settledCreditIds.end());
  for (const DayExpense& e : in.expenses) {
    if (e.paymentMode == u"Credit" && !settled.contains(e.id)) f.creditAmount += e.rate;
    if (!isOnDay(e.createdAt, day)) continue;
    if (e.paymentMode == u"Cash") {
      f.cashExpenses += e.rate;
    } else if (e.paymentMode != u"Credit" && e.paymentMode != u"Split Pay") {
      f.digitalExpenses += e.rate;
    }
  }
  return f;
}

QString wholeAmountText(double amount) { return QString::number(static_cast<long long>(std::llround(amount))); }

QString dayMoneyText(double amount) { return activeCurrencySymbol + wholeAmountText(amount); }

}  // namespace tallimor
