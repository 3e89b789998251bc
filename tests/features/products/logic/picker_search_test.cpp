#include "features/products/logic/picker_search.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

Product prod(qint64 id, const QString& name, std::optional<QString> barcode = {}, std::optional<QString> shortcut = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = 10 * id;
  p.categoryId = 3;
  p.barcode = std::move(barcode);
  p.shortcut = std::move(shortcut);
  return p;
}

// Names past ASCII, codes, weights, and neighbours whose ends and starts
// would spell a search together if one item's text ran into the next's.
QList<Product> catalogue() {
  return {prod(1, QStringLiteral("Black Forest 500g"), QStringLiteral("8901231"), QStringLiteral("bf, bf05")),
          prod(2, QStringLiteral("Black Forest 1kg"), QStringLiteral("8901232"), QStringLiteral("bf1")),
          prod(3, QStringLiteral("Crème Brûlée"), std::nullopt, QStringLiteral("cb")),
          prod(4, QStringLiteral("Gâteau Cake")),
          prod(5, QStringLiteral("Zest Bun"), QStringLiteral("C1231")),
          prod(6, QStringLiteral("Chai")),
          prod(7, QStringLiteral("Idli"), std::nullopt, QStringLiteral("ä1")),
          prod(8, QStringLiteral("Kūlfi"))};  // ū is U+016B: its low byte is a "k"
}

// The block search answers as the item-by-item one does: the same items in
// the same order, and the same weight picked for an item found by its code.
TEST(PickerSearchIndexTest, FindsWhatTheItemByItemSearchFinds) {
  const QList<PickerItem> items = groupPickerItems(catalogue(), {{3, QStringLiteral("Cakes"), 0, std::nullopt}},
                                                   QStringLiteral("₹"));
  const PickerSearchIndex index(items);
  // The whole list, a letter's part of it, and a copy the index was not made of.
  const QList<PickerItem> copy = QList<PickerItem>(items.cbegin(), items.cend());
  QList<const PickerItem*> copied;
  for (const PickerItem& item : copy) copied.append(&item);
  const QList<QList<const PickerItem*>> lists = {byLetter(items, QStringLiteral("All")),
                                                 byLetter(items, QStringLiteral("B")), copied};
  const QStringList searches = {
      QStringLiteral("b"),          QStringLiteral("black"),  QStringLiteral("bf1"),     QStringLiteral("bf05"),
      QStringLiteral("c1231"),      QStringLiteral("890123"), QStringLiteral("me br"),   QStringLiteral("crème"),
      QStringLiteral("teau"),       QStringLiteral("âteau"),  QStringLiteral("ä1"),      QStringLiteral("cakezest"),
      QStringLiteral("buncha"),     QStringLiteral("1chai"),  QStringLiteral("bf\x1f"), QStringLiteral("nothing"), QStringLiteral("kkl"),
      QStringLiteral("e"),          QStringLiteral("\xff")};
  for (const QList<const PickerItem*>& list : lists) {
    for (const QString& search : searches) {
      SCOPED_TRACE(search.toStdString() + " over " + std::to_string(list.size()) + " items");
      VariantChoice byBlock, byItem;
      const QList<const PickerItem*> fromBlock = searched(list, search, byBlock, &index);
      const QList<const PickerItem*> fromItems = searched(list, search, byItem);
      EXPECT_EQ(fromBlock, fromItems);
      for (const PickerItem& item : items)
        EXPECT_EQ(byBlock.get(item.name), byItem.get(item.name)) << item.name.toStdString();
    }
  }
  const QList<const PickerItem*> list = lists.first();
  // The cases above find something where they should: the table is not empty-handed.
  VariantChoice choice;
  EXPECT_EQ(searched(list, QStringLiteral("bf1"), choice, &index).size(), 1);
  EXPECT_EQ(choice.get(QStringLiteral("Black Forest")), 1);
  EXPECT_TRUE(searched(list, QStringLiteral("cakezest"), choice, &index).isEmpty());
  EXPECT_EQ(searched(list, QStringLiteral("me br"), choice, &index).size(), 1);
}

}  // namespace
}  // namespace tallimor
