#include "features/products/logic/picker_search.h"

#include <QRegularExpression>
#include <QStringMatcher>

namespace tallimor {
namespace {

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
  static const QRegularExpression trailingNumber(QStringLiteral("([0-9\\.]+)$"));
  const QRegularExpressionMatch m = trailingNumber.match(search);
  if (!m.hasMatch()) return;
  const QString number = m.captured(1);
  for (int i = 0; i < item.compactLabels.size(); ++i) {
    if (namesWeight(item.compactLabels[i], number)) {
      choice.set(item.name, i);
      return;
    }
  }
}

}  // namespace

QString pickerSearchText(const QString& query) { return query.toLower().trimmed(); }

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

QList<const PickerItem*> searched(const QList<const PickerItem*>& items, const QString& search, VariantChoice& choice) {
  QList<const PickerItem*> out;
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
