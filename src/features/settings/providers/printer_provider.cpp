/*
 * Holds the printer state that the screens show and carries print jobs to a local printer, a print
 * server or a relay. Building the notifier loads the kept jobs and saved settings, starts a scan
 * and connects to the saved printer. A job enters at printJob, which gives it an id, has printOnce
 * choose the local or remote way, and keeps it for a retry when the caller asks for that. State
 * changes are gathered in a PrinterStateChanges and put in force by update. The notifier can be
 * destroyed while a coroutine waits, so a QPointer is checked before its members are used again.
 */
#include "features/settings/providers/printer_provider.h"
#include "core/utils/signal_or_gone.h"

#include "core/network/http_transport.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/services/print_relay.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/test_receipt.h"

#include <QCoreApplication>

#include <QBuffer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <chrono>

namespace tallimor {

namespace {

// These are the keys the settings are stored under. Renaming one leaves the value a shop has
// already saved unread.
const QString kType = QStringLiteral("saved_printer_type");
const QString kAddress = QStringLiteral("saved_printer_address");
const QString kName = QStringLiteral("saved_printer_name");
const QString kVendor = QStringLiteral("saved_printer_vendor_id");
const QString kProduct = QStringLiteral("saved_printer_product_id");
const QString kIp = QStringLiteral("saved_printer_ip");
const QString kAutoCloud = QStringLiteral("auto_print_cloud_orders");
constexpr int kMaxLogLines = 100;

PreferencesStore& prefs() { return *PreferencesStore::instance(); }

// What is known of a device ("addr=…, vId=…, pId=…"). The log is shown in
// the printer screens, so an unknown part is left out, never written "null".
QString knownIds(const std::optional<QString>& address, const std::optional<QString>& vendor,
                 const std::optional<QString>& product) {
  QStringList parts;
  // The pairs point at the optionals, hence the double dereference below. An address alone gives
  // "addr=X", with no comma after it.
  for (const auto& [name, value] : {std::pair{"addr=", &address}, {"vId=", &vendor}, {"pId=", &product}})
    if (*value && !(*value)->isEmpty()) parts << QLatin1String(name) + **value;
  return parts.join(QStringLiteral(", "));
}

// Without ids the opening and closing texts go too, so a log line never ends in an empty "[]".
QString withIds(const QString& head, const QString& ids, const QString& open, const QString& close) {
  return ids.isEmpty() ? head : head + open + ids + close;
}

// Remote shares the Network kind for scanning and connecting, but its jobs do not pass through the
// transport: printOnce hands them to printRemote. The return after the switch serves a value
// outside the enum.
PrinterTransportKind kindOf(AppPrinterType t) {
  switch (t) {
    case AppPrinterType::bluetooth: return PrinterTransportKind::Bluetooth;
    case AppPrinterType::usb: return PrinterTransportKind::Usb;
    case AppPrinterType::network:
    case AppPrinterType::remote: return PrinterTransportKind::Network;
  }
  return PrinterTransportKind::Usb;
}

// The address is compared first, then vendor with product, then the name. The first two must be
// set on the listed device, because two empty optionals compare equal and would match any two
// devices without ids. The name still matches a saved printer whose address has changed.
bool sameDevice(const PrinterDeviceInfo& listed, const PrinterDeviceInfo& found) {
  if (listed.address && listed.address == found.address) return true;
  if (listed.vendorId && listed.vendorId == found.vendorId && listed.productId == found.productId) return true;
  return listed.name == found.name;
}

// Each label takes 1 to 63 characters: one at the start, up to 61 in the middle and one at the
// end, with no hyphen at either edge. "till-2.local" passes and "-till" does not.
bool isHostName(const QString& s) {
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  // One dot at the end is legal in a full host name and is left out of the checks; a second one
  // leaves an empty label, which is refused.
  QString host = s.endsWith(QLatin1Char('.')) ? s.chopped(1) : s;
  if (host.isEmpty() || host.size() > 253) return false;
  const QStringList labels = host.split(QLatin1Char('.'));
  // All-digit dotted texts that QHostAddress refused are malformed IPs, not names.
  if (std::all_of(labels.begin(), labels.end(), [](const QString& l) {
        return !l.isEmpty() && std::all_of(l.begin(), l.end(), [](QChar c) { return c.isDigit(); });
      })) {
    return false;
  }
  return std::all_of(labels.begin(), labels.end(), [](const QString& l) { return label.match(l).hasMatch(); });
}

bool isValidPrinterAddress(const QString& s) {
  if (s.isEmpty() || s.compare(QLatin1String("cloud"), Qt::CaseInsensitive) == 0) return true;
  // Only the dotted four-part form of IPv4: "1.2.3" would quietly mean 1.2.0.3.
  static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
  if (dotted.match(s).hasMatch() && s.split(QLatin1Char('.')).size() != 4) return false;
  QHostAddress ip;
  if (ip.setAddress(s)) return true;
  return isHostName(s);
}

QNetworkRequest remoteRequest(const QUrl& url, int timeoutMs) {
  QNetworkRequest request(url);
  // Qt aborts the request when no data moves for this long. If no status has come by then,
  // putToRelay counts the job as uncertain.
  request.setTransferTimeout(timeoutMs);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
  // A connection of its own per job: Qt sends a request again when a reused
  // connection closes without an answer, and a job sent twice prints twice.
  request.setRawHeader("Connection", "close");
  return request;
}

}  // namespace

QString appPrinterTypeName(AppPrinterType t) {
  switch (t) {
    case AppPrinterType::bluetooth: return QStringLiteral("bluetooth");
    case AppPrinterType::usb: return QStringLiteral("usb");
    case AppPrinterType::network: return QStringLiteral("network");
    case AppPrinterType::remote: return QStringLiteral("remote");
  }
  return QStringLiteral("usb");
}

// Turns a USB device node into a port number counted from one: "/dev/usb/lp0" reads "USB port 1".
// Text that does not end in "/lp" and one to three digits comes back unchanged.
QString printerAddressText(const QString& address) {
  static const QRegularExpression node(QStringLiteral("^/.*/lp(\\d{1,3})$"));
  const QRegularExpressionMatch m = node.match(address);
  return m.hasMatch() ? QStringLiteral("USB port ") + QString::number(m.captured(1).toInt() + 1) : address;
}

// An unset change leaves its field alone, while a set but empty string is a real change: that is
// how scanNote and connectError are cleared.
PrinterState PrinterState::copyWith(const PrinterStateChanges& c) const {
  PrinterState s = *this;
  if (c.devices) s.devices = *c.devices;
  if (c.connectedDevice) s.connectedDevice = c.connectedDevice;
  // An unset connectedDevice already means "no change", so removing the device needs a flag of its
  // own. It is applied after the assignment and wins when both are given.
  if (c.clearConnectedDevice) s.connectedDevice.reset();
  if (c.isConnected) s.isConnected = *c.isConnected;
  if (c.isScanning) s.isScanning = *c.isScanning;
  if (c.connectionType) s.connectionType = *c.connectionType;
  if (c.ipAddress) s.ipAddress = *c.ipAddress;
  if (c.autoPrintCloudOrders) s.autoPrintCloudOrders = *c.autoPrintCloudOrders;
  if (c.debugLogs) s.debugLogs = *c.debugLogs;
  if (c.failedJobs) s.failedJobs = *c.failedJobs;
  if (c.scanNote) s.scanNote = *c.scanNote;
  if (c.connectError) s.connectError = *c.connectError;
  return s;
}

PrinterNotifier::PrinterNotifier(ProviderContainer& ref)
    : StateNotifier(PrinterState{}), ref_(ref), transport_(ref.readShared(printerTransportProvider)) {
  PrinterStateChanges kept;
  // The kept jobs are in the state before _init runs, so they are there from the first log line
  // on.
  kept.failedJobs = KeptPrintJobs::load();
  update(kept);
  // The task is not awaited: it runs at once up to its first real wait, and the rest follows after
  // the constructor has returned.
  _init();
}

void PrinterNotifier::addLog(const QString& message) {
  const QString line = QLatin1Char('[') + Clock::instance().now().toString(QStringLiteral("HH:mm:ss")) +
                       QStringLiteral("] ") + message;
  TLOG(lcPrint) << "PrinterLog: " << line;
  // The newest line comes first. Up to 99 older lines follow it, so the log holds at most
  // kMaxLogLines.
  QStringList logs{line};
  logs += state().debugLogs.mid(0, kMaxLogLines - 1);
  PrinterStateChanges c;
  c.debugLogs = logs;
  update(c);
}

// The order matters: the saved type must be in the state before getDevices, which reads it to
// choose what to scan, and the status signals are connected before the first scan or connect can
// raise one. started_ is set last, once the connect to the saved printer has been tried.
QCoro::Task<void> PrinterNotifier::_init() {
  QPointer<PrinterNotifier> self(this);
  addLog(QStringLiteral("Initializing PrinterNotifier..."));
  AppPrinterType type = AppPrinterType::usb;
  if (prefs().contains(kType)) {
    const auto saved = prefs().getInt(kType);
    // The number is checked before the cast, since a stored value outside 0 to 3 would give an
    // enum value that no switch here handles. In that case usb stays in use.
    if (saved && *saved >= 0 && *saved <= 3) {
      type = static_cast<AppPrinterType>(*saved);
    } else {
      // Wrapping the value in a JSON array lets a value of another type be logged as well: a
      // stored 9 shows as "[9]".
      addLog(QStringLiteral("Unknown saved printer type ") + QString::fromUtf8(QJsonDocument(QJsonArray{prefs().value(kType)}).toJson(QJsonDocument::Compact)) +
             QStringLiteral(", using usb"));
    }
  }
  const auto address = prefs().getString(kAddress);
  const auto vendor = prefs().getString(kVendor);
  const auto product = prefs().getString(kProduct);
  const auto name = prefs().getString(kName);
  // The state gets the default address when none is saved, so the state alone does not tell the
  // two cases apart; printRemote asks the preferences for that.
  const QString ip = prefs().getString(kIp, kDefaultIp);
  const bool autoCloud = prefs().getBool(kAutoCloud, false);
  addLog(withIds(QStringLiteral("Loaded saved settings: type=") + appPrinterTypeName(type),
                 knownIds(address, vendor, product), QStringLiteral(", "), QString()));
  PrinterStateChanges loaded;
  loaded.connectionType = type;
  loaded.ipAddress = ip;
  loaded.autoPrintCloudOrders = autoCloud;
  update(loaded);

  // With this as the context object, Qt drops the connection when the notifier is destroyed, so
  // the lambda is not called on a dead object.
  QObject::connect(transport_.get(), &PrinterTransport::usbStatusChanged, this,
                   [this](PrinterLinkStatus s) { onUsbStatus(s); });
  QObject::connect(transport_.get(), &PrinterTransport::bluetoothStatusChanged, this,
                   [this](PrinterLinkStatus s) { onBluetoothStatus(s); });
  co_await getDevices();
  if (!self) co_return;
  // A saved name alone is not enough to find a printer; an address or a vendor id is needed.
  if (address || vendor) {
    PrinterDeviceInfo saved;
    saved.name = name.value_or(QStringLiteral("Saved Printer"));
    saved.address = address;
    saved.vendorId = vendor;
    saved.productId = product;
    co_await connect(saved);
  }
  if (self) started_ = true;
}

// The event does not say which printer it is about. On Connected the device already in the state
// is kept, else the saved one is shown. None clears both the flag and the device; other statuses
// are only logged.
void PrinterNotifier::onUsbStatus(PrinterLinkStatus status) {
  addLog(QStringLiteral("USB Status Event: ") + printerLinkStatusName(status));
  PrinterStateChanges c;
  if (status == PrinterLinkStatus::Connected) {
    const auto device = state().connectedDevice ? state().connectedDevice : savedUsbDevice();
    c.isConnected = true;
    if (device) c.connectedDevice = device;
  } else if (status == PrinterLinkStatus::None) {
    c.isConnected = false;
    c.clearConnectedDevice = true;
  } else {
    return;
  }
  update(c);
}

// Unlike the USB handler, Connected sets only the flag here. The device itself is put into the
// state by connect.
void PrinterNotifier::onBluetoothStatus(PrinterLinkStatus status) {
  addLog(QStringLiteral("Bluetooth Status Event: ") + printerLinkStatusName(status));
  PrinterStateChanges c;
  if (status == PrinterLinkStatus::Connected) {
    c.isConnected = true;
  } else if (status == PrinterLinkStatus::None) {
    c.isConnected = false;
    c.clearConnectedDevice = true;
  } else {
    return;
  }
  update(c);
}

// Without a saved address there is nothing to connect to, so the answer is empty. printLocal then
// reports that no printer is chosen.
std::optional<PrinterDeviceInfo> PrinterNotifier::savedBtDevice() const {
  const QString address = prefs().getString(kAddress, QString());
  if (address.isEmpty()) return std::nullopt;
  PrinterDeviceInfo d;
  d.name = prefs().getString(kName, QStringLiteral("Bluetooth Printer"));
  d.address = address;
  return d;
}

// Either a vendor id or an address is enough. Parts that are not saved stay unset, so that
// sameDevice and knownIds pass over them.
std::optional<PrinterDeviceInfo> PrinterNotifier::savedUsbDevice() const {
  if (!prefs().contains(kVendor) && !prefs().contains(kAddress)) return std::nullopt;
  PrinterDeviceInfo d;
  d.name = prefs().getString(kName, QStringLiteral("USB Printer"));
  d.address = prefs().getString(kAddress);
  d.vendorId = prefs().getString(kVendor);
  d.productId = prefs().getString(kProduct);
  return d;
}

// A network printer is reached by the address typed in, so there is nothing to scan for. For the
// other types the saved printer heads the list at once, before the scan has found anything.
QCoro::Task<void> PrinterNotifier::getDevices() {
  const AppPrinterType type = state().connectionType;
  if (type == AppPrinterType::network) co_return;
  addLog(QStringLiteral("Scanning for ") + appPrinterTypeName(type) + QStringLiteral(" devices..."));
  QList<PrinterDeviceInfo> start;
  const auto address = prefs().getString(kAddress);
  const auto vendor = prefs().getString(kVendor);
  if (address || vendor) {
    PrinterDeviceInfo saved;
    saved.name = prefs().getString(kName, QStringLiteral("Saved Printer"));
    saved.address = address;
    saved.vendorId = vendor;
    saved.productId = prefs().getString(kProduct);
    start.append(saved);
  }
  PrinterStateChanges c;
  c.isScanning = true;
  c.devices = start;
  c.scanNote = QString();
  update(c);
  // Not awaited: the caller goes on as soon as the scan has started, so _init can connect to the
  // saved printer while devices are still coming in.
  runScan(start);
}

QCoro::Task<void> PrinterNotifier::runScan(QList<PrinterDeviceInfo> working) {
  QPointer<PrinterNotifier> self(this);
  // The type is read once, so the log and the transport calls of this scan stay with one kind even
  // if the user switches while it runs.
  const AppPrinterType type = state().connectionType;
  // Called by the transport for a device it finds. working is a by-value parameter, so it lives in
  // the coroutine frame and the captured reference stays valid while discover is awaited.
  auto found = [this, type, &working](const PrinterDeviceInfo& d) {
    addLog(withIds(QStringLiteral("Discovered ") + appPrinterTypeName(type) + QStringLiteral(" device: name=") + d.name,
                   knownIds(d.address, d.vendorId, d.productId), QStringLiteral(", "), QString()));
    auto it = std::find_if(working.begin(), working.end(), [&d](const PrinterDeviceInfo& l) { return sameDevice(l, d); });
    // A device already listed is replaced where it stands: the saved printer keeps its place at
    // the top and takes on the details just found.
    if (it != working.end()) *it = d;
    else working.append(d);
    PrinterStateChanges c;
    c.devices = working;
    update(c);
  };
  QString failure;
  try {
    co_await transport_->discover(kindOf(type), found);
  } catch (const std::exception& e) {
    // Only the text is taken here; it is logged after the check that the notifier still exists.
    // Devices found before the error stay in the list.
    failure = QString::fromStdString(e.what());
  }
  if (!self) co_return;
  PrinterStateChanges c;
  if (failure.isEmpty()) {
    addLog(QStringLiteral("Scan completed. Total devices found: ") + QString::number(working.size()));
    c.scanNote = transport_->scanNote(kindOf(type));
  } else {
    addLog(QStringLiteral("Scan error: ") + failure);
    c.scanNote = failure;
  }
  c.isScanning = false;
  update(c);
}

// Drops the current link, opens the new one and answers whether that worked. device is a copy,
// which matters because disconnect clears connectedDevice in the state, and callers often pass
// that very device.
QCoro::Task<bool> PrinterNotifier::connect(PrinterDeviceInfo device) {
  QPointer<PrinterNotifier> self(this);
  addLog(withIds(QStringLiteral("Connecting to device: ") + device.name,
                 knownIds(device.address, device.vendorId, device.productId), QStringLiteral(" ["),
                 QStringLiteral("]")));
  // Called without clearSaved, so the saved printer settings stay. It also sets isConnected to
  // false, so the state does not claim a link while the new one is being opened.
  co_await disconnect();
  if (!self) co_return false;
  const AppPrinterType type = state().connectionType;
  bool ok = false;
  try {
    ok = co_await transport_->connect(kindOf(type), device);
  } catch (const std::exception& e) {
    // An exception counts as a failed connect: ok stays false and the code below records it as
    // such.
    if (self) addLog(QStringLiteral("Connect error: ") + QString::fromStdString(e.what()));
  }
  if (!self) co_return false;
  addLog(QStringLiteral("Connect result (") + appPrinterTypeName(type) + QStringLiteral("): ") +
         (ok ? QStringLiteral("true") : QStringLiteral("false")));
  // Saved whether or not the connect worked, so a printer that is switched off now is tried again
  // at the next start or print.
  prefs().setString(kAddress, device.address.value_or(device.name));
  prefs().setString(kName, device.name);
  if (device.vendorId) prefs().setString(kVendor, *device.vendorId);
  if (device.productId) prefs().setString(kProduct, *device.productId);
  PrinterStateChanges c;
  c.isConnected = ok;
  if (ok) {
    c.connectedDevice = device;
    c.connectError = QString();
    update(c);
    addLog(QStringLiteral("🎉 SUCCESS! Connected to ") + appPrinterTypeName(type) + QStringLiteral(" printer ") +
           device.name + QStringLiteral("!"));
    co_return true;
  }
  // The transport's own reason is preferred. The general text stands in only when it gives none,
  // so connectError is never empty after a failure.
  const QString reason = transport_->lastError(kindOf(type));
  c.connectError = reason.isEmpty() ? QStringLiteral("Could not connect to ") + device.name : reason;
  update(c);
  addLog(QStringLiteral("❌ Connection failed (or permission pending) for ") + device.name);
  if (!reason.isEmpty()) addLog(reason);
  co_return false;
}

// Goes through connect like any other device, so the address is also saved as that of the last
// printer.
QCoro::Task<bool> PrinterNotifier::connectNetwork() {
  PrinterDeviceInfo d;
  d.name = QStringLiteral("Network Printer");
  d.address = state().ipAddress;
  co_return co_await connect(d);
}

// An error from the transport is logged and no more: the state ends as disconnected either way.
// connectError survives unless clearSaved is set, so a screen can still show why the last try
// failed.
QCoro::Task<void> PrinterNotifier::disconnect(bool clearSaved) {
  QPointer<PrinterNotifier> self(this);
  try {
    co_await transport_->disconnect(kindOf(state().connectionType));
  } catch (const std::exception& e) {
    if (self) addLog(QStringLiteral("Disconnect error: ") + QString::fromStdString(e.what()));
  }
  if (!self) co_return;
  if (clearSaved) {
    // With kIp gone, printRemote again takes the default address to mean the relay. The type and
    // address in the state are not touched here.
    for (const QString& key : {kAddress, kName, kVendor, kProduct, kIp, kType}) prefs().remove(key);
  }
  PrinterStateChanges c;
  c.isConnected = false;
  c.clearConnectedDevice = true;
  if (clearSaved) c.connectError = QString();
  update(c);
}

QCoro::Task<void> PrinterNotifier::setConnectionType(AppPrinterType type) {
  QPointer<PrinterNotifier> self(this);
  addLog(QStringLiteral("Switching printer type to: ") + appPrinterTypeName(type));
  if (!prefs().setInt(kType, static_cast<int>(type))) {
    // Switching without storing would quietly come back as the old kind at
    // the next start; the kind in use stays as it was.
    addLog(QStringLiteral("Could not save the printer type; keeping ") + appPrinterTypeName(state().connectionType));
    co_return;
  }
  PrinterStateChanges c;
  c.connectionType = type;
  // The device list, scan note and error belong to the old type. They go in the same update that
  // sets the new one, so a screen never shows them side by side.
  c.devices = QList<PrinterDeviceInfo>{};
  c.scanNote = QString();
  c.connectError = QString();
  c.isConnected = false;
  c.clearConnectedDevice = true;
  update(c);
  co_await disconnect();
  if (self && type != AppPrinterType::network) co_await getDevices();
}

// Answers the error text, or none on success. The address is stored first and put into the state
// only if that worked, so a failed write leaves the old one in use. No link is opened or closed
// here: the next connectNetwork or remote job picks the address up.
QCoro::Task<std::optional<QString>> PrinterNotifier::setIpAddress(QString address) {
  address = address.trimmed();
  if (!isValidPrinterAddress(address)) {
    addLog(kInvalidAddress + QStringLiteral(": ") + address);
    co_return kInvalidAddress;
  }
  addLog(QStringLiteral("Setting IP Address: ") + address);
  if (!prefs().setString(kIp, address)) {
    addLog(kAddressNotSaved);
    co_return kAddressNotSaved;
  }
  PrinterStateChanges c;
  c.ipAddress = address;
  update(c);
  co_return std::nullopt;
}

// ---- Printing ----------------------------------------------------------------

QCoro::Task<PrintJobAnswer> PrinterNotifier::printTestReceipt() {
  if (!transport_) co_return PrintJobAnswer{PrintJobResult::failed, QStringLiteral("No printer connection on this device")};
  QByteArray bytes;
  // Building the receipt can throw. The exception is turned into a failed answer with its reason,
  // so the caller has one kind of result to handle.
  try {
    const PrinterState& s = state();
    TestReceiptInput in;
    in.paperWidth = prefs().getString(QStringLiteral("device_paperWidth"), QStringLiteral("80mm"));
    in.connectionType = s.connectionType;
    in.connectedDevice = s.connectedDevice;
    in.savedName = prefs().getString(kName);
    in.savedAddress = prefs().getString(kAddress);
    in.savedVendorId = prefs().getString(kVendor);
    in.savedProductId = prefs().getString(kProduct);
    in.ipAddress = s.ipAddress;
    in.appName = QCoreApplication::applicationName();
    in.appVersion = QCoreApplication::applicationVersion();
    in.now = Clock::instance().now();
    bytes = buildTestReceipt(in);
  } catch (const std::exception& e) {
    const QString why = QStringLiteral("Test receipt could not be built: ") + QString::fromStdString(e.what());
    addLog(why);
    co_return PrintJobAnswer{PrintJobResult::failed, why};
  }
  // In the printer's lane like every other job: behind an unattended job it
  // waits its turn instead of being refused as busy.
  co_return co_await ref_.read(printJobQueueProvider).send(bytes, QStringLiteral("Test receipt"), PrintJobOrigin::screen);
}

// Folds the report into one bool: busy, uncertain and not sent all read as false. A caller that
// must tell them apart, for instance before sending again, needs printJob.
QCoro::Task<bool> PrinterNotifier::printBytes(QByteArray bytes, QString label, bool keepOnFailure) {
  const PrintJobReport report =
      co_await printJob(std::move(bytes), std::move(label), keepOnFailure ? KeepWhen::anyFailure : KeepWhen::never);
  co_return report.outcome == PrintOutcome::printed;
}

QCoro::Task<PrintJobReport> PrinterNotifier::printJob(QByteArray bytes, QString label, KeepWhen keep, QString jobId) {
  QPointer<PrinterNotifier> self(this);
  // The id goes with the job from the first try on: a kept job is sent again
  // under it, so a print server that printed it already does not print it twice.
  if (jobId.isEmpty()) jobId = KeptPrintJobs::newId();
  // Another installation may print the job and this process end before its
  // answer comes: the job is on disk as "may have printed" until the answer
  // says otherwise, so a restart still shows it.
  const bool writeAhead = keep != KeepWhen::never && state().connectionType == AppPrinterType::remote;
  if (writeAhead) {
    FailedPrintJob sending;
    sending.id = jobId;
    sending.label = label;
    sending.error = QStringLiteral("The program stopped before the other till answered");
    sending.bytes = bytes;
    sending.createdAt = Clock::instance().now();
    sending.uncertain = true;
    KeptPrintJobs::save(sending);
  }
  // bytes is passed as a copy, because keepJob still needs the job if it fails.
  const Outcome outcome = co_await printOnce(bytes, jobId);
  PrintJobReport result;
  // The order of the tests decides: printed comes before all else, and uncertain is reported only
  // for a job that was not turned away as busy.
  result.outcome = outcome.ok          ? PrintOutcome::printed
                   : outcome.busy      ? PrintOutcome::busy
                   : outcome.uncertain ? PrintOutcome::uncertain
                                       : PrintOutcome::notSent;
  if (!outcome.ok) result.reason = outcome.error;
  // With KeepWhen::uncertain, a job the relay could not be reached for is not kept, while one that
  // got no answer after sending is.
  const bool kept = keep == KeepWhen::anyFailure || (keep == KeepWhen::uncertain && outcome.uncertain);
  // A busy printer never took the job, so it is not kept: the caller still has it and can try
  // again.
  const bool keepIt = !outcome.ok && !outcome.busy && kept;
  // This comes before the check on self, because the file written ahead must go even if the
  // notifier is gone by now. A job to be kept leaves its file, which keepJob overwrites under the
  // same id.
  if (writeAhead && !keepIt) KeptPrintJobs::remove(jobId);
  if (!self) co_return result;
  if (keepIt) keepJob(jobId, label, outcome, bytes);
  co_return result;
}

QCoro::Task<PrinterNotifier::Outcome> PrinterNotifier::printOnce(QByteArray bytes, QString jobId) {
  // Only the remote way is given the job id, and of its two targets only the print server receives
  // it.
  if (state().connectionType == AppPrinterType::remote) co_return co_await printRemote(std::move(bytes), std::move(jobId));
  co_return co_await printLocal(std::move(bytes));
}

// The transport may fail without giving a reason; the fallback keeps the error text from being
// empty.
QString PrinterNotifier::transportError(AppPrinterType type, const QString& fallback) const {
  const QString e = transport_->lastError(kindOf(type));
  return e.isEmpty() ? fallback : e;
}

// Opens the link ahead of a job. While busy_ is set a job already holds the printer and does its
// own connecting, so the answer is true at once; connecting here would cut that job's link. A
// remote printer has no link to open, and without a known device nothing is tried.
QCoro::Task<bool> PrinterNotifier::ensureConnected() {
  if (state().isConnected || busy_) co_return true;
  QPointer<PrinterNotifier> self(this);
  const AppPrinterType type = state().connectionType;
  bool connected = false;
  if (type == AppPrinterType::network) {
    connected = co_await connectNetwork();
  } else if (type != AppPrinterType::remote) {
    const auto device = state().connectedDevice ? state().connectedDevice
                        : type == AppPrinterType::usb ? savedUsbDevice()
                                                      : savedBtDevice();
    if (device) connected = co_await connect(*device);
  }
  // A status event may have set isConnected while connect waited, even if connect itself answered
  // false. self is tested first, so the state of a destroyed notifier is not read.
  co_return self && (connected || state().isConnected);
}

QCoro::Task<PrinterNotifier::Outcome> PrinterNotifier::printLocal(QByteArray bytes) {
  QPointer<PrinterNotifier> self(this);
  if (busy_) {
    addLog(QStringLiteral("printBytes skipped: ") + kBusyMessage);
    co_return Outcome{false, kBusyMessage, true};
  }
  // Set before the first wait, so a second job arriving during one is turned away instead of
  // mixing its bytes into this one. Each way out must reset it while the notifier lives; a path
  // left set would refuse all later local jobs.
  busy_ = true;
  Outcome outcome;
  try {
    addLog(QStringLiteral("printBytes called with ") + QString::number(bytes.size()) + QStringLiteral(" bytes. isConnected=") +
           (state().isConnected ? QStringLiteral("true") : QStringLiteral("false")));
    if (!state().isConnected) {
      addLog(QStringLiteral("Printer not connected. Triggering auto-connect..."));
      const AppPrinterType type = state().connectionType;
      bool connected = false;
      std::optional<PrinterDeviceInfo> device;
      // The device in the state goes before the saved one. It stays empty when neither exists,
      // which selects the "No printer chosen" text below.
      if (type == AppPrinterType::usb) device = state().connectedDevice ? state().connectedDevice : savedUsbDevice();
      if (type == AppPrinterType::bluetooth) device = state().connectedDevice ? state().connectedDevice : savedBtDevice();
      if (type == AppPrinterType::network) {
        connected = co_await connectNetwork();
      } else if (device) {
        connected = co_await connect(*device);
      }
      if (!self) co_return Outcome{};
      // As in ensureConnected, a status event during the wait can have brought the link up
      // although connect answered false.
      if (!connected && !state().isConnected) {
        addLog(QStringLiteral("Auto-connect failed. Cannot print."));
        // This return skips the reset at the end of the method, so busy_ is cleared here.
        busy_ = false;
        const QString fallback = device || type == AppPrinterType::network
                                     ? QStringLiteral("Printer not connected")
                                     : QStringLiteral("No printer chosen: pick one in the printer settings");
        co_return Outcome{false, transportError(type, fallback)};
      }
    }
    QByteArray copy = bytes;
    // 27 and 64 are ESC @, the ESC/POS command that resets the printer to its defaults. It follows
    // the job on USB only: 3000 bytes go out as 3002.
    if (state().connectionType == AppPrinterType::usb) copy.append(char(27)).append(char(64));
    addLog(QStringLiteral("Sending ") + QString::number(copy.size()) + QStringLiteral(" bytes to ") +
           appPrinterTypeName(state().connectionType) + QStringLiteral(" printer..."));
    // Held in a variable so that lastSendHanded asks about the transport that got the bytes, even
    // if the type changes while send waits.
    PrinterTransportKind kind = kindOf(state().connectionType);
    bool ok = co_await transport_->send(kind, copy);
    // The notifier is gone, but the result is known and still passed on to the caller.
    if (!self) co_return Outcome{ok};
    addLog(QStringLiteral("printerManager.send result: ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
    if (ok) {
      addLog(QStringLiteral("🎉 Bytes sent successfully to printer!"));
    } else if (transport_->lastSendHanded(kind) > 0) {
      // Sending the whole stream again would print the part that got through twice.
      outcome.uncertain = true;
      addLog(QStringLiteral("The printer took part of the job before failing; it is not sent again unasked"));
    } else {
      // Reached only when the transport reports that nothing was handed over, so one more try from
      // the first byte repeats nothing on paper.
      addLog(QStringLiteral("First send returned false. Retrying stream send..."));
      co_await QCoro::sleepFor(std::chrono::milliseconds(150));
      if (!self) co_return Outcome{};
      // Read again, because the printer type may have been switched during the pause.
      kind = kindOf(state().connectionType);
      ok = co_await transport_->send(kind, copy);
      if (!self) co_return Outcome{ok};
      addLog(QStringLiteral("Retry send result: ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
      // The second try is judged like the first: if part of it was handed over, the job may be
      // partly on paper and is marked uncertain.
      if (!ok) outcome.uncertain = transport_->lastSendHanded(kind) > 0;
    }
    outcome.ok = ok;
    if (!ok) outcome.error = transportError(state().connectionType, QStringLiteral("The printer did not take the job"));
  } catch (const std::exception& e) {
    if (!self) co_return Outcome{};
    addLog(QStringLiteral("Exception during printBytes: ") + QString::fromStdString(e.what()));
    outcome = Outcome{false, QString::fromStdString(e.what())};
    // Set apart from the error: a throw before any byte was handed over leaves the job as not
    // sent, a throw after that makes it uncertain.
    outcome.uncertain = transport_->lastSendHanded(kindOf(state().connectionType)) > 0;
  }
  busy_ = false;
  co_return outcome;
}

// Chooses between the relay and a print server on the shop's network. The word "cloud" counts in
// any letter case, matching what isValidPrinterAddress accepts.
QCoro::Task<PrinterNotifier::Outcome> PrinterNotifier::printRemote(QByteArray bytes, QString jobId) {
  const QString address = state().ipAddress.trimmed();
  // The default address only stands for the relay until the shop saves one:
  // a saved "192.168.1.100" is a real machine on the shop's network.
  const bool relay = address.isEmpty() || address.compare(QLatin1String("cloud"), Qt::CaseInsensitive) == 0 ||
                     (address == kDefaultIp && !prefs().contains(kIp));
  if (relay) co_return co_await putToRelay(std::move(bytes));
  co_return co_await postToPrintServer(address, std::move(bytes), std::move(jobId));
}

QCoro::Task<PrinterNotifier::Outcome> PrinterNotifier::postToPrintServer(QString address, QByteArray bytes, QString jobId) {
  QPointer<PrinterNotifier> self(this);
  addLog(QStringLiteral("Sending print job to Local Print Server (") + address + QStringLiteral(")..."));
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(address);
  url.setPort(transport_->settings().printServerPort);
  url.setPath(QStringLiteral("/print"));
  // Through the shared transport: it never sends a POST a second time when a
  // connection closes without an answer, and a job sent twice prints twice.
  http::Call call;
  call.method = QStringLiteral("POST");
  call.url = url;
  call.headers.insert("Content-Type", "application/octet-stream");
  call.headers.insert("X-Print-Job-Id", jobId.toLatin1());
  call.body = std::move(bytes);
  call.connectTimeoutMs = transport_->settings().remoteTimeoutMs;
  call.receiveTimeoutMs = transport_->settings().remoteTimeoutMs;
  int status = 0;
  QString error;
  bool neverSent = false;
  try {
    const http::Answer answer = co_await http::exchange(http_, std::move(call));
    status = answer.statusCode;
  } catch (const ApiException& e) {
    error = e.message;
    // Tells a job that never left this machine from one whose answer was lost; only the second is
    // uncertain.
    neverSent = e.neverSent;
  }
  if (!self) co_return Outcome{};
  // Only 200 means printed. A 204 would count as a failure that is not uncertain, so a server has
  // to answer exactly 200.
  if (error.isEmpty() && status == 200) {
    addLog(QStringLiteral("Local Remote print job successful!"));
    co_return Outcome{true};
  }
  Outcome failed;
  if (error.isEmpty()) {
    addLog(QStringLiteral("Local Remote print failed with status: ") + QString::number(status));
    failed.error = QStringLiteral("The print server at %1 answered %2").arg(address).arg(status);
    // 500: its printer failed while taking the job. Every other answer means
    // the job was not handed to a printer.
    failed.uncertain = status == 500;
  } else {
    addLog(QStringLiteral("Remote print job error: ") + error);
    failed.error = QStringLiteral("Could not print through %1: %2").arg(address, error);
    // Without an answer the other installation may have printed it.
    failed.uncertain = !neverSent;
  }
  co_return failed;
}

QCoro::Task<PrinterNotifier::Outcome> PrinterNotifier::putToRelay(QByteArray bytes) {
  QPointer<PrinterNotifier> self(this);
  const PrintRelay::BaseUrl base = PrintRelay::baseUrl();
  // The topic is asked for only when the base address is usable, so the first problem is the one
  // reported. A refusal is not uncertain, since nothing has been sent.
  const PrintRelay::Topic topic = base.error.isEmpty() ? PrintRelay::topic(ref_) : PrintRelay::Topic{};
  const QString refusal = !base.error.isEmpty() ? base.error : topic.error;
  if (!refusal.isEmpty()) {
    addLog(QStringLiteral("Remote print job error: ") + refusal);
    co_return Outcome{false, refusal};
  }
  addLog(QStringLiteral("Sending to Cloud Print Server (") + topic.topic + QStringLiteral(")..."));
  QUrl url = base.url;
  // The two parts are joined as they stand, with no slash added: "/" and "abc" give "/abc".
  url.setPath(url.path() + topic.topic);
  QNetworkRequest request = remoteRequest(url, transport_->settings().remoteTimeoutMs);
  request.setHeader(QNetworkRequest::ContentLengthHeader, QString::number(bytes.size()));
  // Qt reads the body from this buffer while it sends, so the buffer must live as long as the
  // reply. Making it a child of the reply below frees both together.
  auto* body = new QBuffer();
  body->setData(bytes);
  body->open(QIODevice::ReadOnly);
  QNetworkReply* reply = http_.put(request, body);
  body->setParent(reply);
  // The reply is a child of http_ and can be destroyed during the wait. This pointer shows it,
  // where the raw one would dangle.
  QPointer<QNetworkReply> sent(reply);
  co_await signalOrGone(reply, &QNetworkReply::finished);
  if (!sent) co_return Outcome{};
  // Scheduled before the check on self, so the reply is freed whichever way the method ends. It
  // stays readable until control returns to the event loop.
  reply->deleteLater();
  if (!self) co_return Outcome{};
  if (reply->error() == QNetworkReply::NoError) {
    addLog(QStringLiteral("Cloud print job successful!"));
    co_return Outcome{true};
  }
  addLog(QStringLiteral("Remote print job error: ") + reply->errorString());
  Outcome failed{false, QStringLiteral("Cloud printing failed: ") + reply->errorString()};
  // Only a relay that was never reached surely did not pass the job on.
  const auto e = reply->error();
  // A refused connection is plainly not sent. A 403 has a status, so the relay answered and the
  // job also counts as not sent. A timeout without a status may have delivered it and is
  // uncertain.
  failed.uncertain = e != QNetworkReply::ConnectionRefusedError && e != QNetworkReply::HostNotFoundError &&
                     e != QNetworkReply::ProxyConnectionRefusedError && e != QNetworkReply::ProxyNotFoundError &&
                     reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
  co_return failed;
}

// ---- Kept jobs ---------------------------------------------------------------

void PrinterNotifier::keepJob(const QString& id, const QString& label, const Outcome& outcome, const QByteArray& bytes) {
  const QString& error = outcome.error;
  const FailedPrintJob job{id, label, error, bytes, Clock::instance().now(), outcome.uncertain};
  QList<FailedPrintJob> jobs = state().failedJobs;
  jobs.append(job);
  // The new job is appended first and the list then cut from the front: with 200 kept, the new one
  // makes 201 and the oldest goes, file included.
  while (jobs.size() > KeptPrintJobs::kMaxJobs) {
    const FailedPrintJob dropped = jobs.takeFirst();
    KeptPrintJobs::remove(dropped.id);
    addLog(QStringLiteral("Dropped the oldest kept print job: ") + dropped.label);
  }
  QString writeError;
  // For a remote job this replaces the file printJob wrote ahead under the same id, now with the
  // real error and the uncertain mark as it turned out.
  if (!KeptPrintJobs::save(job, &writeError)) {
    // Still shown and retried from memory; only a restart would lose it.
    addLog(QStringLiteral("Could not keep print job on disk: ") + writeError);
  }
  addLog(QStringLiteral("Kept print job for retry: ") + label + QStringLiteral(" (") + error + QStringLiteral(")"));
  PrinterStateChanges c;
  c.failedJobs = jobs;
  update(c);
}

// Sends the kept jobs again one by one, in list order, and stops at the first that does not print.
// alsoUncertain adds those that may have printed already. retrying_ keeps a second call from
// running alongside and sending the same jobs twice.
QCoro::Task<void> PrinterNotifier::retryFailedJobs(bool alsoUncertain) {
  if (retrying_) co_return;
  QPointer<PrinterNotifier> self(this);
  retrying_ = true;
  // The ids are copied first because the list can change during each wait. Every job is then
  // looked up again by its id.
  QStringList ids;
  for (const auto& j : state().failedJobs) ids << j.id;
  for (const QString& id : ids) {
    auto find = [this, &id] {
      const auto& jobs = state().failedJobs;
      return std::find_if(jobs.begin(), jobs.end(), [&id](const FailedPrintJob& j) { return j.id == id; });
    };
    auto it = find();
    if (it == state().failedJobs.end()) continue;  // discarded meanwhile
    if (it->uncertain && !alsoUncertain) continue;  // may have printed: only when asked
    // Copied out of the list, since an update during the wait can replace the list and leave the
    // iterator invalid.
    const QByteArray bytes = it->bytes;
    // Through the lane, behind whatever holds the printer now: a retry
    // pressed while a relayed job prints waits its turn, never turned away
    // as busy with nothing said.
    PrintJobWait wait;
    wait.jobId = id;
    const PrintJobAnswer sent =
        co_await ref_.read(printJobQueueProvider).send(bytes, it->label, PrintJobOrigin::kept, wait);
    if (!self) co_return;
    Outcome outcome;
    outcome.ok = sent.result == PrintJobResult::printed;
    outcome.error = sent.reason;
    outcome.uncertain = sent.result == PrintJobResult::uncertain;
    // Never sent within the lane's bound: as before, kept as it was.
    outcome.busy = sent.printerBusy || sent.result == PrintJobResult::timedOut ||
                   sent.result == PrintJobResult::withdrawn;
    // Read again after the wait, so jobs kept or discarded meanwhile are not undone by the update
    // below.
    QList<FailedPrintJob> jobs = state().failedJobs;
    // If the job was discarded during the wait, this equals the size of the list, and the checks
    // below leave the list alone.
    const qsizetype at = find() - state().failedJobs.begin();
    if (outcome.ok) {
      if (at < jobs.size()) jobs.removeAt(at);
      // Done even when the job has already left the list, so that no file of a printed job comes
      // back at the next start.
      KeptPrintJobs::remove(id);
    } else if (!outcome.busy && at < jobs.size()) {
      jobs[at].error = outcome.error;
      // Not sent this time still leaves the earlier try that may have printed.
      jobs[at].uncertain = jobs[at].uncertain || outcome.uncertain;
      KeptPrintJobs::save(jobs[at]);
    }
    PrinterStateChanges c;
    c.failedJobs = jobs;
    update(c);
    // The rest stay kept as they are for a later retry. Uncertain jobs passed over above do not
    // end the loop; only a failed send does.
    if (!outcome.ok) break;  // the printer is still not taking jobs
  }
  retrying_ = false;
}

// Removes the job from disk and from the state. An id that is not in the list changes nothing, so
// a second press on the same job does no harm.
void PrinterNotifier::discardFailedJob(const QString& id) {
  QList<FailedPrintJob> jobs = state().failedJobs;
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    if (jobs[i].id != id) continue;
    const FailedPrintJob gone = jobs.takeAt(i);
    KeptPrintJobs::remove(id);
    addLog(QStringLiteral("Discarded print job: ") + gone.label);
    PrinterStateChanges c;
    c.failedJobs = jobs;
    update(c);
    return;
  }
}

void PrinterNotifier::discardFailedJobsLabelled(const QString& label) {
  // The ids are gathered first, because discardFailedJob replaces the list in the state and would
  // upset a loop running over it.
  QStringList ids;
  for (const FailedPrintJob& j : state().failedJobs) {
    if (j.label == label) ids << j.id;
  }
  for (const QString& id : ids) discardFailedJob(id);
}

// Making the notifier already starts the loading, scanning and connecting, through its
// constructor.
const Provider<PrinterNotifier> printerProvider{
    QStringLiteral("printerProvider"),
    [](ProviderContainer& ref) { return std::make_shared<PrinterNotifier>(ref); }};

}  // namespace tallimor
