/*
 * Computes the figures and texts for settling a credit and carries the settlement through the
 * providers involved. SettleFigures starts with the whole due as the amount to pay; its checks and
 * texts are worked out from the current fields at each call, so they follow a changed amount.
 * settleCreditBookRow then goes through the order, the settlement record, the expense and the
 * reports in turn, and an exception from the order or settlement step does not stop the later
 * ones.
 */
#include "features/pos/logic/credit_settle.h"

#include "core/state/provider_container.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/providers/credit_settlements_provider.h"
#include "features/pos/providers/settled_credits_provider.h"
#include "features/reports/providers/reports_provider.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {
constexpr double kTolerance = 0.01;
}

SettleFigures::SettleFigures(double total, double alreadyPaid) {
  // A remainder of a cent or less, or an overpaid bill, counts as nothing due, so remainingDue
  // starts out at zero or above.
  const double due = total - alreadyPaid;
  remainingDue = due > kTolerance ? due : 0;
  paying = remainingDue;
}

// With 500 due, 500.005 is still accepted and 500.02 is not. With nothing due, the initial amount
// of 0 is invalid.
bool SettleFigures::valid() const { return paying > 0 && paying <= remainingDue + kTolerance; }
bool SettleFigures::full() const { return valid() && paying >= remainingDue - kTolerance; }
// An amount slightly over the due gives a balance of 0, not a negative one.
double SettleFigures::balance() const { return std::clamp(remainingDue - paying, 0.0, remainingDue); }

// Halves are whole amounts, with .5 rounded up: 125 gives 63. Below 100 no half is offered.
std::optional<double> SettleFigures::half() const {
  if (remainingDue < 100) return std::nullopt;
  return std::round(remainingDue / 2);
}

QString SettleFigures::statusLine(const QString& currency) const {
  if (paying > remainingDue + kTolerance)
    return QStringLiteral("Amount cannot exceed remaining due (%1)").arg(creditAmountText(currency, remainingDue));
  if (paying <= 0) return QStringLiteral("Please enter an amount greater than 0");
  if (full()) return QStringLiteral("✓ Full Settlement — Bill will be completely closed!");
  return QStringLiteral("⚡ Partial Payment — Balance %1 will remain due.").arg(creditAmountText(currency, balance()));
}

QString SettleFigures::confirmText(const QString& currency) const {
  return (full() ? QStringLiteral("Confirm Full Settle (%1)") : QStringLiteral("Confirm Partial (%1)"))
      .arg(creditAmountText(currency, paying));
}

double readPayingAmount(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

QString settleResultMessage(const QString& currency, const QString& customerName, double paying,
                            const QString& paymentMode, bool full, double balance) {
  const QString name = customerName.isEmpty() ? QStringLiteral("Customer") : customerName;
  if (full)
    return QStringLiteral("Fully settled %1 via %2 for %3!").arg(creditAmountText(currency, paying), paymentMode, name);
  return QStringLiteral("Partially settled %1 via %2 for %3! (Balance: %4)")
      .arg(creditAmountText(currency, paying), paymentMode, name, creditAmountText(currency, balance));
}

// The row and the mode are taken by value because the coroutine suspends; `ref` is a reference and
// must outlive it.
QCoro::Task<void> settleCreditBookRow(ProviderContainer& ref, CreditBookRow row, double paying, QString paymentMode,
                                      bool full) {
  // The bill's tags.
  std::optional<qint64> orderId = row.orderId;
  // The bill number is looked up only when the row has no order id, and only among orders already
  // loaded.
  if (!orderId && !row.billNo.isEmpty()) {
    const OrdersState& orders = ref.read(ordersProvider).state();
    if (orders.hasData())
      for (const OrderModel& o : orders.value())
        if (o.orderNumber == row.billNo) {
          orderId = o.id;
          break;
        }
  }
  if (orderId) {
    try {
      co_await ref.read(ordersProvider).settleCreditOrder(*orderId, paymentMode, full, paying);
    } catch (const std::exception&) {
    }
  }

  // The settlement record: the row's own while it is open, else an open one of
  // the same bill, which may have appeared since the row was drawn.
  std::optional<qint64> settlementId = row.creditSettlementId;
  try {
    CreditSettlementsNotifier& settlements = ref.read(creditSettlementsProvider);
    // A local copy of the list, so `own` keeps pointing at a live element during the search.
    const QList<CreditSettlementModel> list = settlements.currentList();
    const CreditSettlementModel* own = nullptr;
    if (settlementId)
      for (const CreditSettlementModel& r : list)
        if (r.id == *settlementId) own = &r;
    if (!own || own->isSettled()) {
      for (const CreditSettlementModel& r : list) {
        if (r.isSettled()) continue;
        // Both sides need a real value first; otherwise a row without a bill number or order id
        // would match any record lacking the same. If no open record matches, settlementId keeps
        // what the row gave.
        if ((!row.billNo.isEmpty() && r.orderNumber == row.billNo) || (row.orderId && r.orderId == row.orderId)) {
          settlementId = r.id;
          break;
        }
      }
    }
    if (settlementId) co_await settlements.settleCredit(*settlementId, paymentMode, row.billNo, paying);
  } catch (const std::exception&) {
  }

  // An expense leaves the book as a whole, whatever part of it was paid.
  if (row.expenseId) ref.read(settledCreditsProvider).settleCredit(*row.expenseId);

  // Comes last so that reports worked out afresh start from the settled state.
  try {
    ref.invalidate(reportsEngineProvider);
  } catch (const std::exception&) {
  }
}

}  // namespace tallimor
