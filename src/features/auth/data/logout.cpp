#include "features/auth/data/logout.h"
#include "features/reports/providers/reports_provider.h"
#include "features/staff/providers/staff_provider.h"

#include "core/database/database_helper.h"
#include "core/network/shop_token.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/settings/providers/kept_print_jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace tallimor {
namespace {

const QString kPendingOrders = QStringLiteral("pending_orders");
const QString kPendingPrefix = QStringLiteral("pending_");
const QString kDemoMode = QStringLiteral("is_demo_mode");
// The shop's secrets; the language model's key is the device's and stays.
const QStringList kSecrets = {QStringLiteral("admin_pin"),         QStringLiteral("accountant_pin"),
                              QStringLiteral("pending_permissions"), QStringLiteral("admin_pin_lockout"),
                              QStringLiteral("accountant_pin_lockout"), QStringLiteral("print_relay_key")};

// A queue's entries as stored: a list, or a list kept as JSON text; none for
// a value that is neither (it is kept whole).
std::optional<QJsonArray> queueEntries(const QJsonValue& v) {
  if (v.isArray()) return v.toArray();
  if (v.isString()) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return QJsonArray();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray()) return doc.array();
  }
  if (v.isNull() || v.isUndefined()) return QJsonArray();
  return std::nullopt;
}

// A value that is not a list counts as one thing not delivered.
int queuedItems(const QJsonValue& v) {
  const auto entries = queueEntries(v);
  return entries ? int(entries->size()) : 1;
}

QJsonArray queuedOrders(const QJsonValue& v) {
  if (v.isArray()) return v.toArray();
  return QJsonDocument::fromJson(v.toString().toUtf8()).array();
}

bool isPlainValue(const QJsonValue& v) { return v.isString() || v.isBool() || v.isDouble(); }

// Marks of changes made here that the back end has not taken: each goes aside
// with the shop, and with it the table or keys its change lives in.
const QString kRawMaterialsMark = QStringLiteral("raw_materials_unsent");
// Which rows and fields of the raw materials this till changed.
const QString kRawMaterialsChanges = QStringLiteral("raw_materials_changes");
const QString kModifiersMark = QStringLiteral("modifiers_unpushed_changes");
const QString kTablesMark = QStringLiteral("table_management_unsynced");
const QString kTablesPrefix = QStringLiteral("table_management_");
// What the wallet knows of this till's wallet bills: without it a bill
// restored after the shop comes back would be charged as if never lowered.
// The refills taken here: without them the shop's day, signed in again, reads
// their cash in the drawer as extra.
const QStringList kLedgerKeys = {QStringLiteral("wallet_bill_charges"), QStringLiteral("wallet_moves_claimed"),
                                 QStringLiteral("wallet_refills_taken")};

// Whether a preference holds the shop's work the back end lacks.
bool isShopWork(const QString& key) {
  if (key.startsWith(kPendingPrefix) || kLedgerKeys.contains(key) || key == kRawMaterialsMark ||
      key == kRawMaterialsChanges || key == kModifiersMark)
    return true;
  // The dining layout lives in its keys: unsent, they all go aside.
  return key.startsWith(kTablesPrefix) && PreferencesStore::instance()->contains(kTablesMark);
}

const QString kSetAsideRoot = QStringLiteral("vault_logged_out");
const QString kToken = QStringLiteral("shop_token");

// The shop's tables the logout empties; what is not here and not kept below
// is emptied too.
QStringList clearedTables() {
  return {QStringLiteral("products"),       QStringLiteral("orders"),          QStringLiteral("staff"),
          QStringLiteral("receipt_settings"), QStringLiteral("business_settings"), QStringLiteral("general_settings"),
          QStringLiteral("customers"),      QStringLiteral("attendance"),      QStringLiteral("salary_slips"),
          QStringLiteral("payroll_adjustments"), QStringLiteral("ingredients"), QStringLiteral("modifiers_master"),
          QStringLiteral("tags_master"),    QStringLiteral("raw_materials"),   QStringLiteral("wallets"),
          QStringLiteral("wallet_transactions"), QStringLiteral("bill_history"),
          QStringLiteral("bill_pickup_days")};
}

// Offers are made on this till and never sent: a shop's own work.
QStringList setAsideTables() { return {QStringLiteral("offers")}; }

// Country rules of payroll describe countries, not a shop.
QStringList deviceTables() { return {QStringLiteral("payroll_country_rules")}; }

std::function<void(const QString&)>& stepHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void step(const QString& name) {
  if (stepHook()) stepHook()(name);
}

// Queues of a set-aside folder, and the name they take while being laid back:
// a taken file is never laid back again, whether or not the write that took
// it finished.
const QString kQueuesFile = QStringLiteral("queues.json");
const QString kTakenQueuesFile = QStringLiteral("queues.taken.json");

// A fresh folder of the set-aside place for this leaving.
const QString kOwnerFile = QStringLiteral("shop.json");
// Each folder names the logout that made it, and says whether that logout
// finished. One stopped or cut short leaves the shop signed in with its work
// in place, so what its folders hold is moved back, never queued again.
const QString kAttemptField = QStringLiteral("attempt");
const QString kFinishedField = QStringLiteral("finished");

QString& currentAttempt() {
  static QString attempt;
  return attempt;
}

QString attemptId() {
  if (currentAttempt().isEmpty())
    currentAttempt() = QString::number(Clock::instance().nowMs()) + QLatin1Char('-') +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  return currentAttempt();
}

QJsonObject ownerOf(const QDir& dir) {
  QFile owner(dir.filePath(kOwnerFile));
  if (!owner.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(owner.readAll()).object();
}

// Folders from before they named their logout count as finished.
bool finishedFolder(const QJsonObject& owner) {
  return !owner.contains(kAttemptField) || owner.value(kFinishedField).toBool(false);
}

QDir setAsideRoot() { return QDir(QDir(AppPaths::applicationSupportDir()).filePath(kSetAsideRoot)); }

// The folders `attempt` made, oldest first.
QList<QDir> foldersOf(const QString& attempt) {
  QList<QDir> out;
  const QDir root = setAsideRoot();
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QDir dir(root.filePath(name));
    if (ownerOf(dir).value(kAttemptField).toString() == attempt) out.append(dir);
  }
  return out;
}

// The shop whose work a set-aside folder holds; empty for the demo or an
// account without a readable shop, whose work no sign-in takes back.
QString leavingShop() {
  const auto prefs = PreferencesStore::instance();
  if (prefs->getBool(kDemoMode, false)) return {};
  return shopIdFromToken(prefs->getString(kToken, QString()));
}

std::optional<QString> newSetAsideFolder(QString* error) {
  const QString root = QDir(AppPaths::applicationSupportDir()).filePath(kSetAsideRoot);
  QString dir = QDir(root).filePath(QString::number(Clock::instance().nowMs()));
  for (int n = 1; QFileInfo::exists(dir); ++n)
    dir = QDir(root).filePath(QStringLiteral("%1-%2").arg(Clock::instance().nowMs()).arg(n));
  if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
    *error = QStringLiteral("cannot create ") + dir;
    return std::nullopt;
  }
  // Named first, so that no folder holds work without saying whose it is.
  const QJsonObject owner{{"shop_id", leavingShop()}, {kAttemptField, attemptId()}, {kFinishedField, false}};
  if (!atomicWriteFile(QDir(dir).filePath(kOwnerFile), QJsonDocument(owner).toJson(), error)) return std::nullopt;
  return dir;
}

// The identity of the shop goes; the look of its receipts stays.
ReceiptSettingsModel receiptLook(ReceiptSettingsModel m) {
  m.businessName = QStringLiteral("No Shop Selected");
  m.phoneNumber.clear();
  m.chefPhoneNumber.clear();
  m.address.clear();
  m.gstin.clear();
  m.website.clear();
  m.instagramUsername.clear();
  m.facebookPage.clear();
  m.logoBase64.reset();
  m.qrCodeBase64.reset();
  return m;
}

}  // namespace

QList<FilledText> UnsentCounts::lines() const {
  QList<FilledText> out;
  const auto count = [&out](int n, const char* words) {
    if (n > 0) out << FilledText{QString::fromLatin1(words), {QString::number(n)}};
  };
  count(bills, "Unsent bills: %1");
  count(heldBills, "Held bills: %1");
  count(owedHoldCalls, "Held-bill changes not sent: %1");
  count(otherQueued, "Other changes not sent: %1");
  count(permissions ? 1 : 0, "Permission changes not sent: %1");
  return out;
}

namespace logout {
namespace {
std::optional<QString> moveFilesBack(const QDir& dir);
QCoro::Task<bool> undoFolders(QList<QDir> folders);
QList<QDir> unfinishedFolders(const QString& except);
bool markFinished(const QString& attempt, QString* error);
}  // namespace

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
  for (const QString& mark : {kRawMaterialsMark, kModifiersMark, kTablesMark})
    if (prefs->contains(mark)) ++counts.otherQueued;
  const SecretRead permissions = SecretStore::instance()->read(QStringLiteral("pending_permissions"));
  // A store that cannot tell might hold one: warn rather than drop it unseen.
  counts.permissions = (permissions.found() && !permissions.value.trimmed().isEmpty()) || permissions.unreadable();

  auto& held = ref.read(holdOrderProvider);
  counts.heldBills = int(held.state().size());
  counts.owedHoldCalls = held.owedCount();
  return counts;
}

namespace {
// Moves the unsent work aside; nothing when done, else why not.
std::optional<QString> moveUnsentAside(ProviderContainer& ref) {
  QString folderError;
  const auto made = newSetAsideFolder(&folderError);
  if (!made) return folderError;
  const QString dir = *made;

  // The queues in the preferences go as a copy: the preferences are cleared next.
  const auto prefs = PreferencesStore::instance();
  QJsonObject queues;
  for (const QString& key : prefs->keys())
    if (isShopWork(key)) queues.insert(key, prefs->value(key));
  const SecretRead permissions = SecretStore::instance()->read(QStringLiteral("pending_permissions"));
  if (permissions.found()) queues.insert(QStringLiteral("pending_permissions"), permissions.value);
  QString error;
  if (!queues.isEmpty() &&
      !atomicWriteFile(QDir(dir).filePath(kQueuesFile), QJsonDocument(queues).toJson(), &error))
    return error;
  step(QStringLiteral("move held bills"));

  // The held bills' notifier goes first, so it cannot write the file again.
  ref.invalidate(holdOrderProvider);
  const QString held = HoldOrderNotifier::filePath();
  if (QFile::exists(held) && !QFile::rename(held, QDir(dir).filePath(QFileInfo(held).fileName())))
    return QStringLiteral("cannot move ") + held;
  step(QStringLiteral("move vault"));

  if (const auto vault = OfflineVaultService::getVaultDirectory()) {
    const QDir from(*vault);
    for (const QString& name : from.entryList(QDir::Files)) {
      if (!QFile::rename(from.filePath(name), QDir(dir).filePath(name)))
        return QStringLiteral("cannot move ") + from.filePath(name);
    }
  }
  TLOG(lcStorage) << "Logout: unsent data kept in " << dir;
  return std::nullopt;
}
}  // namespace

std::optional<QString> setAsideUnsent(ProviderContainer& ref) {
  auto failed = [&](const QString& why) -> std::optional<QString> {
    TWARN(lcStorage) << "Logout: could not keep the unsent data aside (" << why << "); not logged out";
    // Still signed in: what was moved goes back to its place.
    for (const QDir& dir : foldersOf(attemptId())) {
      if (const auto error = moveFilesBack(dir)) {
        TWARN(lcStorage) << "Logout: " << *error << "; left in " << dir.path();
        continue;
      }
      QDir(dir).removeRecursively();
    }
    currentAttempt().clear();
    ref.invalidate(holdOrderProvider);
    return why;
  };
  // A step that throws stops the leaving as one that fails does.
  try {
    if (const auto why = moveUnsentAside(ref)) return failed(*why);
  } catch (const std::exception& e) {
    return failed(QString::fromUtf8(e.what()));
  }
  return std::nullopt;
}

Keep classOfKey(const QString& key, const QJsonValue& value) {
  if (isShopWork(key)) return Keep::SetAside;
  if (keepsKey(key) && isPlainValue(value)) return Keep::Device;
  return Keep::Cleared;
}

std::optional<Keep> classOfTable(const QString& table) {
  if (deviceTables().contains(table)) return Keep::Device;
  if (setAsideTables().contains(table)) return Keep::SetAside;
  if (clearedTables().contains(table)) return Keep::Cleared;
  return std::nullopt;
}

std::optional<Keep> classOfFile(const QString& relativePath) {
  const QString path = QDir::cleanPath(relativePath);
  const QString top = path.section(QLatin1Char('/'), 0, 0);
  const QString name = path.section(QLatin1Char('/'), 1);
  // The stores of keys, secrets and tables: each entry has its own class.
  if (path == AppPaths::preferencesFileName() || path == QLatin1String("secrets.json") ||
      path.startsWith(QLatin1String("dolvane.db")))
    return Keep::Device;
  // Clean copies that restore a damaged store: made anew by the logout.
  if (path.endsWith(QLatin1String(".bak.json")) && !path.contains(QLatin1Char('/'))) return Keep::Cleared;
  // Damaged stores kept for a person to look at; nothing reads them.
  if (path.contains(QLatin1String(".corrupt_")) && !path.contains(QLatin1Char('/'))) return Keep::SetAside;
  if (top == QLatin1String("updates")) return Keep::Device;
  if (top == kSetAsideRoot || top == QLatin1String("vault") || top == QLatin1String("print_jobs")) return Keep::SetAside;
  if (top == QLatin1String("cache")) {
    if (name.isEmpty()) return Keep::Device;  // the folder itself
    if (name == QFileInfo(HoldOrderNotifier::filePath()).fileName()) return Keep::SetAside;
    if (name.startsWith(QLatin1String("cache_")) || name.startsWith(QLatin1String("rs_"))) return Keep::Cleared;
  }
  return std::nullopt;
}

const QSet<QString>& deviceHolders() {
  // The client, the language, the connection watch, the printers of this
  // computer and its scale, and the workers that only carry what the
  // preferences and files hold.
  static const QSet<QString> names{
      QStringLiteral("apiClientProvider"),        QStringLiteral("hostResolverProvider"),
      QStringLiteral("languageProvider"),         QStringLiteral("connectionStatusProvider"),
      QStringLiteral("printerTransportProvider"), QStringLiteral("devicePrintSettingsProvider"),
      QStringLiteral("printerProvider"),          QStringLiteral("weighingScaleProvider"),
      QStringLiteral("syncServiceProvider"),      QStringLiteral("printQueueWorkerProvider"),
      QStringLiteral("settingsSyncProvider"),
  };
  return names;
}

void dropShopHolders(ProviderContainer& ref) {
  // A holder going away may write its cache once more, and watchers rebuild
  // holders from what the old ones held: the second pass drops those.
  ref.invalidateAllExcept(deviceHolders());
  ref.invalidateAllExcept(deviceHolders());
  // Amounts read the symbol directly: the next shop's screens would show the
  // old shop's currency until its settings load.
  activeCurrencySymbol = GeneralSettingsModel::defaultSettings().currency;
}

namespace {

// Without a holder the look comes from the preferences: a holder built now
// would ask the back end.
ReceiptSettingsModel currentLook(ProviderContainer& ref) {
  if (ref.exists(receiptSettingsProvider)) return receiptLook(ref.read(receiptSettingsProvider).state());
  return receiptLook(fieldsFromPrefs(*PreferencesStore::instance(), ReceiptSettingsNotifier::kPrefix,
                                     ReceiptSettingsModel::fields(), ReceiptSettingsModel::defaultSettings()));
}

QJsonArray rowsAsJson(const QList<QVariantMap>& rows) {
  QJsonArray out;
  for (const QVariantMap& row : rows) out.append(QJsonObject::fromVariantMap(row));
  return out;
}

// Moves what awaits a person and is still on this till into a set-aside
// folder: held bills, bills of the vault, kept print jobs, offers' rows.
QCoro::Task<std::optional<QString>> setAsideRemaining(ProviderContainer& ref) {
  QStringList files;
  const QString held = HoldOrderNotifier::filePath();
  if (QFile::exists(held)) files << held;
  if (const auto vault = OfflineVaultService::getVaultDirectory()) {
    const QDir from(*vault);
    for (const QString& name : from.entryList(QDir::Files)) files << from.filePath(name);
  }
  const QDir jobs(KeptPrintJobs::folder());
  QStringList jobFiles;
  for (const QString& name : jobs.entryList(QDir::Files)) jobFiles << jobs.filePath(name);
  QJsonObject tables;
  auto& db = DatabaseHelper::instance();
  const QStringList present = co_await db.tableNames();
  QStringList kept = setAsideTables();
  const auto prefs = PreferencesStore::instance();
  if (prefs->contains(kRawMaterialsMark)) kept << QStringLiteral("raw_materials");
  if (prefs->contains(kModifiersMark)) kept << QStringLiteral("modifiers_master");
  for (const QString& table : kept) {
    if (!present.contains(table)) continue;
    const QList<QVariantMap> rows = co_await db.allRows(table);
    if (!rows.isEmpty()) tables.insert(table, rowsAsJson(rows));
  }
  if (files.isEmpty() && jobFiles.isEmpty() && tables.isEmpty()) co_return std::nullopt;

  QString error;
  const auto made = newSetAsideFolder(&error);
  if (!made) co_return error;
  const QDir dir(*made);
  ref.invalidate(holdOrderProvider);  // it would write the held bills again
  if (!tables.isEmpty() &&
      !atomicWriteFile(dir.filePath(QStringLiteral("tables.json")), QJsonDocument(tables).toJson(), &error))
    co_return error;
  for (const QString& f : files)
    if (!QFile::rename(f, dir.filePath(QFileInfo(f).fileName()))) co_return QStringLiteral("cannot move ") + f;
  if (!jobFiles.isEmpty() && !QDir().mkpath(dir.filePath(QStringLiteral("print_jobs"))))
    co_return QStringLiteral("cannot create ") + dir.filePath(QStringLiteral("print_jobs"));
  for (const QString& f : jobFiles)
    if (!QFile::rename(f, dir.filePath(QStringLiteral("print_jobs/") + QFileInfo(f).fileName())))
      co_return QStringLiteral("cannot move ") + f;
  TLOG(lcStorage) << "Logout: work awaiting a person kept in " << *made;
  co_return std::nullopt;
}

// Empties every table that is not the device's (the set-aside ones were
// copied first).
QCoro::Task<void> emptyShopTables() {
  // A write of the old shop's bills still waiting on its worker would land
  // after the clear.
  co_await BillHistory::instance().dropWrites();
  auto& db = DatabaseHelper::instance();
  QStringList doomed;
  for (const QString& table : co_await db.tableNames()) {
    const auto kind = classOfTable(table);
    if (!kind || *kind != Keep::Device) doomed << table;
  }
  co_await db.emptyTables(doomed);
}

// Removes the shop's cache and image files.
std::optional<QString> removeShopFiles() {
  // A products write still queued would put its file back once it is gone.
  AppCacheService::waitForProductWrites();
  const QDir support(AppPaths::applicationSupportDir());
  const QDir cache(support.filePath(QStringLiteral("cache")));
  for (const QString& name : cache.entryList(QDir::Files)) {
    const auto kind = classOfFile(QStringLiteral("cache/") + name);
    if (kind && *kind != Keep::Cleared) continue;
    if (!QFile::remove(cache.filePath(name))) return QStringLiteral("cannot remove ") + cache.filePath(name);
  }
  return std::nullopt;
}

// An entry as compact JSON: the same entry gives the same text.
QByteArray entryText(const QJsonValue& v) { return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact); }

// The entries the leaving shop's set-aside folders hold already, by queue.
QHash<QString, QSet<QByteArray>> queuesSetAside() {
  QHash<QString, QSet<QByteArray>> out;
  const QDir root(QDir(AppPaths::applicationSupportDir()).filePath(kSetAsideRoot));
  const QString shop = leavingShop();
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir dir(root.filePath(name));
    QFile owner(dir.filePath(kOwnerFile));
    if (!owner.open(QIODevice::ReadOnly)) continue;
    if (QJsonDocument::fromJson(owner.readAll()).object().value(QStringLiteral("shop_id")).toString() != shop) continue;
    QFile file(dir.filePath(kQueuesFile));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QJsonObject queues = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = queues.begin(); it != queues.end(); ++it) {
      QSet<QByteArray>& kept = out[it.key()];
      const auto entries = queueEntries(it.value());
      if (!entries) {
        kept.insert(entryText(it.value()));
        continue;
      }
      for (const QJsonValue& v : *entries) kept.insert(entryText(v));
    }
  }
  return out;
}

// Whatever the offline queues hold that is not set aside yet: a change
// answered while the logout ran queues itself after the warning counted the
// unsent work, and the write that follows would drop it. Such entries go to
// a folder of their own. Nothing when done, else why not.
std::optional<QString> setAsideLateQueues() {
  const auto prefs = PreferencesStore::instance();
  std::optional<QHash<QString, QSet<QByteArray>>> aside;
  QJsonObject late;
  for (const QString& key : prefs->keys()) {
    if (!isShopWork(key)) continue;
    const QJsonValue value = prefs->value(key);
    const auto entries = queueEntries(value);
    if (entries && entries->isEmpty()) continue;
    if (!aside) aside = queuesSetAside();
    const QSet<QByteArray> kept = aside->value(key);
    if (!entries) {
      if (!kept.contains(entryText(value))) late.insert(key, value);
      continue;
    }
    QJsonArray fresh;
    for (const QJsonValue& v : *entries)
      if (!kept.contains(entryText(v))) fresh.append(v);
    if (!fresh.isEmpty()) late.insert(key, QString::fromUtf8(QJsonDocument(fresh).toJson(QJsonDocument::Compact)));
  }
  if (late.isEmpty()) return std::nullopt;
  QString error;
  const auto dir = newSetAsideFolder(&error);
  if (!dir) return error;
  if (!atomicWriteFile(QDir(*dir).filePath(kQueuesFile), QJsonDocument(late).toJson(), &error)) return error;
  TLOG(lcStorage) << "Logout: changes queued while it ran kept in " << *dir;
  return std::nullopt;
}

// The start-up keeps a clean copy of the preferences and of the secrets file
// to restore a damaged one from: a copy from before the logout would bring
// the shop's token and PINs back. It becomes the file as it is now.
std::optional<QString> refreshShadowCopies() {
  for (const QString& path : {AppPaths::preferencesFilePath(), AppPaths::secretsFilePath()}) {
    const QFileInfo file(path);
    const QString shadow = file.dir().filePath(file.completeBaseName() + QStringLiteral(".bak.json"));
    if (!QFileInfo::exists(shadow)) continue;
    if (QFileInfo::exists(path) && atomicCopyFile(path, shadow)) continue;
    if (!QFile::remove(shadow)) return QStringLiteral("cannot replace ") + shadow;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> performLogout(ProviderContainer& ref) {
  // The synchroniser stops first: a pass running on would deliver work the
  // logout is setting aside, or send for a shop that has left.
  const bool wasSyncing = ref.exists(syncServiceProvider) && ref.read(syncServiceProvider).isRunning();
  if (ref.exists(syncServiceProvider)) ref.read(syncServiceProvider).stopBackgroundSync();
  const QString attempt = attemptId();
  // Until the preferences drop the shop, a stop leaves the till as it was:
  // what was moved aside goes back, the PINs removed are written again.
  QHash<QString, QString> removedSecrets;
  std::optional<QString> failure;
  const auto fail = [&failure](const QString& step, const QString& why) { failure = step + QStringLiteral(": ") + why; };
  // The receipt's look is taken while the holder still has it.
  const ReceiptSettingsModel look = currentLook(ref);

  try {
    // An earlier logout of this shop cut short moved work aside that is
    // still this shop's: it comes back first, to be set aside whole below.
    co_await undoFolders(unfinishedFolders(attempt));
    step(QStringLiteral("set aside remaining"));
    if (const auto error = co_await setAsideRemaining(ref))
      fail(QStringLiteral("The held bills and kept work could not be set aside"), *error);
    if (!failure) {
      // Before anything that cannot be put back: a store that refuses to let
      // a PIN go stops the logout with the shop's records still here.
      step(QStringLiteral("remove secrets"));
      const auto secrets = SecretStore::instance();
      for (const QString& key : kSecrets) {
        const SecretRead held = secrets->read(key);
        if (!secrets->remove(key)) {
          fail(QStringLiteral("The PINs could not be removed"), key);
          break;
        }
        if (held.found()) removedSecrets.insert(key, held.value);
      }
    }
    if (!failure) {
      step(QStringLiteral("drop holders"));
      dropShopHolders(ref);
      step(QStringLiteral("empty tables"));
      co_await emptyShopTables();
    }
    if (!failure) {
      step(QStringLiteral("remove files"));
      const auto filesError = removeShopFiles();
      if (filesError) fail(QStringLiteral("The shop's files could not be removed"), *filesError);
    }
    if (!failure) {
      step(QStringLiteral("write preferences"));
      // From here to the write nothing waits, so no answer can queue a change
      // between the two: what was queued while the logout ran goes aside.
      QString error;
      if (const auto late = setAsideLateQueues())
        fail(QStringLiteral("The unsent changes could not be set aside"), *late);
      else if (!markFinished(attempt, &error))
        fail(QStringLiteral("The unsent changes could not be set aside"), error);
    }
    if (!failure) {
      const auto prefs = PreferencesStore::instance();
      QStringList removals;
      for (const QString& key : prefs->keys())
        if (key != kDemoMode && classOfKey(key, prefs->value(key)) != Keep::Device) removals << key;
      QJsonObject values = fieldsToPreferences(look, ReceiptSettingsNotifier::kPrefix, ReceiptSettingsModel::fields());
      for (const QString& key : values.keys()) removals.removeAll(key);
      values.insert(kDemoMode, false);
      if (!prefs->setMany(values, removals)) fail(QStringLiteral("The preferences could not be written"), prefs->lastError());
    }
  } catch (const std::exception& e) {
    // Whatever step threw, the shop has not left yet: a stop like any other.
    fail(QStringLiteral("The shop's records could not be removed"), QString::fromUtf8(e.what()));
  }
  if (failure) {
    TWARN(lcStorage) << "Logout stopped: " << *failure;
    co_await undoFolders(foldersOf(attempt));
    const auto secrets = SecretStore::instance();
    for (auto it = removedSecrets.begin(); it != removedSecrets.end(); ++it)
      if (!secrets->write(it.key(), it.value())) TWARN(lcStorage) << "Logout: could not write back " << it.key();
    currentAttempt().clear();
    // The shop stays: its merges are kept by day again.
    BillHistory::instance().reopen();
    // The held bills came back: their holder reads them again.
    ref.invalidate(holdOrderProvider);
    // The shop is still signed in: its work goes on being delivered.
    if (wasSyncing) ref.read(syncServiceProvider).startBackgroundSync();
    co_return failure;
  }
  // Only now that the shop is gone: a stop before this keeps it signed in,
  // and it must still know which of its bills the back end renumbered.
  AppCacheService::forgetCopies();
  OrderUploads::instance().forgetShop();
  OrderDelivery::instance().forgetShop();
  currentAttempt().clear();
  // The shop is gone from the preferences: a fetch it began answers nothing
  // now, and the next shop's merges are kept.
  BillHistory::instance().reopen();
  step(QStringLiteral("refresh copies"));
  if (const auto error = refreshShadowCopies()) {
    TWARN(lcStorage) << "Logout: " << *error;
    co_return QStringLiteral("The copies of the preferences could not be replaced: ") + *error;
  }

  // Holders rebuilt meanwhile read the shop's stores before they were empty.
  step(QStringLiteral("drop holders again"));
  dropShopHolders(ref);
  TLOG(lcStorage) << "Logged out";
  co_return std::nullopt;
}

namespace {

// Whether each entry of the queues file at `path` is in the preferences'
// queue of the same name.
bool allStillQueued(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonObject queues = QJsonDocument::fromJson(file.readAll()).object();
  const auto prefs = PreferencesStore::instance();
  for (auto it = queues.begin(); it != queues.end(); ++it) {
    if (it.key() == QStringLiteral("pending_permissions")) continue;  // written only when absent
    const QJsonValue now = prefs->value(it.key());
    if (now == it.value()) continue;
    const auto current = queueEntries(now);
    const auto back = queueEntries(it.value());
    if (!current || !back) return false;
    for (const QJsonValue& v : *back)
      if (!current->contains(v)) return false;
  }
  return true;
}

// The offline queues of a set-aside folder, laid back into the preferences:
// a queue the new session already started keeps its own entries after the
// older ones. Nothing when done, else why not.
//
// The file is renamed to its taken name before the preferences are written
// and removed after: a till stopped in between finds a taken file, and never
// lays it back a second time. When its entries are all queued it is removed;
// otherwise it stays for a person to look at.
std::optional<QString> takeBackQueues(const QDir& dir) {
  const QString taken = dir.filePath(kTakenQueuesFile);
  if (QFileInfo::exists(taken)) {
    // Every entry still queued: the write went through, only the removal
    // did not. Anything else cannot be told from entries delivered since.
    if (!allStillQueued(taken)) return QStringLiteral("%1 was being laid back when the till stopped").arg(taken);
    if (!QFile::remove(taken)) return QStringLiteral("cannot remove ") + taken;
    return std::nullopt;
  }
  const QString ready = dir.filePath(kQueuesFile);
  if (!QFileInfo::exists(ready)) return std::nullopt;
  QFile file(ready);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read ") + ready;
  const QJsonObject queues = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  const auto prefs = PreferencesStore::instance();
  QJsonObject values;
  for (auto it = queues.begin(); it != queues.end(); ++it) {
    if (it.key() == QStringLiteral("pending_permissions")) {
      // Written only when absent: a second run does not write it twice.
      const auto secrets = SecretStore::instance();
      if (!secrets->read(it.key()).found() && !secrets->write(it.key(), it.value().toString()))
        return QStringLiteral("cannot write ") + it.key();
      continue;
    }
    const QJsonValue now = prefs->value(it.key());
    const auto current = queueEntries(now);
    const auto back = queueEntries(it.value());
    if (now.isUndefined() || now.isNull()) {
      values.insert(it.key(), it.value());
    } else if (now == it.value()) {
      continue;
    } else if (current && back) {
      // A logout cut short and run again copies the same queue aside twice:
      // an entry already queued is not queued again. Lists kept as text stay text.
      QJsonArray both;
      for (const QJsonValue& v : *back)
        if (!current->contains(v)) both.append(v);
      for (const QJsonValue& v : *current) both.append(v);
      values.insert(it.key(), now.isString() ? QJsonValue(QString::fromUtf8(QJsonDocument(both).toJson(QJsonDocument::Compact)))
                                             : QJsonValue(both));
    } else {
      return QStringLiteral("the queue %1 already holds other work").arg(it.key());
    }
  }
  step(QStringLiteral("take queues"));
  if (!QFile::rename(ready, taken)) return QStringLiteral("cannot move ") + ready;
  step(QStringLiteral("lay queues back"));
  if (!values.isEmpty() && !prefs->setMany(values)) {
    // Nothing was laid back: the file is ready to be taken again.
    if (!QFile::rename(taken, ready)) TWARN(lcStorage) << "Sign-in: cannot move " << taken << " back";
    return prefs->lastError();
  }
  step(QStringLiteral("remove taken queues"));
  if (!QFile::remove(taken)) return QStringLiteral("cannot remove ") + taken;
  return std::nullopt;
}

// Moves `from` to `to` unless a file is there already (kept aside then).
std::optional<QString> moveBack(const QString& from, const QString& to) {
  if (QFileInfo::exists(to)) return to + QStringLiteral(" exists already");
  if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::rename(from, to)) return QStringLiteral("cannot move ") + from;
  return std::nullopt;
}

// The held bills, vault bills and kept print jobs of a folder back in their places.
std::optional<QString> moveFilesBack(const QDir& dir) {
  const QString heldName = QFileInfo(HoldOrderNotifier::filePath()).fileName();
  const auto vault = OfflineVaultService::getVaultDirectory();
  for (const QString& name : dir.entryList(QDir::Files)) {
    if (name == kOwnerFile || name == kQueuesFile || name == kTakenQueuesFile || name == QStringLiteral("tables.json"))
      continue;
    QString to;
    if (name == heldName) to = HoldOrderNotifier::filePath();
    else if (vault && name.startsWith(QStringLiteral("order_"))) to = QDir(*vault).filePath(name);
    else continue;
    if (const auto error = moveBack(dir.filePath(name), to)) return error;
  }
  const QDir jobs(dir.filePath(QStringLiteral("print_jobs")));
  for (const QString& name : jobs.entryList(QDir::Files))
    if (const auto error = moveBack(jobs.filePath(name), QDir(KeptPrintJobs::folder()).filePath(name))) return error;
  return std::nullopt;
}

// The rows a folder keeps back in their tables; a row whose id is there
// already (a logout stopped before the tables were emptied) is not added twice.
QCoro::Task<std::optional<QString>> takeBackTables(QDir dir) {
  const QString tablesPath = dir.filePath(QStringLiteral("tables.json"));
  if (!QFileInfo::exists(tablesPath)) co_return std::nullopt;
  QFile file(tablesPath);
  if (!file.open(QIODevice::ReadOnly)) co_return QStringLiteral("cannot read ") + tablesPath;
  const QJsonObject tables = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  try {
    auto& db = DatabaseHelper::instance();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      QSet<QString> present;
      for (const QVariantMap& row : co_await db.allRows(it.key()))
        if (row.contains(QStringLiteral("id"))) present.insert(row.value(QStringLiteral("id")).toString());
      QList<QVariantMap> rows;
      for (const QJsonValue& row : it.value().toArray()) {
        const QVariantMap r = row.toObject().toVariantMap();
        if (!r.contains(QStringLiteral("id")) || !present.contains(r.value(QStringLiteral("id")).toString())) rows << r;
      }
      co_await db.insertRows(it.key(), rows);
    }
  } catch (const std::exception& e) {
    co_return QString::fromUtf8(e.what());
  }
  if (!QFile::remove(tablesPath)) co_return QStringLiteral("cannot remove ") + tablesPath;
  co_return std::nullopt;
}

// Everything of one folder back in its place. Each piece leaves the folder as
// it is taken back, so a step that fails can be run again at the next
// sign-in without taking anything twice. The queues of a logout that did not
// finish are still in the preferences: its copy of them is dropped.
QCoro::Task<std::optional<QString>> takeBackFolder(QDir dir, bool finished) {
  if (const auto error = moveFilesBack(dir)) co_return error;
  if (const auto error = co_await takeBackTables(dir)) co_return error;
  if (finished) co_return takeBackQueues(dir);
  for (const QString& name : {kQueuesFile, kTakenQueuesFile})
    if (QFileInfo::exists(dir.filePath(name)) && !QFile::remove(dir.filePath(name)))
      co_return QStringLiteral("cannot remove ") + dir.filePath(name);
  co_return std::nullopt;
}

// Puts back what the folders of a logout that did not finish moved away.
// Answers whether each came back whole (a folder that did not stays, and the
// next logout or sign-in tries again).
QCoro::Task<bool> undoFolders(QList<QDir> folders) {
  bool whole = true;
  for (const QDir& dir : folders) {
    if (const auto error = co_await takeBackFolder(dir, false)) {
      TWARN(lcStorage) << "Logout: the work set aside in " << dir.path() << " could not be put back: " << *error;
      whole = false;
      continue;
    }
    QDir(dir).removeRecursively();
  }
  co_return whole;
}

// Folders of this shop's earlier logouts that were cut short (a stop of the
// till half-way): the shop stayed signed in, so they go back first.
QList<QDir> unfinishedFolders(const QString& except) {
  QList<QDir> out;
  const QDir root = setAsideRoot();
  const QString shop = leavingShop();
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QDir dir(root.filePath(name));
    const QJsonObject owner = ownerOf(dir);
    if (owner.isEmpty() || finishedFolder(owner) || owner.value(kAttemptField).toString() == except) continue;
    if (owner.value(QStringLiteral("shop_id")).toString() == shop) out.append(dir);
  }
  return out;
}

// The folders of this logout say it finished: written just before the
// preferences drop the shop. False when one could not be written.
bool markFinished(const QString& attempt, QString* error) {
  for (const QDir& dir : foldersOf(attempt)) {
    QJsonObject owner = ownerOf(dir);
    owner.insert(kFinishedField, true);
    if (!atomicWriteFile(dir.filePath(kOwnerFile), QJsonDocument(owner).toJson(), error)) return false;
  }
  return true;
}

}  // namespace

QCoro::Task<int> takeBackSetAside(QString shopId) {
  if (shopId.isEmpty()) co_return 0;
  const QDir root(QDir(AppPaths::applicationSupportDir()).filePath(kSetAsideRoot));
  int taken = 0;
  // Oldest first: the names are the times they were set aside.
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QDir dir(root.filePath(name));
    const QJsonObject owner = ownerOf(dir);
    if (owner.isEmpty()) continue;  // from before folders were named: a person's to look at
    if (owner.value(QStringLiteral("shop_id")).toString() != shopId) continue;
    if (const auto error = co_await takeBackFolder(dir, finishedFolder(owner))) {
      TWARN(lcStorage) << "Sign-in: the work set aside in " << dir.path() << " stays there: " << *error;
      continue;
    }
    QDir(dir).removeRecursively();
    ++taken;
    TLOG(lcStorage) << "Sign-in: the shop's work set aside in " << dir.path() << " is back";
  }
  co_return taken;
}

void setStepHook(std::function<void(const QString&)> hook) { stepHook() = std::move(hook); }

bool isAccountMove(const QString& newToken) {
  const auto prefs = PreferencesStore::instance();
  const QString old = prefs->getString(kToken, QString());
  if (old.isEmpty()) return prefs->getBool(kDemoMode, false);
  if (prefs->getBool(kDemoMode, false)) return true;
  const QString oldShop = shopIdFromToken(old);
  return oldShop.isEmpty() || oldShop != shopIdFromToken(newToken);
}

QCoro::Task<std::optional<QString>> leaveAccount(ProviderContainer& ref) {
  std::optional<QString> error;
  try {
    step(QStringLiteral("set aside unsent"));
    if (countUnsent(ref).total() > 0) error = setAsideUnsent(ref);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (error) co_return error;
  co_return co_await performLogout(ref);
}

}  // namespace logout
}  // namespace tallimor
