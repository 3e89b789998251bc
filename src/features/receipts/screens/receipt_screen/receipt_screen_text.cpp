/*
 * Collects the screen's current state into the plain inputs from which the bill text and the
 * kitchen ticket are made. currentBuildContext gathers the clock, formats and the total and
 * instructions as changed on this screen; currentBuildValues derives lines and dates from it.
 * billText works these out on each call, so shared text follows a discount at once, while
 * refreshKotCard takes over the values of the preview just built.
 */
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "features/counter/widgets/kot_card.h"
#include "features/receipts/logic/bill_text.h"
#include "features/receipts/logic/kot_card_model.h"
#include "features/receipts/logic/receipt_build_values.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

namespace tallimor {

ReceiptBuildContext ReceiptScreen::currentBuildContext() const {
  const GeneralSettingsModel& general = ref_.read(generalSettingsProvider).state();
  ReceiptBuildContext c;
  // Read on every call, so two contexts made at different moments can differ in time alone.
  c.now = Clock::instance().now();
  c.soldAt = args_.soldAt;
  c.dateFormat = general.dateFormat;
  c.is24HourFormat = general.is24HourFormat;
  c.orderBy = ref_.read(receiptSettingsProvider).state().orderBy;
  // These two come from the members and not from args_, because an accepted discount changes the
  // members only.
  c.currentGrandTotal = currentGrandTotal_;
  c.currentSpecialInstructions = currentSpecialInstructions_;
  return c;
}

ReceiptBuildValues ReceiptScreen::currentBuildValues() const { return receiptBuildValues(args_, currentBuildContext()); }

QString ReceiptScreen::billText() const {
  BillTextInput in;
  in.args = args_;
  in.currentGrandTotal = currentGrandTotal_;
  in.loyaltyPoints = loyaltyPoints_;
  in.values = currentBuildValues();
  in.referenceDisplay = referenceText_;
  in.receipt = ref_.read(receiptSettingsProvider).state();
  const BusinessSettingsModel& business = ref_.read(businessSettingsProvider).state();
  in.enableGst = business.enableGst;
  in.taxSettings = business.taxSettings;
  // Without a loaded shop profile the name keeps its default, and the text is still built.
  if (const auto profile = ref_.read(shopProfileProvider).state().valueOrNull()) in.profileName = profile->name;
  return buildBillText(in);
}

// The values the card was just rebuilt from, so the ticket shows the same
// date and pick-up line without working them out a second time.
void ReceiptScreen::refreshKotCard(const ReceiptBuildValues& values) {
  const ReceiptSettingsModel& settings = ref_.read(receiptSettingsProvider).state();
  // Visibility is set before the early return, so switching the setting off hides a ticket that
  // was already on show; its old rows stay until it is switched on again.
  kot_->setVisible(settings.printKotWithReceipt);
  if (!settings.printKotWithReceipt) return;
  KotCardInput in;
  in.dateLine = values.dateLine;
  in.orderNumber = args_.orderNumber;
  in.items = args_.items;
  in.pickupLine = values.pickupLine;
  in.total = args_.grandTotal;
  in.referenceDisplay = referenceText_;
  in.showDecimal = settings.showDecimal;
  kot_->setRows(kotCardRows(in));
}

}  // namespace tallimor
