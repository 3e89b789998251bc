#pragma once

#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The shop's money rules: the next bill number, tax, discount, fees, payment
// modes and rounding.
struct BusinessSettingsModel {
  static inline const QString kDefaultPaymentModes =
      QStringLiteral("Cash, Google Pay, Split Pay, Credit, Credit Card, Debit Card, Debit, UPI/ BHIM");

  QString receiptIdPrefix = QStringLiteral("ZT-0001");
  QString taxSettings = QStringLiteral("-");
  QString discountSettings = QStringLiteral("-");
  bool roundOff = false;
  bool enableGst = false;
  bool tableManagement = true;
  bool inventoryHealthScore = false;
  bool showPriceDecimal = true;
  QString paymentModeSettings = kDefaultPaymentModes;
  QString deliveryFeeSettings = QStringLiteral("-");
  QString packingFeeSettings = QStringLiteral("-");
  QString serviceFeeSettings = QStringLiteral("-");
  QString othersFeeSettings = QStringLiteral("-");

  static BusinessSettingsModel defaultSettings() { return {}; }
  static const SettingFields<BusinessSettingsModel>& fields();

  struct Changes {
    std::optional<QString> receiptIdPrefix;
    std::optional<QString> taxSettings;
    std::optional<bool> enableGst;
  };
  BusinessSettingsModel copyWith(const Changes& c) const;

  // The payload sent to the back end and queued: switches as 1/0.
  QJsonObject toJson() const { return fieldsToJson(*this, fields()); }
  QVariantMap toRow() const { return fieldsToRow(*this, fields()); }
  // The row over the stored preferences, which keep the fields the table has
  // no column for.
  static BusinessSettingsModel fromRow(const QVariantMap& row, const BusinessSettingsModel& stored);
  static BusinessSettingsModel fromPrefs(const PreferencesStore& prefs);
  // The back end's section; nullopt when it carries no receipt number.
  static std::optional<BusinessSettingsModel> fromJson(const QJsonObject& o);

  // Old values that earlier versions stored or sent.
  static QString upgradeReceiptPrefix(const std::optional<QString>& v);
  static QString upgradePaymentSettings(const std::optional<QString>& v);

  bool operator==(const BusinessSettingsModel&) const = default;
};

class BusinessSettingsNotifier : public StateNotifier<BusinessSettingsModel> {
 public:
  // Where an undelivered edit waits for the synchroniser.
  static inline const QString& kPendingKey = settingsRoute(SettingsKind::Business).pendingKey;
  static inline const QString kPrefix = QStringLiteral("bs_");

  explicit BusinessSettingsNotifier(ProviderContainer& ref);

  QCoro::Task<void> loadSettings();
  // The same, unless the state already is the stored record: a load or this
  // notifier's own write finished since anything else could change it. The
  // checkout asks this before each bill; reading the row costs more than
  // the rest of the bill's numbering.
  QCoro::Task<void> loadUnlessCurrent();
  // Completes once the row and the preferences are written, with the error
  // text when they could not be; the send to the back end runs on in the
  // background and queues the record when it fails.
  QCoro::Task<std::optional<QString>> saveSettings(BusinessSettingsModel settings);
  void syncFromServer(const QJsonObject& section);
  QCoro::Task<void> resetBusinessData();

  SettingsRecord& record() const { return record_; }

 private:
  QCoro::Task<std::optional<QString>> saveLocal(BusinessSettingsModel settings);
  SettingsRecord& record_;
  // Counts the changes to the stored record begun here; a load or a write
  // makes the state current only when no other began meanwhile.
  quint64 changes_ = 0;
  bool current_ = false;
};

extern const Provider<BusinessSettingsNotifier> businessSettingsProvider;

}  // namespace tallimor
