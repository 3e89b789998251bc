/*
 * Keeps the chosen product categories as a list of strings and decides from it which lines and
 * orders pass. The notifier loads the list from the preferences and writes each change back, while
 * the free functions are pure and take the selection and the current catalogue as arguments. Item
 * and order matching and the tick boxes go through isAllCategoriesSelected first, so the special
 * entries and the empty list mean the same to them. The selectionFor functions turn a tick into
 * the next list, which setCategories can then store.
 */
#include "features/bills/board/daily_orders_category.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <memory>

namespace tallimor {
namespace {

using category_selection::kAll;
using category_selection::kNone;

QString folded(const QString& s) { return s.trimmed().toLower(); }

// Folding both sides makes " Tea" and "tea" one entry; duplicates collapse in the set.
QSet<QString> foldedEntries(const QStringList& selection) {
  QSet<QString> out;
  for (const QString& s : selection) out.insert(folded(s));
  return out;
}

QStringList allNames(const QList<Category>& categories) {
  QStringList out;
  for (const Category& c : categories) out.append(c.name);
  return out;
}

// A JSON value in the text form a line's category is compared by.
std::optional<QString> categoryText(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (v.isString()) return v.toString();
  // A whole number comes out without a decimal point, so 7 becomes "7" and can equal a category id
  // written as text.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

}  // namespace

const Provider<DailyOrdersCategoryNotifier> dailyOrdersCategoryProvider(
    QStringLiteral("dailyOrdersCategoryProvider"),
    [](ProviderContainer&) { return std::make_shared<DailyOrdersCategoryNotifier>(); });

DailyOrdersCategoryNotifier::DailyOrdersCategoryNotifier() : StateNotifier<QStringList>(QStringList{}) {
  // With nothing stored the state stays the empty list, which reads as every category.
  if (auto stored = PreferencesStore::instance()->getStringList(kKey)) setState(*stored);
}

bool DailyOrdersCategoryNotifier::setCategories(const QStringList& categories) {
  setState(categories);
  const bool ok = PreferencesStore::instance()->setStringList(kKey, categories);
  if (!ok) TWARN(lcSettings) << "Could not store " << kKey << ": " << PreferencesStore::instance()->lastError();
  return ok;
}

bool isAllCategoriesSelected(const QStringList& selection, const QList<Category>& categories) {
  // Tested before anything else, so kNone wins even when kAll or names stand beside it.
  if (selection.contains(kNone)) return false;
  if (selection.isEmpty() || selection.contains(kAll) || categories.isEmpty()) return true;
  const QSet<QString> entries = foldedEntries(selection);
  // Naming every current category counts as all even without kAll; entries the catalogue lacks do
  // not matter.
  for (const Category& c : categories)
    if (!entries.contains(folded(c.name))) return false;
  return true;
}

bool isItemMatchingCategory(const std::optional<QString>& category, const QStringList& selection,
                            const QList<Category>& categories) {
  if (selection.contains(kNone)) return false;
  if (isAllCategoriesSelected(selection, categories)) return true;
  // A line without a category shows only while everything is selected.
  if (!category || category->trimmed().isEmpty()) return false;
  const QString c = folded(*category);
  const QSet<QString> entries = foldedEntries(selection);
  if (entries.contains(c)) return true;
  // The line may carry an id instead of a name: "7" passes when category 7 is named "Tea" and
  // "tea" is among the entries.
  for (const Category& cat : categories)
    if (QString::number(cat.id) == c && entries.contains(folded(cat.name))) return true;
  return false;
}

bool orderMatchesCategoryFilter(const OrderModel& order, const QStringList& selection,
                                const QList<Category>& categories) {
  if (selection.contains(kNone)) return false;
  if (isAllCategoriesSelected(selection, categories)) return true;
  const QString json = order.itemsJson.value_or(QString());
  if (!json.trimmed().isEmpty()) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    bool readable = err.error == QJsonParseError::NoError && doc.isArray();
    if (readable) {
      const QJsonArray lines = doc.array();
      for (const QJsonValue& v : lines) {
        if (!v.isObject()) {
          readable = false;  // an unreadable line sends the order to its summary
          break;
        }
        // The first match settles it, so an unreadable element matters only when no line before it
        // matched.
        if (isItemMatchingCategory(categoryText(v.toObject().value(QLatin1String("category"))), selection,
                                   categories))
          return true;
      }
      // Lines that were all read have the final word, an empty array included; the summary is not
      // consulted.
      if (readable) return false;
    }
  }
  const QString summary = order.itemsSummary.value_or(QString());
  if (summary.trimmed().isEmpty()) return false;
  const QString lower = summary.toLower();
  for (const QString& entry : selection) {
    if (entry == kAll || entry == kNone) continue;
    // A substring test in lower case: "Tea" is found in "2 x green tea".
    if (lower.contains(folded(entry))) return true;
  }
  return false;
}

QStringList selectionForAll(bool ticked, const QList<Category>& categories) {
  if (!ticked) return {kNone};
  // The names go in beside kAll, which alone already selects everything.
  return QStringList{kAll} + allNames(categories);
}

QStringList selectionForCategory(const QStringList& selection, const QList<Category>& categories,
                                 const QString& name, bool ticked) {
  QStringList next;
  if (isAllCategoriesSelected(selection, categories)) {
    // "All" is spelled out as names first, so that unticking one box leaves the others: with Tea
    // and Cake, unticking Tea gives {Cake}.
    next = allNames(categories);
  } else {
    for (const QString& s : selection)
      if (s != kAll && s != kNone) next.append(s);
  }
  const QString key = folded(name);
  if (ticked) {
    if (!foldedEntries(next).contains(key)) next.append(name);
  } else {
    next.removeIf([&](const QString& s) { return folded(s) == key; });
  }
  // An empty list would mean every category, so unticking the last box must store kNone.
  if (next.isEmpty()) return {kNone};
  const QSet<QString> entries = foldedEntries(next);
  bool every = true;
  for (const Category& c : categories) every = every && entries.contains(folded(c.name));
  // Ticking the last missing box returns to the kAll form, which also covers categories added
  // later.
  if (every) return selectionForAll(true, categories);
  return next;
}

bool isCategoryTicked(const QStringList& selection, const QList<Category>& categories, const QString& name) {
  if (isAllCategoriesSelected(selection, categories)) return true;
  return foldedEntries(selection).contains(folded(name));
}

}  // namespace tallimor
