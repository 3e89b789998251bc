#pragma once

#include "core/platform/secret_store.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_record.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "core/utils/signal_or_gone.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tallimor {

class ProviderContainer;

inline const QString kOwnerRole = QStringLiteral("Owner");

// Every role pickers offer, in their order.
const QStringList& allRoles();
// The feature keys of the restricted areas, in the order the switches show them.
const QStringList& allFeatureKeys();
QString getFeatureDisplayName(const QString& featureKey);
// Every role allowed every feature: the rules of a shop that has none stored.
QMap<QString, QStringList> defaultRolePermissions();

// The device role, the two PINs and the features each role may open.
struct PermissionsState {
  QString activeRole = kOwnerRole;
  QString adminPin;        // empty: none set
  QString accountantPin;   // empty: none set
  // The stored PIN could not be read (keyring silent, damaged secret file):
  // checks against it refuse, and it is not overwritten with the empty text.
  bool adminPinUnreadable = false;
  bool accountantPinUnreadable = false;
  QMap<QString, QStringList> rolePermissions;
  // False until the rules have been read, from this computer or from the back
  // end; a state that has not been read refuses every restricted feature, also
  // for "Owner", and is never sent (its rules and PINs are placeholders).
  bool loaded = false;

  struct Changes {
    std::optional<QString> activeRole;
    std::optional<QString> adminPin;
    std::optional<QString> accountantPin;
    std::optional<QMap<QString, QStringList>> rolePermissions;
  };
  PermissionsState copyWith(const Changes& c) const;

  bool hasPermission(const QString& featureKey) const;
  // The body exchanged with the back end and queued when its upload fails.
  QJsonObject toJson() const;

  bool operator==(const PermissionsState&) const = default;
};

inline const QString kPermissionRefusedMessage = QStringLiteral("You do not have permission to access this tool.");
// Shown by every gate, and answered by every edit, while the shop's rules are
// not known: neither stored here nor answered by the back end.
inline const QString kPermissionsUnreadMessage =
    QStringLiteral("Could not read the shop's permissions, so this stays locked. Please try again in a moment.");

// The gate every restricted entry asks before it opens. On refusal it hands
// the refusal text to `showRefusal` (the caller's red snack bar, 4 seconds)
// and answers false.
bool checkPermission(ProviderContainer& ref, const QString& featureKey,
                     const std::function<void(const QString&)>& showRefusal = {});

inline const QString kPinUnreadableMessage =
    QStringLiteral("The saved PIN could not be read, so this stays locked. Please try again in a moment.");

// Unavailable: the PIN, or the record of wrong entries, could not be read;
// the gate refuses and shows `message`.
enum class PinOutcome { Accepted, Rejected, LockedOut, Unavailable };
struct PinCheck {
  PinOutcome outcome = PinOutcome::Rejected;
  qint64 retryAfterSeconds = 0;  // while locked out
  QString message;               // with Unavailable
};

// What became of a change a person waited for on its form.
struct PermissionsSave {
  // Not read yet, a PIN that could not be read, or not kept on this computer.
  std::optional<QString> error;
  // The back end's words: it refused the change for good. Nothing of it is
  // kept here or queued.
  std::optional<QString> refused;
  // Kept here and queued: it goes once the back end answers.
  bool waiting = false;
};

// What authorises an accountant's action (editing, deleting or returning a
// finished bill, restoring a deleted one, closing a day whose cash is off).
enum class AccountantGuard { None, AccountantPin, AdminPassword };

class PermissionsNotifier : public StateNotifier<PermissionsState> {
 public:
  // Where an undelivered change waits for the synchroniser (in the secret store).
  static inline const QString& kPendingKey = settingsRoute(SettingsKind::Permissions).pendingKey;
  static constexpr int kFreeAttempts = 5;
  static constexpr qint64 kFirstLockSeconds = 30;
  static constexpr qint64 kMaxLockSeconds = 15 * 60;

  explicit PermissionsNotifier(ProviderContainer& ref);

  QCoro::Task<void> loadState();
  // Starts a read when the rules are not known and none is on its way: a
  // first read that failed must not leave the till locked until something
  // else happens to read again.
  void readIfUnread();
  // Each writes its key and publishes the change, then completes after the
  // back-end attempt (a failed one queues the body). The error text when the
  // change could not be kept on this computer; nothing is sent then.
  QCoro::Task<std::optional<QString>> setActiveRole(QString role);
  QCoro::Task<std::optional<QString>> setRoleFeature(QString role, QString featureKey, bool enabled);
  QCoro::Task<std::optional<QString>> setAdminPin(QString pin);
  QCoro::Task<std::optional<QString>> setAccountantPin(QString pin);
  QCoro::Task<void> saveToBackend();
  // A change made while a person waits on its form: the back end is asked
  // first. Taken, it is kept here; refused for good, nothing of it is kept or
  // queued and the back end's words come back for the form (a PIN the back end
  // will not take never becomes the till's); not answered (no network, 5xx, a
  // sign-in needed), it is kept here and queued as any change. One such change
  // at a time, each built on the one before.
  QCoro::Task<PermissionsSave> saveWhileWaited(PermissionsState::Changes changes);
  // The same, the change made on the state as it stands when its turn comes
  // (a rule switched while another change travels keeps that one).
  QCoro::Task<PermissionsSave> saveWhileWaited(std::function<PermissionsState::Changes(const PermissionsState&)> change);

  // Compares an entry with the stored PIN in constant time (exact texts; the
  // caller trims where its dialog does). Only a PIN known to be unset accepts
  // without one; a PIN that cannot be read refuses. After kFreeAttempts wrong
  // entries in a row the check refuses without comparing for a while that
  // doubles with each further wrong entry. The count and the lock are kept in
  // the secret store, so a restart neither clears nor shortens them.
  PinCheck verifyAdminPin(const QString& entry);
  // Checked against accountantGuard(): the admin password stands in until an
  // accountant PIN is set, with the admin password's own count of wrong entries.
  PinCheck verifyAccountantPin(const QString& entry);
  // The accountant PIN once one is set; until then the admin password, so a
  // shop that set only that one does not leave its bills open to anyone.
  AccountantGuard accountantGuard() const;

  // Secrets at rest: the protected store; a plain value an earlier version
  // left in the preferences is moved there on first read.
  static SecretRead readSecret(const QString& key);
  static bool writeSecret(const QString& key, const QString& value);

  SettingsRecord& record() const { return record_; }

 private:
  PinCheck verify(const QString& pinKey, const QString& statePin, const QString& entry);
  // Not loaded when no rules are stored, unless `confirmedNone`: the back end
  // answered and holds none, so every role may open everything.
  PermissionsState readStored(bool confirmedNone = false) const;
  void writeStored(const PermissionsState& s) const;
  QCoro::Task<std::optional<QString>> finishEdit(quint64 revision, bool keptLocally);
  QCoro::Task<void> loadOnce();

  // Keeps what `changes` sets; false when any of it could not be written.
  bool keep(const PermissionsState& next, const PermissionsState::Changes& changes) const;

  ProviderContainer& ref_;
  SettingsRecord& record_;
  // A waited change is on its way; the next waits for its turn.
  bool changing_ = false;
  SignalOrGoneWake turn_;
  // A load has read the rules (stored here or answered by the back end):
  // until then an edit, which sends the whole record, reads them first.
  bool read_ = false;
  int readsUnderWay_ = 0;

  friend QCoro::Task<bool> readBeforeEdit(PermissionsNotifier* notifier);
};

extern const Provider<PermissionsNotifier> permissionsProvider;

// Constant-time comparison of two texts (time depends on the lengths only).
bool constantTimeEquals(const QString& a, const QString& b);

}  // namespace tallimor
