/*
 * Defines the shell's shared state: the page on show, which panels are visible, and how products
 * and the counter are laid out. Nothing here stores the page or panel states, which start from the
 * defaults given below. The three layout notifiers start from a default, take over a stored
 * preference when they are built, and in their setters change the state first and write the
 * preference second.
 */
#include "features/shell/providers/navigation_providers.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"

namespace tallimor {
namespace {

// A failed save keeps the new value in memory for the rest of the run.
void store(bool ok, const QString& key) {
  if (!ok) TWARN(lcSettings) << "Could not store " << key << ": " << PreferencesStore::instance()->lastError();
}

template <typename N>
Provider<N> holder(const char* name) {
  // The notifier is made inside the builder, so preferences are read when a container builds it,
  // not while these globals are initialized.
  return Provider<N>(QString::fromLatin1(name), [](ProviderContainer&) { return std::make_shared<N>(); });
}

}  // namespace

// The cast makes the state a plain int, as the provider's type needs, rather than a HomePage.
const Provider<StateNotifier<int>> bottomNavIndexProvider = stateProvider("bottomNavIndexProvider", int(kCounterPage));
const Provider<StateNotifier<bool>> calculatorVisibilityProvider = stateProvider("calculatorVisibilityProvider", false);
const Provider<StateNotifier<bool>> showRightDashboardProvider = stateProvider("showRightDashboardProvider", true);
const Provider<ProductViewModeNotifier> productViewModeProvider = holder<ProductViewModeNotifier>("productViewModeProvider");
const Provider<GridLayoutNotifier> gridLayoutProvider = holder<GridLayoutNotifier>("gridLayoutProvider");
const Provider<CombineModeNotifier> combineModeProvider = holder<CombineModeNotifier>("combineModeProvider");

ProductViewModeNotifier::ProductViewModeNotifier() : StateNotifier<ProductViewMode>(ProductViewMode::grid) {
  const QString stored = PreferencesStore::instance()->getString(kKey, {});
  // Only these two texts change the mode; a missing or unknown text leaves the grid set above.
  if (stored == storedText(ProductViewMode::list)) setState(ProductViewMode::list);
  if (stored == storedText(ProductViewMode::category)) setState(ProductViewMode::category);
}

void ProductViewModeNotifier::toggleMode() {
  const ProductViewMode next = state() == ProductViewMode::grid   ? ProductViewMode::list
                               : state() == ProductViewMode::list ? ProductViewMode::category
                                                                  : ProductViewMode::grid;
  setState(next);
  store(PreferencesStore::instance()->setString(kKey, storedText(next)), kKey);
}

// Both the constructor and toggleMode use these texts, so changing one makes choices already saved
// under it fall back to grid.
QString ProductViewModeNotifier::storedText(ProductViewMode m) {
  switch (m) {
    case ProductViewMode::list: return QStringLiteral("ProductViewMode.list");
    case ProductViewMode::category: return QStringLiteral("ProductViewMode.category");
    case ProductViewMode::grid: break;
  }
  return QStringLiteral("ProductViewMode.grid");
}

// Wording for people only: it is never stored, so it can change without touching saved choices.
QString ProductViewModeNotifier::label(ProductViewMode m) {
  switch (m) {
    case ProductViewMode::list: return QStringLiteral("Alphabet View");
    case ProductViewMode::category: return QStringLiteral("Category View");
    case ProductViewMode::grid: break;
  }
  return QStringLiteral("Grid View");
}

GridLayoutNotifier::GridLayoutNotifier() : StateNotifier<QString>(QStringLiteral("Auto")) {
  // Tests whether a text is stored, not whether it is empty: an empty stored text would replace
  // "Auto".
  if (auto stored = PreferencesStore::instance()->getString(kKey)) setState(*stored);
}

void GridLayoutNotifier::setLayout(const QString& layout) {
  setState(layout);
  store(PreferencesStore::instance()->setString(kKey, layout), kKey);
}

CombineModeNotifier::CombineModeNotifier() : StateNotifier<bool>(true) {
  // A key holding something other than a boolean counts as on.
  const auto prefs = PreferencesStore::instance();
  if (prefs->contains(kKey)) setState(prefs->getBool(kKey, true));
}

void CombineModeNotifier::set(bool combined) {
  setState(combined);
  store(PreferencesStore::instance()->setBool(kKey, combined), kKey);
}

}  // namespace tallimor
