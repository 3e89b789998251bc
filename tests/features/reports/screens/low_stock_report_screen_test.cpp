/*
 * Drives the low stock report screen with scripted answers in place of the shop's server and
 * checks both what it shows and what it sends. The fixture scripts products and raw materials,
 * opens the screen over an empty root and waits until both providers hold their data. The tests
 * then switch tabs, type into cells and compare the widgets with the provider's state, the local
 * database and the recorded posts. Edits travel from a cell to the provider and the database, then
 * to the backend, so several checks must wait for a post.
 */
#include "features/reports/screens/low_stock_report_screen.h"

#include "core/database/database_helper.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/products/providers/products_provider.h"
#include "features/reports/providers/raw_materials_provider.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// With tracked false a stock of 0 doesn't count as out, which is why Jam, at 0, is listed beside
// Bread, at 12.
QJsonObject product(int id, const QString& name, double price, int stock, bool tracked = true) {
  return {{"id", id}, {"name", name}, {"price", price}, {"stock_available", stock}, {"auto_update_stock", tracked}};
}

// Four products whose stock is kept (0, -3, 1 and 12), Jam whose stock is not
// kept, and two raw materials, Sugar in an unknown unit and Salt "Not Now".
class LowStockReportTest : public test::ScreenTest {
 protected:
  // The answers are scripted before the screen is pushed, so that its first reads already find
  // them.
  void SetUp() override {
    ScreenTest::SetUp();
    backend.on("GET", "/api/products",
               ScriptedResponse::json(QJsonArray{product(1, "Bun", 20, 0), product(2, "Cake", 400, -3),
                                                 product(3, "Tea", 15, 1), product(4, "Bread", 45, 12),
                                                 product(5, "Jam", 30, 0, false)}));
    backend.on("GET", "/api/raw_materials",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", 1}, {"name", "Sugar"}, {"unit", "sack"}, {"status", "Need"}},
                   QJsonObject{{"id", 2}, {"name", "Salt"}, {"unit", "kg"}, {"status", "Not Now"}, {"quantity_required", 2}}}));
    backend.on("POST", "/api/raw_materials", ScriptedResponse::json(QJsonObject{}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    nav->push([this](Navigator& n) -> QWidget* { return new LowStockReportScreen(*ref, n); });
    screen = top<LowStockReportScreen>();
    // A failed ASSERT in SetUp skips the test body, so no test runs on a half-loaded screen. The
    // size is checked as well because having data does not by itself mean both rows are in.
    ASSERT_TRUE(test::waitUntil([&] {
      return ref->read(productsProvider).state().hasData() && ref->read(rawMaterialsProvider).state().hasData() &&
             ref->read(rawMaterialsProvider).state().value().size() == 2;
    }, 8000));
    QApplication::processEvents();
  }
  // Looks in the provider's present state on each call, so a check made after an edit sees the new
  // values.
  const RawMaterial* material(qint64 id) {
    for (const RawMaterial& m : ref->read(rawMaterialsProvider).state().value())
      if (m.id == id) return &m;
    return nullptr;
  }
  LowStockReportScreen* screen = nullptr;
};

TEST_F(LowStockReportTest, ProductTabsSplitByStockAndShareTheSearch) {
  // Both 0 and -3 count as out of stock; 1 is already on the other tab.
  ASSERT_TRUE(test::waitUntil([&] { return screen->shownNames() == QStringList({"Bun", "Cake"}); }));
  EXPECT_TRUE(screen->findChild<QLabel*>("stockCount")->styleSheet().contains("#D32F2F"));
  EXPECT_FALSE(screen->addButton()->isVisible());
  screen->selectTab(1);
  // Jam's stock is not kept: it never runs out.
  EXPECT_EQ(screen->shownNames(), (QStringList{"Tea", "Bread", "Jam"}));
  EXPECT_TRUE(screen->findChild<QLabel*>("stockCount")->styleSheet().contains("#388E3C"));

  // The search ignores case: "BR" finds Bread. The text stays when the tab changes, and neither
  // Bun and Cake nor Sugar and Salt contain it, so the other two tabs come up empty.
  QTest::keyClicks(screen->searchField(), "BR");
  EXPECT_EQ(screen->shownNames(), QStringList{"Bread"});
  screen->selectTab(0);
  EXPECT_TRUE(screen->shownNames().isEmpty());
  screen->selectTab(2);
  EXPECT_TRUE(screen->shownNames().isEmpty());
  EXPECT_NE(screen->findChild<QPushButton*>("seedButton"), nullptr) << "a search matching nothing shows the empty view";
  screen->searchField()->clear();
  EXPECT_EQ(screen->shownNames(), (QStringList{"Sugar", "Salt"}));
  EXPECT_TRUE(screen->addButton()->isVisible());
}

TEST_F(LowStockReportTest, RawMaterialCellsWriteThroughAndKeepTheirOwnValues) {
  // A slow post: the keystrokes typed meanwhile fold into one more post and
  // finish before the first; the list must still end on the last text typed.
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  slow.delayMs = 300;
  backend.on("POST", "/api/raw_materials", slow);
  screen->selectTab(2);
  shot("stock_report_raw_materials");
  auto* unit = screen->findChild<QComboBox*>("unit_1");
  ASSERT_NE(unit, nullptr);
  // The box shows kg while the row still holds sack. An edit of another cell must therefore not
  // write the box's text back into the row.
  EXPECT_EQ(unit->currentText(), "kg");
  EXPECT_EQ(material(1)->unit, "sack") << "an unknown unit stays until another is chosen";
  EXPECT_EQ(screen->findChild<QComboBox*>("status_2")->currentText(), "Not Now");
  EXPECT_EQ(LowStockReportScreen::statusColor("Not Now"), QColor(0x61, 0x61, 0x61));

  auto* name = screen->findChild<QLineEdit*>("name_1");
  name->setFocus();
  // Puts the cursor after "Sugar" with nothing selected, so the typing appends instead of
  // replacing.
  name->end(false);
  QTest::keyClicks(name, " cubes");
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/raw_materials").size() >= 2; }));
  // Longer than the 300 ms delay, so the answer to the second post has also landed before the name
  // is checked.
  QTest::qWait(400);
  EXPECT_EQ(material(1)->name, "Sugar cubes");
  // "Sugar" is 5 characters and " cubes" 6, so the cursor belongs at 11. The field is looked up
  // again so that the one now in the table is checked, even if the rows were rebuilt.
  EXPECT_EQ(screen->findChild<QLineEdit*>("name_1")->cursorPosition(), 11);
  auto* qty = screen->findChild<QLineEdit*>("qty_1");
  qty->setFocus();
  QTest::keyClicks(qty, "2.5");
  EXPECT_EQ(material(1)->quantityRequired, 2.5);
  EXPECT_EQ(material(1)->name, "Sugar cubes");
  // "2.5x" is not a number, so the quantity drops to 0 instead of keeping the last good value.
  QTest::keyClicks(qty, "x");
  EXPECT_EQ(material(1)->quantityRequired, 0);
  EXPECT_EQ(test::runTask(DatabaseHelper::instance().getRawMaterials()).first().value("name").toString(), "Sugar cubes");
  // Posts of the table while one runs fold into one more; the last carries every edit.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto posts = backend.requestsTo("POST", "/api/raw_materials");
    return !posts.isEmpty() && posts.last().body.contains("Sugar cubes");
  }));

  // A blank row under a search its empty name does not match stays hidden until the search is cleared.
  screen->searchField()->setText("salt");
  ASSERT_TRUE(screen->addButton()->isVisible());
  screen->addButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(rawMaterialsProvider).state().value().size() == 3; }));
  QApplication::processEvents();
  EXPECT_EQ(screen->shownNames(), QStringList{"Salt"});
  screen->searchField()->clear();
  EXPECT_EQ(screen->shownNames(), (QStringList{"Sugar cubes", "Salt", ""}));

  screen->findChild<QToolButton*>("delete_2")->click();
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(rawMaterialsProvider).state().value().size() == 2; }));
}

// Sugar and Salt were stored at an earlier opening; now the shop's list cannot
// be read. The table says so, an edit made meanwhile waits on this till, and
// once the list can be read only that edit goes, over the shop's list as it
// then is: another till's urgent Salt and its Pepper stand.
TEST_F(LowStockReportTest, AnEditMadeWhileTheShopsListIsUnreadWaitsAndGoesOnlyWithItsFieldOverIt) {
  backend.on("GET", "/api/raw_materials", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  // The old screen was built on this container, so the root is replaced first. Resetting before
  // make_unique also keeps the two containers from being alive together, which a plain assignment
  // would not.
  ref.reset();
  ref = std::make_unique<ProviderContainer>();
  nav->push([this](Navigator& n) -> QWidget* { return new LowStockReportScreen(*ref, n); });
  screen = top<LowStockReportScreen>();
  screen->selectTab(2);
  ASSERT_TRUE(test::waitUntil([&] { return screen->shownNames() == QStringList({"Sugar", "Salt"}); }));
  auto* unread = screen->findChild<QLabel*>("rawMaterialsUnread");
  EXPECT_TRUE(unread && unread->isVisible() && unread->text().contains("could not be read"))
      << (unread ? unread->text().toStdString() : "no notice");
  // From here on only posts caused by the edit are counted.
  backend.clearRequests();

  auto* name = screen->findChild<QLineEdit*>("name_1");
  name->setFocus();
  name->end(false);
  QTest::keyClicks(name, " cubes");
  // The condition is never true, so this waits the full 500 ms, giving an unwanted post time to
  // show up.
  test::waitUntil([] { return false; }, 500);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/raw_materials").isEmpty())
      << backend.requestsTo("POST", "/api/raw_materials").value(0).body.toStdString();
  EXPECT_EQ(test::runTask(DatabaseHelper::instance().getRawMaterials()).first().value("name").toString(), "Sugar cubes");

  backend.on("GET", "/api/raw_materials",
             ScriptedResponse::json(QJsonArray{
                 QJsonObject{{"id", 1}, {"name", "Sugar"}, {"unit", "sack"}, {"status", "Need"}},
                 QJsonObject{{"id", 2}, {"name", "Salt"}, {"unit", "kg"}, {"status", "Emergency"}, {"quantity_required", 2}},
                 QJsonObject{{"id", 3}, {"name", "Pepper"}, {"unit", "g"}, {"status", "Need"}}}));
  // The post that follows must carry Pepper, which only the new answer contains, so the list has
  // to be read before the edit is sent.
  QTest::mouseClick(screen->findChild<QToolButton*>("saved_1"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/raw_materials").isEmpty(); }));
  // Leaves time for a second post, which would break the count of one below.
  test::waitUntil([] { return false; }, 300);
  const auto posts = backend.requestsTo("POST", "/api/raw_materials");
  ASSERT_EQ(posts.size(), 1);
  QStringList sent;
  for (const QJsonValue& v : posts.first().json().toArray())
    sent << v["name"].toString() + "/" + v["unit"].toString() + "/" + v["status"].toString();
  // Only Sugar's name differs from the shop's list: its unit is still sack, and Salt is Emergency,
  // not the locally stored "Not Now".
  EXPECT_EQ(sent, (QStringList{"Sugar cubes/sack/Need", "Salt/kg/Emergency", "Pepper/g/Need"}));
  // Looked up afresh, since the label may be either hidden or gone; both pass.
  unread = screen->findChild<QLabel*>("rawMaterialsUnread");
  EXPECT_TRUE(!unread || !unread->isVisible()) << "read again, the notice goes";
}

}  // namespace
}  // namespace tallimor
