/*
 * Drives the item picker with real clicks and keys against a scripted back end, then checks the
 * cart, the page index, the search state and the words on screen. A test opens the picker alone
 * through open, or inside the home screen through openHome when it needs the search bar and
 * keyboard. Both make a new provider container, set the modes in it and wait for the catalogue
 * before building any widget. Widgets and tests share that container, so a test can change a
 * provider directly and see the screen follow. Tests of loading and refusal build the container
 * and screen themselves, because there the catalogue must not have arrived.
 */
#include "features/products/screens/items_screen.h"

#include "core/platform/clock.h"
#include "core/providers/language_provider.h"
#include "core/widgets/shown_texts.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_slider.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/products/logic/picker_state.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/products/widgets/quantity_selector_sheet.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/home_screen.h"
#include "features/shell/screens/split_pos_view.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_rules.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// Fields in extra are inserted last, so one with the same key replaces the basic value.
QJsonObject product(int id, const char* name, double price, int category, QJsonObject extra = {}) {
  QJsonObject o{{"id", id}, {"name", name}, {"price", price}, {"category_id", category}};
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// Nine products make six tiles: the three Black Forest weights share one and the two Jalebi
// variants another. The tests count on this order, on Kaju Katli and Jalebi Loose being the
// weighed ones, and on Bun having two shortcuts in one field.
QJsonArray shopProducts() {
  return QJsonArray{
      product(1, "Black Forest 500g", 450, 3, {{"shortcut", "bf05"}}),
      product(2, "Black Forest 1kg", 850, 3, {{"shortcut", "bf1"}}),
      product(3, "Black Forest 2kg", 1600, 3),
      product(4, "Blackcurrant Tart", 120, 3, {{"barcode", "AB123"}}),
      product(5, "Kaju Katli", 1200, 4, {{"internal_notes", "[fraction:true]"}, {"shortcut", "kk"}}),
      product(6, "Bun", 10, 4, {{"shortcut", "bf, bfc"}}),
      product(7, "Plum Cake", 300, 3),
      // Variants as the item editor stores them: the label typed after the item's name.
      product(8, "Jalebi Plain", 400, 4, {{"sku", "VAR-8-Plain"}}),
      product(9, "Jalebi Loose", 500, 4, {{"sku", "VAR-8-Loose"}, {"internal_notes", "[fraction:true]"}}),
  };
}

// The container is not made in SetUp, so a test can first change preferences or routes and have
// them in force from the start.
class ItemsScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    backend.on("GET", "/api/products", test::ScriptedResponse::json(shopProducts()));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Cakes"}},
                                                       QJsonObject{{"id", 4}, {"name", "Sweets"}}}));
    // The home screen tests also build the counter side, so orders get an empty list.
    backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
  }
  void TearDown() override {
    // Both kinds of window are built on the container and must be gone before it is.
    nav.reset();
    screen.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  ProviderContainer& c() { return *container; }
  // Reading the providers through the container is enough to wait on them; no screen needs to
  // exist yet.
  void loaded() {
    ASSERT_TRUE(test::waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
  }
  // The picker alone in a window of its own.
  ItemsScreen& open(ProductViewMode mode, int width = 1000, int height = 700) {
    container = std::make_unique<ProviderContainer>();
    // The mode is set before the screen is built, so the first layout is already the one asked
    // for.
    c().read(productViewModeProvider).setState(mode);
    loaded();
    screen = std::make_unique<ItemsScreen>(c());
    screen->resize(width, height);
    screen->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QCoreApplication::processEvents();
    return *screen;
  }
  // The home screen on its Items page, combine mode off, as a cashier uses the search bar.
  HomeScreen& openHome() {
    container = std::make_unique<ProviderContainer>();
    // With combine mode on, the pages would hold split views and there would be two pickers, which
    // homePicker could not tell apart.
    c().read(combineModeProvider).set(false);
    c().read(productViewModeProvider).setState(ProductViewMode::grid);
    loaded();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new HomeScreen(c(), n); });
    nav->resize(1000, 760);
    nav->show();
    nav->activateWindow();
    // The window must be active, not just visible, or there is no focus widget for key to send to.
    EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    HomeScreen& home = *qobject_cast<HomeScreen*>(nav->widget(0));
    toItems(home);
    return home;
  }
  void toItems(HomeScreen& home) {
    c().read(bottomNavIndexProvider).setState(kItemsPage);
    // The page change is animated. A click sent during the slide could land on a widget that is
    // still moving.
    EXPECT_TRUE(test::waitUntil([&] { return !home.pages()->isAnimating(); }));
    QCoreApplication::processEvents();
  }
  // Returns the first picker found, so it suits a home screen with combine mode off. It must not
  // be called before openHome.
  ItemsScreen& homePicker() { return *nav->findChild<ItemsScreen*>(); }

  QList<CartItem> cart() { return c().read(cartProvider).state(); }
  // Names in the order shown, one for each tile; variants are not listed separately.
  QStringList shown(ItemsScreen& s) {
    QStringList names;
    for (const PickerItem* i : s.state().shown()) names.append(i->name);
    return names;
  }
  // Gives -1 when no tile has the name. tap checks for that, openMenu does not.
  int row(ItemsScreen& s, const QString& name) { return int(shown(s).indexOf(name)); }
  void tap(ItemsScreen& s, const QString& name, Qt::KeyboardModifiers mods = {}) {
    const int r = row(s, name);
    ASSERT_GE(r, 0) << name.toStdString();
    // The click goes 30 pixels above the centre to hit the tile itself, since the price bar
    // answers clicks in its own way.
    QTest::mouseClick(s.tiles()->viewport(), Qt::LeftButton, mods, s.tileCentre(r) - QPoint(0, 30));
  }
  QMenu* openMenu(ItemsScreen& s, const QString& name) {
    // Only a tile with several variants opens a menu here; for any other the wait runs out and the
    // result is null.
    QTest::mouseClick(s.tiles()->viewport(), Qt::LeftButton, {}, s.priceBarCentre(row(s, name)));
    QMenu* menu = nullptr;
    test::waitUntil([&] {
      for (QMenu* m : s.findChildren<QMenu*>(QStringLiteral("VariantMenu")))
        if (m->isVisible()) menu = m;
      return menu != nullptr;
    });
    return menu;
  }
  void choose(QMenu* menu, int index) {
    ASSERT_TRUE(menu);
    // The action is triggered directly, which does not close a popup as a real click would, so the
    // menu is closed by hand. The index counts from 0 in menu order.
    menu->actions().at(index)->trigger();
    menu->close();
  }
  QString snack(QWidget* w) {
    SnackBar* s = SnackBar::current(w);
    return s ? s->text() : QString();
  }
  // Null when no sheet is open or its body is of another type. A test that expects no sheet
  // therefore waits the full time before it can go on.
  QuantitySelectorSheet* openSheet(QWidget* anchor) {
    QuantitySelectorSheet* sheet = nullptr;
    test::waitUntil([&] {
      AppBottomSheet* b = AppBottomSheet::current(anchor);
      return b && (sheet = qobject_cast<QuantitySelectorSheet*>(b->body()));
    });
    return sheet;
  }
  void saveShot(QWidget& w, const char* name) {
    // Pictures are written only when this variable names a folder; otherwise the call does nothing
    // and no test depends on it.
    const QString dir = qEnvironmentVariable("TALLIMOR_SHOTS_DIR");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
  }
  // Keys where a keyboard sends them, `afterMs` after the last one.
  void key(Qt::Key k, qint64 afterMs = 300) {
    // Time is moved by hand. Without this step successive keys would all carry the same moment,
    // and the picker compares times to tell typing from a scan.
    clock->advanceMs(afterMs);
    // Falls back to the active window when no widget has focus, so the key still enters through
    // the window.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, k);
    QCoreApplication::processEvents();
  }
  void search(HomeScreen& home, const QString& text) {
    // Focus goes to the box first, so a key sent afterwards starts there as it would for a
    // cashier.
    home.searchBox()->setFocus();
    home.searchBox()->setText(text);
    QCoreApplication::processEvents();
    // A second pass lets work queued during the first one run before the test reads the result.
    QCoreApplication::processEvents();
  }
  // The row of the highlighted tile, or -1 when there is none.
  int highlight() { return c().read(itemSelectedIndexProvider).state(); }

  // Members are destroyed in reverse order, so the back end outlives the container and the
  // container outlives both windows.
  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<ItemsScreen> screen;
  std::unique_ptr<Navigator> nav;
};

// A client's daily product already taken in one session asks about the
// other in words a person reads: the dialog kit shows its text as written,
// so markup in it would read as tags. Each button answers its own session.
TEST_F(ItemsScreenTest, TheDailyProductQuestionReadsAsWordsAndEachButtonAnswersItsSession) {
  ItemsScreen& s = open(ProductViewMode::grid);
  // An empty text means the wording is not checked again; each question's words are compared once,
  // in its first row.
  struct Case {
    DailyDecision question;
    const char* text;
    const char* pressed;
    const char* heard;
  };
  // Both buttons of the morning question are pressed, then one of the evening question and Cancel.
  // Cancel answers with the word "cancel", not with an empty optional.
  const Case cases[] = {
      {DailyDecision::AskMorningTaken,
       "Milk is already added/billed for Morning section.\nDo you want to add with Evening section for this client?",
       "\U0001F319 Add for Evening", "evening"},
      {DailyDecision::AskMorningTaken, "", "\u2600 Add to Morning", "morning"},
      {DailyDecision::AskEveningTaken,
       "Milk is already added for Evening section.\nDo you want to add with Morning section for this client?",
       "\u2600 Add for Morning", "morning"},
      {DailyDecision::AskEveningTaken, "", "Cancel", "cancel"},
  };
  // Inside this loop c is the case and hides the fixture's c(), so the container cannot be reached
  // by that name here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    // The outer optional tells whether the callback has run, the inner one holds its answer. A
    // single optional could not tell "not yet answered" from "answered with nothing".
    std::optional<std::optional<QString>> heard;
    s.askSession(int(c.question), QStringLiteral("Milk"), [&heard](std::optional<QString> answer) { heard = answer; });
    AppDialog* asked = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      asked = s.findChild<AppDialog*>(QStringLiteral("DailySessionDialog"));
      return asked && asked->isVisible();
    }));
    if (*c.text) EXPECT_EQ(asked->text(), QString::fromUtf8(c.text));
    QAbstractButton* button = nullptr;
    for (auto* b : asked->findChildren<QAbstractButton*>())
      if (b->text() == QString::fromUtf8(c.pressed)) button = b;
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, std::optional<QString>(QString::fromUtf8(c.heard)));
    // Waits for the dialog to be gone, or the next round's search by the same name could find the
    // old one.
    test::waitUntil([&] { return !s.findChild<AppDialog*>(QStringLiteral("DailySessionDialog")); });
  }
}

TEST_F(ItemsScreenTest, GridColumnsFollowTheWidthAndTheLayoutSetting) {
  struct Case {
    const char* layout;
    int width;
    int height;
    int columns;
  };
  // Auto gives more columns as the width grows: 2, 4 and 7 here. "4:6" gives 4 in a tall window
  // and 6 in a wide one. Layouts that make no sense, "0 Columns" and "x:3", end up with the same
  // counts as Auto at those widths, 7 and 4.
  const Case cases[] = {
      {"Auto", 250 + 32, 700, 2}, {"Auto", 600 + 32, 700, 4}, {"Auto", 1000 + 32, 700, 7},
      {"5 Columns", 1000, 700, 5}, {"4:6", 700, 900, 4},       {"4:6", 1000, 700, 6},
      {"0 Columns", 1000 + 32, 700, 7}, {"x:3", 600 + 32, 900, 4},
  };
  open(ProductViewMode::grid);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.layout);
    c().read(gridLayoutProvider).setLayout(QString::fromLatin1(k.layout));
    screen->resize(k.width, k.height);
    QCoreApplication::processEvents();
    const int tileWidth = screen->tiles()->gridSize().width();
    // Stops here before the division below could divide by zero.
    ASSERT_GT(tileWidth, 0);
    // Whole-number division counts full tiles only, so a few spare pixels at the edge do not
    // matter.
    EXPECT_EQ(screen->tiles()->viewport()->width() / tileWidth, k.columns);
  }
}

TEST_F(ItemsScreenTest, LetterAndCategoryRails) {
  ItemsScreen& s = open(ProductViewMode::grid);
  // One entry comes before the 26 letters, so item 2 is B and item 26 is Z.
  ASSERT_EQ(s.rail()->count(), 27);
  QTest::mouseClick(s.rail()->viewport(), Qt::LeftButton, {}, s.rail()->visualItemRect(s.rail()->item(2)).center());
  EXPECT_EQ(shown(s), (QStringList{"Black Forest", "Blackcurrant Tart", "Bun"}));
  QTest::mouseClick(s.rail()->viewport(), Qt::LeftButton, {}, s.rail()->visualItemRect(s.rail()->item(26)).center());
  EXPECT_TRUE(s.emptyText()->isVisible());
  EXPECT_EQ(s.emptyText()->text(), QStringLiteral("No items found for this letter"));

  c().read(productViewModeProvider).setState(ProductViewMode::category);
  QCoreApplication::processEvents();
  // Again one entry comes first, then the two categories in capitals; item 2 is Sweets.
  ASSERT_EQ(s.rail()->count(), 3);
  EXPECT_EQ(s.rail()->item(2)->text(), QStringLiteral("SWEETS"));
  QTest::mouseClick(s.rail()->viewport(), Qt::LeftButton, {}, s.rail()->visualItemRect(s.rail()->item(2)).center());
  // Category 4 has four products but three tiles, because Jalebi Plain and Jalebi Loose share one.
  EXPECT_EQ(shown(s), (QStringList{"Kaju Katli", "Bun", "Jalebi"}));
  saveShot(s, "products-items-category.png");
}

TEST_F(ItemsScreenTest, TapsAddAndAltOrALongPressTakesBack) {
  ItemsScreen& s = open(ProductViewMode::grid);
  EXPECT_FALSE(s.goToCounter()->isVisible());
  // Alt takes one unit back. With nothing in the cart it must neither add a line nor go below
  // zero.
  tap(s, QStringLiteral("Plum Cake"), Qt::AltModifier);
  EXPECT_TRUE(cart().isEmpty());

  tap(s, QStringLiteral("Plum Cake"));
  tap(s, QStringLiteral("Plum Cake"));
  tap(s, QStringLiteral("Black Forest"));
  // Three taps give two lines: the second tap on Plum Cake raises its quantity. New lines go in
  // front, so Black Forest, tapped last, is at 0 and Plum Cake at 1.
  ASSERT_EQ(cart().size(), 2);
  EXPECT_EQ(cart()[1].quantity, 2);
  // Until a variant is chosen, a tap on the tile adds its first one.
  EXPECT_EQ(cart()[0].name, QStringLiteral("Black Forest 500g"));
  EXPECT_TRUE(s.goToCounter()->isVisible());
  saveShot(s, "products-items-grid.png");

  tap(s, QStringLiteral("Plum Cake"), Qt::AltModifier);
  EXPECT_EQ(cart()[1].quantity, 1);
  const QPoint at = s.tileCentre(row(s, QStringLiteral("Plum Cake"))) - QPoint(0, 30);
  // Press and release are sent apart so that the button stays down long enough to count as a long
  // press. Plum Cake is at one unit by now, so taking one back removes the line.
  QTest::mousePress(s.tiles()->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(test::waitUntil([&] { return cart().size() == 1; }, 3000));  // held: one unit back, the line goes
  QTest::mouseRelease(s.tiles()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(cart().size(), 1);  // the release after a long press adds nothing

  QTest::mouseClick(s.goToCounter(), Qt::LeftButton);
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
}

TEST_F(ItemsScreenTest, AVariantChosenInThePopupSticksAndAWeighedOneOpensTheSheet) {
  ItemsScreen& s = open(ProductViewMode::grid);
  QMenu* menu = openMenu(s, QStringLiteral("Black Forest"));
  ASSERT_TRUE(menu);
  // One action for each of the three weights; index 1 is the 1kg.
  ASSERT_EQ(menu->actions().size(), 3);
  saveShot(*menu, "products-items-variant-menu.png");
  choose(menu, 1);
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Black Forest 1kg"));
  EXPECT_EQ(snack(&s), QStringLiteral("Selected Black Forest 1kg - ₹ 850"));
  tap(s, QStringLiteral("Black Forest"));
  // The plain tap follows the variant chosen in the menu, so the same line goes from 1 to 2 and no
  // 500g line appears.
  EXPECT_EQ(cart()[0].quantity, 2);

  // A single variant's price bar adds it without a menu.
  QTest::mouseClick(s.tiles()->viewport(), Qt::LeftButton, {}, s.priceBarCentre(row(s, QStringLiteral("Bun"))));
  EXPECT_EQ(cart()[0].name, QStringLiteral("Bun"));

  choose(openMenu(s, QStringLiteral("Jalebi")), 1);  // "Loose", the weighed one
  QuantitySelectorSheet* sheet = openSheet(&s);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->state().isWeighable());
  // Still the 1kg and Bun lines: opening the sheet adds nothing until something is selected in it.
  EXPECT_EQ(cart().size(), 2);
}

// A role let in to keep the items, not to bill: no way of picking on this
// page fills a cart.
TEST_F(ItemsScreenTest, ARoleThatMayNotBillFillsNoCartFromAnyView) {
  // The role and its rights are stored before open() makes the container. Stock is given
  // "inventory" and nothing for billing.
  prefs().setString(QStringLiteral("active_role"), QStringLiteral("Stock"));
  prefs().setString(QStringLiteral("role_permissions"), QStringLiteral(R"({"Stock":["inventory"]})"));
  const QString refused = QStringLiteral("You do not have permission to access this tool.");

  ItemsScreen& s = open(ProductViewMode::grid);
  tap(s, QStringLiteral("Plum Cake"));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(snack(&s), refused);
  // The menu still opens for this role; it is the choice that must not reach the cart.
  choose(openMenu(s, QStringLiteral("Black Forest")), 1);
  EXPECT_TRUE(cart().isEmpty());

  c().read(productViewModeProvider).setState(ProductViewMode::category);
  QCoreApplication::processEvents();
  tap(s, QStringLiteral("Plum Cake"));
  tap(s, QStringLiteral("Bun"));
  // In the category view a tap only marks a tile, so the refusal is looked for when the marked
  // ones are moved.
  QTest::mouseClick(s.selectionBar(), Qt::LeftButton);
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(snack(&s), refused);

  c().read(productViewModeProvider).setState(ProductViewMode::list);
  QCoreApplication::processEvents();
  tap(s, QStringLiteral("Kaju Katli"));  // weighed: the sheet would add it
  // The refusal comes before the sheet is opened, not when its select button is pressed.
  EXPECT_EQ(openSheet(&s), nullptr);
  EXPECT_TRUE(cart().isEmpty());
}

TEST_F(ItemsScreenTest, MarkedTilesMoveToTheCounterWithTheirMessage) {
  ItemsScreen& s = open(ProductViewMode::category);
  EXPECT_FALSE(s.selectionBar()->isVisible());
  tap(s, QStringLiteral("Plum Cake"));
  tap(s, QStringLiteral("Bun"));
  EXPECT_TRUE(s.selectionBar()->isVisible());
  EXPECT_TRUE(s.selectionBar()->text().contains(QStringLiteral("2")));
  // Each tap turns the mark over, so after three taps on Bun it is marked and the total is two.
  tap(s, QStringLiteral("Bun"));  // unmarked again
  tap(s, QStringLiteral("Bun"));
  // Marking leaves the cart alone; items arrive only when the bar is pressed.
  EXPECT_TRUE(cart().isEmpty());
  saveShot(s, "products-items-marked.png");
  QTest::mouseClick(s.selectionBar(), Qt::LeftButton);
  EXPECT_EQ(cart().size(), 2);
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
  // Moving the items clears the marks, and with none left the bar hides.
  EXPECT_FALSE(s.selectionBar()->isVisible());
  EXPECT_EQ(snack(&s), QStringLiteral("Moved 2 items to counter"));

  tap(s, QStringLiteral("Plum Cake"));
  QTest::mouseClick(s.selectionBar(), Qt::LeftButton);
  // One item has its own wording, without a number.
  EXPECT_EQ(snack(&s), QStringLiteral("Moved item to counter"));
  // Plum Cake had its line from the first move, so it is raised to 2 and keeps its place behind
  // Bun.
  EXPECT_EQ(cart()[1].quantity, 2);
}

TEST_F(ItemsScreenTest, EnterMovesMarkedTilesInAnyView) {
  HomeScreen& home = openHome();
  ItemsScreen& s = homePicker();
  c().read(productViewModeProvider).setState(ProductViewMode::category);
  QCoreApplication::processEvents();
  tap(s, QStringLiteral("Plum Cake"));
  // Leaving the category view hides the bar but keeps the marks, which is why Enter can still move
  // them.
  c().read(productViewModeProvider).setState(ProductViewMode::list);
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.selectionBar()->isVisible());
  // Takes focus away from the search box, so Enter is handled by the home screen.
  home.setFocus();
  key(Qt::Key_Return);
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].name, QStringLiteral("Plum Cake"));
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
  // The same Enter leads to the counter page and must not set off this trigger there as well.
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
}

TEST_F(ItemsScreenTest, SearchBarHighlightsAndItsKeysActOnTheOneResult) {
  HomeScreen& home = openHome();
  ItemsScreen& s = homePicker();
  struct Case {
    const char* text;
    QStringList shown;
    int highlight;
  };
  // Only a single result is highlighted, so "black" with two gives -1 and "black f" gives 0. "b12"
  // is found inside the barcode AB123 whatever its case, and "bfc" is the second of Bun's
  // shortcuts. "f" finds Bun by shortcut but not Kaju Katli, whose only f is in its internal
  // notes.
  const Case cases[] = {
      {"black", {"Black Forest", "Blackcurrant Tart"}, -1},
      {"black f", {"Black Forest"}, 0},
      {"b12", {"Blackcurrant Tart"}, 0},
      {"bfc", {"Bun"}, 0},
      {"f", {"Black Forest", "Bun"}, -1},
      {"zzz", {}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    search(home, QString::fromLatin1(k.text));
    EXPECT_EQ(shown(s), k.shown);
    EXPECT_EQ(highlight(), k.highlight);
  }

  search(home, QStringLiteral("plum"));
  ASSERT_EQ(highlight(), 0);
  saveShot(s, "products-items-highlighted.png");
  key(Qt::Key_Down);  // nothing in the cart: nothing to take back
  EXPECT_TRUE(cart().isEmpty());
  key(Qt::Key_Up);  // adds one, as a pick does: the search is done
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(c().read(itemSearchQueryProvider).state(), QString());
  // The first Up cleared the search, so it is typed again to highlight the line before raising it.
  search(home, QStringLiteral("plum"));
  key(Qt::Key_Up);
  EXPECT_EQ(cart()[0].quantity, 2);
  EXPECT_EQ(highlight(), 0);  // raising a line keeps the search
  key(Qt::Key_Down);
  EXPECT_EQ(cart()[0].quantity, 1);
  key(Qt::Key_Down);
  // Down at one unit removes the line; none is left at zero.
  EXPECT_TRUE(cart().isEmpty());

  // A weighed product: Up and Down do nothing; Enter opens the sheet and keeps the search.
  search(home, QStringLiteral("kk"));
  ASSERT_EQ(highlight(), 0);
  key(Qt::Key_Up);
  EXPECT_TRUE(cart().isEmpty());
  key(Qt::Key_Return);
  QuantitySelectorSheet* sheet = openSheet(&s);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(c().read(itemSearchQueryProvider).state(), QStringLiteral("kk"));
  // Closes the sheet with an empty result, as if nothing had been selected. The window is then
  // made active again, or later keys would not reach the search box.
  AppBottomSheet::current(&s)->finish(QVariant());
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));

  // Enter on a plain product adds one, goes to the counter and clears the search; a second adds none.
  for (int round = 0; round < 2; ++round) {
    toItems(home);
    search(home, QStringLiteral("plum"));
    key(Qt::Key_Return);
    ASSERT_EQ(cart().size(), 1);
    EXPECT_EQ(cart()[0].quantity, 1);
    EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
    EXPECT_EQ(c().read(itemSearchQueryProvider).state(), QString());
    EXPECT_EQ(highlight(), -1);
  }

  // Within 800 ms of a scan Enter only resets its trigger.
  toItems(home);
  search(home, QStringLiteral("bun"));
  // The scan is stamped with the present moment and the clock does not move before the trigger, so
  // no time at all lies between them.
  c().read(lastBarcodeScanTimeProvider).setState(clock->monotonicMs());
  // The trigger is set directly and not through key, which would move the clock on first.
  c().read(itemSearchEnterTriggerProvider).setState(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(c().read(itemSearchEnterTriggerProvider).state());
  // The one line is still Plum Cake from the rounds above: Bun was highlighted but not added, and
  // the page did not change.
  EXPECT_EQ(cart().size(), 1);
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kItemsPage);

  // Delete removes the highlighted line; with nothing highlighted it does nothing.
  search(home, QStringLiteral("plum"));
  // This trigger is a counter, not a flag: a new value is what asks for a deletion, so it is
  // raised by one and never reset.
  c().read(itemSearchDeleteTriggerProvider).setState(c().read(itemSearchDeleteTriggerProvider).state() + 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(cart().isEmpty());
}

TEST_F(ItemsScreenTest, ATrailingNumberPicksAWeightOnlyForABarcodeOrShortcutMatch) {
  HomeScreen& home = openHome();
  ItemsScreen& s = homePicker();
  // Reads the variant label that the first shown tile displays. At least one tile must be shown,
  // so the search result is checked before the first use.
  const auto shownLabel = [&] {
    const PickerItem& item = *s.state().shown().first();
    return item.variants[s.state().shownVariant(item)];
  };
  // "bf1" is the 1kg's shortcut and "bf05" the 500g's, so each search brings its own weight to the
  // front of the same tile.
  search(home, QStringLiteral("bf1"));
  ASSERT_EQ(shown(s), QStringList{"Black Forest"});
  EXPECT_EQ(shownLabel(), QStringLiteral("1kg"));
  search(home, QStringLiteral("bf05"));
  EXPECT_EQ(shownLabel(), QStringLiteral("500g"));
  search(home, QStringLiteral("black forest"));  // no trailing number: the choice stays
  EXPECT_EQ(shownLabel(), QStringLiteral("500g"));
}

TEST_F(ItemsScreenTest, ListRowsOpenTheQuantitySheetAndASecondSelectSetsTheSameLine) {
  ItemsScreen& s = open(ProductViewMode::list);
  saveShot(s, "products-items-list.png");
  // In the list view a tap opens the sheet even for a product that is not weighed.
  tap(s, QStringLiteral("Plum Cake"));
  QuantitySelectorSheet* sheet = openSheet(&s);
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("PlusButton")), Qt::LeftButton);
  QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("PlusButton")), Qt::LeftButton);
  // The sheet starts at 1, two presses make 3, and 3 times 300 is 900.
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("SheetTotal"))->text(), QStringLiteral("₹ 900"));
  saveShot(*sheet->window(), "products-items-quantity-sheet.png");
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("SelectButton")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !AppBottomSheet::current(&s); }));
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].quantity, 3);

  tap(s, QStringLiteral("Plum Cake"));
  sheet = openSheet(&s);
  ASSERT_TRUE(sheet);
  // The sheet opens with the quantity the line already has, so the user changes it and does not
  // start again from 1.
  EXPECT_EQ(sheet->state().quantity(), 3);
  QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("MinusButton")), Qt::LeftButton);
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("SelectButton")), Qt::LeftButton);
  ASSERT_EQ(cart().size(), 1);
  // Select sets the quantity: 3 less 1 gives 2. Adding to the line would have given 5.
  EXPECT_EQ(cart()[0].quantity, 2);

  // EDIT ITEM closes and changes nothing.
  tap(s, QStringLiteral("Plum Cake"));
  sheet = openSheet(&s);
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("PlusButton")), Qt::LeftButton);
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("EditItemButton")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !AppBottomSheet::current(&s); }));
  // The sheet stood at 3 when it was closed, and that number is dropped.
  EXPECT_EQ(cart()[0].quantity, 2);
}

TEST_F(ItemsScreenTest, TheSplitViewHoldsCounterAndPickerAndOnlyThePickerInSightTakesKeys) {
  // Built by hand because openHome turns combine mode off.
  container = std::make_unique<ProviderContainer>();
  c().read(combineModeProvider).set(true);
  c().read(productViewModeProvider).setState(ProductViewMode::grid);
  loaded();
  nav = std::make_unique<Navigator>();
  nav->setRoot([this](Navigator& n) { return new HomeScreen(c(), n); });
  nav->resize(1300, 800);
  nav->show();
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  HomeScreen& home = *qobject_cast<HomeScreen*>(nav->widget(0));
  toItems(home);
  // Both pages show the split view, so two pickers exist.
  const QList<SplitPOSView*> splits = nav->findChildren<SplitPOSView*>();
  ASSERT_EQ(splits.size(), 2);
  ItemsScreen* picker = splits[1]->findChild<ItemsScreen*>();
  ASSERT_TRUE(picker);
  // The picker takes six tenths of the split view's width, with a hundredth allowed for rounding
  // and the divider.
  EXPECT_NEAR(double(picker->width()) / splits[1]->width(), 0.6, 0.01);

  search(home, QStringLiteral("plum"));
  ASSERT_EQ(highlight(), 0);
  saveShot(*nav, "pos-split-view-highlighted.png");
  key(Qt::Key_Return);
  // Both pickers are built on the same container, so both could react to one Enter. It must give
  // one line with one unit.
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].quantity, 1);
  EXPECT_EQ(c().read(bottomNavIndexProvider).state(), kCounterPage);
  // The counter is already beside the picker: nothing offers to go to it.
  QCoreApplication::processEvents();
  // isHidden is asked because isVisible is also false for a button whose page is out of sight,
  // which would prove nothing about the button.
  for (SplitPOSView* split : splits) EXPECT_TRUE(split->findChild<ItemsScreen*>()->goToCounter()->isHidden());
}

// A catalogue still on its way, or refused by the back end, is not an empty
// one: the picker says which, with the reason the store gives, and nothing on it
// moves as the items arrive after all.
TEST_F(ItemsScreenTest, ACatalogueOnItsWayOrRefusedSaysSoAndNothingMovesWhenItArrives) {
  // The refusal is scripted and its route held, so the request stays open until release() and the
  // loading state can be looked at for as long as needed.
  backend.on("GET", "/api/products", test::ScriptedResponse::json(500, QJsonObject{{"error", "Catalogue offline"}}));
  backend.holdRoute("GET", "/api/products");
  // No call to loaded() here: with the route held it could only run out of time.
  container = std::make_unique<ProviderContainer>();
  screen = std::make_unique<ItemsScreen>(c());
  screen->resize(800, 600);
  screen->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
  // The request must have reached the back end, or the text below would be read before any loading
  // had begun.
  ASSERT_TRUE(backend.waitForRequests(1));
  QCoreApplication::processEvents();
  // Made while "Loading..." is on screen. Each look() after a change of state adds to the
  // comparison, and moved() names what did not stay in place.
  test::KeptPlaces places(screen.get());
  EXPECT_TRUE(screen->emptyText()->isVisible());
  EXPECT_EQ(screen->emptyText()->text(), QStringLiteral("Loading..."));
  saveShot(*screen, "items-loading.png");

  backend.release();
  ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasError(); }));
  QCoreApplication::processEvents();
  places.look(QStringLiteral("refused"));
  EXPECT_TRUE(screen->emptyText()->isVisible());
  EXPECT_TRUE(screen->emptyText()->text().startsWith(QStringLiteral("The items could not be loaded: ")))
      << screen->emptyText()->text().toStdString();
  // The back end's own words, not a status number.
  EXPECT_EQ(screen->emptyText()->text(), QStringLiteral("The items could not be loaded: Catalogue offline"));
  saveShot(*screen, "items-refused.png");

  // The new answer replaces the refusal on the same route; a fetch has to be asked for, as the
  // store is resting in its error state.
  backend.on("GET", "/api/products", test::ScriptedResponse::json(shopProducts()));
  test::runTask(c().read(productsProvider).fetchProducts());
  ASSERT_TRUE(test::waitUntil([&] { return !shown(*screen).isEmpty(); }));
  places.look(QStringLiteral("arrived"));
  EXPECT_FALSE(screen->emptyText()->isVisible());
  saveShot(*screen, "items-arrived.png");
  EXPECT_EQ(places.moved(), QStringList());
}

// On a French screen the program's own sentence for a refusal without words
// reads in French inside the screen's sentence; the back end's own words are
// its data and are shown as sent.
TEST_F(ItemsScreenTest, ARefusalReadsInTheShownLanguageExceptTheBackEndsOwnWords) {
  struct Case {
    test::ScriptedResponse answer;
    const char* french;
  };
  // The two bodies without an "error" field get the program's own sentence, a different one for
  // 503 and for 404, translated. The 500 carries words of its own, so only the sentence around
  // them is in French.
  const Case cases[] = {
      {test::ScriptedResponse::json(503, QJsonObject{}),
       "Les articles n'ont pas pu être chargés : Le serveur de la boutique ne répond pas pour le moment. Réessayez "
       "dans un instant."},
      {test::ScriptedResponse::json(404, QJsonObject{}),
       "Les articles n'ont pas pu être chargés : Le serveur de la boutique n'a pas accepté la demande."},
      {test::ScriptedResponse::json(500, QJsonObject{{"error", "Catalogue offline"}}),
       "Les articles n'ont pas pu être chargés : Catalogue offline"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.french);
    backend.on("GET", "/api/products", k.answer);
    // The screen of the round before goes first, because assigning a new container destroys the
    // one it was built on.
    screen.reset();
    container = std::make_unique<ProviderContainer>();
    screen = std::make_unique<ItemsScreen>(c());
    // The screen is tied to the language before the language changes, so its texts are there to be
    // turned into French.
    shown_texts::follow(c(), screen.get());
    c().read(languageProvider).changeLanguage(QStringLiteral("Française"));
    screen->resize(800, 600);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    // Waits for the refusal itself; until then the same label shows the loading text.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasError(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->emptyText()->text(), QString::fromUtf8(k.french));
  }
  saveShot(*screen, "items-refused-fr.png");
  screen.reset();
}

}  // namespace
}  // namespace tallimor
