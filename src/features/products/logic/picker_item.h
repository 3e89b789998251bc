#pragma once

#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <optional>

namespace tallimor {

struct ProductsRevision;

// One tile of the item picker: an item with its variant products. variants,
// prices, mrps and products always have the same length, at least 1.
struct PickerItem {
  QString name;
  double price = 0;
  QStringList variants;
  QList<double> prices;
  QList<std::optional<double>> mrps;
  std::optional<QString> barcode;
  QString category;
  std::optional<QString> imageUrl;
  QList<Product> products;

  // Search keys, worked out once when the list is grouped so a keystroke
  // never lower-cases or splits anything: the name, and every product's
  // barcode and shortcut codes, lower-cased, each ended by a separator.
  QString lowerName;
  QString searchCodes;
  // Each variant label lower-cased without spaces, for weight picks.
  QStringList compactLabels;
};

// The weight key that orders variant labels: "500g" 0.5, "1.5kg" 1.5,
// "small" 0.1, 999 for a label without a number.
double parseVariantWeight(const QString& label);

// What a program-made code ("VAR-<ms>-<label>") carries after its second "-":
// the variant's label with its blanks and marks taken out; empty when none.
// Only good for finding where the label starts in the name, never for showing.
QString variantCodeLabel(const QString& sku);
// The name with the code's label taken off its end, blanks in either ignored;
// none when the name does not end with it.
std::optional<QString> nameBeforeCodeLabel(const QString& name, const QString& codeLabel);

// The name a picked variant goes into the cart under: the item name, a space
// and the label, or the item name alone when the label says nothing more (a
// generic word or a price).
QString buildFinalItemName(const QString& itemName, const QString& label, const QString& currency);
// The name of an item typed into the instant-add form: the same rule, except
// that "standard" and a variant equal to the item name stay in the name.
QString buildInstantItemName(const QString& itemName, const QString& variant, const QString& currency);

// An amount written as the picker writes money: whole amounts without
// decimals ("475"), others with two ("47.50").
QString pickerAmount(double amount);

// The catalogue as picker items, in the order their items first occur.
QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency);
// The same with another search for the base product of products[i] (the
// first non-"VAR-" product of its category whose name is a shorter prefix of
// its name, ignoring case), or -1 for none.
using BaseLookup = std::function<int(const QList<Product>& products, int i)>;
QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency, const BaseLookup& baseOf);

// The variant index each item shows, by display name; items that share a name
// share an entry. Indices are taken modulo the variant count, never negative.
class VariantChoice {
 public:
  int get(const QString& name) const { return choice_.value(name, 0); }
  void set(const QString& name, int index) { choice_.insert(name, index); }
  int shown(const QString& name, int count) const;

 private:
  QHash<QString, int> choice_;
};

// The grouped catalogue, redone only when what the tiles are grouped by
// changes: a product's name, SKU, category, price, compare price, barcode,
// shortcut or image, the list's order, the category list or the currency
// symbol. Any other change (a count after a sale, batches, tax) is laid over
// the items already grouped: a sale on a large catalogue must not regroup it.
// Cart, letter, view and highlight changes reuse the last grouping as is.
// No copy of the products list is kept: a copy held here would make the
// store copy the whole catalogue for every sale.
class PickerCatalogue {
 public:
  // The items stay readable while the pointer is held, even after a later
  // call regroups; a change laid over them shows through it.
  // Without the store's numbering every product is compared with its tile.
  std::shared_ptr<const QList<PickerItem>> grouped(const QList<Product>& products, const QList<Category>& categories,
                                                   const QString& currency);
  // `revision` names `products`: a list already laid over the items is not
  // read again, and a counts-only change that follows it takes only the
  // products it moved; any other list is compared whole.
  std::shared_ptr<const QList<PickerItem>> grouped(const QList<Product>& products, const QList<Category>& categories,
                                                   const QString& currency, const ProductsRevision& revision);
  const QList<PickerItem>& items(const QList<Product>& products, const QList<Category>& categories,
                                 const QString& currency) {
    return *grouped(products, categories, currency);
  }
  int groupings() const { return groupings_; }

 private:
  bool sameFrame(const QList<Category>& categories, const QString& currency) const;
  bool laysOver(const QList<Product>& products) const;
  const Product& shownAt(qsizetype i) const;
  void layAt(qsizetype i, const Product& product);
  bool layCountsOver(const QList<Product>& products, const ProductsRevision& revision);

  QList<Category> categories_;
  QString currency_;
  std::shared_ptr<QList<PickerItem>> items_;
  // Item and variant of each product, in the order of the list grouped. Only
  // kept when no two products share an id, else every change regroups.
  QList<std::pair<int, int>> slots_;
  QHash<qsizetype, Product> unshown_;  // by position, those with no tile (-1 in slots_)
  bool idsUnique_ = false;
  // The store's number of the list the items show, when it was given.
  std::optional<quint64> seen_;
  int groupings_ = 0;
};

}  // namespace tallimor
