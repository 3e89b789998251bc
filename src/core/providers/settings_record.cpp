#include "core/providers/settings_record.h"

#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/settings_fields.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/utils/signal_or_gone.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QPointer>

namespace tallimor {

namespace {
const QString kSettingsPath = QStringLiteral("/api/settings.php");
const QString kAppSettingsPath = QStringLiteral("/api/app_settings");
const QString kShopProfilePath = QStringLiteral("/api/shops/me");
const QString kLogo = QStringLiteral("logoBase64");
const QString kQr = QStringLiteral("qrCodeBase64");

QJsonValue imageOrNull(const std::optional<QString>& image) {
  return image && !image->isEmpty() ? QJsonValue(*image) : QJsonValue(QJsonValue::Null);
}
}  // namespace

const SettingsRoute& settingsRoute(SettingsKind kind) {
  static const SettingsRoute routes[] = {
      {QStringLiteral("business"), QStringLiteral("pending_business_settings"), false,
       QStringLiteral("Failed to sync business settings online, saving offline: "),
       QStringLiteral("Failed to sync business settings: ")},
      {QStringLiteral("general"), QStringLiteral("pending_general_settings"), false,
       QStringLiteral("Failed to sync general settings online, saving offline: "),
       QStringLiteral("Failed to sync general settings: ")},
      {QStringLiteral("receipt"), QStringLiteral("pending_receipt_settings"), false,
       QStringLiteral("Failed to sync receipt settings: "), QStringLiteral("Failed to sync receipt settings: ")},
      {QStringLiteral("permissions"), QStringLiteral("pending_permissions"), true,
       QStringLiteral("Failed to sync permissions online, saving offline: "),
       QStringLiteral("Failed to sync permissions: ")},
      {QStringLiteral("shop_profile"), QStringLiteral("pending_shop_profile"), false,
       QStringLiteral("Failed to sync shop details: "), QStringLiteral("Failed to sync shop details: "), true},
  };
  return routes[static_cast<int>(kind)];
}

SettingsRecord::SettingsRecord(ProviderContainer& ref, SettingsKind kind)
    : ref_(ref), kind_(kind), route_(settingsRoute(kind)) {
  // A store that cannot tell counts as holding a copy: nothing may be taken for delivered.
  if (route_.queueIsSecret) queued_ = SecretStore::instance()->read(route_.pendingKey).status != SecretStatus::Absent;
}

quint64 SettingsRecord::beginEdit() {
  ++writing_;
  emit deliveryChanged();
  return ++edit_;
}

void SettingsRecord::send(quint64 revision, QJsonObject payload) {
  if (writing_ > 0) --writing_;
  // An older edit whose local write ended late is already overtaken.
  if (!waiting_ || waiting_->revision < revision) waiting_ = Pending{revision, std::move(payload)};
  if (!sending_) pump();
}

void SettingsRecord::abandon(quint64) {
  if (writing_ > 0) --writing_;
  emit deliveryChanged();
}

QCoro::Task<std::optional<QString>> SettingsRecord::complete(quint64 revision,
                                                            QCoro::Task<std::optional<QString>> localWrite,
                                                            QJsonObject payload) {
  QPointer<SettingsRecord> self(this);
  const std::optional<QString> error = co_await std::move(localWrite);
  if (!self) co_return error;
  if (error) abandon(revision);
  else send(revision, std::move(payload));
  co_return error;
}

bool SettingsRecord::isDelivered() const { return !sending_ && !waiting_ && writing_ == 0 && !queued(); }

bool SettingsRecord::queued() const {
  // The preferences are asked each time (a copy may come from elsewhere, a
  // restore say); the secret store only when the record starts and changes it.
  return route_.queueIsSecret ? queued_ : PreferencesStore::instance()->contains(route_.pendingKey);
}

QCoro::Task<void> SettingsRecord::idle() {
  // The record goes with its container (the program's end, a restart): the
  // wait then ends too, and nothing of the record is read again.
  QPointer<SettingsRecord> self(this);
  while (self && (sending_ || waiting_)) {
    if (!co_await signalOrGone(this, &SettingsRecord::deliveryChanged)) co_return;
  }
}

QCoro::Task<void> SettingsRecord::pump() {
  QPointer<SettingsRecord> self(this);
  sending_ = true;
  while (waiting_) {
    const Pending p = *std::exchange(waiting_, std::nullopt);
    try {
      co_await sendEdit(p.payload);
      if (!self) co_return;
      // The back end now holds this edit, newer than any queued copy.
      delivered();
    } catch (const std::exception& e) {
      if (!self) co_return;
      TLOG(lcSettings) << route_.failureLine << e.what();
      // A newer edit waiting goes next and queues itself should it fail too.
      if (!waiting_) writeQueue(p.payload);
    }
  }
  finishSending();
}

void SettingsRecord::delivered() {
  if (waiting_ && route_.queueWrittenFirst) return;
  clearQueue();
}

std::optional<QJsonObject> SettingsRecord::queuedCopy() const {
  if (route_.queueIsSecret) return std::nullopt;
  const auto text = PreferencesStore::instance()->getString(route_.pendingKey);
  if (!text) return std::nullopt;
  return jsonObjectFromBody(QJsonValue(*text));
}

void SettingsRecord::finishSending() {
  sending_ = false;
  emit deliveryChanged();
}

QCoro::Task<void> SettingsRecord::deliverQueued() {
  QPointer<SettingsRecord> self(this);
  if (sending_ || waiting_ || writing_ > 0) co_return;
  std::optional<QString> text;
  try {
    text = readQueue();
  } catch (const std::exception& e) {
    TLOG(lcSync) << route_.queuedFailureLine << e.what();
    co_return;
  }
  if (!text) {
    if (route_.queueIsSecret) queued_ = false;
    co_return;
  }
  sending_ = true;
  try {
    co_await sendQueued(*text);
    if (!self) co_return;
    // Only an edit's own copy can have replaced what went out.
    delivered();
  } catch (const std::exception& e) {
    if (!self) co_return;
    TLOG(lcSync) << route_.queuedFailureLine << e.what();
  }
  // An edit made meanwhile waited for this delivery; it goes now.
  if (waiting_) {
    pump();
    co_return;
  }
  finishSending();
}

QCoro::Task<void> SettingsRecord::sendEdit(QJsonObject payload) {
  ApiClient& client = ref_.read(apiClientProvider);
  if (kind_ == SettingsKind::Permissions) {
    co_await client.put(kAppSettingsPath, payload, typeQuery(route_.type));
    co_return;
  }
  if (kind_ == SettingsKind::ShopProfile) {
    co_await client.put(kShopProfilePath, payload);
    co_return;
  }
  co_await client.post(kSettingsPath, settingsPostBody(route_.type, payload));
}

QCoro::Task<void> SettingsRecord::sendQueued(QString text) {
  ApiClient& client = ref_.read(apiClientProvider);
  if (kind_ == SettingsKind::Business) {
    const auto payload = jsonObjectFromBody(QJsonValue(text));
    if (!payload) throw SettingsFormatError("the queued business settings are not a JSON object");
    co_await client.post(kSettingsPath, settingsPostBody(route_.type, *payload));
    co_return;
  }
  QByteArray body = text.toUtf8();
  if (kind_ == SettingsKind::ShopProfile) {
    co_await client.sendRawJson(QStringLiteral("PUT"), kShopProfilePath, body);
    co_return;
  }
  if (kind_ == SettingsKind::Receipt) {
    // The images wait in their cache files, not in the preferences: they are
    // the ones of the queued edit, since nothing newer was saved while it waited.
    auto payload = jsonObjectFromBody(QJsonValue(text));
    if (!payload) throw SettingsFormatError("the queued receipt settings are not a JSON object");
    payload->insert(kLogo, imageOrNull(AppCacheService::getLogoBase64()));
    payload->insert(kQr, imageOrNull(AppCacheService::getQrCodeBase64()));
    body = QJsonDocument(*payload).toJson(QJsonDocument::Compact);
  }
  co_await client.sendRawJson(QStringLiteral("PUT"), kAppSettingsPath, body, typeQuery(route_.type));
}

std::optional<QString> SettingsRecord::readQueue() const {
  if (!route_.queueIsSecret) return PreferencesStore::instance()->getString(route_.pendingKey);
  const SecretRead r = SecretStore::instance()->read(route_.pendingKey);
  if (r.unreadable()) throw SettingsFormatError("the secret store could not be read: " + r.error.toStdString());
  if (!r.found()) return std::nullopt;
  return r.value;
}

void SettingsRecord::writeQueue(const QJsonObject& payload) {
  QJsonObject copy = payload;
  if (kind_ == SettingsKind::Receipt) {
    copy.remove(kLogo);
    copy.remove(kQr);
  }
  const QString text = compactJson(copy);
  const bool written = route_.queueIsSecret ? SecretStore::instance()->write(route_.pendingKey, text)
                                            : PreferencesStore::instance()->setString(route_.pendingKey, text);
  if (!written) TWARN(lcSettings) << "Could not queue " << route_.type << " settings; the edit is kept only locally";
  queued_ = queued_ || written;
}

void SettingsRecord::clearQueue() {
  if (!route_.queueIsSecret) {
    auto prefs = PreferencesStore::instance();
    if (prefs->contains(route_.pendingKey)) prefs->remove(route_.pendingKey);
    return;
  }
  queued_ = !SecretStore::instance()->remove(route_.pendingKey);
}

std::optional<QString> SettingsRecord::writePreferences(const QJsonObject& values, const QStringList& removals) {
  auto prefs = PreferencesStore::instance();
  QJsonObject changed;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (!prefs->contains(it.key()) || prefs->value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  QStringList gone;
  for (const QString& key : removals)
    if (prefs->contains(key)) gone << key;
  if (changed.isEmpty() && gone.isEmpty()) return std::nullopt;
  if (prefs->setMany(changed, gone)) return std::nullopt;
  const QString why = prefs->lastError();
  return why.isEmpty() ? QStringLiteral("The settings could not be saved on this computer") : why;
}

QCoro::Task<void> logLocalFailure(QCoro::Task<std::optional<QString>> save, QString what) {
  if (const auto error = co_await std::move(save))
    TWARN(lcSettings) << "The " << what << " settings from the back end were not saved locally: " << *error;
}

SettingsRecords::SettingsRecords(ProviderContainer& ref) {
  for (int i = 0; i < kSettingsKindCount; ++i) records_[i] = std::make_unique<SettingsRecord>(ref, static_cast<SettingsKind>(i));
}

SettingsRecord& SettingsRecords::of(SettingsKind kind) { return *records_[static_cast<int>(kind)]; }

const Provider<SettingsRecords> settingsRecordsProvider{
    QStringLiteral("settingsRecordsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<SettingsRecords>(ref); }};

SettingsRecord& settingsRecord(ProviderContainer& ref, SettingsKind kind) {
  return ref.read(settingsRecordsProvider).of(kind);
}

}  // namespace tallimor
