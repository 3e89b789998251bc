#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"

namespace tallimor::bills {

// How much of a bill counts as billed, collected and still owed on the day viewed.
struct BillPaymentSummary {
  double total = 0;
  double paid = 0;
  double due = 0;
  bool operator==(const BillPaymentSummary&) const = default;
};

// Credit records of every day, keyed by trimmed bill number and by bill id;
// a later record of the same key wins.
struct SettlementLookups {
  QList<CreditSettlementModel> records;
  QHash<QString, qsizetype> byNumber;
  QHash<qint64, qsizetype> byId;
  const CreditSettlementModel* find(const OrderModel& bill) const;
};
SettlementLookups makeSettlementLookups(const QList<CreditSettlementModel>& settlements);

// Rows the bills list makes in memory for credit paid on the viewed day.
inline const QString kSettlementMarker = QStringLiteral("CREDIT_REPLICATED_SETTLED_");
inline const QString kSettlementFull = QStringLiteral("CREDIT_REPLICATED_SETTLED_FULL");
inline const QString kSettlementPartial = QStringLiteral("CREDIT_REPLICATED_SETTLED_PARTIAL");

bool isSettlementRow(const OrderModel& bill);

// The payments a credit bill's own tags record, each dated when it was
// taken: its part payments, then the rest when it was settled in full. A
// credit bill the back end keeps no credit record of is paid back this way.
QList<CreditPaymentTransactionModel> repaymentsInTags(const OrderModel& bill);
// The repayments of the credit bills among `bills` that neither a repayment
// nor a credit record names (by number or id), read from their tags: with
// `repayments`, every repayment once.
QList<CreditPaymentTransactionModel> repaymentsOfUnrecordedBills(const QList<OrderModel>& bills,
                                                                 const QList<CreditPaymentTransactionModel>& repayments,
                                                                 const QList<CreditSettlementModel>& records);
// Sold on credit, or carrying a tag of credit paid back.
bool isCreditBill(const OrderModel& bill);
// Carries a tag of credit paid back (in part, or settled): only such a bill
// can hold a repayment in its tags.
bool carriesRepaymentTags(const OrderModel& bill);
// Paid from a prepaid wallet: its money came in at the refill, not at the sale.
bool isWalletBill(const OrderModel& bill);
// The receipt of an advance bill's balance: money received for a bill billed
// on its own day, as credit paid back is; no second sale and no item sold.
bool isBalanceReceipt(const OrderModel& bill);
// A credit bill whose payment was recorded on a day other than its own.
bool settledOnLaterDay(const OrderModel& bill);
// The value of the first "ADVANCE:" segment (0 when it does not read), none without one.
std::optional<double> advanceTagValue(const QString& instructions);

BillPaymentSummary orderPaymentSummary(const OrderModel& bill, QDate day, const SettlementLookups& lookups);
QString displayPaymentMode(const OrderModel& bill, QDate day);
// The amount a bill sorts by: an advance bill sorts by what was paid up front.
double displayAmount(const OrderModel& bill);
bool isPending(const OrderModel& bill);

// True when `moment`, in local time, falls on `day`.
bool fallsOn(const QDateTime& moment, QDate day);
// The local calendar day of a moment; a moment kept in local time is read as
// it is, with no look-up of the zone (which costs a file check each time).
QDate localDay(const QDateTime& moment);
// Local wall-clock milliseconds, for ordering moments cheaply.
qint64 localClockKey(const QDateTime& moment);

}  // namespace tallimor::bills
