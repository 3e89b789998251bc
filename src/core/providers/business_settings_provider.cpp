/*
 * Keeps the business settings as notifier state and mirrors them in a database row and in
 * preferences. Loading lays the row over the preferences, and old receipt numbers and payment
 * lists are upgraded on every way in. A user's edit changes the state first, is then written
 * locally, and goes to the settings record with only its changed values; a section from the back
 * end is stored but not sent again. A change counter and a flag tell whether the state still
 * matches what is stored, which lets a repeated load be skipped.
 */
#include "core/providers/business_settings_provider.h"

#include "core/providers/settings_backend.h"
#include "core/providers/settings_record.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace tallimor {

namespace {
const QString kLegacyPrefix = QStringLiteral("QV-11");
const QStringList kLegacyPaymentLists = {
    QStringLiteral("Cash, Debit Card, Credit Card, Credit, UPI / BHIM, Google Pay"),
    QStringLiteral("Cash, Google Pay, Split Pay, Credit Card, Debit Card, Debit, UPI/ BHIM"),
};

BusinessSettingsModel migrated(BusinessSettingsModel m, const std::optional<QString>& prefix,
                               const std::optional<QString>& modes) {
  m.receiptIdPrefix = BusinessSettingsModel::upgradeReceiptPrefix(prefix);
  m.paymentModeSettings = BusinessSettingsModel::upgradePaymentSettings(modes);
  return m;
}

}  // namespace

// The names here also form the preference keys after the prefix, as in bs_receiptIdPrefix, so
// renaming one would lose touch with values already stored.
const SettingFields<BusinessSettingsModel>& BusinessSettingsModel::fields() {
  using M = BusinessSettingsModel;
  static const SettingFields<M> f = {
      {"receiptIdPrefix", &M::receiptIdPrefix},
      {"taxSettings", &M::taxSettings},
      {"discountSettings", &M::discountSettings},
      {"roundOff", &M::roundOff},
      {"enableGst", &M::enableGst},
      {"tableManagement", &M::tableManagement},
      {"inventoryHealthScore", &M::inventoryHealthScore},
      {"showPriceDecimal", &M::showPriceDecimal},
      {"paymentModeSettings", &M::paymentModeSettings},
      {"deliveryFeeSettings", &M::deliveryFeeSettings},
      {"packingFeeSettings", &M::packingFeeSettings},
      {"serviceFeeSettings", &M::serviceFeeSettings},
      {"othersFeeSettings", &M::othersFeeSettings},
  };
  return f;
}

BusinessSettingsModel BusinessSettingsModel::copyWith(const Changes& c) const {
  BusinessSettingsModel m = *this;
  if (c.receiptIdPrefix) m.receiptIdPrefix = *c.receiptIdPrefix;
  if (c.taxSettings) m.taxSettings = *c.taxSettings;
  if (c.enableGst) m.enableGst = *c.enableGst;
  return m;
}

// Missing, blank and exactly matching old values give the default: "QV-11" becomes "ZT-0001", but
// "QV-112" is kept as it is.
QString BusinessSettingsModel::upgradeReceiptPrefix(const std::optional<QString>& v) {
  if (!v || v->trimmed().isEmpty() || *v == kLegacyPrefix) return defaultSettings().receiptIdPrefix;
  return *v;
}

// A missing, blank or known old list becomes the default list. In others, Credit is added after
// Split Pay when it is absent: "Cash, Split Pay,UPI" becomes "Cash, Split Pay, Credit, UPI". Whole
// names are compared, so Credit Card does not count as Credit. A list without Split Pay, or with
// Credit already in it, comes back untouched, spacing included.
QString BusinessSettingsModel::upgradePaymentSettings(const std::optional<QString>& v) {
  if (!v || v->trimmed().isEmpty() || kLegacyPaymentLists.contains(*v)) return kDefaultPaymentModes;
  QStringList names = v->split(QLatin1Char(','));
  for (QString& n : names) n = n.trimmed();
  const QString split = QStringLiteral("Split Pay");
  const QString credit = QStringLiteral("Credit");
  if (!names.contains(split) || names.contains(credit)) return *v;
  names.insert(names.indexOf(split) + 1, credit);
  return names.join(QStringLiteral(", "));
}

BusinessSettingsModel BusinessSettingsModel::fromRow(const QVariantMap& row, const BusinessSettingsModel& stored) {
  const BusinessSettingsModel m = fieldsFromRow(row, fields(), stored, defaultSettings());
  return migrated(m, m.receiptIdPrefix, m.paymentModeSettings);
}

// The two upgraded fields are read again as optionals, so that a key never stored reaches the
// upgrade as missing.
BusinessSettingsModel BusinessSettingsModel::fromPrefs(const PreferencesStore& prefs) {
  return migrated(fieldsFromPrefs(prefs, BusinessSettingsNotifier::kPrefix, fields(), defaultSettings()),
                  prefs.getString(QStringLiteral("bs_receiptIdPrefix")),
                  prefs.getString(QStringLiteral("bs_paymentModeSettings")));
}

// A missing or null receipt number rejects the whole section, while a missing or null payment list
// only falls back to the default modes.
std::optional<BusinessSettingsModel> BusinessSettingsModel::fromJson(const QJsonObject& o) {
  const QJsonValue prefix = o.value(QStringLiteral("receiptIdPrefix"));
  if (prefix.isNull() || prefix.isUndefined()) return std::nullopt;
  BusinessSettingsModel m = fieldsFromServer(o, fields(), defaultSettings(), false);
  const QJsonValue modes = o.value(QStringLiteral("paymentModeSettings"));
  return migrated(m, m.receiptIdPrefix,
                  (modes.isNull() || modes.isUndefined()) ? std::nullopt
                                                          : std::optional<QString>(m.paymentModeSettings));
}

BusinessSettingsNotifier::BusinessSettingsNotifier(ProviderContainer& ref)
    : StateNotifier(BusinessSettingsModel::defaultSettings()),
      record_(settingsRecord(ref, SettingsKind::Business)) {
  loadSettings();
}

QCoro::Task<void> BusinessSettingsNotifier::loadSettings() {
  // The notifier may be destroyed while the row is being read, so members are touched after the
  // wait only if this is still set.
  QPointer<BusinessSettingsNotifier> self(this);
  const quint64 at = changes_;
  try {
    auto row = co_await readSettingsRow(SettingsRow::Business);
    if (!self) co_return;
    const BusinessSettingsModel fromPrefs = BusinessSettingsModel::fromPrefs(*PreferencesStore::instance());
    setState(row ? BusinessSettingsModel::fromRow(*row, fromPrefs) : fromPrefs);
    // Bare defaults do not count as a read record: there must be a row or a stored receipt number.
    if (row || PreferencesStore::instance()->contains(QStringLiteral("bs_receiptIdPrefix"))) record_.markRead();
    // Only this notifier writes the row, so what was read stays the stored
    // record until it writes again.
    current_ = changes_ == at;
    co_return;
  } catch (const std::exception& e) {
    if (!self) co_return;
    TWARN(lcSettings) << "Business settings row unreadable, using preferences: " << e.what();
  }
  // An unreadable row is tried again by the next bill.
  setState(BusinessSettingsModel::fromPrefs(*PreferencesStore::instance()));
  if (PreferencesStore::instance()->contains(QStringLiteral("bs_receiptIdPrefix"))) record_.markRead();
  current_ = false;
  co_return;
}

// After an unreadable row, or while a save is still running, the flag is false and this loads
// again.
QCoro::Task<void> BusinessSettingsNotifier::loadUnlessCurrent() {
  if (current_) co_return;
  co_await loadSettings();
}

QCoro::Task<std::optional<QString>> BusinessSettingsNotifier::saveSettings(BusinessSettingsModel settings) {
  // Only what this edit changes goes: the rest of the section may be newer
  // on the back end than here.
  const QJsonObject changes = SettingsRecord::changedValues(state().toJson(), settings.toJson());
  if (changes.isEmpty()) return saveLocal(settings);
  const quint64 revision = record_.beginEdit();
  // The changes are worked out before this line because they are measured against state();
  // afterwards the two sides would be equal.
  setState(settings);
  return record_.complete(revision, saveLocal(settings), changes);
}

QCoro::Task<std::optional<QString>> BusinessSettingsNotifier::saveLocal(BusinessSettingsModel settings) {
  QPointer<BusinessSettingsNotifier> self(this);
  // Each save takes a new number, which also marks loads already under way as outdated: a load
  // begun at 4 finds 5 when it ends and leaves the flag false.
  const quint64 at = ++changes_;
  current_ = false;
  // The row is read before the preferences at every start, so a row left
  // behind would bring the old values back: it fails the save like the file.
  try {
    // The settings were passed by value and belong to this coroutine, so the writing goes on even
    // if the notifier is destroyed. Only the flag at the end needs the notifier.
    co_await writeSettingsRow(SettingsRow::Business, settings.toRow());
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Business settings row not written: " << e.what();
    co_return QStringLiteral("The business settings could not be saved: %1").arg(QString::fromUtf8(e.what()));
  }
  std::optional<QString> error =
      SettingsRecord::writePreferences(fieldsToPreferences(settings, kPrefix, BusinessSettingsModel::fields()));
  // A refused write leaves the stored record apart from the state: the next
  // bill reads it again, as before.
  if (self && !error && changes_ == at) current_ = true;
  co_return error;
}

// Takes the section over without beginEdit(), so nothing is queued for sending back. The state
// changes at once, and a failed local write is only logged.
void BusinessSettingsNotifier::syncFromServer(const QJsonObject& section) {
  auto m = BusinessSettingsModel::fromJson(section);
  if (!m) return;
  setState(*m);
  logLocalFailure(saveLocal(*m), QStringLiteral("business"));
}

QCoro::Task<void> BusinessSettingsNotifier::resetBusinessData() {
  co_await resetBusinessDataRows();
}

const Provider<BusinessSettingsNotifier> businessSettingsProvider{
    QStringLiteral("businessSettingsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<BusinessSettingsNotifier>(ref); }};

}  // namespace tallimor
