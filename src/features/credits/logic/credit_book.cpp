/*
 * Turns bills, settlement records and credit expenses into a list of open debts with three running
 * sums, and filters that list by text. The records are first indexed by bill number and order id;
 * then the orders are walked, then the records that no order claimed, then the expenses. Each pass
 * adds what was paid to the settled sum, and puts what is due into today's or earlier credit along
 * with a row. The order pass must run before the record pass, because the bills and records it
 * notes as handled keep a debt known to both from counting twice.
 */
#include "features/credits/logic/credit_book.h"

#include "features/orders/models/partial_payments.h"
#include "features/receipts/logic/receipt_text.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

// A due of 0.01 or less counts as paid, so the tiny remainders that subtracting doubles leaves
// behind do not keep a bill in the book.
constexpr double kTolerance = 0.01;

// The record kept per key: the first seen, unless it is settled and a later one is open.
template <typename Key>
void indexRecord(QHash<Key, const CreditSettlementModel*>& index, const Key& key, const CreditSettlementModel& r) {
  // The index holds pointers into the caller's list, which must outlive it and stay unchanged
  // meanwhile.
  auto it = index.find(key);
  // Settled then open under one key leaves the open one; open then settled, or two open ones,
  // leave the first.
  if (it == index.end())
    index.insert(key, &r);
  else if ((*it)->isSettled() && !r.isSettled())
    *it = &r;
}

QString walkInOr(const QString& name) {
  return name.isEmpty() || name == QLatin1String("Walk-in") ? QStringLiteral("Walk-in Customer") : name;
}

}  // namespace

// Takes the text after the tag up to the next bar or the end: "PHONE: 555 |X" gives "555". At
// least one character must follow the colon for a match.
QString phoneTagOf(const std::optional<QString>& instructions) {
  if (!instructions) return {};
  static const QRegularExpression kPhone(QStringLiteral("PHONE:([^|]+)"));
  const QRegularExpressionMatch m = kPhone.match(*instructions);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString creditAmountText(const QString& currency, double amount) {
  // A settlement of 70.80 reads 70.80: rounding here would name money nobody paid.
  return currency + formatPrice(amount, false);
}

CreditBook buildCreditBook(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& settlements,
                           const QList<ExpenseModel>& expenses, const QStringList& settledExpenseIds, QDate today) {
  CreditBook book;
  QHash<QString, const CreditSettlementModel*> byBill;
  QHash<qint64, const CreditSettlementModel*> byOrder;
  for (const CreditSettlementModel& r : settlements) {
    // Records without a number stay out of this index; under the empty key they would be matched
    // to any bill that lacks a number.
    if (!r.orderNumber.isEmpty()) indexRecord(byBill, r.orderNumber, r);
    if (r.orderId) indexRecord(byOrder, *r.orderId, r);
  }

  // Later rows of one key replace earlier ones.
  QList<CreditBookRow> rows;
  // Holds positions rather than pointers, because appending may move the rows.
  QHash<QString, qsizetype> rowAt;
  auto put = [&](const QString& key, CreditBookRow row) {
    auto it = rowAt.find(key);
    if (it != rowAt.end()) {
      rows[*it] = std::move(row);
    } else {
      rowAt.insert(key, rows.size());
      rows.append(std::move(row));
    }
  };
  // The local date is compared, so a time held in UTC counts on the day it had by this device's
  // clock.
  auto addDue = [&](double due, const QDateTime& at) {
    (at.toLocalTime().date() == today ? book.todaysCredit : book.earlierCredit) += due;
  };

  QSet<QString> handledBills;
  // Holds addresses of elements of the settlements list, so both loops must walk that same list by
  // reference.
  QSet<const CreditSettlementModel*> handledRecords;
  for (const OrderModel& o : orders) {
    const QString status = o.status.toLower();
    if (status == QLatin1String("cancelled") || status == QLatin1String("deleted") ||
        status == QLatin1String("returned"))
      continue;
    const CreditSettlementModel* record = byBill.value(o.orderNumber, nullptr);
    // The order id is tried only when the bill number finds nothing, and only from 1 up.
    if (!record && o.id >= 1) record = byOrder.value(o.id, nullptr);
    const QString items = o.itemsSummary && !o.itemsSummary->isEmpty() ? *o.itemsSummary : QString();

    if (!record) {
      if (o.specialInstructions && o.specialInstructions->contains(order_tags::kSettledFromCredit)) {
        book.settledAmount += o.total;
      } else if (o.paymentMode && o.paymentMode->trimmed().toLower() == QLatin1String("credit")) {
        // Without a record, the bill's own part-payment tags are what has been
        // paid; counting the whole total again would ask the customer twice.
        const double paid = order_tags::partialPaymentsPaid(o.specialInstructions.value_or(QString()));
        // A total of 500 with 200 paid leaves 300 due; the 200 goes to the settled sum.
        const double due = o.total - paid > kTolerance ? o.total - paid : 0;
        // Capped at the total: tags adding up to 520 on a bill of 500 count 500 as settled.
        if (paid > kTolerance) book.settledAmount += std::min(paid, o.total);
        if (due <= kTolerance) continue;
        addDue(due, o.createdAt);
        CreditBookRow row;
        row.type = CreditBookRow::Type::Order;
        row.orderId = o.id;
        row.billNo = o.orderNumber;
        row.customerName = walkInOr(o.customerId);
        row.customerPhone = phoneTagOf(o.specialInstructions);
        row.products = items.isEmpty() ? QStringLiteral("Items") : items;
        row.totalAmount = o.total;
        row.settledAmount = paid;
        row.amount = due;
        row.createdAt = o.createdAt;
        put(o.orderNumber, std::move(row));
      }
      // Bills without a record end here; one neither tagged as settled nor sold on credit adds
      // nothing to the book.
      continue;
    }

    handledBills.insert(o.orderNumber);
    // A record found by the order's id may carry no number; without noting it
    // here its debt would be listed and counted a second time below.
    handledRecords.insert(record);
    // A record found by order id may carry another number than the order; noting both keeps
    // further records of either number out of the record pass.
    if (!record->orderNumber.isEmpty()) handledBills.insert(record->orderNumber);
    if (record->isSettled()) {
      // A record settled by its status may hold no paid figure; its total is then taken as paid.
      book.settledAmount += record->settledAmount > 0 ? record->settledAmount : record->totalAmount;
      continue;
    }
    // A record without a positive total borrows the order's: 300 paid on an order of 800 leaves
    // 500 due.
    const double total = record->totalAmount > 0 ? record->totalAmount : o.total;
    const double paid = record->settledAmount;
    const double due = total - paid > kTolerance ? total - paid : 0;
    if (paid > kTolerance) book.settledAmount += paid;
    if (due <= kTolerance) continue;
    addDue(due, o.createdAt);
    CreditBookRow row;
    row.type = CreditBookRow::Type::Order;
    row.orderId = o.id;
    row.creditSettlementId = record->id;
    row.billNo = o.orderNumber;
    // The default label names nobody, so the order's own field is tried instead.
    row.customerName = record->customerName.isEmpty() || record->customerName == QLatin1String("Walk-in Customer")
                           ? walkInOr(o.customerId)
                           : record->customerName;
    row.customerPhone = record->customerPhone.isEmpty() ? phoneTagOf(o.specialInstructions) : record->customerPhone;
    row.products = !items.isEmpty()                      ? items
                   : !record->productsSummary.isEmpty() ? record->productsSummary
                                                        : QStringLiteral("Items");
    row.totalAmount = total;
    row.settledAmount = paid;
    row.amount = due;
    row.createdAt = o.createdAt;
    put(o.orderNumber, std::move(row));
  }

  // Records whose bill is not among the orders.
  for (const CreditSettlementModel& r : settlements) {
    // The id in the key keeps two records without a number from replacing each other.
    const QString key = r.orderNumber.isEmpty() ? QStringLiteral("CS_") + QString::number(r.id) : r.orderNumber;
    if ((!r.orderNumber.isEmpty() && handledBills.contains(r.orderNumber)) || rowAt.contains(key) ||
        handledRecords.contains(&r))
      continue;
    if (r.isSettled()) {
      book.settledAmount += r.settledAmount > 0 ? r.settledAmount : r.totalAmount;
      continue;
    }
    const double due = r.totalAmount - r.settledAmount > kTolerance ? r.totalAmount - r.settledAmount : 0;
    if (r.settledAmount > kTolerance) book.settledAmount += r.settledAmount;
    if (due <= kTolerance) continue;
    addDue(due, r.createdAt);
    CreditBookRow row;
    row.type = CreditBookRow::Type::CreditSettlement;
    row.orderId = r.orderId;
    row.creditSettlementId = r.id;
    row.billNo = r.orderNumber;
    row.customerName = r.customerName;
    row.customerPhone = r.customerPhone;
    row.products = r.productsSummary;
    row.totalAmount = r.totalAmount;
    row.settledAmount = r.settledAmount;
    row.amount = due;
    row.createdAt = r.createdAt;
    put(key, std::move(row));
  }

  for (const ExpenseModel& e : expenses) {
    if (e.paymentMode != QLatin1String("Credit")) continue;
    // An expense has no part payments here: it is either listed as settled and counted whole, or
    // due whole.
    if (settledExpenseIds.contains(e.id)) {
      book.settledAmount += e.rate;
      continue;
    }
    addDue(e.rate, e.createdAt);
    CreditBookRow row;
    row.type = CreditBookRow::Type::Expense;
    row.expenseId = e.id;
    row.customerName = e.name.isEmpty() ? QStringLiteral("Vendor Expense") : e.name;
    row.products = e.product.isEmpty() ? QStringLiteral("Supplies") : e.product;
    row.totalAmount = e.rate;
    row.amount = e.rate;
    row.createdAt = e.createdAt;
    // The prefix keeps expense ids apart from bill numbers in the shared key map.
    put(QStringLiteral("EXP_") + e.id, std::move(row));
  }

  // Rows of equal time keep the order of the passes: orders, records, expenses.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CreditBookRow& a, const CreditBookRow& b) { return a.createdAt < b.createdAt; });
  book.rows = std::move(rows);
  return book;
}

QList<CreditBookRow> searchCreditBook(const QList<CreditBookRow>& rows, const QString& search) {
  // Both sides are lowered, so case does not matter; a blank search returns the list without a
  // scan.
  const QString needle = search.trimmed().toLower();
  if (needle.isEmpty()) return rows;
  QList<CreditBookRow> out;
  for (const CreditBookRow& r : rows)
    if (r.customerName.toLower().contains(needle) || r.customerPhone.toLower().contains(needle) ||
        r.billNo.toLower().contains(needle) || r.products.toLower().contains(needle))
      out.append(r);
  return out;
}

}  // namespace tallimor
