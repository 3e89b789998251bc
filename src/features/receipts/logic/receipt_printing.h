#pragma once

#include "features/receipts/logic/receipt_renderer.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;

// Fills what every receipt reads from the shop: the receipt, general and
// business settings, this machine's paper, the shop profile's name, the loaded
// orders, the customer's credit and the time.
void fillReceiptContext(ProviderContainer& ref, ReceiptInput& input);

// The logos to try, in order: the shop profile's picture from the back end,
// then the stored logo. A source that cannot be fetched or decoded is left
// out; a download over the image cap counts as failed.
QCoro::Task<QList<QImage>> loadReceiptLogoSources(ProviderContainer& ref, ReceiptSettingsModel settings);

struct ReceiptPrintOutcome {
  bool printed = false;
  // Set when the receipt could not be built; nothing was sent then.
  std::optional<QString> error;
  // Why the printer did not take it, when the printer said (no printer
  // chosen, the connection refused): the words a person acts on.
  std::optional<QString> reason;
};

// The receipt screen's print: `input` carries the bill as the screen holds
// it; the rest is gathered here, rendered and handed to the printer once.
QCoro::Task<ReceiptPrintOutcome> printScreenReceipt(ProviderContainer& ref, ReceiptInput input);

enum class SilentPrintResult {
  Printed,
  PrinterFailed,  // the printer took none of it (or was busy past the bound); nothing else was wrong
  Uncertain,      // failed after part of it went out: it may have printed; kept with the printer's jobs
  BuildFailed,    // the receipt could not be built; nothing was sent
};

// A queued job's receipt: `bill` with what the shop adds to it (as
// fillReceiptContext), the customer's points and the logos.
QCoro::Task<ReceiptInput> silentReceiptInput(ProviderContainer& ref, ReceiptInput bill);

// A job of the back end's print queue, printed without a word to anyone
// through the unattended print queue. The outcome tells the caller whether
// to acknowledge the job.
QCoro::Task<SilentPrintResult> printReceiptSilently(ProviderContainer& ref, std::optional<QString> deliveryAddress,
                                                    std::optional<QString> customerName, QList<CartItem> lines,
                                                    QString orderNumber, QString paymentMode, std::optional<QString> phone,
                                                    double grandTotal, double subtotal,
                                                    std::optional<QString> specialInstructions);

}  // namespace tallimor
