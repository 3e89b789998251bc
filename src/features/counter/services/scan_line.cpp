/*
 * Turns a product into a cart line by copying its fields and finding its category's name by id.
 */
#include "features/counter/services/scan_line.h"

namespace tallimor {

CartItem scannedLine(const Product& p, const QList<Category>& categories) {
  CartItem line;
  line.id = p.name;
  line.name = p.name;
  line.price = p.price;
  line.quantity = 1;
  if (p.categoryId) {
    // The first matching id wins; without a match the category keeps its default.
    for (const Category& c : categories) {
      if (c.id == *p.categoryId) {
        line.category = c.name;
        break;
      }
    }
  }
  line.internalNotes = p.internalNotes;
  line.itemOffer = p.comparePrice;
  line.taxPercentage = p.taxPercentage;
  line.isTaxInclusive = p.isTaxInclusive();
  return line;
}

}  // namespace tallimor
