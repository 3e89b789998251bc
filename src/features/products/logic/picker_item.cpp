#include "features/products/logic/picker_item.h"

#include "core/utils/paise.h"
#include "features/products/providers/products_provider.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

const QString kDefault = QStringLiteral("Default");
const QString kVarPrefix = QStringLiteral("VAR-");
// Between search codes: typed text never holds it, so no match spans two codes.
const QChar kCodeSeparator(0x1f);

const QRegularExpression& sizeWordPattern() {
  static const QRegularExpression re(
      QStringLiteral("^(.*?)\\s+(\\d+(?:\\.\\d+)?\\s*(?:kg|g|pcs|l|ml|m|cm)|half|full|small|medium|large|1|2|3)$"),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// False only where the size pattern cannot match: it ends in a unit, a size
// word or a lone 1, 2 or 3 after a blank, and most names end otherwise. A
// match per product was a good part of grouping a large catalogue. Only
// ASCII letters and digits are judged; anything else goes to the pattern.
bool mayEndInSize(const QString& name) {
  if (name.isEmpty()) return true;
  const char16_t last = name.back().unicode();
  const auto asciiLetterOrDigit = [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  };
  if (!asciiLetterOrDigit(last)) return true;
  if (last == u'1' || last == u'2' || last == u'3')
    return name.size() < 2 || !asciiLetterOrDigit(name.at(name.size() - 2).unicode());
  switch (last | 0x20) {  // ASCII lower case
    case u'e': case u'f': case u'g': case u'l': case u'm': case u's':
      return true;
    default:
      return false;
  }
}

// A variant with no base product of its own name: the item's name is what
// stands before the code's label, and the label is the rest of the name as it
// was typed ("Box of 6", where the code holds "Boxof6"). None when the name
// does not end with the code's label or nothing stands before it.
std::optional<std::pair<QString, QString>> typedVariant(const Product& p) {
  if (!p.sku.startsWith(kVarPrefix)) return std::nullopt;
  const QString codeLabel = variantCodeLabel(p.sku);
  const auto base = nameBeforeCodeLabel(p.name, codeLabel);
  if (!base || base->isEmpty() || base->size() == p.name.trimmed().size()) return std::nullopt;
  const QString label = p.name.mid(p.name.indexOf(*base) + base->size()).trimmed();
  if (label.isEmpty()) return std::nullopt;
  return std::pair(*base, label);
}

// Finds, per category, the first non-"VAR-" product (catalogue order) whose
// lower-cased name is a proper prefix of a given lower-cased name. The names
// are kept by a hash of (category, length, text); a query hashes its prefixes
// as it walks along its name, so grouping stays linear in the catalogue
// instead of scanning it once per product.
class BaseIndex {
 public:
  // `lowered` holds each product's name lower-cased, in catalogue order.
  BaseIndex(const QList<Product>& products, const QStringList& lowered) : products_(products), lowered_(lowered) {
    first_.reserve(products.size());
    for (int i = 0; i < products.size(); ++i) {
      const Product& p = products[i];
      // A nameless product would be a prefix of every name in its category.
      if (p.sku.startsWith(kVarPrefix) || p.name.trimmed().isEmpty()) continue;
      const QString& lower = lowered_[i];
      quint64 h = 0;
      for (const QChar c : lower) h = step(h, c);
      const quint64 k = key(p.categoryId, lower.size(), h);
      if (!first_.contains(k)) first_.insert(k, i);  // the first in catalogue order stays
    }
  }

  // Catalogue index of the base product of products[i], or -1.
  int find(int i) const {
    const QString& name = lowered_[i];
    const std::optional<qint64> category = products_[i].categoryId;
    quint64 h = 0;
    int found = -1;
    for (qsizetype len = 1; len < name.size(); ++len) {
      h = step(h, name[len - 1]);
      const auto it = first_.constFind(key(category, len, h));
      if (it == first_.cend()) continue;
      // Two names sharing a hash are settled the slow, certain way.
      if (QStringView(lowered_[*it]) != QStringView(name).left(len)) return scan(i);
      // The earliest product wins, whatever the length of its name.
      if (found < 0 || *it < found) found = *it;
    }
    return found;
  }

 private:
  static quint64 step(quint64 h, QChar c) { return h * 0x100000001B3ULL + c.unicode() + 1; }
  static quint64 key(std::optional<qint64> category, qsizetype len, quint64 h) {
    const quint64 cat = category ? quint64(*category) * 0x9E3779B97F4A7C15ULL : 0x5bd1e995ULL;
    return h ^ cat ^ (quint64(len) * 0xC2B2AE3D27D4EB4FULL);
  }
  int scan(int i) const {
    const QString& name = lowered_[i];
    for (int j = 0; j < products_.size(); ++j) {
      const Product& q = products_[j];
      if (q.sku.startsWith(kVarPrefix) || q.name.trimmed().isEmpty() || q.categoryId != products_[i].categoryId) continue;
      if (lowered_[j].size() < name.size() && name.startsWith(lowered_[j])) return j;
    }
    return -1;
  }

  const QList<Product>& products_;
  const QStringList& lowered_;
  // An open table: a node per product was a good part of grouping a large catalogue.
  QHash<quint64, int> first_;
};

struct Entry {
  QString baseName;
  const Product* product;
  QString label;
  double weight = 0;
  // The base name lower-cased: the item's search name and, trimmed, its group.
  QString lowerBase;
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
  // Most items of a catalogue come in one variant: nothing to drop, weigh or
  // sort, and a set per item was much of the cost of grouping a large one.
  const bool single = inCatalogueOrder.size() == 1;
  QList<Entry> entries;
  QSet<QString> seen;
  for (Entry e : inCatalogueOrder) {
    e.label = normaliseLabel(e.label);
    if (!single) {
      const QString key = e.label.toLower() + QStringLiteral("__") + QString::number(e.product->price, 'f', 2);
      if (seen.contains(key)) continue;
      seen.insert(key);
      e.weight = parseVariantWeight(e.label);
    }
    entries.append(std::move(e));
  }
  if (!single) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.weight != b.weight) return a.weight < b.weight;
      return a.product->price < b.product->price;
    });
  }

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
  // Labels shared by two variants get their price. Found by sorting, not by
  // hashing: the labels are short words, which Qt's seeded hash is slowest at.
  if (item.variants.size() > 1) {
    QStringList sorted = item.variants;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < item.variants.size(); ++i) {
      const QString& l = item.variants[i];
      const auto [from, to] = std::equal_range(sorted.cbegin(), sorted.cend(), l);
      if (to - from > 1 && !l.startsWith(currency))
        item.variants[i] = l + QStringLiteral(" (") + currency + pickerAmount(item.prices[i]) + QLatin1Char(')');
    }
  }

  const Product& first = item.products.first();
  item.price = item.prices.first();
  item.barcode = first.barcode;
  if (!first.imageUrl.isEmpty()) item.imageUrl = first.imageUrl;
  item.category = first.categoryId && categoryNames.contains(*first.categoryId) ? categoryNames.value(*first.categoryId)
                                                                                  : QStringLiteral("others");

  item.lowerName = inCatalogueOrder.first().lowerBase;
  // Lower-cased once, whole: every code's characters map on their own.
  QString codes;
  for (const Product& p : std::as_const(item.products)) {
    if (p.barcode) codes += *p.barcode + kCodeSeparator;
    if (p.shortcut) {
      for (const QStringView code : QStringView(*p.shortcut).split(QLatin1Char(','))) {
        codes += code.trimmed();
        codes += kCodeSeparator;
      }
    }
  }
  item.searchCodes = std::move(codes).toLower();
  for (const QString& l : std::as_const(item.variants)) item.compactLabels.append(QString(l).toLower().remove(QLatin1Char(' ')));
  return item;
}

}  // namespace

QString variantCodeLabel(const QString& sku) {
  const QStringList parts = sku.split(QLatin1Char('-'));
  if (parts.size() < 3) return {};
  return parts.mid(2).join(QLatin1Char('-'));
}

std::optional<QString> nameBeforeCodeLabel(const QString& name, const QString& codeLabel) {
  // What a code keeps of a typed label: ASCII letters, digits, "_" and "-".
  const auto kept = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u'-';
  };
  const QString n = name.toLower();
  const QString l = codeLabel.toLower();
  qsizetype i = n.size() - 1;
  qsizetype j = l.size() - 1;
  while (j >= 0) {
    if (!kept(l[j])) {
      --j;
      continue;
    }
    if (i < 0) return std::nullopt;
    if (!kept(n[i])) {
      --i;
      continue;
    }
    if (n[i] != l[j]) return std::nullopt;
    --i;
    --j;
  }
  // A bracket opening the label belongs to it: "Tart (Small)" is a "Tart".
  while (i >= 0 && (n[i] == QLatin1Char('(') || n[i] == QLatin1Char('[') || n[i] == QLatin1Char(' '))) --i;
  return name.left(i + 1).trimmed();
}

double parseVariantWeight(const QString& label) {
  const QString text = label.toLower().remove(QLatin1Char(' '));
  if (text == QLatin1String("small") || text == QLatin1String("half")) return 0.1;
  if (text == QLatin1String("medium")) return 0.2;
  if (text == QLatin1String("large") || text == QLatin1String("full")) return 0.3;
  // The first run of digits and dots that letters a-z follow: the number and
  // its unit ("1/2kg" reads 2 kg). A run that no letter follows is skipped.
  const auto isNumberChar = [](QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'); };
  const auto isUnitChar = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
  for (qsizetype i = 0; i < text.size();) {
    if (!isNumberChar(text[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && isNumberChar(text[end])) ++end;
    if (end < text.size() && isUnitChar(text[end])) {
      qsizetype unitEnd = end;
      while (unitEnd < text.size() && isUnitChar(text[unitEnd])) ++unitEnd;
      bool ok = false;
      double n = text.mid(i, end - i).toDouble(&ok);
      if (!ok || !std::isfinite(n)) n = 0;
      const QStringView unit = QStringView(text).mid(end, unitEnd - end);
      return unit == QLatin1String("g") || unit == QLatin1String("ml") ? n / 1000 : n;
    }
    i = end;
  }
  bool ok = false;
  const double whole = text.toDouble(&ok);
  return ok && std::isfinite(whole) ? whole : 999;
}

QString pickerAmount(double amount) {
  if (std::isfinite(amount) && amount == std::floor(amount) && std::abs(amount) < 1e15)
    return QString::number(qint64(amount));
  return moneyText(amount);
}

namespace {

// Both callers drop a label that only repeats a price or a generic word; the
// picker also hides "standard" and a label that repeats the item name, while
// instant add keeps them because the cashier typed them on purpose.
QString composeItemName(const QString& itemName, const QString& rawLabel, const QString& currency, bool hideRepeats) {
  static const QRegularExpression onlyMoney(QStringLiteral("^[\\$₹€£¥\\s\\d\\.,]+$"));
  static const QRegularExpression trailingAmount(QStringLiteral("\\s+[\\$₹€£¥]\\s*\\d+(?:\\.\\d+)?$"));
  const QString label = rawLabel.trimmed();
  const QString lower = label.toLower();
  const bool repeats = lower == QLatin1String("standard") || label.compare(itemName, Qt::CaseInsensitive) == 0;
  const bool nameAlone = label.isEmpty() || lower == QLatin1String("default") || lower == QLatin1String("regular") ||
                         (hideRepeats && repeats) ||
                         label.startsWith(QLatin1Char('<')) || (!currency.isEmpty() && label.startsWith(currency)) ||
                         label.startsWith(QStringLiteral("₹")) || label.startsWith(QLatin1Char('$')) ||
                         onlyMoney.match(label).hasMatch();
  QString name = nameAlone ? itemName : itemName + QLatin1Char(' ') + label;
  return name.remove(trailingAmount).trimmed();
}

}  // namespace

QString buildFinalItemName(const QString& itemName, const QString& rawLabel, const QString& currency) {
  return composeItemName(itemName, rawLabel, currency, true);
}

QString buildInstantItemName(const QString& itemName, const QString& variant, const QString& currency) {
  return composeItemName(itemName, variant, currency, false);
}

int VariantChoice::shown(const QString& name, int count) const {
  if (count <= 0) return 0;
  const int r = get(name) % count;
  return r < 0 ? r + count : r;
}

namespace {

// Each name lower-cased once: the base search, the groups and the items' search names all read them.
QStringList lowerNames(const QList<Product>& products) {
  QStringList out;
  out.reserve(products.size());
  for (const Product& p : products) out.append(p.name.toLower());
  return out;
}

QList<PickerItem> group(const QList<Product>& products, const QList<Category>& categories, const QString& currency,
                        const BaseLookup& baseOf, const QStringList& lowered) {
  QHash<qint64, QString> categoryNames;
  for (const Category& c : categories) {
    if (!categoryNames.contains(c.id)) categoryNames.insert(c.id, c.name);
  }
  // A group is a category and a lower-cased base name; those without a
  // category group apart. Kept as pairs, not as one joined text: a text
  // made per product was a good part of grouping a large catalogue.
  QHash<std::pair<qint64, QString>, int> groupOf;
  QHash<QString, int> groupOfUncategorised;
  groupOf.reserve(products.size());
  QList<QList<Entry>> groups;
  groups.reserve(products.size());
  for (int i = 0; i < products.size(); ++i) {
    const Product& p = products[i];
    Entry e{QString(), &p, kDefault};
    const QRegularExpressionMatch m = mayEndInSize(p.name) ? sizeWordPattern().match(p.name) : QRegularExpressionMatch();
    if (m.hasMatch() && !m.captured(1).trimmed().isEmpty()) {
      e.baseName = m.captured(1).trimmed();
      e.label = m.captured(2).trimmed();
      e.lowerBase = e.baseName.toLower();
    } else if (const int at = baseOf(products, i); at >= 0) {
      e.baseName = products[at].name;
      e.label = p.name.mid(e.baseName.size()).trimmed();
      e.lowerBase = lowered[at];
    } else if (auto typed = typedVariant(p)) {
      e.baseName = std::move(typed->first);
      e.label = std::move(typed->second);
      e.lowerBase = e.baseName.toLower();
    } else {
      e.baseName = p.name;
      e.lowerBase = lowered[i];
    }
    // Lower-casing never makes or removes a blank, so trimming after it is the same.
    const int next = int(groups.size());
    const auto groupIn = [next](auto& table, const auto& key) {
      auto it = table.constFind(key);
      return it != table.cend() ? *it : *table.insert(key, next);
    };
    const int at = p.categoryId ? groupIn(groupOf, std::pair(*p.categoryId, e.lowerBase.trimmed()))
                                : groupIn(groupOfUncategorised, e.lowerBase.trimmed());
    if (at == next) groups.append(QList<Entry>());
    groups[at].append(std::move(e));
  }
  QList<PickerItem> items;
  items.reserve(groups.size());
  for (const QList<Entry>& g : std::as_const(groups)) items.append(buildItem(g, categoryNames, currency));
  return items;
}

}  // namespace

QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency) {
  const QStringList lowered = lowerNames(products);
  const BaseIndex bases(products, lowered);
  return group(products, categories, currency, [&bases](const QList<Product>&, int i) { return bases.find(i); },
               lowered);
}

QList<PickerItem> groupPickerItems(const QList<Product>& products, const QList<Category>& categories,
                                   const QString& currency, const BaseLookup& baseOf) {
  return group(products, categories, currency, baseOf, lowerNames(products));
}

namespace {

// The fields a product's tile and its grouping are made of.
bool groupsAlike(const Product& a, const Product& b) {
  return a.id == b.id && a.name == b.name && a.sku == b.sku && a.categoryId == b.categoryId && a.price == b.price &&
         a.comparePrice == b.comparePrice && a.barcode == b.barcode && a.shortcut == b.shortcut &&
         a.imageUrl == b.imageUrl;
}

}  // namespace

bool PickerCatalogue::sameFrame(const QList<Category>& categories, const QString& currency) const {
  return items_ && currency == currency_ &&
         (categories.constData() == categories_.constData() || categories == categories_);
}

const Product& PickerCatalogue::shownAt(qsizetype i) const {
  const auto [item, variant] = slots_[i];
  return item < 0 ? *unshown_.constFind(i) : (*items_)[item].products[variant];
}

void PickerCatalogue::layAt(qsizetype i, const Product& product) {
  const auto [item, variant] = slots_[i];
  if (item < 0)
    unshown_[i] = product;
  else
    (*items_)[item].products[variant] = product;
}

bool PickerCatalogue::laysOver(const QList<Product>& products) const {
  if (!idsUnique_ || !items_->isDetached() || products.size() != slots_.size()) return false;
  for (qsizetype i = 0; i < products.size(); ++i)
    if (!groupsAlike(products[i], shownAt(i))) return false;
  return true;
}

bool PickerCatalogue::layCountsOver(const QList<Product>& products, const ProductsRevision& revision) {
  if (!idsUnique_ || products.size() != slots_.size()) return false;
  for (auto it = revision.movedAt.cbegin(); it != revision.movedAt.cend(); ++it) {
    const qsizetype i = it.value();
    if (i < 0 || i >= products.size() || products[i].id != it.key() || shownAt(i).id != it.key()) return false;
  }
  for (const qsizetype i : revision.movedAt) layAt(i, products[i]);
  return true;
}

std::shared_ptr<const QList<PickerItem>> PickerCatalogue::grouped(const QList<Product>& products,
                                                                  const QList<Category>& categories,
                                                                  const QString& currency,
                                                                  const ProductsRevision& revision) {
  if (sameFrame(categories, currency)) {
    if (seen_ == revision.number) return items_;
    if (revision.countsAfter && seen_ == *revision.countsAfter && layCountsOver(products, revision)) {
      seen_ = revision.number;
      return items_;
    }
  }
  // A change this catalogue did not see, or one that was more than counts.
  auto items = grouped(products, categories, currency);
  seen_ = revision.number;
  return items;
}

std::shared_ptr<const QList<PickerItem>> PickerCatalogue::grouped(const QList<Product>& products,
                                                                  const QList<Category>& categories,
                                                                  const QString& currency) {
  seen_.reset();
  if (sameFrame(categories, currency) && laysOver(products)) {
    for (qsizetype i = 0; i < products.size(); ++i) {
      if (products[i] != shownAt(i)) layAt(i, products[i]);
    }
    categories_ = categories;
    return items_;
  }
  categories_ = categories;
  currency_ = currency;
  items_ = std::make_shared<QList<PickerItem>>(groupPickerItems(products, categories, currency));
  QHash<qint64, std::pair<int, int>> where;
  where.reserve(products.size());
  for (int k = 0; k < int(items_->size()); ++k) {
    const QList<Product>& variants = (*items_)[k].products;
    for (int v = 0; v < int(variants.size()); ++v) where.insert(variants[v].id, {k, v});
  }
  QSet<qint64> ids;
  ids.reserve(products.size());
  for (const Product& p : products) ids.insert(p.id);
  idsUnique_ = ids.size() == products.size();
  slots_.clear();
  unshown_.clear();
  if (idsUnique_) {
    slots_.reserve(products.size());
    // A repeat of a variant the item already has shows no tile of its own;
    // it is kept apart, as its fields may still regroup the list.
    for (qsizetype i = 0; i < products.size(); ++i) {
      const auto at = where.constFind(products[i].id);
      slots_.append(at == where.cend() ? std::pair(-1, -1) : *at);
      if (at == where.cend()) unshown_.insert(i, products[i]);
    }
  }
  ++groupings_;
  return items_;
}

}  // namespace tallimor
