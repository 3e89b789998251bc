#include "features/bills/today/day_figures.h"

#include "features/orders/models/partial_payments.h"

#include "core/providers/settings_fields.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace tallimor {
namespace {

// A payment mode as the figures read it: trimmed, in any letter case.
enum class Mode { Cash, Split, Credit, Other };

bool is(QStringView text, QStringView word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

Mode modeOf(QStringView text) {
  const QStringView m = text.trimmed();
  if (m.isEmpty() || is(m, u"cash")) return Mode::Cash;
  if (is(m, u"split pay") || is(m, u"split")) return Mode::Split;
  if (is(m, u"credit")) return Mode::Credit;
  return Mode::Other;
}

struct Money {
  double cash = 0;
  double digital = 0;

  // Cash (or no mode) to cash, split pay half to each, anything else digital.
  void attribute(double amount, Mode mode) {
    if (mode == Mode::Cash) {
      cash += amount;
    } else if (mode == Mode::Split) {
      cash += amount / 2;
      digital += amount / 2;
    } else {
      digital += amount;
    }
  }
};

}  // namespace

bool isRealizedSale(const OrderModel& order) {
  const QStringView status = QStringView(order.status).trimmed();
  if (is(status, u"cancelled") || is(status, u"deleted") || is(status, u"returned") || is(status, u"hold"))
    return false;
  if (!order.orderNumber.startsWith(u"ONL")) return true;
  return is(status, u"completed");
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

bool isOnDay(const QDateTime& t, const QDate& day) {
  if (!t.isValid()) return false;
  // Stored times are local already; converting each again costs a time-zone lookup.
  return (t.timeSpec() == Qt::LocalTime ? t.date() : t.toLocalTime().date()) == day;
}

DayFigures computeDayFigures(const QDate& day, const DayInputs& in) {
  DayFigures f;
  Money sales;
  static const QList<OrderModel> kNone;
  static const QString kEmpty;
  const QList<OrderModel>& orders = in.orders ? *in.orders : kNone;

  QSet<QString> customers;
  for (const OrderModel& o : orders) {
    if (!isRealizedSale(o)) continue;
    if (o.isPendingAdvance()) ++f.pendingCount;
    if (!isOnDay(o.createdAt, day)) continue;
    ++f.ordersCount;
    customers.insert(o.customerId);
    const Mode mode = o.paymentMode ? modeOf(*o.paymentMode) : Mode::Cash;
    if (mode == Mode::Credit) continue;
    const QString& si = o.specialInstructions ? *o.specialInstructions : kEmpty;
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
    sales.attribute(r.amountPaid, modeOf(r.paymentMode));
    ++f.billCount;
    if (!r.orderNumber.isEmpty()) repaidNumbers.insert(r.orderNumber);
  }

  for (const CreditSettlementModel& c : in.creditBills) {
    if (repaidNumbers.contains(c.orderNumber)) continue;
    if (!c.isSettled() && !(c.settledAmount > 0.01)) continue;
    if (!c.settledAt || !isOnDay(*c.settledAt, day)) continue;
    const double amount = c.settledAmount > 0 ? c.settledAmount : c.totalAmount;
    sales.attribute(amount, c.settledPaymentMode ? modeOf(*c.settledPaymentMode) : Mode::Cash);
    ++f.billCount;
  }
  f.cashSales = sales.cash;
  f.digitalSales = sales.digital;

  // Outstanding credit: a credit bill's record, found by number and then by
  // id, says what is still owed; without one, the total less the bill's own
  // part payments is (as the credit book shows it).
  QHash<QString, const CreditSettlementModel*> byNumber;
  QHash<qint64, const CreditSettlementModel*> byOrderId;
  for (const CreditSettlementModel& c : in.creditBills) {
    if (!c.orderNumber.isEmpty() && !byNumber.contains(c.orderNumber)) byNumber.insert(c.orderNumber, &c);
    if (c.orderId && *c.orderId > 0 && !byOrderId.contains(*c.orderId)) byOrderId.insert(*c.orderId, &c);
  }
  for (const OrderModel& o : orders) {
    if (!isRealizedSale(o)) continue;
    if (!o.paymentMode || modeOf(*o.paymentMode) != Mode::Credit) continue;
    if (o.specialInstructions && o.specialInstructions->contains(order_tags::kSettledFromCredit)) continue;
    const CreditSettlementModel* record = byNumber.value(o.orderNumber, nullptr);
    if (!record && o.id >= 1) record = byOrderId.value(o.id, nullptr);
    if (!record) {
      const double rest = o.total - order_tags::partialPaymentsPaid(o.specialInstructions.value_or(QString()));
      if (rest > 0.01) f.creditAmount += rest;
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
