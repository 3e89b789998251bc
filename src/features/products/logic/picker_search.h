#pragma once

#include "features/products/logic/picker_item.h"

#include <QByteArray>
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
// The codes and the names of a grouped catalogue, each laid end to end in
// one block: a keystroke then reads two blocks once instead of two texts per
// item spread over the heap, which was most of its time on a large catalogue.
// Every character past ASCII is kept as one byte no ASCII search holds, and
// each item ends in a NUL. Made once per grouping (a letter or category list
// is a part of it); a count laid over the items changes neither text.
class PickerSearchIndex {
 public:
  explicit PickerSearchIndex(const QList<PickerItem>& catalogue);
  // Per item of the catalogue, whether its codes (1) and its name (2) hold
  // `search`; none when the search is not plain ASCII: the items are then
  // searched one by one.
  std::optional<QList<char>> hits(const QString& search) const;
  // Where `item` sits in the catalogue; -1 when it is not one of its items.
  qsizetype at(const PickerItem* item) const;

 private:
  const PickerItem* first_ = nullptr;
  qsizetype count_ = 0;
  QByteArray codes_;
  QByteArray names_;
  QList<qsizetype> codesEnd_;  // where each item's NUL is
  QList<qsizetype> namesEnd_;
};

// Narrows `items` by a non-empty search, running checkMatch on each first.
// `index`, when given, was made of the catalogue these items are of.
QList<const PickerItem*> searched(const QList<const PickerItem*>& items, const QString& search, VariantChoice& choice,
                                  const PickerSearchIndex* index = nullptr);

}  // namespace tallimor
