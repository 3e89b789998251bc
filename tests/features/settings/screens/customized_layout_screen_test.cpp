/*
 * Clicks through the layout screen and checks that the stored preset, the cards, the custom chip,
 * the switch rows and the snack text agree after each step. The screen is opened as the
 * navigator's root, and results are read back from its widgets and the layout provider. The raw
 * material check goes on to the database, where the work behind a click has to be waited for.
 */
#include "core/database/database_helper.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/widgets/switch_tile.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "features/settings/screens/customized_layout_screen.h"

#include <QLabel>
#include <QPushButton>

namespace tallimor {
namespace {

class CustomizedLayoutScreenTest : public test::ScreenTest {
 protected:
  // The shown title: the translation table renames some labels even in English.
  QString tr(const char* label) { return ref->read(languageProvider).tr(QString::fromUtf8(label)); }
  CustomizedLayoutScreen* open() {
    nav->setRoot([this](Navigator& n) -> QWidget* { return new CustomizedLayoutScreen(*ref, n); });
    return top<CustomizedLayoutScreen>();
  }
  // Titles come in the order of the switches, so comparing the list checks the order of the rows
  // too.
  static QStringList onRows(CustomizedLayoutScreen* s) {
    QStringList on;
    for (SwitchTile* t : s->moduleSwitches())
      if (t->isChecked()) on << t->title();
    return on;
  }
  static int storedRawMaterials() { return test::runTask(DatabaseHelper::instance().getRawMaterials()).size(); }
  QString preset() { return ref->read(layoutSettingsProvider).state().presetMode; }
};

TEST_F(CustomizedLayoutScreenTest, PresetsCardsAndTheCustomChip) {
  auto* s = open();
  EXPECT_EQ(s->moduleSwitches().size(), 12);
  QTest::mouseClick(s->b2bCard(), Qt::LeftButton);
  EXPECT_EQ(preset(), "B2B");
  EXPECT_TRUE(s->b2bCard()->property("selected").toBool());
  EXPECT_FALSE(s->b2cCard()->property("selected").toBool());
  EXPECT_TRUE(s->customChip()->isHidden());
  EXPECT_EQ(onRows(s), (QStringList{"Daily Task Manager", "Expense Bills"}));
  EXPECT_EQ(snackText(), "B2B Layout activated with prebuilt raw materials!");
  shot("settings-layout-b2b");

  // One switch changed by hand ends the preset: both cards lose their mark, while the two rows B2B
  // left on stay on.
  QTest::mouseClick(s->moduleSwitch(tr("Table Management")), Qt::LeftButton);
  EXPECT_EQ(preset(), "Custom");
  EXPECT_FALSE(s->b2bCard()->property("selected").toBool());
  EXPECT_FALSE(s->b2cCard()->property("selected").toBool());
  EXPECT_TRUE(s->customChip()->isVisible());
  // section(' ', 1) drops what stands before the first space, so the chip's leading mark is not
  // compared.
  EXPECT_EQ(s->customChip()->text().section(' ', 1), "Custom Layout (Personalized tweaks active)");
  EXPECT_EQ(onRows(s), (QStringList{tr("Table Management"), "Daily Task Manager", "Expense Bills"}));
  shot("settings-layout-custom");

  QTest::mouseClick(s->b2cCard(), Qt::LeftButton);
  EXPECT_EQ(preset(), "B2C");
  EXPECT_TRUE(s->b2cCard()->property("selected").toBool());
  EXPECT_TRUE(s->customChip()->isHidden());
  EXPECT_EQ(onRows(s).size(), 12);
  EXPECT_EQ(snackText(), "B2C Layout activated successfully!");
}

TEST_F(CustomizedLayoutScreenTest, WholesaleTwiceAddsTheStarterMaterialsOnce) {
  auto* s = open();
  QTest::mouseClick(s->b2bCard(), Qt::LeftButton);
  // The second click does not wait for the first to finish seeding, so a repeated seed would show
  // as more than six rows.
  QTest::mouseClick(s->b2bCard(), Qt::LeftButton);
  RawMaterialsNotifier& materials = ref->read(rawMaterialsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return materials.state().hasData() && storedRawMaterials() == 6; }));
  // Nothing more arrives once the loads and seeds have settled.
  test::runTask(materials.loadRawMaterials());
  // Seeds once more by a direct call, now with all six rows surely stored.
  test::runTask(materials.seedPrebuiltB2BItems());
  EXPECT_EQ(storedRawMaterials(), 6);
  EXPECT_EQ(materials.state().value().size(), 6);
}

}  // namespace
}  // namespace tallimor
