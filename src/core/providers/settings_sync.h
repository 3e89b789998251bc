#pragma once

#include "core/providers/settings_record.h"
#include "core/state/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace tallimor {

class ProviderContainer;

// Brings the back end's business, general and receipt sections into their
// records, each only when its text changed since it was last handed over.
class SettingsSyncService {
 public:
  explicit SettingsSyncService(ProviderContainer& ref) : ref_(ref) {}
  ~SettingsSyncService() { *alive_ = false; }
  SettingsSyncService(const SettingsSyncService&) = delete;
  SettingsSyncService& operator=(const SettingsSyncService&) = delete;

  // One pull; a call while one runs returns at once. Never throws.
  QCoro::Task<void> fetchSettings();
  bool isBusy() const { return busy_; }
  // The next pull hands each section over even when its text is the one last
  // handed over: a local copy let go no longer holds what that text said.
  void forgetHandedOver();

 private:
  // Revisions of the three records (business, general, receipt) when the pull asked.
  using Revisions = std::array<quint64, 3>;
  Revisions revisions() const;
  void applySections(const QJsonObject& sections, const Revisions& asked);
  ProviderContainer& ref_;
  QString lastBusiness_;
  QString lastGeneral_;
  QString lastReceipt_;
  bool busy_ = false;
  // A pull outlives the service when the container goes while the request is
  // out; it must then touch nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<SettingsSyncService> settingsSyncProvider;

// Nothing when the shop's copy of the record `kind` is known here; otherwise
// the reason an edit of it is refused, and a read of the shop's settings is
// started unless one is on its way.
std::optional<QString> refusalWhileUnread(ProviderContainer& ref, SettingsKind kind);

// One step of the synchroniser's upload of the offline queues: delivers the
// queued business, receipt, general, permissions and shop profile copies, in this order,
// and removes each key once its request went through. A record with an edit
// on its way is left for the next step: its queued copy is older. Never throws.
QCoro::Task<void> syncPendingSettings(ProviderContainer& ref);

// The "Not delivered" list's two ways out for a record refused for good, by
// the entry's key (the record's type). Send again sends the queued copy now;
// let go drops it and reads the shop's settings again, so that what the back
// end holds is shown. False when the entry or copy could not be changed.
bool sendSettingsAgain(ProviderContainer& ref, const QString& type);
bool letSettingsGo(ProviderContainer& ref, const QString& type);

}  // namespace tallimor
