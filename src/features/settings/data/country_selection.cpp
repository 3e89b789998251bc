/*
 * Turns a country preset into preference writes, two settings saves and a profile update, in two
 * flows built on the same small helpers. The plain flow stores the preferences first and lets the
 * profile update run unawaited. The waited flow saves both settings records, waits for their
 * answers and the profile's, and stores the preferences last, so a refusal leaves the stored
 * country as it was. Both set activeCurrencySymbol only after the general settings were saved
 * without an error.
 */
#include "features/settings/data/country_selection.h"

#include "core/platform/preferences_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QPointer>
#include <QVariantMap>

namespace tallimor {

namespace {

const QString kCodeKey = QStringLiteral("selected_country_code");

// Writes one key at a time and stops at the first failure, so the keys before it keep their new
// values. No value means success; the fallback text keeps a failure from coming back as an empty
// message.
std::optional<QString> writeSelection(const CountryPresetModel& p) {
  auto& prefs = *PreferencesStore::instance();
  const std::pair<QString, QString> values[] = {
      {QStringLiteral("selected_country_name"), p.country}, {kCodeKey, p.code},
      {QStringLiteral("selected_country_flag"), p.flag},   {QStringLiteral("selected_phone_prefix"), p.phonePrefix},
      {QStringLiteral("selected_tax_label"), p.taxLabel}};
  for (const auto& [key, value] : values)
    if (!prefs.setString(key, value)) return prefs.lastError().isEmpty() ? QStringLiteral("the store refused") : prefs.lastError();
  return std::nullopt;
}

GeneralSettingsModel generalFor(const GeneralSettingsModel& current, const CountryPresetModel& p) {
  GeneralSettingsModel::Changes c;
  c.currency = p.currencySymbol;
  c.dateFormat = p.dateFormat;
  return current.copyWith(c);
}

BusinessSettingsModel businessFor(const BusinessSettingsModel& current, const CountryPresetModel& p) {
  BusinessSettingsModel::Changes c;
  c.taxSettings = p.taxDisplay;
  c.enableGst = p.enableGst;
  return current.copyWith(c);
}

// Both flows send these same fields. The country goes by name, not code, which is why
// initialCountryCode looks the profile's country up by name.
QVariantMap profileChanges(const CountryPresetModel& p) {
  QVariantMap m;
  m.insert(QStringLiteral("country"), p.country);
  m.insert(QStringLiteral("currency_symbol"), p.currencySymbol);
  m.insert(QStringLiteral("timezone"), p.timezone);
  m.insert(QStringLiteral("tax_label"), p.taxLabel);
  return m;
}

// The profile update runs on its own; its failures are that operation's.
QCoro::Task<void> updateProfileInBackground(ShopProfileNotifier* notifier, QVariantMap changes) {
  // Nobody awaits this task, so an exception leaving it would reach no caller; it is caught and
  // logged here instead.
  try {
    co_await notifier->updateProfile(std::move(changes));
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Shop profile update after a country change failed: " << e.what();
  }
}

}  // namespace

QString initialCountryCode(ProviderContainer& ref) {
  const QString stored = PreferencesStore::instance()->getString(kCodeKey, QString());
  if (!stored.isEmpty()) return stored;
  // Only a profile already loaded counts: opening the list fetches nothing.
  if (!ref.exists(shopProfileProvider)) return QStringLiteral("IN");
  const auto& profile = ref.read(shopProfileProvider).state();
  // The provider may exist without a value yet, and a loaded profile may have an empty country;
  // both fall through to "IN".
  if (profile.valueOrNull() && !profile.valueOrNull()->country.isEmpty())
    return CountryPresetModel::findByName(profile.valueOrNull()->country).code;
  return QStringLiteral("IN");
}

namespace {
bool signedIn() { return !PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString()).isEmpty(); }

void sendProfile(ProviderContainer& ref, const CountryPresetModel& preset) {
  if (!signedIn()) return;
  // Covers a throw while the provider is read; what the update itself throws is caught inside
  // updateProfileInBackground.
  try {
    updateProfileInBackground(&ref.read(shopProfileProvider), profileChanges(preset));
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Shop profile update could not start: " << e.what();
  }
}
}  // namespace

QCoro::Task<std::optional<QString>> applyCountrySelection(ProviderContainer& ref, CountryPresetModel preset) {
  if (auto error = writeSelection(preset)) co_return error;
  auto& general = ref.read(generalSettingsProvider);
  if (auto error = co_await general.saveSettings(generalFor(general.state(), preset))) co_return error;
  activeCurrencySymbol = preset.currencySymbol;
  auto& business = ref.read(businessSettingsProvider);
  // business.state() is read after the general save has finished, so the new settings build on
  // what the provider holds by then.
  if (auto error = co_await business.saveSettings(businessFor(business.state(), preset))) co_return error;
  sendProfile(ref, preset);
  co_return std::nullopt;
}

QCoro::Task<CountryApplyResult> applyCountrySelectionWhileWaited(ProviderContainer& ref, CountryPresetModel preset) {
  // Both kinds are checked before either is saved; otherwise an unread business record would be
  // found only after the general settings had changed.
  for (const SettingsKind kind : {SettingsKind::General, SettingsKind::Business})
    if (auto refused = refusalWhileUnread(ref, kind)) co_return CountryApplyResult{.error = refused};
  auto& general = ref.read(generalSettingsProvider);
  auto& business = ref.read(businessSettingsProvider);
  // The revisions must be taken before the saves: 7 before and 8 after means the record was edited
  // since, 7 and 7 means it was not, and an old refusal on it is then ignored. QPointer is used
  // because a record may be destroyed during the waits below.
  const struct {
    QPointer<SettingsRecord> record;
    quint64 before;
    QString what;
  } records[] = {{&general.record(), general.record().revision(), QStringLiteral("General Settings")},
                 {&business.record(), business.record().revision(), QStringLiteral("Business Settings")}};
  if (auto error = co_await general.saveSettings(generalFor(general.state(), preset))) co_return CountryApplyResult{error};
  if (auto error = co_await business.saveSettings(businessFor(business.state(), preset)))
    co_return CountryApplyResult{error};
  for (const auto& r : records) {
    // Both records are waited for before either refusal is looked at. The pointer is tested again
    // after the wait, as it turns null when the record is destroyed meanwhile.
    if (r.record) co_await r.record->idle();
    if (!r.record) co_return CountryApplyResult{};
  }
  // A refusal counts only for an edit this apply made (an unchanged record makes none).
  for (const auto& r : records)
    if (r.record->revision() != r.before && r.record->refusal())
      co_return CountryApplyResult{.refused = r.what + QStringLiteral(" not saved: ") + *r.record->refusal()};
  // The shop's details go while the owner still waits on the list, so a
  // refusal is said there, not left on "Not delivered" behind the person's back.
  if (signedIn()) {
    QPointer<ShopProfileNotifier> profile(&ref.read(shopProfileProvider));
    const ProfileUpdateResult sent = co_await profile->updateProfileWhileWaited(profileChanges(preset));
    if (sent.refused) co_return CountryApplyResult{.refused = QStringLiteral("Shop details not saved: ") + *sent.refused};
    // A local error is only logged: the profile was not refused, so the country is still stored
    // below.
    if (sent.localError) TWARN(lcSettings) << "Shop profile after a country change not kept here: " << *sent.localError;
  }
  if (auto error = writeSelection(preset)) co_return CountryApplyResult{error};
  activeCurrencySymbol = preset.currencySymbol;
  co_return CountryApplyResult{};
}

}  // namespace tallimor
