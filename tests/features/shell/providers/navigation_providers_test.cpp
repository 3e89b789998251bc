/*
 * Checks the state the shell starts from and what it writes back to the preferences, then the
 * width limits of the three window classes. The state tests read through a fresh container or
 * fresh notifiers, since a notifier takes its value from the store when it is built; a new object
 * therefore stands in for a restart of the program. The width test needs no store.
 */
#include "features/shell/providers/navigation_providers.h"

#include "core/state/provider_container.h"
#include "core/utils/responsive.h"
#include "support/app_test.h"

namespace tallimor {
namespace {

using NavigationStateTest = test::AppTest;

TEST_F(NavigationStateTest, FirstRunDefaults) {
  ProviderContainer c;
  EXPECT_EQ(c.read(bottomNavIndexProvider).state(), kCounterPage);
  EXPECT_FALSE(c.read(calculatorVisibilityProvider).state());
  EXPECT_TRUE(c.read(showRightDashboardProvider).state());
  EXPECT_EQ(c.read(productViewModeProvider).state(), ProductViewMode::grid);
  EXPECT_EQ(c.read(gridLayoutProvider).state(), QStringLiteral("Auto"));
  EXPECT_TRUE(c.read(combineModeProvider).state());
}

TEST_F(NavigationStateTest, StoredValuesAsTheyLoad) {
  struct Case {
    QJsonValue viewMode, grid, combine;
    ProductViewMode mode;
    const char* layout;
    bool combined;
  };
  // The last two rows hold values that can't be used: an unknown name, a missing key, a string or
  // number where a flag belongs, and a name in the wrong case give the default. "Nine" is kept as
  // it stands, so a layout text isn't checked against a list.
  const Case cases[] = {
      {"ProductViewMode.list", "4 Columns", false, ProductViewMode::list, "4 Columns", false},
      {"ProductViewMode.category", "Nine", true, ProductViewMode::category, "Nine", true},
      {"ProductViewMode.tiles", QJsonValue::Undefined, "yes", ProductViewMode::grid, "Auto", true},
      {"productviewmode.list", 3, 0, ProductViewMode::grid, "Auto", true},
  };
  for (const Case& c : cases) {
    prefs().clear();
    const auto put = [&](const QString& key, const QJsonValue& v) {
      // An undefined value matches no branch and writes nothing, so after the clear the key is
      // missing.
      if (v.isBool()) prefs().setBool(key, v.toBool());
      else if (v.isString()) prefs().setString(key, v.toString());
      else if (v.isDouble()) prefs().setInt(key, v.toInt());
    };
    put(ProductViewModeNotifier::kKey, c.viewMode);
    put(GridLayoutNotifier::kKey, c.grid);
    put(CombineModeNotifier::kKey, c.combine);
    EXPECT_EQ(ProductViewModeNotifier().state(), c.mode) << c.viewMode.toString().toStdString();
    EXPECT_EQ(GridLayoutNotifier().state(), QString::fromLatin1(c.layout));
    EXPECT_EQ(CombineModeNotifier().state(), c.combined);
  }
}

TEST_F(NavigationStateTest, ToggleTwiceFromGridStoresCategoryAndCombineSurvivesRestart) {
  ProductViewModeNotifier mode;
  mode.toggleMode();
  mode.toggleMode();
  EXPECT_EQ(prefs().getString(ProductViewModeNotifier::kKey, {}), QStringLiteral("ProductViewMode.category"));
  mode.toggleMode();
  EXPECT_EQ(mode.state(), ProductViewMode::grid);
  CombineModeNotifier().set(false);
  // Opening the same file again gives a store that knows only what reached the disk.
  PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
  EXPECT_FALSE(CombineModeNotifier().state());
}

TEST(Responsive, WindowClassesByWidth) {
  struct Case { int width; bool desktop, tablet; };
  const Case cases[] = {{1100, true, false}, {1099, false, true}, {650, false, true}, {649, false, false}, {0, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Responsive::isDesktop(c.width), c.desktop) << c.width;
    EXPECT_EQ(Responsive::isTablet(c.width), c.tablet) << c.width;
    EXPECT_EQ(Responsive::isPhone(c.width), !c.desktop && !c.tablet) << c.width;
  }
}

}  // namespace
}  // namespace tallimor
