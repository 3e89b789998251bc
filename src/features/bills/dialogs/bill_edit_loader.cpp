/*
 * Brings a stored bill back into the counter's cart through a chain of steps, each of which can
 * stop it: the PIN, the stored id, and consent when the cart already has lines. The shared
 * providers are written only after the last of these waits, with no further suspension, so a
 * refusal leaves the bill in progress as it was.
 */
#include "features/bills/dialogs/bill_edit_loader.h"

#include "core/state/provider_container.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/shown_texts.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/logic/counter_customer_fields.h"
#include "features/counter/providers/cart_provider.h"
#include "features/receipts/widgets/pin_dialogs.h"

#include <QPointer>

namespace tallimor {

QString replaceCartQuestion(int lines) {
  return lines == 1 ? shownText(QStringLiteral("Replace the 1 line in the cart?"))
                    : shownText(QStringLiteral("Replace the %1 lines in the cart?"), {QString::number(lines)});
}

// `storedId` and `bill` are taken by value because the coroutine outlives the call that started
// it; `over` and `ref` are not copied, so `ref` must outlast the dialogs.
QCoro::Task<bool> loadBillForEditing(QWidget* over, ProviderContainer& ref,
                                     std::function<std::optional<qint64>()> storedId, ReceiptArgs bill) {
  // `over` can be destroyed while a dialog is awaited; the pointer then turns null and the load
  // ends before anything is replaced.
  QPointer<QWidget> guard(over);
  if (!co_await showAccountantPinDialog(over, ref) || !guard) co_return false;
  const std::optional<qint64> id = storedId();
  if (!id) co_return false;
  CartNotifier& cart = ref.read(cartProvider);
  const int inCart = int(cart.state().size());
  if (inCart > 0) {
    auto* confirm = new AppDialog(over, QStringLiteral("Edit Bill"), replaceCartQuestion(inCart));
    confirm->setObjectName(QStringLiteral("ReplaceCartQuestion"));
    confirm->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
    confirm->addButton(QStringLiteral("Replace"), QDialog::Accepted, true);
    if (co_await openAndWait(confirm) != QDialog::Accepted || !guard) co_return false;
    // The bill in progress stays one undo away.
    cart.clearCart();
  }
  cart.restoreCart(bill.items);
  // The fields of the bill in progress must not stay beside this bill's.
  ref.read(counterCustomerFieldsProvider).clear();
  // A fresh draft replaces the old one whole, so a detail this bill lacks becomes empty text.
  DraftCustomerInfo draft;
  draft.customerName = bill.customerName.value_or(QString());
  draft.customerPhone = bill.customerPhone.value_or(QString());
  draft.address = bill.customerAddress.value_or(QString());
  draft.advance = bill.advancePaid;
  draft.paymentMode = bill.paymentMode;
  ref.read(draftCustomerProvider).setState(draft);
  ref.read(editedPartyHallDetailsProvider).setState(bill.partyHallText);
  ref.read(editingOrderIdProvider).setState(*id);
  co_return true;
}

}  // namespace tallimor
