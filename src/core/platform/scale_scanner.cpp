#include "core/platform/scale_scanner.h"

#include "core/platform/bluetooth_module.h"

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
  scan_.reset();
  ++generation_;
}

void BluetoothScaleScanner::start(int limitMs) {
  stop();
  // Without the module or an adapter the agent would fail in ways that differ
  // by BlueZ version; asking first gives one clear answer.
  BluetoothModule* bluetooth = bluetoothModule();
  if (!bluetooth || bluetooth->adapter() == BluetoothModule::Adapter::Missing) {
    QTimer::singleShot(0, this, [this] { emit finished(false); });
    return;
  }
  // A report of a scan already stopped stays silent.
  const quint64 generation = generation_;
  QPointer<BluetoothScaleScanner> self(this);
  BluetoothModule::ScanEvents events;
  events.found = [this, self, generation](const QString& name, const QString& address) {
    if (self && generation_ == generation) emit deviceFound({name, address});
  };
  events.ended = [this, self, generation](const QString&, bool adapterUnusable) {
    if (self && generation_ == generation) finish(!adapterUnusable);
  };
  limit_.start(limitMs);
  scan_ = bluetooth->scan(false, limitMs, std::move(events));
}

}  // namespace tallimor
