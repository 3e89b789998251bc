/*
 * Checks the layout switches of the till, which a preset sets as a group and which can then be
 * changed one by one. LayoutSettingsNotifier takes its state from the layout_ preference keys when
 * it is built; setPreset and updateToggle publish a new model and store it. The tests compare the
 * twelve switches as one string of digits. The last test shows what remains when the store cannot
 * be written.
 */
#include "core/providers/layout_settings_provider.h"

#include "support/app_test.h"
#include "support/log_capture.h"

namespace tallimor {
namespace {

class LayoutSettingsTest : public test::AppTest {
 protected:
  // The twelve switches as a string of 0 and 1, in their fixed order.
  static QString bits(const LayoutSettingsModel& m) {
    QString out;
    // The position of a digit is the position in switchValues, so a change of that order changes
    // the expected strings in these tests.
    for (const auto& [key, on] : LayoutSettingsNotifier::switchValues(m)) out += on ? QLatin1Char('1') : QLatin1Char('0');
    return out;
  }
  // A store whose writes fail: its folder cannot be made.
  void useUnwritableStore() {
    writeBytes(dataPath(QStringLiteral("blocker")), "a file where a folder should be");
    PreferencesStore::setInstance(PreferencesStore::open(dataPath(QStringLiteral("blocker/prefs.json"))));
  }
};

TEST_F(LayoutSettingsTest, StoredKeysAndPresetDefaults) {
  struct Case {
    const char* what;
    QJsonObject stored;
    const char* preset;
    const char* bits;
  };
  const QString k = QStringLiteral("layout_preset_mode");
  // Where two switches are stored, B2B starts as 000000000011. enableTables, the first digit,
  // becomes 1 and enableExpenses, the eleventh, becomes 0, which gives 100000000001.
  const Case cases[] = {
      {"fresh installation", {}, "B2C", "111111111111"},
      {"B2B without switch keys", {{k, "B2B"}}, "B2B", "000000000011"},
      {"Custom without switch keys", {{k, "Custom"}}, "Custom", "111111111111"},
      {"unknown preset name stays", {{k, "Retail+"}}, "Retail+", "111111111111"},
      {"b2b is not B2B", {{k, "b2b"}}, "b2b", "111111111111"},
      {"a stored switch wins over the preset", {{k, "B2B"}, {"layout_enableTables", true}, {"layout_enableExpenses", false}},
       "B2B", "100000000001"},
      {"wrong-typed values take the defaults", {{k, 12}, {"layout_enableOffers", "no"}, {"layout_enableLoyalty", 0}},
       "B2C", "111111111111"},
  };
  for (const Case& c : cases) {
    // The cases share one store; without this, switches stored for one case would still override
    // the preset of the next.
    prefs().clear();
    for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
      // The JSON type picks the setter, so the wrongly typed values reach the store as text or
      // number and the notifier has to reject them itself.
      if (it.value().isBool()) prefs().setBool(it.key(), it.value().toBool());
      else if (it.value().isString()) prefs().setString(it.key(), it.value().toString());
      else prefs().setInt(it.key(), it.value().toInt());
    }
    LayoutSettingsNotifier n;
    EXPECT_EQ(n.state().presetMode, QString::fromLatin1(c.preset)) << c.what;
    EXPECT_EQ(bits(n.state()), QString::fromLatin1(c.bits)) << c.what;
  }
}

TEST_F(LayoutSettingsTest, PresetsAndSingleSwitchesPublishThenStoreEveryKey) {
  LayoutSettingsNotifier n;
  int changes = 0;
  QObject::connect(&n, &StateNotifierBase::changed, [&] { ++changes; });
  n.setPreset(QStringLiteral("B2B"));
  // B2B turns ten switches off, yet listeners are told once, after the group has changed.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bits(n.state()), QStringLiteral("000000000011"));
  EXPECT_EQ(prefs().getString(QStringLiteral("layout_preset_mode"), {}), QStringLiteral("B2B"));

  // Toggles names just the switches to change. The rest keep their values, so 000000000011 becomes
  // 100000000011, and the preset name turns to Custom.
  LayoutSettingsModel::Toggles tables;
  tables.enableTables = true;
  n.updateToggle(tables);
  EXPECT_EQ(n.state().presetMode, QStringLiteral("Custom"));
  EXPECT_EQ(bits(n.state()), QStringLiteral("100000000011"));
  EXPECT_EQ(prefs().getString(QStringLiteral("layout_preset_mode"), {}), QStringLiteral("Custom"));
  for (const auto& [key, on] : LayoutSettingsNotifier::switchValues(n.state())) EXPECT_EQ(prefs().getBool(key), on) << key.toStdString();

  // A restart reads back what was stored.
  PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
  EXPECT_EQ(LayoutSettingsNotifier().state(), n.state());

  n.setPreset(QStringLiteral("B2C"));
  EXPECT_EQ(n.state(), LayoutSettingsModel::b2c());
  EXPECT_EQ(prefs().getBool(QStringLiteral("layout_enableAttendancePayroll")), true);
}

TEST_F(LayoutSettingsTest, FailedWriteKeepsTheNewRecordForThisRunAndLogs) {
  useUnwritableStore();
  // Built after the store was replaced, so that it works with the one that cannot write.
  LayoutSettingsNotifier n;
  test::LogCapture log;
  n.setPreset(QStringLiteral("B2B"));
  EXPECT_EQ(n.state(), LayoutSettingsModel::b2b());
  EXPECT_TRUE(log.contains(QStringLiteral("Could not store the layout")));
  // The key is absent from the store even though the state above has changed: a failed write is
  // not kept as if it had been stored.
  EXPECT_FALSE(prefs().contains(QStringLiteral("layout_preset_mode")));
}

}  // namespace
}  // namespace tallimor
