#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QString>

namespace tallimor {

// Home pages, in the bottom bar's order.
enum HomePage { kReportsPage = 0, kTodayPage = 1, kCounterPage = 2, kItemsPage = 3, kMorePage = 4 };

// The page the home screen shows; every run starts on Counter.
extern const Provider<StateNotifier<int>> bottomNavIndexProvider;
// The calculator drawn over the home screen.
extern const Provider<StateNotifier<bool>> calculatorVisibilityProvider;
// The live dashboard panel at the right of the home screen.
extern const Provider<StateNotifier<bool>> showRightDashboardProvider;

enum class ProductViewMode { grid, list, category };

// How the item picker lays out products, kept under `product_view_mode`.
class ProductViewModeNotifier : public StateNotifier<ProductViewMode> {
 public:
  static inline const QString kKey = QStringLiteral("product_view_mode");
  ProductViewModeNotifier();
  // grid -> list -> category -> grid; shown at once, then stored.
  void toggleMode();
  static QString storedText(ProductViewMode m);
  static QString label(ProductViewMode m);
};

// The item picker's grid layout ("Auto", "3 Columns" ...), kept under
// `grid_layout_mode`; any stored text is used as it is.
class GridLayoutNotifier : public StateNotifier<QString> {
 public:
  static inline const QString kKey = QStringLiteral("grid_layout_mode");
  GridLayoutNotifier();
  void setLayout(const QString& layout);
};

// Counter and item picker on one page, kept under `combine_mode`.
class CombineModeNotifier : public StateNotifier<bool> {
 public:
  static inline const QString kKey = QStringLiteral("combine_mode");
  CombineModeNotifier();
  void set(bool combined);
};

extern const Provider<ProductViewModeNotifier> productViewModeProvider;
extern const Provider<GridLayoutNotifier> gridLayoutProvider;
extern const Provider<CombineModeNotifier> combineModeProvider;

}  // namespace tallimor
