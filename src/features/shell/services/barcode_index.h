#pragma once

#include "features/products/models/product.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// Finds the product of a scanned code at once, however large the catalogue:
// trimmed barcode -> the first product that carries it (a barcode two
// products share belongs to the earlier one). Exact, letter case included.
class BarcodeIndex {
 public:
  // Given the very list it was last built from (a reload setting out keeps
  // it), the index stands as it is: nothing in it can have changed.
  void rebuild(const QList<Product>& products);
  void clear() {
    index_.clear();
    builtFrom_.reset();
  }
  // The product list position for `code` (trimmed by the caller), or -1.
  qsizetype find(const QString& code) const { return index_.value(code, -1); }
  qsizetype size() const { return index_.size(); }

 private:
  QHash<QString, qsizetype> index_;
  // Shared, not copied: while held here the list cannot change in place
  // without detaching from it.
  std::optional<QList<Product>> builtFrom_;
};

}  // namespace tallimor
