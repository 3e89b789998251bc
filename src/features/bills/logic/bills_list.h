#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "features/bills/logic/bill_payment.h"
#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"
#include "features/wallet/models/wallet_model.h"

namespace tallimor::bills {

// What the bills history is asked to list.
struct BillsQuery {
  QDate day;
  QString filter = QStringLiteral("All");  // All, Pending, Advance, Cash, UPI, Cancelled, Deleted
  QString sort = QStringLiteral("Time");   // Time, Token, Invoice Number, High to Low, Low to High
  QString search;
};

struct BillsList {
  QList<OrderModel> rows;
  // Bills sold on the day (cancelled and removed ones listed but not counted),
  // and the credit payments received on it, whichever day their bill is of.
  int bills = 0;
  int creditPayments = 0;
  // What the day's bills come to; the money received on the day (at the sale,
  // or as credit paid back); what the day's bills still owe; what they took
  // from wallets, whose money came in at the refills.
  double billed = 0;
  double collected = 0;
  double creditDue = 0;
  double wallet = 0;
  // The wallet refills taken on the day, in `collected` too: money received
  // outside the sales.
  int refills = 0;
  double refilled = 0;
  // The credit records by bill, for reading each row's payment state.
  SettlementLookups lookups;
};

// The rows of one view before its search, in their final order, with what a
// search needs to narrow them and total them again without assembling them:
// per row its payment summary, whether it counts in the totals, and (once
// `prepareSearch` ran) the texts a search looks in.
struct PreparedBills {
  QDate day;
  QList<OrderModel> rows;
  QList<BillPaymentSummary> summaries;
  QList<bool> counted;
  QStringList lowerNumbers;
  QStringList lowerLabels;
  QStringList totalTexts;
  SettlementLookups lookups;
};

// Everything of `query` but its search.
PreparedBills prepareBills(const QList<OrderModel>& bills, const QList<CreditPaymentTransactionModel>& payments,
                           const QList<CreditSettlementModel>& settlements, const BillsQuery& query);
// The same over the store's bills and the kept bills it lacks (`beyond`),
// as though they were one list, the store's first.
PreparedBills prepareBills(const QList<OrderModel>& store, const QList<OrderModel>& beyond,
                           const QList<CreditPaymentTransactionModel>& payments,
                           const QList<CreditSettlementModel>& settlements, const BillsQuery& query);

// Fills the texts a search looks in, once: a view opened without a search
// never needs them.
void prepareSearch(PreparedBills& prepared);

// The prepared rows whose number or customer holds `search` in any letter
// case, or whose amount holds it as typed, in the prepared order, with their
// totals. `keptRows`, when given, receives their places in `prepared.rows`.
BillsList searchBills(const PreparedBills& prepared, const QString& search, QList<qsizetype>* keptRows = nullptr);

// The rows of one view, in their final order, with the totals of the bills that
// still stand. Credit paid on the day for bills of other days comes as extra
// rows made in memory (never stored).
BillsList assembleBillsList(const QList<OrderModel>& bills, const QList<CreditPaymentTransactionModel>& payments,
                            const QList<CreditSettlementModel>& settlements, const BillsQuery& query,
                            const QList<TakenRefill>& refills = {});

// Counts the refills taken on the view's day into its money: every one in the
// All view, those in cash in the Cash view, the others in the UPI view; none
// in the other views or under a search, which list bills.
void addRefills(BillsList& list, const QList<TakenRefill>& refills, const BillsQuery& query);

// Settlement rows of one credit record; `bill` is its matching bill when there is one.
OrderModel settlementRowFromPayment(const CreditPaymentTransactionModel& payment, const OrderModel* bill);
OrderModel settlementRowFromSettlement(const CreditSettlementModel& settlement, const OrderModel* bill);

// The Token and Invoice order: whole numbers first by value (equal values by
// their text), then every other text in text order.
bool lessByNumberOrText(const QString& a, const QString& b);

// Paid in advance or on credit, by any of the marks a bill can carry.
bool passesAdvanceTest(const OrderModel& bill);

}  // namespace tallimor::bills
