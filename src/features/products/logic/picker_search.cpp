/*
 * Narrows picker items by letter, category or search text, and switches an item's shown variant
 * when a search that hits its codes ends in a weight. The index flattens codes and names into two
 * byte blocks, so one scan of each yields hit bits per item. searched reads those bits when the
 * text and the items allow it, and otherwise looks through the strings. Results point into the
 * caller's list, which must outlive them.
 */
#include "features/products/logic/picker_search.h"

#include <QRegularExpression>
#include <QStringMatcher>
#include <algorithm>
#include <string_view>

namespace tallimor {
namespace {

// Expects a lower-cased label without spaces. "05" and "0.5" also match "500g", and "025" matches
// "250g"; other numbers need a kilo label, as "1.5" does "1.5kg".
bool namesWeight(const QString& label, const QString& number) {
  if ((number == QLatin1String("05") || number == QLatin1String("0.5")) &&
      (label.contains(QLatin1String("500g")) || label.contains(QLatin1String("500gm")) ||
       label.contains(QLatin1String("1/2kg"))))
    return true;
  if (number == QLatin1String("025") && (label.contains(QLatin1String("250g")) ||
                                         label.contains(QLatin1String("250gm")) || label.contains(QLatin1String("1/4kg"))))
    return true;
  return label.contains(number + QLatin1String("kg")) || label.contains(number + QLatin1Char('k'));
}

// The weight a trailing number names, for an item found by barcode or shortcut.
void pickWeight(const PickerItem& item, const QString& search, VariantChoice& choice) {
  // "abc 05" captures "05"; a search that does not end in digits or dots leaves the choice alone.
  static const QRegularExpression trailingNumber(QStringLiteral("([0-9\\.]+)$"));
  const QRegularExpressionMatch m = trailingNumber.match(search);
  if (!m.hasMatch()) return;
  const QString number = m.captured(1);
  for (int i = 0; i < item.compactLabels.size(); ++i) {
    if (namesWeight(item.compactLabels[i], number)) {
      // The first fitting variant wins; when none fits, the earlier choice stays.
      choice.set(item.name, i);
      return;
    }
  }
}

// Lays `texts` end to end, each followed by a NUL, and notes where each NUL is.
template <typename TextOf>
void layFlat(const QList<PickerItem>& items, TextOf textOf, QByteArray& block, QList<qsizetype>& ends) {
  qsizetype size = 0;
  for (const PickerItem& item : items) size += textOf(item).size() + 1;
  block.resize(size);
  ends.reserve(items.size());
  char* out = block.data();
  for (const PickerItem& item : items) {
    const QString& text = textOf(item);
    const ushort* in = text.utf16();
    // One byte per UTF-16 unit keeps the length equal to the size counted above. Non-ASCII units
    // and NULs become 0xff, which no needle from hits can contain, so a NUL in the block only ever
    // ends an item.
    for (qsizetype i = 0, n = text.size(); i < n; ++i) *out++ = in[i] < 0x80 && in[i] != 0 ? char(in[i]) : '\xff';
    ends.append(out - block.data());
    *out++ = '\0';
  }
}

// Marks with `bit` each item whose stretch of `block` holds `needle`.
void mark(const QByteArray& block, const QList<qsizetype>& ends, std::string_view needle, char bit, QList<char>& out) {
  const std::string_view all(block.constData(), size_t(block.size()));
  size_t from = 0;
  while (from < all.size()) {
    const size_t at = all.find(needle, from);
    if (at == std::string_view::npos) return;
    // The needle holds no NUL, so it lies inside one item's stretch.
    const qsizetype item = std::lower_bound(ends.cbegin(), ends.cend(), qsizetype(at)) - ends.cbegin();
    out[item] |= bit;
    // Jumps past the item's NUL, as one hit is enough. With "ab" and "cd" the ends are 2 and 5: a
    // hit at 0 marks item 0 and the scan resumes at 3.
    from = size_t(ends[item]) + 1;
  }
}

}  // namespace

// Copies the texts but keeps only the address of the items, so it must be rebuilt when the list
// changes or moves.
PickerSearchIndex::PickerSearchIndex(const QList<PickerItem>& items) : first_(items.constData()), count_(items.size()) {
  layFlat(items, [](const PickerItem& item) -> const QString& { return item.searchCodes; }, codes_, codesEnd_);
  layFlat(items, [](const PickerItem& item) -> const QString& { return item.lowerName; }, names_, namesEnd_);
}

std::optional<QList<char>> PickerSearchIndex::hits(const QString& search) const {
  QByteArray needle;
  needle.reserve(search.size());
  for (const QChar c : search) {
    // The blocks can't tell non-ASCII characters apart, so such a search gets no answer and the
    // caller must compare strings.
    if (c.unicode() >= 0x80 || c.unicode() == 0) return std::nullopt;
    needle.append(char(c.unicode()));
  }
  QList<char> out(codesEnd_.size(), 0);
  const std::string_view n(needle.constData(), size_t(needle.size()));
  mark(codes_, codesEnd_, n, 1, out);
  mark(names_, namesEnd_, n, 2, out);
  return out;
}

qsizetype PickerSearchIndex::at(const PickerItem* item) const {
  // Compared as addresses: a pointer into another list is not one of these items.
  const auto from = reinterpret_cast<quintptr>(first_);
  const auto here = reinterpret_cast<quintptr>(item);
  if (here < from || (here - from) % sizeof(PickerItem) != 0) return -1;
  const auto pos = qsizetype((here - from) / sizeof(PickerItem));
  return pos < count_ ? pos : -1;
}

// The stored keys are lower-cased and matching is case sensitive, so a search must be lower-cased
// too.
QString pickerSearchText(const QString& query) { return query.toLower().trimmed(); }

// A hit in the name alone leaves the variant as it was.
void checkMatch(const PickerItem& item, const QString& search, VariantChoice& choice) {
  if (item.searchCodes.contains(search)) pickWeight(item, search, choice);
}

bool matchesSearch(const PickerItem& item, const QString& search) {
  return item.lowerName.contains(search) || item.searchCodes.contains(search);
}

QList<const PickerItem*> byLetter(const QList<PickerItem>& items, const QString& letter) {
  QList<const PickerItem*> out;
  out.reserve(items.size());
  const bool all = letter == QLatin1String("All");
  for (const PickerItem& item : items) {
    // The letter must be upper case, as the name is raised before comparing.
    if (all || item.name.toUpper().startsWith(letter)) out.append(&item);
  }
  return out;
}

QList<const PickerItem*> byCategory(const QList<PickerItem>& items, const QString& category) {
  QList<const PickerItem*> out;
  out.reserve(items.size());
  const bool all = category == QLatin1String("All");
  for (const PickerItem& item : items) {
    if (all || item.category.compare(category, Qt::CaseInsensitive) == 0) out.append(&item);
  }
  return out;
}

QList<const PickerItem*> searched(const QList<const PickerItem*>& items, const QString& search, VariantChoice& choice,
                                  const PickerSearchIndex* index) {
  QList<const PickerItem*> out;
  if (const auto hits = index ? index->hits(search) : std::nullopt) {
    // One item from another list sends the whole search to the string path, since its hit bits
    // can't be looked up.
    const bool indexed = std::all_of(items.cbegin(), items.cend(), [index](const PickerItem* i) { return index->at(i) >= 0; });
    if (indexed) {
      for (const PickerItem* item : items) {
        const char hit = hits->at(index->at(item));
        if (hit & 1) pickWeight(*item, search, choice);
        if (hit) out.append(item);
      }
      return out;
    }
  }
  // One matcher for the whole list: a fresh search per text costs more than
  // the short texts it looks through.
  const QStringMatcher matcher(search);
  const auto found = [&](const QString& text) {
    return search.size() == 1 ? text.contains(search.front()) : matcher.indexIn(text) >= 0;
  };
  for (const PickerItem* item : items) {
    // One look at the codes serves both checkMatch and the filter.
    const bool byCode = found(item->searchCodes);
    if (byCode) pickWeight(*item, search, choice);
    if (byCode || found(item->lowerName)) out.append(item);
  }
  return out;
}

}  // namespace tallimor
