#pragma once

#include "core/providers/settings_fields.h"
#include "core/platform/secret_store.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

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
  // False until the stored rules have been read; a state that has not been
  // read refuses every restricted feature, also for "Owner".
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

// The gate every restricted entry asks before it opens. On refusal it hands
// the refusal text to `showRefusal` (the caller's red snack bar, 4 seconds)
// and answers false.
bool checkPermission(ProviderContainer& ref, const QString& featureKey,
                     const std::function<void(const QString&)>& showRefusal = {});

enum class PinOutcome { Accepted, Rejected, LockedOut };
struct PinCheck {
  PinOutcome outcome = PinOutcome::Rejected;
  qint64 retryAfterSeconds = 0;  // while locked out
};

class PermissionsNotifier : public StateNotifier<PermissionsState> {
 public:
  static inline const QString kPendingKey = QStringLiteral("pending_permissions");
  static constexpr int kFreeAttempts = 5;
  static constexpr qint64 kFirstLockSeconds = 30;
  static constexpr qint64 kMaxLockSeconds = 15 * 60;

  explicit PermissionsNotifier(ProviderContainer& ref);

  QCoro::Task<void> _loadState();
  QCoro::Task<void> setActiveRole(QString role);
  QCoro::Task<void> setRoleFeature(QString role, QString featureKey, bool enabled);
  QCoro::Task<void> setAdminPin(QString pin);
  QCoro::Task<void> setAccountantPin(QString pin);
  QCoro::Task<void> _saveToBackend();

  // Compares an entry with the stored PIN in constant time (exact texts; the
  // caller trims where its dialog does). No PIN set accepts. After
  // kFreeAttempts wrong entries in a row the check refuses without comparing
  // for a while that doubles with each further wrong entry.
  PinCheck verifyAdminPin(const QString& entry) {
    return verify(admin_, state().adminPin, state().adminPinUnreadable, entry);
  }
  PinCheck verifyAccountantPin(const QString& entry) {
    return verify(accountant_, state().accountantPin, state().accountantPinUnreadable, entry);
  }

  // Secrets at rest: the protected store; a plain value an earlier version
  // left in the preferences is moved there on first read.
  static SecretRead readSecret(const QString& key);
  static void writeSecret(const QString& key, const QString& value);
  // Drops the queued body once delivered, unless a newer one replaced it meanwhile.
  static void removeQueuedIfUnchanged(const QString& sent);

 private:
  struct Attempts {
    int wrongInARow = 0;
    qint64 lockedUntilMs = 0;
    qint64 lastLockSeconds = 0;
  };
  PinCheck verify(Attempts& a, const QString& stored, bool unreadable, const QString& entry);
  PermissionsState readStored() const;
  void writeStored(const PermissionsState& s) const;

  ProviderContainer& ref_;
  UnsentEdits unsent_;
  Attempts admin_;
  Attempts accountant_;
};

extern const Provider<PermissionsNotifier> permissionsProvider;

// Constant-time comparison of two texts (time depends on the lengths only).
bool constantTimeEquals(const QString& a, const QString& b);

}  // namespace tallimor
