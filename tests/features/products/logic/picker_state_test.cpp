/*
 * Drives a PickerState through taps, variant picks, filters, search keys and stock updates,
 * against a fake back end and a fixed clock. The fixture loads products and categories first, then
 * builds the picker, and holds back each question about a daily product's session until a test
 * answers it. Effects are read from the cart, search and navigation providers, and from what the
 * picker shows. The grouping count tells whether the catalogue was grouped again, and the stock
 * tests add a second picker on the same container to see that one grouping serves both.
 */
#include "features/products/logic/picker_state.h"

#include "core/platform/clock.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <functional>

namespace tallimor {
namespace {

// The extra keys go in last, so one that repeats a default replaces it: a "tax_percentage" given
// there would win over the 5.
QJsonObject product(int id, const char* name, double price, int category, QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"name", name}, {"price", price}, {"category_id", category}, {"tax_percentage", 5}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

class PickerStateTest : public test::AppTest {
 protected:
  // The back end's address and replies are in place before the container exists, so the first read
  // of a provider already finds them.
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // Products 1 and 2 are shown as one item, "Black Forest", with two variants. The 1kg has a
    // compare_price of 10, which the cart shows as 10% off. Milk is the one product in the daily
    // category.
    backend.on("GET", "/api/products",
               test::ScriptedResponse::json(QJsonArray{
                   product(1, "Black Forest 500g", 450, 3), product(2, "Black Forest 1kg", 850, 3, {{"compare_price", 10}}),
                   product(3, "Blackcurrant Tart", 120, 3), product(4, "Bun", 10, 4), product(5, "Milk", 30, 7),
                   product(6, "7 Layer Cake", 500, 3), product(7, "Rusk", 40, 8)}));
    // Categories 3 and 8 differ in case alone, which lets a test see that the category filter
    // joins them.
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Cakes"}},
                                                       QJsonObject{{"id", 4}, {"name", "Bakery"}},
                                                       QJsonObject{{"id", 7}, {"name", "Daily Products"}},
                                                       QJsonObject{{"id", 8}, {"name", "CAKES"}}}));
    backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
    // At 9:30 the suggested session for a daily product is the morning. A test that needs the
    // evening moves this clock past noon.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    Clock::setInstance(clock);
    ref = std::make_unique<ProviderContainer>();
    // The loads finish later than the reads that start them. Waiting here means the picker is
    // built on a full catalogue, which the test that expects exactly one grouping counts on.
    ASSERT_TRUE(test::waitUntil([&] {
      return ref->read(productsProvider).state().hasData() && ref->read(categoriesProvider).state().hasData();
    }));
    picker = std::make_unique<PickerState>(*ref);
    // The question is recorded and not answered, so a test can look at the cart while the picker
    // still waits. Entry n of asked and entry n of answers belong to the same question.
    picker->setAskSession([this](DailyDecision q, const QString& base, std::function<void(std::optional<QString>)> a) {
      asked.append({q, base});
      answers.append(std::move(a));
    });
    // The tests start on the grid, where a tap adds to the cart. In the category view a tap marks
    // the tile, and in the list view it opens the quantity sheet.
    setMode(ProductViewMode::grid);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // The picker was built from the container and is released before it.
    picker.reset();
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  QList<CartItem> cart() { return ref->read(cartProvider).state(); }
  QStringList shownNames() {
    QStringList names;
    for (const PickerItem* i : picker->shown()) names.append(i->name);
    return names;
  }
  // Returns the item that shown() points to, not a copy. An item that the current filter hides
  // raises an exception, which ends the test as a failure in place of a null pointer being read.
  const PickerItem& shownItem(const QString& name) {
    for (const PickerItem* i : picker->shown())
      if (i->name == name) return *i;
    throw std::runtime_error("not shown");
  }
  // Toggles until the wanted mode is reached, and does nothing if it is already set. The mode has
  // to be one that toggling passes through, or the loop would not end.
  void setMode(ProductViewMode m) {
    while (ref->read(productViewModeProvider).state() != m) ref->read(productViewModeProvider).toggleMode();
  }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<PickerState> picker;
  QList<std::pair<DailyDecision, QString>> asked;
  QList<std::function<void(std::optional<QString>)>> answers;
};

TEST_F(PickerStateTest, PickingAnOfferVariantAddsItsLineAndClearsTheSearch) {
  // The search and the highlighted row are set to something other than their empty values, or the
  // checks that the pick resets them to "" and -1 would prove nothing.
  ref->read(itemSearchQueryProvider).setState(QStringLiteral("forest"));
  ref->read(itemSelectedIndexProvider).setState(0);
  setMode(ProductViewMode::list);
  const PickerItem& forest = shownItem(QStringLiteral("Black Forest"));
  // Variant 1 is the 1kg. Its 10% offer brings 850 down to 850 x 0.9 = 765, while the line keeps
  // 850 as its mrp.
  picker->pickVariant(forest, 1, true);
  ASSERT_EQ(cart().size(), 1);
  // The line's id joins the name with the offer text and the price to two decimals, so the same
  // variant at another price would be another line.
  EXPECT_EQ(cart()[0].id, QStringLiteral("Black Forest 1kg (10% OFF)__765.00"));
  EXPECT_DOUBLE_EQ(cart()[0].price, 765);
  EXPECT_EQ(cart()[0].mrp, 850);
  EXPECT_EQ(ref->read(itemSearchQueryProvider).state(), QString());
  EXPECT_EQ(ref->read(itemSelectedIndexProvider).state(), -1);

  // The choice sticks: a plain tap on the grid tile now adds the 1kg again.
  setMode(ProductViewMode::grid);
  picker->tapTile(shownItem(QStringLiteral("Black Forest")));
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].quantity, 2);
  EXPECT_EQ(picker->cartQuantity(shownItem(QStringLiteral("Black Forest"))), 2);
}

// A tap takes the session the clock suggests if the cart has no line for it. If that one is taken
// and the other is free the picker asks, and if both are taken it raises the suggested one without
// asking.
TEST_F(PickerStateTest, DailyProductsGoToASessionOrAsk) {
  const PickerItem& milk = shownItem(QStringLiteral("Milk"));
  picker->tapTile(milk);
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Milk (Morning)"));
  EXPECT_EQ(cart()[0].id, QStringLiteral("Milk__Morning"));
  EXPECT_TRUE(asked.isEmpty());

  picker->tapTile(milk);  // the morning is taken now
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].first, DailyDecision::AskMorningTaken);
  EXPECT_EQ(asked[0].second, QStringLiteral("Milk"));
  // The answer is a lower-case session name, while the line it makes is named "Milk (Evening)".
  // New lines go to the front of the cart, so the evening is at index 0 and the morning moves to
  // 1.
  answers[0](QStringLiteral("evening"));
  ASSERT_EQ(cart().size(), 2);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Milk (Evening)"));

  // Both taken: no question, the suggested session (evening after noon) is raised.
  clock->set(QDateTime(QDate(2026, 12, 14), QTime(13, 5)));
  picker->tapTile(milk);
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(cart()[0].quantity, 2);

  // A dismissed dialog adds nothing.
  ref->read(cartProvider).clearCart();
  // This line is built by hand with the id and session the picker itself would use, so the picker
  // takes the evening as filled. The clock still stands at 13:05, so the evening is suggested and
  // the question is AskEveningTaken.
  CartItem evening;
  evening.id = QStringLiteral("Milk__Evening");
  evening.name = QStringLiteral("Milk (Evening)");
  evening.price = 30;
  evening.dailySession = QStringLiteral("Evening");
  ref->read(cartProvider).addItem(evening);
  ASSERT_EQ(cart().size(), 1);
  picker->tapTile(milk);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[1].first, DailyDecision::AskEveningTaken);
  answers[1](std::nullopt);
  EXPECT_EQ(cart().size(), 1);
}

// The cart starts with a morning Milk line at 9:30, so of the three items moved Milk alone needs
// an answer. The others must not wait for it.
TEST_F(PickerStateTest, MovingASelectionAddsPlainLinesAtOnceAndTheDailyOneAfterItsAnswer) {
  setMode(ProductViewMode::category);
  CartItem morning;
  morning.id = QStringLiteral("Milk__Morning");
  morning.name = QStringLiteral("Milk (Morning)");
  morning.price = 30;
  morning.dailySession = QStringLiteral("Morning");
  ref->read(cartProvider).addItem(morning);
  for (const char* name : {"Bun", "Milk", "Blackcurrant Tart", "Rusk"}) picker->tapTile(shownItem(QString::fromLatin1(name)));
  EXPECT_EQ(picker->markedCount(), 4);
  picker->tapTile(shownItem(QStringLiteral("Rusk")));  // unmarks
  EXPECT_EQ(picker->markedCount(), 3);
  EXPECT_TRUE(cart().size() == 1);

  QList<int> moved;
  // Collects every emission, so the comparison with a list of one value also shows that the signal
  // fired just once.
  QObject::connect(picker.get(), &PickerState::movedToCounter, [&](int n) { moved.append(n); });
  ref->read(itemSearchQueryProvider).setState(QStringLiteral("b"));
  picker->moveSelectedToCart();
  // The signal counts the marked items, not the lines added so far: Milk is one of the 3 although
  // its question is still open.
  EXPECT_EQ(moved, QList<int>{3});
  EXPECT_EQ(picker->markedCount(), 0);
  EXPECT_EQ(ref->read(bottomNavIndexProvider).state(), kCounterPage);
  EXPECT_EQ(ref->read(itemSearchQueryProvider).state(), QString());
  EXPECT_EQ(cart().size(), 3);  // the two plain lines and the morning line
  ASSERT_EQ(answers.size(), 1);
  // The answer arrives after the marks were cleared and the page was changed, and it still adds
  // the line.
  answers[0](QStringLiteral("evening"));
  EXPECT_EQ(cart().size(), 4);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Milk (Evening)"));
}

TEST_F(PickerStateTest, LetterAndCategoryFilters) {
  setMode(ProductViewMode::grid);
  picker->filterByLetter(QStringLiteral("B"));
  EXPECT_EQ(shownNames(), (QStringList{"Black Forest", "Blackcurrant Tart", "Bun"}));
  picker->filterByLetter(QStringLiteral("All"));
  EXPECT_TRUE(shownNames().contains(QStringLiteral("7 Layer Cake")));
  // The name starts with a digit, so no letter may list it and "All" is the one way to reach it.
  for (char c = 'A'; c <= 'Z'; ++c) {
    picker->filterByLetter(QString(QLatin1Char(c)));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("7 Layer Cake")));
  }
  // The letter is set before the change of view to show that the category view ignores it: none of
  // the four names below starts with M.
  picker->filterByLetter(QStringLiteral("M"));
  setMode(ProductViewMode::category);
  picker->filterByCategory(QStringLiteral("cakes"));  // both "Cakes" and "CAKES"
  EXPECT_EQ(shownNames(), (QStringList{"Black Forest", "Blackcurrant Tart", "7 Layer Cake", "Rusk"}));
  setMode(ProductViewMode::grid);
  EXPECT_EQ(shownNames(), QStringList{"Milk"});  // the letter stayed stored
  EXPECT_EQ(picker->groupings(), 1);             // no filter regrouped anything
}

// A bill's stock moves reach both pickers of the combined page through one
// publish and one shared grouping; a count the back end reports differently
// is the one more publish, still without regrouping.
TEST_F(PickerStateTest, ABillsStockMovesArePublishedOnceAndNeverRegroup) {
  struct Row {
    const char* what;
    int backEndCount;  // each product's count on the back end when the bill is delivered
    int publishes;
    qint64 shown;
  };
  // The sale takes 1 from a count of 10. If the back end still has 10, then 9 is shown after one
  // publish; if it has 7, the sale is taken from that, 7 - 1 = 6, and the correction is the second
  // publish.
  const QList<Row> rows = {{"the back end agrees", 10, 1, 9}, {"another till sold 3 meanwhile", 7, 2, 6}};
  // The catalogue the picker grouped, with a count on each product.
  const auto stocked = [this](int count) {
    QJsonArray list;
    for (const Product& p : ref->read(productsProvider).currentProducts()) {
      QJsonObject o = p.toJson();
      // Only the count is set anew. Names, prices and categories come back as the store had them,
      // so a reload of this list gives no cause to regroup.
      o.insert(QStringLiteral("stock_available"), count);
      list.append(o);
    }
    return list;
  };
  auto second = std::make_unique<PickerState>(*ref);  // the combined page builds both
  QCoreApplication::processEvents();
  ProductsNotifier& products = ref->read(productsProvider);
  int publishes = 0;
  QObject::connect(&products, &ProductsNotifier::changed, [&] { ++publishes; });
  for (const char* id : {"4", "5", "7"})
    backend.on("PUT", QStringLiteral("/api/products/") + QLatin1String(id), test::ScriptedResponse::json(QJsonObject{}));
  // Neither view lays the whole catalogue out again for new counts.
  int resets = 0;
  for (PickerState* state : {picker.get(), second.get()})
    QObject::connect(state->model(), &QAbstractItemModel::modelReset, state, [&resets] { ++resets; });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The first reply puts 10 on every product in the store. The reply is then swapped without a
    // fetch, so updateStocks is the first to meet the row's own count.
    backend.on("GET", "/api/products", test::ScriptedResponse::json(stocked(10)));
    test::runTask(products.fetchProducts());
    backend.on("GET", "/api/products", test::ScriptedResponse::json(stocked(row.backEndCount)));
    // Each change pairs a product with the count the till expects, 10 - 1 = 9. The second row ends
    // at 6 and not 9, so it is the difference that counts, not the 9 itself.
    QList<ProductsNotifier::StockChange> sale;
    for (const Product& p : products.currentProducts())
      if (p.id == 4 || p.id == 5 || p.id == 7) sale.append({p, p.stockAvailable - 1});
    // Work left over from the fetch runs before the counters are cleared, or it would be counted
    // against the sale.
    QCoreApplication::processEvents();
    const int grouped = picker->groupings();
    publishes = 0;
    resets = 0;
    EXPECT_EQ(test::runTask(products.updateStocks(sale)), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(publishes, row.publishes);
    EXPECT_EQ(picker->groupings(), grouped);
    EXPECT_EQ(second->groupings(), grouped);  // one grouping serves both
    for (PickerState* state : {picker.get(), second.get()}) {
      for (const PickerItem* item : state->shown()) {
        // Products 4, 5 and 7 are each the single variant of their item, so looking at the first
        // product is enough to find them.
        const qint64 id = item->products.first().id;
        if (id == 4 || id == 5 || id == 7) EXPECT_EQ(item->products.first().stockAvailable, row.shown) << id;
      }
    }
  }
}


// With both pickers of the combined page built, new counts show on both
// without regrouping, whether a sale moved them or a reload brought them;
// and neither picker holds the list, so a sale changes it where it lies
// instead of copying the catalogue.
TEST_F(PickerStateTest, BothPickersShowNewCountsAndASaleCopiesNoList) {
  auto second = std::make_unique<PickerState>(*ref);
  QCoreApplication::processEvents();
  ProductsNotifier& products = ref->read(productsProvider);
  const auto stocked = [&](int count) {
    QJsonArray list;
    for (const Product& p : products.currentProducts()) {
      QJsonObject o = p.toJson();
      o.insert(QStringLiteral("stock_available"), count);
      list.append(o);
    }
    return list;
  };
  backend.on("GET", "/api/products", test::ScriptedResponse::json(stocked(10)));
  test::runTask(products.fetchProducts());
  backend.on("PUT", "/api/products/5", test::ScriptedResponse::json(QJsonObject{}));
  // Taken after the first reload and never renewed, so one regrouping in any step fails that step
  // and those after it.
  const int grouped = picker->groupings();
  struct Step {
    const char* what;
    std::function<void()> run;
    qint64 milk;   // product 5
    qint64 rusk;   // product 7
    bool inPlace;  // the store's list is the one it had
  };
  // The steps build on each other and must stay in this order. Milk goes 10 - 1 = 9, is reloaded
  // as 6, then 6 - 2 = 4, while Rusk goes from 10 to 6 with the reload and no sale touches it.
  const QList<Step> steps = {
      {"a sale of one milk",
       [&] {
         // The sale is gathered in full before updateStocks runs, so the loop no longer holds the
         // catalogue when the store writes to it.
         QList<ProductsNotifier::StockChange> sale;
         for (const Product& p : products.currentProducts())
           if (p.id == 5) sale.append({p, p.stockAvailable - 1});
         EXPECT_EQ(test::runTask(products.updateStocks(sale)), 1);
       },
       9, 10, true},
      {"a reload with other counts",
       [&] {
         backend.on("GET", "/api/products", test::ScriptedResponse::json(stocked(6)));
         test::runTask(products.fetchProducts());
       },
       6, 6, false},
      {"a sale right after the reload",
       [&] {
         QList<ProductsNotifier::StockChange> sale;
         for (const Product& p : products.currentProducts())
           if (p.id == 5) sale.append({p, p.stockAvailable - 2});
         EXPECT_EQ(test::runTask(products.updateStocks(sale)), 1);
       },
       4, 6, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A QList shares its buffer between copies and makes a new one when written to while shared.
    // The same address after a sale therefore shows that no one else held the list, and constData
    // reads the address without causing a copy itself.
    const Product* buffer = products.state().value().constData();
    step.run();
    QCoreApplication::processEvents();
    // The reload brings a new list, so its address is left unchecked; it is not required to
    // differ.
    if (step.inPlace) EXPECT_EQ(products.state().value().constData(), buffer);
    EXPECT_EQ(picker->groupings(), grouped);
    for (PickerState* state : {picker.get(), second.get()}) {
      // Gathers the counts by product id over all variants. An id that is not shown would read as
      // 0, which no step expects, so a missing product fails too.
      QHash<qint64, qint64> shown;
      for (const PickerItem* item : state->shown())
        for (const Product& p : item->products) shown.insert(p.id, p.stockAvailable);
      EXPECT_EQ(shown.value(5), step.milk);
      EXPECT_EQ(shown.value(7), step.rusk);
    }
  }
}

// A role let into the items (to keep the catalogue) may not change a bill
// from any of the picker's ways in, the keys and the tile's minus included;
// the billing role's run of the same steps shows each one does change it.
TEST_F(PickerStateTest, ARoleThatMayNotBillChangesNoLineFromAnyPath) {
  using Lines = QList<QPair<QString, qint64>>;
  // A snapshot of ids and quantities in cart order: an added, removed, reordered or recounted line
  // makes two snapshots differ.
  const auto lines = [&] {
    Lines out;
    for (const CartItem& l : cart()) out.append({l.id, l.quantity});
    return out;
  };
  // Row 0 is highlighted as well, since the key actions work on the highlighted result and not on
  // the search text alone.
  const auto search = [&](const char* text) {
    ref->read(itemSearchQueryProvider).setState(QString::fromLatin1(text));
    ref->read(itemSelectedIndexProvider).setState(0);
  };
  const auto tap = [&](const char* name) { picker->tapTile(shownItem(QString::fromLatin1(name))); };
  // Each action starts from the grid, an empty search and a cart with two Buns. The lambdas reach
  // the picker through the fixture when they are called, so they act on the one built for that run
  // and not on the one from SetUp.
  const struct {
    const char* path;
    std::function<void()> act;
  } cases[] = {
      {"a tile on the grid", [&] { tap("Rusk"); }},
      {"a variant on the price bar", [&] { picker->pickVariant(shownItem("Black Forest"), 1, true); }},
      {"the selection bar", [&] { setMode(ProductViewMode::category); tap("Rusk"); picker->moveSelectedToCart(); }},
      {"Enter with tiles marked", [&] { setMode(ProductViewMode::category); tap("Rusk"); picker->enterMovesSelection(); }},
      {"Enter on a search of one item", [&] { search("rusk"); picker->enterAction(); }},
      {"+ on the highlighted line", [&] { search("bun"); picker->modifyHighlightedQuantity(+1); }},
      {"- on the highlighted line", [&] { search("bun"); picker->modifyHighlightedQuantity(-1); }},
      {"+ on the line added last", [&] { picker->modifyHighlightedQuantity(+1); }},
      {"- on the line added last", [&] { picker->modifyHighlightedQuantity(-1); }},
      {"Delete on the highlighted line", [&] { search("bun"); picker->deleteHighlighted(); }},
      {"the tile's minus", [&] { picker->takeBackOne(shownItem("Bun")); }},
      {"the quantity sheet of the list view", [&] { setMode(ProductViewMode::list); tap("Bun"); }},
  };
  // The role is written to the preferences and then loaded from them. The Cashier's list holds
  // "inventory" alone, which lets that role see the items but not bill.
  const auto setRole = [&](const char* role) {
    prefs().setString("active_role", QString::fromLatin1(role));
    prefs().setString("role_permissions", R"({"Cashier":["inventory"]})");
    test::runTask(ref->read(permissionsProvider).loadState());
    ASSERT_EQ(ref->read(permissionsProvider).state().activeRole, QString::fromLatin1(role));
  };
  for (const char* role : {"Owner", "Cashier"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(role) + ": " + c.path);
      // Both runs are set up as Owner, because the two taps below must be able to add. The role
      // under test is set just before the action.
      setRole("Owner");
      ref->read(cartProvider).clearCart();
      ref->read(itemSearchQueryProvider).setState(QString());
      setMode(ProductViewMode::grid);
      // A new picker starts with no marked tiles and no remembered variant, so one case can't leak
      // into the next. It has no session dialog set, and none of the actions touches a daily
      // product.
      picker = std::make_unique<PickerState>(*ref);
      int sheets = 0;
      // In the list view a tap opens the sheet and leaves the cart alone, so for that case the
      // sheet count is the sign that the Owner's action worked.
      picker->setOpenSheet([&](const PickerItem&, const QString&) { ++sheets; });
      QStringList refusals;
      QObject::connect(picker.get(), &PickerState::refused, [&](const QString& m) { refusals << m; });
      // Two taps give one line of quantity 2, so a plus, a minus and a delete each leave a visible
      // change: 3, 1 or no line.
      tap("Bun");
      tap("Bun");
      const Lines before = lines();
      ASSERT_EQ(before.size(), 1);
      setRole(role);

      c.act();
      QCoreApplication::processEvents();
      if (QLatin1String(role) == QLatin1String("Owner")) {
        EXPECT_TRUE(lines() != before || sheets == 1);
        EXPECT_TRUE(refusals.isEmpty());
      } else {
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(sheets, 0);
        // Comparing with a list of one message requires exactly one refusal for each action:
        // neither silence nor a repeat passes.
        EXPECT_EQ(refusals, QStringList{kPermissionRefusedMessage});
      }
    }
  }
}
}  // namespace
}  // namespace tallimor
