/*
 * Reaches printers over USB nodes, raw TCP and Bluetooth through one set of calls that take the
 * link kind. For USB and network, connect() only remembers a node or an address and keeps no
 * connection open; send() needs that value and opens a fresh descriptor or socket for the job.
 * Waiting is left to write jobs that run on the event loop until they succeed, fail or stall, and
 * the coroutines here turn the outcome into a bool, with an error text and a count of bytes handed
 * over stored per kind. Bluetooth calls go to a separate link object.
 */
#include "core/platform/printer_transport.h"

#include "core/platform/bluetooth_printer_link.h"
#include "core/platform/printer_write_job.h"
#include "core/state/provider_container.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tallimor {

namespace {

QString readSysfsText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

std::optional<QString> nonEmpty(const QString& s) {
  if (s.isEmpty()) return std::nullopt;
  return s;
}

// Turns an errno value into advice for the user. Callers must pass the errno of the call that
// failed before anything else can overwrite it.
QString usbOpenError(const QString& path, int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return QStringLiteral("No permission for %1: add this user to the lp group").arg(path);
    case ENOENT:
    case ENODEV:
      return QStringLiteral("%1 not found: plug the printer in and switch it on").arg(path);
    case ENXIO:
      return QStringLiteral("%1 is off or not answering: switch the printer on").arg(path);
    case EBUSY:
      return QStringLiteral("%1 is in use by another program").arg(path);
    default:
      // The two-argument arg() fills both places in one pass, so a percent sign in the path is not
      // taken for a placeholder.
      return QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
  }
}

QString networkConnectError(const QString& address, quint16 port, QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("%1:%2 refused the connection: check that the printer is on").arg(address).arg(port);
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("Printer address %1 not found: check the address").arg(address);
    default:
      return QStringLiteral("Could not reach %1:%2: check that the printer is on and on the network")
          .arg(address)
          .arg(port);
  }
}

}  // namespace

QString printerLinkStatusName(PrinterLinkStatus s) {
  switch (s) {
    case PrinterLinkStatus::None: return QStringLiteral("none");
    case PrinterLinkStatus::Connecting: return QStringLiteral("connecting");
    case PrinterLinkStatus::Connected: return QStringLiteral("connected");
    case PrinterLinkStatus::Stopped: return QStringLiteral("stopped");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new status is not handled.
  return QStringLiteral("none");
}

PrinterTransport::PrinterTransport(PrinterTransportSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  // A printer node or FIFO whose reader went away answers a write with SIGPIPE,
  // which would end the program; the write's EPIPE is handled instead.
  std::signal(SIGPIPE, SIG_IGN);
  bluetooth_ = std::make_unique<BluetoothPrinterLink>(settings_.bluetoothConnectTimeoutMs, settings_.stallTimeoutMs);
  // Signal to signal: the link's status changes are passed on unchanged under this object's own
  // signal.
  QObject::connect(bluetooth_.get(), &BluetoothPrinterLink::statusChanged, this,
                   &PrinterTransport::bluetoothStatusChanged);
}

// Defined here, where BluetoothPrinterLink is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
PrinterTransport::~PrinterTransport() = default;

// Returns false so that a caller can record the error and leave in one statement. A later success
// does not clear the text, so lastError() means something only after a failure.
bool PrinterTransport::fail(PrinterTransportKind kind, const QString& message) {
  lastError_.insert(kind, message);
  return false;
}

QCoro::Task<void> PrinterTransport::discover(PrinterTransportKind kind,
                                             std::function<void(const PrinterDeviceInfo&)> onFound) {
  switch (kind) {
    case PrinterTransportKind::Usb: {
      const QList<PrinterDeviceInfo> found = scanUsb();
      // Stored before the callbacks run, so a callback that reads scanNote() gets the note of this
      // scan and not of the one before.
      scanNote_.insert(kind, usbScanNote(found));
      for (const auto& d : found) onFound(d);
      co_return;
    }
    case PrinterTransportKind::Bluetooth:
      co_await bluetooth_->discover(std::move(onFound));
      co_return;
    case PrinterTransportKind::Network:
      // Network printers are typed in by address; there is nothing to scan.
      co_return;
  }
}

// The device is taken by value because the coroutine may suspend: its own copy lives in the
// coroutine frame, where a reference could outlast the caller's object.
QCoro::Task<bool> PrinterTransport::connect(PrinterTransportKind kind, PrinterDeviceInfo device) {
  switch (kind) {
    case PrinterTransportKind::Usb:
      co_return connectUsb(device);
    case PrinterTransportKind::Network:
      co_return co_await probeNetwork(device.address.value_or(QString()));
    case PrinterTransportKind::Bluetooth: {
      const bool ok = co_await bluetooth_->connect(device.address.value_or(QString()));
      if (!ok) fail(kind, bluetooth_->lastError());
      co_return ok;
    }
  }
  co_return false;
}

QCoro::Task<bool> PrinterTransport::send(PrinterTransportKind kind, QByteArray bytes) {
  // Reset first, so a send that ends before any write, for instance with no printer connected,
  // reports 0 and not the count of the job before.
  lastHanded_[kind] = 0;
  switch (kind) {
    case PrinterTransportKind::Usb:
      co_return co_await sendUsb(std::move(bytes));
    case PrinterTransportKind::Network:
      co_return co_await sendNetwork(std::move(bytes));
    case PrinterTransportKind::Bluetooth: {
      const bool ok = co_await bluetooth_->send(std::move(bytes));
      lastHanded_[kind] = bluetooth_->lastHanded();
      if (!ok) fail(kind, bluetooth_->lastError());
      co_return ok;
    }
  }
  co_return false;
}

QCoro::Task<void> PrinterTransport::disconnect(PrinterTransportKind kind) {
  switch (kind) {
    case PrinterTransportKind::Usb:
      usbNode_.clear();
      usbNodePresent_ = false;
      // The watcher goes with the node, so folder changes after a disconnect no longer reach
      // onUsbFolderChanged().
      if (usbWatcher_) {
        delete usbWatcher_;
        usbWatcher_ = nullptr;
      }
      break;
    case PrinterTransportKind::Network:
      networkAddress_.clear();
      break;
    case PrinterTransportKind::Bluetooth:
      bluetooth_->disconnect();
      break;
  }
  co_return;
}

// ---- USB ---------------------------------------------------------------------

bool PrinterTransport::isUsbNodeAllowed(const QString& address) const {
  // With the folder /dev/usb, /dev/usb/lp0 passes, /dev/usb/sda fails on its name and /tmp/lp0
  // fails on its folder.
  const QFileInfo node(address);
  if (!node.isAbsolute() || !node.fileName().startsWith(QLatin1String("lp"))) return false;
  // Both sides are compared in canonical form, so links and ".." in the path are resolved first. A
  // folder that does not exist gives an empty string, and then every address is refused.
  const QString folder = QFileInfo(settings_.usbDeviceDir).canonicalFilePath();
  if (folder.isEmpty() || QFileInfo(node.absolutePath()).canonicalFilePath() != folder) return false;
  // A link planted in the folder must not lead elsewhere either.
  if (node.isSymLink()) return QFileInfo(node.canonicalFilePath()).absolutePath() == folder;
  return true;
}

QList<PrinterDeviceInfo> PrinterTransport::scanUsb() const {
  QList<PrinterDeviceInfo> found;
  const QDir dir(settings_.usbDeviceDir);
  // QDir::System is what lets device nodes and FIFOs into the list; QDir::Files alone would give
  // only regular files. Sorting by name keeps the order of the results stable, which matters where
  // the first match wins.
  const QStringList nodes = dir.entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files, QDir::Name);
  for (const QString& node : nodes) {
    // The node's USB interface sits one level below the device, which carries
    // the maker's texts and ids.
    const QString iface = QFileInfo(QDir(settings_.usbSysfsDir).filePath(node + QStringLiteral("/device"))).canonicalFilePath();
    // For example, an interface that resolves to a path ending in 1-2/1-2:1.0 gives the device
    // folder ending in 1-2. It stays empty when sysfs has no entry, and the printer is then listed
    // without ids.
    const QString device = iface.isEmpty() ? QString() : QFileInfo(iface).absolutePath();
    const QString maker = device.isEmpty() ? QString() : readSysfsText(device + QStringLiteral("/manufacturer"));
    const QString product = device.isEmpty() ? QString() : readSysfsText(device + QStringLiteral("/product"));
    PrinterDeviceInfo info;
    // Trimming drops the joining space when one text is missing; when both are, the node name such
    // as lp0 stands in, so a listed printer always has a name.
    info.name = (maker + QLatin1Char(' ') + product).trimmed();
    if (info.name.isEmpty()) info.name = node;
    if (!device.isEmpty()) {
      info.vendorId = nonEmpty(readSysfsText(device + QStringLiteral("/idVendor")));
      info.productId = nonEmpty(readSysfsText(device + QStringLiteral("/idProduct")));
    }
    info.address = dir.filePath(node);
    found.append(info);
  }
  return found;
}

QString PrinterTransport::usbScanNote(const QList<PrinterDeviceInfo>& found) const {
  if (found.isEmpty())
    return noUsbPrinterNote().arg(settings_.usbDeviceDir);
  // Listed but none writable: the usual cause is a user outside the lp group.
  for (const auto& d : found)
    if (::access(QFile::encodeName(*d.address).constData(), W_OK) == 0) return {};
  return usbOpenError(*found.first().address, EACCES);
}

bool PrinterTransport::connectUsb(const PrinterDeviceInfo& device) {
  QString node;
  const QString address = device.address.value_or(QString());
  // A leading slash marks a device node, which must pass the folder check. Other text is treated
  // as a printer name by the search below.
  if (address.startsWith(QLatin1Char('/'))) {
    if (!isUsbNodeAllowed(address)) {
      return fail(PrinterTransportKind::Usb,
                  QStringLiteral("Refused printer address %1: USB printers live in %2").arg(address, settings_.usbDeviceDir));
    }
    node = address;
  } else {
    // Saved without a node: the name (or the saved ids) finds it again.
    for (const auto& d : scanUsb()) {
      // The saved vendor id must be present, because two unset optionals compare equal: without
      // that test a printer saved with no ids would match the first one found that has none
      // either.
      const bool sameIds = device.vendorId && d.vendorId == device.vendorId && d.productId == device.productId;
      // The first node that fits by name or by ids wins, so of two identical printers the one
      // earlier in the name order is taken.
      if (d.name == device.name || (!address.isEmpty() && d.name == address) || sameIds) {
        node = *d.address;
        break;
      }
    }
    if (node.isEmpty()) {
      return fail(PrinterTransportKind::Usb,
                  QStringLiteral("USB printer %1 not found: plug it in and switch it on").arg(device.name));
    }
  }
  const QByteArray path = QFile::encodeName(node);
  // Only tests access and opens nothing; sendUsb() opens the node for each job. The || stops at
  // the first call that fails, so errno still belongs to it on the next line.
  if (::access(path.constData(), F_OK) != 0 || ::access(path.constData(), W_OK) != 0) {
    return fail(PrinterTransportKind::Usb, usbOpenError(node, errno));
  }
  // State changes only after all checks have passed, so a failed connect leaves an earlier node
  // and its watcher in place.
  usbNode_ = node;
  usbNodePresent_ = true;
  watchUsbNode();
  return true;
}

void PrinterTransport::watchUsbNode() {
  delete usbWatcher_;
  usbWatcher_ = new QFileSystemWatcher(this);
  // The folder is watched and not the node, because QFileSystemWatcher drops a file once it is
  // removed and would miss the printer being plugged in again.
  usbWatcher_->addPath(settings_.usbDeviceDir);
  QObject::connect(usbWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] { onUsbFolderChanged(); });
}

void PrinterTransport::onUsbFolderChanged() {
  if (usbNode_.isEmpty()) return;
  const bool present = QFileInfo::exists(usbNode_);
  // The folder also changes for other nodes: if lp1 appears while lp0 is in use, presence stays
  // true and nothing is emitted.
  if (present == usbNodePresent_) return;
  usbNodePresent_ = present;
  emit usbStatusChanged(present ? PrinterLinkStatus::Connected : PrinterLinkStatus::None);
}

QCoro::Task<bool> PrinterTransport::sendUsb(QByteArray bytes) {
  if (usbNode_.isEmpty()) co_return fail(PrinterTransportKind::Usb, QStringLiteral("No USB printer connected"));
  const QString node = usbNode_;
  // FdWriteJob relies on O_NONBLOCK: a full printer buffer must answer EAGAIN and not hold up the
  // event loop. O_CLOEXEC keeps child processes from inheriting the descriptor.
  const int fd = ::open(QFile::encodeName(node).constData(), O_WRONLY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
  if (fd < 0) co_return fail(PrinterTransportKind::Usb, usbOpenError(node, errno));
  // The job owns the descriptor from here on and closes it when it ends.
  auto* job = new FdWriteJob(fd, std::move(bytes), node, settings_.stallTimeoutMs, this);
  const bool ok = co_await awaitWriteJob(job);
  lastHanded_[PrinterTransportKind::Usb] = job->handed();
  if (!ok) fail(PrinterTransportKind::Usb, job->error());
  // Deferred, because the await may resume from inside the job's own finished() signal, where
  // deleting the sender at once would pull it away under the emit.
  job->deleteLater();
  co_return ok;
}

// ---- Network -----------------------------------------------------------------

namespace {

// Waits for the socket to connect, fail, or run out of time.
PrinterWriteJob* connectWait(QTcpSocket* socket, const QString& address, quint16 port, int timeoutMs) {
  // The wait is a child of the socket and is deleted with it. It stays connected after it has
  // ended, but a later socket error then has no effect, since a job takes only its first outcome.
  auto* wait = new PrinterWriteJob(
      QStringLiteral("%1:%2 did not answer within %3 s: check that the printer is on and on the network")
          .arg(address)
          .arg(port)
          .arg(qMax(1, timeoutMs / 1000)),
      timeoutMs, socket);
  QObject::connect(socket, &QAbstractSocket::connected, wait, &PrinterWriteJob::succeed);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, wait,
                   [wait, address, port](QAbstractSocket::SocketError e) { wait->fail(networkConnectError(address, port, e)); });
  socket->connectToHost(address, port);
  return wait;
}

}  // namespace

QCoro::Task<bool> PrinterTransport::probeNetwork(QString address) {
  address = address.trimmed();
  if (address.isEmpty()) {
    co_return fail(PrinterTransportKind::Network, QStringLiteral("No printer address: enter the printer's address"));
  }
  auto* socket = new QTcpSocket(this);
  PrinterWriteJob* wait = connectWait(socket, address, settings_.networkPort, settings_.connectTimeoutMs);
  const bool ok = co_await awaitWriteJob(wait);
  if (ok) {
    // Kept only once the printer has answered, so a failed probe leaves the earlier address in
    // force. The probe sends no data.
    networkAddress_ = address;
    socket->disconnectFromHost();
  } else {
    fail(PrinterTransportKind::Network, wait->error());
    socket->abort();
  }
  socket->deleteLater();
  co_return ok;
}

QCoro::Task<bool> PrinterTransport::sendNetwork(QByteArray bytes) {
  // Copied, since disconnect() may clear networkAddress_ while this coroutine is suspended and the
  // later messages still need the address.
  const QString address = networkAddress_;
  const quint16 port = settings_.networkPort;
  if (address.isEmpty()) co_return fail(PrinterTransportKind::Network, QStringLiteral("No network printer connected"));
  // A new connection per job: a printer that was switched off between jobs
  // costs one failed connect, never a job written into a dead socket.
  auto* socket = new QTcpSocket(this);
  PrinterWriteJob* wait = connectWait(socket, address, port, settings_.connectTimeoutMs);
  if (!co_await awaitWriteJob(wait)) {
    fail(PrinterTransportKind::Network, wait->error());
    socket->abort();
    socket->deleteLater();
    co_return false;
  }
  auto* job = new IoWriteJob(socket,
                             std::move(bytes),
                             QStringLiteral("%1:%2 stopped answering mid-job: check the printer's paper and power")
                                 .arg(address)
                                 .arg(port),
                             settings_.stallTimeoutMs, socket);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, job, [job, socket, address, port] {
    job->fail(QStringLiteral("%1:%2 dropped the job: %3").arg(address).arg(port).arg(socket->errorString()));
  });
  bool ok = co_await awaitWriteJob(job);
  // Counts bytes the socket passed to the kernel and is not lowered afterwards: if 3000 bytes went
  // out and delivery then fails with 1200 unacknowledged, send() answers false and the count stays
  // 3000.
  lastHanded_[PrinterTransportKind::Network] = job->handed();
  QString error = job->error();
  if (ok) {
    // Second stage: an emptied socket buffer only means that the kernel holds the data, so success
    // waits for the printer's acknowledgement.
    auto* delivered = new TcpDeliveryJob(
        socket,
        QStringLiteral("%1:%2 stopped taking the job part-way: check the printer's paper and power").arg(address).arg(port),
        settings_.stallTimeoutMs, socket);
    ok = co_await awaitWriteJob(delivered);
    if (!ok) error = delivered->error();
  }
  if (ok) {
    // A graceful close lets the kernel deliver what it still holds.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Fallback for a printer that never completes the close. The socket is the timer's context, so
    // the timer is dropped if disconnected() has already led to its deletion.
    QTimer::singleShot(settings_.stallTimeoutMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    // Comes last because disconnected() may be emitted within this call, and its handler must be
    // in place by then. The result is returned without waiting for the close.
    socket->disconnectFromHost();
  } else {
    fail(PrinterTransportKind::Network, error);
    socket->abort();
    socket->deleteLater();
  }
  co_return ok;
}

// The container gets a shared_ptr that owns the transport, so the object is built without a
// QObject parent, which would be a second owner.
const Provider<PrinterTransport> printerTransportProvider{
    QStringLiteral("printerTransportProvider"),
    [](ProviderContainer&) { return std::make_shared<PrinterTransport>(); }};

}  // namespace tallimor
