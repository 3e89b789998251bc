#include "features/bills/dashboard/till_follower.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"

#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>
#include <optional>

namespace tallimor {
namespace {

// The parked bills of the till's file, or nothing when it does not read whole
// (the dashboard then keeps what it shows; only the till repairs its file).
// Bills resumed into the till's cart ("open") are no longer parked.
std::optional<QList<HoldOrder>> readHeldBills() {
  const QString path = HoldOrderNotifier::filePath();
  if (!QFileInfo::exists(path)) return std::nullopt;
  QString error;
  const auto bytes = readWholeFile(path, &error);
  if (!bytes) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
  const QJsonValue holds = doc.object().value(QLatin1String("holds"));
  if (!doc.isObject() || !holds.isArray()) return std::nullopt;
  QList<HoldOrder> list;
  for (const QJsonValue& v : holds.toArray()) {
    const auto hold = HoldOrder::fromJson(v.toObject());
    if (!hold) return std::nullopt;
    list.append(*hold);
  }
  return list;
}

}  // namespace

TillFollower::TillFollower(ProviderContainer& ref, int everyMs, QObject* parent) : QObject(parent), ref_(ref) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { follow(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
  every_.setInterval(everyMs);
  connect(&every_, &QTimer::timeout, this, [this] { follow(); });
  every_.start();
  watchFolders();
}

void TillFollower::watchFolders() {
  // Only folders that exist: the dashboard makes none of its own. One the
  // till makes later is watched from the next timed read on.
  const QString prefsFolder = QFileInfo(PreferencesStore::instance()->filePath()).absolutePath();
  const QString holdsFolder = QFileInfo(HoldOrderNotifier::filePath()).absolutePath();
  const QString cacheFolder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("cache"));
  QStringList wanted;
  for (const QString& f : {prefsFolder, holdsFolder, cacheFolder})
    if (QFileInfo(f).isDir() && !wanted.contains(f) && !watcher_.directories().contains(f)) wanted << f;
  if (!wanted.isEmpty()) watcher_.addPaths(wanted);
}

void TillFollower::follow() {
  watchFolders();
  // A fresh read-only store: the one opened at start holds the queue as it was
  // then. A file that does not read keeps the last one that did.
  try {
    auto current = PreferencesStore::instance();
    PreferencesStore::setInstance(PreferencesStore::openReadOnly(current->filePath()));
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Live dashboard: the preferences do not read now (" << e.what() << "); keeping the last read";
  }
  // The cache's remembered copy is the one read at start; the file is newer.
  AppCacheService::forgetCopies();
  if (auto holds = readHeldBills()) {
    auto& notifier = ref_.read(holdOrderProvider);
    if (*holds != notifier.state()) notifier.setState(std::move(*holds));
  }
  // Merges the queue and cache just read; a fetch under way reads them when
  // its answer comes, which is after now.
  ref_.read(ordersProvider).fetchOrders();
}

}  // namespace tallimor
