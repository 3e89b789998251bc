/*
 * Keeps the scale's switch, scan and found devices in one state value, which each change copies,
 * edits and hands whole to setState(). Scanner signals fill the list while a scan runs, and the
 * public methods drive the rest. Only the switch is written to the preferences.
 */
#include "features/weighing_scale/providers/weighing_scale_provider.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

namespace tallimor {

WeighingScaleNotifier::WeighingScaleNotifier(std::shared_ptr<PreferencesStore> prefs,
                                             std::unique_ptr<ScaleScanner> scanner)
    : prefs_(std::move(prefs)), scanner_(std::move(scanner)) {
  WeighingScaleState initial;
  if (prefs_) initial.isEnabled = prefs_->getBool(kEnableWeighingScaleKey, false);
  setState(initial);
  connect(scanner_.get(), &ScaleScanner::deviceFound, this, [this](const ScaleDevice& device) {
    // A device reported after stopScan() is dropped, and one already listed is not added twice.
    if (!state().isScanning) return;
    WeighingScaleState next = state();
    if (next.devices.contains(device)) return;
    next.devices.append(device);
    setState(next);
  });
  connect(scanner_.get(), &ScaleScanner::finished, this, [this](bool available) {
    WeighingScaleState next = state();
    next.isScanning = false;
    next.bluetoothMissing = !available;
    setState(next);
  });
}

WeighingScaleNotifier::~WeighingScaleNotifier() {
  // Cut the signals first, so nothing stop() may emit reaches the lambdas while this object is
  // going away.
  scanner_->disconnect(this);
  scanner_->stop();
}

void WeighingScaleNotifier::toggleEnabled(bool value) {
  if (!prefs_ || !prefs_->setBool(kEnableWeighingScaleKey, value)) {
    qCWarning(lcSettings) << "WeighingScale: could not store" << kEnableWeighingScaleKey
                          << "; the switch holds for this run only";
  }
  // Runs before the copy below: a copy taken earlier would put the old connection and weight back.
  if (!value) disconnect();
  WeighingScaleState next = state();
  next.isEnabled = value;
  setState(next);
}

void WeighingScaleNotifier::startScan() {
  if (!state().isEnabled) return;
  WeighingScaleState next = state();
  next.isScanning = true;
  next.devices.clear();
  next.bluetoothMissing = false;
  // Set before start(), so a device reported at once passes the isScanning check.
  setState(next);
  scanner_->start(kScaleScanLimitMs);
}

void WeighingScaleNotifier::stopScan() {
  scanner_->stop();
  WeighingScaleState next = state();
  next.isScanning = false;
  setState(next);
}

void WeighingScaleNotifier::disconnect() {
  WeighingScaleState next = state();
  next.isConnected = false;
  next.currentWeight = 0.0;
  setState(next);
}

const Provider<WeighingScaleNotifier> weighingScaleProvider{
    QStringLiteral("weighingScaleProvider"), [](ProviderContainer&) {
      return std::make_shared<WeighingScaleNotifier>(PreferencesStore::instance(),
                                                     std::make_unique<BluetoothScaleScanner>());
    }};

}  // namespace tallimor
