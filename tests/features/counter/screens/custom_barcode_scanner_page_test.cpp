#include "features/counter/screens/custom_barcode_scanner_page.h"

#include "core/widgets/navigator.h"
#include "support/fake_barcode_scanner.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

namespace tallimor {
namespace {

class ScannerPageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A page left open answers its waiter with a queued wake-up: it must land
    // while this fixture's result is still there, not in the next test.
    if (task && !result) {
      nav.pop(QVariant());
      test::waitUntil([&] { return result.has_value(); }, 2000);
    }
    test::FakeBarcodeScanner::reset();
  }

  // Opens the page over a root screen; `result` fills when it closes.
  CustomBarcodeScannerPage* open(bool camera) {
    test::FakeBarcodeScanner::install(camera);
    nav.setRoot([](Navigator&) { return new QWidget; });
    nav.resize(600, 500);
    nav.show();
    task.emplace(collect());
    return qobject_cast<CustomBarcodeScannerPage*>(nav.top());
  }
  QCoro::Task<void> collect() {
    result = co_await nav.pushForResult([](Navigator& n) { return new CustomBarcodeScannerPage(n); });
  }
  bool closedWith(const QString& value) {
    return test::waitUntil([&] { return result.has_value(); }) && result->toString() == value;
  }

  Navigator nav;
  std::optional<QVariant> result;
  std::optional<QCoro::Task<void>> task;
};

TEST_F(ScannerPageTest, CameraReadClosesWithTheCodeOnceAndStopsTheCamera) {
  CustomBarcodeScannerPage* page = open(true);
  ASSERT_TRUE(page);
  QPointer<test::FakeBarcodeScanner> cam = test::FakeBarcodeScanner::last;
  ASSERT_TRUE(cam && cam->running);
  EXPECT_FALSE(page->typedCode()->isVisible());
  cam->read(QStringLiteral("4006381333931"));
  cam->read(QStringLiteral("5901234123457"));
  EXPECT_TRUE(closedWith(QStringLiteral("4006381333931")));
  EXPECT_EQ(nav.count(), 1);
}

TEST_F(ScannerPageTest, BackClosesWithMinusOne) {
  CustomBarcodeScannerPage* page = open(true);
  QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("BackButton")), Qt::LeftButton);
  EXPECT_TRUE(closedWith(QStringLiteral("-1")));
}

// Nothing moves under the pointer while the camera runs, frame after frame,
// nor when it fails and the page asks for the code typed.
TEST_F(ScannerPageTest, FramesAndAFailureLeaveTheControlsInPlace) {
  CustomBarcodeScannerPage* page = open(true);
  ASSERT_TRUE(page);
  QCoreApplication::processEvents();
  test::KeptPlaces places(page);
  QPointer<test::FakeBarcodeScanner> cam = test::FakeBarcodeScanner::last;
  ASSERT_TRUE(cam);
  for (int i = 0; i < 3; ++i) {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(i % 2 ? Qt::darkGray : Qt::gray);
    cam->see(frame);
    QCoreApplication::processEvents();
    places.look(QStringLiteral("frame %1").arg(i + 1));
  }
  test::saveShot(nav, QStringLiteral("scanner-page-frames"));
  cam->fail(QStringLiteral("Camera unplugged."));
  places.look(QStringLiteral("camera failed"));
  test::saveShot(nav, QStringLiteral("scanner-page-failed"));
  EXPECT_EQ(places.moved(), QStringList());
}

TEST_F(ScannerPageTest, NoCameraOrAFailingOneTakesATypedCode) {
  for (bool camera : {false, true}) {
    result.reset();
    CustomBarcodeScannerPage* page = open(camera);
    if (camera) test::FakeBarcodeScanner::last->fail(QStringLiteral("Camera unplugged."));
    EXPECT_TRUE(page->typedCode()->isVisible()) << camera;
    EXPECT_TRUE(page->note()->text().contains(camera ? QStringLiteral("Camera unplugged.") : QStringLiteral("No camera")));
    // An empty entry does not close the page.
    QTest::keyClick(page->typedCode(), Qt::Key_Return);
    EXPECT_EQ(nav.top(), page);
    QTest::keyClicks(page->typedCode(), QStringLiteral("  ABC-123 "));
    QTest::keyClick(page->typedCode(), Qt::Key_Return);
    EXPECT_TRUE(closedWith(QStringLiteral("ABC-123"))) << camera;
  }
}

}  // namespace
}  // namespace tallimor
