#pragma once

#include "features/orders/models/order_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// The fields of a bill that the merge, the delivery and the identity test read.
inline const QString kOrderIdKey = QStringLiteral("id");
inline const QString kOrderNumberKey = QStringLiteral("order_number");
inline const QString kOrderTotalKey = QStringLiteral("total");
inline const QString kOrderCreatedAtKey = QStringLiteral("created_at");
inline const QString kOrderItemsJsonKey = QStringLiteral("items_json");
// On a queued bill only, never sent: its total, creation time and lines as
// they read before each edit. A post made before the edit, whose answer was
// lost, left the back end holding one of them.
inline const QString kOrderEarlierCopiesKey = QStringLiteral("earlier_copies");

// Two copies are one bill when they carry the same number (not blank), totals
// within 0.01 and the same creation second. A copy the back end gave another
// number is the same bill only when total, creation second and lines all
// agree. Number, total and lines without the second are another till's bill.
bool isSameBill(const QJsonObject& local, const QJsonObject& remote);
// The bill as it read before each edit made here while it was queued: its
// earlier copies laid over it, oldest first. Empty for a bill never so edited.
QList<QJsonObject> earlierCopiesOf(const QJsonObject& bill);
// `remote` is one bill with an earlier copy of `local`: the back end holds it
// as it was posted before an edit made here, the post's answer lost.
bool isEarlierCopyOf(const QJsonObject& local, const QJsonObject& remote);
// A bill's amount as JSON may write it (a number or its text); unreadable
// text is NaN, so it never equals anything.
double billAmount(const QJsonValue& v);
// Both carry one number, not blank.
bool sameBillNumber(const QJsonObject& a, const QJsonObject& b);

// What one refresh of the order list merges: the back end's list, the order
// cache, the unsent bills, the settled credit bills, and the changes to
// back-end orders whose requests have not gone through yet.
struct OrderMergeInput {
  QJsonArray server;
  QJsonArray cache;
  QJsonArray pending;
  QJsonObject settled;
  // {method, path, body} entries, oldest first; applied in that order.
  QJsonArray updates;
};

struct MergedOrders {
  QList<QJsonObject> maps;    // newest first by creation time
  QList<OrderModel> records;  // the same orders, in the same order
  // Bills made here that the list shows as the back end's copy: (the id made
  // here, the back end's id). A screen may still name the first.
  QList<QPair<QString, QString>> foundIds;
};

inline constexpr int kOrderCacheLimit = 150;
// Orders closer than this in amount are the same bill.
inline constexpr double kSameAmount = 0.01;

MergedOrders mergeOrders(const OrderMergeInput& in);

// The newest orders that the cache keeps.
QJsonArray cacheListOf(const MergedOrders& merged);

// "id_" and the id, else "ord_", the number, "_" and the creation text.
QString orderMergeKey(const QJsonObject& map);

// The settled-credit entry of an order: under its id first; under its number
// only when the settled amount is the order's total.
std::optional<QJsonObject> settlementFor(const QJsonObject& settled, const QJsonObject& map);
// The order with a settlement's payment mode and, unless already there, its tags.
QJsonObject withSettlement(QJsonObject map, const QJsonObject& settlement);

// Puts the body of a queued change request ("PUT /api/orders/<id>[/status]")
// on every map with that id.
void applyQueuedUpdate(QList<QJsonObject*> maps, const QJsonObject& update);
// On a queued change of a bill's tags that only adds to them (a payment), never
// sent: the segments it adds. It is laid on the back end's tags as it goes,
// since the body's whole text is this till's copy and would erase what another
// till added meanwhile.
inline const QString kOrderTagsAddedKey = QStringLiteral("tags_added");
// `tags` with `added` after them, unless they already end with it (the
// change reached the back end once and its answer was lost).
QString withTagsAdded(const QString& tags, const QString& added);
// The order id that a change request's path names, or empty.
QString orderIdOfPath(const QString& path);

// A bill made on this device carries its creation time in milliseconds as id
// until the back end gives it one of its own.
bool isLocalOrderId(const QString& idText);

}  // namespace tallimor
