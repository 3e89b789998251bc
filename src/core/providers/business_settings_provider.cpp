#include "core/providers/business_settings_provider.h"

#include "core/providers/settings_backend.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QTimer>

namespace tallimor {

namespace {
const QString kLegacyPrefix = QStringLiteral("QV-11");
const QStringList kLegacyPaymentLists = {
    QStringLiteral("Cash, Debit Card, Credit Card, Credit, UPI / BHIM, Google Pay"),
    QStringLiteral("Cash, Google Pay, Split Pay, Credit Card, Debit Card, Debit, UPI/ BHIM"),
};

BusinessSettingsModel migrated(BusinessSettingsModel m, const std::optional<QString>& prefix,
                               const std::optional<QString>& modes) {
  m.receiptIdPrefix = BusinessSettingsModel::_upgradeReceiptPrefix(prefix);
  m.paymentModeSettings = BusinessSettingsModel::_upgradePaymentSettings(modes);
  return m;
}

}  // namespace

const SettingFields<BusinessSettingsModel>& BusinessSettingsModel::fields() {
  using M = BusinessSettingsModel;
  static const SettingFields<M> f = {
      {"receiptIdPrefix", &M::receiptIdPrefix},
      {"taxSettings", &M::taxSettings},
      {"discountSettings", &M::discountSettings},
      {"roundOff", nullptr, &M::roundOff},
      {"enableGst", nullptr, &M::enableGst},
      {"tableManagement", nullptr, &M::tableManagement},
      {"inventoryHealthScore", nullptr, &M::inventoryHealthScore},
      {"showPriceDecimal", nullptr, &M::showPriceDecimal},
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

QString BusinessSettingsModel::_upgradeReceiptPrefix(const std::optional<QString>& v) {
  if (!v || v->trimmed().isEmpty() || *v == kLegacyPrefix) return defaultSettings().receiptIdPrefix;
  return *v;
}

QString BusinessSettingsModel::_upgradePaymentSettings(const std::optional<QString>& v) {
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

BusinessSettingsModel BusinessSettingsModel::fromPrefs(const PreferencesStore& prefs) {
  return migrated(fieldsFromPrefs(prefs, BusinessSettingsNotifier::kPrefix, fields(), defaultSettings()),
                  prefs.getString(QStringLiteral("bs_receiptIdPrefix")),
                  prefs.getString(QStringLiteral("bs_paymentModeSettings")));
}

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
    : StateNotifier(BusinessSettingsModel::defaultSettings()), ref_(ref) {
  loadSettings();
}

QCoro::Task<void> BusinessSettingsNotifier::loadSettings() {
  QPointer<BusinessSettingsNotifier> self(this);
  try {
    auto row = co_await readSettingsRow(SettingsRow::Business);
    if (!self) co_return;
    if (row) {
      setState(BusinessSettingsModel::fromRow(*row, BusinessSettingsModel::fromPrefs(*PreferencesStore::instance())));
      co_return;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    TWARN(lcSettings) << "Business settings row unreadable, using preferences: " << e.what();
  }
  setState(BusinessSettingsModel::fromPrefs(*PreferencesStore::instance()));
  co_return;
}

QCoro::Task<void> BusinessSettingsNotifier::saveSettings(BusinessSettingsModel settings) {
  QPointer<BusinessSettingsNotifier> self(this);
  unsent_.begin();
  setState(settings);
  co_await _saveLocal(settings);
  if (!self) co_return;
  // Sent after the caller has gone on, like a microtask.
  const QJsonObject payload = settings.toJson();
  QTimer::singleShot(0, this, [self, payload] {
    if (self) self->_send(payload);
  });
}

QCoro::Task<void> BusinessSettingsNotifier::_send(QJsonObject payload) {
  QPointer<BusinessSettingsNotifier> self(this);
  co_await sendSettings(ref_, QStringLiteral("business"), payload, kPendingKey,
                        QStringLiteral("Failed to sync business settings online, saving offline: "), payload);
  if (self) unsent_.end();
}

QCoro::Task<void> BusinessSettingsNotifier::_saveLocal(BusinessSettingsModel settings) {
  try {
    co_await writeSettingsRow(SettingsRow::Business, settings.toRow());
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Business settings row not written: " << e.what();
  }
  writeFieldsIfChanged(*PreferencesStore::instance(), kPrefix, settings, BusinessSettingsModel::fields());
  co_return;
}

void BusinessSettingsNotifier::syncFromServer(const QJsonObject& section) {
  auto m = BusinessSettingsModel::fromJson(section);
  if (!m) return;
  setState(*m);
  _saveLocal(*m);
}

QCoro::Task<void> BusinessSettingsNotifier::resetBusinessData() {
  co_await resetBusinessDataRows();
}

const Provider<BusinessSettingsNotifier> businessSettingsProvider{
    QStringLiteral("businessSettingsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<BusinessSettingsNotifier>(ref); }};

}  // namespace tallimor
