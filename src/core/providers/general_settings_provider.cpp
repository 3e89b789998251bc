/*
 * Keeps the general settings as notifier state, mirrors them in a database row and in preferences,
 * and keeps the program-wide currency symbol in step with them. Loading starts from the
 * preferences and lays the row over them when there is one. Edits may be saved only locally at
 * first; the next synced save then sends everything that changed since the first of them.
 * Whichever way new settings arrive, the symbol has to be set together with the state, or amounts
 * would show the wrong currency.
 */
#include "core/providers/general_settings_provider.h"

#include "core/providers/settings_backend.h"
#include "core/providers/settings_record.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace tallimor {

const SettingFields<GeneralSettingsModel>& GeneralSettingsModel::fields() {
  using M = GeneralSettingsModel;
  static const SettingFields<M> f = {
      {"dateFormat", &M::dateFormat},
      {"enableItemTrackPopup", &M::enableItemTrackPopup},
      {"enableTransactionSms", &M::enableTransactionSms},
      {"enableLowStockAlert", &M::enableLowStockAlert},
      {"enableVoiceOrder", &M::enableVoiceOrder},
      {"enableLoyalty", &M::enableLoyalty},
      {"is24HourFormat", &M::is24HourFormat},
      {"currency", &M::currency},
  };
  return f;
}

// Each test asks whether a value was given, not what it is, so a switch given as false is applied
// and one left out keeps its present value.
GeneralSettingsModel GeneralSettingsModel::copyWith(const Changes& c) const {
  GeneralSettingsModel m = *this;
  if (c.dateFormat) m.dateFormat = *c.dateFormat;
  if (c.enableItemTrackPopup) m.enableItemTrackPopup = *c.enableItemTrackPopup;
  if (c.enableTransactionSms) m.enableTransactionSms = *c.enableTransactionSms;
  if (c.enableLowStockAlert) m.enableLowStockAlert = *c.enableLowStockAlert;
  if (c.enableVoiceOrder) m.enableVoiceOrder = *c.enableVoiceOrder;
  if (c.enableLoyalty) m.enableLoyalty = *c.enableLoyalty;
  if (c.is24HourFormat) m.is24HourFormat = *c.is24HourFormat;
  if (c.currency) m.currency = *c.currency;
  return m;
}

QVariantMap GeneralSettingsModel::toRow() const {
  return fieldsToRow(*this, fields(),
                     {QStringLiteral("enableLowStockAlert"), QStringLiteral("enableVoiceOrder")});
}

// The load runs up to its first wait inside this constructor, so the currency symbol from the
// preferences is already set when it returns. The state itself still holds the defaults until the
// row has been read or has failed.
GeneralSettingsNotifier::GeneralSettingsNotifier(ProviderContainer& ref)
    : StateNotifier(GeneralSettingsModel::defaultSettings()), record_(settingsRecord(ref, SettingsKind::General)) {
  loadSettings();
}

QCoro::Task<void> GeneralSettingsNotifier::loadSettings() {
  QPointer<GeneralSettingsNotifier> self(this);
  auto prefs = PreferencesStore::instance();
  // Preferences first: the currency must be right before anything is shown.
  GeneralSettingsModel base = fieldsFromPrefs(*prefs, kPrefix, GeneralSettingsModel::fields(),
                                              GeneralSettingsModel::defaultSettings());
  // Read again because a date format never stored falls back to the loading default, not to the
  // one in defaultSettings().
  base.dateFormat = prefs->getString(kPrefix + QStringLiteral("dateFormat"), GeneralSettingsModel::kLoadedDateFormat);
  activeCurrencySymbol = base.currency;
  try {
    auto row = co_await readSettingsRow(SettingsRow::General);
    if (!self) co_return;
    if (row) {
      // A null column falls back as a fresh load would; a field the table has
      // no column for stays as the preferences hold it.
      GeneralSettingsModel nulls = GeneralSettingsModel::defaultSettings();
      nulls.dateFormat = GeneralSettingsModel::kLoadedDateFormat;
      // A null currency in the row keeps the one from the preferences instead of returning to the
      // default.
      nulls.currency = base.currency;
      const GeneralSettingsModel m = fieldsFromRow(*row, GeneralSettingsModel::fields(), base, nulls);
      setState(m);
      record_.markRead();
      activeCurrencySymbol = m.currency;
      co_return;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    TWARN(lcSettings) << "General settings row unreadable, using preferences: " << e.what();
  }
  // Reached when there is no row or it could not be read. The record then counts as read only if a
  // date format was once stored.
  setState(base);
  if (prefs->contains(QStringLiteral("gs_dateFormat"))) record_.markRead();
}

// Saves locally and, when asked, passes the changes on for the back end. If state A is saved
// locally as B and then as C, a synced save of D compares D with A, so the edits made in B and C
// go too. If D equals A, there is nothing to send and only the local copy is written.
QCoro::Task<std::optional<QString>> GeneralSettingsNotifier::saveSettings(GeneralSettingsModel settings,
                                                                         bool syncToServer) {
  const GeneralSettingsModel opened = unsentFrom_.value_or(state());
  if (!syncToServer) {
    // Only the first local save sets the starting point; a later one would otherwise hide the
    // edits before it.
    if (!unsentFrom_) unsentFrom_ = state();
    setState(settings);
    activeCurrencySymbol = settings.currency;
    return saveLocal(settings);
  }
  unsentFrom_.reset();
  // Only what changed goes: the rest of the section may be newer on the back end.
  const QJsonObject changes = SettingsRecord::changedValues(opened.toJson(), settings.toJson());
  const std::optional<quint64> revision = changes.isEmpty() ? std::nullopt : std::optional(record_.beginEdit());
  setState(settings);
  activeCurrencySymbol = settings.currency;
  if (!revision) return saveLocal(settings);
  return record_.complete(*revision, saveLocal(settings), changes);
}

// Gives nullopt on success or the error text. When the row fails, the preferences are not written
// either and keep their earlier values.
QCoro::Task<std::optional<QString>> GeneralSettingsNotifier::saveLocal(GeneralSettingsModel settings) {
  // The row is read over the preferences at every start: a row left behind
  // would bring the old values back, so it fails the save like the file.
  try {
    co_await writeSettingsRow(SettingsRow::General, settings.toRow());
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "General settings row not written: " << e.what();
    co_return QStringLiteral("The general settings could not be saved: %1").arg(QString::fromUtf8(e.what()));
  }
  co_return SettingsRecord::writePreferences(fieldsToPreferences(settings, kPrefix, GeneralSettingsModel::fields()));
}

// A section without a date format key is ignored whole. The key with a null value is accepted and
// gives the loading default, since contains() is true for null as well.
void GeneralSettingsNotifier::syncFromServer(const QJsonObject& section) {
  if (!section.contains(QStringLiteral("dateFormat"))) return;
  const QJsonValue currency = section.value(QStringLiteral("currency"));
  GeneralSettingsModel m = fieldsFromServer(section, GeneralSettingsModel::fields(),
                                            GeneralSettingsModel::defaultSettings(), true);
  if (section.value(QStringLiteral("dateFormat")).isNull()) m.dateFormat = GeneralSettingsModel::kLoadedDateFormat;
  // An answer that names no currency keeps the symbol the shop already uses.
  if (currency.isNull() || currency.isUndefined()) m.currency = state().currency;
  setState(m);
  activeCurrencySymbol = m.currency;
  // The state and the symbol are already new here, so a failed write is logged and does not undo
  // them. Nothing is recorded as an edit, so the section is not sent back.
  logLocalFailure(saveLocal(m), QStringLiteral("general"));
}

const Provider<GeneralSettingsNotifier> generalSettingsProvider{
    QStringLiteral("generalSettingsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<GeneralSettingsNotifier>(ref); }};

}  // namespace tallimor
