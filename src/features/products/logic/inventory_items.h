#pragma once

#include "features/products/models/product.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor::inventory {

// One row of the inventory's items tab: the products that are sizes or
// variants of one catalogue item, gathered again on every redraw.
struct InventoryItem {
  QString name;
  double price = 0;         // the lowest price, 0 without prices
  QStringList variants;     // display labels, in the order of `prices`
  QList<double> prices;     // lowest first
  QList<qint64> variantStock;  // per entry of `variants`: the stock of its products
  // Per entry of `variants`: some product of it has its stock kept. An
  // untracked variant has no count to show: it is sold, never "out".
  QList<bool> variantTracked;
  bool outOfStock = false;  // some tracked product of the group has less than 1 in stock
  std::optional<qint64> categoryId;
  QString imageUrl;
  Product product;  // the group's first product in catalogue order
  QList<qint64> productIds;  // every product of the group, in catalogue order
  QString key;               // the group: category and base name
  // The first moment stock of a tracked product of the group is past its
  // date (its plain date, or a batch with units past its shelf life).
  std::optional<QDateTime> expiresAt;
  QString barcode;
  QString tags;
};

enum class StockFilter { All, LowStock, Expired };

// The catalogue, in its order, grouped into items with their variants.
QList<InventoryItem> groupItems(const QList<Product>& products, const QString& currency);

// The items the filters and the search text let through.
// Expired lets through the items with stock past its date at `now`.
QList<InventoryItem> narrow(const QList<InventoryItem>& items, StockFilter filter, const QSet<QString>& tags,
                            const QString& search, const QDateTime& now);

// The products the item editor gets for a row: the stored products the row
// was grouped from, as `products` holds them now. Never stand-ins: a save of
// a stand-in would create a second copy of a stored product.
QList<Product> productsOfItem(const InventoryItem& item, const QList<Product>& products);

// "Tax 5% (Incl)"; empty when the product carries no tax.
QString taxChip(const Product& product);

// A price with no decimals when whole, else with two.
QString shortPrice(double price);

}  // namespace tallimor::inventory
