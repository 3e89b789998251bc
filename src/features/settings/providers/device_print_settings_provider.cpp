/*
 * Keeps this machine's print settings in memory and in the preferences. Two tables pair each
 * preference key with a model field, and both loading and writing walk them, so a new setting
 * needs a row there to be kept. The notifier loads once when it is made; an update writes the
 * preferences first and changes the shared state only when that succeeded.
 */
#include "features/settings/providers/device_print_settings_provider.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QJsonObject>

namespace tallimor {

namespace {

// Each field with its key, so loading and writing never disagree on either.
struct TextKey {
  // A pointer to member names the field without an object, so the same row serves reading into one
  // model and writing from another.
  const char* key;
  QString DevicePrintSettingsModel::*field;
};
struct BoolKey {
  const char* key;
  bool DevicePrintSettingsModel::*field;
};

// The keys are what stored values are found under: renaming one leaves the old value unread, and
// the field starts from its default.
const TextKey kTexts[] = {
    {"device_paperWidth", &DevicePrintSettingsModel::paperWidth},
    {"device_printContent", &DevicePrintSettingsModel::printContent},
    {"device_printMode", &DevicePrintSettingsModel::printMode},
    {"device_lineSpacing", &DevicePrintSettingsModel::lineSpacing},
    {"device_fontSize", &DevicePrintSettingsModel::fontSize},
    {"web_paperWidth", &DevicePrintSettingsModel::webPaperWidth},
    {"web_leftMargin", &DevicePrintSettingsModel::webLeftMargin},
    {"web_rightMargin", &DevicePrintSettingsModel::webRightMargin},
    {"web_fontSize", &DevicePrintSettingsModel::webFontSize},
};
const BoolKey kBools[] = {
    {"device_autoPrintOnSale", &DevicePrintSettingsModel::autoPrintOnSale},
    {"web_showPreviewModal", &DevicePrintSettingsModel::webShowPreviewModal},
    {"web_showGstSummary", &DevicePrintSettingsModel::webShowGstSummary},
    {"device_printLatinLetters", &DevicePrintSettingsModel::latinLetters},
    {"device_printOnlineOrders", &DevicePrintSettingsModel::printOnlineOrders},
};

}  // namespace

// Each test asks whether a change is present, not what it holds, so autoPrintOnSale set to false
// is still applied. A field without a change keeps its current value.
DevicePrintSettingsModel DevicePrintSettingsModel::copyWith(const Changes& c) const {
  DevicePrintSettingsModel m = *this;
  if (c.paperWidth) m.paperWidth = *c.paperWidth;
  if (c.printContent) m.printContent = *c.printContent;
  if (c.printMode) m.printMode = *c.printMode;
  if (c.autoPrintOnSale) m.autoPrintOnSale = *c.autoPrintOnSale;
  if (c.lineSpacing) m.lineSpacing = *c.lineSpacing;
  if (c.webPaperWidth) m.webPaperWidth = *c.webPaperWidth;
  if (c.latinLetters) m.latinLetters = *c.latinLetters;
  if (c.printOnlineOrders) m.printOnlineOrders = *c.printOnlineOrders;
  return m;
}

DevicePrintSettingsNotifier::DevicePrintSettingsNotifier() { loadSettings(); }

// Read while the holder is made: a receipt printed at once already has this
// machine's paper. A value of the wrong type loses only its own key.
void DevicePrintSettingsNotifier::loadSettings() {
  auto prefs = PreferencesStore::instance();
  // Starts from the model's defaults; the loops overwrite only what the preferences hold.
  DevicePrintSettingsModel m;
  for (const TextKey& k : kTexts) {
    const QString key = QLatin1String(k.key);
    // A key never stored is skipped quietly, so the warning below is left for values that exist
    // but cannot be read as text.
    if (!prefs->contains(key)) continue;
    if (auto v = prefs->getString(key)) m.*k.field = *v;
    else TWARN(lcSettings) << "Device print setting " << key << " is not a text; its default holds";
  }
  for (const BoolKey& k : kBools) {
    const QString key = QLatin1String(k.key);
    if (!prefs->contains(key)) continue;
    if (auto v = prefs->getBool(key)) m.*k.field = *v;
    else TWARN(lcSettings) << "Device print setting " << key << " is not a switch; its default holds";
  }
  // Published once, after both loops, so listeners do not see a half-loaded model.
  setState(m);
}

QCoro::Task<std::optional<QString>> DevicePrintSettingsNotifier::updateSettings(
    DevicePrintSettingsModel::Changes changes) {
  // The changes are laid over the current state, so the caller names only the fields it wants to
  // alter.
  const DevicePrintSettingsModel next = state().copyWith(changes);
  QJsonObject values;
  // Every field is written, not just the changed ones, so after the first update the defaults are
  // stored as well.
  for (const TextKey& k : kTexts) values.insert(QLatin1String(k.key), next.*k.field);
  for (const BoolKey& k : kBools) values.insert(QLatin1String(k.key), next.*k.field);
  auto prefs = PreferencesStore::instance();
  // On failure the state is left as it was, and the caller gets a reason that is not empty.
  if (!prefs->setMany(values)) {
    const QString why = prefs->lastError().isEmpty() ? QStringLiteral("The print settings could not be stored")
                                                     : prefs->lastError();
    TWARN(lcSettings) << "Device print settings not stored: " << why;
    co_return why;
  }
  setState(next);
  co_return std::nullopt;
}

// The notifier's constructor does the loading, so the settings are ready as soon as the provider
// has made it.
const Provider<DevicePrintSettingsNotifier> devicePrintSettingsProvider{
    QStringLiteral("devicePrintSettingsProvider"),
    [](ProviderContainer&) { return std::make_shared<DevicePrintSettingsNotifier>(); }};

}  // namespace tallimor
