/*
 * Puts Qt Bluetooth behind the BluetoothModule interface: it reports the adapter's condition,
 * scans for devices and opens serial port links. A scan starts when its object is built and is
 * stopped by destroying it; a link is a socket handed out as a plain QIODevice. Both go on after
 * the call returns and report through callbacks copied into signal connections.
 */
#include "core/platform/bluetooth_module.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <algorithm>

namespace tallimor {
namespace {

class AgentScan : public BluetoothModule::Scan {
 public:
  AgentScan(bool classicOnly, int lowEnergyLimitMs, BluetoothModule::ScanEvents events)
      : agent_(new QBluetoothDeviceDiscoveryAgent) {
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, agent_,
                     [found = events.found](const QBluetoothDeviceInfo& d) { found(d.name(), d.address().toString()); });
    // Queued: the agent may report inside start(), before the caller holds the scan.
    QObject::connect(
        agent_, &QBluetoothDeviceDiscoveryAgent::finished, agent_, [ended = events.ended] { ended({}, false); },
        Qt::QueuedConnection);
    QObject::connect(
        agent_, &QBluetoothDeviceDiscoveryAgent::canceled, agent_, [ended = events.ended] { ended({}, false); },
        Qt::QueuedConnection);
    QObject::connect(
        agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, agent_,
        [agent = agent_, ended = events.ended](QBluetoothDeviceDiscoveryAgent::Error error) {
          // The other two endings pass an empty text, so a failure without a text of its own gets
          // a stock one. The flag is true only when the adapter is invalid or powered off.
          ended(agent->errorString().isEmpty() ? QStringLiteral("Bluetooth scan failed") : agent->errorString(),
                error == QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError ||
                    error == QBluetoothDeviceDiscoveryAgent::PoweredOffError);
        },
        Qt::QueuedConnection);
    if (classicOnly) {
      agent_->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    } else {
      agent_->setLowEnergyDiscoveryTimeout(lowEnergyLimitMs);
      agent_->start();
    }
  }
  // The scan may be ended from one of its own reports: the agent goes later.
  ~AgentScan() override {
    // Cut first, so that a canceled signal brought on by stop() is not passed on to ended.
    agent_->disconnect();
    agent_->stop();
    agent_->deleteLater();
  }

 private:
  QBluetoothDeviceDiscoveryAgent* agent_;
};

}  // namespace

class QtBluetoothModule : public QObject, public BluetoothModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "com.tallimor.BluetoothModule/1")
  Q_INTERFACES(tallimor::BluetoothModule)

 public:
  Adapter adapter() const override {
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty()) return Adapter::Missing;
    // One adapter that is not off is enough: with two, one off and one connectable, the answer is
    // On.
    const bool allOff = std::all_of(adapters.begin(), adapters.end(), [](const QBluetoothHostInfo& a) {
      return QBluetoothLocalDevice(a.address()).hostMode() == QBluetoothLocalDevice::HostPoweredOff;
    });
    return allOff ? Adapter::PoweredOff : Adapter::On;
  }

  std::unique_ptr<Scan> scan(bool classicOnly, int lowEnergyLimitMs, ScanEvents events) override {
    return std::make_unique<AgentScan>(classicOnly, lowEnergyLimitMs, std::move(events));
  }

  QIODevice* connectSerialPort(const QString& address, QObject* owner, LinkEvents events) override {
    const QBluetoothAddress target(address);
    // A text that is no valid address parses to a null one and is turned down before a socket
    // exists.
    if (target.isNull()) return nullptr;
    auto* socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, owner);
    QObject::connect(socket, &QBluetoothSocket::connected, socket, [f = events.connected] { f(); });
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, socket,
                     [f = events.failed, socket] { f(socket->errorString()); });
    QObject::connect(socket, &QBluetoothSocket::stateChanged, socket,
                     [f = events.stateChanged](QBluetoothSocket::SocketState s) {
                       // Whatever lies between the two ends counts as Connecting: the service
                       // lookup, but closing as well.
                       if (s == QBluetoothSocket::SocketState::ConnectedState) f(LinkState::Connected);
                       else if (s == QBluetoothSocket::SocketState::UnconnectedState) f(LinkState::Unconnected);
                       else f(LinkState::Connecting);
                     });
    // Comes last, with the handlers in place, so that an error or state change raised during this
    // call is reported too.
    socket->connectToService(target, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    return socket;
  }

  void abort(QIODevice* link) override {
    if (auto* socket = qobject_cast<QBluetoothSocket*>(link)) {
      // Silenced before it is cut, so the owner hears no failure or state change from its own
      // abort. This also drops connections made elsewhere to the socket's signals. The object
      // itself stays with its parent.
      socket->disconnect();
      socket->abort();
    }
  }
};

}  // namespace tallimor

#include "bluetooth_module.moc"
