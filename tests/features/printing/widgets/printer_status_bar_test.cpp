/*
 * Runs the printer banner against the real notifier and transport, with a fake USB device or a
 * loopback network printer as the hardware. A test writes its saved printer and any kept jobs
 * first, then calls printer() to start the notifier, then page() to show a bar on the same
 * container. Failed prints land in the notifier's failedJobs, the bar's text and visibility follow
 * that list, and clicks on its buttons work it off again. The bytes that reached the fake printer
 * are the final proof of what was printed, and how often.
 */
#include "features/printing/widgets/printer_status_bar.h"

#include "core/providers/settings_fixture.h"
#include "features/settings/providers/printer_provider.h"
#include "features/printing/print_job_queue.h"
#include "support/fake_network_printer.h"
#include "support/fake_usb_device.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::FakeUsbDevice;
using test::runTask;

// ESC @, the ESC/POS command that initialises a printer. The tests expect it after the bytes of
// each USB job, so comparing the whole device contents also shows where one job ends and the next
// begins.
const QByteArray kInit("\x1b\x40", 2);

class PrinterStatusBarTest : public test::SettingsTest {
 protected:
  // The transport override goes in before a test first reads printerProvider, so the notifier
  // starts out on the fake device folders. The settings are captured by value because the factory
  // runs after this function has returned.
  void SetUp() override {
    SettingsTest::SetUp();
    PrinterTransportSettings s;
    s.usbDeviceDir = usb.deviceDir();
    s.usbSysfsDir = usb.sysfsDir();
    s.stallTimeoutMs = 300;
    ref->overrideWith(printerTransportProvider,
                      [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }

  // Starts the notifier by reading its provider, then waits until the first scan is over, so that
  // isConnected and failedJobs are settled. Preferences and kept jobs that should count at startup
  // must be written before this call. EXPECT is used because ASSERT cannot leave a function that
  // returns a value.
  PrinterNotifier& printer() {
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted() && !p.state().isScanning; }));
    return p;
  }

  // The bar atop a page, as the home screen holds it.
  std::unique_ptr<QWidget> page(PrinterStatusBar*& bar) {
    // The page is the bar's Qt parent and deletes it, so the caller must hold the returned pointer
    // for as long as it uses the bar.
    auto w = std::make_unique<QWidget>();
    w->resize(720, 120);
    auto* column = new QVBoxLayout(w.get());
    bar = new PrinterStatusBar(*ref, w.get());
    column->addWidget(bar);
    column->addStretch();
    // isVisible() is true only when the parents are shown too, so without this each check for a
    // visible banner would fail.
    w->show();
    return w;
  }

  // Matches the exact label and searches hidden buttons as well, which lets a test click RETRY on
  // a banner that is no longer showing. Returns null when no button has that text.
  QPushButton* button(QWidget* bar, const QString& label) {
    for (auto* b : bar->findChildren<QPushButton*>()) {
      if (b->text() == label) return b;
    }
    return nullptr;
  }

  // Saves a picture only when TALLIMOR_SHOTS_DIR is set; otherwise it just lets pending events
  // run.
  void shot(QWidget* w, const QString& state) {
    const QByteArray dir = qgetenv("TALLIMOR_SHOTS_DIR");
    // The relayouts after the last change: the label grows, then the banner.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/printing-printer_status_bar-") + state + ".png");
  }

  FakeUsbDevice usb;
};

TEST_F(PrinterStatusBarTest, ShowsKeptJobsAndRetryPrintsThemOnce) {
  // Type 1 goes with a USB device node as the address; the network test below uses type 2 with an
  // IP address.
  prefs().setInt(QStringLiteral("saved_printer_type"), 1);
  prefs().setString(QStringLiteral("saved_printer_address"), usb.nodePath());
  auto& p = printer();
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);
  EXPECT_FALSE(bar->isVisible());

  usb.unplug();
  // The notifier learns of the unplugging a little later, so the print waits until it counts as
  // disconnected.
  ASSERT_TRUE(test::waitUntil([&p] { return !p.state().isConnected; }));
  // A print that fails returns false and its job is kept under the given label, which the tooltip
  // repeats.
  EXPECT_FALSE(runTask(p.printBytes("bill one", QStringLiteral("Bill 1"))));
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->text().startsWith(QStringLiteral("1 receipt not printed: "))) << bar->text().toStdString();
  // The reason is the line itself; every job's reason is in the tooltip.
  EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("Bill 1: ") + p.state().failedJobs[0].error));
  EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("plug the printer in")));
  shot(w.get(), QStringLiteral("kept"));

  usb.plugIn();
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);
  // The click returns before the job is printed, so the test waits for the kept list to empty.
  ASSERT_TRUE(test::waitUntil([&p] { return p.state().failedJobs.isEmpty(); }));
  EXPECT_FALSE(bar->isVisible());
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);  // hidden, nothing left
  // Equality, not contains(): a second "bill one" from the extra click would fail here.
  EXPECT_EQ(usb.contents(), QByteArray("bill one") + kInit);
}

// A shop that never chose a printer is told so, and where to choose one, on
// the banner's line itself as drawn across the till: not "check the printer",
// and not only in the tooltip.
TEST_F(PrinterStatusBarTest, WithNoPrinterChosenTheLineSaysToPickOne) {
  auto& p = printer();  // nothing saved: the USB kind, no device chosen
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);
  // The label cuts its own text to the width it has, so the page is widened from 720 to leave room
  // for the whole line. bar->text() gives the uncut line, which is why the label's text is
  // compared separately below.
  w->resize(1024, 120);
  EXPECT_FALSE(runTask(p.printBytes("bill one", QStringLiteral("Bill 1"))));
  ASSERT_TRUE(bar->isVisible());
  const QString line = QStringLiteral("1 receipt not printed: No printer chosen: pick one in the printer settings");
  EXPECT_EQ(bar->text(), line);
  shot(w.get(), QStringLiteral("no-printer-chosen"));
  auto* shown = bar->findChild<QLabel*>();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), line);
  EXPECT_TRUE(usb.contents().isEmpty());
}

TEST_F(PrinterStatusBarTest, DiscardRemovesTheJobItNames) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 1);
  prefs().setString(QStringLiteral("saved_printer_address"), usb.nodePath());
  // Unplugged before the notifier starts, so it is disconnected from the outset and both prints
  // fail.
  usb.unplug();
  auto& p = printer();
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);
  runTask(p.printBytes("first", QStringLiteral("Bill 1")));
  runTask(p.printBytes("second", QStringLiteral("Bill 2")));
  EXPECT_TRUE(bar->text().startsWith(QStringLiteral("2 receipts not printed: "))) << bar->text().toStdString();

  // Each click removes one job, the earliest first: Bill 1 goes, Bill 2 stays and the count drops
  // from 2 to 1. The list is checked straight after the click, without waiting.
  QTest::mouseClick(button(bar, QStringLiteral("DISCARD")), Qt::LeftButton);
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_EQ(p.state().failedJobs[0].label, QStringLiteral("Bill 2"));
  EXPECT_TRUE(bar->text().startsWith(QStringLiteral("1 receipt not printed: "))) << bar->text().toStdString();
  QTest::mouseClick(button(bar, QStringLiteral("DISCARD")), Qt::LeftButton);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(PrinterStatusBarTest, RetryAsksBeforePrintingAJobThatMayHavePrintedAlready) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 1);
  prefs().setString(QStringLiteral("saved_printer_address"), usb.nodePath());
  // The last field is true for a job that may already be partly on paper and false for one that
  // was never sent. It decides whether RETRY asks first.
  FailedPrintJob maybe{KeptPrintJobs::newId(), QStringLiteral("Bill 1"), QStringLiteral("The printer stopped mid-job"),
                       "maybe printed", QDateTime::currentDateTime(), true};
  FailedPrintJob unsent{KeptPrintJobs::newId(), QStringLiteral("Bill 2"), QStringLiteral("Printer not connected"),
                        "never sent", QDateTime::currentDateTime(), false};
  // Both jobs go to the store before printer(), as if left by an earlier run, and the notifier
  // takes them up when it starts.
  ASSERT_TRUE(KeptPrintJobs::save(maybe));
  ASSERT_TRUE(KeptPrintJobs::save(unsent));
  auto& p = printer();
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);
  // The line says what the printer said last, not only its tooltip.
  EXPECT_EQ(bar->text(), QStringLiteral("2 receipts not printed, 1 may have printed in part: Printer not connected"));

  // With a doubtful job in the list, the first click only turns the line into a question. The
  // question counts the doubtful job alone, hence 1 and not 2.
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);
  EXPECT_EQ(bar->text(), QStringLiteral("1 receipt may have printed already. Print again?"));
  EXPECT_TRUE(usb.contents().isEmpty()) << "nothing is printed before the answer";
  QTest::mouseClick(button(bar, QStringLiteral("UNSENT ONLY")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&p] { return p.state().failedJobs.size() == 1; }));
  EXPECT_EQ(usb.contents(), QByteArray("never sent") + kInit);
  EXPECT_EQ(p.state().failedJobs[0].label, QStringLiteral("Bill 1"));

  // Only the doubtful job is left, and RETRY still asks before PRINT AGAIN sends it. The device
  // contents grow with each job, so the final check also proves the order.
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);
  QTest::mouseClick(button(bar, QStringLiteral("PRINT AGAIN")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&p] { return p.state().failedJobs.isEmpty(); }));
  EXPECT_EQ(usb.contents(), QByteArray("never sent") + kInit + QByteArray("maybe printed") + kInit);
  EXPECT_FALSE(bar->isVisible());
}

// RETRY pressed twice within 100 ms while the printer is held by a relayed job
// it does not read yet: the kept job waits its turn and prints once.
TEST_F(PrinterStatusBarTest, ASecondRetryWhileTheFirstWaitsAddsNothing) {
  test::FakeNetworkPrinter network;
  // Replaces the USB transport from SetUp, which has to happen before printer() reads it. The
  // stall limit is 2000 ms instead of 300 so that the blocked job outlasts both clicks rather than
  // failing between them.
  PrinterTransportSettings s;
  s.networkPort = network.port();
  s.connectTimeoutMs = 2000;
  s.stallTimeoutMs = 2000;
  ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
  FailedPrintJob kept{KeptPrintJobs::newId(), QStringLiteral("Bill 7"), QStringLiteral("Printer not connected"),
                      "bill seven", QDateTime::currentDateTime(), false};
  ASSERT_TRUE(KeptPrintJobs::save(kept));
  auto& p = printer();
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);
  ASSERT_EQ(bar->text(), QStringLiteral("1 receipt not printed: Printer not connected"));

  network.stopReadingAfter(0);
  auto& queue = ref->read(printJobQueueProvider);
  // 8 << 20 is 8,388,608 bytes. The job must be larger than the socket buffers can absorb, or it
  // would finish without being read and the retries would find the printer free.
  queue.print(QByteArray(8 << 20, 'r'), QStringLiteral("Relayed print job"), PrintJobOrigin::relayed);
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);
  // Runs the event loop between the clicks, so the first retry is already under way when the
  // second arrives.
  QTest::qWait(50);
  QTest::mouseClick(button(bar, QStringLiteral("RETRY")), Qt::LeftButton);
  network.stopReadingAfter(-1);
  network.resumeReading();
  ASSERT_TRUE(test::waitUntil([&] { return p.state().failedJobs.isEmpty() && queue.state().waiting.isEmpty(); }, 15000))
      << p.state().failedJobs.size() << " kept";
  const QList<QByteArray> jobs = network.jobs();
  // An empty kept list would look the same after a double print, so the jobs that reached the
  // printer are counted.
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const QByteArray& j) { return j.contains("bill seven"); }), 1);
  EXPECT_FALSE(bar->isVisible());
  // The stored copy must go as well, or the bill would come back at the next start.
  EXPECT_TRUE(KeptPrintJobs::load().isEmpty());
}

TEST_F(PrinterStatusBarTest, AUsbAddressOutsideTheDeviceFolderIsRefusedAndShown) {
  const QString outside = usb.root() + QStringLiteral("/support/tallimor_prefs.json");
  // The file gets known contents so that the check below can show that no print bytes were written
  // to it.
  writeBytes(outside, "{}");
  prefs().setInt(QStringLiteral("saved_printer_type"), 1);
  prefs().setString(QStringLiteral("saved_printer_address"), outside);
  auto& p = printer();
  EXPECT_FALSE(p.state().isConnected);
  PrinterStatusBar* bar = nullptr;
  auto w = page(bar);

  EXPECT_FALSE(runTask(p.printBytes("bill", QStringLiteral("Bill 1"))));
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("Refused printer address ") + outside));
  EXPECT_EQ(readBytes(outside), "{}");
  shot(w.get(), QStringLiteral("refused"));
  // However long the error, the banner stays one line a finger can use; the
  // line is cut, never wrapped, on a narrow window too.
  for (const int width : {720, 1024, 360}) {
    w->resize(width, 120);
    // Lets the layout settle at the new width before anything is measured.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_LE(bar->height(), 40) << width;
    auto* message = bar->findChild<QLabel*>();
    EXPECT_LE(message->sizeHint().height(), 40) << width;
    // Measures the text the label really holds, after cutting, against the room it has.
    EXPECT_LE(message->fontMetrics().horizontalAdvance(message->text()), message->width()) << width;
    for (auto* b : bar->findChildren<QPushButton*>()) {
      if (b->isVisible()) EXPECT_GE(b->height(), 40) << b->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace tallimor
