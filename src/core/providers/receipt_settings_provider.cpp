#include "core/providers/receipt_settings_provider.h"

#include "core/providers/settings_backend.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QPointer>

namespace tallimor {

namespace {
const QString kPoweredBy = QStringLiteral("showPoweredByTallimor");
const QString kLogo = QStringLiteral("logoBase64");
const QString kQr = QStringLiteral("qrCodeBase64");
const QString kLegacyLogoPref = QStringLiteral("rs_logoBase64");
const QString kLegacyQrPref = QStringLiteral("rs_qrCodeBase64");

std::optional<QString> nonEmpty(std::optional<QString> v) {
  if (v && v->isEmpty()) return std::nullopt;
  return v;
}
}  // namespace

const SettingFields<ReceiptSettingsModel>& ReceiptSettingsModel::fields() {
  using M = ReceiptSettingsModel;
  static const SettingFields<M> f = {
      {"businessName", &M::businessName},
      {"phoneNumber", &M::phoneNumber},
      {"chefPhoneNumber", &M::chefPhoneNumber},
      {"showPhone", nullptr, &M::showPhone},
      {"address", &M::address},
      {"showAddress", nullptr, &M::showAddress},
      {"gstin", &M::gstin},
      {"showGst", nullptr, &M::showGst},
      {"website", &M::website},
      {"showWebsite", nullptr, &M::showWebsite},
      {"receiptTitle", &M::receiptTitle},
      {"showLogo", nullptr, &M::showLogo},
      {"showListPrice", nullptr, &M::showListPrice},
      {"showRate", nullptr, &M::showRate},
      {"showSavings", nullptr, &M::showSavings},
      {"showCashier", nullptr, &M::showCashier},
      {"showCustomerSign", nullptr, &M::showCustomerSign},
      {"showCustomerPhone", nullptr, &M::showCustomerPhone},
      {"showCustomerAddress", nullptr, &M::showCustomerAddress},
      {"thankYouNote", &M::thankYouNote},
      {"useAppLanguage", nullptr, &M::useAppLanguage},
      {"showItemCount", nullptr, &M::showItemCount},
      {"showChangeAmount", nullptr, &M::showChangeAmount},
      {"showPaymentDetails", nullptr, &M::showPaymentDetails},
      {"orderBy", &M::orderBy},
      {"smsTemplate", &M::smsTemplate},
      {"shareApp", &M::shareApp},
      {"printKotWithReceipt", nullptr, &M::printKotWithReceipt},
      {"showPoweredByTallimor", nullptr, &M::showPoweredByTallimor},
      {"showLoyaltyPoints", nullptr, &M::showLoyaltyPoints},
      {"showDecimal", nullptr, &M::showDecimal},
      {"logoBase64", nullptr, nullptr, &M::logoBase64},
      {"instagramUsername", &M::instagramUsername},
      {"showInstagram", nullptr, &M::showInstagram},
      {"facebookPage", &M::facebookPage},
      {"showFacebook", nullptr, &M::showFacebook},
      {"qrCodeBase64", nullptr, nullptr, &M::qrCodeBase64},
      {"showQrCode", nullptr, &M::showQrCode},
      {"taxReceiptTemplate", &M::taxReceiptTemplate},
  };
  return f;
}

ReceiptSettingsModel ReceiptSettingsModel::copyWith(const QString& name) const {
  ReceiptSettingsModel m = *this;
  m.businessName = name;
  return m;
}

QJsonObject ReceiptSettingsModel::toJson() const { return fieldsToJson(*this, fields(), {kPoweredBy}); }

ReceiptSettingsModel ReceiptSettingsModel::fromJson(const QJsonObject& o, bool strictText,
                                                    const ReceiptSettingsModel& current) {
  ReceiptSettingsModel m = fieldsFromServer(o, fields(), defaultSettings(), strictText);
  const QJsonValue sign = o.value(QStringLiteral("showCustomerSign"));
  if (sign.isNull() || sign.isUndefined()) m.showCustomerSign = true;
  // An answer that does not name an image is no reason to drop the local one.
  if (!o.contains(kLogo)) m.logoBase64 = current.logoBase64;
  if (!o.contains(kQr)) m.qrCodeBase64 = current.qrCodeBase64;
  return m;
}

ReceiptSettingsNotifier::ReceiptSettingsNotifier(ProviderContainer& ref)
    : StateNotifier(ReceiptSettingsModel::defaultSettings()), ref_(ref) {
  _loadSettings();
}

ReceiptSettingsModel ReceiptSettingsNotifier::withLocalImages(ReceiptSettingsModel m) {
  auto prefs = PreferencesStore::instance();
  auto logo = nonEmpty(AppCacheService::getLogoBase64());
  auto qr = nonEmpty(AppCacheService::getQrCodeBase64());
  m.logoBase64 = logo ? logo : prefs->getString(kLegacyLogoPref);
  m.qrCodeBase64 = qr ? qr : prefs->getString(kLegacyQrPref);
  return m;
}

QCoro::Task<void> ReceiptSettingsNotifier::_loadSettings() {
  QPointer<ReceiptSettingsNotifier> self(this);
  auto prefs = PreferencesStore::instance();
  // An edit still waiting in the queue is newer than the back end's copy.
  if (!prefs->contains(kPendingKey)) {
    try {
      const ApiResponse r = co_await apiGet(ref_, QStringLiteral("/api/app_settings"), typeQuery(QStringLiteral("receipt")));
      if (!self) co_return;
      const auto o = jsonObjectFromBody(r.data);
      const bool hasBody = !r.data.isNull() && !r.data.isUndefined() &&
                           !(r.data.isString() && r.data.toString().isEmpty());
      if (hasBody && !o) throw SettingsFormatError("answer is not a JSON object");
      if (o && o->contains(QStringLiteral("businessName"))) {
        const ReceiptSettingsModel local = withLocalImages(state());
        if (!self) co_return;
        ReceiptSettingsModel m = ReceiptSettingsModel::fromJson(*o, true, local);
        setState(m);
        loadDone_ = true;
        saveSettings(m, false);
        co_return;
      }
    } catch (const std::exception& e) {
      if (!self) co_return;
      TLOG(lcSettings) << "Failed to load receipt settings from server: " << e.what();
    }
  }
  // The preferences and the cache files, under the row when there is one
  // (the row has no column for some fields, the closing line among them).
  const ReceiptSettingsModel stored = withLocalImages(
      fieldsFromPrefs(*prefs, kPrefix, ReceiptSettingsModel::fields(), ReceiptSettingsModel::defaultSettings()));
  try {
    auto row = co_await readSettingsRow(SettingsRow::Receipt);
    if (!self) co_return;
    if (row) {
      setState(fieldsFromRow(*row, ReceiptSettingsModel::fields(), stored, ReceiptSettingsModel::defaultSettings()));
      loadDone_ = true;
      co_return;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    TWARN(lcSettings) << "Receipt settings row unreadable, using preferences: " << e.what();
  }
  setState(stored);
  loadDone_ = true;
}

QCoro::Task<void> ReceiptSettingsNotifier::saveSettings(ReceiptSettingsModel settings, bool syncToServer) {
  QPointer<ReceiptSettingsNotifier> self(this);
  if (syncToServer) unsent_.begin();
  setState(settings);
  const QJsonObject payload = settings.toJson();
  try {
    co_await writeSettingsRow(SettingsRow::Receipt, payload.toVariantMap());
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Receipt settings row not written: " << e.what();
  }
  if (!self) co_return;
  auto prefs = PreferencesStore::instance();
  if (syncToServer) {
    // The images stay out of the preferences file: the queued copy leaves them
    // out, and the back end keeps its own when a body does not name them.
    QJsonObject queued = payload;
    queued.remove(kLogo);
    queued.remove(kQr);
    co_await sendSettings(ref_, QStringLiteral("receipt"), payload, kPendingKey,
                          QStringLiteral("Failed to sync receipt settings: "), queued);
    if (!self) co_return;
    unsent_.end();
  }
  writeFieldsIfChanged(*prefs, kPrefix, settings, ReceiptSettingsModel::fields());
  AppCacheService::saveQrCodeBase64(nonEmpty(settings.qrCodeBase64));
  if (prefs->contains(kLegacyQrPref)) prefs->remove(kLegacyQrPref);
  AppCacheService::saveLogoBase64(nonEmpty(settings.logoBase64));
  if (prefs->contains(kLegacyLogoPref)) prefs->remove(kLegacyLogoPref);
}

void ReceiptSettingsNotifier::syncFromServer(const QJsonObject& section) {
  ReceiptSettingsModel m = ReceiptSettingsModel::fromJson(section, false, state());
  setState(m);
  saveSettings(m, false);
}

const Provider<ReceiptSettingsNotifier> receiptSettingsProvider{
    QStringLiteral("receiptSettingsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<ReceiptSettingsNotifier>(ref); }};

}  // namespace tallimor
