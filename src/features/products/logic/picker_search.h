#pragma once

#include "features/products/logic/picker_item.h"

#include <QList>
#include <QString>

namespace tallimor {

// The search text as the picker compares it: lower-cased and trimmed.
QString pickerSearchText(const QString& query);

// When a product of `item` is found by barcode or shortcut and the text ends
// in a number that names one of its weights ("bf1" → "1kg", "bf05" → "500g"),
// that weight becomes the item's shown variant. `search` is already lower-cased
// and trimmed.
void checkMatch(const PickerItem& item, const QString& search, VariantChoice& choice);

// True when the item's name, a product's barcode or one of its shortcut codes
// contains `search`.
bool matchesSearch(const PickerItem& item, const QString& search);

// The items a letter leaves: all for "All", else those whose name starts with it.
QList<const PickerItem*> byLetter(const QList<PickerItem>& items, const QString& letter);
// The items of a category name (any case); all for "All".
QList<const PickerItem*> byCategory(const QList<PickerItem>& items, const QString& category);
// Narrows `items` by a non-empty search, running checkMatch on each first.
QList<const PickerItem*> searched(const QList<const PickerItem*>& items, const QString& search, VariantChoice& choice);

}  // namespace tallimor
