/*
 * Drives the weighing machine screen in a shown window, from turning the feature on to scanning,
 * closing the device dialog and changing the language. Each test calls open() for a new container,
 * navigator and page, then clicks widgets and reads labels, provider state and the stored
 * preference. The preferences store is reset only by AppTest around a test, so a second open()
 * within one test acts as a restart. With a fake scanner the test decides when a scan ends;
 * without one the real scanner must end by itself.
 */
#include "features/weighing_scale/screens/weighing_machine_screen.h"

#include "core/platform/preferences_store.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/switch_tile.h"
#include "features/weighing_scale/providers/weighing_scale_provider.h"
#include "support/screen_rules.h"
#include "support/app_test.h"
#include "support/fake_scale_scanner.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

class WeighingMachineScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
  }
  void TearDown() override {
    // The window goes first because its screen was built with a reference to the container. Both
    // go before AppTest::TearDown drops the process-wide stores.
    nav.reset();
    container.reset();
    AppTest::TearDown();
  }
  // The page on a fresh container, as after a start of the program; a fake
  // scanner when given, else the computer's own Bluetooth.
  WeighingMachineScreen& open(test::FakeScaleScanner* fake = nullptr) {
    // Same order as in TearDown: assigning the new container first would destroy the old one while
    // the old screen still refers to it. A screen reference from an earlier open() is dead after
    // this line.
    nav.reset();
    container = std::make_unique<ProviderContainer>();
    if (fake)
      container->overrideWith(weighingScaleProvider, [fake](ProviderContainer&) {
        // The unique_ptr takes ownership of the fake, so a test must not delete it and may use its
        // raw pointer only while this container lives. The factory must run once per fake, or two
        // notifiers would own the same object.
        return std::make_shared<WeighingScaleNotifier>(PreferencesStore::instance(),
                                                       std::unique_ptr<ScaleScanner>(fake));
      });
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new WeighingMachineScreen(*container, n); });
    nav->resize(480, 800);
    nav->show();
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this method must return
    // a reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    QCoreApplication::processEvents();
    return *qobject_cast<WeighingMachineScreen*>(nav->top());
  }
  // Polls, since the dialog may show only after the click has been handled. The lookup assigns d
  // on each try, so after a timeout it holds the last result, null when there was no dialog;
  // callers check it before use.
  ScaleDeviceDialog* deviceDialog() {
    ScaleDeviceDialog* d = nullptr;
    test::waitUntil([&] { return (d = nav->findChild<ScaleDeviceDialog*>()) && d->isVisible(); });
    return d;
  }
  // Joins the texts of all labels in the status tile, so a test can look for a phrase without
  // knowing which label carries it.
  QString subtitle(WeighingMachineScreen& s) {
    QStringList texts;
    for (auto* l : s.statusTile()->findChildren<QLabel*>()) texts << l->text();
    return texts.join(QLatin1Char('|'));
  }

  // Declared before nav, so that destruction in reverse order also ends the window first.
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

TEST_F(WeighingMachineScreenTest, TheFootButtonSwitchesOnAndTheSwitchSurvivesARestart) {
  WeighingMachineScreen& s = open();
  // A new test folder holds no stored switch, so this is the default state.
  EXPECT_TRUE(subtitle(s).contains(QStringLiteral("Turned OFF (Default) - Disconnected")));
  EXPECT_EQ(s.footButton()->text(), QStringLiteral("TURN ON WEIGHING MACHINE"));
  EXPECT_FALSE(s.statusTile()->isChecked());
  test::saveShot(*nav, QStringLiteral("weighing_scale-machine-off"));

  // While the feature is off this button only turns it on. Once it is on, the same button opens
  // the scan dialog, as the next test relies on.
  QTest::mouseClick(s.footButton(), Qt::LeftButton);
  EXPECT_TRUE(subtitle(s).contains(QStringLiteral("Turned ON - Ready to scan and connect")));
  EXPECT_EQ(s.footButton()->text(), QStringLiteral("CONNECT WEIGHING MACHINE"));
  EXPECT_TRUE(s.statusTile()->isChecked());
  EXPECT_EQ(PreferencesStore::instance()->getBool(kEnableWeighingScaleKey), true);
  test::saveShot(*nav, QStringLiteral("weighing_scale-machine-on"));

  WeighingMachineScreen& again = open();
  // The new page may take up the stored value only after it is shown, hence the wait.
  ASSERT_TRUE(test::waitUntil([&] { return again.statusTile()->isChecked(); }));
  EXPECT_EQ(again.footButton()->text(), QStringLiteral("CONNECT WEIGHING MACHINE"));

  // The switch turns it off again, for good.
  QTest::mouseClick(again.statusTile(), Qt::LeftButton);
  EXPECT_EQ(again.footButton()->text(), QStringLiteral("TURN ON WEIGHING MACHINE"));
  EXPECT_EQ(PreferencesStore::instance()->getBool(kEnableWeighingScaleKey), false);
}

TEST_F(WeighingMachineScreenTest, TheScanListsWhatItFindsAndCancelOrEscapeStopsItAndCloses) {
  auto* fake = new test::FakeScaleScanner;
  fake->devices = {{QStringLiteral("Scale-K7"), QStringLiteral("AA:BB:CC:00:11:22")},
                   {QString(), QStringLiteral("AA:BB:CC:00:11:33")}};
  WeighingMachineScreen& s = open(fake);
  // Turned on through the provider, so the first click on the foot button already starts a scan.
  container->read(weighingScaleProvider).toggleEnabled(true);
  QTest::mouseClick(s.footButton(), Qt::LeftButton);
  ScaleDeviceDialog* d = deviceDialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(fake->starts, 1);
  EXPECT_EQ(d->message()->text(), QStringLiteral("Scanning for Bluetooth devices..."));
  test::saveShot(*d, QStringLiteral("weighing_scale-device-dialog-scanning"));
  // CANCEL stays under the pointer whatever the scan answers.
  QStringList moved;
  auto places = std::make_unique<test::KeptPlaces>(d);

  QTest::mouseClick(s.footButton(), Qt::LeftButton, {}, QPoint(2, 2));  // beside the dialog
  EXPECT_TRUE(d->isVisible());

  // The fake ends its scan on this call, so the scanning text above and the result below are both
  // checked without real waiting.
  fake->runOut();
  // ASSERT, because item() returns null for a missing row and the lines below dereference it.
  ASSERT_EQ(d->deviceList()->count(), 2);
  EXPECT_EQ(d->deviceList()->item(0)->text(), QStringLiteral("Scale-K7"));
  EXPECT_EQ(d->deviceList()->item(1)->text(), QStringLiteral("AA:BB:CC:00:11:33"));  // nameless: its address
  EXPECT_FALSE(d->message()->isVisible());
  test::saveShot(*d, QStringLiteral("weighing_scale-device-dialog-found"));
  places->look(QStringLiteral("devices found"));
  moved << places->moved();

  // A scan that finds nothing says so; without an adapter it says that instead.
  fake->devices.clear();
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  QPointer<ScaleDeviceDialog> closing(d);
  // Deferred deletes are not delivered by ordinary event processing here, so they are sent by
  // hand. The old dialog must be gone before the next click, or deviceDialog() could find it
  // instead of the new one.
  ASSERT_TRUE(test::waitUntil([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
  }));
  QTest::mouseClick(s.footButton(), Qt::LeftButton);
  d = deviceDialog();
  ASSERT_TRUE(d);
  // A new one for each dialog, as the former was made for a dialog that is now destroyed.
  places = std::make_unique<test::KeptPlaces>(d);
  fake->runOut();
  EXPECT_EQ(d->message()->text(), QStringLiteral("No devices found. Make sure scale is ON and discoverable."));
  places->look(QStringLiteral("none found"));
  moved << places->moved();
  test::saveShot(*d, QStringLiteral("weighing_scale-device-dialog-none"));
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(fake->running);  // Escape, as CANCEL, stopped the scan
  closing = d;
  ASSERT_TRUE(test::waitUntil([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
  }));
  // The device list is still empty, so this flag is the only difference from the round before and
  // must alone change the message.
  fake->available = false;
  QTest::mouseClick(s.footButton(), Qt::LeftButton);
  d = deviceDialog();
  ASSERT_TRUE(d);
  places = std::make_unique<test::KeptPlaces>(d);
  fake->runOut();
  EXPECT_EQ(d->message()->text(), QStringLiteral("Bluetooth is not available on this computer."));
  places->look(QStringLiteral("no Bluetooth"));
  moved << places->moved();
  // One check for all three dialogs: any entry that a round added to the list fails here.
  EXPECT_EQ(moved, QStringList());
}

TEST_F(WeighingMachineScreenTest, TheComputersOwnScanEndsWithinItsLimit) {
  WeighingMachineScreen& s = open();
  container->read(weighingScaleProvider).toggleEnabled(true);
  QTest::mouseClick(s.footButton(), Qt::LeftButton);
  ScaleDeviceDialog* d = deviceDialog();
  ASSERT_TRUE(d);
  // One second beyond the scan's own limit, so a scan that uses its full time still passes.
  ASSERT_TRUE(test::waitUntil([&] { return !container->read(weighingScaleProvider).state().isScanning; },
                              kScaleScanLimitMs + 1000));
  // This machine has no adapter; one with BlueZ and an adapter finds nothing nearby.
  const QString text = d->message()->text();
  EXPECT_TRUE(text == QStringLiteral("Bluetooth is not available on this computer.") ||
              text == QStringLiteral("No devices found. Make sure scale is ON and discoverable.") ||
              d->deviceList()->count() > 0)
      << text.toStdString();
  test::saveShot(*d, QStringLiteral("weighing_scale-device-dialog-done"));
}

TEST_F(WeighingMachineScreenTest, TextsFollowTheLanguageAndMissingOnesStayEnglish) {
  WeighingMachineScreen& s = open();
  container->read(languageProvider).changeLanguage(QString::fromUtf8("தமிழ்"));
  const QString tamil = container->read(languageProvider).tr(QStringLiteral("Weighing Machine"));
  // Without this guard a translation that fell back to English would let the next check pass
  // without proving anything.
  ASSERT_NE(tamil, QStringLiteral("Weighing Machine"));
  EXPECT_TRUE(subtitle(s).contains(tamil));
  bool guideInEnglish = false;
  for (auto* l : s.findChildren<QLabel*>()) guideInEnglish |= l->text() == QStringLiteral("Setup Guide");
  EXPECT_TRUE(guideInEnglish);
  test::saveShot(*nav, QStringLiteral("weighing_scale-machine-tamil"));

  QTest::mouseClick(s.helpButton(), Qt::LeftButton);
  AppDialog* help = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (help = nav->findChild<AppDialog*>()) && help->isVisible(); }));
  EXPECT_TRUE(help->text().startsWith(QStringLiteral("This guide helps you connect your digital weighing scale")));
  for (auto* b : help->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("OK")) QTest::mouseClick(b, Qt::LeftButton);
  QPointer<AppDialog> closing(help);
  // The help dialog must be destroyed, not merely hidden: the QPointer turns null only when the
  // object is deleted.
  EXPECT_TRUE(test::waitUntil([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closing.isNull();
  }));
}

}  // namespace
}  // namespace tallimor
