#include "core/providers/settings_sync.h"

#include "core/platform/clock.h"
#include "core/network/api_client.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"


namespace tallimor {

namespace {
constexpr SettingsKind kPulled[] = {SettingsKind::Business, SettingsKind::General, SettingsKind::Receipt};
}

SettingsSyncService::Revisions SettingsSyncService::revisions() const {
  Revisions r{};
  for (size_t i = 0; i < std::size(kPulled); ++i) r[i] = settingsRecord(ref_, kPulled[i]).revision();
  return r;
}

void SettingsSyncService::applySections(const QJsonObject& sections, const Revisions& asked) {
  QString* const last[] = {&lastBusiness_, &lastGeneral_, &lastReceipt_};
  for (size_t i = 0; i < std::size(kPulled); ++i) {
    const SettingsKind kind = kPulled[i];
    const QString& name = settingsRoute(kind).type;
    const QJsonValue v = sections.value(name);
    if (v.isNull() || v.isUndefined()) continue;
    if (!v.isObject()) throw SettingsFormatError(name.toStdString() + " section is not a JSON object");
    // A local edit not yet delivered, or made after the pull asked, is newer
    // than this copy. Not remembering the text lets the section through once
    // the edit is out.
    if (!settingsRecord(ref_, kind).answerIsCurrent(asked[i])) continue;
    const QString text = compactJson(v.toObject());
    if (text == *last[i]) continue;
    *last[i] = text;
    switch (kind) {
      case SettingsKind::Business: ref_.read(businessSettingsProvider).syncFromServer(v.toObject()); break;
      case SettingsKind::General: ref_.read(generalSettingsProvider).syncFromServer(v.toObject()); break;
      default: ref_.read(receiptSettingsProvider).syncFromServer(v.toObject()); break;
    }
  }
}

QCoro::Task<void> SettingsSyncService::fetchSettings() {
  if (busy_) co_return;
  busy_ = true;
  const std::shared_ptr<bool> alive = alive_;
  const Revisions asked = revisions();
  try {
    const QUrlQuery unique(QStringLiteral("_t=") + QString::number(Clock::instance().nowMs()));
    const ApiResponse r = co_await ref_.read(apiClientProvider).get(QStringLiteral("/api/settings.php"), unique);
    if (!*alive) co_return;
    const auto answer = jsonObjectFromBody(r.data);
    const QJsonValue settings = answer ? answer->value(QStringLiteral("settings")) : QJsonValue();
    if (answer && answer->value(QStringLiteral("status")).toString() == QStringLiteral("success") &&
        !settings.isNull() && !settings.isUndefined()) {
      // A section the answer lacks is one the shop never set: its defaults are the shop's.
      for (const SettingsKind kind : kPulled) settingsRecord(ref_, kind).markRead();
      applySections(settings.toObject(), asked);
    }
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    TLOG(lcSettings) << "SettingsSyncService error: " << e.what();
  }
  busy_ = false;
}

const Provider<SettingsSyncService> settingsSyncProvider{
    QStringLiteral("settingsSyncProvider"),
    [](ProviderContainer& ref) { return std::make_shared<SettingsSyncService>(ref); }};

std::optional<QString> refusalWhileUnread(ProviderContainer& ref, SettingsKind kind) {
  if (settingsRecord(ref, kind).isRead()) return std::nullopt;
  SettingsSyncService& service = ref.read(settingsSyncProvider);
  if (!service.isBusy()) service.fetchSettings();
  return QStringLiteral("Could not read the shop's settings, so nothing was changed. Please try again in a moment.");
}

QCoro::Task<void> syncPendingSettings(ProviderContainer& ref) {
  for (const SettingsKind kind :
       {SettingsKind::Business, SettingsKind::Receipt, SettingsKind::General, SettingsKind::Permissions,
        SettingsKind::ShopProfile})
    co_await settingsRecord(ref, kind).deliverQueued();
}

}  // namespace tallimor
