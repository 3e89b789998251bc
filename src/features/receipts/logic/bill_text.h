#pragma once

#include "core/providers/receipt_settings_provider.h"
#include "features/receipts/logic/receipt_args.h"
#include "features/receipts/logic/receipt_build_values.h"

#include <QString>
#include <optional>

namespace tallimor {

// A tax amount cut into its two halves in whole cents; the odd cent goes to
// the second half, so the halves always add up to the amount.
struct TaxHalves {
  QString cgst;
  QString sgst;
};
TaxHalves splitTaxAccurately(double amount, bool showDecimal);

// Everything the shared text of a bill reads, as the receipt screen holds it now.
struct BillTextInput {
  ReceiptArgs args;
  double currentGrandTotal = 0;  // after any instant discount
  int loyaltyPoints = 0;
  ReceiptBuildValues values;
  QString referenceDisplay;  // the bill's reference lines
  ReceiptSettingsModel receipt;
  bool enableGst = false;
  QString taxSettings = QStringLiteral("-");
  std::optional<QString> profileName;  // none while the shop profile is not loaded
};

// The bill as one plain text for messaging apps: words to stress between
// asterisks, every line ending in a line feed.
QString buildBillText(const BillTextInput& in);

}  // namespace tallimor
