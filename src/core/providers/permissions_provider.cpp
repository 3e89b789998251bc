/*
 * Decides which role may use which feature, checks the admin and accountant PINs, and keeps the
 * record in step with the back end. The role and rules live in the preferences, the PINs and their
 * wrong-entry counts in the secret store. A setter makes sure the rules were read, opens a
 * revision on the SettingsRecord, writes locally, publishes, and lets finishEdit() send the whole
 * record. saveWhileWaited() sends first and keeps the change locally afterwards, unless it was
 * refused. Until the state is loaded, hasPermission() refuses every feature, even to the owner.
 */
#include "core/providers/permissions_provider.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include "core/network/api_client.h"
#include "core/providers/settings_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace tallimor {

namespace {
// The two PIN names serve as keys in both stores, which lets readSecret() move a plain copy into
// the secret store under the same name.
const QString kActiveRole = QStringLiteral("active_role");
const QString kAdminPin = QStringLiteral("admin_pin");
const QString kAccountantPin = QStringLiteral("accountant_pin");
const QString kRolePermissions = QStringLiteral("role_permissions");
const QString kRoute = QStringLiteral("/api/app_settings");

QUrlQuery permissionsQuery() { return typeQuery(QStringLiteral("permissions")); }

QJsonObject rulesToJson(const QMap<QString, QStringList>& rules) {
  QJsonObject o;
  for (auto it = rules.begin(); it != rules.end(); ++it) o.insert(it.key(), QJsonArray::fromStringList(it.value()));
  return o;
}

// Anything but an array gives an empty list, and entries that are not texts are converted, so the
// number 5 becomes "5".
QStringList textsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << (e.isString() ? e.toString() : e.toVariant().toString());
  return out;
}

// Wrong entries of one PIN in a row and the lock they earned.
struct Attempts {
  // Goes on counting through a lock; a right entry or a new PIN clears it.
  int wrongInARow = 0;
  // On the clock verify() reads, in milliseconds; 0 means not locked.
  qint64 lockedUntilMs = 0;
  // The length the next lock is doubled from; 0 means there was none yet.
  qint64 lastLockSeconds = 0;
};

// Where they are kept: the secret store, beside the PIN.
QString lockoutKey(const QString& pinKey) { return pinKey + QStringLiteral("_lockout"); }

// A record that is not found gives zeros whatever the reason, so verify() has to turn away an
// unreadable one before calling this.
Attempts attemptsFrom(const SecretRead& r) {
  if (!r.found()) return {};
  const QJsonObject o = QJsonDocument::fromJson(r.value.toUtf8()).object();
  return {o.value(QStringLiteral("wrong")).toInt(), qint64(o.value(QStringLiteral("until")).toDouble()),
          qint64(o.value(QStringLiteral("last")).toDouble())};
}

// The times go out as JSON doubles, which hold whole numbers exactly up to 2^53, far more than a
// count of milliseconds needs.
QString attemptsText(const Attempts& a) {
  return compactJson({{QStringLiteral("wrong"), a.wrongInARow},
                      {QStringLiteral("until"), double(a.lockedUntilMs)},
                      {QStringLiteral("last"), double(a.lastLockSeconds)}});
}

// A PIN sent as the number 1234 becomes "1234". A missing or null one becomes empty, which
// verify() takes as no PIN set.
QString pinFrom(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isNull() || v.isUndefined()) return {};
  return v.isString() ? v.toString() : v.toVariant().toString();
}
}  // namespace

// An edit sends the whole record: one made before the rules were read (at
// start, or after a failed read) reads them first, and is refused without them.
QCoro::Task<bool> readBeforeEdit(PermissionsNotifier* notifier) {
  // Both flags are needed: rules found on this computer set loaded in the constructor, while read_
  // waits until a load has ended with usable rules.
  if (notifier->read_ && notifier->state().loaded) co_return true;
  // The notifier can be destroyed while the load is awaited, after which the plain pointer must
  // not be followed.
  QPointer<PermissionsNotifier> self(notifier);
  co_await notifier->loadState();
  co_return self && self->read_ && self->state().loaded;
}

const QStringList& allRoles() {
  static const QStringList r = {kOwnerRole,
                                QStringLiteral("Manager"),
                                QStringLiteral("Cashier"),
                                QStringLiteral("Chef"),
                                QStringLiteral("Staff"),
                                QStringLiteral("Accountant"),
                                QStringLiteral("Store Keeper"),
                                QStringLiteral("Delivery Boy"),
                                QStringLiteral("Custom Role")};
  return r;
}

namespace {
const QList<QPair<QString, QString>>& features() {
  static const QList<QPair<QString, QString>> f = {
      {QStringLiteral("shop_admin"), QStringLiteral("Shop Admin")},
      {QStringLiteral("reports"), QStringLiteral("Reports")},
      {QStringLiteral("today_collection"), QStringLiteral("Today Collection")},
      {QStringLiteral("staff_management"), QStringLiteral("Staff Management / Payslip")},
      {QStringLiteral("attendance"), QStringLiteral("Attendance")},
      {QStringLiteral("customers"), QStringLiteral("Customers")},
      {QStringLiteral("expenses"), QStringLiteral("Expenses")},
      {QStringLiteral("credit_settlement"), QStringLiteral("Credit Settlement")},
      {QStringLiteral("inventory"), QStringLiteral("Inventory Management")},
      {QStringLiteral("business_settings"), QStringLiteral("Business Settings")},
      {QStringLiteral("general_settings"), QStringLiteral("General Settings")},
      {QStringLiteral("printer_settings"), QStringLiteral("Printer Settings")},
      {QStringLiteral("web_back_office"), QStringLiteral("Web Back Office")},
      {QStringLiteral("table_booking"), QStringLiteral("Table Booking")},
      {QStringLiteral("pos_billing"), QStringLiteral("POS Billing")},
      {QStringLiteral("show_bills"), QStringLiteral("Show Bills")},
      {QStringLiteral("party_hall"), QStringLiteral("Party Hall")},
  };
  return f;
}
}  // namespace

const QStringList& allFeatureKeys() {
  // Derived from features() so that the keys and their display names cannot drift apart.
  static const QStringList keys = [] {
    QStringList k;
    for (const auto& f : features()) k << f.first;
    return k;
  }();
  return keys;
}

QString getFeatureDisplayName(const QString& featureKey) {
  for (const auto& f : features()) {
    if (f.first == featureKey) return f.second;
  }
  // A key not in the table is made readable instead: "gift_cards" becomes "GIFT CARDS". The copy
  // is needed because replace() changes the string in place.
  return QString(featureKey).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
}

// Opens every feature to every role, which is why readStored() does not count these rules as
// loaded until the back end has confirmed that it holds none.
QMap<QString, QStringList> defaultRolePermissions() {
  QMap<QString, QStringList> m;
  for (const QString& role : allRoles()) m.insert(role, allFeatureKeys());
  return m;
}

// A PIN that is given is known from then on, so its unreadable mark goes, even when the new PIN is
// empty. The loaded flag is carried over unchanged.
PermissionsState PermissionsState::copyWith(const Changes& c) const {
  PermissionsState s = *this;
  if (c.activeRole) s.activeRole = *c.activeRole;
  if (c.adminPin) {
    s.adminPin = *c.adminPin;
    s.adminPinUnreadable = false;
  }
  if (c.accountantPin) {
    s.accountantPin = *c.accountantPin;
    s.accountantPinUnreadable = false;
  }
  if (c.rolePermissions) s.rolePermissions = *c.rolePermissions;
  return s;
}

bool PermissionsState::hasPermission(const QString& featureKey) const {
  // Comes before the owner test on purpose: before the rules are read, the active role may be just
  // the fallback in readStored(), which is the owner.
  if (!loaded) return false;
  if (activeRole == kOwnerRole) return true;
  // A role without an entry gets an empty list and is refused.
  return rolePermissions.value(activeRole).contains(featureKey);
}

QJsonObject PermissionsState::toJson() const {
  return {{QStringLiteral("activeRole"), activeRole},
          {QStringLiteral("adminPin"), adminPin},
          {QStringLiteral("accountantPin"), accountantPin},
          {QStringLiteral("rolePermissions"), rulesToJson(rolePermissions)}};
}

bool checkPermission(ProviderContainer& ref, const QString& featureKey,
                     const std::function<void(const QString&)>& showRefusal) {
  PermissionsNotifier& permissions = ref.read(permissionsProvider);
  if (permissions.state().hasPermission(featureKey)) return true;
  // Remembered before the read is started, since that may replace the state before it returns, and
  // the message must give the reason for this decision.
  const bool loaded = permissions.state().loaded;
  // The refusal stands for this press; the next one decides on what the read brings.
  if (!loaded) permissions.readIfUnread();
  if (showRefusal) showRefusal(loaded ? kPermissionRefusedMessage : kPermissionsUnreadMessage);
  return false;
}

bool constantTimeEquals(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  // Walk the longer one whole so the time does not tell where they differ.
  const qsizetype n = std::max(x.size(), y.size());
  // Differing lengths count as a difference from the start. Otherwise the zero padding below would
  // make "12" equal to "12" followed by a NUL character.
  unsigned diff = x.size() == y.size() ? 0u : 1u;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
    const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
    // Differences are collected instead of returning at the first one: for "1234" and "1235" the
    // last pair gives 0x34 ^ 0x35 = 1, which no later step can clear.
    diff |= static_cast<unsigned>(cx ^ cy);
  }
  return diff == 0;
}

SecretRead PermissionsNotifier::readSecret(const QString& key) {
  auto secrets = SecretStore::instance();
  SecretRead r = secrets->read(key);
  // An unreadable secret is handed back as such, so that callers can tell it from a PIN that was
  // never set.
  if (r.status != SecretStatus::Absent) return r;
  auto prefs = PreferencesStore::instance();
  const auto plain = prefs->getString(key);
  if (!plain) return r;
  // The plain copy goes once the secret store has taken the value. If the write fails it stays, as
  // it is then the one stored copy, and the next read tries again.
  if (secrets->write(key, *plain)) prefs->remove(key);
  return SecretRead::foundValue(*plain);
}

bool PermissionsNotifier::writeSecret(const QString& key, const QString& value) {
  if (!SecretStore::instance()->write(key, value)) {
    TWARN(lcSettings) << "Protected storage refused " << key;
    return false;
  }
  // A plain copy left behind would be picked up by readSecret() whenever the secret store reports
  // the key as absent.
  auto prefs = PreferencesStore::instance();
  if (prefs->contains(key)) prefs->remove(key);
  return true;
}

PermissionsNotifier::PermissionsNotifier(ProviderContainer& ref)
    : StateNotifier(PermissionsState{}), ref_(ref), record_(settingsRecord(ref, SettingsKind::Permissions)) {
  // The stored rules count from the first check on; only the back end's copy
  // is waited for. With nothing stored the rules are not known until the
  // first load answers: until then every restricted feature is refused as
  // unread, never opened by the defaults.
  setState(readStored());
  // Not awaited: a QCoro task starts at once and continues from the event loop after its first
  // suspension. It has to follow setState(), because the load builds on the current state.
  loadState();
}

// Builds the state from this computer's stores alone. confirmedNone says that the back end
// answered and holds no rules; then the defaults count as loaded and are stored, so that the next
// start finds them.
PermissionsState PermissionsNotifier::readStored(bool confirmedNone) const {
  auto prefs = PreferencesStore::instance();
  PermissionsState s;
  s.loaded = true;
  s.activeRole = prefs->getString(kActiveRole, kOwnerRole);
  const SecretRead admin = readSecret(kAdminPin);
  const SecretRead accountant = readSecret(kAccountantPin);
  s.adminPin = admin.value;
  s.adminPinUnreadable = admin.unreadable();
  s.accountantPin = accountant.value;
  s.accountantPinUnreadable = accountant.unreadable();
  const auto stored = prefs->getString(kRolePermissions);
  if (!stored) {
    s.rolePermissions = defaultRolePermissions();
    // "Nothing stored" is not "the shop has no rules": a failed read would
    // otherwise open every feature and let an edit send these over the shop's.
    s.loaded = confirmedNone;
    if (confirmedNone) SettingsRecord::writePreferences({{kRolePermissions, compactJson(rulesToJson(s.rolePermissions))}});
    return s;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &err);
  // Rules that cannot be parsed leave the map empty with loaded set: the owner still passes and
  // the other roles are refused, where the defaults would have let them in.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    TLOG(lcSettings) << "Error parsing role permissions: "
                     << (err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not an object"));
    return s;
  }
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) s.rolePermissions.insert(it.key(), textsOf(it.value()));
  return s;
}

void PermissionsNotifier::writeStored(const PermissionsState& s) const {
  SettingsRecord::writePreferences(
      {{kActiveRole, s.activeRole}, {kRolePermissions, compactJson(rulesToJson(s.rolePermissions))}});
  // A PIN that could not be read is not known to be empty: never overwrite it.
  if (!s.adminPinUnreadable) writeSecret(kAdminPin, s.adminPin);
  if (!s.accountantPinUnreadable) writeSecret(kAccountantPin, s.accountantPin);
}

QCoro::Task<void> PermissionsNotifier::loadState() {
  QPointer<PermissionsNotifier> self(this);
  // A count and not a flag, because loads can overlap: the constructor, an edit and
  // saveWhileWaited() each start their own.
  ++readsUnderWay_;
  co_await loadOnce();
  if (self) --readsUnderWay_;
}

void PermissionsNotifier::readIfUnread() {
  // Repeated presses on a refused feature thus share the read under way instead of each starting
  // one.
  if (!state().loaded && readsUnderWay_ == 0) loadState();
}

// Ends in one of two ways. A usable, current answer is published, stored and returned on;
// everything else, be it an undelivered change, an error, an empty body or an outdated answer,
// falls through to the local stores at the end.
QCoro::Task<void> PermissionsNotifier::loadOnce() {
  QPointer<PermissionsNotifier> self(this);
  SettingsRecord* record = &record_;
  // A change not yet delivered is newer than the back end's copy: applying
  // the answer would bring back an old PIN or role. So is one made while
  // this load waits.
  const quint64 asked = record->revision();
  // Says whether the back end has spoken about this very revision. With nothing stored and the
  // network down it stays false, so readStored() leaves the state unloaded and features stay
  // refused.
  bool answered = false;
  if (record->isDelivered()) {
    try {
      ApiResponse r = co_await ref_.read(apiClientProvider).get(kRoute, permissionsQuery());
      if (!self) co_return;
      // An outdated answer is blanked rather than returned on, so that control reaches
      // readStored() below, which picks up the newer local edit.
      if (!record->answerIsCurrent(asked)) r.data = QJsonValue();
      else answered = true;
      const bool empty = r.data.isNull() || r.data.isUndefined() || (r.data.isString() && r.data.toString().isEmpty());
      if (!empty) {
        const auto o = jsonObjectFromBody(r.data);
        if (!o) throw SettingsFormatError("permissions answer is not a JSON object");
        // An object with neither key is treated like an empty body: the shop has no permissions
        // record.
        if (o->contains(QStringLiteral("rolePermissions")) || o->contains(QStringLiteral("adminPin"))) {
          QMap<QString, QStringList> rules;
          const QJsonValue rp = o->value(QStringLiteral("rolePermissions"));
          if (rp.isObject()) {
            const QJsonObject ro = rp.toObject();
            for (auto it = ro.begin(); it != ro.end(); ++it) rules.insert(it.key(), textsOf(it.value()));
          }
          // Checked before anything is applied, so an answer with a bad role replaces neither
          // rules nor PINs.
          const QJsonValue role = o->value(QStringLiteral("activeRole"));
          if (!role.isUndefined() && !role.isNull() && !role.isString())
            throw SettingsFormatError("activeRole is not a text");
          // Taken after the wait, so the answer is laid over the state as it is now, not as it was
          // when the request left.
          PermissionsState s = state();
          if (role.isString()) s.activeRole = role.toString();
          // The back end's PINs are known, even where the stored ones were not.
          s = s.copyWith({.adminPin = pinFrom(*o, QStringLiteral("adminPin")),
                          .accountantPin = pinFrom(*o, QStringLiteral("accountantPin"))});
          if (!rules.isEmpty()) s.rolePermissions = rules;
          // An answer without rules says the shop has none: the defaults
          // stand and are kept (written below) as read.
          s.loaded = true;
          read_ = true;
          setState(s);
          writeStored(s);
          co_return;
        }
      }
    } catch (const ApiException& e) {
      if (!self) co_return;
      // "Not found" is an answer: the shop holds no permissions record yet.
      answered = e.statusCode() == 404 && record->answerIsCurrent(asked);
      TLOG(lcSettings) << "Failed to load permissions settings from server: " << e.what();
    } catch (const std::exception& e) {
      if (!self) co_return;
      // May have been set to true before a later step failed on the body. A malformed answer must
      // not pass for "no rules", or the defaults would be stored as confirmed.
      answered = false;
      TLOG(lcSettings) << "Failed to load permissions settings from server: " << e.what();
    }
  }
  if (!self) co_return;
  setState(readStored(answered));
  // Stored rules are enough here, even after a failed request, so edits stay possible offline once
  // a load has ended.
  read_ = state().loaded;
}

// Closes the revision its caller opened, by abandoning or by sending it. The caller must have
// published the change already, because the body is made from state(). No error means the change
// was kept on this computer, not that the back end has it.
QCoro::Task<std::optional<QString>> PermissionsNotifier::finishEdit(quint64 revision, bool keptLocally) {
  QPointer<PermissionsNotifier> self(this);
  SettingsRecord* record = &record_;
  if (!keptLocally) {
    record->abandon(revision);
    co_return QStringLiteral("The change could not be saved on this computer");
  }
  // A body with a PIN that could not be read would clear that PIN on the back end.
  if (state().adminPinUnreadable || state().accountantPinUnreadable) {
    record->abandon(revision);
    co_return kPinUnreadableMessage;
  }
  record->send(revision, state().toJson());
  // Waits for the sending to come to rest, whatever its outcome; isDelivered() tells that
  // afterwards.
  co_await record->idle();
  if (self && record->isDelivered()) TLOG(lcSettings) << "Permissions and Admin PIN synced successfully to database.";
  co_return std::nullopt;
}

// The setters share this order. The revision is opened before the first write, so that an answer
// asked for earlier no longer counts as current and cannot undo the edit. The new value is
// published even when storing failed, and then holds for this run without being sent. Arguments
// are taken by value because they must outlive the suspension.
QCoro::Task<std::optional<QString>> PermissionsNotifier::setActiveRole(QString role) {
  const bool read = co_await readBeforeEdit(this);
  if (!read) co_return kPermissionsUnreadMessage;
  const quint64 revision = record_.beginEdit();
  const bool kept = PreferencesStore::instance()->setString(kActiveRole, role);
  setState(state().copyWith({.activeRole = role}));
  co_return co_await finishEdit(revision, kept);
}

QCoro::Task<std::optional<QString>> PermissionsNotifier::setAdminPin(QString pin) {
  const bool read = co_await readBeforeEdit(this);
  if (!read) co_return kPermissionsUnreadMessage;
  const quint64 revision = record_.beginEdit();
  const bool kept = writeSecret(kAdminPin, pin);
  setState(state().copyWith({.adminPin = pin}));
  // The count belongs to the old PIN; without this a lock earned on it would also hold for the new
  // one.
  SecretStore::instance()->remove(lockoutKey(kAdminPin));
  co_return co_await finishEdit(revision, kept);
}

QCoro::Task<std::optional<QString>> PermissionsNotifier::setAccountantPin(QString pin) {
  const bool read = co_await readBeforeEdit(this);
  if (!read) co_return kPermissionsUnreadMessage;
  const quint64 revision = record_.beginEdit();
  const bool kept = writeSecret(kAccountantPin, pin);
  setState(state().copyWith({.accountantPin = pin}));
  SecretStore::instance()->remove(lockoutKey(kAccountantPin));
  co_return co_await finishEdit(revision, kept);
}

QCoro::Task<std::optional<QString>> PermissionsNotifier::setRoleFeature(QString role, QString featureKey, bool enabled) {
  const bool read = co_await readBeforeEdit(this);
  if (!read) co_return kPermissionsUnreadMessage;
  const quint64 revision = record_.beginEdit();
  QMap<QString, QStringList> rules = state().rolePermissions;
  // Adds an empty entry for a role that has none, so a role outside allRoles() can be given
  // features too.
  QStringList& list = rules[role];
  // Keeps each key once: enabling "reports" twice leaves one entry, and disabling removes every
  // copy, including repeats that came from the back end.
  if (enabled && !list.contains(featureKey)) list.append(featureKey);
  if (!enabled) list.removeAll(featureKey);
  const bool kept = PreferencesStore::instance()->setString(kRolePermissions, compactJson(rulesToJson(rules)));
  setState(state().copyWith({.rolePermissions = rules}));
  co_return co_await finishEdit(revision, kept);
}

QCoro::Task<void> PermissionsNotifier::saveToBackend() {
  const bool read = co_await readBeforeEdit(this);
  if (!read) co_return;
  // Nothing is changed locally here, hence the fixed true. The error text is dropped.
  co_await finishEdit(record_.beginEdit(), true);
}

bool PermissionsNotifier::keep(const PermissionsState& next, const PermissionsState::Changes& changes) const {
  bool kept = true;
  // The write stands to the left of "&& kept" so that an earlier failure does not skip it; the
  // result is true when all the writes succeeded.
  if (changes.activeRole) kept = PreferencesStore::instance()->setString(kActiveRole, next.activeRole) && kept;
  if (changes.rolePermissions)
    kept = PreferencesStore::instance()->setString(kRolePermissions, compactJson(rulesToJson(next.rolePermissions))) &&
           kept;
  if (changes.adminPin) {
    kept = writeSecret(kAdminPin, next.adminPin) && kept;
    SecretStore::instance()->remove(lockoutKey(kAdminPin));
  }
  if (changes.accountantPin) {
    kept = writeSecret(kAccountantPin, next.accountantPin) && kept;
    SecretStore::instance()->remove(lockoutKey(kAccountantPin));
  }
  return kept;
}

QCoro::Task<PermissionsSave> PermissionsNotifier::saveWhileWaited(PermissionsState::Changes changes) {
  // The fixed changes are wrapped as a function that ignores the state it is given. They are
  // captured by value because the coroutine runs on after this call has returned.
  return saveWhileWaited([changes](const PermissionsState&) { return changes; });
}

QCoro::Task<PermissionsSave> PermissionsNotifier::saveWhileWaited(
    std::function<PermissionsState::Changes(const PermissionsState&)> change) {
  QPointer<PermissionsNotifier> self(this);
  PermissionsSave out;
  // A loop, because one signal can wake several waiters: the first to resume sets changing_ again
  // and the others go back to waiting.
  while (changing_) {
    if (!co_await signalOrGone(&turn_, &SignalOrGoneWake::woken) || !self) co_return out;
  }
  changing_ = true;
  // Every exit from here on that still has the notifier must call this, or later callers would
  // wait for a turn that never comes.
  const auto done = [this, self] {
    if (!self) return;
    changing_ = false;
    emit turn_.woken();
  };
  // The whole record goes: read just before, it carries what other tills
  // changed since this form opened, not this till's older copy of it.
  co_await loadState();
  if (!self) co_return out;
  if (!read_ || !state().loaded) {
    out.error = kPermissionsUnreadMessage;
    done();
    co_return out;
  }
  // A body with a PIN that could not be read would clear that PIN on the back end.
  if (state().adminPinUnreadable || state().accountantPinUnreadable) {
    out.error = kPinUnreadableMessage;
    done();
    co_return out;
  }
  // Worked out from the state just read, so a change that edits a list starts from the current
  // one.
  const PermissionsState::Changes changes = change(state());
  const PermissionsState next = state().copyWith(changes);
  QPointer<SettingsRecord> record(&record_);
  // Nothing has been stored or published yet, so a refusal needs no undoing.
  const quint64 revision = record->beginEdit();
  record->sendWaited(revision, next.toJson());
  co_await record->idle();
  if (!self || !record) co_return out;
  // A refusal counts as the answer to this change just while no newer edit has moved the revision
  // on.
  if (record->revision() == revision && record->refusal()) {
    out.refused = record->refusal();
    done();
    co_return out;
  }
  // An undelivered change is still kept and published below; the caller learns through this flag
  // that it is waiting.
  out.waiting = !record->isDelivered();
  // Laid over the state as it is now: a read meanwhile may have brought more.
  const PermissionsState now = state().copyWith(changes);
  const bool kept = keep(now, changes);
  setState(now);
  if (!kept) out.error = QStringLiteral("The change could not be saved on this computer");
  else if (!out.waiting) TLOG(lcSettings) << "Permissions and Admin PIN synced successfully to database.";
  done();
  co_return out;
}

PinCheck PermissionsNotifier::verifyAdminPin(const QString& entry) {
  return verify(kAdminPin, state().adminPin, entry);
}

PinCheck PermissionsNotifier::verifyAccountantPin(const QString& entry) {
  // With no accountant PIN but an admin one, the admin PIN is asked for, and wrong entries go to
  // the admin count.
  if (accountantGuard() == AccountantGuard::AdminPassword) return verify(kAdminPin, state().adminPin, entry);
  return verify(kAccountantPin, state().accountantPin, entry);
}

// An unreadable PIN counts as set, so a secret store that does not answer cannot make the guard
// disappear.
AccountantGuard PermissionsNotifier::accountantGuard() const {
  const PermissionsState& s = state();
  if (!s.accountantPin.isEmpty() || s.accountantPinUnreadable) return AccountantGuard::AccountantPin;
  if (!s.adminPin.isEmpty() || s.adminPinUnreadable) return AccountantGuard::AdminPassword;
  return AccountantGuard::None;
}

// Goes from the lock to the PIN to the count: an entry made during a lock is neither compared nor
// counted, and a wrong one is recorded before its outcome is reported.
PinCheck PermissionsNotifier::verify(const QString& pinKey, const QString& statePin, const QString& entry) {
  const PinCheck unavailable{PinOutcome::Unavailable, 0, kPinUnreadableMessage};
  auto secrets = SecretStore::instance();
  const QString attemptsKey = lockoutKey(pinKey);
  const SecretRead attemptsRead = secrets->read(attemptsKey);
  // Without the count a restart would be a way round the lock.
  if (attemptsRead.unreadable()) return unavailable;
  Attempts a = attemptsFrom(attemptsRead);

  const qint64 now = Clock::instance().nowMs();
  // Rounds up to whole seconds: 2500 ms left give (2500 + 999) / 1000 = 3, and 1 ms gives 1, so a
  // running lock is not reported as 0.
  if (a.lockedUntilMs > now) return {PinOutcome::LockedOut, (a.lockedUntilMs - now + 999) / 1000, {}};

  // The store is asked again: a keyring that did not answer at start may now.
  const SecretRead pin = readSecret(pinKey);
  if (pin.unreadable()) return unavailable;
  // A PIN the store refused to keep is still the one set this run.
  const QString stored = pin.found() ? pin.value : statePin;
  // An empty PIN means that none is set, so any entry passes.
  if (stored.isEmpty()) return {PinOutcome::Accepted, 0, {}};
  if (constantTimeEquals(stored, entry)) {
    // Clears the lock length too, so the next series of wrong entries starts again from the
    // shortest lock. The store is left alone when there is nothing to clear.
    if (a.wrongInARow > 0 || a.lastLockSeconds > 0) secrets->remove(attemptsKey);
    return {PinOutcome::Accepted, 0, {}};
  }
  ++a.wrongInARow;
  PinCheck result{PinOutcome::Rejected, 0, {}};
  // The count is not reset by a lock, so once the free attempts are used up each further wrong
  // entry locks again, for kFirstLockSeconds, then twice and four times that, up to
  // kMaxLockSeconds.
  if (a.wrongInARow >= kFreeAttempts) {
    a.lastLockSeconds = a.lastLockSeconds == 0 ? kFirstLockSeconds : std::min(a.lastLockSeconds * 2, kMaxLockSeconds);
    a.lockedUntilMs = now + a.lastLockSeconds * 1000;
    result = {PinOutcome::LockedOut, a.lastLockSeconds, {}};
  }
  // If the entry cannot be recorded the caller hears "unavailable" and not "wrong", because
  // otherwise guesses could go on uncounted.
  if (!secrets->write(attemptsKey, attemptsText(a))) {
    TWARN(lcSettings) << "Wrong PIN entries could not be recorded; the check stays locked";
    return unavailable;
  }
  return result;
}

// Creating the notifier reads the local stores and starts the first load.
const Provider<PermissionsNotifier> permissionsProvider{
    QStringLiteral("permissionsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<PermissionsNotifier>(ref); }};

}  // namespace tallimor
