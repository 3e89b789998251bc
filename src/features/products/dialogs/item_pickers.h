#pragma once

#include "features/products/models/category.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace tallimor {

class ProviderContainer;

// The small modal views an item form uses to choose how an item is sold and
// which category it belongs to. Each answers none when closed without a choice.
namespace item_pickers {

inline const QString kSellByUnit = QStringLiteral("Sell by Unit");
inline const QString kSellByFraction = QStringLiteral("Sell By Fraction");

// The unit sheet: answers kSellByUnit or kSellByFraction.
QCoro::Task<std::optional<QString>> pickSellMode(QWidget* anchor);

// Refreshes the category list (not waited for) and shows the category sheet;
// its "ADD NEW CATEGORY" button leads on to the add-category dialog, whose
// category is then the answer. `ref` must outlive the sheet.
QCoro::Task<std::optional<Category>> pickCategory(ProviderContainer& ref, QWidget* anchor);

// The "Add Category" dialog: answers the category created, or the existing
// one of the same name; none when cancelled or when nothing could be found.
QCoro::Task<std::optional<Category>> addCategory(ProviderContainer& ref, QWidget* anchor);

}  // namespace item_pickers
}  // namespace tallimor
