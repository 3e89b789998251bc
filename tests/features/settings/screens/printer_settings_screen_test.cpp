/*
 * Drives the printer screen and the per-device print settings with real clicks and keystrokes
 * against a fake USB printer, a fake network printer and a scripted back end. The fixture points
 * the printer transport at the fakes through a provider override, made before the printer provider
 * is read, so a test that builds a new container has to repeat it. Tests let the printer notifier
 * settle, open a screen, and then either work the controls or set a PrinterState by hand. Results
 * are read from the labels, the preferences and the bytes the fakes took in. Preferences are what
 * outlives a container, so a remembered printer is staged by writing them before the notifier
 * starts.
 */
#include "core/platform/bluetooth_printer_link.h"
#include "core/platform/preferences_store.h"
#include "core/services/print_relay.h"
#include "core/providers/permissions_provider.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/segmented_choice.h"
#include "core/widgets/switch_tile.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/device_printer_settings_screen.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/settings/widgets/relay_key_section.h"
#include "features/settings/widgets/test_print.h"
#include "support/escpos_notation.h"
#include "support/fake_network_printer.h"
#include "support/fake_usb_device.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::FakeNetworkPrinter;
using test::FakeUsbDevice;
using test::runTask;
using test::ScriptedResponse;
using test::waitUntil;

// Each test gets its own fake devices. USB is the kind in force when nothing is stored, so a plain
// open() scans the fake device folder.
class PrinterSettingsScreenTest : public test::ScreenTest {
 protected:
  // An empty widget is the root, so the printer screens are pushed above it and can be popped; a
  // navigator count of 1 means that none is open.
  void SetUp() override {
    ScreenTest::SetUp();
    overrideTransport();
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }

  // The settings are captured by value because the factory runs later, after this function has
  // returned. The short time limits keep tests of unreachable or stalled printers quick.
  void overrideTransport() {
    PrinterTransportSettings s;
    s.usbDeviceDir = usb->deviceDir();
    s.usbSysfsDir = usb->sysfsDir();
    s.networkPort = network.port();
    s.connectTimeoutMs = 300;
    s.stallTimeoutMs = 300;
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }

  // Waits for the start and the first scan on every call, so a test never reads a half-started
  // notifier. A state set by hand with isScanning true would hold it up until the wait gives in; a
  // test that sets one must keep the reference it got earlier.
  PrinterNotifier& printer() {
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(waitUntil([&p] { return p.isStarted() && !p.state().isScanning; }));
    return p;
  }
  // Waits until the printer notifier settled, then opens the screen.
  PrinterSettingsScreen* open() {
    printer();
    nav->push([this](Navigator& n) -> QWidget* { return new PrinterSettingsScreen(*ref, n); });
    return top<PrinterSettingsScreen>();
  }
  // The assertion ends this helper only, not the test that called it: a missing widget is recorded
  // as a failure and the test goes on.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // The text is typed key by key, so the field reports its edits as it does for a person. An empty
  // text leaves the field cleared.
  static void retype(QLineEdit* e, const QString& text) {
    e->selectAll();
    e->del();
    QTest::keyClicks(e, text);
  }
  // Stores what a till that has used a USB printer before would hold, type 1 being USB. It must
  // run before the first printer() or open(), because the notifier connects to the remembered
  // printer as it starts.
  void useUsbNode() {
    prefs().setInt(QStringLiteral("saved_printer_type"), 1);
    prefs().setString(QStringLiteral("saved_printer_address"), usb->nodePath());
    prefs().setString(QStringLiteral("saved_printer_name"), QStringLiteral("Counter"));
  }
  // The marker keeps a label that does not exist apart from one that is empty.
  static QString text(QWidget* row, const char* name) {
    auto* l = row->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
  // Searches the whole window and not only the current screen, and gives null while no such dialog
  // is there, so it can be polled.
  AppDialog* dialog(const char* name) const { return nav->window()->findChild<AppDialog*>(QString::fromLatin1(name)); }

  std::unique_ptr<FakeUsbDevice> usb = std::make_unique<FakeUsbDevice>();
  FakeNetworkPrinter network;
};

TEST_F(PrinterSettingsScreenTest, AnEmptyListSaysWhy) {
  // Unplugged before the screen opens, so that the first scan already finds nothing.
  usb->unplug();
  auto* s = open();
  EXPECT_EQ(s->currentView(), "devices");
  EXPECT_EQ(s->kindChoice()->highlighted(), "USB");
  EXPECT_TRUE(s->emptyText()->isVisible());
  EXPECT_EQ(s->emptyText()->text(), "No usb devices found.");
  EXPECT_EQ(s->emptyHint()->text(), "No printer under " + usb->deviceDir() + ": plug it in and switch it on");
  shot(QStringLiteral("settings-printer_settings-usb-empty"));

  click(s->kindChoice()->box("Bluetooth"));
  // Choosing another kind starts a scan of its own, so both the new kind and the end of that scan
  // are awaited.
  ASSERT_TRUE(waitUntil([&] { return !printer().state().isScanning && printer().state().connectionType == AppPrinterType::bluetooth; }));
  EXPECT_EQ(prefs().getInt("saved_printer_type"), 0);
  EXPECT_EQ(s->emptyText()->text(), "No bluetooth devices found.");
  // This machine has no adapter (or no Bluetooth in the build): the hint says which.
  const QString hint = s->emptyHint()->text();
  // The reason differs from machine to machine, so the hint is compared with the scan error in the
  // log instead of a fixed text.
  EXPECT_FALSE(printer().state().debugLogs.filter("Scan error: " + hint).isEmpty()) << hint.toStdString();
  EXPECT_NE(hint, "Make sure Bluetooth is enabled and devices are paired.");
}

TEST_F(PrinterSettingsScreenTest, RowsSpinnerAndTheConnectedPrinter) {
  auto* s = open();
  auto& p = printer();
  // The connected printer and the first row share a name but not an address. That row is expected
  // to show as connected, so the match goes by name.
  PrinterDeviceInfo counter{QStringLiteral("Counter"), std::nullopt, std::nullopt, QStringLiteral("/dev/usb/lp0")};
  PrinterDeviceInfo sameName{QStringLiteral("Counter"), std::nullopt, std::nullopt, QStringLiteral("/dev/usb/lp3")};
  PrinterDeviceInfo vendorOnly{QStringLiteral("Kitchen"), QStringLiteral("1155"), std::nullopt, std::nullopt};
  PrinterDeviceInfo nothing{QStringLiteral("Mystery"), std::nullopt, std::nullopt, std::nullopt};
  PrinterState st = p.state();
  st.devices = {sameName, vendorOnly, nothing};
  st.connectedDevice = counter;
  st.isConnected = true;
  p.setState(st);

  const QList<QWidget*> rows = s->deviceRows();
  ASSERT_EQ(rows.size(), 3);
  // The subtitle takes the best address there is. The node lp3 counts from zero and reads "USB
  // port 4"; a printer known only by its vendor shows that number; one with neither is "Unknown
  // address".
  const struct {
    const char* subtitle;
    bool connected;
  } want[] = {{"USB port 4", true}, {"VID: 1155", false}, {"Unknown address", false}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text(rows[i], "RowSubtitle"), want[i].subtitle);
    EXPECT_EQ(rows[i]->findChild<QLabel*>("RowConnected") != nullptr, want[i].connected);
    EXPECT_EQ(rows[i]->findChild<QToolButton*>("RowSettings") != nullptr, want[i].connected);
    // A row offers either the gear or the connect button, never both.
    EXPECT_EQ(rows[i]->findChild<QPushButton*>("RowConnect") != nullptr, !want[i].connected);
  }
  EXPECT_EQ(s->statusLabel()->text(), "Status: Connected");
  EXPECT_EQ(s->deviceLabel()->text(), "Device: Counter");
  EXPECT_TRUE(s->disconnectButton()->isVisible());
  shot(QStringLiteral("settings-printer_settings-usb-list"));

  // The gear opens the device settings titled with the row's printer.
  click(rows[0]->findChild<QToolButton*>("RowSettings"));
  auto* device = top<DevicePrinterSettingsScreen>();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->appBar()->title().endsWith("Counter"));
  nav->pop();

  // While a scan runs only the spinner shows, whatever the list holds.
  st.isScanning = true;
  // The three devices are still in the state, yet no row may show: the scan takes precedence over
  // the list.
  p.setState(st);
  EXPECT_TRUE(s->spinner()->isVisible());
  EXPECT_TRUE(s->deviceRows().isEmpty());
  EXPECT_FALSE(s->emptyText()->isVisible());
}

TEST_F(PrinterSettingsScreenTest, StatusCardOpensDeviceSettingsOnlyWhileConnected) {
  auto* s = open();
  auto& p = printer();
  // Nothing is connected yet, so the click must leave the same screen on top.
  click(s->statusCard());
  EXPECT_EQ(top<PrinterSettingsScreen>(), s);
  PrinterState st = p.state();
  st.isConnected = true;
  // Connected without a device is a state of its own, and the settings title then falls back to
  // "Network Printer".
  st.connectedDevice.reset();
  p.setState(st);
  click(s->statusCard());
  auto* device = top<DevicePrinterSettingsScreen>();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->appBar()->title().endsWith("Network Printer"));
}

TEST_F(PrinterSettingsScreenTest, NetworkAddressGoesThroughTheField) {
  auto* s = open();
  click(s->kindChoice()->box("Network"));
  ASSERT_TRUE(waitUntil([&] { return printer().state().connectionType == AppPrinterType::network; }));
  EXPECT_EQ(s->currentView(), "network");
  // Nothing has been stored yet, so the field shows the default address.
  EXPECT_EQ(s->networkAddressField()->text(), "192.168.1.100");
  EXPECT_FALSE(printer().state().isScanning);
  // The log keeps past scans as well, so this also rules out one that began and ended before the
  // check.
  EXPECT_TRUE(printer().state().debugLogs.filter("Scanning for network").isEmpty());

  click(s->scanButton());
  EXPECT_EQ(snackText(), "Network printers cannot be scanned. Enter IP manually.");
  EXPECT_FALSE(printer().state().isScanning);

  struct Case {
    const char* typed;
    const char* error;  // nullptr: stored and connected
    const char* stored;
  };
  // The refused addresses come first: three numbers instead of four, markup, and 300, which is
  // above the 255 a part may hold. The last one is loopback, where the fake printer listens, typed
  // with blanks that must not be stored.
  const Case cases[] = {
      {"1.2.3", "Invalid printer address", nullptr},
      {"<b>x</b>", "Invalid printer address", nullptr},
      {"300.1.1.1", "Invalid printer address", nullptr},
      {" 127.0.0.1 ", nullptr, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Taken before the click so that a refused address can be shown to have changed nothing: same
    // stored value, no new connection.
    const int before = network.connectionCount();
    const auto storedBefore = prefs().getString("saved_printer_ip");
    retype(s->networkAddressField(), QString::fromLatin1(c.typed));
    // The network and remote views edit one address. The other field follows each key and holds
    // the text exactly as typed, blanks included.
    EXPECT_EQ(s->remoteAddressField()->text(), QString::fromLatin1(c.typed));
    click(s->networkConnectButton());
    if (c.error) {
      ASSERT_TRUE(waitUntil([&] { return s->networkError()->isVisible(); }));
      EXPECT_EQ(s->networkError()->text(), c.error);
      EXPECT_EQ(prefs().getString("saved_printer_ip"), storedBefore);
      EXPECT_EQ(network.connectionCount(), before);
      EXPECT_FALSE(printer().state().isConnected);
    } else {
      // One press connects to the address just typed.
      ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
      EXPECT_FALSE(s->networkError()->isVisible());
      EXPECT_EQ(prefs().getString("saved_printer_ip"), c.stored);
      EXPECT_EQ(printer().state().ipAddress, c.stored);
      EXPECT_EQ(s->statusLabel()->text(), "Status: Connected");
      EXPECT_GT(network.connectionCount(), before);
    }
  }
  shot(QStringLiteral("settings-printer_settings-network"));
}

TEST_F(PrinterSettingsScreenTest, AFailedConnectionShowsItsReasonOnTheCard) {
  auto* s = open();
  click(s->kindChoice()->box("Network"));
  ASSERT_TRUE(waitUntil([&] { return printer().state().connectionType == AppPrinterType::network; }));
  retype(s->networkAddressField(), QStringLiteral("127.0.0.2"));
  // Nothing listens on the printer port at this address.
  click(s->networkConnectButton());
  // The limit is far above the 300 ms a connection may take, as the wait ends as soon as a reason
  // is there.
  ASSERT_TRUE(waitUntil([&] { return !printer().state().connectError.isEmpty(); }, 8000));
  EXPECT_EQ(s->statusLabel()->text(), "Status: Disconnected");
  EXPECT_TRUE(s->connectErrorLabel()->isVisible());
  // The card repeats the notifier's own reason, whose wording depends on how the connection
  // failed, so no fixed text is compared.
  EXPECT_EQ(s->connectErrorLabel()->text(), printer().state().connectError);
}

TEST_F(PrinterSettingsScreenTest, RemoteViewSavesAddressAndPaperWidth) {
  auto* s = open();
  click(s->kindChoice()->box("Remote"));
  ASSERT_TRUE(waitUntil([&] { return printer().state().connectionType == AppPrinterType::remote; }));
  EXPECT_EQ(s->currentView(), "remote");
  EXPECT_EQ(s->remoteWidthChoice()->highlighted(), "80MM");

  click(s->remoteWidthChoice()->box("58MM"));
  ASSERT_TRUE(waitUntil([&] { return s->remoteWidthChoice()->highlighted() == "58MM"; }));
  // The remote view keeps its width under the web_ key. The device_ key still reads 80mm, so
  // choosing a width for one does not change the other.
  EXPECT_EQ(prefs().getString("web_paperWidth"), "58mm");
  EXPECT_EQ(prefs().getString("device_paperWidth"), "80mm");

  // An empty address is a choice too: the relay prints then.
  retype(s->remoteAddressField(), QString());
  click(s->saveIpButton());
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Desktop IP Address Saved"; }));
  EXPECT_EQ(prefs().getString("saved_printer_ip"), "");
  EXPECT_EQ(printer().state().ipAddress, "");

  click(s->scanButton());
  // The same button answers differently by kind: the network view refuses to scan, this one
  // announces a scan.
  EXPECT_EQ(snackText(), "Scanning for USB / Installed Printers...");
  shot(QStringLiteral("settings-printer_settings-remote"));
}

// Cloud printing's key: made on one till, typed on the others; without one
// the screen says plainly who can print here.
TEST_F(PrinterSettingsScreenTest, TheCloudPrintingKeyIsMadeTypedAndRemovedWithPlainWords) {
  // The screen is closed again at once, as the relay address is stored before the next one is
  // opened. isVisibleTo asks whether the section would show along with the screen, so it does not
  // matter whether the window is up or scrolled.
  EXPECT_FALSE(open()->relayKeySection()->isVisibleTo(top<PrinterSettingsScreen>()));  // no relay: no key to set
  nav->pop();
  prefs().setString(PrintRelay::kBaseUrlKey, QStringLiteral("https://relay.example/"));
  auto* s = open();
  RelayKeySection* k = s->relayKeySection();
  ASSERT_TRUE(k->isVisibleTo(s));
  EXPECT_TRUE(k->stateText()->text().contains("anyone who knows the shop's phone number can print"));
  EXPECT_FALSE(k->removeButton()->isEnabled());

  // Typed wrong: refused, nothing stored.
  retype(k->keyField(), QStringLiteral("1234"));
  // The reason appears beside the field and the store stays empty, so a bad key can never replace
  // "no key".
  click(k->saveButton());
  EXPECT_TRUE(k->errorText()->isVisibleTo(s));
  EXPECT_FALSE(PrintRelay::storedKey().has_value());

  click(k->makeButton());
  // Read while the new key is still in the field in plain text. Everything after is compared with
  // this value.
  const QString made = k->keyField()->text();
  EXPECT_EQ(k->keyField()->echoMode(), QLineEdit::Normal);  // to be copied to the other tills
  EXPECT_FALSE(k->errorText()->isVisibleTo(s));
  click(k->saveButton());
  EXPECT_EQ(snackText(), "Cloud printing key saved");
  EXPECT_EQ(PrintRelay::storedKey(), made);
  EXPECT_TRUE(k->stateText()->text().contains("only once it uses the same key"));
  // Once saved, the key is no longer shown in plain text.
  EXPECT_NE(k->keyField()->echoMode(), QLineEdit::Normal);
  shot(QStringLiteral("settings-printer_settings-relay_key"));

  // Another till: the key typed as read out, in groups and upper case.
  QString grouped;
  // Cuts the key into fours, so "ab12cd34" becomes "AB12 CD34 " with a blank at the end as well.
  // Saving has to undo the blanks and the capitals, or two tills would hold different keys.
  for (int i = 0; i < made.size(); i += 4) grouped += made.mid(i, 4).toUpper() + QLatin1Char(' ');
  // The stored key is removed first, so what is found at the end can only come from the typed
  // groups.
  click(k->removeButton());
  EXPECT_EQ(snackText(), "Cloud printing key removed");
  EXPECT_FALSE(PrintRelay::storedKey().has_value());
  retype(k->keyField(), grouped);
  click(k->saveButton());
  EXPECT_EQ(PrintRelay::storedKey(), made);
}

TEST_F(PrinterSettingsScreenTest, DisconnectForgetsThePrinterAcrossARestart) {
  useUsbNode();
  auto* s = open();
  // No click is needed: the notifier connects by itself to the printer that useUsbNode() stored.
  ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
  EXPECT_EQ(s->statusLabel()->text(), "Status: Connected");
  click(s->disconnectButton());
  ASSERT_TRUE(waitUntil([&] { return !printer().state().isConnected; }));
  EXPECT_FALSE(s->disconnectButton()->isVisible());
  // All four keys must go. Any one left behind would bring part of the old printer back at the
  // next start.
  for (const char* key : {"saved_printer_address", "saved_printer_name", "saved_printer_type", "saved_printer_ip"})
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;

  // Plays a restart: everything in memory is rebuilt and only the preferences carry over. The
  // navigator is deleted before its container is replaced, since its screens refer to that
  // container, and the transport override must be made again for the new one.
  delete nav;
  ref = std::make_unique<ProviderContainer>();
  overrideTransport();
  nav = new Navigator;
  nav->show();
  nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  auto* again = open();
  EXPECT_EQ(again->kindChoice()->highlighted(), "USB");
  EXPECT_EQ(again->statusLabel()->text(), "Status: Disconnected");
  EXPECT_FALSE(printer().state().connectedDevice.has_value());
}

TEST_F(PrinterSettingsScreenTest, RefreshScansAndClearsTheQueueOnlyWhenConfirmed) {
  backend.on("DELETE", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"success", true}}));
  auto* s = open();
  // Opening the screen has already scanned, so the later check counts from here.
  const int scans = printer().state().debugLogs.filter("Scanning for usb").size();
  // Declining comes first, so that the request count must still be 0 after it and 1 after the
  // confirmed round; the back end counts over both.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    click(s->refreshAction());
    ASSERT_TRUE(waitUntil([&] { return dialog("ClearQueueDialog") != nullptr; }));
    AppDialog* d = dialog("ClearQueueDialog");
    QStringList texts;
    // The question is looked for among all labels of the dialog, so its place in the layout does
    // not matter.
    for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Clear all waiting print jobs?")) << texts.join('|').toStdString();
    const auto buttons = d->findChildren<AppButton*>();
    // The first button declines and the last confirms.
    click(confirm ? buttons.last() : buttons.first());
    if (confirm) ASSERT_TRUE(waitUntil([&] { return snackText() == "Print queue cleared."; }));
    else QTest::qWait(50);
    EXPECT_EQ(backend.requestsTo("DELETE", "/api/print_queue").size(), confirm ? 1 : 0);
  }
  // The scan runs either way.
  EXPECT_EQ(printer().state().debugLogs.filter("Scanning for usb").size(), scans + 2);

  // Now the back end refuses. The old success message is hidden below, or the last check would
  // find it and fail for the wrong reason.
  backend.on("DELETE", "/api/print_queue", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}));
  SnackBar::hideCurrent(nav);
  click(s->refreshAction());
  ASSERT_TRUE(waitUntil([&] { return dialog("ClearQueueDialog") != nullptr; }));
  click(dialog("ClearQueueDialog")->findChildren<AppButton*>().last());
  ASSERT_TRUE(waitUntil([&] { return !printer().state().debugLogs.filter("Failed to clear print queue: ").isEmpty(); }));
  EXPECT_NE(snackText(), "Print queue cleared.");
}

TEST_F(PrinterSettingsScreenTest, TestPrintReportsAndShowsTheNewestLogLines) {
  useUsbNode();
  auto* s = open();
  ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
  // Fills the log past the 20 lines the dialog shows, so that the cut is really tested.
  for (int i = 0; i < 30; ++i) printer().addLog(QStringLiteral("filler %1").arg(i));
  click(s->testPrintButton());
  ASSERT_TRUE(waitUntil([&] { return nav->window()->findChild<AppDialog*>("PrintDebugLogs") != nullptr; }));
  EXPECT_EQ(snackText(), "Test Print sent successfully!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  // Read from what reached the fake device, so the success message is backed by an actual page.
  EXPECT_TRUE(test::printedTexts(usb->contents()).contains("PRINTER DIAGNOSTIC TEST"));
  auto* logs = nav->window()->findChild<AppDialog*>("PrintDebugLogs");
  QStringList lines;
  for (QLabel* l : logs->findChildren<QLabel*>("LogLine")) lines << l->text();
  // The log keeps its newest entry first, while the dialog reads downwards in time: its first line
  // is entry 19 of the log and its last line is entry 0.
  const QStringList newest = printer().state().debugLogs.mid(0, 20);
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines.first(), newest.last());
  EXPECT_EQ(lines.last(), newest.first());
  test::saveShot(*logs, QStringLiteral("settings-printer_settings-debug_logs"));
  // The dialog has to be gone before the second print, or the search for the next one would find
  // this one.
  click(logs->findChildren<AppButton*>().last());
  ASSERT_TRUE(waitUntil([&] { return nav->window()->findChild<AppDialog*>("PrintDebugLogs") == nullptr; }));

  // A failure is red and still opens the log.
  usb->unplug();
  // The bar's action is used this time, so both controls of the screen are covered. The printer
  // was unplugged while connected, so the failure shows up only when the page is written.
  click(s->testPrintAction());
  ASSERT_TRUE(waitUntil([&] { return nav->window()->findChild<AppDialog*>("PrintDebugLogs") != nullptr; }, 8000));
  // What the printer said is the message, not a guess at the cause.
  EXPECT_TRUE(snackText().startsWith("Not printed. ") && snackText().contains("plug the printer in"))
      << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
}

TEST_F(PrinterSettingsScreenTest, ClosingDuringATestPrintShowsNothing) {
  // A network job needs a connection of its own, so it is still under way
  // when the screen closes.
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  // Type 2 with the loopback address makes the notifier connect to the fake network printer as it
  // starts.
  prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  auto* s = open();
  ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
  click(s->testPrintButton());
  // Makes sure that the job is still under way. Had it finished already, closing the screen would
  // prove nothing.
  ASSERT_TRUE(printer().state().debugLogs.filter("Bytes sent successfully").isEmpty());
  nav->pop();
  // The log belongs to the notifier and not to the screen, so it can still tell when the job ends.
  // The page is printed although nobody is there to see the outcome.
  ASSERT_TRUE(waitUntil([&] { return !printer().state().debugLogs.filter("Bytes sent successfully").isEmpty(); }));
  // Leaves time for a late answer to reach the closed screen, which must then show neither a
  // dialog nor a new message.
  QTest::qWait(20);
  ASSERT_TRUE(network.waitForBytes(1000));
  EXPECT_TRUE(test::printedTexts(network.received()).contains("PRINTER DIAGNOSTIC TEST"));
  EXPECT_EQ(nav->window()->findChild<AppDialog*>("PrintDebugLogs"), nullptr);
  EXPECT_EQ(snackText(), "Sending Test Print...");
}

TEST_F(PrinterSettingsScreenTest, AFailingPreferencesWriteChangesNothing) {
  auto* s = open();
  // Written directly to the store after the notifier has started, so its state does not know this
  // address.
  prefs().setString("saved_printer_ip", "10.0.0.5");
  // Swapped in after the screen has opened: from here on the preferences can be read but every
  // write fails.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(dataPath("prefs.json")));
  click(s->kindChoice()->box("Remote"));
  // A refused change gives no event to wait for, so a short pause lets a wrong one show itself.
  QTest::qWait(20);
  EXPECT_EQ(printer().state().connectionType, AppPrinterType::usb);
  EXPECT_EQ(s->kindChoice()->highlighted(), "USB");

  // Shown on the remote view, where the address is saved.
  PrinterState st = printer().state();
  // The kind is set in the state directly, because a tap cannot get to the remote view while the
  // store refuses to save the kind.
  st.connectionType = AppPrinterType::remote;
  printer().setState(st);
  retype(s->remoteAddressField(), QStringLiteral("10.0.0.9"));
  click(s->saveIpButton());
  ASSERT_TRUE(waitUntil([&] { return s->remoteError()->isVisible(); }));
  EXPECT_EQ(s->remoteError()->text(), "Could not save the printer address");
  EXPECT_NE(snackText(), "Desktop IP Address Saved");
  EXPECT_EQ(printer().state().ipAddress, "192.168.1.100");

  // The device settings stay as they were shown.
  click(s->remoteWidthChoice()->box("58MM"));
  QTest::qWait(20);
  EXPECT_EQ(s->remoteWidthChoice()->highlighted(), "80MM");
}

TEST_F(PrinterSettingsScreenTest, ARoleWithoutPrinterSettingsGetsNoScreen) {
  prefs().setString("active_role", "Cashier");
  // The role's list names billing only, so the key for printer settings is absent and not switched
  // off.
  prefs().setString("role_permissions", "{\"Cashier\": [\"pos_billing\"]}");
  open();
  // The return value of open() is not used, as the refused screen does not stay. What remains is
  // the empty root.
  ASSERT_TRUE(waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), kPermissionRefusedMessage);
}

// ---- Device print settings --------------------------------------------------

class DevicePrinterSettingsScreenTest : public PrinterSettingsScreenTest {
 protected:
  // Both screens are pushed, because the tests that leave the device settings expect the printer
  // screen underneath. The printer is named "Counter", like the one useUsbNode() stores.
  DevicePrinterSettingsScreen* openDevice() {
    printer();
    nav->push([this](Navigator& n) -> QWidget* { return new PrinterSettingsScreen(*ref, n); });
    nav->push([this](Navigator& n) -> QWidget* { return new DevicePrinterSettingsScreen(*ref, n, "Counter"); });
    return top<DevicePrinterSettingsScreen>();
  }
  DevicePrintSettingsModel settings() { return ref->read(devicePrintSettingsProvider).state(); }
};

TEST_F(DevicePrinterSettingsScreenTest, HighlightsFollowTheStoredValues) {
  struct Case {
    const char* paper;  // nullptr: nothing stored
    const char* highlighted;
  };
  // The comparison ignores case, so a stored "80MM" still finds its box. "A4" belongs to no box,
  // and nothing is highlighted rather than a default the till would not be using.
  const Case cases[] = {{nullptr, "80MM"}, {"76.2mm", "76.2MM"}, {"80MM", "80MM"}, {"A4", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper ? c.paper : "none");
    prefs().clear();
    if (c.paper) prefs().setString("device_paperWidth", QString::fromLatin1(c.paper));
    // Each round needs a new container, since the old one may already have read the settings of
    // the round before.
    ref = std::make_unique<ProviderContainer>();
    overrideTransport();
    auto* s = openDevice();
    EXPECT_EQ(s->paperWidthChoice()->highlighted(), c.highlighted);
    EXPECT_EQ(s->contentChoice()->highlighted(), "RECEIPT");
    EXPECT_EQ(s->modeChoice()->highlighted(), "TEXT");
    EXPECT_FALSE(s->autoPrintSwitch()->isChecked());
    EXPECT_EQ(s->lineSpacingList()->currentText(), "2mm");
    if (!c.paper) shot(QStringLiteral("settings-device_printer_settings-defaults"));
    // The screens refer to this round's container. Replacing the root and then running the
    // deferred deletions makes sure that they are really gone before the next round replaces it.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(DevicePrinterSettingsScreenTest, TapsStoreAtOnceAndKeepTheUntouchedFields) {
  // The upper-case width and the web_ values are set up to be watched: the first has to be
  // rewritten by a tap, the others must come through every change untouched.
  prefs().setString("device_paperWidth", "80MM");
  prefs().setString("device_fontSize", "Large");
  prefs().setString("web_leftMargin", "6mm");
  prefs().setBool("web_showPreviewModal", false);
  auto* s = openDevice();
  EXPECT_EQ(s->paperWidthChoice()->highlighted(), "80MM");
  // The highlighted box stores its lower-case value.
  click(s->paperWidthChoice()->box("80MM"));
  // A tap on the box already highlighted is not ignored: it turns the stored "80MM" into "80mm".
  ASSERT_TRUE(waitUntil([&] { return prefs().getString("device_paperWidth") == "80mm"; }));

  // Two taps before the first write lands both stay.
  click(s->paperWidthChoice()->box("58MM"));
  // Follows the paper tap without a pause. Each change has to build on the one before it, even if
  // that is not written yet, or this tap would put the old paper width back.
  click(s->contentChoice()->box("BOTH"));
  click(s->autoPrintSwitch());
  click(s->latinLettersSwitch());
  // Sends the signal a pick from the list would send; entry 3 is 5mm.
  s->lineSpacingList()->activated(3);
  // The last change is awaited, and the earlier ones are checked after it.
  ASSERT_TRUE(waitUntil([&] { return settings().lineSpacing == "5mm"; }));
  EXPECT_EQ(prefs().getString("device_paperWidth"), "58mm");
  EXPECT_EQ(prefs().getString("device_printContent"), "BOTH");
  EXPECT_EQ(prefs().getBool("device_autoPrintOnSale"), true);
  EXPECT_EQ(prefs().getBool("device_printLatinLetters"), true);
  EXPECT_EQ(prefs().getString("device_lineSpacing"), "5mm");
  EXPECT_EQ(prefs().getString("device_fontSize"), "Large");
  EXPECT_EQ(prefs().getString("web_leftMargin"), "6mm");
  EXPECT_EQ(prefs().getBool("web_showPreviewModal"), false);
  EXPECT_EQ(s->paperWidthChoice()->highlighted(), "58MM");
  EXPECT_EQ(s->contentChoice()->highlighted(), "BOTH");
  EXPECT_TRUE(s->autoPrintSwitch()->isChecked());
  shot(QStringLiteral("settings-device_printer_settings-changed"));
}

// Before, a tap the disk refused left the new value showing and said nothing:
// the next print used the old one.
TEST_F(DevicePrinterSettingsScreenTest, AChangeTheDiskRefusesIsSaidAndTheControlsShowWhatIsStored) {
  auto* s = openDevice();
  // The store turns read-only only now, so the screen has opened with the values it must go back
  // to.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(dataPath("prefs.json")));
  click(s->latinLettersSwitch());
  ASSERT_TRUE(waitUntil([&] { return snackText().startsWith("Print setting not saved: "); }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // The switch returns to the stored value and does not stay where the tap put it.
  EXPECT_FALSE(s->latinLettersSwitch()->isChecked());
  click(s->paperWidthChoice()->box("58MM"));
  ASSERT_TRUE(waitUntil([&] { return s->paperWidthChoice()->highlighted() == "80MM"; }));
  EXPECT_FALSE(settings().latinLetters);
  EXPECT_EQ(settings().paperWidth, "80mm");
}

TEST_F(DevicePrinterSettingsScreenTest, TestPrintUsesTheChosenPaperAndOpensNoLog) {
  useUsbNode();
  auto* s = openDevice();
  ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
  click(s->paperWidthChoice()->box("58MM"));
  // Waits for the new width to be in the settings, so that the page below is made with it.
  ASSERT_TRUE(waitUntil([&] { return settings().paperWidth == "58mm"; }));
  click(s->testPrintButton());
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Test Print sent successfully!"; }));
  // The page states the width it was made for, 32 columns on 58mm paper, which shows that the
  // choice reached the print.
  EXPECT_TRUE(test::printedTexts(usb->contents()).contains("Paper Width : 58mm (32 Columns)"));
  // Gives a log dialog time to appear, since the printer screen opens one after the same print and
  // this screen must not.
  QTest::qWait(20);
  EXPECT_EQ(nav->window()->findChild<AppDialog*>("PrintDebugLogs"), nullptr);
}

// Test Print pressed twice within 100 ms, on either printer screen, while the
// printer is held by a relayed job it does not read yet: one page, one outcome.
TEST_F(DevicePrinterSettingsScreenTest, ASecondTestPrintWhileTheFirstWaitsAddsNothing) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 2);
  prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
  prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
  DevicePrinterSettingsScreen* device = openDevice();
  ASSERT_TRUE(waitUntil([&] { return printer().state().isConnected; }));
  auto& queue = ref->read(printJobQueueProvider);
  // Counts only the jobs that hold the test heading, so the relayed filler never adds to the
  // number.
  const auto pages = [&] {
    const QList<QByteArray> jobs = network.jobs();
    return std::count_if(jobs.begin(), jobs.end(), [](const QByteArray& j) { return j.contains("PRINTER DIAGNOSTIC TEST"); });
  };
  struct Case {
    const char* what;
    std::function<QWidget*()> control;
  };
  // The controls are looked up when they are pressed, not when the table is built: the printer
  // screen is on top only after the device screen has been popped, and the device pointer is not
  // used after that.
  const QList<Case> cases = {
      {"device settings, Test Print", [&] { return device->testPrintButton(); }},
      {"printer settings, Test Print", [&] { return top<PrinterSettingsScreen>()->testPrintButton(); }},
      {"printer settings, the bar's test print", [&] { return top<PrinterSettingsScreen>()->testPrintAction(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pops once, before the first printer case. In the round after it the device screen is no
    // longer on top and nothing happens.
    if (QLatin1String(c.what).startsWith(QLatin1String("printer")) && top<DevicePrinterSettingsScreen>()) nav->pop();
    const auto before = pages();
    const QStringList logsBefore = printer().state().debugLogs;
    // The fake stops taking bytes, so the next job sent to it cannot finish until reading is
    // resumed.
    network.stopReadingAfter(0);
    // 8 << 20 is 8,388,608 bytes, meant to be far more than the connection buffers, so the relayed
    // job keeps the printer busy during both presses.
    queue.print(QByteArray(8 << 20, 'r'), QStringLiteral("Relayed print job"), PrintJobOrigin::relayed);
    click(c.control());
    QTest::qWait(50);
    click(c.control());
    // Takes the limit away before reading resumes, so the held job and the one test page can both
    // go through.
    network.stopReadingAfter(-1);
    network.resumeReading();
    // Waiting for an empty queue as well matters: a second page still in line would otherwise be
    // missed by the count below. The long limit allows for the large job that goes first.
    ASSERT_TRUE(waitUntil([&] { return pages() > before && queue.state().waiting.isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("Test Print sent successfully!"); }));
    EXPECT_EQ(pages() - before, 1);
    // Only the printer screen opens the log, so its absence is fine for the device settings. If it
    // is there it must be closed before the next round clicks the screen beneath it.
    if (auto* logs = dialog("PrintDebugLogs")) {
      logs->reject();
      ASSERT_TRUE(waitUntil([&] { return dialog("PrintDebugLogs") == nullptr; }));
    }
    // The success text is the same in every round, so it is hidden or the next wait would end at
    // once.
    SnackBar::hideCurrent(nav);
  }
}

TEST_F(DevicePrinterSettingsScreenTest, RemoveForgetsThePrinterAndSaysSoBelow) {
  // The printer is stored after the screen has opened, so the notifier has not connected to it.
  // Removing has to work on the stored values even then.
  auto* s = openDevice();
  prefs().setString("saved_printer_name", "Counter");
  prefs().setString("saved_printer_address", "/dev/usb/lp0");
  click(s->removeButton());
  // Removing closes the device settings, so its message is shown over the printer screen.
  auto* below = top<PrinterSettingsScreen>();
  ASSERT_TRUE(below);
  EXPECT_EQ(snackText(), "Printer removed and cleared from settings!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);  // what was asked for was done
  // The message appears before the keys are certain to be gone, so their removal is waited for.
  ASSERT_TRUE(waitUntil([&] { return !prefs().contains("saved_printer_name"); }));
  EXPECT_FALSE(prefs().contains("saved_printer_address"));
  EXPECT_FALSE(printer().state().isConnected);

  // DONE closes the screen.
  auto* again = openDevice();
  // Nothing was changed here, so the button has only to bring the printer screen back to the top.
  click(again->doneButton());
  EXPECT_EQ(top<PrinterSettingsScreen>() != nullptr, true);
}

}  // namespace
}  // namespace tallimor
