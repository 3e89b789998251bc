#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// Stock counts that have not reached the back end yet, kept in the preference
// "pending_stock_updates" as a JSON list of {"product_id", "stock_available",
// "body"} (the full update body at the time of the change). One entry per
// product: a later count replaces an earlier one.
namespace tallimor::pending_stock {

inline const QString kKey = QStringLiteral("pending_stock_updates");

QJsonArray entries();
struct Entry {
  qint64 productId = 0;
  qint64 stock = 0;
  QJsonObject body;
};

// Queues the count; answers false when the preferences could not be written.
bool queue(qint64 productId, qint64 stock, const QJsonObject& body);
// Several counts in one write of the preferences.
bool queueMany(const QList<Entry>& entries);
// Drops the entry of that product when it still holds `stock` (a newer count
// queued meanwhile stays).
bool settle(qint64 productId, qint64 stock);
// The queued count per product.
QHash<qint64, qint64> stockByProduct();
// Puts the queued counts into a products list as the back end or the cache gave it.
void overlay(QJsonArray& products, const QHash<qint64, qint64>& stock);

}  // namespace tallimor::pending_stock
