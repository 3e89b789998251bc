// The table picker over a real table store.
#include "features/counter/widgets/table_selection_sheet.h"

#include "core/widgets/app_button.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/table_management/providers/table_provider.h"
#include "support/screen_rules.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace tallimor {
namespace {

class TableSelectionSheetTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void storeLayout(const QList<SpaceModel>& spaces, const QList<TableModel>& tables) {
    QStringList s, t;
    for (const auto& x : spaces) s << x.toJson();
    for (const auto& x : tables) t << x.toJson();
    prefs().setStringList(TableManagementNotifier::kSpacesKey, s);
    prefs().setStringList(TableManagementNotifier::kTablesKey, t);
  }
  TableSelectionSheet* open() {
    auto* sheet = new TableSelectionSheet(nav->top(), *ref);
    sheet->present();
    return sheet;
  }
  static QStringList texts(QWidget* w, const char* name) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
};

TEST_F(TableSelectionSheetTest, LoadingThenSpacesWithTheirTables) {
  storeLayout({{"s1", "DEFAULT", "D", false}, {"s2", "Roof", "R", false}, {"s3", "Empty", "E", false}},
              {{"a", "T-1", "4", "Square", "s1", ""}, {"b", "T-2", "4", "Square", "s2", ""},
               {"c", "T-3", "4", "Square", "gone", ""}});
  TableSelectionSheet* sheet = open();
  EXPECT_TRUE(sheet->findChild<QProgressBar*>());  // the store has not loaded yet
  test::KeptPlaces places(sheet);
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(tableManagementProvider).loadFinished(); }));
  EXPECT_FALSE(sheet->findChild<QProgressBar*>());
  places.look(QStringLiteral("the tables in"));
  EXPECT_EQ(places.moved(), QStringList());
  EXPECT_EQ(texts(sheet, "tableSheetSection"), (QStringList{"General Space", "Roof"}));

  QStringList names;
  for (auto* tile : sheet->findChildren<QToolButton*>("tableTile")) names << tile->property("fullName").toString();
  EXPECT_EQ(names, (QStringList{"T-1", "Roof T-2"}));  // the table of a missing space is not offered
  QApplication::processEvents();
  test::saveShot(*sheet, "pos-table_sheet-tables");  // the sheet is a window of its own

  auto answer = sheet->result();
  QTest::mouseClick(sheet->findChildren<QToolButton*>("tableTile").value(1), Qt::LeftButton);
  EXPECT_EQ(test::runTask(std::move(answer)).toString(), "Roof T-2");
}

// No tables to pick: a floor without tables offers to add them; tables kept
// on the till that cannot be read (and none from the back end) say so, and
// never that none were added. Either way the button leads to Table
// Management.
class NoTablesSheetTest : public TableSelectionSheetTest {
 protected:
  void expectSheetSays(const QString& title, const QString& button) {
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(tableManagementProvider).loadFinished(); }));
    TableSelectionSheet* sheet = open();
    QStringList shown;
    for (auto* l : sheet->findChildren<QLabel*>()) shown << l->text();
    EXPECT_TRUE(shown.contains(title)) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.contains("No Tables Available"), title == "No Tables Available") << shown.join(" | ").toStdString();
    auto answer = sheet->result();
    for (auto* b : sheet->findChildren<AppButton*>())
      if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(test::runTask(std::move(answer)).toString(), TableSelectionSheet::kAddTable);
  }
};

TEST_F(NoTablesSheetTest, AFloorWithoutTablesOffersToAddThem) {
  backend.on("GET", "/api/table_management",
             test::ScriptedResponse::json(QJsonObject{
                 {"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}}, {"tables", QJsonArray{}}}));
  expectSheetSays("No Tables Available", "+ Add Table");
}

TEST_F(NoTablesSheetTest, UnreadableStoredTablesSayTheyCouldNotBeRead) {
  backend.on("GET", "/api/table_management", test::ScriptedResponse::json(500, QJsonObject{}));
  prefs().setStringList(TableManagementNotifier::kTablesKey, {R"({"size":4})", "not json"});
  expectSheetSays("The Tables Could Not Be Read", "Table Management");
}

}  // namespace
}  // namespace tallimor
