/*
 * Opens the instant discount dialog on the bill's current total and tags. When it is accepted, the
 * new total and tags replace the screen's current ones, and the preview and action bar are
 * refreshed from them. args_ keeps the figures the screen was opened with.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/providers/receipt_settings_provider.h"
#include "core/state/provider_container.h"
#include "features/counter/dialogs/instant_discount_dialog.h"

#include <QPointer>

namespace tallimor {

void ReceiptScreen::showInstantDiscountDialog() {
  InstantDiscountDialog::Bill bill;
  bill.currentGrandTotal = currentGrandTotal_;
  bill.currentTags = currentSpecialInstructions_;
  bill.isBalanceReceipt = args_.isBalanceReceipt;
  bill.advancePaid = args_.advancePaid;
  bill.showDecimal = ref_.read(receiptSettingsProvider).state().showDecimal;
  auto* dialog = new InstantDiscountDialog(this, bill);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<InstantDiscountDialog> d(dialog);
  connect(dialog, &QDialog::accepted, this, [this, d] {
    if (!d) return;
    currentGrandTotal_ = d->newGrandTotal();
    currentSpecialInstructions_ = d->newTags();
    refreshPreview();
    refreshActions();
  });
  dialog->open();
}

}  // namespace tallimor
