/*
 * Turns the open balance of an advance bill into a balance receipt of its own. collectBalance asks
 * for confirmation, reads the loaded orders again, stores the new order, moves the receipt prefix
 * on, marks the first bill as cleared and finally replaces this screen with one showing the new
 * receipt. Each step relies on the one before it, and collecting_ stays set throughout so that a
 * second press does nothing. After every wait the screen may be gone, so a guarded pointer is
 * tested before members are used again.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/balance_collection.h"
#include "features/receipts/logic/receipt_actions.h"
#include "features/receipts/logic/receipt_text.h"

#include <QPointer>
#include <QPushButton>

namespace tallimor {

namespace {

constexpr int kBarMs = 3000;

// Orders without a loaded value count as an empty list, so callers need no separate case for them.
QList<OrderModel> loadedOrders(ProviderContainer& ref) {
  return ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
}

std::optional<OrderModel> orderNumbered(const QList<OrderModel>& orders, const QString& number) {
  for (const OrderModel& o : orders)
    if (o.orderNumber == number) return o;
  return std::nullopt;
}

}  // namespace

bool ReceiptScreen::balanceCollectable() const {
  return balanceDueOpen(args_) && !balanceAlreadyCollected(loadedOrders(ref_), args_.orderNumber);
}

QCoro::Task<void> ReceiptScreen::collectBalance() {
  // The screen is replaced only at the very end: a second press meanwhile
  // would make a second balance receipt for the same bill.
  if (collecting_) co_return;
  collecting_ = true;
  refreshActions();
  // Either wait below can outlast the screen; this pointer turns null when it is destroyed.
  QPointer<ReceiptScreen> self(this);
  // For the exits that leave this screen in place. The successful path skips it because the screen
  // is replaced.
  const auto done = [&self] {
    if (!self) return;
    self->collecting_ = false;
    self->refreshActions();
  };

  auto* confirm = new AppDialog(this, QStringLiteral("Clear Balance"), QStringLiteral("Clear balance and generate a receipt?"));
  confirm->addButton(QStringLiteral("Cancel"), 0);
  confirm->addButton(QStringLiteral("Clear Balance"), 1, true);
  const int answer = co_await openAndWait(confirm);
  if (!self) co_return;
  // Read after the dialog, not before: a balance receipt stored while the question stood open must
  // end the collection here.
  const QList<OrderModel> orders = loadedOrders(ref_);
  if (answer != 1 || balanceAlreadyCollected(orders, args_.orderNumber)) {
    done();
    co_return;
  }

  // One moment serves the token's date, the cleared tag and the fallback date of the first bill,
  // so they cannot fall on different sides of midnight.
  const QDateTime now = Clock::instance().now();
  const BusinessSettingsModel settings = ref_.read(businessSettingsProvider).state();
  const BalanceReceiptNumber number = nextBalanceReceiptNumber(settings.receiptIdPrefix, orders);
  const std::optional<OrderModel> first = orderNumbered(orders, args_.orderNumber);
  const QString phone =
      resolveReceiptCustomerPhone(args_.orderNumber, orders, args_.customerPhone, currentSpecialInstructions_)
          .value_or(args_.customerPhone.value_or(QString()));

  BalanceOrderInput in;
  in.tokenNumber = balanceTokenNumber(orders, now.date());
  in.receiptNumber = number.number;
  in.line = balanceLine(args_);
  in.customerName = args_.customerName;
  in.phone = phone;
  in.firstBillNumber = args_.orderNumber;
  in.advancePaid = args_.advancePaid.value_or(0);
  in.firstBillTotal = args_.grandTotal;
  // A bill missing from the loaded orders has no known creation time; the current time stands in,
  // and the marking step further down is skipped.
  in.firstBillCreatedAt = first ? first->createdAt : now;

  // The balance receipt comes first: until it is stored, neither the first
  // bill nor the receipt prefix may change.
  auto& store = ref_.read(ordersProvider);
  QJsonObject order = toJsonObject(balanceOrderEntries(in));
  if (const std::optional<QString> error = store.createOrder(order)) {
    SnackBar::show(this, QStringLiteral("Could not collect balance: ") + *error, SnackBar::Kind::Error, kBarMs);
    done();
    co_return;
  }

  ref_.read(businessSettingsProvider).saveSettings(settings.copyWith({.receiptIdPrefix = number.nextPrefix}));

  // Kept for later instead of ending the work: the balance receipt is already stored and has to be
  // shown even when the first bill could not be marked.
  std::optional<QString> markError;
  if (first) {
    // The pick-up belongs to the advance bill only; once collected it no
    // longer waits for one.
    const std::optional<QString> items =
        first->itemsJson ? std::optional<QString>(withoutPickupTimes(*first->itemsJson)) : std::nullopt;
    markError = co_await store.updateOrder(
        first->id, order_tags::appendBalanceCleared(first->specialInstructions.value_or(QString()), number.number, now),
        first->discount, first->total, std::nullopt, items);
    if (markError) TWARN(lcSync) << "Bill " << args_.orderNumber << " not marked as cleared: " << *markError;
  }
  if (!self) co_return;
  // replace() acts on the navigator, so with another page on top the stored receipt is not opened
  // and the button state is just restored.
  if (nav_.top() != this) {
    done();
    co_return;
  }

  ReceiptArgs next;
  next.items = {in.line};
  // The totals repeat the whole first bill, while the cash received is the price of the balance
  // line alone.
  next.subtotal = next.grandTotal = args_.grandTotal;
  next.discount = 0;
  next.paymentMode = QStringLiteral("Cash");
  next.cashReceived = in.line.price;
  next.isCashEntered = true;
  next.upiAmount = 0;
  next.customerName = args_.customerName;
  next.customerAddress = args_.customerAddress;
  if (!phone.isEmpty()) next.customerPhone = phone;
  next.orderNumber = number.number;
  next.advancePaid = args_.advancePaid;
  next.isFromHistory = false;
  next.isBalanceReceipt = true;
  // Taken out of the members first, because this screen may no longer exist once replace() has
  // run; the message below therefore hangs on the navigator.
  ProviderContainer& ref = ref_;
  Navigator& nav = nav_;
  nav.replace([&ref, next](Navigator& n) -> QWidget* { return new ReceiptScreen(ref, n, next); });
  if (markError) SnackBar::show(&nav, QStringLiteral("Error: ") + *markError, SnackBar::Kind::Error, kBarMs);
}

}  // namespace tallimor
