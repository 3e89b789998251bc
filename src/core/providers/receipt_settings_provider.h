#pragma once

#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;

// What a printed or shared receipt shows.
struct ReceiptSettingsModel {
  QString businessName;
  QString phoneNumber;
  QString chefPhoneNumber;
  bool showPhone = true;
  QString address;
  bool showAddress = true;
  QString gstin;
  bool showGst = true;
  QString website;
  bool showWebsite = false;
  QString receiptTitle = QStringLiteral("Bill No.");
  bool showLogo = false;
  bool showListPrice = false;
  bool showRate = true;
  bool showSavings = false;
  bool showCashier = false;
  bool showCustomerSign = true;
  bool showCustomerPhone = true;
  bool showCustomerAddress = false;
  QString thankYouNote = QStringLiteral("Thank You , Visit Again.");
  bool useAppLanguage = false;
  bool showItemCount = true;
  bool showChangeAmount = true;
  bool showPaymentDetails = true;
  QString orderBy = QStringLiteral("name");
  QString smsTemplate = QStringLiteral("Total Bill Amount is #total");
  QString shareApp = QStringLiteral("whatsapp");
  bool printKotWithReceipt = false;
  bool showPoweredByTallimor = true;
  bool showLoyaltyPoints = false;
  bool showDecimal = false;
  std::optional<QString> logoBase64;
  QString instagramUsername;
  bool showInstagram = false;
  QString facebookPage;
  bool showFacebook = false;
  std::optional<QString> qrCodeBase64;
  bool showQrCode = false;
  QString taxReceiptTemplate = QStringLiteral("simple");

  static ReceiptSettingsModel defaultSettings() { return {}; }
  static const SettingFields<ReceiptSettingsModel>& fields();

  ReceiptSettingsModel copyWith(const QString& businessName) const;

  // The thirty-eight fields of the row and of the body sent to the back end
  // (switches as 1/0, images as text or null).
  QJsonObject toJson() const;
  // A section of the back end. `strictText` makes a non-text value fail; the
  // images keep `current`'s when the answer does not name them.
  static ReceiptSettingsModel fromJson(const QJsonObject& o, bool strictText, const ReceiptSettingsModel& current);

  bool operator==(const ReceiptSettingsModel&) const = default;
};

class ReceiptSettingsNotifier : public StateNotifier<ReceiptSettingsModel> {
 public:
  // Where an undelivered edit waits for the synchroniser.
  static inline const QString& kPendingKey = settingsRoute(SettingsKind::Receipt).pendingKey;
  static inline const QString kPrefix = QStringLiteral("rs_");

  explicit ReceiptSettingsNotifier(ProviderContainer& ref);

  // Completes once the row, the preferences and the image files are written,
  // with the error text when they could not be. With `syncToServer` the
  // record is then sent in the background and queued when that fails.
  QCoro::Task<std::optional<QString>> saveSettings(ReceiptSettingsModel settings, bool syncToServer = true);
  void syncFromServer(const QJsonObject& section);

  // True once the load started by the constructor has set the state.
  bool isLoaded() const { return loadDone_; }
  SettingsRecord& record() const { return record_; }

 private:
  QCoro::Task<void> loadSettings();
  QCoro::Task<std::optional<QString>> saveLocal(ReceiptSettingsModel settings);
  // The record with the images as the cache files (or the old preferences) hold them.
  static ReceiptSettingsModel withLocalImages(ReceiptSettingsModel m);
  ProviderContainer& ref_;
  SettingsRecord& record_;
  bool loadDone_ = false;
};

extern const Provider<ReceiptSettingsNotifier> receiptSettingsProvider;

}  // namespace tallimor
