#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace tallimor {

// The computer's Bluetooth (BlueZ through Qt Bluetooth), from the module
// loaded when a printer or scale first looks for it. Callbacks, not signals,
// cross into the program, so the module needs nothing of its code.
class BluetoothModule {
 public:
  enum class Adapter { Missing, PoweredOff, On };
  enum class LinkState { Unconnected, Connecting, Connected };

  // A scan in progress; destroying it stops the scan without a report.
  class Scan {
   public:
    virtual ~Scan() = default;
  };
  struct ScanEvents {
    std::function<void(const QString& name, const QString& address)> found;
    // Once, queued: an empty error for a scan that ran its course;
    // `adapterUnusable` when it failed for want of a usable adapter.
    std::function<void(const QString& error, bool adapterUnusable)> ended;
  };
  struct LinkEvents {
    std::function<void()> connected;
    std::function<void(const QString& error)> failed;
    std::function<void(LinkState state)> stateChanged;
  };

  virtual ~BluetoothModule() = default;

  virtual Adapter adapter() const = 0;
  // Classic devices only (printers), or classic and low energy devices within
  // `lowEnergyLimitMs` (scales).
  virtual std::unique_ptr<Scan> scan(bool classicOnly, int lowEnergyLimitMs, ScanEvents events) = 0;
  // An RFCOMM connection to the Serial Port service of `address`, owned by
  // `owner`; null when the address is not a Bluetooth address.
  virtual QIODevice* connectSerialPort(const QString& address, QObject* owner, LinkEvents events) = 0;
  // Ends a connection made by connectSerialPort at once.
  virtual void abort(QIODevice* link) = 0;
};

// The loaded module, or null with `why` set.
BluetoothModule* bluetoothModule(QString* why = nullptr);

}  // namespace tallimor

Q_DECLARE_INTERFACE(tallimor::BluetoothModule, "com.tallimor.BluetoothModule/1")
