// The print icon's long press: the active printer, and the text receipt for
// printers driven as text devices.
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/navigator.h"
#include "features/receipts/dialogs/active_printer_dialog.h"
#include "features/receipts/dialogs/thermal_receipt_preview_dialog.h"
#include "features/receipts/logic/web_receipt.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/providers/web_printer_stub.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/settings/widgets/test_print.h"

#include <QPointer>

namespace tallimor {

namespace {

// Leaves cashierName unset, because it comes from the staff picker and not from the opened bill;
// performWebThermalPrint fills it in.
WebReceiptArgs webArgs(const ReceiptArgs& a) {
  WebReceiptArgs w;
  w.items = a.items;
  w.subtotal = a.subtotal;
  w.grandTotal = a.grandTotal;
  w.discount = a.discount;
  w.offerName = a.offerName;
  w.gst = a.gst;
  w.soldAt = a.soldAt;
  w.paymentMode = a.paymentMode;
  w.cashReceived = a.cashReceived;
  w.customerName = a.customerName;
  w.customerPhone = a.customerPhone;
  w.orderNumber = a.orderNumber;
  w.advancePaid = a.advancePaid;
  w.isBalanceReceipt = a.isBalanceReceipt;
  w.specialInstructions = a.specialInstructions;
  w.partyHallText = a.partyHallText;
  return w;
}

}  // namespace

// Starts the task without waiting for it, so the caller goes on while the dialog is open.
void ReceiptScreen::showActivePrinterDialog() { runActivePrinterDialog(); }

QCoro::Task<void> ReceiptScreen::runActivePrinterDialog() {
  // The screen can be destroyed while the dialog waits for an answer, and each branch below uses
  // its members.
  QPointer<ReceiptScreen> self(this);
  auto* dialog = new ActivePrinterDialog(ref_.read(printerProvider).state(), this);
  const int action = co_await openAndWait(dialog);
  if (!self) co_return;
  switch (action) {
    case ActivePrinterDialog::Settings:
      nav_.push([this](Navigator& n) -> QWidget* { return new PrinterSettingsScreen(ref_, n); });
      break;
    case ActivePrinterDialog::TestPrint: runTestPrint(this, ref_, true); break;
    // Like the other branches, this is started and not awaited; the dialog's task ends while the
    // print goes on.
    case ActivePrinterDialog::WebPrinter: performWebThermalPrint(); break;
    case ActivePrinterDialog::PrintReceipt: startPrint(); break;
    // Closing the dialog without choosing a way on does nothing.
    default: break;
  }
}

QCoro::Task<void> ReceiptScreen::performWebThermalPrint() {
  QPointer<ReceiptScreen> self(this);
  WebReceiptArgs bill = webArgs(args_);
  bill.cashierName = cashierName();
  // The current total and the points are passed beside the bill, since webArgs copies the figures
  // as the bill was opened and a later discount changes only currentGrandTotal_.
  const QString text = buildWebThermalReceipt(collectWebReceiptInput(ref_, bill, currentGrandTotal_, loyaltyPoints_));
  // The preview needs this screen on top; with another page over it the text goes on to the device
  // hook even when previews are switched on.
  if (ref_.read(devicePrintSettingsProvider).state().webShowPreviewModal && nav_.top() == this) {
    showThermalReceiptPreviewDialog(text);
    co_return;
  }
  const bool printed = co_await WebSerialHelper::printThermalHTML();
  if (printed) co_return;
  // performPrint is a member, so the fallback is possible only while the screen exists. Otherwise
  // the lost print is left in the log, as there is no page to show it on.
  if (!self) {
    TWARN(lcPrint) << "Text receipt not printed and its screen is gone: no ESC/POS print";
    co_return;
  }
  co_await performPrint();
}

void ReceiptScreen::showThermalReceiptPreviewDialog(const QString& text) {
  auto* dialog = new ThermalReceiptPreviewDialog(text, this);
  // The dialog is opened without waiting, so nobody is left to delete it; it deletes itself when
  // closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace tallimor
