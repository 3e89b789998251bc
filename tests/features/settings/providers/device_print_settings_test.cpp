/*
 * Checks the print settings kept for this device: their defaults, their reading from single
 * preference keys and their saving. A notifier reads the store when it is built, so the tests
 * write keys first or build a second notifier to stand for a restart. Updates name just the fields
 * to change and are merged into the current state.
 */
#include "features/settings/providers/device_print_settings_provider.h"

#include "support/app_test.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

class DevicePrintSettings : public test::AppTest {};

TEST_F(DevicePrintSettings, FreshInstallationPrintsWideAndNotByItself) {
  DevicePrintSettingsNotifier n;
  EXPECT_EQ(n.state(), DevicePrintSettingsModel::defaultSettings());
  EXPECT_EQ(n.state().receiptCharsPerLine(), 48);
  EXPECT_FALSE(n.state().autoPrintOnSale);
}

TEST_F(DevicePrintSettings, StoredValuesAreReadBackEachOnItsOwn) {
  prefs().setString("device_paperWidth", "76.2mm");
  prefs().setString("web_paperWidth", "");
  prefs().setBool("device_autoPrintOnSale", true);
  // A value of the wrong type loses only its own key.
  prefs().setMany({{"device_lineSpacing", 4}, {"web_showGstSummary", "yes"}});
  DevicePrintSettingsNotifier n;
  const DevicePrintSettingsModel& s = n.state();
  EXPECT_EQ(s.paperWidth, "76.2mm");
  // 76.2mm gives 32 characters a line, against 48 for the default 80mm.
  EXPECT_EQ(s.receiptCharsPerLine(), 32);
  EXPECT_EQ(s.webPaperWidth, "");  // the web path then takes the device width
  EXPECT_TRUE(s.autoPrintOnSale);
  EXPECT_EQ(s.lineSpacing, "2mm");
  EXPECT_TRUE(s.webShowGstSummary);
}

TEST_F(DevicePrintSettings, UpdatesSurviveARestart) {
  {
    DevicePrintSettingsNotifier n;
    EXPECT_FALSE(test::runTask(n.updateSettings({.paperWidth = "58mm"})).has_value());
    // The empty web width is a value to store, not a field left out.
    EXPECT_FALSE(test::runTask(n.updateSettings({.autoPrintOnSale = true, .webPaperWidth = ""})).has_value());
    EXPECT_FALSE(test::runTask(n.updateSettings({.latinLetters = true})).has_value());
    EXPECT_EQ(n.state().paperWidth, "58mm");  // the first change was kept by the second
  }
  DevicePrintSettingsNotifier again;
  DevicePrintSettingsModel expected;
  expected.paperWidth = "58mm";
  expected.autoPrintOnSale = true;
  expected.webPaperWidth = "";
  expected.latinLetters = true;
  EXPECT_EQ(again.state(), expected);
  // The updates named four fields, yet all these keys exist: saving writes the untouched settings
  // as well.
  for (const char* key : {"device_paperWidth", "device_printContent", "device_printMode", "device_autoPrintOnSale",
                          "device_lineSpacing", "device_fontSize", "web_paperWidth", "web_leftMargin",
                          "web_rightMargin", "web_fontSize", "web_showPreviewModal", "web_showGstSummary",
                          "device_printLatinLetters", "device_printOnlineOrders"})
    EXPECT_TRUE(prefs().contains(key)) << key;
}

TEST_F(DevicePrintSettings, AFailedWriteKeepsTheSettingsInForce) {
  DevicePrintSettingsNotifier n;
  // Swapped after the notifier has loaded, so reading works and just the write is refused.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(dataPath("prefs.json")));
  const auto error = test::runTask(n.updateSettings({.paperWidth = "58mm"}));
  EXPECT_TRUE(error.has_value());
  // The state still holds the default width, because a change counts once the store has taken it.
  EXPECT_EQ(n.state().paperWidth, "80mm");
}

}  // namespace
}  // namespace tallimor
