/*
 * Checks the weighing-scale notifier's on/off switch, which is kept in the preferences, and its
 * device scan. Most tests drive the notifier through a fake scanner: they set what it will find,
 * start a scan, end it by hand with runOut and then read the notifier's state. A second notifier
 * over a store reopened from the file plays the part of a restart. The last test runs the real
 * Bluetooth scanner on its own, without a notifier.
 */
#include "features/weighing_scale/providers/weighing_scale_provider.h"

#include "core/platform/app_paths.h"
#include "support/app_test.h"
#include "support/fake_scale_scanner.h"

#include <QSignalSpy>

namespace tallimor {
namespace {

class WeighingScaleTest : public test::AppTest {
 protected:
  // The notifier takes ownership of the scanner, so the raw pointer is kept before the move. Each
  // call points fake_ at the newest scanner; use it only while that notifier lives.
  std::unique_ptr<WeighingScaleNotifier> make(std::shared_ptr<PreferencesStore> store = PreferencesStore::instance()) {
    auto scanner = std::make_unique<test::FakeScaleScanner>();
    fake_ = scanner.get();
    return std::make_unique<WeighingScaleNotifier>(std::move(store), std::move(scanner));
  }
  test::FakeScaleScanner* fake_ = nullptr;
};

TEST_F(WeighingScaleTest, SwitchSurvivesARestart) {
  auto scale = make();
  EXPECT_FALSE(scale->state().isEnabled);
  scale->toggleEnabled(true);
  EXPECT_TRUE(scale->state().isEnabled);

  // Reopening from the file, not the shared instance, shows that the switch was written out.
  auto reopened = make(PreferencesStore::open(AppPaths::preferencesFilePath()));
  EXPECT_TRUE(reopened->state().isEnabled);
  reopened->toggleEnabled(false);
  EXPECT_FALSE(make(PreferencesStore::open(AppPaths::preferencesFilePath()))->state().isEnabled);
}

TEST_F(WeighingScaleTest, UnwritableStoreStillSwitchesForThisRun) {
  // An explicit false is stored first, so the last check compares against a value known to be in
  // the file.
  ASSERT_TRUE(prefs().setBool(kEnableWeighingScaleKey, false));
  auto scale = make(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
  scale->toggleEnabled(true);
  EXPECT_TRUE(scale->state().isEnabled);
  EXPECT_EQ(PreferencesStore::open(AppPaths::preferencesFilePath())->getBool(kEnableWeighingScaleKey), false);
}

TEST_F(WeighingScaleTest, ScanListsWhatItFindsAndOnlyWhileOn) {
  auto scale = make();
  scale->startScan();
  EXPECT_EQ(fake_->starts, 0);  // switched off: no scan
  EXPECT_FALSE(scale->state().isScanning);

  scale->toggleEnabled(true);
  fake_->devices = {{QStringLiteral("KitchenScale-01"), QStringLiteral("00:11:22:33:44:55")},
                    {QStringLiteral("Speaker"), QStringLiteral("66:77:88:99:AA:BB")}};
  scale->startScan();
  EXPECT_TRUE(scale->state().isScanning);
  // The limit is written as a number here, so changing what the notifier passes to the scanner
  // fails this test.
  EXPECT_EQ(fake_->lastLimitMs, 2000);
  fake_->runOut();
  EXPECT_FALSE(scale->state().isScanning);
  ASSERT_EQ(scale->state().devices.size(), 2);
  EXPECT_EQ(scale->state().devices[0].name, QStringLiteral("KitchenScale-01"));
  EXPECT_FALSE(scale->state().isConnected);
  EXPECT_FALSE(scale->state().bluetoothMissing);

  // A new scan starts from an empty list; cancelling ends it at once.
  scale->startScan();
  EXPECT_TRUE(scale->state().devices.isEmpty());
  scale->stopScan();
  EXPECT_FALSE(scale->state().isScanning);
  EXPECT_FALSE(fake_->running);
}

TEST_F(WeighingScaleTest, NoAdapterIsToldApartFromNoDevices) {
  auto scale = make();
  scale->toggleEnabled(true);
  fake_->available = false;
  scale->startScan();
  fake_->runOut();
  EXPECT_FALSE(scale->state().isScanning);
  EXPECT_TRUE(scale->state().bluetoothMissing);
}

TEST_F(WeighingScaleTest, RealScannerAnswersWithinTheLimit) {
  // This machine's answer depends on its adapter; either way the scan must end
  // by itself within the limit and not report from inside start().
  BluetoothScaleScanner scanner;
  QSignalSpy finished(&scanner, &ScaleScanner::finished);
  scanner.start(kScaleScanLimitMs);
  EXPECT_EQ(finished.count(), 0);
  // The wait runs the event loop and counts only signals that arrive after it begins. The extra
  // 8000 ms is slack over the scan limit.
  ASSERT_TRUE(finished.wait(kScaleScanLimitMs + 8000));
  EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace tallimor
