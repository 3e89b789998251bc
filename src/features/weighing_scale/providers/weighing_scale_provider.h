#pragma once

#include "core/platform/scale_scanner.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QList>
#include <memory>

namespace tallimor {

class PreferencesStore;

struct WeighingScaleState {
  bool isEnabled = false;
  bool isScanning = false;
  bool isConnected = false;  // no scale is ever connected yet
  QList<ScaleDevice> devices;  // found by the last scan, listed by name; none is connected
  double currentWeight = 0.0;  // no weight is read yet
  bool bluetoothMissing = false;  // the last scan found no adapter to scan with

  bool operator==(const WeighingScaleState&) const = default;
};

inline const QString kEnableWeighingScaleKey = QStringLiteral("enable_weighing_scale");
inline constexpr int kScaleScanLimitMs = 2000;

class WeighingScaleNotifier : public StateNotifier<WeighingScaleState> {
 public:
  WeighingScaleNotifier(std::shared_ptr<PreferencesStore> prefs, std::unique_ptr<ScaleScanner> scanner);
  ~WeighingScaleNotifier() override;

  // Stores the switch; a store that refuses the write still switches for this
  // run and logs why the setting will not survive a restart.
  void toggleEnabled(bool value);
  // Only while switched on.
  void startScan();
  void stopScan();
  void disconnect();

 private:
  std::shared_ptr<PreferencesStore> prefs_;
  std::unique_ptr<ScaleScanner> scanner_;
};

extern const Provider<WeighingScaleNotifier> weighingScaleProvider;

}  // namespace tallimor
