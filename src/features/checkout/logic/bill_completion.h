#pragma once

#include "features/checkout/logic/checkout_rules.h"
#include "features/counter/models/cart_item.h"
#include "features/counter/providers/cart_provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

namespace tallimor {

class ProviderContainer;

// What the checkout sheet hands over when the cashier completes a bill.
struct CheckoutInput {
  CheckoutEntries entries;
  // The wallet holder the sheet found; the sheet runs its look-up of a typed
  // ID before it completes a wallet bill.
  std::optional<WalletHolder> wallet;
};

// A bill that is on disk in the order store, ready for its effects.
struct CompletedBill {
  QJsonObject order;
  QString number;
  int token = 1;
  bool offline = false;
  // The id of the order that was edited; none for a new bill.
  std::optional<qint64> editedId;
  // The name the customer records are kept under (may carry a "-n").
  QString displayName;
  SettledPayment payment;
  // A number the series pointed at that an earlier bill already carries.
  std::optional<QString> takenNumber;
  QList<CartItem> lines;
  // The figures the bill was stored with. What follows the bill (receipt,
  // points, the customer's spend) uses these, never the cart worked out
  // again later: an offer that ends meanwhile would split the figures.
  CartTotals totals;
  // The stock the bill moves, owed on disk from the write that stored it (an
  // entry of owed_stock); without a "ref" when it could not be written.
  QJsonObject owedStock;
};

using CompletionResult = std::variant<CheckoutRefusal, CompletedBill>;

// An edit whose bill the order store does not hold (a bill kept only by day,
// or one gone meanwhile) is refused with this text.
inline const QString kEditedBillNotHeld =
    QStringLiteral("This bill is not among the bills this till holds, so it cannot be edited here.");

// Checks the bill, gives it its number and token and puts it in the order
// store, in that order; answers a refusal with nothing saved, or the bill once
// it is stored. Never throws.
QCoro::Task<CompletionResult> completeBill(ProviderContainer& ref, CheckoutInput input);

// Two presses of "Complete Payment" must not make two bills: a start within
// 2.5 s of the last accepted one, or while one runs, is ignored.
class CheckoutGuard {
 public:
  static constexpr qint64 kMinGapMs = 2500;
  // True when a completion may start now (monotonic milliseconds).
  bool tryStart(qint64 nowMs);
  void finish() { running_ = false; }
  bool running() const { return running_; }

 private:
  std::optional<qint64> lastStart_;
  bool running_ = false;
};

}  // namespace tallimor
