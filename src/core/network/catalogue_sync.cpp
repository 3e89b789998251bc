/*
 * Sends catalogue changes kept on this device to the back end: the whole modifiers table in one
 * POST, and queued stock counts in one PUT per entry. A counter in the preferences marks unsent
 * modifier changes, and a successful push clears it. A stock entry is settled once the back end
 * accepts it or refuses it with a 4xx. Other failures are logged and leave the counter or entry in
 * place for a later call.
 */
#include "core/network/catalogue_sync.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"

#include <QHash>
#include <QJsonArray>
#include <exception>

namespace tallimor::catalogue_sync {
namespace {

// Holds a count of changes, but its mere presence means there is something to push, so clearing it
// means removing the key, not storing 0.
const QString kUnpushedKey = QStringLiteral("modifiers_unpushed_changes");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QJsonArray rowsAsJson(const QList<QVariantMap>& rows) {
  QJsonArray list;
  for (const QVariantMap& row : rows) list.append(QJsonObject::fromVariantMap(row));
  return list;
}

// The update body of a queued count: the cached product (the latest accepted
// edit) with the queued count, else the body stored with the count.
QJsonObject stockBody(const QJsonObject& entry, qint64 stock, const QHash<qint64, QJsonObject>& cached) {
  const qint64 id = json::readWhole(entry.value(QStringLiteral("product_id")), 0);
  if (cached.contains(id)) {
    Product product = Product::fromJson(cached.value(id));
    product.stockAvailable = stock;
    return productBody(product, true);
  }
  QJsonObject body = entry.value(QStringLiteral("body")).toObject();
  // Replaces the count the stored body may already hold, so the queued one is sent.
  body.insert(QStringLiteral("stock_available"), stock);
  return body;
}

QHash<qint64, QJsonObject> cachedProductsById() {
  QHash<qint64, QJsonObject> out;
  for (const QJsonValue& v : AppCacheService::getProductsList()) {
    const QJsonObject o = v.toObject();
    // Rows without a whole-number id are left out; if an id appears twice, the later row wins.
    if (const auto id = json::readWhole(o.value(QStringLiteral("id")))) out.insert(*id, o);
  }
  return out;
}

}  // namespace

void markModifiersChanged() {
  auto prefs = PreferencesStore::instance();
  if (!prefs->setInt(kUnpushedKey, prefs->getInt(kUnpushedKey, 0) + 1))
    TWARN(lcStorage) << "Could not note the unsent modifiers change";
}

bool modifiersUnpushed() { return PreferencesStore::instance()->contains(kUnpushedKey); }

QCoro::Task<bool> pushModifiersMaster(std::shared_ptr<ApiClient> api) {
  // Changes made while the push travels are not in it: only the changes seen
  // here are cleared by its success.
  const int seen = PreferencesStore::instance()->getInt(kUnpushedKey, 0);
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getModifiersMaster();
    // An empty table is still sent, as "[]". A status outside 200–299 throws from post() and ends
    // in the catch below, so the check after this line only sees other 2xx answers, such as 204,
    // which leave the changes marked unsent.
    const ApiResponse answer = co_await api->post(QStringLiteral("/api/modifiers_master"), rowsAsJson(rows));
    if (answer.statusCode != 200 && answer.statusCode != 201) {
      TWARN(lcSync) << "SyncService: Modifiers push answered " << answer.statusCode;
      co_return false;
    }
    TLOG(lcSync) << "SyncService: Modifiers synced successfully.";
    auto prefs = PreferencesStore::instance();
    // If 2 was seen and another change raised the counter to 3 during the push, the key stays and
    // the next push carries that change.
    if (prefs->getInt(kUnpushedKey, 0) == seen) prefs->remove(kUnpushedKey);
    co_return true;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error syncing modifiers - " << describe(e);
  }
  co_return false;
}

QCoro::Task<void> deliverPendingStockUpdates(std::shared_ptr<ApiClient> api) {
  // The queue and the cached products are read once, before the first wait; a count queued during
  // the loop is left for the next call.
  const QJsonArray queued = pending_stock::entries();
  if (queued.isEmpty()) co_return;
  TLOG(lcSync) << "SyncService: Found " << queued.size() << " pending stock updates to sync.";
  const QHash<qint64, QJsonObject> cached = cachedProductsById();
  for (const QJsonValue& v : queued) {
    const QJsonObject entry = v.toObject();
    const auto id = json::readWhole(entry.value(QStringLiteral("product_id")));
    const auto stock = json::readWhole(entry.value(QStringLiteral("stock_available")));
    // Tests whether the values could be read, not whether they are zero: a count of 0 is sent.
    if (!id || !stock) {
      TWARN(lcSync) << "SyncService: A queued stock update names no product or count; it stays queued";
      continue;
    }
    // The try sits inside the loop so that one failing product does not keep the later ones from
    // being sent.
    try {
      co_await api->put(QStringLiteral("/api/products/") + QString::number(*id), stockBody(entry, *stock, cached));
      pending_stock::settle(*id, *stock);
      TLOG(lcSync) << "SyncService: Stock of product " << *id << " synced successfully.";
    } catch (const ApiException& e) {
      // A 404 is settled here, while a 503, or no answer at all (status 0), takes the else branch
      // and stays queued.
      if (e.statusCode() >= 400 && e.statusCode() < 500) {
        // Sending it again would be refused again.
        TWARN(lcSync) << "SyncService: The back end refused the stock of product " << *id << " (" << e.statusCode()
                      << "); it leaves the queue";
        pending_stock::settle(*id, *stock);
      } else {
        TWARN(lcSync) << "SyncService: Failed to sync stock of product " << *id << " - " << e.message;
      }
    } catch (const std::exception& e) {
      TWARN(lcSync) << "SyncService: Failed to sync stock of product " << *id << " - " << describe(e);
    }
  }
}

}  // namespace tallimor::catalogue_sync
