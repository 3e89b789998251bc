/*
 * Gathers the open bill and the current settings into plain input structs, and leaves the wording
 * and layout to buildBillText and kotCardRows. Both paths go through currentBuildValues, so the
 * bill text and the kitchen card take their date and pickup lines from the same rules. Settings
 * are read on every call and not kept, so a changed setting shows the next time the text or card
 * is built.
 */
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "features/pos/receipt/bill_text.h"
#include "features/pos/receipt/kot_card_model.h"
#include "features/pos/receipt/receipt_build_values.h"
#include "features/pos/receipt/receipt_renderer.h"
#include "features/pos/screens/receipt_screen/receipt_screen.h"
#include "features/pos/widgets/kot_card.h"

namespace tallimor {

namespace {

// Both callers take the reference from here, so the bill text and the card cannot show different
// ones for the same items and phone.
QString referencesOf(const ReceiptArgs& a) {
  QList<ReceiptLine> lines;
  for (const CartItem& item : a.items) lines << ReceiptLine{item, true};
  return referenceDisplayText(lines, a.customerPhone);
}

}  // namespace

ReceiptBuildValues ReceiptScreen::currentBuildValues() const {
  const GeneralSettingsModel& general = ref_.read(generalSettingsProvider).state();
  ReceiptBuildContext c;
  // Taken at the moment of the call, so two calls can carry different times.
  c.now = Clock::instance().now();
  c.dateFormat = general.dateFormat;
  c.is24HourFormat = general.is24HourFormat;
  c.orderBy = ref_.read(receiptSettingsProvider).state().orderBy;
  c.currentGrandTotal = currentGrandTotal_;
  c.currentSpecialInstructions = currentSpecialInstructions_;
  return receiptBuildValues(args_, c);
}

QString ReceiptScreen::billText() const {
  BillTextInput in;
  in.args = args_;
  in.currentGrandTotal = currentGrandTotal_;
  in.loyaltyPoints = loyaltyPoints_;
  in.values = currentBuildValues();
  in.referenceDisplay = referencesOf(args_);
  in.receipt = ref_.read(receiptSettingsProvider).state();
  const BusinessSettingsModel& business = ref_.read(businessSettingsProvider).state();
  in.enableGst = business.enableGst;
  in.taxSettings = business.taxSettings;
  // While the profile has no value, profileName keeps its default and the text is still built.
  if (const auto profile = ref_.read(shopProfileProvider).state().valueOrNull()) in.profileName = profile->name;
  return buildBillText(in);
}

void ReceiptScreen::refreshKotCard() {
  const ReceiptSettingsModel& settings = ref_.read(receiptSettingsProvider).state();
  // Set before the early return, so switching the setting off also hides a card already on show.
  // Its old rows stay in place unseen, and the next call with the setting on replaces them.
  kot_->setVisible(settings.printKotWithReceipt);
  if (!settings.printKotWithReceipt) return;
  const ReceiptBuildValues values = currentBuildValues();
  KotCardInput in;
  in.dateLine = values.dateLine;
  in.orderNumber = args_.orderNumber;
  in.items = args_.items;
  in.pickupLine = values.pickupLine;
  in.total = args_.grandTotal;
  in.referenceDisplay = referencesOf(args_);
  in.showDecimal = settings.showDecimal;
  kot_->setRows(kotCardRows(in));
}

}  // namespace tallimor
