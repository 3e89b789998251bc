/*
 * Keeps the shop profile on screen, its cached copy and the active currency symbol in step with
 * the back end. The notifier starts from the cached copy and then fetches; changes still queued in
 * the ShopProfile settings record are laid over the answer before it is shown and cached. An
 * update takes a revision from that record, which lets a fetch asked earlier see that its answer
 * is outdated. updateProfile keeps the changes locally and then sends them, while
 * updateProfileWhileWaited sends first and keeps them afterwards unless they were refused.
 */
#include "core/providers/shop_profile_provider.h"

#include "core/platform/preferences_store.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QJsonDocument>
#include <QPointer>

namespace tallimor {

namespace {
const QString kCurrencySymbol = QStringLiteral("currency_symbol");
const QString kPath = QStringLiteral("/api/shops/me");

struct ProfileKey {
  const char* key;
  QString ShopProfileModel::*field;
};
// fromJson and toJson both walk this table: a model field without a row here is neither read from
// an answer nor written to the cache.
const ProfileKey kKeys[] = {
    {"name", &ShopProfileModel::name},
    {"email", &ShopProfileModel::email},
    {"phone", &ShopProfileModel::phone},
    {"address", &ShopProfileModel::address},
    {"profile_image", &ShopProfileModel::profileImage},
    {"country", &ShopProfileModel::country},
    {"country_code", &ShopProfileModel::countryCode},
    {"currency_symbol", &ShopProfileModel::currencySymbol},
    {"timezone", &ShopProfileModel::timezone},
    {"tax_label", &ShopProfileModel::taxLabel},
};
}  // namespace

// {"name":"A","phone":null} gives the name "A", an empty phone and the default country code "IN".
// Keys outside the table are ignored.
ShopProfileModel ShopProfileModel::fromJson(const QJsonObject& o) {
  ShopProfileModel m;
  for (const auto& k : kKeys) {
    const QJsonValue v = o.value(QLatin1String(k.key));
    if (v.isNull() || v.isUndefined()) continue;
    if (!v.isString()) throw SettingsFormatError(std::string("shop profile: ") + k.key + " is not a text");
    m.*k.field = v.toString();
  }
  return m;
}

// Empty texts are written too, so a country code cleared to "" comes back from the cache as "" and
// not as "IN".
QJsonObject ShopProfileModel::toJson() const {
  QJsonObject o;
  for (const auto& k : kKeys) o.insert(QLatin1String(k.key), this->*k.field);
  return o;
}

ShopProfileNotifier::ShopProfileNotifier(ProviderContainer& ref)
    : StateNotifier(AsyncValue<ShopProfileModel>::loading()), ref_(ref) {
  init();
}

// Nothing is awaited here, so a readable cached copy is already the state when the constructor
// returns; the fetch goes on by itself.
QCoro::Task<void> ShopProfileNotifier::init() {
  const auto cached = PreferencesStore::instance()->getString(kCacheKey);
  if (cached) {
    const QJsonDocument doc = QJsonDocument::fromJson(cached->toUtf8());
    if (doc.isObject()) {
      try {
        setState(AsyncValue<ShopProfileModel>::data(ShopProfileModel::fromJson(doc.object())));
      } catch (const SettingsFormatError&) {
        // A damaged copy is only a missed head start.
      }
    }
  }
  fetchProfile();
  co_return;
}

void ShopProfileNotifier::applyAnswer(const QJsonObject& body) {
  // Parsed before anything is changed: if a field is not a text, the throw leaves the state, the
  // symbol and the cache as they were, and fetchProfile reports it.
  const ShopProfileModel m = ShopProfileModel::fromJson(body);
  setState(AsyncValue<ShopProfileModel>::data(m));
  // An answer without a symbol says nothing about the currency; the one in use stays.
  const QJsonValue symbol = body.value(kCurrencySymbol);
  // Without this check, an answer lacking the symbol would switch a shop that uses "$" to the
  // model's default.
  if (!symbol.isNull() && !symbol.isUndefined()) activeCurrencySymbol = m.currencySymbol;
  PreferencesStore::instance()->setString(kCacheKey, compactJson(m.toJson()));
}

QCoro::Task<void> ShopProfileNotifier::fetchProfile() {
  QPointer<ShopProfileNotifier> self(this);
  SettingsRecord* record = &settingsRecord(ref_, SettingsKind::ShopProfile);
  // Noted before the request, to be compared with the record's revision when the answer is there.
  const quint64 asked = record->revision();
  QString failure;
  try {
    const ApiResponse r = co_await ref_.read(apiClientProvider).get(kPath);
    if (!self) co_return;
    if (r.statusCode != 200) co_return;
    if (!r.data.isObject()) throw SettingsFormatError("shop profile answer is not a JSON object");
    // An update made while this was asked is newer; the reload after its send follows.
    if (record->revision() != asked) co_return;
    QJsonObject body = r.data.toObject();
    // If the answer says phone "1" and {"phone":"2"} is still queued, "2" is shown and cached;
    // otherwise a refresh would seem to undo the person's change.
    if (const auto waiting = record->queuedCopy())
      for (auto it = waiting->begin(); it != waiting->end(); ++it) body.insert(it.key(), it.value());
    applyAnswer(body);
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Checked again because the request itself may have thrown after the notifier was gone.
  if (!self) co_return;
  TLOG(lcSettings) << "Shop profile refresh failed: " << failure;
  // A profile already shown, even one from the cache, is worth more than an error and stays.
  if (!state().valueOrNull()) setState(AsyncValue<ShopProfileModel>::error(failure));
}

// Everything is prepared first, then written in one call, and only then shown: a failed write
// leaves the state and the active symbol untouched. With `queue` false the pending copy is not
// written and the revision is not abandoned, because the record has already dealt with the send.
std::optional<QString> ShopProfileNotifier::keepUpdate(const QVariantMap& changes, quint64 revision,
                                                       QJsonObject& waiting, bool queue) {
  SettingsRecord& record = settingsRecord(ref_, SettingsKind::ShopProfile);
  waiting = record.queuedCopy().value_or(QJsonObject());
  const QJsonObject changed = QJsonObject::fromVariantMap(changes);
  // New changes win key by key: {"name":"A"} waiting and {"phone":"2"} changed make both wait,
  // while a second name would replace "A".
  for (auto it = changed.begin(); it != changed.end(); ++it) waiting.insert(it.key(), it.value());
  QJsonObject local;
  if (queue) local.insert(record.route().pendingKey, compactJson(waiting));
  std::optional<ShopProfileModel> shown;
  // With no profile loaded yet there is nothing to lay the changes over, so they are only queued,
  // not shown or cached.
  if (const auto& current = state().valueOrNull()) {
    QJsonObject merged = current->toJson();
    for (auto it = changed.begin(); it != changed.end(); ++it) merged.insert(it.key(), it.value());
    try {
      // Run through the model to check the types: a phone given as the number 5 throws, and then
      // the changes are queued without being shown.
      shown = ShopProfileModel::fromJson(merged);
      local.insert(kCacheKey, compactJson(shown->toJson()));
    } catch (const SettingsFormatError& e) {
      TWARN(lcSettings) << "Shop profile changes not shown: " << e.what();
    }
  }
  if (auto error = SettingsRecord::writePreferences(local)) {
    // updateProfile sends nothing after this error, so the edit it began must be ended here.
    if (queue) record.abandon(revision);
    return error;
  }
  if (shown) {
    setState(AsyncValue<ShopProfileModel>::data(*shown));
    if (changed.value(kCurrencySymbol).isString()) activeCurrencySymbol = shown->currencySymbol;
  }
  return std::nullopt;
}

QCoro::Task<ProfileUpdateResult> ShopProfileNotifier::updateProfile(QVariantMap changes) {
  QPointer<ShopProfileNotifier> self(this);
  SettingsRecord* record = &settingsRecord(ref_, SettingsKind::ShopProfile);
  // Begun before the changes are kept, so that the answer to a fetch already on its way is dropped
  // and cannot overwrite them.
  const quint64 revision = record->beginEdit();
  QJsonObject waiting;
  ProfileUpdateResult result;
  result.localError = keepUpdate(changes, revision, waiting);
  if (result.localError) co_return result;
  record->send(revision, waiting);
  const QPointer<SettingsRecord> recordAlive(record);
  co_await record->idle();
  // Either may go during the wait; the result then reports neither a delivery nor a refusal.
  if (!self || !recordAlive) co_return result;
  result.delivered = record->isDelivered();
  // A newer send takes the entry off the list first: one listed now refused this one.
  for (const NotDelivered& entry : not_delivered::all(kSettingsNotDeliveredQueue))
    if (entry.key == record->route().type) result.refused = entry.reason;
  co_return result;
}

QCoro::Task<ProfileUpdateResult> ShopProfileNotifier::updateProfileWhileWaited(QVariantMap changes) {
  QPointer<ShopProfileNotifier> self(this);
  QPointer<SettingsRecord> record(&settingsRecord(ref_, SettingsKind::ShopProfile));
  ProfileUpdateResult result;
  // Merged as in keepUpdate, but only in memory: until the send has ended, nothing of it is shown
  // or cached.
  QJsonObject payload = record->queuedCopy().value_or(QJsonObject());
  const QJsonObject changed = QJsonObject::fromVariantMap(changes);
  for (auto it = changed.begin(); it != changed.end(); ++it) payload.insert(it.key(), it.value());
  const quint64 revision = record->beginEdit();
  record->sendWaited(revision, payload);
  co_await record->idle();
  if (!self || !record) co_return result;
  // The refusal counts as this update's only while no newer edit has moved the revision on.
  if (record->revision() == revision && record->refusal()) {
    result.refused = record->refusal();
    co_return result;
  }
  result.delivered = record->isDelivered();
  // Taken or queued (the record wrote the queue): shown and cached now.
  QJsonObject sent;
  // `sent` only fills the parameter, as the record was given its own payload above. Since the send
  // came first, a localError here can stand beside `delivered`.
  result.localError = keepUpdate(changes, revision, sent, false);
  co_return result;
}

const Provider<ShopProfileNotifier> shopProfileProvider{
    QStringLiteral("shopProfileProvider"),
    [](ProviderContainer& ref) { return std::make_shared<ShopProfileNotifier>(ref); }};

}  // namespace tallimor
