// The table bar over a real table store and real held bills.
#include "features/counter/widgets/table_selection_bar.h"

#include "core/platform/clock.h"
#include "core/widgets/count_badge.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/table_management/providers/table_provider.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

class TableSelectionBarTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    Clock::setInstance(clock);
    prefs().setStringList(TableManagementNotifier::kSpacesKey, {SpaceModel{"s1", "Main Space", "M", false}.toJson()});
    QStringList tables;
    for (const auto& t : {TableModel{"a", "Table-01", "4", "Square", "s1", ""},
                          TableModel{"b", "Table-02", "4", "Square", "s1", ""},
                          TableModel{"c", "Table-1", "4", "Square", "gone", ""},
                          TableModel{"d", "Table-10", "4", "Square", "gone", ""}}) {
      tables << t.toJson();
    }
    prefs().setStringList(TableManagementNotifier::kTablesKey, tables);
    auto& store = ref->read(tableManagementProvider);
    ASSERT_TRUE(test::waitUntil([&] { return store.loadFinished(); }));
    nav->setRoot([this](Navigator&) -> QWidget* {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      bar = new TableSelectionBar(*ref, page);
      column->addWidget(bar);
      column->addStretch();
      return page;
    });
  }
  void TearDown() override {
    Clock::setInstance(nullptr);
    ScreenTest::TearDown();
  }
  QStringList chipTexts() const {
    QStringList out;
    for (auto* c : bar->chips()) out << c->text().mid(2);
    return out;
  }
  QToolButton* chip(const QString& shortName) const {
    for (auto* c : bar->chips()) {
      if (c->text().mid(2) == shortName) return c;
    }
    return nullptr;
  }

  int badgeCount(const QString& shortName) const {
    auto* badge = chip(shortName)->findChild<CountBadge*>();
    return badge && !badge->isHidden() ? badge->count() : 0;
  }

  std::shared_ptr<FixedClock> clock;
  TableSelectionBar* bar = nullptr;
};

TEST_F(TableSelectionBarTest, ChipsShowShortNamesAndServeTheFullName) {
  EXPECT_EQ(chipTexts(), (QStringList{"Table-01", "Table-02", "Table-1", "Table-10"}));
  QTest::mouseClick(chip("Table-01"), Qt::LeftButton);
  EXPECT_EQ(ref->read(activeTableProvider).state(), "Main Space Table-01");
  EXPECT_TRUE(chip("Table-01")->property("active").toBool());
  QTest::mouseClick(chip("Table-01"), Qt::LeftButton);
  EXPECT_EQ(ref->read(activeTableProvider).state(), std::nullopt);

  // A table whose space is gone still has its chip, under its bare name.
  QTest::mouseClick(chip("Table-1"), Qt::LeftButton);
  EXPECT_EQ(ref->read(activeTableProvider).state(), "Table-1");
  EXPECT_FALSE(chip("Table-10")->property("active").toBool());
}

TEST_F(TableSelectionBarTest, TablesWithBillsLeadOldestFirstAndCountThem) {
  auto& holds = ref->read(holdOrderProvider);
  CartItem tea;
  tea.id = tea.name = "Tea";
  holds.holdCart({tea}, "Table-10", "", 10);
  clock->advanceSecs(30);
  holds.holdCart({tea}, "Main Space Table-02", "", 10);
  clock->advanceSecs(30);
  holds.holdCart({tea}, "Main Space Table-02 • Ann", "", 10);

  EXPECT_EQ(chipTexts(), (QStringList{"Table-10", "Table-02", "Table-01", "Table-1"}));
  EXPECT_EQ(badgeCount("Table-02"), 2);
  EXPECT_EQ(badgeCount("Table-10"), 0);
  // Table-1's name is only a prefix of Table-10's: it has no bills.
  EXPECT_EQ(badgeCount("Table-1"), 0);
  // Chips take the colours of their first bill's card; a table without bills is grey.
  EXPECT_EQ(chip("Table-10")->property("tone").toString(), "orange");
  EXPECT_EQ(chip("Table-02")->property("tone").toString(), "green");
  EXPECT_EQ(chip("Table-1")->property("tone").toString(), "grey");
  shot("pos-table_bar-with_bills");

  // The chips are kept across refreshes: the bill of Table-10 leaving moves
  // its chip back and greys it, and the badge of Table-02 goes with one bill.
  QToolButton* table10 = chip("Table-10");
  holds.removeHold(holds.state().first().id);
  holds.removeHold(holds.state().first().id);
  EXPECT_EQ(chipTexts(), (QStringList{"Table-02", "Table-01", "Table-1", "Table-10"}));
  EXPECT_EQ(chip("Table-10"), table10);
  EXPECT_EQ(table10->property("tone").toString(), "grey");
  EXPECT_EQ(badgeCount("Table-02"), 0);
  EXPECT_EQ(chip("Table-02")->property("tone").toString(), "orange");
}

}  // namespace
}  // namespace tallimor
