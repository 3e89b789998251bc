#include "core/providers/settings_record.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_sections.h"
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

QJsonObject overlaid(QJsonObject base, const QJsonObject& top) {
  for (auto it = top.begin(); it != top.end(); ++it) base.insert(it.key(), it.value());
  return base;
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

std::optional<SettingsKind> settingsKindOf(const QString& type) {
  for (int i = 0; i < kSettingsKindCount; ++i)
    if (settingsRoute(static_cast<SettingsKind>(i)).type == type) return static_cast<SettingsKind>(i);
  return std::nullopt;
}

SettingsRecord::SettingsRecord(ProviderContainer& ref, SettingsKind kind)
    : ref_(ref), kind_(kind), route_(settingsRoute(kind)) {
  // A store that cannot tell counts as holding a copy: nothing may be taken for delivered.
  if (route_.queueIsSecret) queued_ = SecretStore::instance()->read(route_.pendingKey).status != SecretStatus::Absent;
}

quint64 SettingsRecord::beginEdit() {
  // The copy before a run of edits is what a refusal of them goes back to.
  if (isSettingsSection(kind_) && !sending_ && !waiting_ && writing_ == 0)
    settled_ = withSectionNotifier(ref_, kind_, [](auto& notifier) { return notifier.state().toJson(); });
  ++writing_;
  refusal_.reset();
  emit deliveryChanged();
  return ++edit_;
}

void SettingsRecord::send(quint64 revision, QJsonObject payload) { enqueue(revision, std::move(payload), false); }

void SettingsRecord::sendWaited(quint64 revision, QJsonObject payload) { enqueue(revision, std::move(payload), true); }

void SettingsRecord::enqueue(quint64 revision, QJsonObject payload, bool waited) {
  if (writing_ > 0) --writing_;
  if (waiting_ && isSettingsSection(kind_)) {
    // Each edit holds only its own changes: both go, the newer over the older.
    waiting_ = waiting_->revision < revision ? Pending{revision, overlaid(waiting_->payload, payload)}
                                             : Pending{waiting_->revision, overlaid(payload, waiting_->payload)};
  } else if (!waiting_ || waiting_->revision < revision) {
    // An older edit whose local write ended late is already overtaken.
    waiting_ = Pending{revision, std::move(payload), waited};
  }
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
    // A new edit is a person's answer to a refusal listed: it goes, and the
    // refused copy with it where edits carry only their changes.
    if (refusedForGood()) not_delivered::resolve(kSettingsNotDeliveredQueue, route_.type);
    std::optional<ApiException> refusal;
    try {
      co_await sendEdit(p.payload);
      if (!self) co_return;
      // The back end now holds this edit, newer than any queued copy.
      delivered();
      continue;
    } catch (const ApiException& e) {
      if (!self) co_return;
      // A section's form waits for its answer: a refusal for good is said
      // there, in the back end's words, and queues nothing to send again.
      if ((isSettingsSection(kind_) || p.waited) && classifyRefusal(e.statusCode()) == RefusalClass::Refused) {
        TWARN(lcSettings) << route_.failureLine << e.what();
        refused(not_delivered::reasonOf(e));
        continue;
      }
      TLOG(lcSettings) << route_.failureLine << e.what();
      refusal = e;
    } catch (const std::exception& e) {
      if (!self) co_return;
      TLOG(lcSettings) << route_.failureLine << e.what();
    }
    // A newer edit waiting goes next and queues itself should it fail too;
    // where edits hold only their changes, it takes these along.
    if (waiting_ && isSettingsSection(kind_)) waiting_->payload = overlaid(p.payload, waiting_->payload);
    else if (isSettingsSection(kind_)) writeQueue(withQueuedChanges(p.payload));
    else if (!waiting_) writeQueue(p.payload);
    if (refusal && !waiting_) noteRefusal(*refusal);
  }
  finishSending();
}

void SettingsRecord::refused(const QString& words) {
  refusal_ = words;
  // A newer edit on its way holds its own local copy; it goes on without this one's changes.
  if (!waiting_ && writing_ == 0 && readSection_) {
    withSectionNotifier(ref_, kind_, [this](auto& notifier) {
      notifier.syncFromServer(withQueuedChanges(overlaid(overlaid(notifier.state().toJson(), settled_), *readSection_)));
    });
  }
  emit editRefused(words);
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
  if (sending_ || waiting_ || writing_ > 0 || refusedForGood()) co_return;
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
  } catch (const ApiException& e) {
    if (!self) co_return;
    TLOG(lcSync) << route_.queuedFailureLine << e.what();
    // An edit made meanwhile carries the copy along: it is not listed.
    if (!waiting_) noteRefusal(e);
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

namespace {

QString shownName(SettingsKind kind) {
  switch (kind) {
    case SettingsKind::Business: return QStringLiteral("Business settings");
    case SettingsKind::General: return QStringLiteral("General settings");
    case SettingsKind::Receipt: return QStringLiteral("Receipt settings");
    case SettingsKind::Permissions: return QStringLiteral("Roles & permissions");
    case SettingsKind::ShopProfile: return QStringLiteral("Shop details");
  }
  return QString();
}

}  // namespace

void SettingsRecord::noteRefusal(const ApiException& e) {
  if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) return;
  // The copy stays where it waits (the permissions' in the secret store): the
  // entry only says it was refused, and why.
  if (!not_delivered::add(not_delivered::refusalOf(kSettingsNotDeliveredQueue, route_.type, shownName(kind_), e)))
    TWARN(lcSettings) << "Could not list the refused " << route_.type << " settings; they stay queued";
  emit deliveryChanged();
}

bool SettingsRecord::refusedForGood() const {
  for (const NotDelivered& entry : not_delivered::all(kSettingsNotDeliveredQueue))
    if (entry.key == route_.type) return true;
  return false;
}

bool SettingsRecord::sendAgain() {
  if (!not_delivered::resolve(kSettingsNotDeliveredQueue, route_.type)) return false;
  deliverQueued();
  return true;
}

bool SettingsRecord::letGo() {
  // Not while a send is out: that one would write the copy back on failure.
  if (sending_ || waiting_ || writing_ > 0) return false;
  clearQueue();
  if (queued()) return false;
  emit deliveryChanged();
  return not_delivered::resolve(kSettingsNotDeliveredQueue, route_.type);
}

QCoro::Task<void> SettingsRecord::sendEdit(QJsonObject payload) {
  readSection_.reset();
  ApiClient& client = ref_.read(apiClientProvider);
  if (kind_ == SettingsKind::Permissions) {
    co_await client.put(kAppSettingsPath, payload, typeQuery(route_.type));
    co_return;
  }
  if (kind_ == SettingsKind::ShopProfile) {
    co_await client.put(kShopProfilePath, payload);
    co_return;
  }
  const QJsonObject whole = co_await laidOverRead(withQueuedChanges(payload));
  co_await ref_.read(apiClientProvider).post(kSettingsPath, settingsPostBody(route_.type, whole));
}

QCoro::Task<void> SettingsRecord::sendQueued(QString text) {
  ApiClient& client = ref_.read(apiClientProvider);
  if (kind_ == SettingsKind::ShopProfile) {
    co_await client.sendRawJson(QStringLiteral("PUT"), kShopProfilePath, text.toUtf8());
    co_return;
  }
  if (!isSettingsSection(kind_)) {
    co_await client.sendRawJson(QStringLiteral("PUT"), kAppSettingsPath, text.toUtf8(), typeQuery(route_.type));
    co_return;
  }
  const auto changes = jsonObjectFromBody(QJsonValue(text));
  if (!changes) throw SettingsFormatError("the queued " + route_.type.toStdString() + " settings are not a JSON object");
  const QJsonObject whole = co_await laidOverRead(*changes);
  if (kind_ == SettingsKind::Business) {
    co_await ref_.read(apiClientProvider).post(kSettingsPath, settingsPostBody(route_.type, whole));
    co_return;
  }
  co_await ref_.read(apiClientProvider)
      .sendRawJson(QStringLiteral("PUT"), kAppSettingsPath, QJsonDocument(whole).toJson(QJsonDocument::Compact),
                   typeQuery(route_.type));
}

QJsonObject SettingsRecord::withQueuedChanges(const QJsonObject& changes) const {
  const auto queued = queuedCopy();
  return queued ? overlaid(*queued, changes) : changes;
}

QCoro::Task<QJsonObject> SettingsRecord::laidOverRead(QJsonObject changes) {
  QPointer<SettingsRecord> self(this);
  const std::optional<QJsonObject> sections = co_await readSettingsSections(ref_.read(apiClientProvider));
  if (!self) throw SettingsFormatError("the settings went away while their section was read");
  // Sent over what could not be read, this till's copy would erase the
  // fields other tills changed: the edit waits instead.
  if (!sections)
    throw SettingsFormatError("the shop's " + route_.type.toStdString() + " settings could not be read before sending");
  const QJsonValue section = sections->value(route_.type);
  if (!section.isNull() && !section.isUndefined() && !section.isObject())
    throw SettingsFormatError(route_.type.toStdString() + " section is not a JSON object");
  markRead();
  readSection_ = section.toObject();
  // Fields the back end has no value for yet keep this till's.
  const QJsonObject local = withSectionNotifier(ref_, kind_, [](auto& notifier) { return notifier.state().toJson(); });
  QJsonObject whole = overlaid(overlaid(local, section.toObject()), changes);
  // A queued image is marked, not copied: its picture waits in its cache file.
  if (kind_ == SettingsKind::Receipt) {
    if (whole.value(kLogo).isBool()) whole.insert(kLogo, imageOrNull(AppCacheService::getLogoBase64()));
    if (whole.value(kQr).isBool()) whole.insert(kQr, imageOrNull(AppCacheService::getQrCodeBase64()));
  }
  co_return whole;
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
  // The pictures stay out of the preferences; a mark says one was changed.
  if (kind_ == SettingsKind::Receipt) {
    for (const QString& image : {kLogo, kQr})
      if (copy.contains(image)) copy.insert(image, true);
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

QJsonObject SettingsRecord::changedValues(const QJsonObject& before, const QJsonObject& after) {
  QJsonObject out;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key()) || before.value(it.key()) != it.value()) out.insert(it.key(), it.value());
  return out;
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
