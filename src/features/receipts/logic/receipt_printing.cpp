/*
 * Gathers what a bill's receipt needs from the shop's providers, has the renderer turn it into
 * printer bytes and hands those to the print job queue. Two paths share the gathering: the receipt
 * screen, which gets an error or a reason back, and a back-end job, which gets a result code and
 * leaves build errors in the log. On both, fillReceiptContext() runs first, because the logo and
 * loyalty lookups depend on the settings it loads. Building and sending are kept apart, so a
 * failure to build is reported before the queue is touched.
 */
#include "features/receipts/logic/receipt_printing.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/image_processing.h"
#include "core/utils/logging.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"

#include <cmath>

namespace tallimor {

namespace {

QList<ReceiptLine> cartLines(const QList<CartItem>& items) {
  QList<ReceiptLine> out;
  for (const CartItem& i : items) out << ReceiptLine{i, true};
  return out;
}

// A stored points value as a whole number: an integer, or a text of one.
int wholePoints(const QVariant& v) {
  // Going through text lets a number and a text take the same path: "120" and 120.0 both give 120,
  // while "12.5", an empty text and "abc" give 0. The 2e9 bound keeps the cast within int and also
  // turns infinity away.
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);
  if (!ok || d != std::floor(d) || std::fabs(d) > 2e9) return 0;
  return static_cast<int>(d);
}

// The phone is taken by value because the coroutine can outlive the caller's argument while the
// lookup is suspended. No row for the phone ends in the same 0 as a failed lookup.
QCoro::Task<int> loyaltyPointsOf(QString phone) {
  try {
    // One indexed row, not the whole customer book, for every silent print.
    if (const auto row = co_await DatabaseHelper::instance().getCustomerByPhone(phone))
      co_return wholePoints(row->value(QStringLiteral("loyalty_points")));
  } catch (const std::exception&) {
    // Background printing reports nothing: the receipt shows 0 points.
  }
  co_return 0;
}

QString failureText(const std::exception& e) { return QStringLiteral("Error generating print data: ") + QString::fromUtf8(e.what()); }

}  // namespace

// Reads the bill's own fields as well as writing to `in`: the credit summary takes the customer,
// order number, payment mode and grand total, so callers set those before the call.
void fillReceiptContext(ProviderContainer& ref, ReceiptInput& in) {
  in.receipt = ref.read(receiptSettingsProvider).state();
  const GeneralSettingsModel& general = ref.read(generalSettingsProvider).state();
  in.dateFormat = general.dateFormat;
  in.is24HourFormat = general.is24HourFormat;
  const BusinessSettingsModel& business = ref.read(businessSettingsProvider).state();
  in.enableGst = business.enableGst;
  in.taxSettings = business.taxSettings;
  const DevicePrintSettingsModel& device = ref.read(devicePrintSettingsProvider).state();
  in.paperWidth = device.paperWidth;
  in.latinLetters = device.latinLetters;
  if (const auto profile = ref.read(shopProfileProvider).state().valueOrNull()) {
    in.profileName = profile->name;
    in.profilePhone = profile->phone;
    in.profileAddress = profile->address;
  }
  // Orders that have not loaded count as an empty list. This comes before the credit summary,
  // which passes in.orders to billsWith().
  in.orders = ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
  const QList<CreditSettlementModel> credits = ref.read(creditSettlementsProvider).currentList();
  in.credit = getCustomerCreditSummary(in.customerName, in.orderNumber, in.paymentMode, in.customerPhone,
                                       in.grandTotal, ref.read(keptCreditBillsProvider).billsWith(in.orders), credits);
  in.now = Clock::instance().now();
}

// The list is a set of fallbacks, not pictures to print together: the renderer stops at the first
// one it can process. The settings are a copy, so they stay valid across the download.
QCoro::Task<QList<QImage>> loadReceiptLogoSources(ProviderContainer& ref, ReceiptSettingsModel settings) {
  QList<QImage> out;
  QString picture;
  if (const auto profile = ref.read(shopProfileProvider).state().valueOrNull()) picture = profile->profileImage;
  if (!picture.trimmed().isEmpty()) {
    try {
      const ApiResponse answer = co_await ref.read(apiClientProvider).get(ApiConstants::buildImageUrl(picture));
      if (auto image = decodeReceiptImage(answer.rawBody)) out << *image;
      else TWARN(lcPrint) << "The shop picture is not a usable image (" << answer.rawBody.size() << " bytes)";
    } catch (const std::exception& e) {
      TWARN(lcPrint) << "The shop picture could not be fetched: " << e.what();
    }
  }
  if (settings.logoBase64) {
    if (const auto bytes = safeBase64Decode(*settings.logoBase64)) {
      if (auto image = decodeReceiptImage(*bytes)) out << *image;
    }
  }
  // The program's own logo comes last, so a shop with no picture of its own
  // still gets a picture rather than the "[ LOGO ]" placeholder.
  const QImage own(QStringLiteral(":/images/logo.png"));
  if (!own.isNull()) out << own;
  co_return out;
}

QCoro::Task<ReceiptPrintOutcome> printScreenReceipt(ProviderContainer& ref, ReceiptInput input) {
  ReceiptPrintOutcome outcome;
  QByteArray bytes;
  // This block ends before the send, so `error` stands for a bill that did not reach the queue and
  // `reason` for one the queue did not print.
  try {
    fillReceiptContext(ref, input);
    if (input.receipt.showLogo) input.logoSources = co_await loadReceiptLogoSources(ref, input.receipt);
    bytes = renderScreenReceipt(input);
  } catch (const std::exception& e) {
    outcome.error = failureText(e);
    co_return outcome;
  }
  const PrintJobAnswer answer =
      co_await ref.read(printJobQueueProvider).send(bytes, billPrintLabel(input.orderNumber), PrintJobOrigin::screen);
  outcome.printed = answer.result == PrintJobResult::printed;
  if (!outcome.printed && !answer.reason.isEmpty()) outcome.reason = answer.reason;
  co_return outcome;
}

QCoro::Task<ReceiptInput> silentReceiptInput(ProviderContainer& ref, ReceiptInput input) {
  fillReceiptContext(ref, input);
  // Without the setting or a phone number the lookup is skipped and loyaltyPoints stays as the
  // caller passed it.
  if (input.receipt.showLoyaltyPoints && input.customerPhone && !input.customerPhone->isEmpty())
    input.loyaltyPoints = co_await loyaltyPointsOf(*input.customerPhone);
  if (input.receipt.showLogo) input.logoSources = co_await loadReceiptLogoSources(ref, input.receipt);
  co_return input;
}

QCoro::Task<SilentPrintResult> printReceiptSilently(ProviderContainer& ref, std::optional<QString> deliveryAddress,
                                                    std::optional<QString> customerName, QList<CartItem> lines,
                                                    QString orderNumber, QString paymentMode, std::optional<QString> phone,
                                                    double grandTotal, double subtotal,
                                                    std::optional<QString> specialInstructions) {
  QByteArray bytes;
  try {
    ReceiptInput input;
    input.deliveryAddress = deliveryAddress;
    input.customerName = customerName;
    input.lines = cartLines(lines);
    input.orderNumber = orderNumber;
    input.paymentMode = paymentMode;
    input.customerPhone = phone;
    input.grandTotal = grandTotal;
    input.subtotal = subtotal;
    input.specialInstructions = specialInstructions;
    // `input` holds copies of the arguments, so orderNumber is still usable for the log and the
    // job label after the move.
    bytes = renderQueuedReceipt(co_await silentReceiptInput(ref, std::move(input)));
  } catch (const std::exception& e) {
    TLOG(lcPrint) << failureText(e) << " (bill " << orderNumber << ")";
    co_return SilentPrintResult::BuildFailed;
  }
  const PrintJobResult sent =
      co_await ref.read(printJobQueueProvider).print(bytes, billPrintLabel(orderNumber), PrintJobOrigin::backEnd);
  // Uncertain is kept apart from PrinterFailed because printing such a job again could give a
  // second copy. A queue result with no case of its own counts as PrinterFailed.
  switch (sent) {
    case PrintJobResult::printed: co_return SilentPrintResult::Printed;
    case PrintJobResult::uncertain: co_return SilentPrintResult::Uncertain;
    default: co_return SilentPrintResult::PrinterFailed;
  }
}

}  // namespace tallimor
