/*
 * Fills the scan lookup with list positions, skipping products without a usable barcode.
 */
#include "features/shell/services/barcode_index.h"

namespace tallimor {

void BarcodeIndex::rebuild(const QList<Product>& products) {
  if (builtFrom_ && builtFrom_->isSharedWith(products)) return;
  builtFrom_ = products;
  index_.clear();
  index_.reserve(products.size());
  for (qsizetype i = 0; i < products.size(); ++i) {
    const std::optional<QString>& barcode = products[i].barcode;
    if (!barcode) continue;
    const QString code = barcode->trimmed();
    // The contains test keeps the earlier position: insert alone would replace it with the later
    // one.
    if (!code.isEmpty() && !index_.contains(code)) index_.insert(code, i);
  }
}

}  // namespace tallimor
