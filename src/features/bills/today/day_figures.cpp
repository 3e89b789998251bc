#include "features/bills/today/day_figures.h"

#include "core/utils/paise.h"
#include "features/bills/logic/bill_lines.h"
#include "features/bills/logic/bill_payment.h"
#include "features/orders/models/partial_payments.h"

#include "core/providers/settings_fields.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tallimor {

namespace {

// A payment mode as the figures read it: trimmed, in any letter case.
enum class Mode { Cash, Split, Credit, Wallet, Other };

bool is(QStringView text, QStringView word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

Mode modeOf(QStringView text) {
  const QStringView m = text.trimmed();
  if (m.isEmpty() || is(m, u"cash")) return Mode::Cash;
  if (is(m, u"split pay") || is(m, u"split")) return Mode::Split;
  if (is(m, u"credit")) return Mode::Credit;
  if (is(m, u"wallet")) return Mode::Wallet;
  return Mode::Other;
}

struct Money {
  qint64 cash = 0;
  qint64 digital = 0;

  // Cash (or no mode) to cash, anything else but split pay to digital. A
  // split bill's UPI part is digital and the rest cash; only a bill that
  // does not say how it was split is halved (the odd cent to cash). A UPI
  // part above the amount (an advance bill's whole-bill split) makes the
  // amount all digital.
  void attribute(double amount, Mode mode, std::optional<double> upi = std::nullopt) {
    const qint64 a = paiseOf(amount);
    if (mode == Mode::Cash) {
      cash += a;
    } else if (mode == Mode::Split) {
      const qint64 u = upi ? paiseOf(*upi) : -1;
      const qint64 toDigital = u < 0 ? a / 2 : std::min(u, a);
      digital += toDigital;
      cash += a - toDigital;
    } else {
      digital += a;
    }
  }
};

// Quantities by line name of one bill; a bill that keeps no lines adds none.
void countLines(const OrderModel& o, QHash<QString, qint64>& sold) {
  const bool hasLines = (o.itemsJson && !o.itemsJson->isEmpty()) || (o.itemsSummary && !o.itemsSummary->isEmpty());
  if (!hasLines) return;
  for (const CartItem& line : bills::reconstructItems(o, {})) {
    const QString name = line.name.trimmed();
    if (!name.isEmpty()) sold[name] += line.quantity;
  }
}

QString bestSellerOf(const QHash<QString, qint64>& sold) {
  QString best = QStringLiteral("-");
  qint64 most = 0;
  for (auto it = sold.cbegin(); it != sold.cend(); ++it) {
    if (it.value() <= 0) continue;
    if (it.value() > most || (it.value() == most && it.key() < best)) {
      most = it.value();
      best = it.key();
    }
  }
  return best;
}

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
  QHash<QString, qint64> sold;
  qint64 billed = 0;
  int balancesReceived = 0;
  for (const OrderModel& o : orders) {
    if (!isRealizedSale(o)) continue;
    if (!isOnDay(o.createdAt, day)) continue;
    // The advance bill was the sale, on its own day; this is its money coming in.
    if (bills::isBalanceReceipt(o)) {
      sales.attribute(o.total, o.paymentMode ? modeOf(*o.paymentMode) : Mode::Cash, o.splitUpiAmount);
      ++balancesReceived;
      continue;
    }
    // The day's bills still owed for, beside the day's bills: an older bill
    // still open is the credit figure's, not the day's count.
    if (o.isPendingAdvance()) ++f.pendingCount;
    ++f.ordersCount;
    billed += paiseOf(o.total);
    customers.insert(o.customerId);
    countLines(o, sold);
    // A wallet sale spends money the shop took in at the refill, not now; a
    // credit bill's money arrives through its repayments or settlement.
    if (bills::isCreditBill(o) || bills::isWalletBill(o)) continue;
    const Mode mode = o.paymentMode ? modeOf(*o.paymentMode) : Mode::Cash;
    const QString& si = o.specialInstructions ? *o.specialInstructions : kEmpty;
    const double amount = si.contains(order_tags::kAdvance) ? advanceAmountOf(si) : o.total;
    sales.attribute(amount, mode, o.splitUpiAmount);
  }
  f.customersCount = int(customers.size());
  f.bestSeller = bestSellerOf(sold);
  f.billCount = f.ordersCount + balancesReceived;
  f.creditPaymentsCount = balancesReceived;
  f.billed = billed / 100.0;

  QSet<QString> repaidNumbers;
  const QList<CreditPaymentTransactionModel> repayments =
      in.repayments + bills::repaymentsOfUnrecordedBills(orders, in.repayments, in.creditBills);
  for (const CreditPaymentTransactionModel& r : repayments) {
    if (!isOnDay(r.paymentDate, day)) continue;
    sales.attribute(r.amountPaid, modeOf(r.paymentMode));
    ++f.billCount;
    ++f.creditPaymentsCount;
    if (!r.orderNumber.isEmpty()) repaidNumbers.insert(r.orderNumber);
  }

  // A refill's money came in at the till, in its own mode; what the wallet
  // later pays for is no money in (see above).
  for (const TakenRefill& r : in.refills) {
    if (!isOnDay(r.at, day)) continue;
    sales.attribute(r.paise / 100.0, modeOf(r.mode));
    ++f.refillsCount;
  }

  for (const CreditSettlementModel& c : in.creditBills) {
    if (repaidNumbers.contains(c.orderNumber)) continue;
    if (!c.isSettled() && !(c.settledAmount > 0.01)) continue;
    if (!c.settledAt || !isOnDay(*c.settledAt, day)) continue;
    const double amount = c.settledAmount > 0 ? c.settledAmount : c.totalAmount;
    sales.attribute(amount, c.settledPaymentMode ? modeOf(*c.settledPaymentMode) : Mode::Cash);
    ++f.billCount;
    ++f.creditPaymentsCount;
  }
  f.cashSales = sales.cash / 100.0;
  f.digitalSales = sales.digital / 100.0;

  // Outstanding credit: a credit bill's record, found by number and then by
  // id, says what is still owed; without one, the total less the bill's own
  // part payments is (as the credit book shows it).
  qint64 credit = 0;
  QHash<QString, const CreditSettlementModel*> byNumber;
  QHash<qint64, const CreditSettlementModel*> byOrderId;
  for (const CreditSettlementModel& c : in.creditBills) {
    if (!c.orderNumber.isEmpty() && !byNumber.contains(c.orderNumber)) byNumber.insert(c.orderNumber, &c);
    if (c.orderId && *c.orderId > 0 && !byOrderId.contains(*c.orderId)) byOrderId.insert(*c.orderId, &c);
  }
  auto owe = [&](const OrderModel& o) {
    if (!isRealizedSale(o)) return;
    if (!o.paymentMode || modeOf(*o.paymentMode) != Mode::Credit) return;
    if (o.specialInstructions && o.specialInstructions->contains(order_tags::kSettledFromCredit)) return;
    const CreditSettlementModel* record = byNumber.value(o.orderNumber, nullptr);
    if (!record && o.id >= 1) record = byOrderId.value(o.id, nullptr);
    if (!record) {
      const double rest = o.total - order_tags::partialPaymentsPaid(o.specialInstructions.value_or(QString()));
      if (rest > 0.01) credit += paiseOf(rest);
    } else if (record->totalAmount - record->settledAmount > 0.01) {
      credit += paiseOf(record->totalAmount - record->settledAmount);
    }
  };
  for (const OrderModel& o : orders) owe(o);
  // Only with the list: while it loads, the bills' part of the credit is 0.
  if (in.orders)
    for (const OrderModel& o : in.otherCreditBills) owe(o);

  const QSet<QString> settled(in.settledCreditIds.begin(), in.settledCreditIds.end());
  qint64 cashOut = 0;
  qint64 digitalOut = 0;
  for (const DayExpense& e : in.expenses) {
    if (e.paymentMode == u"Credit" && !settled.contains(e.id)) credit += paiseOf(e.rate);
    if (!isOnDay(e.createdAt, day)) continue;
    if (e.paymentMode == u"Cash") {
      cashOut += paiseOf(e.rate);
    } else if (e.paymentMode != u"Credit" && e.paymentMode != u"Split Pay") {
      digitalOut += paiseOf(e.rate);
    }
  }
  f.cashExpenses = cashOut / 100.0;
  f.digitalExpenses = digitalOut / 100.0;
  f.creditAmount = credit / 100.0;
  return f;
}

FilledText dayEntriesText(const QString& title, int bills, int creditPayments, int refills) {
  QString counts = bills == 1 ? QStringLiteral("%1 Bill") : QStringLiteral("%1 Bills");
  QStringList args{QString::number(bills)};
  if (creditPayments > 0) {
    counts += creditPayments == 1 ? QStringLiteral(", %2 Credit Payment") : QStringLiteral(", %2 Credit Payments");
    args << QString::number(creditPayments);
  }
  if (refills > 0) {
    const QString n = QStringLiteral("%") + QString::number(args.size() + 1);
    counts += (refills == 1 ? QStringLiteral(", %1 Wallet Refill") : QStringLiteral(", %1 Wallet Refills")).arg(n);
    args << QString::number(refills);
  }
  return FilledText{title + QStringLiteral(" (") + counts + QLatin1Char(')'), args};
}

QString dayMoneyText(double amount) { return activeCurrencySymbol + moneyAmountText(amount); }

}  // namespace tallimor
