/*
 * Checks the items, categories and modifiers tabs of the inventory screen with a fake back end
 * behind them. open() loads the catalogue, pushes the screen on the given tab and waits for item
 * rows, so its callers start from a filled list. Items are read through the list's model and
 * tapped at viewport coordinates, while categories and modifiers are row widgets whose parts are
 * found by object name. Derived fixtures change the shop's stock by overriding products(). Slow,
 * held and refused answers are scripted to see what the screen keeps on show meanwhile.
 */
#include "features/products/screens/inventory_management_screen.h"

#include "core/database/database_helper.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/providers/language_provider.h"
#include "core/providers/settings_fields.h"
#include "core/widgets/app_button.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/screens/add_item_screen.h"
#include "features/products/screens/edit_category_screen.h"
#include "features/products/widgets/inventory_item_list.h"
#include "inventory_screens_fixture.h"

#include <QComboBox>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Stock is 5 unless a test says otherwise, which is enough to keep a product out of the "Low
// Stock" filter.
QJsonObject product(int id, const char* name, const char* sku, double price, int category, int stock = 5) {
  return QJsonObject{{"id", id},         {"name", name},     {"sku", sku},
                     {"price", price},   {"category_id", category}, {"stock_available", stock},
                     {"auto_update_stock", true}};
}

class InventoryScreenTest : public test::CatalogueScreenTest {
 protected:
  // Ids count up from 1 in list order, so the row at index 2, Breads, has id 3. The reorder and
  // delete tests rely on this.
  QJsonArray categories() override {
    QJsonArray list;
    int id = 1;
    for (const char* n : {"Cakes", "Sweets", "Breads", "Drinks", "Snacks"})
      list.append(QJsonObject{{"id", id++}, {"name", n}});
    return list;
  }
  // Five products that make three items: the two cakes are shown as "Cake", the two teas as "Tea",
  // and Bun stands alone. Bun has no stock, and its shortcut has two parts so that a search can
  // hit the second. The spaces around the comma in the cake's tags are there to be coped with by
  // the tag filter.
  QJsonArray products() override {
    QJsonObject cake = product(1, "Cake 1kg", "ITEM-1", 500, 1);
    cake.insert("tags", "Eggless , Veg");
    cake.insert("tax_percentage", 5);
    cake.insert("internal_notes", "[inclusive:true]");
    QJsonObject bun = product(3, "Bun", "ITEM-3", 20, 3, 0);
    bun.insert("shortcut", "bn, rl");
    return QJsonArray{cake, product(2, "Cake 2kg", "ITEM-2", 900, 1), bun,
                      product(4, "Tea", "ITEM-4", 10, 4), product(5, "Tea (Large)", "VAR-9_1-(Large)", 25, 4)};
  }
  void TearDown() override {
    // The builder is set on the class, not on a screen, and the tests' lambdas refer to their own
    // local variables. Left in place, it would be called after those variables are gone.
    InventoryManagementScreen::setItemEditorBuilder(nullptr);
    CatalogueScreenTest::TearDown();
  }
  InventoryManagementScreen* open(int tab = 0, std::optional<Category> category = std::nullopt) {
    catalogueLoaded();
    auto* s = pushed<InventoryManagementScreen>(
        [this, tab, category](Navigator& n) { return new InventoryManagementScreen(c(), n, tab, category); });
    // Runs whatever the tab, so products() has to give at least one item; with an empty list the
    // wait runs out and the test is marked as failed.
    EXPECT_TRUE(test::waitUntil([&] { return s->itemsModel()->rowCount() > 0; }));
    return s;
  }
  // `label` is an object name that has to exist in the rows passed in: findChild() returns null
  // for a missing one, and its text is read without a check.
  static QStringList names(const QList<QWidget*>& rows, const char* label) {
    QStringList out;
    for (QWidget* r : rows) out << r->findChild<QLabel*>(QString::fromLatin1(label))->text();
    return out;
  }
  // What the rows show, read from the list's model.
  static QStringList rowTexts(InventoryManagementScreen* s, int role = Qt::DisplayRole) {
    QStringList out;
    for (int r = 0; r < s->itemsModel()->rowCount(); ++r) out << s->itemsModel()->index(r).data(role).toString();
    return out;
  }
  static QString rowText(InventoryManagementScreen* s, int row, int role) {
    return s->itemsModel()->index(row).data(role).toString();
  }
  // A tap where a person would: on the row's chip `chip`, or on the row's name when none.
  static void tapRow(InventoryManagementScreen* s, int row, int chip = -1) {
    InventoryItemList* list = s->itemList();
    const QModelIndex at = s->itemsModel()->index(row);
    // A row outside the viewport can't be clicked, so it is scrolled into view first. The cell is
    // measured afterwards because scrolling moves it.
    list->scrollTo(at);
    const QRect cell = list->visualRect(at);
    QPoint where = cell.topLeft() + QPoint(90, 24);
    if (chip >= 0) {
      // The chips are no widgets of their own, so their places come from the delegate's own layout
      // function, given the same cell and the same variant texts.
      const QList<QRect> chips =
          InventoryItemDelegate::chipRects(cell, at.data(InventoryItemsModel::VariantsRole).toStringList());
      // Leaves the helper before the click, so a missing chip can't turn into a tap that opens the
      // item.
      ASSERT_LT(chip, chips.size());
      where = chips[chip].center();
    }
    // An item view takes its mouse events on the viewport, and visualRect() is in the viewport's
    // coordinates, so the point needs no conversion.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
  }
  // Runs one statement on the application's own database connection, so the screen sees the rows
  // it adds.
  void exec(const QString& statement) {
    const QSqlDatabase conn = test::runTask(DatabaseHelper::instance().database());
    QSqlQuery q(conn);
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
  }
  QLabel* label(QWidget* row, const char* name) { return row->findChild<QLabel*>(QString::fromLatin1(name)); }
};

TEST_F(InventoryScreenTest, ItemsAreGroupedAndNarrowedByChipsTagsAndSearch) {
  // Two tags that differ in case alone: the sheet has to offer both, and they must not filter
  // alike.
  exec(QStringLiteral("INSERT INTO tags_master (name) VALUES ('Eggless'), ('eggless')"));
  InventoryManagementScreen* s = open();
  using M = InventoryItemsModel;
  EXPECT_EQ(rowTexts(s), (QStringList{"Cake", "Bun", "Tea"}));
  EXPECT_EQ(rowText(s, 0, M::PriceTextRole), activeCurrencySymbol + "500");
  EXPECT_EQ(rowText(s, 0, M::TaxRole), QStringLiteral("Tax 5% (Incl)"));
  EXPECT_EQ(rowText(s, 0, M::TagsRole), QStringLiteral("Eggless , Veg"));
  EXPECT_EQ(rowText(s, 0, M::StockTextRole), QStringLiteral("Stock: 5"));  // the chosen 1kg's own count
  EXPECT_EQ(rowText(s, 1, M::StockTextRole), QStringLiteral("Out of stock"));
  // "Tea" has no size in its name to label the chip with, so its price takes that place, written
  // with a space after the symbol. "Tea (Large)" gives the word in brackets.
  EXPECT_EQ(s->itemsModel()->index(2).data(M::VariantsRole).toStringList(),
            (QStringList{activeCurrencySymbol + " 10", "Large"}));
  test::saveShot(*nav, QStringLiteral("products-inventory-items"));

  // A chip changes the row's price; the choice stays with the item, not the row's place.
  tapRow(s, 0, 1);
  // Chip 1 is the 2kg cake at 900.
  ASSERT_TRUE(test::waitUntil([&] { return rowText(s, 0, M::PriceTextRole) == activeCurrencySymbol + "900"; }));
  EXPECT_EQ(rowText(s, 0, M::ChosenRole), QStringLiteral("1"));
  // Bun is the one product with a stock of 0; the others have 5 and drop out.
  QTest::mouseClick(s->stockChip(QStringLiteral("Low Stock")), Qt::LeftButton);
  EXPECT_EQ(rowTexts(s), (QStringList{"Bun"}));
  // Bun, now first, shows its own first variant.
  EXPECT_EQ(rowText(s, 0, M::PriceTextRole), activeCurrencySymbol + "20");
  EXPECT_EQ(rowText(s, 0, M::ChosenRole), QStringLiteral("0"));
  // None of the products carries an expiry, so this filter gives an empty list and brings up the
  // notice for it.
  QTest::mouseClick(s->stockChip(QStringLiteral("Expired")), Qt::LeftButton);
  EXPECT_EQ(s->itemsModel()->rowCount(), 0);
  EXPECT_TRUE(s->itemsEmpty()->isVisible());
  QTest::mouseClick(s->stockChip(QStringLiteral("All")), Qt::LeftButton);
  // The Cake keeps the size chosen before the list was narrowed.
  EXPECT_EQ(rowText(s, 0, M::PriceTextRole), activeCurrencySymbol + "900");

  // Tags keep their case.
  QTest::mouseClick(s->tagFilterButton(), Qt::LeftButton);
  auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("TagFilterSheet"));
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(test::waitUntil([&] { return sheet->findChildren<QPushButton*>(QStringLiteral("TagChip")).size() == 2; }));
  // The cake is tagged "Eggless", so the lower-case tag finds nothing, though the badge still
  // counts it as one chosen tag.
  press(sheet, QStringLiteral("eggless"));
  EXPECT_EQ(s->itemsModel()->rowCount(), 0);
  EXPECT_EQ(s->tagBadge()->text(), QStringLiteral("1"));
  // A second press takes the tag off again, so that "Eggless" is tested alone.
  press(sheet, QStringLiteral("eggless"));
  press(sheet, QStringLiteral("Eggless"));
  EXPECT_EQ(rowTexts(s), (QStringList{"Cake"}));
  test::saveShot(*sheet, QStringLiteral("products-inventory-tags"));
  press(sheet, QStringLiteral("Eggless"));
  press(sheet, QStringLiteral("Done"));
  QCoreApplication::processEvents();
  // With no tag chosen the badge is hidden rather than showing 0.
  EXPECT_FALSE(s->tagBadge()->isVisible());

  // Search by a part of a shortcut; the clear icon keeps the search open, back ends it.
  QTest::mouseClick(s->searchButton(), Qt::LeftButton);
  EXPECT_TRUE(s->searchEdit()->isVisible());
  // The spaces are trimmed and case is ignored, so " RL " finds the "rl" in Bun's "bn, rl".
  type(s->searchEdit(), QStringLiteral(" RL "));
  EXPECT_EQ(rowTexts(s), (QStringList{"Bun"}));
  QTest::mouseClick(s->searchButton(), Qt::LeftButton);
  EXPECT_TRUE(s->searchEdit()->isVisible());
  EXPECT_EQ(s->itemsModel()->rowCount(), 3);
  type(s->searchEdit(), QStringLiteral("tea"));
  QTest::mouseClick(s->backButton(), Qt::LeftButton);
  EXPECT_FALSE(s->searchEdit()->isVisible());
  EXPECT_EQ(s->itemsModel()->rowCount(), 3);
  // The back button was used up by ending the search; the screen itself must still be on top.
  EXPECT_EQ(nav->top(), s);
}

// A chip's words follow the cashier's language; the items it keeps do not.
TEST_F(InventoryScreenTest, EachStockChipKeepsItsItemsInEveryLanguage) {
  InventoryManagementScreen* s = open();
  // Ties the screen's texts to the chosen language, so that the chips can change their words in
  // the loop below.
  shown_texts::follow(c(), s);
  struct Chip {
    const char* english;
    QStringList rows;
  };
  // The English word is the key and `rows` is what the chip must leave in the list, whatever the
  // language.
  const Chip chips[] = {{"All", {"Cake", "Bun", "Tea"}}, {"Low Stock", {"Bun"}}, {"Expired", {}}};
  // The second round goes back to English, so the labels are changed from translated words as well
  // as to them.
  for (const char* language : {"Française", "English"}) {
    c().read(languageProvider).changeLanguage(QString::fromUtf8(language));
    // Called directly so that the new words are in place before stockChip() looks a chip up by its
    // shown text.
    shown_texts::relabel(s);
    // Pressed out of their order, so no chip passes by leaving the last one's list.
    for (const Chip& chip : {chips[2], chips[0], chips[1], chips[2]}) {
      // The lookup goes by the translated word; a filter that compared this word with the English
      // one would keep the wrong rows in the first round.
      const QString shown = shownText(QString::fromLatin1(chip.english));
      SCOPED_TRACE(QStringLiteral("%1: %2").arg(QString::fromUtf8(language), shown).toStdString());
      QPushButton* button = s->stockChip(shown);
      ASSERT_TRUE(button);
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(rowTexts(s), chip.rows);
    }
  }
}

TEST_F(InventoryScreenTest, AnItemOpensTheEditorWithItsProductsOrPlaceholders) {
  QString openedName;
  QList<Product> opened;
  // Takes the place of the real editor: it records what the screen hands over and returns a plain
  // page, so the test can check the arguments of the call.
  InventoryManagementScreen::setItemEditorBuilder(
      [&](Navigator& n, ProviderContainer&, const QString& name, const QList<Product>& products) -> QWidget* {
        openedName = name;
        opened = products;
        return PlaceholderPage::screen(n, name);
      });
  InventoryManagementScreen* s = open();
  tapRow(s, 0);
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  // The editor is opened under the item's name, without a size, and gets both cakes although the
  // tap was on a single row.
  EXPECT_EQ(openedName, QStringLiteral("Cake"));
  ASSERT_EQ(opened.size(), 2);
  // The stored products themselves: a save updates them, never creates twins.
  EXPECT_EQ(opened[0].id, 1);
  EXPECT_EQ(opened[1].id, 2);
  EXPECT_EQ(opened[1].sku, QStringLiteral("ITEM-2"));
  EXPECT_EQ(opened[1].price, 900);
  nav->pop();

  // Emptied so that the wait after the next tap can't be met by the products of the first one.
  opened.clear();
  tapRow(s, 2);
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].id, 4);
  EXPECT_EQ(opened[1].id, 5);
}

// Stock changes the back end refused for good wait on the items tab; sending
// one again moves the count the back end holds by then, letting one go sends nothing.
TEST_F(InventoryScreenTest, RefusedStockChangesWaitOnTheItemsTabUntilAPersonResolvesThem) {
  backend.on("PUT", "/api/products/1", ScriptedResponse::json(422, QJsonObject{{"error", "Stock is locked"}}));
  // The reason carries markup, while the row expected below reads "Tea is archived": the tags have
  // to be taken out before the text is shown.
  backend.on("PUT", "/api/products/4", ScriptedResponse::json(422, QJsonObject{{"error", "<b>Tea</b> is archived"}}));
  catalogueLoaded();
  // A movement starts with the product's id and the change: -2 for the cake and -1 for the tea.
  // The change is what gets sent again later, not a finished count.
  ASSERT_TRUE(pending_stock::queueMovements({{1, -2, 3, {}}, {4, -1, 4, {}}}));
  // Runs the stock step directly and waits for it. Both updates meet a 422, so they leave the
  // pending queue and join the undelivered list, which the two checks below confirm before the
  // screen is opened.
  test::runTask(c().read(syncServiceProvider).runStep(QStringLiteral("stock")));
  ASSERT_EQ(not_delivered::all(QStringLiteral("stock")).size(), 2);
  ASSERT_TRUE(pending_stock::entries().isEmpty());

  InventoryManagementScreen* s = open();
  NotDeliveredPanel* panel = s->notDelivered();
  ASSERT_TRUE(panel->isVisible());
  QAbstractItemModel* rows = panel->list()->model();
  ASSERT_EQ(rows->rowCount(), 2);
  const QString cakeRow = QString::fromUtf8("Stock of Cake 1kg \u2014 Stock is locked");
  const QString teaRow = QString::fromUtf8("Stock of Tea \u2014 Tea is archived");
  // Compared as a set because the order of the two rows is not part of what is tested; rowOf()
  // finds a row by its text for the same reason.
  EXPECT_EQ((QSet<QString>{rows->index(0, 0).data().toString(), rows->index(1, 0).data().toString()}),
            (QSet<QString>{cakeRow, teaRow}));
  const auto rowOf = [&](const QString& text) {
    for (int r = 0; r < rows->rowCount(); ++r)
      if (rows->index(r, 0).data().toString() == text) return rows->index(r, 0);
    return QModelIndex();
  };
  test::saveShot(*nav, QStringLiteral("products-inventory-not-delivered"));

  // Meanwhile another till counted the cake at 20 and the back end takes it again.
  QJsonArray later = products();
  QJsonObject cake = later[0].toObject();
  cake.insert("stock_available", 20);
  later[0] = cake;
  backend.on("GET", "/api/products", ScriptedResponse::json(later));
  backend.on("PUT", "/api/products/1", ScriptedResponse::json(QJsonObject{{"id", 1}}));
  // Drops the refused attempts from the record, so the counts below cover just what happens after
  // this point.
  backend.clearRequests();
  panel->list()->setCurrentIndex(rowOf(cakeRow));
  QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
  // The press puts the change back into the local queue and says so at once; the request follows
  // with the sync, which the wait below allows for.
  EXPECT_EQ(snack(), QStringLiteral("Saved on this device; will sync when online."));
  ASSERT_EQ(rows->rowCount(), 1);
  // Waits for the end of the sync as well as for the request. The pending entry goes away after
  // the answer, so checking on the request alone could find it still there.
  ASSERT_TRUE(test::waitUntil([&] {
    return !backend.requestsTo("PUT", "/api/products/1").isEmpty() && !c().read(syncServiceProvider).isFlushing();
  }, 20000));
  const QList<test::RecordedRequest> sent = backend.requestsTo("PUT", "/api/products/1");
  ASSERT_EQ(sent.size(), 1);
  // The change is applied to the count the back end holds now: 20 - 2 = 18. Sending the 3 that the
  // first attempt led to (5 - 2) would wipe out the other till's count.
  EXPECT_EQ(sent.first().json().toObject().value("stock_available").toInteger(), 18);
  EXPECT_TRUE(pending_stock::entries().isEmpty());

  // The cake's row has gone, so row 0 is the tea.
  panel->list()->setCurrentIndex(rows->index(0, 0));
  QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
  EXPECT_TRUE(not_delivered::all(QStringLiteral("stock")).isEmpty());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  // The tea's first, refused update was cleared from the record above, so an empty list means that
  // letting go sent nothing.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/products/4").isEmpty());
}

class LargeInventoryTest : public InventoryScreenTest {
 protected:
  QJsonArray products() override {
    QJsonArray list;
    // Names run from "Cake 000" to "Cake 149" and ids from 1 to 150, so row r holds id r + 1. The
    // padding to three digits makes searches exact. qPrintable()'s text lives until the end of the
    // statement, by which time product() has copied it into the JSON.
    for (int i = 0; i < 150; ++i) list.append(product(i + 1, qPrintable(QStringLiteral("Cake %1").arg(i, 3, 10, QLatin1Char('0'))), "", 10 + i, 1));
    return list;
  }
};

TEST_F(LargeInventoryTest, EveryItemIsReachedByScrollingAndATapOpensTheOneUnderIt) {
  QList<Product> opened;
  InventoryManagementScreen::setItemEditorBuilder(
      [&](Navigator& n, ProviderContainer&, const QString& name, const QList<Product>& products) -> QWidget* {
        opened = products;
        return PlaceholderPage::screen(n, name);
      });
  InventoryManagementScreen* s = open();
  EXPECT_EQ(s->itemsModel()->rowCount(), 150);
  QScrollBar* bar = s->itemList()->verticalScrollBar();
  // Jumps to the end so that the geometry of the last rows is tested, where a wrong height or a
  // missing margin would add up.
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  // The last item is on screen above the room kept for the floating button.
  const QModelIndex last = s->itemsModel()->index(149);
  EXPECT_EQ(last.data().toString(), QStringLiteral("Cake 149"));
  EXPECT_TRUE(s->itemList()->viewport()->rect().contains(s->itemList()->visualRect(last)));
  tapRow(s, 149);
  ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
  // Row 149 is the product with id 150; a tap measured against the unscrolled list would open
  // another one.
  EXPECT_EQ(opened.first().id, 150);
  nav->pop();
  type(s->searchEdit(), QStringLiteral("cake 14"));  // a narrower list starts again from its top
  // "cake 14" fits Cake 140 to Cake 149. "Cake 014" has a 0 in between and stays out.
  EXPECT_EQ(s->itemsModel()->rowCount(), 10);
  EXPECT_EQ(bar->value(), 0);
}

// A fresh list travels (the screen asks for one as it opens, other screens
// too) while the person is already at the list's end. The items stay on show
// and where they were scrolled, and the one tapped opens with its products,
// not as an empty editor whose save would add the item a second time.
TEST_F(LargeInventoryTest, AListOnItsWayKeepsTheItemsInPlaceAndATapOpensTheOneUnderIt) {
  QList<Product> opened;
  // A flag of its own, because an editor opened with no products is the very mistake this test is
  // after: waiting for `opened` to fill would then just time out.
  bool built = false;
  InventoryManagementScreen::setItemEditorBuilder(
      [&](Navigator& n, ProviderContainer&, const QString& name, const QList<Product>& products) -> QWidget* {
        opened = products;
        built = true;
        return PlaceholderPage::screen(n, name);
      });
  InventoryManagementScreen* s = open();
  // The screen asks for a list as it opens. That one has to be in first, so that the request held
  // below is the one made by this test.
  ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
  QScrollBar* bar = s->itemList()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // Without a scroll range the later comparison of value and maximum would hold at 0 and prove
  // nothing.
  ASSERT_GT(bar->value(), 0);
  backend.clearRequests();
  // Keeps the answers for this path back until release(), so the loading state lasts as long as
  // the checks need it, without a timed delay.
  backend.holdFrom("GET", "/api/products");
  c().read(productsProvider).fetchProducts();
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("GET", "/api/products").isEmpty(); }));
  // Confirms that the checks and the tap below really happen while the list is under way.
  ASSERT_TRUE(c().read(productsProvider).state().isLoading());
  ASSERT_EQ(s->itemsModel()->rowCount(), 150);
  EXPECT_TRUE(s->itemList()->isVisible());
  EXPECT_EQ(bar->value(), bar->maximum());
  tapRow(s, 149);
  ASSERT_TRUE(test::waitUntil([&] { return built; }));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().id, 150);
  nav->pop();
  // Released once the editor is closed; the list that then arrives must leave the same 150 items
  // and no doubles.
  backend.release();
  ASSERT_TRUE(test::waitUntil([&] { return c().read(productsProvider).state().hasData(); }));
  EXPECT_EQ(s->itemsModel()->rowCount(), 150);
}

class InventoryCategoriesTest : public InventoryScreenTest {};

TEST_F(InventoryCategoriesTest, ArrowsReorderAndTheEndsAreDisabled) {
  backend.on("PUT", "/api/categories/reorder", ScriptedResponse::json(QJsonObject{}));
  InventoryManagementScreen* s = open(1);
  ASSERT_EQ(s->categoryRows().size(), 5);
  // Looks the button up anew on each call, so no pointer to a row is kept while the rows may be
  // rebuilt.
  auto arrow = [&](int row, const char* name) {
    return s->categoryRows().at(row)->findChild<QToolButton*>(QString::fromLatin1(name));
  };
  // The first row has nowhere to go up and the last nowhere to go down, so just those two arrows
  // are off.
  EXPECT_FALSE(arrow(0, "CategoryUp")->isEnabled());
  EXPECT_TRUE(arrow(0, "CategoryDown")->isEnabled());
  EXPECT_FALSE(arrow(4, "CategoryDown")->isEnabled());
  EXPECT_TRUE(arrow(4, "CategoryUp")->isEnabled());
  test::saveShot(*nav, QStringLiteral("products-inventory-categories"));
  // Moves Breads (id 3) above Sweets (id 2), which turns 1, 2, 3, 4, 5 into 1, 3, 2, 4, 5. The
  // whole order is sent, not just the pair that changed places.
  QTest::mouseClick(arrow(2, "CategoryUp"), Qt::LeftButton);
  ASSERT_TRUE(backend.waitForRequests(1));
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/categories/reorder").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/categories/reorder").first().json().toObject().value("orderedIds").toArray(),
            (QJsonArray{1, 3, 2, 4, 5}));
  EXPECT_EQ(names(s->categoryRows(), "CategoryName"), (QStringList{"Cakes", "Breads", "Sweets", "Drinks", "Snacks"}));
}

TEST_F(InventoryCategoriesTest, AReorderOutlivesTheListAskedForOnOpening) {
  backend.on("PUT", "/api/categories/reorder", ScriptedResponse::json(QJsonObject{}));
  catalogueLoaded();
  // The screen's fresh list arrives only after the user has moved a row; it
  // still has the old order, and a category added elsewhere.
  QJsonArray later = categories();
  later.append(QJsonObject{{"id", 6}, {"name", "Cookies"}});
  ScriptedResponse slow = ScriptedResponse::json(later);
  slow.delayMs = 600;
  // Answers one request, the one the screen makes on opening, with the late list.
  backend.once("GET", "/api/categories", slow);
  // Clears the catalogue's own first request, so the wait below is met by the screen's request and
  // not by an old one.
  backend.clearRequests();
  InventoryManagementScreen* s = open(1);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("GET", "/api/categories").isEmpty(); }));
  ASSERT_EQ(s->categoryRows().size(), 5) << "the fresh list must not have arrived yet";
  QTest::mouseClick(s->categoryRows().at(2)->findChild<QToolButton*>(QStringLiteral("CategoryUp")), Qt::LeftButton);
  EXPECT_EQ(names(s->categoryRows(), "CategoryName"), (QStringList{"Cakes", "Breads", "Sweets", "Drinks", "Snacks"}));
  // The sixth row is the sign that the late list has been taken in; the order is worth checking
  // only after that.
  ASSERT_TRUE(test::waitUntil([&] { return s->categoryRows().size() == 6; }));
  // The late list has Sweets before Breads. The user's order wins for the rows already known, and
  // the category new to the screen goes to the end.
  EXPECT_EQ(names(s->categoryRows(), "CategoryName"),
            (QStringList{"Cakes", "Breads", "Sweets", "Drinks", "Snacks", "Cookies"}));
}

TEST_F(InventoryCategoriesTest, ARefusedDeleteKeepsTheCategoryAndSaysWhy) {
  backend.on("DELETE", "/api/categories/2", ScriptedResponse::json(409, QJsonObject{{"error", "Category has products"}}));
  InventoryManagementScreen* s = open(1);
  // Row 1 is Sweets with id 2, the path that was scripted to refuse.
  QTest::mouseClick(s->categoryRows().at(1)->findChild<QToolButton*>(QStringLiteral("CategoryDelete")), Qt::LeftButton);
  auto* dialog = openDialog<AppDialog>(QStringLiteral("DeleteCategoryDialog"));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete Sweets?"));
  test::saveShot(*dialog, QStringLiteral("products-inventory-delete-category"));
  press(dialog, QStringLiteral("Delete"));
  // The back end's words replace any general message, and the row has to stay, since the category
  // still exists there.
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Category has products"); }));
  EXPECT_EQ(s->categoryRows().size(), 5);
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/categories/2").size(), 1);

  // Tapping a row opens the category editor.
  QTest::mouseClick(s->categoryRows().at(0), Qt::LeftButton, {}, QPoint(60, 10));
  auto* editor = qobject_cast<EditCategoryScreen*>(nav->top());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->nameEdit()->text(), QStringLiteral("Cakes"));
}

TEST_F(InventoryCategoriesTest, TheAddSheetLeadsToItsChoices) {
  InventoryManagementScreen* s = open();
  QTest::mouseClick(s->addButton(), Qt::LeftButton);
  auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("InventoryAddSheet"));
  ASSERT_TRUE(sheet);
  test::saveShot(*sheet, QStringLiteral("products-inventory-add-sheet"));
  press(sheet, QStringLiteral("Add Modifier"));
  // This choice opens no page: it closes the sheet and moves to the modifiers tab.
  ASSERT_TRUE(test::waitUntil([&] { return s->tabs()->currentIndex() == 2; }));
  QTest::mouseClick(s->addButton(), Qt::LeftButton);
  press(openDialog<AppBottomSheet>(QStringLiteral("InventoryAddSheet")), QStringLiteral("Add Item"));
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<AddItemScreen*>(nav->top()) != nullptr; }));
  nav->pop();
  QTest::mouseClick(s->addButton(), Qt::LeftButton);
  press(openDialog<AppBottomSheet>(QStringLiteral("InventoryAddSheet")), QStringLiteral("Bulk Edit"));
  QCoreApplication::processEvents();
  // "Bulk Edit" closes the sheet and leads nowhere else, so the inventory screen must still be on
  // top.
  EXPECT_EQ(nav->top(), s);
  EXPECT_FALSE(AppBottomSheet::current(nav.get()));
}

TEST_F(InventoryCategoriesTest, AddingANameThatExistsClosesWithTheBlueNote) {
  struct Case {
    const char* what;
    ScriptedResponse answer;
    QString typed;
    QString message;
    // Decides where the message appears too: on the screen when the dialog has closed, inside the
    // dialog when it stays open.
    bool closes;
  };
  // The answer's text and the list decide together. A 400 saying the category exists closes the
  // dialog, and " cakes " is reported as "Cakes". Another refusal keeps it open, unless the name
  // is already on the list: then "Cakes" is said to be there but not to have been created. A 201
  // is the one answer reported as a creation.
  const QList<Case> cases = {
      {"exists", ScriptedResponse::json(400, QJsonObject{{"error", "Category Already Exists"}}), " cakes ",
       "Category \"Cakes\" already exists.", true},
      {"refused", ScriptedResponse::json(400, QJsonObject{{"error", "Name too long"}}), "Pies", "Name too long", false},
      // A failed answer for a name the list already holds is no creation.
      {"failed but listed", ScriptedResponse::json(422, QJsonObject{{"error", "Name not allowed"}}), "Cakes",
       "Category \"Cakes\" is on the list.", true},
      {"created", ScriptedResponse::json(201, QJsonObject{{"id", 9}}), "Cakes", "Category \"Cakes\" created successfully!",
       true},
  };
  InventoryManagementScreen* s = open(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    backend.on("POST", "/api/categories", k.answer);
    QTest::mouseClick(s->addButton(), Qt::LeftButton);
    press(openDialog<AppBottomSheet>(QStringLiteral("InventoryAddSheet")), QStringLiteral("Add Category"));
    auto* dialog = openDialog<AddCategoryDialog>();
    ASSERT_TRUE(dialog);
    // Empty with a "0" hint: a written "0" would take the digits typed after it.
    EXPECT_EQ(dialog->advanceEdit()->text(), QString());
    EXPECT_EQ(dialog->advanceEdit()->placeholderText(), QStringLiteral("0"));
    type(dialog->nameEdit(), k.typed);
    // One screen and one back end serve all four rounds, so the count of 1 below needs a fresh
    // record.
    backend.clearRequests();
    // The dialog may be deleted when it closes; the guarded pointer lets the wait accept that as
    // well as a hidden one.
    QPointer<AddCategoryDialog> alive(dialog);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    if (k.closes) {
      ASSERT_TRUE(test::waitUntil([&] { return !alive || !alive->isVisible(); }));
      EXPECT_EQ(snack(), k.message);
      // Left empty, the advance is sent as none, not refused.
      const auto sent = backend.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/categories"));
      ASSERT_EQ(sent.size(), 1);
      // The -1 is returned when the key is missing or no number, so a result of 0 proves that a
      // real 0 was sent.
      EXPECT_EQ(sent.first().json().toObject().value(QStringLiteral("advance_payment")).toDouble(-1), 0);
    } else {
      ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(dialog) && SnackBar::current(dialog)->text() == k.message; }));
      EXPECT_TRUE(dialog->isVisible());
      // Closed by hand, so that the next round's openDialog() can't find this dialog again.
      dialog->reject();
    }
    QCoreApplication::processEvents();
  }
}

class InventoryModifiersTest : public InventoryScreenTest {};

TEST_F(InventoryModifiersTest, ModifiersAreAddedWithTheirCategoryAndDeletedAtOnce) {
  // No category has the id 42, so the row has to fall back to "Unknown" instead of a name. Set
  // before open(), which is when the screen asks for the modifiers.
  modifiers = QJsonArray{QJsonObject{{"id", 7}, {"name", "Candles"}, {"price", 5}, {"category_id", 42}}};
  InventoryManagementScreen* s = open(2, Category{1, QStringLiteral("Cakes"), 0, std::nullopt});
  EXPECT_EQ(s->tabs()->currentIndex(), 2);
  EXPECT_EQ(s->modifierCategory()->currentText(), QStringLiteral("Cakes"));
  ASSERT_TRUE(test::waitUntil([&] { return s->modifierRows().size() == 1; }));
  EXPECT_EQ(label(s->modifierRows().at(0), "ModifierCategoryName")->text(), QStringLiteral("Category: Unknown"));

  // The name is still empty, so the add is refused; the typed price has to survive that.
  type(s->modifierPrice(), QStringLiteral("9"));
  QTest::mouseClick(s->modifierAdd(), Qt::LeftButton);
  EXPECT_EQ(snack(), QStringLiteral("Please enter name, price, and select category."));
  EXPECT_EQ(s->modifierPrice()->text(), QStringLiteral("9"));

  s->modifierCategory()->setCurrentIndex(1);
  // QComboBox emits activated() for a choice made by a person and not for setCurrentIndex(), so
  // the signal is sent by hand to make the screen take the choice in.
  emit s->modifierCategory()->activated(1);
  type(s->modifierName(), QStringLiteral(" Extra cheese "));
  // An emptied price does not stop the add: it counts as 0, as the row's price text shows further
  // down.
  s->modifierPrice()->clear();
  QTest::mouseClick(s->modifierAdd(), Qt::LeftButton);
  EXPECT_TRUE(s->modifierName()->text().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return s->modifierRows().size() == 2; }));
  QWidget* cheese = nullptr;
  // Found by name, as the place of the new row is not taken for granted. The spaces typed around
  // "Extra cheese" are gone by then.
  for (QWidget* r : s->modifierRows())
    if (label(r, "ModifierName")->text() == QStringLiteral("Extra cheese")) cheese = r;
  ASSERT_TRUE(cheese);
  EXPECT_EQ(label(cheese, "ModifierCategoryName")->text(), QStringLiteral("Category: Sweets"));
  EXPECT_EQ(label(cheese, "ModifierPriceText")->text(), activeCurrencySymbol + "0");
  test::saveShot(*nav, QStringLiteral("products-inventory-modifiers"));

  QTest::mouseClick(cheese->findChild<QToolButton*>(QStringLiteral("ModifierDelete")), Qt::LeftButton);
  // The row goes without a question being asked, unlike a category, whose delete button opens a
  // dialog first.
  ASSERT_TRUE(test::waitUntil([&] { return s->modifierRows().size() == 1; }));
}

TEST_F(InventoryModifiersTest, AFailedCategoryListIsSaidOnBothTabs) {
  backend.on("GET", "/api/categories", ScriptedResponse::dropped());
  modifiers = QJsonArray{QJsonObject{{"id", 7}, {"name", "Candles"}, {"price", 5}, {"category_id", 1}}};
  // A new container starts with no categories, so its first read meets the dropped connection; the
  // old one could still hold a list.
  container = std::make_unique<ProviderContainer>();
  ASSERT_TRUE(test::waitUntil([&] { return c().read(categoriesProvider).state().hasError(); }));
  // Pushed directly, because open() waits for the catalogue to load and the categories can't load
  // here.
  auto* s = pushed<InventoryManagementScreen>([this](Navigator& n) { return new InventoryManagementScreen(c(), n, 2); });
  ASSERT_TRUE(test::waitUntil([&] { return s->modifierRows().size() == 1; }));
  EXPECT_TRUE(s->modifierCategoryState()->text().startsWith(QStringLiteral("Error: ")));
  // The error text takes the place of the box, so no category can be picked from a list that was
  // not read.
  EXPECT_FALSE(s->modifierCategory()->isVisible());
  // Category 1 exists in the shop, but without the list its name can't be looked up, so the row
  // reads the same as for an unknown id.
  EXPECT_EQ(label(s->modifierRows().at(0), "ModifierCategoryName")->text(), QStringLiteral("Category: Unknown"));
  s->tabs()->setCurrentIndex(1);
  EXPECT_TRUE(s->categoryState()->isVisible());
  EXPECT_TRUE(s->categoryState()->text().startsWith(QStringLiteral("Error: ")));
  // The failure is told by the message alone, with no rows beside it that could pass for the
  // shop's list.
  EXPECT_TRUE(s->categoryRows().isEmpty());
}

TEST_F(InventoryModifiersTest, FromTheDrawerNoCategoryIsChosen) {
  InventoryManagementScreen* s = open(2);
  // -1 is QComboBox's index for "no entry". The first category must not be preselected, or a
  // modifier could be added to it by oversight.
  EXPECT_EQ(s->modifierCategory()->currentIndex(), -1);
  EXPECT_FALSE(s->selectedCategory());
}

}  // namespace
}  // namespace tallimor
