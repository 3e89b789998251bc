/*
 * Keeps which optional areas are switched on, publishes that record and stores it in the
 * preferences. The kSwitches table ties each model field to its stored key and its wholesale
 * default, and the wholesale preset, loading, copying and saving loop over it. The notifier starts
 * with the retail record, replaces it by what is stored, and sends both kinds of change, a preset
 * or single switches, through publishAndStore().
 */
#include "core/providers/layout_settings_provider.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

namespace tallimor {
namespace {

// The switches with their key suffix, in the order they are written.
struct Switch {
  // Also the tail of the stored key, so renaming one makes values already stored read as missing.
  const char* name;
  bool LayoutSettingsModel::*field;
  bool wholesaleDefaultOff;  // missing key: off under "B2B"
};
// copyWith() pairs these rows with its own list by index, so a new switch needs a row here, a
// field in the model and in Toggles, and an entry at the same place there.
const Switch kSwitches[] = {
    {"enableTables", &LayoutSettingsModel::enableTables, true},
    {"enablePartyHall", &LayoutSettingsModel::enablePartyHall, true},
    {"enableOffers", &LayoutSettingsModel::enableOffers, true},
    {"enableCustomerWallet", &LayoutSettingsModel::enableCustomerWallet, true},
    {"enableLoyalty", &LayoutSettingsModel::enableLoyalty, true},
    {"enableOnlineMenu", &LayoutSettingsModel::enableOnlineMenu, true},
    {"enableLiveDashboard", &LayoutSettingsModel::enableLiveDashboard, true},
    {"enableWeighingMachine", &LayoutSettingsModel::enableWeighingMachine, true},
    {"enableVoiceOrder", &LayoutSettingsModel::enableVoiceOrder, true},
    {"enableAttendancePayroll", &LayoutSettingsModel::enableAttendancePayroll, true},
    {"enableExpenses", &LayoutSettingsModel::enableExpenses, false},
    {"enableTaskManager", &LayoutSettingsModel::enableTaskManager, false},
};

QString keyOf(const Switch& s) { return QStringLiteral("layout_") + QLatin1String(s.name); }

}  // namespace

const Provider<LayoutSettingsNotifier> layoutSettingsProvider{
    QStringLiteral("layoutSettingsProvider"),
    [](ProviderContainer&) { return std::make_shared<LayoutSettingsNotifier>(); }};

LayoutSettingsModel LayoutSettingsModel::b2c() { return LayoutSettingsModel{}; }

LayoutSettingsModel LayoutSettingsModel::b2b() {
  LayoutSettingsModel m;
  m.presetMode = QStringLiteral("B2B");
  for (const Switch& s : kSwitches) m.*(s.field) = !s.wholesaleDefaultOff;
  return m;
}

LayoutSettingsModel LayoutSettingsModel::copyWith(const Toggles& t) const {
  LayoutSettingsModel m = *this;
  // Set even when no switch is given or when the result equals a preset.
  m.presetMode = QStringLiteral("Custom");
  // Same order as kSwitches. The compiler does not notice two swapped entries, as they share one
  // type, and the wrong switch would be set.
  const std::optional<bool> given[] = {t.enableTables,         t.enablePartyHall,       t.enableOffers,
                                       t.enableCustomerWallet, t.enableLoyalty,         t.enableOnlineMenu,
                                       t.enableLiveDashboard,  t.enableWeighingMachine, t.enableVoiceOrder,
                                       t.enableAttendancePayroll, t.enableExpenses,     t.enableTaskManager};
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    if (given[i]) m.*(kSwitches[i].field) = *given[i];
  }
  return m;
}

QList<QPair<QString, bool>> LayoutSettingsNotifier::switchValues(const LayoutSettingsModel& m) {
  QList<QPair<QString, bool>> out;
  for (const Switch& s : kSwitches) out.append({keyOf(s), m.*(s.field)});
  return out;
}

LayoutSettingsNotifier::LayoutSettingsNotifier() : StateNotifier<LayoutSettingsModel>(LayoutSettingsModel::b2c()) {
  _loadSettings();
}

void LayoutSettingsNotifier::_loadSettings() {
  const auto store = PreferencesStore::instance();
  LayoutSettingsModel m;
  // A value of the wrong type reads as missing and takes the default.
  m.presetMode = store->getString(kPresetKey, QStringLiteral("B2C"));
  const bool wholesale = m.presetMode == QLatin1String("B2B");
  // The preset matters here just for missing keys: with "B2B" stored, a missing enableTables gives
  // !(true && true), off, and a missing enableExpenses gives !(true && false), on. Under another
  // preset both are on.
  for (const Switch& s : kSwitches) {
    m.*(s.field) = store->getBool(keyOf(s), !(wholesale && s.wholesaleDefaultOff));
  }
  // Listeners are not told when the stored record equals the retail one the constructor began
  // with.
  if (!(m == state())) setState(m);
}

void LayoutSettingsNotifier::setPreset(const QString& preset) {
  publishAndStore(preset == QLatin1String("B2B") ? LayoutSettingsModel::b2b() : LayoutSettingsModel::b2c(), preset);
}

void LayoutSettingsNotifier::updateToggle(const LayoutSettingsModel::Toggles& toggles) {
  const LayoutSettingsModel m = state().copyWith(toggles);
  publishAndStore(m, m.presetMode);
}

void LayoutSettingsNotifier::publishAndStore(const LayoutSettingsModel& m, const QString& presetText) {
  setState(m);
  const auto store = PreferencesStore::instance();
  // A failed preset write is logged and the switches are still written.
  if (!store->setString(kPresetKey, presetText)) {
    TWARN(lcSettings) << "Could not store the layout preset: " << store->lastError();
  }
  _saveAllFlags(m);
}

void LayoutSettingsNotifier::_saveAllFlags(const LayoutSettingsModel& m) {
  const auto store = PreferencesStore::instance();
  // One write for all twelve: a power cut never leaves half a layout stored.
  QJsonObject values;
  for (const auto& [key, on] : switchValues(m)) values.insert(key, on);
  if (!store->setMany(values)) {
    TWARN(lcSettings) << "Could not store the layout switches: " << store->lastError();
  }
}

}  // namespace tallimor
