/*
 * Works out the figures and wording of a payment on a credit bill, and records the payment in one
 * place only. settleBill claims the names the bill goes by, then settleRecordPayment reads the
 * figures again and hands the amount to the expense list, the open settlement record or the order.
 * Names claimed on the way are gathered in one list, which settleBill releases once the answer is
 * there. The claimed names sit in a set shared by the whole program, which isSettling reads, and
 * SettleWatch signals its changes.
 */
#include "features/credits/logic/credit_settle.h"

#include "core/state/provider_container.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/reports/providers/reports_provider.h"

#include "core/providers/general_settings_provider.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "features/orders/models/partial_payments.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {
constexpr double kTolerance = 0.01;
}

// The amount to pay starts as the whole due: a total of 500 with 200 paid gives 300 in both
// fields. An overpaid bill gives 0 in both, which valid() turns down.
SettleFigures::SettleFigures(double total, double alreadyPaid) {
  const double due = total - alreadyPaid;
  remainingDue = due > kTolerance ? due : 0;
  paying = remainingDue;
}

// With 300 due, 300.005 is valid and 300.50 is not; NaN fails the first comparison.
bool SettleFigures::valid() const { return paying > 0 && paying <= remainingDue + kTolerance; }
bool SettleFigures::full() const { return valid() && paying >= remainingDue - kTolerance; }
// Paying 300.005 of 300 would leave a negative balance, so it is held at 0. The clamp needs a due
// that is not negative, as the constructor sets it.
double SettleFigures::balance() const { return std::clamp(remainingDue - paying, 0.0, remainingDue); }

std::optional<double> SettleFigures::half() const {
  if (remainingDue < 100) return std::nullopt;
  // Halves round away from zero, so a due of 125 offers 63.
  return std::round(remainingDue / 2);
}

FilledText SettleFigures::statusLine(const QString& currency) const {
  // Excess and zero are ruled out first, so an amount that full() then declines is a valid part
  // payment.
  if (paying > remainingDue + kTolerance)
    return {QStringLiteral("Amount cannot exceed remaining due (%1)"), {creditAmountText(currency, remainingDue)}};
  if (paying <= 0) return {QStringLiteral("Please enter an amount greater than 0"), {}};
  if (full()) return {QStringLiteral("✓ Full Settlement — Bill will be completely closed!"), {}};
  return {QStringLiteral("⚡ Partial Payment — Balance %1 will remain due."), {creditAmountText(currency, balance())}};
}

// An amount that is not valid also gets the partial wording, so these words do not tell whether it
// can be paid.
FilledText SettleFigures::confirmText(const QString& currency) const {
  return {full() ? QStringLiteral("Confirm Full Settle (%1)") : QStringLiteral("Confirm Partial (%1)"),
          {creditAmountText(currency, paying)}};
}

double readPayingAmount(const QString& text) {
  return readTypedAmount(text, QStringLiteral("the paying amount")).value();
}

QString settleResultMessage(const QString& currency, const QString& customerName, double paying,
                            const QString& paymentMode, bool full, double balance) {
  const QString name = customerName.isEmpty() ? QStringLiteral("Customer") : customerName;
  // All texts go in through a single arg() call, so a "%1" inside a customer's name is not itself
  // replaced.
  if (full)
    return QStringLiteral("Fully settled %1 via %2 for %3!").arg(creditAmountText(currency, paying), paymentMode, name);
  return QStringLiteral("Partially settled %1 via %2 for %3! (Balance: %4)")
      .arg(creditAmountText(currency, paying), paymentMode, name, creditAmountText(currency, balance));
}

SettleTarget SettleTarget::of(const CreditBookRow& row) {
  // Filled by position: the order id and the record id have the same type, so swapping those two
  // fields in the struct would still compile and mix them up.
  return {row.billNo, row.orderId, row.creditSettlementId, row.expenseId};
}

// Each part must be spelled as in identities(), since the in-flight set is filled from that list
// and may be asked with this key. The prefixes keep order 7 apart from record 7.
QString SettleTarget::key() const {
  if (!billNo.isEmpty()) return billNo;
  if (orderId) return QStringLiteral("order#") + QString::number(*orderId);
  if (creditSettlementId) return QStringLiteral("credit#") + QString::number(*creditSettlementId);
  if (expenseId) return QStringLiteral("expense#") + *expenseId;
  return {};
}

// Lists the parts in the order key() tries them, so the first entry equals the key.
QStringList SettleTarget::identities() const {
  QStringList out;
  if (!billNo.isEmpty()) out << billNo;
  if (orderId) out << QStringLiteral("order#") + QString::number(*orderId);
  if (creditSettlementId) out << QStringLiteral("credit#") + QString::number(*creditSettlementId);
  if (expenseId) out << QStringLiteral("expense#") + *expenseId;
  return out;
}

SettleWatch& SettleWatch::instance() {
  static SettleWatch watch;
  return watch;
}

namespace {

// One set for the whole program, not one per store or screen: the due tab
// and the credit book may hold different objects for the same bill.
QSet<QString>& settleKeysInFlight() {
  // The set has no lock, so its users must stay on one thread.
  static QSet<QString> keys;
  return keys;
}

// Takes every key, or none when one of them is already taken.
bool settleClaim(const QStringList& keys, QStringList& held) {
  // Every key is checked before the first is inserted, so a refused claim leaves nothing behind.
  // Keys already held belong to this same payment and do not block it, which lets it add the
  // record's names to those of the target.
  for (const QString& k : keys)
    if (!held.contains(k) && settleKeysInFlight().contains(k)) return false;
  bool added = false;
  for (const QString& k : keys)
    if (!held.contains(k)) {
      settleKeysInFlight().insert(k);
      held << k;
      added = true;
    }
  // Sent after the whole claim is in the set, and not at all when no key was new.
  if (added) emit SettleWatch::instance().changed();
  return true;
}

void settleRelease(const QStringList& held) {
  // The keys go before the signal, so a screen asking isSettling() in answer to it sees the
  // payment ended.
  for (const QString& k : held) settleKeysInFlight().remove(k);
  if (!held.isEmpty()) emit SettleWatch::instance().changed();
}

QString settleBusyText() { return QStringLiteral("A payment on this bill is already being recorded."); }

// The open record that takes a payment on the target: its own while open,
// else an open one of the same bill, which may have appeared since the row
// was drawn. `settledOnly` tells that the bill has records but all settled.
std::optional<CreditSettlementModel> settleOpenRecordOf(const QList<CreditSettlementModel>& list, const SettleTarget& t,
                                                  bool& settledOnly) {
  settledOnly = false;
  for (const CreditSettlementModel& r : list)
    if (t.creditSettlementId && r.id == *t.creditSettlementId) {
      if (!r.isSettled()) return r;
      settledOnly = true;
    }
  // Reached also when the target's own record is settled, as another record of the bill may be
  // open.
  for (const CreditSettlementModel& r : list) {
    // Testing that the target has an order id keeps two absent ids from comparing equal.
    const bool same = (!t.billNo.isEmpty() && r.orderNumber == t.billNo) || (t.orderId && r.orderId == t.orderId);
    if (!same) continue;
    if (!r.isSettled()) return r;
    settledOnly = true;
  }
  return std::nullopt;
}

// The id decides over the number when both are known. The order is returned as a copy, so it does
// not depend on the list afterwards.
std::optional<OrderModel> settleOrderOf(const QList<OrderModel>& orders, const SettleTarget& t) {
  if (t.orderId)
    for (const OrderModel& o : orders)
      if (o.id == *t.orderId) return o;
  if (!t.billNo.isEmpty())
    for (const OrderModel& o : orders)
      if (o.orderNumber == t.billNo) return o;
  return std::nullopt;
}

QString settleOverDueText(ProviderContainer& ref, double due) {
  const QString currency = ref.read(generalSettingsProvider).state().currency;
  return due <= kTolerance ? QStringLiteral("This bill is already settled.")
                           : QStringLiteral("Only %1 is still due on this bill; nothing was recorded.")
                                 .arg(currency + exactNumberText(std::round(due * 100) / 100));
}

// The target and the mode are taken by value so they survive each suspension; the held list
// belongs to settleBill, which awaits this call and releases the names.
QCoro::Task<DeliveryAnswer> settleRecordPayment(ProviderContainer& ref, SettleTarget target, double paying,
                                                QString paymentMode, QStringList& held) {
  // An expense is owed by the shop, kept on this device only, and leaves the
  // book as a whole: only its full amount settles it.
  if (target.expenseId) {
    std::optional<double> owed;
    for (const ExpenseModel& e : ref.read(expensesProvider).state())
      if (e.id == *target.expenseId) owed = e.rate;
    if (!owed) co_return DeliveryAnswer::refused(QStringLiteral("The expense is not on this device."));
    // An expense of 250 takes 250 and refuses both 200 and 300.
    if (std::abs(paying - *owed) > kTolerance)
      co_return DeliveryAnswer::refused(QStringLiteral("An expense is settled in full only (%1).")
                                            .arg(ref.read(generalSettingsProvider).state().currency +
                                                 exactNumberText(std::round(*owed * 100) / 100)));
    if (!ref.read(settledCreditsProvider).settleCredit(*target.expenseId))
      co_return DeliveryAnswer::refused(QStringLiteral("The payment could not be saved on this device."));
    co_return DeliveryAnswer::recorded();
  }

  CreditSettlementsNotifier& settlements = ref.read(creditSettlementsProvider);
  // The row may have been drawn before the records came: what they say was
  // paid already decides what may still be paid.
  if (!settlements.state().hasData()) co_await settlements.loadCreditSettlements();
  // Without the records a bill's own tags would be taken for all that was
  // paid, and a payment its record already counts would be taken again.
  if (!settlements.state().hasData())
    co_return DeliveryAnswer::refused(
        QStringLiteral("Could not read the credit records, so nothing was recorded. Please try again in a moment."));
  bool settledOnly = false;
  if (const auto record = settleOpenRecordOf(settlements.currentList(), target, settledOnly)) {
    // The writer found may be known on another screen by names this row lacks.
    SettleTarget writer{record->orderNumber, record->orderId, record->id, {}};
    if (!settleClaim(writer.identities(), held)) co_return DeliveryAnswer::refused(settleBusyText());
    // Nothing suspends between finding the record and this check, so the due is that of the
    // current list. If 300 of 500 was paid meanwhile, a payment of 400 is refused, as 200 is left.
    const double due = std::max(0.0, record->totalAmount - record->settledAmount);
    if (paying > due + kTolerance) co_return DeliveryAnswer::refused(settleOverDueText(ref, due));
    co_return co_await settlements.settleCredit(record->id, paymentMode, target.billNo, paying);
  }
  // The order's tags are not tried here: they may lack what the settled record took, and the bill
  // would be paid again.
  if (settledOnly) co_return DeliveryAnswer::refused(settleOverDueText(ref, 0));

  OrdersNotifier& orders = ref.read(ordersProvider);
  if (!orders.state().hasData())
    co_return DeliveryAnswer::refused(QStringLiteral("Bills are still loading; nothing was recorded. Try again."));
  const auto order = settleOrderOf(orders.state().value(), target);
  if (!order) co_return DeliveryAnswer::refused(QStringLiteral("The bill is not on this device."));
  {
    SettleTarget writer{order->orderNumber, order->id, {}, {}};
    if (!settleClaim(writer.identities(), held)) co_return DeliveryAnswer::refused(settleBusyText());
  }
  const QString tags = order->specialInstructions.value_or(QString());
  // The settled tag makes the due 0, whatever the part-payment tags add up to.
  const double due = tags.contains(order_tags::kSettledFromCredit)
                         ? 0
                         : std::max(0.0, order->total - order_tags::partialPaymentsPaid(tags));
  // With nothing due, a payment of 0.005 would pass the first test; the second refuses it.
  if (paying > due + kTolerance || due <= kTolerance) co_return DeliveryAnswer::refused(settleOverDueText(ref, due));
  co_return co_await orders.settleCreditOrder(order->id, paymentMode, paying >= due - kTolerance, paying);
}

}  // namespace

bool isSettling(const QString& key) { return settleKeysInFlight().contains(key); }

bool isSettling(const SettleTarget& target) {
  // One shared name is enough, so a screen knowing only the order id notices a payment that
  // claimed it along with the bill number.
  for (const QString& k : target.identities())
    if (settleKeysInFlight().contains(k)) return true;
  return false;
}

QCoro::Task<DeliveryAnswer> settleBill(ProviderContainer& ref, SettleTarget target, double paying,
                                       QString paymentMode) {
  const QString key = target.key();
  if (key.isEmpty()) co_return DeliveryAnswer::refused(QStringLiteral("The bill is not on this device."));
  // Written as a negated comparison so that NaN is refused too; the second test stops infinity.
  if (!(paying > 0) || !std::isfinite(paying))
    co_return DeliveryAnswer::refused(QStringLiteral("Please enter an amount greater than 0"));
  QStringList held;
  // Claimed before the first co_await, so a second call for the same bill finds its names taken.
  if (!settleClaim(target.identities(), held)) co_return DeliveryAnswer::refused(settleBusyText());
  DeliveryAnswer answer;
  // An exception becomes a refusal so the release below still runs; names left in the set would
  // block the bill until the program ends.
  try {
    answer = co_await settleRecordPayment(ref, target, paying, paymentMode, held);
  } catch (const std::exception& e) {
    answer = DeliveryAnswer::refused(QString::fromUtf8(e.what()));
  }
  settleRelease(held);
  // The reports are asked to compute again; the engine itself is kept, as
  // screens watching it still hold it.
  if (answer.ok()) emit ref.read(ordersProvider).reportsInvalidated();
  co_return answer;
}

}  // namespace tallimor
