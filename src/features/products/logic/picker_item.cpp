#include "features/products/logic/picker_item.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace tallimor {
namespace {

const QString kDefault = QStringLiteral("Default");
const QString kVarPrefix = QStringLiteral("VAR-");
constexpr qint64 kNoCategory = LLONG_MIN;

const QRegularExpression& sizeWordPattern() {
  static const QRegularExpression re(
      QStringLiteral("^(.*?)\\s+(\\d+(?:\\.\\d+)?\\s*(?:kg|g|pcs|l|ml|m|cm)|half|full|small|medium|large|1|2|3)$"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// The label a "VAR-<id>-<label>" SKU carries; "Default" for any other SKU or
// a label that only repeats the name or says "variant"/"price...".
QString skuLabel(const Product& p) {
  if (!p.sku.startsWith(kVarPrefix)) return kDefault;
  const QStringList parts = p.sku.split(QLatin1Char('-'));
  if (parts.size() < 3) return kDefault;
  const QString label = parts.mid(2).join(QLatin1Char('-'));
  const QString lower = label.toLower();
  if (lower == p.name.toLower() || lower == QLatin1String("variant") || lower.startsWith(QLatin1String("price")))
    return kDefault;
  return label;
}

// Finds, per category, the first non-"VAR-" product (catalogue order) whose
// lower-cased name is a proper prefix of a given lower-cased name. A trie per
// category answers in one walk along the name instead of a scan of the
// catalogue, so grouping stays linear in the number of products.
class BaseIndex {
 public:
  explicit BaseIndex(const QList<Product>& products) {
    for (int i = 0; i < products.size(); ++i) {
      const Product& p = products[i];
      // A nameless product would be a prefix of every name in its category.
      if (p.sku.startsWith(kVarPrefix) || p.name.trimmed().isEmpty()) continue;
      int node = root(p.categoryId.value_or(kNoCategory));
      const QString lower = p.name.toLower();
      for (const QChar c : lower) node = child(node, c.unicode(), true);
      best_[node] = std::min(best_[node], i);
    }
  }

  // Catalogue index of the base product of `lowerName` in `category`, or -1.
  int find(std::optional<qint64> category, const QString& lowerName) const {
    const auto r = roots_.find(category.value_or(kNoCategory));
    if (r == roots_.end()) return -1;
    int node = r->second;
    int found = INT_MAX;
    for (int depth = 0; depth < lowerName.size(); ++depth) {
      found = std::min(found, best_[node]);  // a name `depth` long: shorter than lowerName
      node = child(node, lowerName[depth].unicode(), false);
      if (node < 0) break;
    }
    return found == INT_MAX ? -1 : found;
  }

 private:
  int root(qint64 category) {
    auto [it, fresh] = roots_.try_emplace(category, int(best_.size()));
    if (fresh) best_.push_back(INT_MAX);
    return it->second;
  }
  int child(int node, char16_t c, bool create) const {
    const auto it = edges_.find((quint64(quint32(node)) << 16) | c);
    if (it != edges_.end()) return it->second;
    if (!create) return -1;
    const int next = int(best_.size());
    best_.push_back(INT_MAX);
    edges_.emplace((quint64(quint32(node)) << 16) | c, next);
    return next;
  }

  std::unordered_map<qint64, int> roots_;
  mutable std::unordered_map<quint64, int> edges_;
  mutable std::vector<int> best_;  // catalogue index of the product ending at a node
};

struct Entry {
  QString baseName;
  const Product* product;
  QString label;
  double weight = 0;
};

bool isGenericLabel(const QString& label, const QString& displayName) {
  const QString lower = label.toLower();
  return lower == QLatin1String("default") || label.isEmpty() || lower == QLatin1String("variant") ||
         lower.startsWith(QLatin1String("price")) || label.compare(displayName, Qt::CaseInsensitive) == 0;
}

QString normaliseLabel(QString label) {
  label = label.trimmed();
  if (label.isEmpty()) return kDefault;
  if (label.size() > 2 && label.startsWith(QLatin1Char('(')) && label.endsWith(QLatin1Char(')')))
    label = label.mid(1, label.size() - 2).trimmed();
  return label;
}

PickerItem buildItem(const QList<Entry>& inCatalogueOrder, const QHash<qint64, QString>& categoryNames,
                     const QString& currency) {
  const QString displayName = inCatalogueOrder.first().baseName;
  QList<Entry> entries;
  QSet<QString> seen;
  for (Entry e : inCatalogueOrder) {
    e.label = normaliseLabel(e.label);
    const QString key = e.label.toLower() + QStringLiteral("__") + QString::number(e.product->price, 'f', 2);
    if (seen.contains(key)) continue;
    seen.insert(key);
    e.weight = parseVariantWeight(e.label);
    entries.append(e);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    return a.product->price < b.product->price;
  });

  PickerItem item;
  item.name = displayName;
  for (const Entry& e : entries) {
    QString label = e.label;
    if (isGenericLabel(label, displayName))
      label = entries.size() == 1 ? kDefault : currency + pickerAmount(e.product->price);
    item.variants.append(label);
    item.prices.append(e.product->price);
    item.mrps.append(e.product->comparePrice);
    item.products.append(*e.product);
  }
  QHash<QString, int> counts;
  for (const QString& l : std::as_const(item.variants)) counts[l] += 1;
  for (int i = 0; i < item.variants.size(); ++i) {
    const QString& l = item.variants[i];
    if (counts.value(l) > 1 && !l.startsWith(currency))
      item.variants[i] = l + QStringLiteral(" (") + currency + pickerAmount(item.prices[i]) + QLatin1Char(')');
  }

  const Product& first = item.products.first();
  item.price = item.prices.first();
  item.barcode = first.barcode;
  if (!first.imageUrl.isEmpty()) item.imageUrl = first.imageUrl;
  item.category = first.categoryId && categoryNames.contains(*first.categoryId) ? categoryNames.value(*first.categoryId)
                                                                                  : QStringLiteral("others");

  item.lowerName = item.name.toLower();
  for (const Product& p : std::as_const(item.products)) {
    item.lowerBarcodes.append(p.barcode ? p.barcode->toLower() : QString());
    QStringList codes;
    if (p.shortcut) {
      for (const QString& code : p.shortcut->split(QLatin1Char(','))) codes.append(code.trimmed().toLower());
    }
    item.shortcutCodes.append(codes);
  }
  for (const QString& l : std::as_const(item.variants)) item.compactLabels.append(QString(l).toLower().remove(QLatin1Char(' ')));
  return item;
}

}  // namespace

double parseVariantWeight(const QString& label) {
  const QString text = label.toLower().remove(QLatin1Char(' '));
  if (text == QLatin1String("small") || text == QLatin1String("half")) return 0.1;
  if (text == QLatin1String("medium")) return 0.2;
  if (text == QLatin1String("large") || text == QLatin1String("full")) return 0.3;
  static const QRegularExpression numberUnit(QStringLiteral("([\\d\\.]+)([a-z]+)"));
  const QRegularExpressionMatch m = numberUnit.match(text);
  bool ok = false;
  if (m.hasMatch()) {
    double n = m.captured(1).toDouble(&ok);
    if (!ok) n = 0;
    const QString unit = m.captured(2);
    return unit == QLatin1String("g") || unit == QLatin1String("ml") ? n / 1000 : n;
  }
  const double whole = text.toDouble(&ok);
  return ok && std::isfinite(whole) ? whole : 999;
}

QString pickerAmount(double amount) {
  if (std::isfinite(amount) && amount == std::floor(amount) && std::abs(amount) < 1e15)
    return QString::number(qint64(amount));
  return QString::number(amount, 'f', 2);
}

QString buildFinalItemName(const QString& itemName, const QString& rawLabel, const QString& currency) {
  static const QRegularExpression onlyMoney(QStringLiteral("^[\\$₹€£¥\\s\\d\\.,]+$"));
  static const QRegularExpression trailingAmount(QStringLiteral("\\s+[\\$₹€£¥]\\s*\\d+(?:\\.\\d+)?$"));
  const QString label = rawLabel.trimmed();
  const QString lower = label.toLower();
  const bool nameAlone = label.isEmpty() || lower == QLatin1String("default") || lower == QLatin1String("regular") ||
                         lower == QLatin1String("standard") || label.compare(itemName, Qt::CaseInsensitive) == 0 ||
                         label.startsWith(QLatin1Char('<')) || (!currency.isEmpty() && label.startsWith(currency)) ||
                         label.startsWith(QStringLiteral("₹")) || label.startsWith(QLatin1Char('$')) ||
                         onlyMoney.match(label).hasMatch();
  QString name = nameAlone ? itemName : itemName + QLatin1Char(' ') + label;
  return name.remove(trailingAmount).trimmed();
}

int VariantChoice::shown(const QString& name, int count) const {
  if (count <= 0) return 0;
  const int r = get(name) % count;
  return r < 0 ? r + count : r;
}

QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency) {
  const BaseIndex bases(products);
  return groupPickerItems(products, categories, currency, [&bases](const QList<Product>& list, int i) {
    return bases.find(list[i].categoryId, list[i].name.toLower());
  });
}

QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency, const BaseLookup& baseOf) {
  QHash<qint64, QString> categoryNames;
  for (const Category& c : categories) {
    if (!categoryNames.contains(c.id)) categoryNames.insert(c.id, c.name);
  }
  QHash<QString, int> groupOf;
  QList<QList<Entry>> groups;
  groups.reserve(products.size());
  for (int i = 0; i < products.size(); ++i) {
    const Product& p = products[i];
    Entry e{QString(), &p, skuLabel(p)};
    const QRegularExpressionMatch m = sizeWordPattern().match(p.name);
    if (m.hasMatch() && !m.captured(1).trimmed().isEmpty()) {
      e.baseName = m.captured(1).trimmed();
      e.label = m.captured(2).trimmed();
    } else if (const int at = baseOf(products, i); at >= 0) {
      e.baseName = products[at].name;
      e.label = p.name.mid(e.baseName.size()).trimmed();
    } else {
      e.baseName = p.name;
    }
    const QString key = (p.categoryId ? QString::number(*p.categoryId) : QStringLiteral("null")) +
                        QStringLiteral("__") + e.baseName.trimmed().toLower();
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      it = groupOf.insert(key, int(groups.size()));
      groups.append(QList<Entry>());
    }
    groups[*it].append(e);
  }
  QList<PickerItem> items;
  items.reserve(groups.size());
  for (const QList<Entry>& g : std::as_const(groups)) items.append(buildItem(g, categoryNames, currency));
  return items;
}

const QList<PickerItem>& PickerCatalogue::items(const QList<Product>& products, const QList<Category>& categories,
                                                const QString& currency) {
  // The lists are shared values: the same buffer means the same list, and the
  // copies kept here stop a new list from ever reusing an old one's address.
  const bool same = valid_ && products.constData() == products_.constData() && products.size() == products_.size() &&
                    categories.constData() == categories_.constData() && categories.size() == categories_.size() &&
                    currency == currency_;
  if (same) return items_;
  products_ = products;
  categories_ = categories;
  currency_ = currency;
  items_ = groupPickerItems(products, categories, currency);
  valid_ = true;
  ++groupings_;
  return items_;
}

}  // namespace tallimor
