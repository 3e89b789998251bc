/*
 * Groups the product catalogue into rows of one item with its variants, and filters those rows by
 * stock, expiry, tags and search text. groupItems first collects the plain base products, then
 * gives every product a base name and gathers products by category and base name, and last merges
 * each group's variants into one InventoryItem. narrow works on those finished rows, while
 * productsOfItem leads from a row back to the stored products through their ids. Products are
 * referred to by list position during grouping, so the catalogue must not change while it runs.
 */
#include "features/products/logic/inventory_items.h"

#include "core/utils/paise.h"
#include "features/products/logic/expiry_config.h"
#include "features/products/logic/picker_item.h"
#include "features/receipts/logic/bill_charges.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tallimor::inventory {
namespace {

// Group 1 is the base name and group 2 the size at the very end: "Rice 500 g" gives "Rice" and
// "500 g". A blank must precede the size, and of the bare numbers only 1, 2 and 3 count, so "Pen
// 2" matches and "Pen 4" does not. The expression is static, so it is built once.
const QRegularExpression& sizePattern() {
  static const QRegularExpression re(
      QStringLiteral(R"(^(.*?)\s+(\d+(?:\.\d+)?\s*(?:kg|g|pcs|l|ml|m|cm)|half|full|small|medium|large|1|2|3)$)"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool isVariantSku(const QString& sku) { return sku.startsWith(QLatin1String("VAR-")); }

// "null" cannot equal the text of a number, so products without a category form groups of their
// own.
QString categoryKey(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("null"); }

// The base products of each category by lower-case name (the first of a
// name wins), so that a name's prefixes are looked up rather than every base
// product walked for every product.
struct CategoryBases {
  // The values are positions in the `bases` list, not in the catalogue.
  QHash<QString, qsizetype> byName;
  QList<qsizetype> lengths;  // the lengths of those names, longest first
};
using BaseIndex = QHash<qint64, CategoryBases>;

// The hash needs a plain number, so the lowest qint64 stands for "no category"; no real category
// may use that id.
qint64 indexKey(const std::optional<qint64>& id) { return id ? *id : std::numeric_limits<qint64>::min(); }

// Chooses the name a product is grouped under. Variant codes look for the longest base name that
// starts the product's name, then fall back on the label in the code; other products try the size
// pattern first and then the earliest base name. Only bases of the same category are considered,
// and a product that fits nothing keeps its own name.
QString baseName(const Product& p, const QRegularExpressionMatch& m, const QList<const Product*>& bases,
                 const BaseIndex& index) {
  const QString lower = p.name.toLower();
  const auto category = index.constFind(indexKey(p.categoryId));
  if (isVariantSku(p.sku)) {
    // The longest base name that starts this name.
    if (category != index.constEnd()) {
      for (qsizetype len : category->lengths) {
        // Equal length is allowed here: a variant named exactly like its base belongs to that
        // base.
        if (len > lower.size()) continue;
        const auto hit = category->byName.constFind(lower.left(len));
        if (hit != category->byName.constEnd()) return bases[*hit]->name;
      }
    }
    // A code such as "VAR-1700" has only two parts and so carries no label to cut off.
    if (p.sku.split(QLatin1Char('-')).size() < 3) return p.name;
    if (const auto stripped = nameBeforeCodeLabel(p.name, variantCodeLabel(p.sku))) return *stripped;
    // As a last resort the final word is taken for the variant: "Plum Cake Large" groups under
    // "Plum Cake", while a single word stays whole.
    const QStringList words = p.name.split(QLatin1Char(' '));
    return words.size() >= 2 ? words.mid(0, words.size() - 1).join(QLatin1Char(' ')) : p.name;
  }
  // A name that is a size alone, such as " 500g", leaves group 1 empty and goes on to the search
  // below.
  if (m.hasMatch() && !m.captured(1).trimmed().isEmpty()) return m.captured(1).trimmed();
  // The first base product, in catalogue order, whose shorter name starts this one.
  if (category != index.constEnd()) {
    // The lengths are not in catalogue order, so all of them are tried and the lowest position is
    // kept. With "Tea" at 0 and "Tea Masala" at 1, "Tea Masala Strong" goes under "Tea".
    qsizetype first = -1;
    for (qsizetype len : category->lengths) {
      // Equal length is skipped because the product may itself be a base and would otherwise find
      // its own name.
      if (len >= lower.size()) continue;
      const auto hit = category->byName.constFind(lower.left(len));
      if (hit != category->byName.constEnd() && (first < 0 || *hit < first)) first = *hit;
    }
    if (first >= 0) return bases[first]->name;
  }
  return p.name;
}

// The label is read from the name as typed: the code's copy of it lost its
// blanks and marks, and a code is never shown as a name.
QString variantLabel(const Product& p, const QRegularExpressionMatch& m, const QString& itemName) {
  QString label;
  if (p.name.toLower().startsWith(itemName.toLower()) && p.name.size() > itemName.size())
    label = p.name.mid(itemName.size()).trimmed();
  else if (m.hasMatch())
    label = m.captured(2).trimmed();
  // "Rice (500g)" under "Rice" is labelled "500g"; the length test leaves a bare "()" as it is.
  if (label.size() >= 3 && label.startsWith(QLatin1Char('(')) && label.endsWith(QLatin1Char(')')))
    label = label.mid(1, label.size() - 2).trimmed();
  if (label.isEmpty()) label = QStringLiteral("Default");
  return label;
}

// A product without a label of its own is shown by its price, since "Default" would tell the user
// nothing; other labels only get a capital first letter.
QString displayLabel(const QString& label, double price, const QString& currency) {
  if (label.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
    return currency + QLatin1Char(' ') + shortPrice(price);
  return label.left(1).toUpper() + label.mid(1);
}

std::optional<QDateTime> expiresAt(const Product& p) {
  if (!p.trackExpiry || !p.expiryDate || p.stockAvailable < 1) return std::nullopt;
  const QString text = p.expiryDate->trimmed();
  if (!text.startsWith(QLatin1Char('{'))) {
    // Only the first ten characters are read, so a time after the date is ignored.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return QDateTime(day.addDays(1), QTime(0, 0));  // fresh all of its last day
  }
  const auto config = ExpiryConfig::fromJsonText(text);
  if (!config) return std::nullopt;
  std::optional<QDateTime> first;
  for (const QJsonValue& v : config->batches) {
    const QJsonObject b = v.toObject();
    // A sold-out batch has nothing left to expire and must not set the date for the whole item.
    if (b.value(QStringLiteral("quantity")).toInteger(0) < 1) continue;
    // Stamps without an offset are read as local time, which matches how batchTimeText writes
    // them.
    const QDateTime added = QDateTime::fromString(b.value(QStringLiteral("addedAt")).toString(), Qt::ISODateWithMs);
    if (!added.isValid()) continue;
    const QDateTime end = expiryMoment(added, config->shelfLife, config->shelfLifeUnit);
    if (!first || end < *first) first = end;
  }
  return first;
}

}  // namespace

QString shortPrice(double price) { return moneyAmountText(price); }

QList<InventoryItem> groupItems(const QList<Product>& products, const QString& currency) {
  // Each name is matched against the size pattern once.
  QList<QRegularExpressionMatch> sizes;
  sizes.reserve(products.size());
  for (const Product& p : products) sizes.append(sizePattern().match(p.name));
  // These pointers lead into `products` and hold only because that list stays untouched during the
  // call.
  QList<const Product*> bases;
  for (qsizetype i = 0; i < products.size(); ++i)
    if (!isVariantSku(products[i].sku) && !sizes[i].hasMatch()) bases.append(&products[i]);
  BaseIndex baseIndex;
  for (qsizetype i = 0; i < bases.size(); ++i) {
    CategoryBases& c = baseIndex[indexKey(bases[i]->categoryId)];
    const QString lower = bases[i]->name.toLower();
    // Keeping the first position for a repeated name is what lets baseName pick the earliest base
    // by comparing positions.
    if (c.byName.contains(lower)) continue;
    c.byName.insert(lower, i);
    if (!c.lengths.contains(lower.size())) c.lengths.append(lower.size());
  }
  // baseName returns the first hit for a variant code, so the lengths must be sorted before it is
  // called for the longest name to win.
  for (CategoryBases& c : baseIndex) std::sort(c.lengths.begin(), c.lengths.end(), std::greater<>());

  struct Group {
    QString name;
    QString key;
    QList<qsizetype> members;  // positions in the catalogue
  };
  QList<Group> groups;
  QHash<QString, qsizetype> index;
  for (qsizetype at = 0; at < products.size(); ++at) {
    const Product& p = products[at];
    const QString base = baseName(p, sizes[at], bases, baseIndex);
    // Trimmed and in lower case, so "Tea" and "tea " in category 7 meet under "7__tea"; the row
    // shows the spelling of the group's first member.
    const QString key = categoryKey(p.categoryId) + QStringLiteral("__") + base.trimmed().toLower();
    auto it = index.find(key);
    if (it == index.end()) {
      // The size is read before the append, so it is the position the new group is about to take.
      index.insert(key, groups.size());
      groups.append({base, key, {at}});
    } else {
      groups[*it].members.append(at);
    }
  }

  QList<InventoryItem> items;
  items.reserve(groups.size());
  for (const Group& g : groups) {
    struct Variant {
      QString label;
      double price;
      qint64 stock;
      bool tracked;
    };
    QList<Variant> variants;
    QHash<QString, qsizetype> seen;
    bool out = false;
    std::optional<QDateTime> expiry;
    for (qsizetype at : g.members) {
      const Product* p = &products[at];
      if (p->autoUpdateStock && p->stockAvailable < 1) out = true;
      if (const auto end = expiresAt(*p); end && (!expiry || *end < *expiry)) expiry = end;
      const QString label = variantLabel(*p, sizes[at], g.name);
      // Members merge only when label and price to two decimals agree: "large|50.00" and
      // "large|60.00" stay two variants.
      const QString key = label.toLower() + QLatin1Char('|') + QString::number(p->price, 'f', 2);
      if (const auto found = seen.constFind(key); found != seen.cend()) {
        variants[*found].stock += p->stockAvailable;
        variants[*found].tracked = variants[*found].tracked || p->autoUpdateStock;
        continue;
      }
      seen.insert(key, variants.size());
      variants.append({label, p->price, p->stockAvailable, p->autoUpdateStock});
    }
    // Sorting has to wait until merging is done, because `seen` holds positions in this list. The
    // sort is stable, so equal prices keep catalogue order.
    std::stable_sort(variants.begin(), variants.end(), [](const Variant& a, const Variant& b) { return a.price < b.price; });
    const Product& first = products[g.members.first()];
    InventoryItem item;
    item.name = g.name;
    item.key = g.key;
    // The four lists are filled in step, so one index means the same variant in all of them.
    for (const Variant& v : variants) {
      item.variants.append(displayLabel(v.label, v.price, currency));
      item.prices.append(v.price);
      item.variantStock.append(v.stock);
      item.variantTracked.append(v.tracked);
    }
    item.expiresAt = expiry;
    item.price = item.prices.isEmpty() ? 0 : item.prices.first();
    item.outOfStock = out;
    item.categoryId = first.categoryId;
    item.imageUrl = first.imageUrl;
    // Barcode, tags, image and shortcut come from the first member alone, so narrow does not see
    // those of the others.
    item.product = first;
    for (qsizetype at : g.members) item.productIds.append(products[at].id);
    item.barcode = first.barcode.value_or(QString());
    item.tags = first.tags.value_or(QString());
    items.append(item);
  }
  return items;
}

// An item must pass every filter that is set; an empty tag set or a blank search lets everything
// through. The order of the items is kept.
QList<InventoryItem> narrow(const QList<InventoryItem>& items, StockFilter filter, const QSet<QString>& tags,
                            const QString& search, const QDateTime& now) {
  const QString needle = search.trimmed().toLower();
  QList<InventoryItem> out;
  for (const InventoryItem& item : items) {
    // The end moment itself already counts as expired.
    if (filter == StockFilter::Expired && !(item.expiresAt && *item.expiresAt <= now)) continue;
    if (filter == StockFilter::LowStock && !item.outOfStock) continue;
    if (!tags.isEmpty()) {
      bool any = false;
      // One matching tag is enough; tags are compared with their case, unlike the search text.
      for (const QString& part : item.tags.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (tags.contains(part.trimmed())) any = true;
      if (!any) continue;
    }
    if (!needle.isEmpty()) {
      bool found = item.name.toLower().trimmed().contains(needle) || item.barcode.toLower().trimmed().contains(needle);
      if (!found && item.product.shortcut) {
        for (const QString& part : item.product.shortcut->toLower().trimmed().split(QLatin1Char(',')))
          if (part.trimmed().contains(needle)) found = true;
      }
      if (!found) continue;
    }
    out.append(item);
  }
  return out;
}

// The result follows the order of `products`, and an id no longer in it is left out.
QList<Product> productsOfItem(const InventoryItem& item, const QList<Product>& products) {
  const QSet<qint64> ids(item.productIds.cbegin(), item.productIds.cend());
  QList<Product> found;
  for (const Product& p : products)
    if (ids.contains(p.id)) found.append(p);
  return found;
}

QString taxChip(const Product& product) {
  const bool inclusive = product.isTaxInclusive();
  // A rate of 0 still gets a chip when the product is marked tax inclusive.
  if (product.taxPercentage <= 0 && !inclusive) return {};
  return QStringLiteral("Tax %1% (%2)")
      .arg(percentText(product.taxPercentage), inclusive ? QStringLiteral("Incl") : QStringLiteral("Excl"));
}

}  // namespace tallimor::inventory
