#include "core/platform/scale_scanner.h"

#ifdef TALLIMOR_HAVE_BLUETOOTH
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#endif

namespace tallimor {

BluetoothScaleScanner::BluetoothScaleScanner(QObject* parent) : ScaleScanner(parent) {
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] { finish(true); });
}

BluetoothScaleScanner::~BluetoothScaleScanner() { stop(); }

void BluetoothScaleScanner::finish(bool available) {
  stop();
  emit finished(available);
}

void BluetoothScaleScanner::stop() {
  limit_.stop();
  if (agent_) {
    agent_->disconnect(this);
    agent_->deleteLater();
    agent_ = nullptr;
  }
}

#ifndef TALLIMOR_HAVE_BLUETOOTH

void BluetoothScaleScanner::start(int) {
  stop();
  QTimer::singleShot(0, this, [this] { emit finished(false); });
}

#else

void BluetoothScaleScanner::start(int limitMs) {
  stop();
  // Without an adapter the agent would fail in ways that differ by BlueZ
  // version; asking first gives one clear answer.
  if (QBluetoothLocalDevice::allDevices().isEmpty()) {
    QTimer::singleShot(0, this, [this] { emit finished(false); });
    return;
  }
  auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
  agent_ = agent;
  connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, [this](const QBluetoothDeviceInfo& info) {
    emit deviceFound({info.name(), info.address().toString()});
  });
  // Queued, and checked against the running agent: the agent may report
  // inside start(), and a report of a scan already stopped must stay silent.
  connect(
      agent, &QBluetoothDeviceDiscoveryAgent::finished, this,
      [this, agent] {
        if (agent_ == agent) finish(true);
      },
      Qt::QueuedConnection);
  connect(
      agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
      [this, agent](QBluetoothDeviceDiscoveryAgent::Error error) {
        if (agent_ != agent) return;
        finish(error != QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError &&
               error != QBluetoothDeviceDiscoveryAgent::PoweredOffError);
      },
      Qt::QueuedConnection);
  agent->setLowEnergyDiscoveryTimeout(limitMs);
  limit_.start(limitMs);
  agent->start();
}

#endif

}  // namespace tallimor
