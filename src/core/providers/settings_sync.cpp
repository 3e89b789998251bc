#include "core/providers/settings_sync.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_backend.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

namespace tallimor {

SettingsSyncService::EditSerials SettingsSyncService::editSerials() const {
  return {ref_.exists(businessSettingsProvider) ? ref_.read(businessSettingsProvider).unsentEdits().serial() : 0,
          ref_.exists(generalSettingsProvider) ? ref_.read(generalSettingsProvider).unsentEdits().serial() : 0,
          ref_.exists(receiptSettingsProvider) ? ref_.read(receiptSettingsProvider).unsentEdits().serial() : 0};
}

void SettingsSyncService::applySections(const QJsonObject& sections, const EditSerials& asked) {
  auto prefs = PreferencesStore::instance();
  struct Section {
    QString name;
    QString* last;
    QString pendingKey;
    std::function<const UnsentEdits&()> edits;
    std::function<void(const QJsonObject&)> apply;
  };
  const Section order[] = {
      {QStringLiteral("business"), &lastBusiness_, BusinessSettingsNotifier::kPendingKey,
       [this]() -> const UnsentEdits& { return ref_.read(businessSettingsProvider).unsentEdits(); },
       [this](const QJsonObject& o) { ref_.read(businessSettingsProvider).syncFromServer(o); }},
      {QStringLiteral("general"), &lastGeneral_, GeneralSettingsNotifier::kPendingKey,
       [this]() -> const UnsentEdits& { return ref_.read(generalSettingsProvider).unsentEdits(); },
       [this](const QJsonObject& o) { ref_.read(generalSettingsProvider).syncFromServer(o); }},
      {QStringLiteral("receipt"), &lastReceipt_, ReceiptSettingsNotifier::kPendingKey,
       [this]() -> const UnsentEdits& { return ref_.read(receiptSettingsProvider).unsentEdits(); },
       [this](const QJsonObject& o) { ref_.read(receiptSettingsProvider).syncFromServer(o); }},
  };
  for (size_t i = 0; i < std::size(order); ++i) {
    const Section& s = order[i];
    const QJsonValue v = sections.value(s.name);
    if (v.isNull() || v.isUndefined()) continue;
    if (!v.isObject()) throw SettingsFormatError(s.name.toStdString() + " section is not a JSON object");
    // A local edit not yet delivered, still on its way, or made after the
    // pull asked is newer than this copy. Not remembering the text lets the
    // section through once the edit is out.
    const UnsentEdits& edits = s.edits();
    if (prefs->contains(s.pendingKey) || edits.any() || edits.serial() != asked[i]) continue;
    const QString text = compactJson(v.toObject());
    if (text == *s.last) continue;
    *s.last = text;
    s.apply(v.toObject());
  }
}

QCoro::Task<void> SettingsSyncService::fetchSettings() {
  if (busy_) co_return;
  busy_ = true;
  const EditSerials asked = editSerials();
  try {
    const QUrlQuery unique(QStringLiteral("_t=") + QString::number(Clock::instance().nowMs()));
    const ApiResponse r = co_await apiGet(ref_, QStringLiteral("/api/settings.php"), unique);
    const auto answer = jsonObjectFromBody(r.data);
    const QJsonValue settings = answer ? answer->value(QStringLiteral("settings")) : QJsonValue();
    if (answer && answer->value(QStringLiteral("status")).toString() == QStringLiteral("success") &&
        !settings.isNull() && !settings.isUndefined()) {
      applySections(settings.toObject(), asked);
    }
  } catch (const std::exception& e) {
    TLOG(lcSettings) << "SettingsSyncService error: " << e.what();
  }
  busy_ = false;
}

const Provider<SettingsSyncService> settingsSyncProvider{
    QStringLiteral("settingsSyncProvider"),
    [](ProviderContainer& ref) { return std::make_shared<SettingsSyncService>(ref); }};

namespace {
struct QueuedText {
  QString key;
  QString type;
  const char* failure;
};

// The copies the synchroniser sends back unchanged, in delivery order.
QList<QueuedText> queuedTexts() {
  return {{ReceiptSettingsNotifier::kPendingKey, QStringLiteral("receipt"), "Failed to sync receipt settings: "},
          {GeneralSettingsNotifier::kPendingKey, QStringLiteral("general"), "Failed to sync general settings: "}};
}

QJsonValue decodeQueued(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) throw SettingsFormatError("queued business settings are not JSON");
  return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}
}  // namespace

QCoro::Task<void> syncPendingSettings(ProviderContainer& ref) {
  auto prefs = PreferencesStore::instance();
  const QString route = QStringLiteral("/api/app_settings");

  if (const auto text = prefs->getString(BusinessSettingsNotifier::kPendingKey)) {
    try {
      const QJsonObject body = settingsPostBody(QStringLiteral("business"), decodeQueued(*text));
      co_await apiPost(ref, QStringLiteral("/api/settings.php"), body);
      if (prefs->getString(BusinessSettingsNotifier::kPendingKey) == text)
        prefs->remove(BusinessSettingsNotifier::kPendingKey);
    } catch (const std::exception&) {
      TLOG(lcSync) << "Failed to sync business settings: ";
    }
  }

  for (const QueuedText& q : queuedTexts()) {
    const auto text = prefs->getString(q.key);
    if (!text) continue;
    try {
      co_await apiPutText(ref, route, *text, typeQuery(q.type));
      // A newer copy queued while this one travelled stays for the next flush.
      if (prefs->getString(q.key) == text) prefs->remove(q.key);
    } catch (const std::exception&) {
      TLOG(lcSync) << q.failure;
    }
  }

  const SecretRead queued = PermissionsNotifier::readSecret(PermissionsNotifier::kPendingKey);
  if (queued.found()) {
    try {
      co_await apiPutText(ref, route, queued.value, typeQuery(QStringLiteral("permissions")));
      PermissionsNotifier::removeQueuedIfUnchanged(queued.value);
    } catch (const std::exception&) {
      TLOG(lcSync) << "Failed to sync permissions: ";
    }
  }
}

}  // namespace tallimor
