/*
 * Holds the receipt settings as state and keeps them in step with the back end, a settings row,
 * the preferences and the cached images. Construction starts a load that prefers the back end's
 * answer, then the row laid over the preferences, then the preferences alone. Edits go through
 * saveSettings, which replaces the state, writes locally and, when asked to sync, hands the
 * changed fields to the shared record. That record's revision links both paths: an answer
 * overtaken by an edit is dropped.
 */
#include "core/providers/receipt_settings_provider.h"

#include "core/network/api_client.h"
#include "core/providers/settings_backend.h"
#include "core/providers/settings_record.h"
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

// Where earlier versions kept the images; they go once the files hold them.
QStringList legacyImagePrefs() { return {kLegacyQrPref, kLegacyLogoPref}; }

// Turns an empty text into none, so that withLocalImages falls through to the old preference copy
// and saveLocal never hands the cache service an empty text.
std::optional<QString> nonEmpty(std::optional<QString> v) {
  if (v && v->isEmpty()) return std::nullopt;
  return v;
}
}  // namespace

const SettingFields<ReceiptSettingsModel>& ReceiptSettingsModel::fields() {
  using M = ReceiptSettingsModel;
  // Each key names its field in the back end's JSON and in the row, and with kPrefix in front in
  // the preferences: businessName is stored there as rs_businessName. Renaming a key here would
  // cut the field off from values already stored.
  static const SettingFields<M> f = {
      {"businessName", &M::businessName},
      {"phoneNumber", &M::phoneNumber},
      {"chefPhoneNumber", &M::chefPhoneNumber},
      {"showPhone", &M::showPhone},
      {"address", &M::address},
      {"showAddress", &M::showAddress},
      {"gstin", &M::gstin},
      {"showGst", &M::showGst},
      {"website", &M::website},
      {"showWebsite", &M::showWebsite},
      {"receiptTitle", &M::receiptTitle},
      {"showLogo", &M::showLogo},
      {"showListPrice", &M::showListPrice},
      {"showRate", &M::showRate},
      {"showSavings", &M::showSavings},
      {"showCashier", &M::showCashier},
      {"showCustomerSign", &M::showCustomerSign},
      {"showCustomerPhone", &M::showCustomerPhone},
      {"showCustomerAddress", &M::showCustomerAddress},
      {"thankYouNote", &M::thankYouNote},
      {"useAppLanguage", &M::useAppLanguage},
      {"showItemCount", &M::showItemCount},
      {"showChangeAmount", &M::showChangeAmount},
      {"showPaymentDetails", &M::showPaymentDetails},
      {"orderBy", &M::orderBy},
      {"smsTemplate", &M::smsTemplate},
      {"shareApp", &M::shareApp},
      {"printKotWithReceipt", &M::printKotWithReceipt},
      {"showPoweredByTallimor", &M::showPoweredByTallimor},
      {"showLoyaltyPoints", &M::showLoyaltyPoints},
      {"showDecimal", &M::showDecimal},
      {"logoBase64", &M::logoBase64},
      {"instagramUsername", &M::instagramUsername},
      {"showInstagram", &M::showInstagram},
      {"facebookPage", &M::facebookPage},
      {"showFacebook", &M::showFacebook},
      {"qrCodeBase64", &M::qrCodeBase64},
      {"showQrCode", &M::showQrCode},
      {"taxReceiptTemplate", &M::taxReceiptTemplate},
  };
  return f;
}

ReceiptSettingsModel ReceiptSettingsModel::copyWith(const QString& name) const {
  ReceiptSettingsModel m = *this;
  m.businessName = name;
  return m;
}

// Leaving out kPoweredBy turns the 39 fields of the table into 38. As saveSettings compares these
// objects, an edit of that switch alone shows no difference and is written locally without being
// sent.
QJsonObject ReceiptSettingsModel::toJson() const { return fieldsToJson(*this, fields(), {kPoweredBy}); }

ReceiptSettingsModel ReceiptSettingsModel::fromJson(const QJsonObject& o, bool strictText,
                                                    const ReceiptSettingsModel& current) {
  ReceiptSettingsModel m = fieldsFromServer(o, fields(), defaultSettings(), strictText);
  const QJsonValue sign = o.value(QStringLiteral("showCustomerSign"));
  // Null and missing both mean on; any other value stays as fieldsFromServer read it.
  if (sign.isNull() || sign.isUndefined()) m.showCustomerSign = true;
  // An answer that does not name an image is no reason to drop the local one.
  if (!o.contains(kLogo)) m.logoBase64 = current.logoBase64;
  // Only a missing key keeps the current image. A key that is present, even with null, leaves what
  // fieldsFromServer made of it.
  if (!o.contains(kQr)) m.qrCodeBase64 = current.qrCodeBase64;
  return m;
}

ReceiptSettingsNotifier::ReceiptSettingsNotifier(ProviderContainer& ref)
    : StateNotifier(ReceiptSettingsModel::defaultSettings()),
      ref_(ref),
      record_(settingsRecord(ref, SettingsKind::Receipt)) {
  // Comes last because the coroutine uses ref_ and record_. Nothing awaits it, so the state shows
  // the defaults until the load or an edit replaces them.
  loadSettings();
}

// The cache file wins over the old preference, image by image: with a cached logo but no cached QR
// code, the logo comes from the file and the QR code from the preferences.
ReceiptSettingsModel ReceiptSettingsNotifier::withLocalImages(ReceiptSettingsModel m) {
  auto prefs = PreferencesStore::instance();
  auto logo = nonEmpty(AppCacheService::getLogoBase64());
  auto qr = nonEmpty(AppCacheService::getQrCodeBase64());
  m.logoBase64 = logo ? logo : prefs->getString(kLegacyLogoPref);
  m.qrCodeBase64 = qr ? qr : prefs->getString(kLegacyQrPref);
  return m;
}

QCoro::Task<void> ReceiptSettingsNotifier::loadSettings() {
  // The notifier can be destroyed while a request or a row read is awaited, so self is tested
  // after each of them, in the catch blocks too, before a member is touched.
  QPointer<ReceiptSettingsNotifier> self(this);
  SettingsRecord* record = &record_;
  auto prefs = PreferencesStore::instance();
  // An edit not yet delivered is newer than the back end's copy, and so is
  // one saved while the answer was on its way.
  if (record->isDelivered()) {
    // Noted before the request goes out. If saveSettings begins an edit meanwhile,
    // answerIsCurrent(asked) turns false and the answer is not applied over that edit.
    const quint64 asked = record->revision();
    try {
      const ApiResponse r =
          co_await ref_.read(apiClientProvider).get(QStringLiteral("/api/app_settings"), typeQuery(QStringLiteral("receipt")));
      if (!self) co_return;
      const auto o = jsonObjectFromBody(r.data);
      // An empty body is no error and simply leads on to the local copies. A body that is not an
      // object throws, is logged below and ends at the same local copies.
      const bool hasBody = !r.data.isNull() && !r.data.isUndefined() &&
                           !(r.data.isString() && r.data.toString().isEmpty());
      if (hasBody && !o) throw SettingsFormatError("answer is not a JSON object");
      // An object without businessName is not taken as receipt settings; otherwise the missing
      // fields would replace the local ones with defaults.
      if (o && o->contains(QStringLiteral("businessName")) && record->answerIsCurrent(asked)) {
        const ReceiptSettingsModel m = ReceiptSettingsModel::fromJson(*o, true, withLocalImages(state()));
        record->markRead();
        loadDone_ = true;
        setState(m);
        // Stored with syncToServer false, so that what the back end just sent is not returned to
        // it as an edit.
        logLocalFailure(saveSettings(m, false), QStringLiteral("receipt"));
        co_return;
      }
      if (!record->answerIsCurrent(asked)) {
        // The local edit made meanwhile is what the state already shows.
        loadDone_ = true;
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
      record_.markRead();
      loadDone_ = true;
      co_return;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    TWARN(lcSettings) << "Receipt settings row unreadable, using preferences: " << e.what();
  }
  setState(stored);
  // A stored business name shows that settings were kept here before. Without it the state holds
  // defaults to display, but the record is not marked as read.
  if (prefs->contains(QStringLiteral("rs_businessName"))) record_.markRead();
  loadDone_ = true;
}

QCoro::Task<std::optional<QString>> ReceiptSettingsNotifier::saveSettings(ReceiptSettingsModel settings,
                                                                         bool syncToServer) {
  if (!syncToServer) {
    setState(settings);
    return saveLocal(settings);
  }
  // Only what changed goes: the rest of the section may be newer on the back end.
  const QJsonObject changes = SettingsRecord::changedValues(state().toJson(), settings.toJson());
  // The difference was taken while state() still held the old values; after setState both sides
  // would be equal and nothing would be sent. Changing only the address gives a body with the
  // address alone.
  if (changes.isEmpty()) {
    setState(settings);
    return saveLocal(settings);
  }
  // The edit begins before the state changes and before anything is written, so a load answer
  // arriving during the save already counts as outdated.
  const quint64 revision = record_.beginEdit();
  setState(settings);
  return record_.complete(revision, saveLocal(settings), changes);
}

// Writes the row, then the images, then the preferences, and stops at the first failure with its
// error text. Earlier writes are not undone.
QCoro::Task<std::optional<QString>> ReceiptSettingsNotifier::saveLocal(ReceiptSettingsModel settings) {
  try {
    co_await writeSettingsRow(SettingsRow::Receipt, settings.toJson().toVariantMap());
  } catch (const std::exception& e) {
    TWARN(lcSettings) << "Receipt settings row not written: " << e.what();
    co_return QStringLiteral("The receipt settings could not be saved: %1").arg(QString::fromUtf8(e.what()));
  }
  // The images live in their own files, written before the old copies in the
  // preferences go with the one write of the other fields.
  if (!AppCacheService::saveQrCodeBase64(nonEmpty(settings.qrCodeBase64)) ||
      !AppCacheService::saveLogoBase64(nonEmpty(settings.logoBase64)))
    co_return QStringLiteral("The receipt images could not be saved on this computer");
  // Reached only when both images were saved, so a failed image write leaves the old preference
  // copies in place for withLocalImages to find.
  co_return SettingsRecord::writePreferences(fieldsToPreferences(settings, kPrefix, ReceiptSettingsModel::fields()),
                                             legacyImagePrefs());
}

// Takes a section the caller already holds. Images it does not name stay as the state has them,
// and the result is stored locally without being sent.
void ReceiptSettingsNotifier::syncFromServer(const QJsonObject& section) {
  const ReceiptSettingsModel m = ReceiptSettingsModel::fromJson(section, false, state());
  logLocalFailure(saveSettings(m, false), QStringLiteral("receipt"));
}

const Provider<ReceiptSettingsNotifier> receiptSettingsProvider{
    QStringLiteral("receiptSettingsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<ReceiptSettingsNotifier>(ref); }};

}  // namespace tallimor
