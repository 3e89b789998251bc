#pragma once

#include "core/platform/bluetooth_module.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace tallimor {

struct ScaleDevice {
  QString name;
  QString address;
  bool operator==(const ScaleDevice&) const = default;
};

// Looks for Bluetooth devices near the counter for a limited time. One scan
// at a time: start() during a scan restarts it.
class ScaleScanner : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Reports each device found, then finished() once: after limitMs at the
  // latest, at once when there is no adapter. Never synchronously inside start().
  virtual void start(int limitMs) = 0;
  // Ends the scan without a finished() report.
  virtual void stop() = 0;

 signals:
  void deviceFound(const tallimor::ScaleDevice& device);
  // available is false when this computer has no usable Bluetooth adapter.
  void finished(bool available);
};

// The computer's Bluetooth adapter, through the Bluetooth module; reports
// "not available" when the module or the machine has none.
class BluetoothScaleScanner : public ScaleScanner {
  Q_OBJECT
 public:
  explicit BluetoothScaleScanner(QObject* parent = nullptr);
  ~BluetoothScaleScanner() override;

  void start(int limitMs) override;
  void stop() override;

 private:
  void finish(bool available);

  std::unique_ptr<BluetoothModule::Scan> scan_;  // the running scan
  quint64 generation_ = 0;                       // one more for each scan stopped
  QTimer limit_;
};

}  // namespace tallimor
