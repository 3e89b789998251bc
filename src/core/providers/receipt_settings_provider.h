#pragma once

#include "core/providers/settings_fields.h"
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
  static inline const QString kPendingKey = QStringLiteral("pending_receipt_settings");
  static inline const QString kPrefix = QStringLiteral("rs_");

  explicit ReceiptSettingsNotifier(ProviderContainer& ref);

  QCoro::Task<void> saveSettings(ReceiptSettingsModel settings, bool syncToServer = true);
  void syncFromServer(const QJsonObject& section);

  // True once the load started by the constructor has set the state.
  bool isLoaded() const { return loadDone_; }
  // Saves whose send has not finished yet.
  const UnsentEdits& unsentEdits() const { return unsent_; }

 private:
  QCoro::Task<void> _loadSettings();
  // The record with the images as the cache files (or the old preferences) hold them.
  static ReceiptSettingsModel withLocalImages(ReceiptSettingsModel m);
  ProviderContainer& ref_;
  bool loadDone_ = false;
  UnsentEdits unsent_;
};

extern const Provider<ReceiptSettingsNotifier> receiptSettingsProvider;

}  // namespace tallimor
