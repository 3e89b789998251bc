#pragma once

#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

class ProviderContainer;

// Display and feature switches: currency, date and clock formats, loyalty,
// voice orders, low-stock alert, tracked-item prompt, transaction messages.
struct GeneralSettingsModel {
  QString dateFormat = QStringLiteral("dd-MM-yy");
  bool enableItemTrackPopup = false;
  bool enableTransactionSms = false;
  bool enableLowStockAlert = true;
  bool enableVoiceOrder = false;
  bool enableLoyalty = true;
  bool is24HourFormat = false;
  QString currency = QString::fromUtf8("\u20B9");

  static inline const QString kLoadedDateFormat = QStringLiteral("dd-MM-yyyy");

  static GeneralSettingsModel defaultSettings() { return {}; }
  static const SettingFields<GeneralSettingsModel>& fields();

  struct Changes {
    std::optional<QString> dateFormat;
    std::optional<bool> enableItemTrackPopup;
    std::optional<bool> enableTransactionSms;
    std::optional<bool> enableLowStockAlert;
    std::optional<bool> enableVoiceOrder;
    std::optional<bool> enableLoyalty;
    std::optional<bool> is24HourFormat;
    std::optional<QString> currency;
  };
  GeneralSettingsModel copyWith(const Changes& c) const;

  // The eight-field payload for the back end (switches as 1/0).
  QJsonObject toJson() const { return fieldsToJson(*this, fields()); }
  // The six columns of the database row.
  QVariantMap toRow() const;

  bool operator==(const GeneralSettingsModel&) const = default;
};

class GeneralSettingsNotifier : public StateNotifier<GeneralSettingsModel> {
 public:
  // Where an undelivered edit waits for the synchroniser.
  static inline const QString& kPendingKey = settingsRoute(SettingsKind::General).pendingKey;
  static inline const QString kPrefix = QStringLiteral("gs_");

  explicit GeneralSettingsNotifier(ProviderContainer& ref);

  // Completes once the row and the preferences are written, with the error
  // text when they could not be. With `syncToServer` the fields changed are
  // then sent in the background (with those of earlier edits kept here
  // without it) and queued when that fails.
  QCoro::Task<std::optional<QString>> saveSettings(GeneralSettingsModel settings, bool syncToServer = true);
  // Throws SettingsFormatError when dateFormat or currency is not a text.
  void syncFromServer(const QJsonObject& section);

  SettingsRecord& record() const { return record_; }

 private:
  QCoro::Task<void> loadSettings();
  QCoro::Task<std::optional<QString>> saveLocal(GeneralSettingsModel settings);
  SettingsRecord& record_;
  // The record before the first edit kept here without being sent: the next
  // send takes along everything changed since.
  std::optional<GeneralSettingsModel> unsentFrom_;
};

extern const Provider<GeneralSettingsNotifier> generalSettingsProvider;

}  // namespace tallimor
