#include "features/products/providers/pending_stock_updates.h"

#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"

#include <QJsonDocument>
#include <QSet>

namespace tallimor::pending_stock {
namespace {

const QString kProductId = QStringLiteral("product_id");
const QString kStock = QStringLiteral("stock_available");

bool write(const QJsonArray& list) {
  auto prefs = PreferencesStore::instance();
  if (list.isEmpty()) return prefs->remove(kKey);
  return prefs->setString(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

}  // namespace

QJsonArray entries() {
  const QJsonValue stored = PreferencesStore::instance()->value(kKey);
  if (stored.isArray()) return stored.toArray();
  if (!stored.isString()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
  if (!doc.isArray()) {
    TWARN(lcStorage) << "The queued stock counts are not a JSON list; they are left as they are";
    return {};
  }
  return doc.array();
}

bool queue(qint64 productId, qint64 stock, const QJsonObject& body) { return queueMany({{productId, stock, body}}); }

bool queueMany(const QList<Entry>& changes) {
  QSet<qint64> ids;
  for (const Entry& e : changes) ids.insert(e.productId);
  QJsonArray list = entries();
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const auto id = json::readWhole(list[i].toObject().value(kProductId));
    if (id && ids.contains(*id)) list.removeAt(i);
  }
  for (const Entry& e : changes)
    list.append(QJsonObject{{kProductId, e.productId}, {kStock, e.stock}, {QStringLiteral("body"), e.body}});
  const bool ok = write(list);
  if (!ok) TWARN(lcStorage) << "Could not queue the stock counts of " << changes.size() << " products";
  return ok;
}

bool settle(qint64 productId, qint64 stock) {
  QJsonArray list = entries();
  bool dropped = false;
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const QJsonObject e = list[i].toObject();
    if (json::readWhole(e.value(kProductId)) == productId && json::readWhole(e.value(kStock)) == stock) {
      list.removeAt(i);
      dropped = true;
    }
  }
  return !dropped || write(list);
}

QHash<qint64, qint64> stockByProduct() {
  QHash<qint64, qint64> out;
  for (const QJsonValue& v : entries()) {
    const QJsonObject e = v.toObject();
    const auto id = json::readWhole(e.value(kProductId));
    const auto stock = json::readWhole(e.value(kStock));
    if (id && stock) out.insert(*id, *stock);
  }
  return out;
}

void overlay(QJsonArray& products, const QHash<qint64, qint64>& stock) {
  if (stock.isEmpty()) return;
  for (qsizetype i = 0; i < products.size(); ++i) {
    QJsonObject p = products[i].toObject();
    const auto id = json::readWhole(p.value(QStringLiteral("id")));
    if (!id || !stock.contains(*id)) continue;
    p.insert(kStock, stock.value(*id));
    products[i] = p;
  }
}

}  // namespace tallimor::pending_stock
