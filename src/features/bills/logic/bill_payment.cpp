/*
 * Works out what a bill has paid, what it still owes and how its payment mode reads, from its
 * mode, its status and the tags in its special instructions. isCreditBill sorts out the credit
 * bills; orderPaymentSummary and displayPaymentMode then test their cases in a fixed order, and
 * the first that fits decides. SettlementLookups brings in recorded settlements, while
 * repaymentsInTags turns tags into repayment rows for the bills that repaymentsOfUnrecordedBills
 * finds in no record. Bill days are compared in local time.
 */
#include "features/bills/logic/bill_payment.h"

#include "core/utils/paise.h"
#include "features/orders/models/partial_payments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

namespace tallimor::bills {
namespace {

QString instructionsOf(const OrderModel& bill) { return bill.specialInstructions.value_or(QString()); }

double numberOr(const QString& text, double fallback) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : fallback;
}

// The date a later-settlement tag carries, matched against the bill's own day.
bool tagDateDiffers(const QString& text, const QRegularExpression& re, const OrderModel& bill) {
  const auto m = re.match(text);
  if (!m.hasMatch() || !bill.createdAt.isValid()) return false;
  return m.captured(1) != localDay(bill.createdAt).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// The indexes hold positions in records and not pointers, so they stay right when the lookups are
// copied. When two settlements share a number or an id, the later one in the list is found.
SettlementLookups makeSettlementLookups(const QList<CreditSettlementModel>& settlements) {
  SettlementLookups out;
  out.records = settlements;
  out.byNumber.reserve(settlements.size());
  for (qsizetype i = 0; i < settlements.size(); ++i) {
    const auto& s = settlements[i];
    if (!s.orderNumber.isEmpty()) out.byNumber.insert(s.orderNumber.trimmed(), i);
    // Leaves out both a missing id and a 0.
    if (s.orderId.value_or(0) > 0) out.byId.insert(*s.orderId, i);
  }
  return out;
}

// The order number is tried before the id. The pointer leads into records, so it is good only as
// long as these lookups live unchanged.
const CreditSettlementModel* SettlementLookups::find(const OrderModel& bill) const {
  if (auto it = byNumber.constFind(bill.orderNumber.trimmed()); it != byNumber.cend()) return &records[*it];
  if (auto it = byId.constFind(bill.id); it != byId.cend()) return &records[*it];
  return nullptr;
}

bool isSettlementRow(const OrderModel& bill) {
  return bill.specialInstructions && bill.specialInstructions->contains(kSettlementMarker);
}

namespace {

// A tag's time: written as local time, with a space or a "T" before the clock.
QDateTime tagTime(QString text) {
  text = text.trimmed();
  // Index 10 is the place right after yyyy-MM-dd, where ISO 8601 has its T. Text that is no time
  // gives an invalid result, which repaymentsInTags leaves out.
  if (text.size() > 10 && text.at(10) == u' ') text[10] = u'T';
  return QDateTime::fromString(text, Qt::ISODateWithMs);
}

}  // namespace

// Partial payments are added first and the final settlement last, because the settlement's amount
// is what they left open. A bill of 500 with 200 paid in part and then settled gives a row of 200
// with 300 remaining and a row of 300 with 0 remaining. Sums are kept in whole paise, so they
// gather no rounding errors.
QList<CreditPaymentTransactionModel> repaymentsInTags(const OrderModel& bill) {
  // The mode is matched lazily up to an "on" that has a date and a clock behind it, so a mode of
  // several words stays whole.
  static const QRegularExpression part(QStringLiteral(
      "PARTIAL_PAYMENT:₹?(\\d+(?:\\.\\d+)?) via (.*?) on (\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)"));
  static const QRegularExpression settledMode(QStringLiteral("SETTLED_FROM_CREDIT:([^|]*)"));
  static const QRegularExpression settledAt(QStringLiteral("SETTLED_AT:([^|]*)"));
  QList<CreditPaymentTransactionModel> out;
  if (!carriesRepaymentTags(bill)) return out;
  const QString text = instructionsOf(bill);
  const qint64 total = paiseOf(bill.total);
  qint64 paid = 0;
  auto add = [&](qint64 amount, const QString& mode, const QDateTime& at) {
    if (amount <= 0 || !at.isValid()) return;
    paid += amount;
    // What the wallet held of the bill came in at the refill, counted there:
    // it lowers what is owed but is no money received.
    if (mode.trimmed().compare(QLatin1String("wallet"), Qt::CaseInsensitive) == 0) return;
    CreditPaymentTransactionModel t;
    // Bill 12 gets -1201 for its first row and -1202 for its second. Bills stay apart as long as
    // none has more than 100 rows.
    t.id = -(bill.id * 100 + out.size() + 1);  // never a back-end id
    t.orderId = bill.id;
    t.orderNumber = bill.orderNumber;
    t.customerName = bill.customerName.value_or(bill.customerId);
    t.customerPhone = bill.customerPhone.value_or(QString());
    t.amountPaid = amount / 100.0;
    // Held at 0, so payments above the total do not show as a negative balance.
    t.remainingBalance = std::max<qint64>(0, total - paid) / 100.0;
    const QString m = mode.trimmed();
    t.paymentMode = m.isEmpty() ? QStringLiteral("Cash") : m;
    t.paymentDate = t.createdAt = at;
    out.append(t);
  };
  for (auto it = part.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    add(paiseOf(m.captured(1).toDouble()), m.captured(2), tagTime(m.captured(3)));
  }
  const auto mode = settledMode.match(text);
  // Adds no row when nothing is left to pay, or when SETTLED_AT is missing or unreadable and the
  // time comes out invalid.
  if (mode.hasMatch()) add(total - paid, mode.captured(1), tagTime(settledAt.match(text).captured(1)));
  return out;
}

// Collects repayments known only from a bill's tags. A bill that the repayments or the settlement
// records already name is skipped whole, as its money would otherwise be counted twice.
QList<CreditPaymentTransactionModel> repaymentsOfUnrecordedBills(const QList<OrderModel>& bills,
                                                                 const QList<CreditPaymentTransactionModel>& repayments,
                                                                 const QList<CreditSettlementModel>& records) {
  QList<CreditPaymentTransactionModel> out;
  QSet<QString> numbers;
  QSet<qint64> ids;
  bool indexed = false;
  // Runs at most once, at the first bill that gets as far as needing it, so a list without
  // repayment tags is spared the work.
  auto index = [&] {
    for (const auto& r : repayments) {
      if (!r.orderNumber.trimmed().isEmpty()) numbers.insert(r.orderNumber.trimmed());
      if (r.orderId.value_or(0) > 0) ids.insert(*r.orderId);
    }
    for (const auto& r : records) {
      if (!r.orderNumber.trimmed().isEmpty()) numbers.insert(r.orderNumber.trimmed());
      if (r.orderId.value_or(0) > 0) ids.insert(*r.orderId);
    }
    indexed = true;
  };
  QSet<QString> seen;
  for (const OrderModel& bill : bills) {
    if (!isCreditBill(bill)) continue;
    const QString status = bill.status.trimmed().toLower();
    if (status == QLatin1String("cancelled") || status == QLatin1String("deleted") || status == QLatin1String("returned"))
      continue;
    if (!carriesRepaymentTags(bill)) continue;
    if (!indexed) index();
    const QString number = bill.orderNumber.trimmed();
    // A match by number or by id is enough to skip the bill. Empty numbers are neither stored nor
    // looked up, so bills without one are told apart by id.
    if ((!number.isEmpty() && numbers.contains(number)) || ids.contains(bill.id)) continue;
    QList<CreditPaymentTransactionModel> paid = repaymentsInTags(bill);
    if (paid.isEmpty()) continue;
    // A bill listed twice (the store's copy and the one kept by day) pays once.
    const QString key = number.isEmpty() ? QStringLiteral("#") + QString::number(bill.id) : number;
    // Comes after the check for an empty result, so a copy whose tags yield nothing does not shut
    // out a later copy that has repayments.
    if (seen.contains(key)) continue;
    seen.insert(key);
    out.append(paid);
  }
  return out;
}

// Repayment tags make a bill a credit bill whatever its mode says. displayPaymentMode depends on
// this: it can then show a settled bill's mode with "(Credit Settled)" behind it.
bool isCreditBill(const OrderModel& bill) {
  if (bill.paymentMode && bill.paymentMode->trimmed().compare(QLatin1String("credit"), Qt::CaseInsensitive) == 0)
    return true;
  return carriesRepaymentTags(bill);
}

bool carriesRepaymentTags(const OrderModel& bill) {
  const QString text = instructionsOf(bill);
  return text.contains(order_tags::kSettledFromCredit) || text.contains(QLatin1String("PARTIAL_PAYMENT:"));
}

bool isWalletBill(const OrderModel& bill) {
  return bill.paymentMode && bill.paymentMode->trimmed().compare(QLatin1String("wallet"), Qt::CaseInsensitive) == 0;
}

bool isBalanceReceipt(const OrderModel& bill) {
  // Asked of every bill a view counts: most carry no such marker and are sent
  // away before their tags are split.
  if (!bill.specialInstructions || !bill.specialInstructions->contains(order_tags::kBalanceDueReceipt)) return false;
  return order_tags::hasMarker(*bill.specialInstructions, order_tags::kBalanceDueReceipt);
}

// SETTLED_AT decides when it is there, even beside partial payments; otherwise the first "on"
// followed by a date is compared. A bill made on the 1st and settled on the 3rd gives true, one
// settled on the 1st gives false.
bool settledOnLaterDay(const OrderModel& bill) {
  static const QRegularExpression settledAt(QStringLiteral("SETTLED_AT:(\\d{4}-\\d{2}-\\d{2})"));
  static const QRegularExpression paidOn(QStringLiteral("on (\\d{4}-\\d{2}-\\d{2})"));
  const QString text = instructionsOf(bill);
  if (text.contains(order_tags::kSettledAt)) return tagDateDiffers(text, settledAt, bill);
  if (text.contains(QLatin1String("on ")) && text.contains(QLatin1String("PARTIAL_PAYMENT:")))
    return tagDateDiffers(text, paidOn, bill);
  return false;
}

// nullopt means that no segment starts with the advance tag, while a tag with an unreadable amount
// gives 0. Segments are separated by a bar and trimmed before the test.
std::optional<double> advanceTagValue(const QString& instructions) {
  if (!instructions.contains(order_tags::kAdvance)) return std::nullopt;
  for (const QString& part : instructions.split(QLatin1Char('|'))) {
    const QString seg = part.trimmed();
    if (seg.startsWith(order_tags::kAdvance)) return numberOr(seg.mid(order_tags::kAdvance.size()), 0);
  }
  return std::nullopt;
}

QDate localDay(const QDateTime& moment) {
  if (!moment.isValid()) return {};
  return moment.timeSpec() == Qt::LocalTime ? moment.date() : moment.toLocalTime().date();
}

// A sort key made of the local date and clock. A day is 86,400,000 ms and its last moment is
// 86,399,999, so a later date always gives the greater key. Invalid moments get the smallest value
// and sort before the rest.
qint64 localClockKey(const QDateTime& moment) {
  if (!moment.isValid()) return std::numeric_limits<qint64>::min();
  const QDateTime local = moment.timeSpec() == Qt::LocalTime ? moment : moment.toLocalTime();
  return local.date().toJulianDay() * 86400000LL + local.time().msecsSinceStartOfDay();
}

// Validity is asked first, because the null date of an invalid moment would equal a null day.
bool fallsOn(const QDateTime& moment, QDate day) { return moment.isValid() && localDay(moment) == day; }

// The three figures are the total, what is paid and what is still owed. The order of the tests
// matters, as a bill can fit several of them.
BillPaymentSummary orderPaymentSummary(const OrderModel& bill, QDate day, const SettlementLookups& lookups) {
  const double total = bill.total;
  const QString status = bill.status.trimmed().toLower();
  if (status == QLatin1String("cancelled") || status == QLatin1String("deleted") || status == QLatin1String("returned"))
    return {total, 0, 0};
  const QString text = instructionsOf(bill);
  // A settlement row counts as paid in full, and is tested before the credit cases so that its
  // mode or tags cannot make it a debt.
  if (text.contains(kSettlementMarker)) return {total, total, 0};
  if (text.contains(order_tags::kAdvance)) {
    const double advance = advanceTagValue(text).value_or(0);
    // An advance of 300 on 1000 leaves 700, and one above the total leaves 0. The upper bound is
    // never below 0, since clamp needs its bounds in order even for a negative total.
    return {total, advance, std::clamp(total - advance, 0.0, std::max(total, 0.0))};
  }
  if (!isCreditBill(bill)) return {total, total, 0};
  // Seen on the day it was made, a bill settled on another day is still owed in full. This has to
  // come before the lookup, whose record would already show it as paid.
  if (fallsOn(bill.createdAt, day) && settledOnLaterDay(bill)) return {total, 0, total};

  // A record goes before the tags, and the rest is taken from the record's own total. A rest of up
  // to 0.01 counts as rounding and becomes 0.
  if (const CreditSettlementModel* found = lookups.find(bill)) {
    const double rest = found->totalAmount - found->settledAmount;
    return {total, found->settledAmount, rest > 0.01 ? rest : 0};
  }

  // Without a record the tags decide. Full settlement is tested first, since partial payments may
  // stand beside it and would leave a balance.
  if (text.contains(order_tags::kSettledFromCredit)) return {total, total, 0};
  if (text.contains(QLatin1String("PARTIAL_PAYMENT:"))) {
    const double paid = order_tags::partialPaymentsPaid(text);
    return {total, paid, std::clamp(total - paid, 0.0, std::max(total, 0.0))};
  }
  return {total, 0, total};
}

// Uses the same test for a settlement on another day as orderPaymentSummary, so that the label and
// the amounts agree when both are asked for the same day.
QString displayPaymentMode(const OrderModel& bill, QDate day) {
  const QString text = instructionsOf(bill);
  if (text.contains(kSettlementMarker)) {
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(Credit Settlement\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString mode = bill.paymentMode.value_or(QStringLiteral("Cash"));
    // The stored ending is cut off before the shorter one is added: "Cash (Credit Settlement)"
    // becomes "Cash (Credit Settled)", or "Cash (Credit Partial)" with the partial marker.
    mode = mode.remove(suffix).trimmed();
    return mode + (text.contains(kSettlementPartial) ? QStringLiteral(" (Credit Partial)")
                                                     : QStringLiteral(" (Credit Settled)"));
  }
  if (!isCreditBill(bill)) {
    const QString mode = bill.paymentMode.value_or(QString()).trimmed();
    return mode.isEmpty() ? QStringLiteral("Cash") : mode;
  }
  if (fallsOn(bill.createdAt, day) && settledOnLaterDay(bill)) return QStringLiteral("Credit");
  if (!text.contains(order_tags::kSettledFromCredit))
    return text.contains(QLatin1String("PARTIAL_PAYMENT:")) ? QStringLiteral("Credit (Partially Paid)")
                                                             : QStringLiteral("Credit");
  return bill.paymentMode.value_or(QStringLiteral("Cash")) + QStringLiteral(" (Credit Settled)");
}

// An advance bill shows its advance. Without one, or with an amount of 0 or an unreadable one, the
// bill's total is shown.
double displayAmount(const OrderModel& bill) {
  const auto advance = advanceTagValue(instructionsOf(bill));
  return advance && *advance > 0 ? *advance : bill.total;
}

// A cancelled bill or a cleared balance rules pending out before the lines are looked at. After
// that a single line with a pick-up date is enough, whichever day it names. JSON that does not
// read is no error here and leaves the answer to isPendingAdvance.
bool isPending(const OrderModel& bill) {
  if (bill.status.toLower() == QLatin1String("cancelled")) return false;
  const QString text = instructionsOf(bill);
  if (text.contains(order_tags::kBalanceCleared)) return false;
  if (bill.itemsJson && !bill.itemsJson->isEmpty()) {
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(bill.itemsJson->toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isArray()) {
      // A line that is not a map leaves the decision to the tags.
      for (const auto& v : doc.array()) {
        if (!v.isObject()) break;
        const QJsonValue date = v.toObject().value(QLatin1String("pickupDate"));
        // Null, missing and empty text count as no date; other values count as one without being
        // parsed.
        if (!date.isNull() && !date.isUndefined() && !(date.isString() && date.toString().isEmpty())) return true;
      }
    }
  }
  return bill.isPendingAdvance();
}

}  // namespace tallimor::bills
