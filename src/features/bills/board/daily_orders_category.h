#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/category.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// Which product categories the daily orders board and the live dashboard show.
// Empty: every category (nothing chosen yet). "__NONE__" anywhere: none at all.
// "__ALL__": every category, including ones added later. Otherwise the named
// categories, compared trimmed and lower-cased.
namespace category_selection {
inline const QString kAll = QStringLiteral("__ALL__");
inline const QString kNone = QStringLiteral("__NONE__");
}  // namespace category_selection

// The selection, kept under `daily_orders_selected_categories` across runs.
class DailyOrdersCategoryNotifier : public StateNotifier<QStringList> {
 public:
  static inline const QString kKey = QStringLiteral("daily_orders_selected_categories");
  DailyOrdersCategoryNotifier();
  // Shown at once; a failed write keeps the choice for this run only.
  bool setCategories(const QStringList& categories);
};

extern const Provider<DailyOrdersCategoryNotifier> dailyOrdersCategoryProvider;

bool isAllCategoriesSelected(const QStringList& selection, const QList<Category>& categories);
// `category` is a line's category: a name, or a category's id written as a number.
bool isItemMatchingCategory(const std::optional<QString>& category, const QStringList& selection,
                            const QList<Category>& categories);
// Any line of the order in the selection; an order whose lines cannot be read
// is matched by its summary text instead.
bool orderMatchesCategoryFilter(const OrderModel& order, const QStringList& selection,
                                const QList<Category>& categories);

// What the filter sheet stores when "All Categories" is ticked or unticked.
QStringList selectionForAll(bool ticked, const QList<Category>& categories);
// What the filter sheet stores when one category's box changes.
QStringList selectionForCategory(const QStringList& selection, const QList<Category>& categories,
                                 const QString& name, bool ticked);
// Whether the sheet ticks the box of the category named `name`.
bool isCategoryTicked(const QStringList& selection, const QList<Category>& categories, const QString& name);

}  // namespace tallimor
