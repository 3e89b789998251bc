#include "features/products/logic/picker_search.h"

#include <QRegularExpression>

namespace tallimor {
namespace {

bool productFound(const PickerItem& item, int i, const QString& search) {
  if (item.lowerBarcodes[i].contains(search)) return true;
  for (const QString& code : item.shortcutCodes[i]) {
    if (code.contains(search)) return true;
  }
  return false;
}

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

}  // namespace

QString pickerSearchText(const QString& query) { return query.toLower().trimmed(); }

void checkMatch(const PickerItem& item, const QString& search, VariantChoice& choice) {
  bool found = false;
  for (int i = 0; i < item.products.size() && !found; ++i) found = productFound(item, i, search);
  if (!found) return;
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

bool matchesSearch(const PickerItem& item, const QString& search) {
  if (item.lowerName.contains(search)) return true;
  for (int i = 0; i < item.products.size(); ++i) {
    if (productFound(item, i, search)) return true;
  }
  return false;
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
  for (const PickerItem* item : items) {
    checkMatch(*item, search, choice);
    if (matchesSearch(*item, search)) out.append(item);
  }
  return out;
}

}  // namespace tallimor
