#pragma once

#include "features/products/models/product.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tallimor {

// Finds the product of a scanned code at once, however large the catalogue:
// trimmed barcode -> the first product that carries it (a barcode two
// products share belongs to the earlier one). Exact, letter case included.
class BarcodeIndex {
 public:
  void rebuild(const QList<Product>& products);
  void clear() { index_.clear(); }
  // The product list position for `code` (trimmed by the caller), or -1.
  qsizetype find(const QString& code) const { return index_.value(code, -1); }
  qsizetype size() const { return index_.size(); }

 private:
  QHash<QString, qsizetype> index_;
};

}  // namespace tallimor
