#include "features/reports/providers/reports_provider.h"
#include "features/staff/providers/staff_provider.h"
#include "features/auth/data/logout.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/providers/hold_order_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tallimor {
namespace {

const QString kPendingOrders = QStringLiteral("pending_orders");
const QString kPendingPrefix = QStringLiteral("pending_");
const QString kDemoMode = QStringLiteral("is_demo_mode");
const QStringList kSecrets = {QStringLiteral("admin_pin"), QStringLiteral("accountant_pin"),
                              QStringLiteral("pending_permissions")};

// A queue's elements as stored (a list, or a list kept as JSON text); a value
// that is not a list counts as one thing not delivered.
int queuedItems(const QJsonValue& v) {
  if (v.isArray()) return int(v.toArray().size());
  if (v.isString()) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return 0;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isArray() ? int(doc.array().size()) : 1;
  }
  return v.isNull() || v.isUndefined() ? 0 : 1;
}

QJsonArray queuedOrders(const QJsonValue& v) {
  if (v.isArray()) return v.toArray();
  return QJsonDocument::fromJson(v.toString().toUtf8()).array();
}

bool isPlainValue(const QJsonValue& v) { return v.isString() || v.isBool() || v.isDouble(); }

}  // namespace

QStringList UnsentCounts::lines() const {
  QStringList out;
  if (bills > 0) out << QStringLiteral("Unsent bills: %1").arg(bills);
  if (heldBills > 0) out << QStringLiteral("Held bills: %1").arg(heldBills);
  if (owedHoldCalls > 0) out << QStringLiteral("Held-bill changes not sent: %1").arg(owedHoldCalls);
  if (otherQueued > 0) out << QStringLiteral("Other changes not sent: %1").arg(otherQueued);
  if (permissions) out << QStringLiteral("Permission changes not sent: 1");
  return out;
}

namespace logout {

bool keepsKey(const QString& key) {
  return key == QLatin1String("app_language") || key.startsWith(QLatin1String("device_")) ||
         key.startsWith(QLatin1String("web_")) || key.startsWith(QLatin1String("saved_printer_"));
}

UnsentCounts countUnsent(ProviderContainer& ref) {
  UnsentCounts counts;
  const auto prefs = PreferencesStore::instance();
  QSet<QString> billKeys;
  int unkeyed = 0;
  for (const QJsonValue& v : queuedOrders(prefs->value(kPendingOrders))) {
    const QString key = OfflineVaultService::queueKey(v.toObject());
    if (key.isEmpty()) ++unkeyed;
    else billKeys.insert(key);
  }
  for (const QJsonObject& order : OfflineVaultService::getAllVaultOrders()) {
    const QString key = OfflineVaultService::queueKey(order);
    if (key.isEmpty()) ++unkeyed;
    else billKeys.insert(key);
  }
  counts.bills = int(billKeys.size()) + unkeyed;
  if (queuedItems(prefs->value(kPendingOrders)) > 0 && counts.bills == 0) counts.bills = 1;  // unreadable queue

  for (const QString& key : prefs->keys()) {
    if (!key.startsWith(kPendingPrefix) || key == kPendingOrders) continue;
    counts.otherQueued += queuedItems(prefs->value(key));
  }
  const SecretRead permissions = SecretStore::instance()->read(QStringLiteral("pending_permissions"));
  // A store that cannot tell might hold one: warn rather than drop it unseen.
  counts.permissions = (permissions.found() && !permissions.value.trimmed().isEmpty()) || permissions.unreadable();

  auto& held = ref.read(holdOrderProvider);
  counts.heldBills = int(held.state().size());
  counts.owedHoldCalls = held.owedCount();
  return counts;
}

std::optional<QString> setAsideUnsent(ProviderContainer& ref) {
  const QString root = AppPaths::applicationSupportDir();
  const QString dir = QDir(root).filePath(QStringLiteral("vault_logged_out/") + QString::number(Clock::instance().nowMs()));
  auto failed = [&](const QString& why) -> std::optional<QString> {
    TWARN(lcStorage) << "Logout: could not keep the unsent data aside (" << why << "); not logged out";
    return why;
  };
  if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) return failed(QStringLiteral("cannot create ") + dir);

  // The queues in the preferences go as a copy: the preferences are cleared next.
  const auto prefs = PreferencesStore::instance();
  QJsonObject queues;
  for (const QString& key : prefs->keys())
    if (key.startsWith(kPendingPrefix)) queues.insert(key, prefs->value(key));
  const SecretRead permissions = SecretStore::instance()->read(QStringLiteral("pending_permissions"));
  if (permissions.found()) queues.insert(QStringLiteral("pending_permissions"), permissions.value);
  QString error;
  if (!queues.isEmpty() &&
      !atomicWriteFile(QDir(dir).filePath(QStringLiteral("queues.json")), QJsonDocument(queues).toJson(), &error))
    return failed(error);

  // The held bills' notifier goes first, so it cannot write the file again.
  ref.invalidate(holdOrderProvider);
  const QString held = HoldOrderNotifier::filePath();
  if (QFile::exists(held) && !QFile::rename(held, QDir(dir).filePath(QFileInfo(held).fileName())))
    return failed(QStringLiteral("cannot move ") + held);

  if (const auto vault = OfflineVaultService::getVaultDirectory()) {
    const QDir from(*vault);
    for (const QString& name : from.entryList(QDir::Files)) {
      if (!QFile::rename(from.filePath(name), QDir(dir).filePath(name)))
        return failed(QStringLiteral("cannot move ") + from.filePath(name));
    }
  }
  TLOG(lcStorage) << "Logout: unsent data kept in " << dir;
  return std::nullopt;
}

std::optional<QString> performLogout(ProviderContainer& ref) {
  const auto prefs = PreferencesStore::instance();
  QStringList removals;
  for (const QString& key : prefs->keys())
    if (key != kDemoMode && (!keepsKey(key) || !isPlainValue(prefs->value(key)))) removals << key;
  QJsonObject values;
  values.insert(kDemoMode, false);
  if (!prefs->setMany(values, removals)) {
    TWARN(lcStorage) << "Logout: the preferences could not be written: " << prefs->lastError();
    return prefs->lastError();
  }
  const auto secrets = SecretStore::instance();
  for (const QString& key : kSecrets)
    if (!secrets->remove(key)) TWARN(lcStorage) << "Logout: could not remove the secret " << key;

  // The receipt keeps its look, under a neutral name, on this till only.
  const ReceiptSettingsModel receipt = ref.read(receiptSettingsProvider).state();

  auto dropHolders = [&ref] {
    ref.invalidate(ordersProvider);
    ref.invalidate(categoriesProvider);
    ref.invalidate(productsProvider);
    ref.invalidate(permissionsProvider);
    ref.invalidate(shopProfileProvider);
    ref.invalidate(holdOrderProvider);
    ref.invalidate(staffProvider);
    ref.invalidate(reportsEngineProvider);
  };
  // A holder going away may write its cache once more; the lists are emptied
  // after that, and holders rebuilt in between from the old lists go again.
  dropHolders();
  AppCacheService::saveOrders(QJsonArray());
  AppCacheService::saveProducts(QJsonArray());
  AppCacheService::saveCategories(QJsonArray());
  dropHolders();

  ref.read(receiptSettingsProvider).saveSettings(receipt.copyWith(QStringLiteral("No Shop Selected")), false);
  return std::nullopt;
}

}  // namespace logout
}  // namespace tallimor
