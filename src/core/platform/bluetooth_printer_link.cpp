/*
 * Finds Bluetooth printers and carries bytes to one over a serial link from the late-loaded
 * module. The module reports through callbacks, and each operation turns them into a timed job
 * that its coroutine awaits. A send needs a link that connect has opened. Both put their job in
 * pending_, where a link failure is delivered, so connect and send must not overlap.
 */
#include "core/platform/bluetooth_printer_link.h"

#include "core/platform/bluetooth_module.h"
#include "core/platform/late_module.h"
#include "core/platform/printer_write_job.h"

#include <QIODevice>

namespace tallimor {

BluetoothModule* bluetoothModule(QString* why) {
  return lateModule<BluetoothModule>(QStringLiteral("tallimor_bluetooth"), why);
}

BluetoothPrinterLink::BluetoothPrinterLink(int connectTimeoutMs, int stallTimeoutMs)
    : connectTimeoutMs_(connectTimeoutMs), stallTimeoutMs_(stallTimeoutMs) {}

BluetoothPrinterLink::~BluetoothPrinterLink() { disconnect(); }

QString BluetoothPrinterLink::unavailableReason() {
  BluetoothModule* bluetooth = bluetoothModule();
  if (!bluetooth) return QStringLiteral("Bluetooth printing is not available in this build");
  switch (bluetooth->adapter()) {
    case BluetoothModule::Adapter::Missing:
      return noAdapterMessage();
    case BluetoothModule::Adapter::PoweredOff:
      return QStringLiteral("Bluetooth is switched off");
    case BluetoothModule::Adapter::On:
      break;
  }
  return {};
}

QCoro::Task<void> BluetoothPrinterLink::discover(std::function<void(const PrinterDeviceInfo&)> onFound) {
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) throw PrinterTransportError(reason);
  // The agent ends with finished, canceled or an error; an error also stops it.
  QObject owner;
  // Owned by `owner`, so the job is freed when the coroutine ends. It fails by itself if no end is
  // reported within 60 seconds.
  auto* done = new PrinterWriteJob(QStringLiteral("Bluetooth scan did not end"), 60000, &owner);
  BluetoothModule::ScanEvents events;
  events.found = [onFound](const QString& name, const QString& address) {
    PrinterDeviceInfo info;
    // A device that gives no name is listed by its address, so the person still has something to
    // choose.
    info.name = name.isEmpty() ? address : name;
    info.address = address;
    onFound(info);
  };
  events.ended = [done](const QString& error, bool) {
    if (error.isEmpty()) done->succeed();
    else done->fail(error);
  };
  // Declared after `owner` and so destroyed before it: the scan stops before the job that its
  // `ended` callback points to is freed.
  const std::unique_ptr<BluetoothModule::Scan> scan = bluetoothModule()->scan(true, 0, std::move(events));
  const bool ok = co_await awaitWriteJob(done);
  if (!ok) throw PrinterTransportError(done->error());
}

QCoro::Task<bool> BluetoothPrinterLink::connect(QString address) {
  // An earlier link is dropped first, so at most one socket is held and linked_ starts out false.
  disconnect();
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) co_return fail(reason);
  // The message gives whole seconds, rounded down: a timeout of 2500 ms reads as 2 s.
  auto* wait = new PrinterWriteJob(
      QStringLiteral("Bluetooth printer %1 did not answer within %2 s: check that it is on and paired")
          .arg(address)
          .arg(connectTimeoutMs_ / 1000),
      connectTimeoutMs_, this);
  // The link outlives this wait, which is deleted at the end of connect; a later report then finds
  // null instead of a freed job.
  QPointer<PrinterWriteJob> waiting(wait);
  pending_ = wait;
  BluetoothModule::LinkEvents events;
  events.connected = [waiting] {
    if (waiting) waiting->succeed();
  };
  // A failure ends whatever waits on the link: the connection or a send.
  events.failed = [this](const QString& error) {
    // Goes through pending_ rather than `wait`, because a later send puts its own job there while
    // these callbacks stay in use.
    if (pending_) pending_->fail(error);
  };
  events.stateChanged = [this](BluetoothModule::LinkState s) {
    // send checks this flag as well as the socket, since a socket exists from the moment
    // connecting begins.
    linked_ = s == BluetoothModule::LinkState::Connected;
    emit statusChanged(s == BluetoothModule::LinkState::Connected    ? PrinterLinkStatus::Connected
                       : s == BluetoothModule::LinkState::Unconnected ? PrinterLinkStatus::None
                                                                      : PrinterLinkStatus::Connecting);
  };
  // No owner is given, so the socket lives until disconnect releases it.
  QIODevice* socket = bluetoothModule()->connectSerialPort(address, nullptr, std::move(events));
  if (!socket) {
    delete wait;
    co_return fail(QStringLiteral("Not a Bluetooth address: %1").arg(address));
  }
  socket_ = socket;
  const bool ok = co_await awaitWriteJob(wait);
  if (!ok) {
    // The error is read while the job still exists, before the link is taken down and the job
    // deleted.
    fail(wait->error());
    disconnect();
  }
  delete wait;
  co_return ok;
}

QCoro::Task<bool> BluetoothPrinterLink::send(QByteArray bytes) {
  // Cleared before the early returns, so a refused send does not show the count of the job before
  // it.
  lastHanded_ = 0;
  const QString reason = unavailableReason();
  if (!reason.isEmpty()) co_return fail(reason);
  QIODevice* socket = socket_.data();
  if (!socket || !linked_) co_return fail(QStringLiteral("Bluetooth printer not connected"));
  auto* job = new IoWriteJob(socket, std::move(bytes),
                             QStringLiteral("Bluetooth printer stopped answering mid-job: check its paper and power"),
                             stallTimeoutMs_, socket);
  pending_ = job;
  const bool ok = co_await awaitWriteJob(job);
  // Recorded on failure too, because part of the bytes may already have been handed over.
  lastHanded_ = job->handed();
  if (!ok) fail(job->error());
  if (socket_) job->deleteLater();
  co_return ok;
}

void BluetoothPrinterLink::disconnect() {
  if (QIODevice* socket = socket_.data()) {
    // Silenced first: no report of the closing link reaches this object.
    if (BluetoothModule* bluetooth = bluetoothModule()) bluetooth->abort(socket);
    // Deleted later from the event loop, as a failed connect may arrive here while the socket is
    // still reporting.
    socket->deleteLater();
  }
  socket_.clear();
  linked_ = false;
}

}  // namespace tallimor
