#pragma once

#include "core/state/provider.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QFileSystemWatcher;

namespace tallimor {

// One printer as a transport reports it or as the preferences remember it.
struct PrinterDeviceInfo {
  QString name;
  std::optional<QString> vendorId;
  std::optional<QString> productId;
  std::optional<QString> address;  // device node, Bluetooth address or network address

  bool operator==(const PrinterDeviceInfo&) const = default;
};

enum class PrinterTransportKind { Bluetooth, Usb, Network };

// What a link reports on its own. Only Connected and None change the
// connection; the others are only logged.
enum class PrinterLinkStatus { None, Connecting, Connected, Stopped };
QString printerLinkStatusName(PrinterLinkStatus s);

// Where the transport looks and how long it waits. The defaults are the
// machine's; tests point the folders at temporary ones, the ports at ephemeral
// ones and shorten the waits.
struct PrinterTransportSettings {
  QString usbDeviceDir = QStringLiteral("/dev/usb");
  QString usbSysfsDir = QStringLiteral("/sys/class/usbmisc");
  quint16 networkPort = 9100;
  quint16 printServerPort = 8090;  // another installation's print server
  int connectTimeoutMs = 5000;
  int stallTimeoutMs = 10000;      // a send with no progress this long has failed
  int bluetoothConnectTimeoutMs = 10000;
  int remoteTimeoutMs = 8000;
};

class PrinterTransportError : public std::runtime_error {
 public:
  explicit PrinterTransportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class BluetoothPrinterLink;

// USB printers through the kernel's printer nodes, network printers over raw
// TCP and Bluetooth printers over RFCOMM. Every operation runs on the calling
// thread's event loop and never blocks it: a printer that is off, unplugged or
// stalls mid-job makes the operation fail within its time-out.
class PrinterTransport : public QObject {
  Q_OBJECT
 public:
  explicit PrinterTransport(PrinterTransportSettings settings = {}, QObject* parent = nullptr);
  ~PrinterTransport() override;

  const PrinterTransportSettings& settings() const { return settings_; }

  // Calls `onFound` for every printer found and returns when the scan is over.
  // Throws PrinterTransportError when the scan cannot run.
  QCoro::Task<void> discover(PrinterTransportKind kind, std::function<void(const PrinterDeviceInfo&)> onFound);
  // True when the printer answers. A USB device is found by its node (which
  // must lie in the device folder) or else by its name; a network printer by
  // its address on the printer port.
  QCoro::Task<bool> connect(PrinterTransportKind kind, PrinterDeviceInfo device);
  // True once every byte was handed to the printer.
  QCoro::Task<bool> send(PrinterTransportKind kind, QByteArray bytes);
  QCoro::Task<void> disconnect(PrinterTransportKind kind);

  // What went wrong in the last failed operation of `kind`, worded so that a
  // person knows what to do.
  QString lastError(PrinterTransportKind kind) const { return lastError_.value(kind); }
  // Bytes the last send of `kind` handed to the printer (or its connection)
  // before it ended: after a failed send, none means the printer got nothing
  // and the job may be sent again; any means it may have printed part of it.
  qint64 lastSendHanded(PrinterTransportKind kind) const { return lastHanded_.value(kind); }
  // Why the last scan of `kind` found no printer that can be used; empty
  // when it has nothing to say.
  QString scanNote(PrinterTransportKind kind) const { return scanNote_.value(kind); }

  // True when the node of `address` may be written: it lies directly in the
  // device folder. A preference can never make us write any other file.
  bool isUsbNodeAllowed(const QString& address) const;

  // A USB scan's note when no device node was found, "%1" the folder looked
  // in: a screen shows it in the cashier's language with the folder filled.
  static QString noUsbPrinterNote() { return QStringLiteral("No printer under %1: plug it in and switch it on"); }

 signals:
  void usbStatusChanged(tallimor::PrinterLinkStatus status);
  void bluetoothStatusChanged(tallimor::PrinterLinkStatus status);

 private:
  QList<PrinterDeviceInfo> scanUsb() const;
  QString usbScanNote(const QList<PrinterDeviceInfo>& found) const;
  bool connectUsb(const PrinterDeviceInfo& device);
  QCoro::Task<bool> sendUsb(QByteArray bytes);
  QCoro::Task<bool> probeNetwork(QString address);
  QCoro::Task<bool> sendNetwork(QByteArray bytes);
  void watchUsbNode();
  void onUsbFolderChanged();
  bool fail(PrinterTransportKind kind, const QString& message);

  PrinterTransportSettings settings_;
  QHash<PrinterTransportKind, QString> lastError_;
  QHash<PrinterTransportKind, QString> scanNote_;
  QHash<PrinterTransportKind, qint64> lastHanded_;
  QString usbNode_;
  bool usbNodePresent_ = false;
  QFileSystemWatcher* usbWatcher_ = nullptr;
  QString networkAddress_;
  std::unique_ptr<BluetoothPrinterLink> bluetooth_;
};

// The machine's printer transport, built with the default settings. Tests
// override it with one of their own folders and ports.
extern const Provider<PrinterTransport> printerTransportProvider;

}  // namespace tallimor
