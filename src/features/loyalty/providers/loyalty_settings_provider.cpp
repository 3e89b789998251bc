/*
 * Keeps the loyalty settings as compact JSON text under one preferences key and as the notifier's
 * state. Construction reads the text once and replaces the initial state only when it parses to an
 * object the model accepts. Saving sets the state first and then writes that same state.
 */
#include "features/loyalty/providers/loyalty_settings_provider.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

namespace tallimor {

LoyaltySettingsNotifier::LoyaltySettingsNotifier() { loadSettings(); }

void LoyaltySettingsNotifier::loadSettings() {
  const auto text = PreferencesStore::instance()->getString(QLatin1String(kKey));
  if (!text) return;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  // Text that does not parse gives a null document, for which isObject() is false, so broken JSON
  // and a value of the wrong kind both end in the warning below.
  const auto settings = doc.isObject() ? LoyaltySettingsModel::fromJson(doc.object()) : std::nullopt;
  if (!settings) {
    TWARN(lcSettings) << "The stored loyalty settings cannot be read; the defaults hold";
    return;
  }
  setState(*settings);
}

QCoro::Task<std::optional<QString>> LoyaltySettingsNotifier::saveSettings(LoyaltySettingsModel settings) {
  setState(std::move(settings));
  auto prefs = PreferencesStore::instance();
  const QString text = QString::fromUtf8(QJsonDocument(state().toJson()).toJson(QJsonDocument::Compact));
  if (prefs->setString(QLatin1String(kKey), text)) co_return std::nullopt;
  const QString why = prefs->lastError();
  TWARN(lcSettings) << "The loyalty settings could not be stored: " << why;
  co_return why.isEmpty() ? QStringLiteral("The loyalty settings could not be stored") : why;
}

const Provider<LoyaltySettingsNotifier> loyaltySettingsProvider{
    QStringLiteral("loyaltySettingsProvider"),
    [](ProviderContainer&) { return std::make_shared<LoyaltySettingsNotifier>(); }};

}  // namespace tallimor
