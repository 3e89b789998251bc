#include "core/platform/bluetooth_printer_link.h"

#include "core/platform/printer_write_job.h"

#ifdef TALLIMOR_HAVE_BLUETOOTH
#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QCoroSignal>
#include <algorithm>
#endif

namespace tallimor {

BluetoothPrinterLink::BluetoothPrinterLink(int connectTimeoutMs, int stallTimeoutMs)
    : connectTimeoutMs_(connectTimeoutMs), stallTimeoutMs_(stallTimeoutMs) {}

BluetoothPrinterLink::~BluetoothPrinterLink() { delete socket_.data(); }

#ifndef TALLIMOR_HAVE_BLUETOOTH

QString BluetoothPrinterLink::unavailableReason() {
  return QStringLiteral("Bluetooth printing is not available in this build");
}

QCoro::Task<void> BluetoothPrinterLink::discover(std::function<void(const PrinterDeviceInfo&)>) {
  throw PrinterTransportError(unavailableReason());
  co_return;
}

QCoro::Task<bool> BluetoothPrinterLink::connect(QString) { co_return fail(unavailableReason()); }
QCoro::Task<bool> BluetoothPrinterLink::send(QByteArray) { co_return fail(unavailableReason()); }
void BluetoothPrinterLink::disconnect() {}

#else

QString BluetoothPrinterLink::unavailableReason() {
  const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
  if (adapters.isEmpty()) return noAdapterMessage();
  const bool allOff = std::all_of(adapters.begin(), adapters.end(), [](const QBluetoothHostInfo& a) {
    return QBluetoothLocalDevice(a.address()).hostMode() == QBluetoothLocalDevice::HostPoweredOff;
  });
  if (allOff) return QStringLiteral("Bluetooth is switched off");
  return {};
}

QCoro::Task<void> BluetoothPrinterLink::discover(std::function<void(const PrinterDeviceInfo&)> onFound) {
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) throw PrinterTransportError(reason);
  QBluetoothDeviceDiscoveryAgent agent;
  QString failure;
  QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, &agent,
                   [onFound](const QBluetoothDeviceInfo& d) {
                     PrinterDeviceInfo info;
                     info.name = d.name().isEmpty() ? d.address().toString() : d.name();
                     info.address = d.address().toString();
                     onFound(info);
                   });
  QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &agent,
                   [&agent, &failure] { failure = agent.errorString(); });
  agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
  if (agent.isActive()) {
    // The agent ends with finished, canceled or an error; an error also stops it.
    auto* done = new PrinterWriteJob(QStringLiteral("Bluetooth scan did not end"), 60000, &agent);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, done, &PrinterWriteJob::succeed);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::canceled, done, &PrinterWriteJob::succeed);
    QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, done,
                     [done, &agent] { done->fail(agent.errorString()); });
    co_await awaitWriteJob(done);
  }
  if (!failure.isEmpty()) throw PrinterTransportError(failure);
}

QCoro::Task<bool> BluetoothPrinterLink::connect(QString address) {
  disconnect();
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) co_return fail(reason);
  const QBluetoothAddress target(address);
  if (target.isNull()) co_return fail(QStringLiteral("Not a Bluetooth address: %1").arg(address));
  auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol);
  socket_ = socket;
  auto* wait = new PrinterWriteJob(
      QStringLiteral("Bluetooth printer %1 did not answer within %2 s: check that it is on and paired")
          .arg(address)
          .arg(connectTimeoutMs_ / 1000),
      connectTimeoutMs_, socket);
  QObject::connect(socket, &QBluetoothSocket::connected, wait, &PrinterWriteJob::succeed);
  QObject::connect(socket, &QBluetoothSocket::errorOccurred, wait, [wait, socket] { wait->fail(socket->errorString()); });
  QObject::connect(socket, &QBluetoothSocket::stateChanged, this, [this](QBluetoothSocket::SocketState s) {
    if (s == QBluetoothSocket::SocketState::ConnectedState) emit statusChanged(PrinterLinkStatus::Connected);
    else if (s == QBluetoothSocket::SocketState::UnconnectedState) emit statusChanged(PrinterLinkStatus::None);
    else emit statusChanged(PrinterLinkStatus::Connecting);
  });
  socket->connectToService(target, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
  const bool ok = co_await awaitWriteJob(wait);
  if (!ok) {
    fail(wait->error());
    disconnect();
  }
  co_return ok;
}

QCoro::Task<bool> BluetoothPrinterLink::send(QByteArray bytes) {
  lastHanded_ = 0;
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) co_return fail(reason);
  auto* socket = qobject_cast<QBluetoothSocket*>(socket_.data());
  if (!socket || socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
    co_return fail(QStringLiteral("Bluetooth printer not connected"));
  }
  auto* job = new IoWriteJob(socket, std::move(bytes),
                             QStringLiteral("Bluetooth printer stopped answering mid-job: check its paper and power"),
                             stallTimeoutMs_, socket);
  QObject::connect(socket, &QBluetoothSocket::errorOccurred, job, [job, socket] { job->fail(socket->errorString()); });
  const bool ok = co_await awaitWriteJob(job);
  lastHanded_ = job->handed();
  if (!ok) fail(job->error());
  if (socket_) job->deleteLater();
  co_return ok;
}

void BluetoothPrinterLink::disconnect() {
  if (auto* socket = qobject_cast<QBluetoothSocket*>(socket_.data())) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  socket_.clear();
}

#endif

}  // namespace tallimor
