/*
 * Follows print jobs from saved preferences to the bytes a printer or server receives. The saved
 * type picks the path: 1 is USB, 2 a network printer and 3 remote, where the saved address decides
 * between a print server and the relay. Tests write preferences first and then call printer(),
 * whose first read builds the notifier from them; those that change preferences later call
 * restartProgram(). A job that could not be sent is kept in failedJobs and as a JSON file, until a
 * retry prints it, it is discarded or newer jobs push it out.
 */
#include "features/settings/providers/printer_provider.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/settings_fixture.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/print_relay.h"
#include "support/fake_network_printer.h"
#include "support/fake_usb_device.h"

#include <QDir>
#include <QNetworkProxy>
#include <QTimer>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::FakeNetworkPrinter;
using test::FakeUsbDevice;
using test::runTask;
using test::ScriptedResponse;

// ESC @, the ESC/POS command that initialises a printer; the USB tests expect it after each job.
const QByteArray kInit("\x1b\x40", 2);
const QString kPhone = QStringLiteral("9876543210");

// A printer notifier over a fake USB folder, a fake network printer and the
// fake back end (which also plays the other installation and the relay).
class PrinterProviderTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"phone", kPhone}}));
    // Has to come before the first read of the printer provider, so that the notifier is built
    // over the fakes.
    overrideTransport();
  }

  // The settings are copied into the factory, so a later change to usb or stallTimeoutMs takes
  // effect just through another call of this method, before the printer provider is read.
  void overrideTransport() {
    PrinterTransportSettings s;
    s.usbDeviceDir = usb->deviceDir();
    s.usbSysfsDir = usb->sysfsDir();
    s.networkPort = network.port();
    // Print server jobs go to the back end's own port, which lets the tests script the answers to
    // POST /print and look at the requests.
    s.printServerPort = backend.port();
    s.connectTimeoutMs = 300;
    s.stallTimeoutMs = stallTimeoutMs;
    s.remoteTimeoutMs = 1000;
    ref->overrideWith(printerTransportProvider,
                      [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }

  // Short, so a printer that stops reading is given up quickly.
  int stallTimeoutMs = 300;

  // Discards every provider, as a restart of the program would.
  void restartProgram() {
    restart();
    // Set again for the rebuilt providers; this also picks up a usb device or time-out the test
    // has changed meanwhile.
    overrideTransport();
  }

  // The first call builds the notifier, and the wait lets start-up and its scan finish, so that
  // checks don't race with them. Later calls give the same notifier until restartProgram(); after
  // that a test must call this again instead of using its old reference.
  PrinterNotifier& printer() {
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted() && !p.state().isScanning; }));
    return p;
  }

  void saveUsbNode(const QString& path) {
    prefs().setInt(QStringLiteral("saved_printer_type"), 1);
    prefs().setString(QStringLiteral("saved_printer_address"), path);
  }

  // A null address leaves the key as it is, while an empty one is stored as an empty string; the
  // relay test needs both forms.
  void useRemote(const QString& ip) {
    prefs().setInt(QStringLiteral("saved_printer_type"), 3);
    if (!ip.isNull()) prefs().setString(QStringLiteral("saved_printer_ip"), ip);
  }

  bool print(const QByteArray& bytes) { return runTask(printer().printBytes(bytes, QStringLiteral("Bill 7"))); }

  static bool hasLine(const PrinterState& s, const QString& fragment) {
    return std::any_of(s.debugLogs.begin(), s.debugLogs.end(), [&](const QString& l) { return l.contains(fragment); });
  }
  // Gives 0 as well when the folder does not exist yet.
  int keptFiles() const {
    return QDir(dataPath(QStringLiteral("print_jobs"))).entryList({QStringLiteral("*.json")}, QDir::Files).size();
  }

  // Held by pointer so that a test can put another kind of device in its place; the paths in the
  // transport settings then have to be renewed.
  std::unique_ptr<FakeUsbDevice> usb = std::make_unique<FakeUsbDevice>();
  FakeNetworkPrinter network;
};

// ---- Start-up, scan, log -----------------------------------------------------

TEST_F(PrinterProviderTest, StartUpReconnectsASavedNetworkPrinter) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  const auto& s = printer().state();
  EXPECT_EQ(s.connectionType, AppPrinterType::network);
  EXPECT_TRUE(s.isConnected);
  // A lower bound, as the number of connections start-up opens is not what matters here.
  EXPECT_GE(network.connectionCount(), 1);
  EXPECT_TRUE(print("net job"));
  // The fake printer reads on its own, so its 7 bytes may arrive after the print call has
  // returned.
  ASSERT_TRUE(network.waitForBytes(7));
  // The exact match shows that a network job goes out without the initialise bytes that USB jobs
  // get.
  EXPECT_EQ(network.received(), "net job");
}

TEST_F(PrinterProviderTest, AScanReplacesTheSavedEntryWhenItReportsTheSameDevice) {
  usb->describe(QStringLiteral("Epsilon"), QStringLiteral("TM-80"), QStringLiteral("04b8"), QStringLiteral("0e15"));
  struct Case {
    const char* name;
    QString address, vendor, product, savedName;
  };
  // Each case leaves one way to recognise the device: by its node path, by vendor and product when
  // the saved path is "gone", or by name when the ids are missing too.
  const std::vector<Case> cases{
      {"same address", usb->nodePath(), {}, {}, QStringLiteral("Old name")},
      {"same vendor and product", QStringLiteral("gone"), QStringLiteral("04b8"), QStringLiteral("0e15"), QStringLiteral("Old")},
      {"same name", QStringLiteral("gone"), {}, {}, QStringLiteral("Epsilon TM-80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids saved for one case would otherwise help the next one match.
    prefs().clear();
    prefs().setInt(QStringLiteral("saved_printer_type"), 1);
    prefs().setString(QStringLiteral("saved_printer_address"), c.address);
    prefs().setString(QStringLiteral("saved_printer_name"), c.savedName);
    if (!c.vendor.isEmpty()) prefs().setString(QStringLiteral("saved_printer_vendor_id"), c.vendor);
    if (!c.product.isEmpty()) prefs().setString(QStringLiteral("saved_printer_product_id"), c.product);
    restartProgram();
    auto& p = printer();
    runTask(p.getDevices());
    ASSERT_TRUE(test::waitUntil([&p] { return !p.state().isScanning; }));
    // One entry means the found device took the saved one's place; without a match the saved
    // printer could be listed beside it.
    ASSERT_EQ(p.state().devices.size(), 1);
    EXPECT_EQ(p.state().devices[0].name, QStringLiteral("Epsilon TM-80"));
    EXPECT_EQ(p.state().devices[0].address, usb->nodePath());
    // The log is shown in the printer screens: what is not known is left out.
    EXPECT_FALSE(hasLine(p.state(), QStringLiteral("null")));
    // This line was logged while loading, so it holds the address as saved, even where the scan
    // has since found another.
    EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Loaded saved settings: type=usb, addr=") + c.address));
  }
}

TEST_F(PrinterProviderTest, TheLogKeepsTheNewestHundredLinesNewestFirst) {
  // A fixed time makes the prefix of each line predictable.
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 5), QTime(14, 3, 22))));
  auto& p = printer();
  for (int i = 1; i <= 101; ++i) p.addLog(QStringLiteral("line %1").arg(i));
  ASSERT_EQ(p.state().debugLogs.size(), 100);
  EXPECT_EQ(p.state().debugLogs.first(), QStringLiteral("[14:03:22] line 101"));
  EXPECT_EQ(p.state().debugLogs.last(), QStringLiteral("[14:03:22] line 2"));
}

TEST_F(PrinterProviderTest, DisconnectWithClearSavedForgetsThePrinterAcrossARestart) {
  saveUsbNode(usb->nodePath());
  // Not needed for a USB printer; it is saved to show that forgetting also clears the fields of
  // the other connection types.
  prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("10.1.2.3"));
  prefs().setBool(QStringLiteral("auto_print_cloud_orders"), true);
  ASSERT_TRUE(printer().state().isConnected);

  runTask(printer().disconnect(true));
  EXPECT_FALSE(printer().state().isConnected);
  for (const char* key : {"saved_printer_address", "saved_printer_name", "saved_printer_vendor_id",
                          "saved_printer_product_id", "saved_printer_ip", "saved_printer_type"}) {
    EXPECT_FALSE(prefs().contains(QLatin1String(key))) << key;
  }
  // Not part of the printer's identity, so it outlives the clearing.
  EXPECT_TRUE(prefs().contains(QStringLiteral("auto_print_cloud_orders")));

  restartProgram();
  const auto& s = printer().state();
  // With the keys gone, the type and the address are back at their defaults.
  EXPECT_EQ(s.connectionType, AppPrinterType::usb);
  EXPECT_EQ(s.ipAddress, QStringLiteral("192.168.1.100"));
  EXPECT_FALSE(s.isConnected);
  // Without a saved address there is nothing to connect to, so start-up must not try.
  EXPECT_FALSE(hasLine(s, QStringLiteral("Connecting to device")));
  EXPECT_TRUE(hasLine(s, QStringLiteral("Loaded saved settings: type=usb")));
  EXPECT_FALSE(hasLine(s, QStringLiteral("null")));
}

TEST_F(PrinterProviderTest, ASavedTypeOutsideTheKnownOnesReadsUsbAndIsLogged) {
  // Two numbers outside 1 to 3, and a text where a number belongs; the type is read at start-up,
  // so each is saved before a restart.
  const std::vector<std::function<void()>> badTypes{
      [this] { prefs().setInt(QStringLiteral("saved_printer_type"), 7); },
      [this] { prefs().setInt(QStringLiteral("saved_printer_type"), -1); },
      [this] { prefs().setString(QStringLiteral("saved_printer_type"), QStringLiteral("network")); },
  };
  for (const auto& save : badTypes) {
    save();
    restartProgram();
    EXPECT_EQ(printer().state().connectionType, AppPrinterType::usb);
    EXPECT_TRUE(hasLine(printer().state(), QStringLiteral("Unknown saved printer type")));
  }
}

TEST_F(PrinterProviderTest, SetIpAddressStoresAddressesAndRefusesAnythingElse) {
  auto& p = printer();
  // Blanks around the address are cut off and the letter case stays as typed. "Cloud" and the
  // empty text are allowed because they select the relay.
  const std::vector<std::pair<QString, QString>> accepted{
      {QStringLiteral("  10.0.0.5 "), QStringLiteral("10.0.0.5")},
      {QStringLiteral("printer.local"), QStringLiteral("printer.local")},
      {QStringLiteral("fe80::1"), QStringLiteral("fe80::1")},
      {QStringLiteral("Cloud"), QStringLiteral("Cloud")},
      {QStringLiteral(""), QStringLiteral("")},
  };
  for (const auto& [typed, stored] : accepted) {
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(runTask(p.setIpAddress(typed)), std::nullopt);
    EXPECT_EQ(prefs().getString(QStringLiteral("saved_printer_ip")), stored);
    EXPECT_EQ(p.state().ipAddress, stored);
  }
  // The loop above ended with an empty address; a real one is needed to show that a refused entry
  // leaves both the store and the state alone.
  runTask(p.setIpAddress(QStringLiteral("printer.local")));
  for (const QString& bad : {QStringLiteral("http://printer"), QStringLiteral("300.1.1.1"), QStringLiteral("1.2.3"),
                             QStringLiteral("a b"), QStringLiteral("printer:9100"), QStringLiteral("-bad.example"),
                             QStringLiteral("../etc")}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(runTask(p.setIpAddress(bad)), QStringLiteral("Invalid printer address"));
    EXPECT_EQ(prefs().getString(QStringLiteral("saved_printer_ip")), QStringLiteral("printer.local"));
    EXPECT_EQ(p.state().ipAddress, QStringLiteral("printer.local"));
  }
}

TEST_F(PrinterProviderTest, SetConnectionTypeStoresItAndResetsTheConnection) {
  saveUsbNode(usb->nodePath());
  auto& p = printer();
  ASSERT_TRUE(p.state().isConnected);

  runTask(p.setConnectionType(AppPrinterType::network));
  EXPECT_EQ(prefs().getInt(QStringLiteral("saved_printer_type")), 2);
  EXPECT_EQ(p.state().connectionType, AppPrinterType::network);
  EXPECT_FALSE(p.state().isConnected);
  EXPECT_FALSE(p.state().connectedDevice.has_value());
  EXPECT_TRUE(p.state().devices.isEmpty());  // no scan for network printers
  EXPECT_EQ(prefs().getString(QStringLiteral("saved_printer_address")), usb->nodePath());  // the saved printer stays
}

// ---- Local printing ----------------------------------------------------------

TEST_F(PrinterProviderTest, UsbJobsEndWithThePrinterInitialise) {
  saveUsbNode(usb->nodePath());
  EXPECT_TRUE(print("receipt"));
  EXPECT_TRUE(print(""));
  // The empty job still sends its two initialise bytes, so the device holds 7 + 2 + 2 = 11 bytes.
  EXPECT_EQ(usb->contents(), QByteArray("receipt") + kInit + kInit);
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());
}

TEST_F(PrinterProviderTest, AnUnpluggedUsbPrinterKeepsTheJobUntilRetryPrintsItOnce) {
  saveUsbNode(usb->nodePath());
  auto& p = printer();
  ASSERT_TRUE(p.state().isConnected);

  usb->unplug();
  // The notifier notices the missing device by itself, before a job is tried.
  ASSERT_TRUE(test::waitUntil([&p] { return !p.state().isConnected; }));
  EXPECT_FALSE(print("bill"));
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_EQ(p.state().failedJobs[0].label, QStringLiteral("Bill 7"));
  EXPECT_TRUE(p.state().failedJobs[0].error.contains(QStringLiteral("not found")));
  EXPECT_EQ(keptFiles(), 1);

  usb->plugIn();
  // Nothing reconnects the printer explicitly here; the retry has to reach the device again by
  // itself.
  runTask(p.retryFailedJobs());
  EXPECT_TRUE(p.state().failedJobs.isEmpty());
  EXPECT_EQ(keptFiles(), 0);
  runTask(p.retryFailedJobs());  // nothing left to print twice
  // The exact contents show that neither the failed try nor the second retry left bytes behind.
  EXPECT_EQ(usb->contents(), QByteArray("bill") + kInit);
}

TEST_F(PrinterProviderTest, AFirstSendThatFailsIsRetriedOnce) {
  usb = std::make_unique<FakeUsbDevice>(FakeUsbDevice::Kind::Fifo);  // off until the reader comes
  // The new device has other paths, so the transport must be overridden again before printer()
  // builds the notifier.
  restartProgram();
  saveUsbNode(usb->nodePath());
  auto& p = printer();
  // Nobody reads the pipe yet, so the first send fails; the reader has to appear before the retry,
  // which the two log lines below confirm.
  QTimer::singleShot(30, usb.get(), [this] { usb->startReader(); });

  EXPECT_TRUE(print("late"));
  // Four bytes of "late" and two of the initialise command.
  ASSERT_TRUE(test::waitUntil([this] { return usb->contents().size() == 6; }));
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("printerManager.send result: false")));
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Retry send result: true")));
  EXPECT_TRUE(p.state().failedJobs.isEmpty());
}

TEST_F(PrinterProviderTest, ASecondJobWhileOneIsSendingIsRefusedAndNotSent) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  auto& p = printer();
  // 4 MiB, so that the first job is still on its way when the second one is asked for.
  const QByteArray first(4 << 20, 'a');
  bool firstDone = false;
  bool firstOk = false;
  // A coroutine that captures nothing: the bytes are copied into its frame, and the two flags are
  // references to locals, so the test must wait for firstDone before it returns.
  auto run = [](PrinterNotifier& n, QByteArray b, bool& done, bool& ok) -> QCoro::Task<void> {
    ok = co_await n.printBytes(b, QStringLiteral("first"));
    done = true;
  };
  // Runs up to its first suspension and comes back here with the job still in flight.
  run(p, first, firstDone, firstOk);

  EXPECT_FALSE(runTask(p.printBytes(QByteArray(100, 'b'), QStringLiteral("second"))));
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("printBytes skipped: Already printing")));
  ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
  EXPECT_TRUE(firstOk);
  ASSERT_TRUE(network.waitForBytes(first.size()));
  // Not a single 'b' may be among the bytes.
  EXPECT_EQ(network.received(), first);
  EXPECT_TRUE(p.state().failedJobs.isEmpty());  // the busy refusal is its caller's to show
}

TEST_F(PrinterProviderTest, AJobCutOffPartWayIsNotSentAgainUnaskedAndIsKeptAsMayHavePrinted) {
  // The printer here drops the line rather than stalling; 8 MiB through a
  // loaded or sanitized build has pauses longer than the fixture's stall limit.
  stallTimeoutMs = 5000;
  // SetUp has already copied the 300 ms limit, so the longer one needs a new override before the
  // first printer() call.
  overrideTransport();
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  auto& p = printer();
  network.closeAfter(1000);  // the printer resets part-way through
  // The "CUT" mark lets the test count the streams that carry this job, whatever part of it
  // arrived.
  const QByteArray job = "CUT" + QByteArray(8 << 20, 'c');
  EXPECT_FALSE(print(job));
  // Counts by the start of each stream, so a connection that carried no job data adds nothing.
  const auto sentWithJob = [this] {
    int n = 0;
    for (const QByteArray& j : network.jobs()) n += j.startsWith("CUT") ? 1 : 0;
    return n;
  };
  EXPECT_EQ(sentWithJob(), 1);  // no second whole stream after the part that went out
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_TRUE(p.state().failedJobs[0].uncertain);

  // Lifts the limit: from here on the printer would take the whole job, so only the missing
  // consent holds it back.
  network.closeAfter(-1);
  runTask(p.retryFailedJobs());  // RETRY without a yes leaves it kept
  EXPECT_EQ(sentWithJob(), 1);
  restartProgram();  // and so does a restart
  ASSERT_EQ(printer().state().failedJobs.size(), 1);
  EXPECT_TRUE(printer().state().failedJobs[0].uncertain);
  // The argument is the yes that lets a job which may have printed go out again.
  runTask(printer().retryFailedJobs(true));
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());
  // The cut-off stream and the one repeated on request.
  ASSERT_TRUE(test::waitUntil([&] { return sentWithJob() == 2; }));
}

TEST_F(PrinterProviderTest, ANetworkPrinterThatTakesPartOfAJobAndResetsHasNotPrintedIt) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  network.setReceiveBuffer(1024);
  auto& p = printer();
  // It takes 100 of 3,005 bytes and resets; the rest fit the sending
  // machine's buffers, so all of it left this program.
  network.stopReadingAfter(100);
  network.closeAfter(100);
  // Handing over all the bytes is not enough for success; the reset afterwards has to turn the
  // result into a failure.
  EXPECT_FALSE(print(QByteArray(3005, 'r')));
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_TRUE(p.state().failedJobs[0].uncertain);
  // Rules out that the job failed because no connection was made.
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Connect result (network): true")));

  // A printer that takes the whole job has printed it.
  network.stopReadingAfter(-1);
  network.closeAfter(-1);
  EXPECT_TRUE(print(QByteArray(3005, 'w')));
  // 100 bytes of the first job and the 3,005 of the second.
  ASSERT_TRUE(network.waitForBytes(100 + 3005));
  // The earlier job is still kept: a later success neither clears it nor sends it along.
  EXPECT_EQ(p.state().failedJobs.size(), 1);
}

TEST_F(PrinterProviderTest, AFailedNetworkJobIsKeptAcrossRestarts) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  auto& p = printer();
  // The printer accepts the connection but reads nothing, so the send fills the buffers and runs
  // into the 300 ms stall limit.
  network.stopReadingAfter(0);
  const QByteArray job(8 << 20, 'k');  // beyond what the socket buffers take

  EXPECT_FALSE(print(job));
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_TRUE(p.state().failedJobs[0].error.contains(QStringLiteral("stopped answering")));

  restartProgram();
  const auto& kept = printer().state().failedJobs;
  ASSERT_EQ(kept.size(), 1);
  // All 8 MiB have to come back from the file unchanged, not just the label.
  EXPECT_EQ(kept[0].bytes, job);
  EXPECT_EQ(kept[0].label, QStringLiteral("Bill 7"));
  // Discarding removes both the entry in memory and its file, as the two checks show.
  printer().discardFailedJob(kept[0].id);
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());
  EXPECT_EQ(keptFiles(), 0);
}

TEST_F(PrinterProviderTest, NoMoreThanTwoHundredJobsAreKeptAndTheOldestGoesFirst) {
  saveUsbNode(usb->nodePath());
  // Unplugged before the notifier starts, so each of the jobs fails and is kept.
  usb->unplug();
  auto& p = printer();
  // 0 to 200 makes 201 jobs, one over the limit, so "job 0" has to go. Unlike the log, this list
  // has its oldest entry first.
  for (int i = 0; i <= 200; ++i) {
    runTask(p.printBytes(QByteArray::number(i), QStringLiteral("job %1").arg(i)));
  }
  ASSERT_EQ(p.state().failedJobs.size(), 200);
  EXPECT_EQ(p.state().failedJobs.first().label, QStringLiteral("job 1"));
  EXPECT_EQ(p.state().failedJobs.last().label, QStringLiteral("job 200"));
  // The dropped job's file goes with it; otherwise 201 would remain.
  EXPECT_EQ(keptFiles(), 200);
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Dropped the oldest kept print job: job 0")));
}

TEST_F(PrinterProviderTest, AJobThatCannotBeWrittenToDiskStaysInMemory) {
  // A plain file under the folder's name makes it impossible to write job files there.
  writeBytes(dataPath(QStringLiteral("print_jobs")), "not a folder");
  saveUsbNode(usb->nodePath());
  usb->unplug();
  auto& p = printer();
  EXPECT_FALSE(print("bill"));
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  // The bytes are still held in memory, though there is no file to bring them back after a
  // restart.
  EXPECT_EQ(p.state().failedJobs[0].bytes, "bill");
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Could not keep print job on disk")));
}

// ---- Remote printing ---------------------------------------------------------

TEST_F(PrinterProviderTest, PrintServerAnswersDecideTheResult) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    bool ok;
    bool uncertain;  // kept as "may have printed": RETRY asks first
  };
  // A success code in HTTP, but only 200 counts as printed here, so this job is kept, and as
  // certainly not printed.
  ScriptedResponse created;
  created.status = 201;
  ScriptedResponse silent = ScriptedResponse::json(200, QJsonObject{});
  // 3,000 ms against the fixture's remote limit of 1,000 ms.
  silent.delayMs = 3000;  // past the shortened time-out
  const std::vector<Case> cases{
      {"200", ScriptedResponse::json(200, QJsonObject{}), true, false},
      {"201", created, false, false},
      {"busy", ScriptedResponse::json(503, QJsonObject{}), false, false},
      {"its printer failed mid-job", ScriptedResponse::json(500, QJsonObject{}), false, true},
      {"no answer", silent, false, true},
      // Taken, then the connection dropped: sent again it would print twice.
      {"dropped after the job went out", ScriptedResponse::dropped(), false, true},
  };
  useRemote(QStringLiteral("127.0.0.1"));
  auto& p = printer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    backend.once("POST", "/print", c.answer);
    // Failed jobs pile up from case to case, so each case is measured against the count before it.
    const qsizetype keptBefore = p.state().failedJobs.size();
    EXPECT_EQ(print("remote job"), c.ok);
    const auto posts = backend.requestsTo("POST", "/print");
    // One request even when the answer is a failure: a remote job is not sent again by itself.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, "remote job");
    EXPECT_EQ(posts[0].header("content-type"), "application/octet-stream");
    // The job's id: the same on every try, so the other till prints it once.
    EXPECT_FALSE(posts[0].header("x-print-job-id").isEmpty());
    if (!c.ok) {
      ASSERT_EQ(p.state().failedJobs.size(), keptBefore + 1);
      EXPECT_EQ(p.state().failedJobs.last().uncertain, c.uncertain);
      // The kept job carries the id that was sent, so a later retry can present itself as the same
      // job.
      EXPECT_EQ(p.state().failedJobs.last().id.toLatin1(), posts[0].header("x-print-job-id"));
    }
  }
  // Six cases, of which just the plain 200 succeeds.
  EXPECT_EQ(p.state().failedJobs.size(), 5);
  EXPECT_TRUE(hasLine(p.state(), QStringLiteral("Local Remote print failed with status: 201")));
}

TEST_F(PrinterProviderTest, RelayJobsArePutToTheShopPhoneTopic) {
  prefs().setString(PrintRelay::kBaseUrlKey, backend.baseUrl() + QStringLiteral("/relay"));
  backend.on("PUT", "/relay/tallimor_print_" + kPhone, ScriptedResponse::json(QJsonObject{}));
  // The word in another case with blanks around it, an empty address and no address at all lead to
  // the relay alike.
  for (const QString& ip : {QStringLiteral(" Cloud "), QStringLiteral(""), QString()}) {
    SCOPED_TRACE(ip.isNull() ? "no saved address" : ip.toStdString());
    // Needed for the last round: a null address writes nothing, so the value of the round before
    // would stay.
    prefs().remove(QStringLiteral("saved_printer_ip"));
    useRemote(ip);
    restartProgram();
    auto& shop = ref->read(shopProfileProvider);
    // The topic is built from the shop's phone number, which is known once the profile has loaded.
    ASSERT_TRUE(test::waitUntil([&shop] { return shop.state().hasData(); }));
    // Drops the requests of start-up, the profile fetch among them.
    backend.clearRequests();
    EXPECT_TRUE(print("relayed"));
    const auto puts = backend.requestsTo("PUT", "/relay/tallimor_print_" + kPhone);
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].body, "relayed");
    EXPECT_EQ(puts[0].header("content-length"), "7");
  }
}

TEST_F(PrinterProviderTest, WithARelayKeyJobsArePutToTheKeysTopicNeverThePhones) {
  prefs().setString(PrintRelay::kBaseUrlKey, backend.baseUrl() + QStringLiteral("/relay"));
  const QString key = PrintRelay::newKey();
  // Saved before the restart, so the rebuilt providers start with the key in place.
  ASSERT_TRUE(PrintRelay::saveKey(key));
  const QString topic = QStringLiteral("/relay/") + PrintRelay::topicForKey(key);
  backend.on("PUT", topic, ScriptedResponse::json(QJsonObject{}));
  useRemote(QStringLiteral("cloud"));
  restartProgram();
  auto& shop = ref->read(shopProfileProvider);
  // The phone is known by now, so the topic below is chosen by the key and not for want of a
  // number.
  ASSERT_TRUE(test::waitUntil([&shop] { return shop.state().hasData(); }));
  backend.clearRequests();
  EXPECT_TRUE(print("keyed"));
  ASSERT_EQ(backend.requestsTo("PUT", topic).size(), 1);
  EXPECT_TRUE(backend.requestsTo("PUT", "/relay/tallimor_print_" + kPhone).isEmpty());
}

TEST_F(PrinterProviderTest, ASavedDefaultAddressIsAPrintServerNotTheRelay) {
  // The fake back end plays an HTTP proxy, so the job that is meant for the
  // shop's machine at that address is seen here and nothing leaves loopback.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), backend.port()));
  prefs().setString(PrintRelay::kBaseUrlKey, backend.baseUrl() + QStringLiteral("/relay/"));
  useRemote(QStringLiteral("192.168.1.100"));
  // A request sent through a proxy can name its full URL, so a fallback answers here instead of a
  // route for one path; the check below likewise looks at the end of the path.
  backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::json(200, QJsonObject{}); });

  // Kept in a variable so that the proxy is reset before the result is checked.
  const bool ok = print("to the shop's machine");
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  EXPECT_TRUE(ok);
  // One request in all: the job did not also go to the relay, although a relay is set up.
  ASSERT_EQ(backend.requestCount(), 1);
  EXPECT_EQ(backend.requests()[0].method, QStringLiteral("POST"));
  EXPECT_TRUE(backend.requests()[0].path.endsWith(QStringLiteral("/print")));
  EXPECT_EQ(backend.requests()[0].body, "to the shop's machine");
  EXPECT_TRUE(hasLine(printer().state(), QStringLiteral("Sending print job to Local Print Server (192.168.1.100)")));
}

TEST_F(PrinterProviderTest, RelayJobsFailClearlyWithoutARelayOrAPhone) {
  useRemote(QStringLiteral("cloud"));
  struct Case {
    const char* name;
    QString relay;
    bool phone;
    QString error;
  };
  // The first two cases have a phone but no usable relay, the third a relay but no phone, so each
  // message can be traced to one cause.
  const std::vector<Case> cases{
      {"relay unset", QString(), true, PrintRelay::notSetUpMessage()},
      {"plain http off loopback", QStringLiteral("http://relay.example/"), true, PrintRelay::notSetUpMessage()},
      {"no phone", backend.baseUrl() + QStringLiteral("/relay/"), false, PrintRelay::noPhoneMessage()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().setString(PrintRelay::kBaseUrlKey, c.relay);
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"phone", c.phone ? kPhone : QString()}}));
    // A cached profile could bring back the phone from the case before.
    prefs().remove(ShopProfileNotifier::kCacheKey);
    restartProgram();
    auto& shop = ref->read(shopProfileProvider);
    ASSERT_TRUE(test::waitUntil([&shop] { return shop.state().hasData(); }));
    backend.clearRequests();
    EXPECT_FALSE(print("relayed"));
    // Jobs kept in earlier cases come back after the restart, so the newest one, at the end, is
    // the one to look at.
    EXPECT_TRUE(printer().state().failedJobs.last().error.startsWith(c.error));
    // Without a phone the job must not fall back to a shared topic.
    EXPECT_TRUE(backend.requestsTo("PUT", "/relay/tallimor_print_default").isEmpty());
    // The job is refused before anything is sent, not after a failed try.
    EXPECT_EQ(backend.requestCount(), 0);
  }
}

}  // namespace
}  // namespace tallimor
