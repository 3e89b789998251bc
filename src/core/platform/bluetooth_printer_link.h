#pragma once

#include "core/platform/printer_transport.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <functional>

namespace tallimor {

class PrinterWriteJob;

// A Bluetooth printer over RFCOMM to its Serial Port service, through the
// Bluetooth module. Without the module, or on a machine without an adapter,
// every operation fails with a text that says so and a scan ends at once.
class BluetoothPrinterLink : public QObject {
  Q_OBJECT
 public:
  BluetoothPrinterLink(int connectTimeoutMs, int stallTimeoutMs);
  ~BluetoothPrinterLink() override;

  QCoro::Task<void> discover(std::function<void(const PrinterDeviceInfo&)> onFound);
  QCoro::Task<bool> connect(QString address);
  QCoro::Task<bool> send(QByteArray bytes);
  void disconnect();
  QString lastError() const { return lastError_; }
  // Bytes the last send handed to the connection before it ended.
  qint64 lastHanded() const { return lastHanded_; }

  static QString noAdapterMessage() { return QStringLiteral("No Bluetooth adapter found"); }

 signals:
  void statusChanged(tallimor::PrinterLinkStatus status);

 private:
  // Empty when an adapter is there; else why Bluetooth cannot be used.
  static QString unavailableReason();
  bool fail(const QString& message) {
    lastError_ = message;
    return false;
  }

  qint64 lastHanded_ = 0;
  int connectTimeoutMs_;
  int stallTimeoutMs_;
  QString lastError_;
  QPointer<QIODevice> socket_;  // the live RFCOMM socket
  bool linked_ = false;         // the socket is connected
  QPointer<PrinterWriteJob> pending_;  // what waits on the link now
};

}  // namespace tallimor
