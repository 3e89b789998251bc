/*
 * Pulls the shop's settings sections into their records and works the records' offline copies:
 * delivering them, sending them again or letting them go. A pull notes each record's revision,
 * asks, then hands a section to its notifier only if the record still takes the answer as current
 * and the text differs from the one last handed over. Those remembered texts are shared with
 * letSettingsGo, which clears them so that an unchanged section is applied once more.
 */
#include "core/providers/settings_sync.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/providers/settings_sections.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

namespace tallimor {

// Indexed like kSettingsSections, as is `last` in applySections: a section added or moved there
// must be added or moved in both.
SettingsSyncService::Revisions SettingsSyncService::revisions() const {
  Revisions r{};
  for (size_t i = 0; i < std::size(kSettingsSections); ++i) r[i] = settingsRecord(ref_, kSettingsSections[i]).revision();
  return r;
}

// Throws at the first section that is not an object: those before it are already applied, those
// after it wait for a later pull.
void SettingsSyncService::applySections(const QJsonObject& sections, const Revisions& asked) {
  QString* const last[] = {&lastBusiness_, &lastGeneral_, &lastReceipt_};
  for (size_t i = 0; i < std::size(kSettingsSections); ++i) {
    const SettingsKind kind = kSettingsSections[i];
    const QString& name = settingsRoute(kind).type;
    const QJsonValue v = sections.value(name);
    if (v.isNull() || v.isUndefined()) continue;
    if (!v.isObject()) throw SettingsFormatError(name.toStdString() + " section is not a JSON object");
    // A local edit not yet delivered, or made after the pull asked, is newer
    // than this copy. Not remembering the text lets the section through once
    // the edit is out.
    if (!settingsRecord(ref_, kind).answerIsCurrent(asked[i])) continue;
    const QString text = compactJson(v.toObject());
    // Two pulls in a row that both bring {"a":1} for a section call its notifier once; {"a":2}
    // calls it again.
    if (text == *last[i]) continue;
    *last[i] = text;
    withSectionNotifier(ref_, kind, [&](auto& notifier) { notifier.syncFromServer(v.toObject()); });
  }
}

QCoro::Task<void> SettingsSyncService::fetchSettings() {
  if (busy_) co_return;
  busy_ = true;
  // This copy lives in the coroutine, so the flag can still be read once the service, and `alive_`
  // with it, is gone.
  const std::shared_ptr<bool> alive = alive_;
  // Must be taken before the request goes out: taken after it, an edit made during the wait would
  // look as old as the answer.
  const Revisions asked = revisions();
  try {
    const std::optional<QJsonObject> sections = co_await readSettingsSections(ref_.read(apiClientProvider));
    if (!*alive) co_return;
    // An unusable answer marks no record as read. A usable one marks all three first, even those
    // whose section is then skipped.
    if (sections) {
      // A section the answer lacks is one the shop never set: its defaults are the shop's.
      for (const SettingsKind kind : kSettingsSections) settingsRecord(ref_, kind).markRead();
      applySections(*sections, asked);
    }
  } catch (const std::exception& e) {
    // The failure can arrive after the service is gone, so `busy_` is not touched either.
    if (!*alive) co_return;
    TLOG(lcSettings) << "SettingsSyncService error: " << e.what();
  }
  // Reached after a caught failure too; otherwise one failed request would block every later pull.
  busy_ = false;
}

void SettingsSyncService::forgetHandedOver() {
  lastBusiness_.clear();
  lastGeneral_.clear();
  lastReceipt_.clear();
}

const Provider<SettingsSyncService> settingsSyncProvider{
    QStringLiteral("settingsSyncProvider"),
    [](ProviderContainer& ref) { return std::make_shared<SettingsSyncService>(ref); }};

// The pull started here is not awaited: this edit is refused at once, and a later try can pass
// when the record has been read.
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

bool sendSettingsAgain(ProviderContainer& ref, const QString& type) {
  const std::optional<SettingsKind> kind = settingsKindOf(type);
  if (!kind) return not_delivered::resolve(kSettingsNotDeliveredQueue, type);  // no such record here
  return settingsRecord(ref, *kind).sendAgain();
}

// True says that the local copy was dropped, not that the back end's copy is shown yet: the
// reloads below are started and not awaited.
bool letSettingsGo(ProviderContainer& ref, const QString& type) {
  const std::optional<SettingsKind> kind = settingsKindOf(type);
  if (!kind) return not_delivered::resolve(kSettingsNotDeliveredQueue, type);
  if (!settingsRecord(ref, *kind).letGo()) return false;
  // What this till changed and let go is undone by the back end's copy.
  if (*kind == SettingsKind::Permissions) {
    ref.read(permissionsProvider).loadState();
  } else if (*kind == SettingsKind::ShopProfile) {
    ref.read(shopProfileProvider).fetchProfile();
  } else {
    SettingsSyncService& service = ref.read(settingsSyncProvider);
    // Comes before the busy check, so a pull already under way also compares its answer with the
    // cleared texts.
    service.forgetHandedOver();
    if (!service.isBusy()) service.fetchSettings();
  }
  return true;
}

}  // namespace tallimor
