/*
 * Checks which item lines and orders pass the board's category choice, how ticking changes that
 * choice, and that it is kept between runs. A selection is a list of category names that may also
 * hold the markers "__ALL__" or "__NONE__", and an empty list means that nothing was chosen yet.
 * Matching reads the selection against the current catalogue, so the same stored list can mean
 * something else once a category is added. The last test writes a selection through one notifier
 * and reads it back through another after the preferences are opened again.
 */
#include "features/bills/board/daily_orders_category.h"

#include "support/app_test.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The ids matter as well as the names, because a line may give its category as either: "1" here
// means Cakes.
const QList<Category> kCatalogue{{1, "Cakes", 0, std::nullopt}, {2, "Snacks", 0, std::nullopt},
                                 {3, "Drinks", 0, std::nullopt}};

// Sets only what the order filter reads. An absent itemsJson and the text "[]" are different
// cases, and the tests below rely on that.
OrderModel orderWith(std::optional<QString> itemsJson, std::optional<QString> summary = std::nullopt) {
  OrderModel o;
  o.itemsJson = std::move(itemsJson);
  o.itemsSummary = std::move(summary);
  return o;
}

TEST(DailyOrdersCategoryTest, LineMatchesByNameIdOrWholeSelection) {
  struct Case {
    const char* what;
    QStringList selection;
    QList<Category> catalogue;
    std::optional<QString> category;
    bool passes;
  };
  // The none marker is settled first: it beats the all marker, and it blocks lines even when the
  // catalogue is empty, though an empty catalogue otherwise lets everything through. Naming each
  // category counts as choosing all, so a line without a category passes then but fails when only
  // "Cakes" is chosen. Names are compared without outer spaces or capitals.
  const QList<Case> cases{
      {"nothing chosen yet", {}, kCatalogue, QString("Drinks"), true},
      {"both markers: none wins", {"__ALL__", "__NONE__"}, kCatalogue, QString("Cakes"), false},
      {"none alone, even with no catalogue", {"__NONE__"}, {}, QString("Cakes"), false},
      {"empty catalogue lets all pass", {"Cakes"}, {}, QString("Drinks"), true},
      {"all marker", {"__ALL__"}, kCatalogue, std::nullopt, true},
      {"every name listed counts as all", {"cakes", "SNACKS ", " drinks"}, kCatalogue, std::nullopt, true},
      {"spaces and capitals in the selection", {"  CAKES "}, kCatalogue, QString("cakes"), true},
      {"line category is an id of a chosen category", {"Cakes"}, kCatalogue, QString("1"), true},
      {"id of a category not chosen", {"Cakes"}, kCatalogue, QString("2"), false},
      {"line without category", {"Cakes"}, kCatalogue, std::nullopt, false},
      {"blank line category", {"Cakes"}, kCatalogue, QString("  "), false},
      {"other category", {"Cakes"}, kCatalogue, QString("Snacks"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isItemMatchingCategory(c.category, c.selection, c.catalogue), c.passes) << c.what;
}

TEST(DailyOrdersCategoryTest, OrderMatchesByItsLinesElseByItsSummary) {
  const QStringList cakes{"Cakes"};
  struct Case {
    const char* what;
    OrderModel order;
    bool passes;
  };
  // The summary is tried only when the item text cannot be read as a list of maps. A readable list
  // settles the matter, even an empty one. One bad element spoils the whole list here:
  // [{"category":"Snacks"},7] goes to the summary, unlike reconstructItems, which keeps the lines
  // before the bad element.
  const QList<Case> cases{
      {"a line of the category", orderWith(R"([{"category":"Snacks"},{"category":"cakes"}])"), true},
      {"a line naming the category's id as a number", orderWith(R"([{"category":1}])"), true},
      {"no line of the category; the summary is not tried", orderWith(R"([{"category":"Snacks"}])", "Cakes"), false},
      {"empty line list", orderWith("[]", "Cakes"), false},
      {"unreadable lines fall back to the summary, inside a longer word", orderWith("{oops", "2 x Cupcakes"), true},
      {"a line that is not a map falls back to the summary", orderWith(R"([{"category":"Snacks"},7])", "cakes"), true},
      {"not a list falls back to the summary", orderWith(R"({"category":"Cakes"})", "tea"), false},
      {"no lines and no summary", orderWith(std::nullopt), false},
  };
  for (const Case& c : cases) EXPECT_EQ(orderMatchesCategoryFilter(c.order, cakes, kCatalogue), c.passes) << c.what;
  // The same empty list fails against "Cakes" above, so the all marker is answered without looking
  // for a matching line.
  EXPECT_TRUE(orderMatchesCategoryFilter(orderWith("[]"), {"__ALL__"}, kCatalogue));
  // The summary contains both chosen words, so a plain text search would let the order through;
  // the none marker has to be handled before that.
  EXPECT_FALSE(orderMatchesCategoryFilter(orderWith(std::nullopt, "__none__ cakes"), {"__NONE__", "Cakes"}, kCatalogue));
}

TEST(DailyOrdersCategoryTest, SheetChangesStoreMarkersAtTheEnds) {
  // Unticking the only ticked category leaves none.
  EXPECT_EQ(selectionForCategory({"Cakes"}, kCatalogue, "Cakes", false), QStringList{"__NONE__"});
  // Ticking the last unticked one stores the marker with every name.
  EXPECT_EQ(selectionForCategory({"cakes ", "Snacks"}, kCatalogue, "Drinks", true),
            (QStringList{"__ALL__", "Cakes", "Snacks", "Drinks"}));
  // Unticking one while all are selected names the others, without a marker.
  EXPECT_EQ(selectionForCategory({"__ALL__", "Cakes", "Snacks", "Drinks"}, kCatalogue, "Snacks", false),
            (QStringList{"Cakes", "Drinks"}));
  // An empty selection is treated as everything ticked, so unticking one name leaves the other
  // two.
  EXPECT_EQ(selectionForCategory({}, kCatalogue, "Cakes", false), (QStringList{"Snacks", "Drinks"}));
  // Ticking one from nothing.
  EXPECT_EQ(selectionForCategory({"__NONE__"}, kCatalogue, "Snacks", true), QStringList{"Snacks"});
  // A second tick of a name already there adds nothing.
  EXPECT_EQ(selectionForCategory({"SNACKS"}, kCatalogue, "Snacks", true), QStringList{"SNACKS"});
  // Choosing none must be stored as a marker. An empty list would mean nothing chosen yet and
  // would let each line pass.
  EXPECT_EQ(selectionForAll(false, kCatalogue), QStringList{"__NONE__"});
  EXPECT_EQ(selectionForAll(true, kCatalogue), (QStringList{"__ALL__", "Cakes", "Snacks", "Drinks"}));

  // With the marker stored, a category added later is ticked and passes.
  const QStringList stored = selectionForAll(true, kCatalogue);
  // Works on a copy, as kCatalogue is const and shared with the other tests.
  QList<Category> grown = kCatalogue;
  grown.append({4, "Breads", 0, std::nullopt});
  EXPECT_TRUE(isCategoryTicked(stored, grown, "Breads"));
  EXPECT_TRUE(isItemMatchingCategory(QString("Breads"), stored, grown));
  // Without it, the new one is neither ticked nor shown.
  EXPECT_FALSE(isCategoryTicked({"Cakes", "Snacks", "Drinks"}, grown, "Breads"));
  // These three names make up the whole of kCatalogue and count as all there. In the grown
  // catalogue they are three out of four, so they are only themselves. This is why selectionForAll
  // stores the marker beside the names.
  EXPECT_FALSE(isItemMatchingCategory(QString("Breads"), {"Cakes", "Snacks", "Drinks"}, grown));
}

class DailyOrdersCategoryStoreTest : public test::AppTest {};

TEST_F(DailyOrdersCategoryStoreTest, SelectionSurvivesARestart) {
  {
    // The inner scope ends this notifier before the store is replaced, so the second one cannot
    // get the selection from it.
    DailyOrdersCategoryNotifier first;
    EXPECT_TRUE(first.state().isEmpty());
    // The name " snacks" is kept with its leading space. Storing does not tidy names; the matching
    // ignores spaces and capitals.
    EXPECT_TRUE(first.setCategories({"Cakes", " snacks"}));
    EXPECT_EQ(first.state(), (QStringList{"Cakes", " snacks"}));
  }
  // Opens the same file as a new store and puts it in place of the old one, so the second notifier
  // depends on what reached the file and not on values still in memory.
  PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
  DailyOrdersCategoryNotifier again;
  EXPECT_EQ(again.state(), (QStringList{"Cakes", " snacks"}));
}

}  // namespace
}  // namespace tallimor
