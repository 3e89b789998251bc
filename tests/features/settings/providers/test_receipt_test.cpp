/*
 * Checks the printer's test page at two levels. The first tests build the page from a filled-in
 * input and compare it with stored ESC/POS fixtures or expected lines of text, with no device
 * involved. The later ones run the notifier's print task over a fake USB device and look at what
 * reached it, or at how the attempt failed. That second path relies on a fixed clock, on the
 * application's name and version, and on preferences written before the notifier is first read.
 */
#include "features/settings/providers/test_receipt.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/settings_fixture.h"
#include "features/settings/providers/printer_provider.h"
#include "support/escpos_notation.h"
#include "support/fake_usb_device.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::printedTexts;
using test::runTask;

// An hour past noon and a one-digit second: 14:35:09 must print as 02:35:09 PM, which shows both
// the 12-hour form and the zero padding.
const QDateTime kAt(QDate(2026, 12, 14), QTime(14, 35, 9));

// Sets an IP address for every kind of connection, so the USB and Bluetooth cases also prove that
// it stays off their pages. The paper width is left unset, and the cases below expect that to
// print as 80mm with 48 columns.
TestReceiptInput page(AppPrinterType type) {
  TestReceiptInput in;
  in.connectionType = type;
  in.ipAddress = QStringLiteral("192.168.1.100");
  in.appName = QStringLiteral("Tallimor POS");
  in.appVersion = QStringLiteral("1.2.4");
  in.now = kAt;
  return in;
}

TEST(TestReceipt, PagesMatchTheHandWrittenOnes) {
  TestReceiptInput usb = page(AppPrinterType::usb);
  usb.savedVendorId = QStringLiteral("1155");
  EXPECT_TRUE(test::sameEscPos(test::loadEscPosFixture("test-page-80-usb.escpos"), buildTestReceipt(usb)));

  // 76.2 mm paper prints the narrow page.
  TestReceiptInput net = page(AppPrinterType::network);
  net.paperWidth = QStringLiteral("76.2mm");
  net.ipAddress = QStringLiteral("192.168.1.50");
  EXPECT_TRUE(test::sameEscPos(test::loadEscPosFixture("test-page-58-network.escpos"), buildTestReceipt(net)));
}

TEST(TestReceipt, ConnectionLinesFollowKindAndWhatIsKnown) {
  PrinterDeviceInfo connected;
  connected.name = QStringLiteral("Epsilon TM-80");
  connected.address = QStringLiteral("/dev/usb/lp0");
  connected.vendorId = QStringLiteral("04b8");
  connected.productId = QStringLiteral("0e15");
  // The four saved values are given by position: name, address, vendor id, product id. An empty
  // optional means that nothing is known.
  struct Case {
    const char* name;
    AppPrinterType type;
    std::optional<PrinterDeviceInfo> connected;
    std::optional<QString> savedName, savedAddress, savedVendor, savedProduct;
    QStringList lines;  // the lines from "Conn Mode" to "Paper Width"
  };
  // A connected device wins over saved values, so 04b8:0e15 prints and aaaa:bbbb does not. An
  // unknown address drops its whole line, while an unknown name falls back to a generic one.
  const Case cases[] = {
      {"usb connected: its ids win over saved ones", AppPrinterType::usb, connected, QStringLiteral("Old"),
       std::nullopt, QStringLiteral("aaaa"), QStringLiteral("bbbb"),
       {"Conn Mode   : USB", "Device Name : Epsilon TM-80", "Address/ID  : USB ID: 04b8:0e15"}},
      {"usb with neither id nor address", AppPrinterType::usb, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, {"Conn Mode   : USB", "Device Name : Thermal Printer"}},
      {"usb with a product id only", AppPrinterType::usb, std::nullopt, QStringLiteral("Counter"), std::nullopt,
       std::nullopt, QStringLiteral("5720"), {"Conn Mode   : USB", "Device Name : Counter", "Address/ID  : USB ID: ?:5720"}},
      {"remote prints as Bluetooth, saved name", AppPrinterType::remote, std::nullopt, QStringLiteral("Kitchen"),
       QStringLiteral("10.0.0.9"), std::nullopt, std::nullopt,
       {"Conn Mode   : BLUETOOTH", "Device Name : Kitchen", "Address/ID  : 10.0.0.9"}},
      {"bluetooth, nothing saved", AppPrinterType::bluetooth, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, {"Conn Mode   : BLUETOOTH", "Device Name : Thermal Printer"}},
      {"network shows the state's address twice", AppPrinterType::network, std::nullopt, std::nullopt,
       QStringLiteral("saved.example"), std::nullopt, std::nullopt,
       {"Conn Mode   : NETWORK", "Device Name : Network Printer", "Address/ID  : 192.168.1.100",
        "IP Address  : 192.168.1.100", "Port        : 9100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestReceiptInput in = page(c.type);
    in.connectedDevice = c.connected;
    in.savedName = c.savedName;
    in.savedAddress = c.savedAddress;
    in.savedVendorId = c.savedVendor;
    in.savedProductId = c.savedProduct;
    const QStringList texts = printedTexts(buildTestReceipt(in));
    // Stays at -1 when no line starts with the label, which the assertion below turns into a
    // failure.
    qsizetype from = -1;
    for (qsizetype i = 0; i < texts.size() && from < 0; ++i)
      if (texts[i].startsWith(QStringLiteral("Conn Mode"))) from = i;
    const qsizetype to = texts.indexOf(QStringLiteral("Paper Width : 80mm (48 Columns)"));
    ASSERT_GE(from, 0);
    // Must stop the test here: mid() takes a length of -1 as "up to the end".
    ASSERT_GT(to, from);
    // The slice includes the "Conn Mode" line and ends before "Paper Width", so an extra line
    // fails as surely as a missing one.
    EXPECT_EQ(texts.mid(from, to - from), c.lines);
  }
}

// The notifier reads the paper from the preferences and the state at the
// call, and prints through the transport like any job.
class PrintTestReceiptTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(kAt));
    testName_ = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Tallimor POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.4"));
    PrinterTransportSettings s;
    s.usbDeviceDir = usb.deviceDir();
    s.usbSysfsDir = usb.sysfsDir();
    // Short limits let a printer that does not answer fail within the test's patience.
    s.connectTimeoutMs = 300;
    s.stallTimeoutMs = 300;
    // The settings are captured by value, because the factory can run after SetUp has returned and
    // its local is gone.
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }
  // Clock, name and version belong to the whole process, so they are put back for the tests that
  // follow.
  void TearDown() override {
    Clock::setInstance(nullptr);
    QCoreApplication::setApplicationVersion(QString());
    QCoreApplication::setApplicationName(testName_);
    SettingsTest::TearDown();
  }
  // Waits until the notifier has started and its scan is over, so that tests act on a settled
  // state. On a timeout it records a failure but still returns the notifier, since a fatal
  // assertion cannot be used in a function that returns a value.
  PrinterNotifier& printer() {
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted() && !p.state().isScanning; }));
    return p;
  }
  test::FakeUsbDevice usb;
  QString testName_;
};

TEST_F(PrintTestReceiptTest, PrintsTheNarrowPageOnTheSavedUsbPrinter) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 1);
  prefs().setString(QStringLiteral("saved_printer_address"), usb.nodePath());
  prefs().setString(QStringLiteral("saved_printer_name"), QStringLiteral("Counter"));
  prefs().setString(QStringLiteral("device_paperWidth"), QStringLiteral("58mm"));
  ASSERT_EQ(runTask(printer().printTestReceipt()).result, PrintJobResult::printed);
  const QStringList texts = printedTexts(usb.contents());
  // A label with its value on one line where both fit in 32; else the value
  // whole on the next line.
  const auto shows = [&texts](const QString& label, const QString& value) {
    // With a label of 14 characters, "58mm (32 Columns)" makes 31 and stays on the line; the print
    // time makes 14 + 22 = 36 and moves to the next.
    if (texts.contains(label + value)) return true;
    const qsizetype at = texts.indexOf(label.trimmed());
    // value() gives an empty string past the end, so a label on the last line is no match rather
    // than a crash.
    return at >= 0 && texts.value(at + 1) == value;
  };
  EXPECT_TRUE(shows(QStringLiteral("Paper Width : "), QStringLiteral("58mm (32 Columns)")));
  EXPECT_TRUE(shows(QStringLiteral("Device Name : "), QStringLiteral("Counter")));
  // A path has no blank to break at: it may run over lines, but all of it prints.
  EXPECT_TRUE(texts.join(QString()).contains(QStringLiteral("Address/ID  :") + usb.nodePath()));
  EXPECT_TRUE(shows(QStringLiteral("Application : "), QStringLiteral("Tallimor POS")));
  EXPECT_TRUE(shows(QStringLiteral("App Version : "), QStringLiteral("v1.2.4")));
  EXPECT_TRUE(shows(QStringLiteral("Print Time  : "), QStringLiteral("2026-12-14 02:35:09 PM")));
  for (const QString& t : texts) EXPECT_LE(t.size(), 32) << t.toStdString();
  // The rule is exactly 32 wide, so a page laid out for 48 columns fails here too.
  EXPECT_TRUE(texts.contains(QString(32, QLatin1Char('='))));
}

TEST_F(PrintTestReceiptTest, AFailedPrintAnswersFalse) {
  // USB kind, nothing saved, nothing plugged in.
  usb.unplug();
  auto& p = printer();
  EXPECT_NE(runTask(p.printTestReceipt()).result, PrintJobResult::printed);
  // The log entry shows that the job failed while connecting, not at some later step.
  EXPECT_FALSE(p.state().debugLogs.filter(QStringLiteral("Auto-connect failed")).isEmpty());
}

}  // namespace
}  // namespace tallimor
