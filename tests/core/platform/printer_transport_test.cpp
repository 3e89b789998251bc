/*
 * Drives PrinterTransport over USB, network and Bluetooth against fake devices, checking that jobs
 * arrive byte for byte and that a failure ends with a reason in lastError. settingsFor points the
 * transport at the fakes' folders and port, with short time limits. A test then connects, sends
 * and compares what the fake received. runTask runs each asynchronous call to its end, and
 * waitUntil covers what arrives after that.
 */
#include "core/platform/bluetooth_printer_link.h"
#include "core/platform/printer_transport.h"
#include "support/app_test.h"
#include "support/fake_network_printer.h"
#include "support/fake_usb_device.h"
#include "support/full_backlog_listener.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::FakeNetworkPrinter;
using test::FakeUsbDevice;
using test::runTask;

// Used as both the connect and the stall limit, so a test of a hanging printer takes about a third
// of a second.
constexpr int kStallMs = 300;

// The device and sysfs folders are the fake's, so a scan does not depend on printers attached to
// the computer. Tests without a network printer leave the port at 0.
PrinterTransportSettings settingsFor(const FakeUsbDevice& usb, quint16 networkPort = 0) {
  PrinterTransportSettings s;
  s.usbDeviceDir = usb.deviceDir();
  s.usbSysfsDir = usb.sysfsDir();
  s.networkPort = networkPort;
  s.connectTimeoutMs = kStallMs;
  s.stallTimeoutMs = kStallMs;
  return s;
}

PrinterDeviceInfo node(const QString& path) {
  PrinterDeviceInfo d;
  d.name = QStringLiteral("Printer");
  d.address = path;
  return d;
}

PrinterDeviceInfo host(const QString& address) {
  PrinterDeviceInfo d;
  d.name = QStringLiteral("Network Printer");
  d.address = address;
  return d;
}

// Devices arrive through the callback while the task runs, so the list is complete once runTask
// returns. An error in the scan is thrown on to the caller, which the Bluetooth test relies on.
QList<PrinterDeviceInfo> scan(PrinterTransport& t, PrinterTransportKind kind) {
  QList<PrinterDeviceInfo> found;
  runTask(t.discover(kind, [&found](const PrinterDeviceInfo& d) { found.append(d); }));
  return found;
}

class PrinterTransportTest : public test::AppTest {};

// ---- USB ---------------------------------------------------------------------

TEST_F(PrinterTransportTest, UsbScanNamesPrintersFromSysfsAndFallsBackToTheNodeName) {
  FakeUsbDevice usb;
  usb.describe(QStringLiteral("Epsilon"), QStringLiteral("TM-80"), QStringLiteral("04b8"), QStringLiteral("0e15"));
  // Has no description in sysfs, so its node name has to serve as its name and it gets no vendor
  // id.
  usb.addNode(QStringLiteral("lp1"));
  usb.addNode(QStringLiteral("ttyS0"));  // not a printer node
  PrinterTransport t(settingsFor(usb));

  const auto found = scan(t, PrinterTransportKind::Usb);

  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].name, QStringLiteral("Epsilon TM-80"));
  EXPECT_EQ(found[0].vendorId, QStringLiteral("04b8"));
  EXPECT_EQ(found[0].productId, QStringLiteral("0e15"));
  EXPECT_EQ(found[0].address, usb.nodePath());
  EXPECT_EQ(found[1].name, QStringLiteral("lp1"));
  EXPECT_FALSE(found[1].vendorId.has_value());
}

TEST_F(PrinterTransportTest, UsbFileNodeGetsTheExactBytes) {
  FakeUsbDevice usb;
  PrinterTransport t(settingsFor(usb));
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, node(usb.nodePath()))));
  QByteArray job;
  // All 256 byte values, so a NUL, a line end or a high byte changed on the way would show.
  for (int i = 0; i < 256; ++i) job.append(char(i));

  EXPECT_TRUE(runTask(t.send(PrinterTransportKind::Usb, job)));
  EXPECT_EQ(usb.contents(), job);
}

TEST_F(PrinterTransportTest, UsbFindsASavedPrinterByNameWhenItHasNoNode) {
  FakeUsbDevice usb;
  usb.describe(QStringLiteral("Epsilon"), QStringLiteral("TM-80"), QStringLiteral("04b8"), QStringLiteral("0e15"));
  PrinterTransport t(settingsFor(usb));
  // No address is set; the name, made of maker and product as the scan reports it, is all there is
  // to find the node by.
  PrinterDeviceInfo byName;
  byName.name = QStringLiteral("Epsilon TM-80");
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, byName)));
  EXPECT_TRUE(runTask(t.send(PrinterTransportKind::Usb, "abc")));
  EXPECT_EQ(usb.contents(), "abc");
}

TEST_F(PrinterTransportTest, UsbFifoWithAReaderGetsTheJob) {
  FakeUsbDevice usb(FakeUsbDevice::Kind::Fifo);
  usb.startReader();
  PrinterTransport t(settingsFor(usb));
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, node(usb.nodePath()))));
  // A Linux pipe normally holds 64 KiB, so 200 KiB goes through only if the sender carries on as
  // the reader makes room.
  const QByteArray job(200 * 1024, 'x');  // more than a pipe holds

  EXPECT_TRUE(runTask(t.send(PrinterTransportKind::Usb, job)));
  // The send can finish while the last bytes are still in the pipe, so the reader is given time to
  // catch up.
  ASSERT_TRUE(test::waitUntil([&] { return usb.contents().size() == job.size(); }));
  EXPECT_EQ(usb.contents(), job);
}

TEST_F(PrinterTransportTest, UsbPrinterThatIsOffFailsAtOnce) {
  FakeUsbDevice usb(FakeUsbDevice::Kind::Fifo);  // no reader: switched off
  PrinterTransport t(settingsFor(usb));
  // Connecting succeeds although nothing reads the FIFO; that the printer is off comes out at the
  // send.
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, node(usb.nodePath()))));
  // "is off", not the stall's "stopped answering": it failed without waiting.
  EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Usb, "job")));
  EXPECT_TRUE(t.lastError(PrinterTransportKind::Usb).contains(QStringLiteral("is off")));
}

TEST_F(PrinterTransportTest, UsbPrinterThatStopsReadingFailsAfterTheStallWithoutFreezingTheLoop) {
  FakeUsbDevice usb(FakeUsbDevice::Kind::Fifo);
  // This reader takes 4096 bytes and then no more, which is also the amount checked at the end.
  usb.startReader(4096);
  PrinterTransport t(settingsFor(usb));
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, node(usb.nodePath()))));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  // The ticker shares the event loop with the send, so it counts only while the send gives control
  // back.
  ticker.start(10);
  QElapsedTimer clock;
  clock.start();

  // 1 MiB is far more than the reader takes and the pipe holds together, so the send is sure to
  // get stuck.
  EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Usb, QByteArray(1 << 20, 'x'))));
  const qint64 took = clock.elapsed();
  // At least 270 of the 300 ms must have passed: the job waits out the stall rather than giving up
  // early.
  EXPECT_GE(took, kStallMs * 9 / 10);  // timers may fire a little early
  // The counter's timers went on while the job hung (a frozen loop gives none;
  // a loaded machine gives fewer than one per 10 ms).
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(usb.contents().size(), 4096);
  EXPECT_TRUE(t.lastError(PrinterTransportKind::Usb).contains(QStringLiteral("stopped answering")));
}

TEST_F(PrinterTransportTest, UsbAddressOutsideTheDeviceFolderIsRefused) {
  FakeUsbDevice usb;
  const QString outside = usb.root() + QStringLiteral("/outside/lp0");
  test::AppTest::writeBytes(outside, "precious");
  QFile::link(outside, usb.deviceDir() + QStringLiteral("/lp9"));  // a link planted in the folder
  PrinterTransport t(settingsFor(usb));

  // Each address gets round the folder in its own way: a plain path elsewhere, a climb through
  // "..", a link inside the folder that leads out, a file in the folder that is no printer node,
  // and a system file.
  const QStringList refused{outside, usb.deviceDir() + QStringLiteral("/../outside/lp0"),
                            usb.deviceDir() + QStringLiteral("/lp9"), usb.deviceDir() + QStringLiteral("/prefs.json"),
                            QStringLiteral("/etc/passwd")};
  for (const QString& address : refused) {
    SCOPED_TRACE(address.toStdString());
    EXPECT_FALSE(runTask(t.connect(PrinterTransportKind::Usb, node(address))));
    EXPECT_TRUE(t.lastError(PrinterTransportKind::Usb).startsWith(QStringLiteral("Refused printer address")));
    // A refused connect must not leave a printer behind that a later send would write to.
    EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Usb, "x")));
  }
  EXPECT_EQ(test::AppTest::readBytes(outside), "precious");
}

TEST_F(PrinterTransportTest, UsbNodeRemovalAndReturnAreReported) {
  FakeUsbDevice usb;
  PrinterTransport t(settingsFor(usb));
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Usb, node(usb.nodePath()))));
  // Made after the connect, so it counts just the changes that follow: the first is the removal,
  // the second the return.
  QSignalSpy status(&t, &PrinterTransport::usbStatusChanged);

  usb.unplug();
  ASSERT_TRUE(test::waitUntil([&] { return status.size() == 1; }));
  EXPECT_EQ(status.at(0).at(0).value<PrinterLinkStatus>(), PrinterLinkStatus::None);
  // With the node gone, the send must fail as "not found" and not create a file at the old path.
  EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Usb, "x")));
  EXPECT_TRUE(t.lastError(PrinterTransportKind::Usb).contains(QStringLiteral("not found")));

  usb.plugIn();
  ASSERT_TRUE(test::waitUntil([&] { return status.size() == 2; }));
  EXPECT_EQ(status.at(1).at(0).value<PrinterLinkStatus>(), PrinterLinkStatus::Connected);
}

// ---- Network -----------------------------------------------------------------

TEST_F(PrinterTransportTest, NetworkPrinterGetsTheExactBytesOnANewConnectionPerJob) {
  FakeUsbDevice usb;
  FakeNetworkPrinter printer;
  PrinterTransport t(settingsFor(usb, printer.port()));
  ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Network, host(QStringLiteral("127.0.0.1")))));
  QByteArray job;
  // 7 and 256 share no factor, so the bytes pass through all 256 values before the pattern
  // repeats.
  for (int i = 0; i < 3000; ++i) job.append(char(i * 7));

  EXPECT_TRUE(runTask(t.send(PrinterTransportKind::Network, job)));
  EXPECT_TRUE(runTask(t.send(PrinterTransportKind::Network, "second")));
  // The 6 is the length of "second".
  ASSERT_TRUE(printer.waitForBytes(job.size() + 6));
  ASSERT_TRUE(test::waitUntil([&] { return printer.jobs().size() == 3 && printer.jobs()[2] == "second"; }));
  EXPECT_EQ(printer.jobs()[1], job);  // the first connection was the connect probe
}

// A way for a network printer to fail: arrange sets up the fake and returns the port to use, and
// errorFragment is text the reported reason must contain.
struct NetworkFailureCase {
  const char* name;
  std::function<quint16(FakeNetworkPrinter&)> arrange;
  const char* errorFragment;
};

TEST_F(PrinterTransportTest, NetworkFailuresEndTheJobWithAReason) {
  // Far beyond what the loopback socket buffers hold, so the job cannot
  // vanish into the kernel before the printer misbehaves.
  const QByteArray big(32 << 20, 'x');
  const std::vector<NetworkFailureCase> cases{
      {"refused port", [](FakeNetworkPrinter&) { return FakeNetworkPrinter::closedPort(); }, "refused"},
      {"never reads",
       [](FakeNetworkPrinter& p) {
         p.stopReadingAfter(0);
         return p.port();
       },
       "stopped answering"},
      {"closes mid-job",
       [](FakeNetworkPrinter& p) {
         // Closes after 64 KiB of a 32 MiB job, so nearly all of it is still unsent.
         p.closeAfter(64 * 1024);
         return p.port();
       },
       "dropped the job"},
  };
  FakeUsbDevice usb;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNetworkPrinter printer;
    const quint16 port = c.arrange(printer);
    PrinterTransport t(settingsFor(usb, port));
    // A refused port already fails at the connect, so that case is checked there and ends. The
    // other two accept the connection and misbehave once the job comes.
    if (QLatin1String(c.name) != QLatin1String("refused port")) {
      ASSERT_TRUE(runTask(t.connect(PrinterTransportKind::Network, host(QStringLiteral("127.0.0.1")))));
    } else {
      EXPECT_FALSE(runTask(t.connect(PrinterTransportKind::Network, host(QStringLiteral("127.0.0.1")))));
      EXPECT_TRUE(t.lastError(PrinterTransportKind::Network).contains(QLatin1String(c.errorFragment)));
      continue;
    }
    EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Network, big)));
    EXPECT_TRUE(t.lastError(PrinterTransportKind::Network).contains(QLatin1String(c.errorFragment)))
        << t.lastError(PrinterTransportKind::Network).toStdString();
  }
}

TEST_F(PrinterTransportTest, NetworkPrinterWithAFullBacklogTimesOutConnecting) {
  FakeUsbDevice usb;
  test::FullBacklogListener hung;
  // With the queue full, a new connection is neither accepted nor refused, so the connect has to
  // end by its own time limit. If the queue could not be filled, the check below would prove
  // nothing.
  ASSERT_TRUE(hung.full()) << "could not fill the listener's queue";
  PrinterTransport t(settingsFor(usb, hung.port()));

  EXPECT_FALSE(runTask(t.connect(PrinterTransportKind::Network, host(QStringLiteral("127.0.0.1")))));
  EXPECT_TRUE(t.lastError(PrinterTransportKind::Network).contains(QStringLiteral("did not answer")));
}

// ---- Bluetooth -----------------------------------------------------------------

TEST_F(PrinterTransportTest, WithoutABluetoothAdapterScanEndsAtOnceAndConnectAndSendFail) {
  FakeUsbDevice usb;
  PrinterTransport t(settingsFor(usb));
#ifdef TALLIMOR_HAVE_BLUETOOTH
  const QString reason = BluetoothPrinterLink::noAdapterMessage();
#else
  const QString reason = QStringLiteral("Bluetooth printing is not available in this build");
#endif
  try {
    // The scan must throw here; coming back normally, even with an empty list, counts as a
    // failure.
    scan(t, PrinterTransportKind::Bluetooth);
    ADD_FAILURE() << "the scan should report why it cannot run";
  } catch (const PrinterTransportError& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), reason);
  }
  PrinterDeviceInfo bt;
  bt.name = QStringLiteral("BT Printer");
  bt.address = QStringLiteral("00:11:22:33:44:55");
  // Connect and send return false instead of throwing, and lastError then gives the same reason as
  // the scan.
  EXPECT_FALSE(runTask(t.connect(PrinterTransportKind::Bluetooth, bt)));
  EXPECT_EQ(t.lastError(PrinterTransportKind::Bluetooth), reason);
  EXPECT_FALSE(runTask(t.send(PrinterTransportKind::Bluetooth, "x")));
  EXPECT_EQ(t.lastError(PrinterTransportKind::Bluetooth), reason);
}

}  // namespace
}  // namespace tallimor
