#include "features/orders/providers/order_delivery.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/till_id.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/orders_provider.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

namespace tallimor {

namespace {

// Where bills carrying the till in their key begin; none when it could not be kept.
std::optional<qint64> billKeysLine(qint64 from) {
  auto prefs = PreferencesStore::instance();
  if (const auto since = json::readWhole(prefs->value(kBillKeysSinceKey))) return since;
  if (!prefs->setMany(QJsonObject{{kBillKeysSinceKey, from}})) {
    TWARN(lcStorage) << "Where bill keys carry the till could not be kept";
    return std::nullopt;
  }
  return from;
}

}  // namespace

void keepBillKeysLine(qint64 madeMs) { billKeysLine(std::min(madeMs, Clock::instance().nowMs())); }

QString billWriteKey(const QString& id) {
  if (id.isEmpty()) return id;
  bool number = false;
  const qint64 made = id.toLongLong(&number);
  // Drawn only now, the line falls after every bill already made: they were
  // tried under their id alone, or may have been.
  const std::optional<qint64> since = billKeysLine(Clock::instance().nowMs() + 1);
  // Unkept, the line is drawn later, after this bill: it keeps the id alone.
  if (!number || !since || made < *since) return id;
  return tillId() + QLatin1Char('-') + id;
}

QMap<QByteArray, QByteArray> billKeyHeader(const QString& id) { return write_key::headerFor(billWriteKey(id)); }

QUrlQuery billListQuery() {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("limit"), QString::number(OrdersNotifier::kOrdersAsked));
  q.addQueryItem(QStringLiteral("per_page"), QString::number(OrdersNotifier::kOrdersAsked));
  return q;
}

namespace {

const QString kOrdersKey = QStringLiteral("pending_orders");
const QString kUpdatesKey = QStringLiteral("pending_order_updates");

QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString textOf(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  return isAbsentJson(v) ? QString() : jsonValueText(v);
}

// A whole-number id as text, else empty.
QString wholeIdText(const QJsonValue& v) {
  if (isAbsentJson(v)) return {};
  const QString t = jsonValueText(v).trimmed();
  bool ok = false;
  t.toLongLong(&ok);
  return ok ? t : QString();
}

QJsonArray readList(const QString& key) {
  const auto text = PreferencesStore::instance()->storedText(key);
  return text ? QJsonDocument::fromJson(text->toUtf8()).array() : QJsonArray();
}

bool writeList(const QString& key, const QJsonArray& list) {
  return PreferencesStore::instance()->setString(key, compact(list));
}

// The queued copy of the bill `posted` (by id; by content when it has none),
// which may carry a change made while it travelled, and the queue without it.
std::pair<std::optional<QJsonObject>, QJsonArray> splitQueue(const QJsonObject& posted, const QString& localId) {
  std::optional<QJsonObject> current;
  QJsonArray kept;
  for (const QJsonValue& v : readList(kOrdersKey)) {
    const QJsonObject m = v.toObject();
    const bool mine = localId.isEmpty() ? (v.isObject() && m == posted) : (v.isObject() && textOf(m, kOrderIdKey) == localId);
    if (!mine) {
      kept.append(v);
      continue;
    }
    if (!current) current = m;
  }
  return {current, kept};
}

// The cached copy of the bill takes the back end's id and number; true when
// `cache` changed.
bool renameIn(QJsonArray& cache, const QString& localId, const QString& number, const QString& backEndId,
              const QJsonValue& finalNumber) {
  bool changed = false;
  bool byId = false;
  for (qsizetype i = 0; i < cache.size() && !localId.isEmpty(); ++i) {
    QJsonObject m = cache.at(i).toObject();
    if (textOf(m, kOrderIdKey) != localId) continue;
    byId = true;
    if (!backEndId.isEmpty()) m.insert(kOrderIdKey, backEndId.toLongLong());
    if (!isAbsentJson(finalNumber)) m.insert(kOrderNumberKey, finalNumber);
    cache[i] = m;
    changed = true;
  }
  // A cache written before the bill had its id there: the first copy of its number.
  if (!byId && !isAbsentJson(finalNumber)) {
    for (qsizetype i = 0; i < cache.size(); ++i) {
      QJsonObject m = cache.at(i).toObject();
      if (textOf(m, kOrderNumberKey) != number) continue;
      m.insert(kOrderNumberKey, finalNumber);
      cache[i] = m;
      changed = true;
      break;
    }
  }
  return changed;
}

void renameCached(const QString& localId, const QString& number, const QString& backEndId,
                  const QJsonValue& finalNumber) {
  QJsonArray cache = AppCacheService::getOrdersList();
  if (renameIn(cache, localId, number, backEndId, finalNumber)) AppCacheService::saveOrders(cache);
}

QString pathWithId(const QString& path, const QString& from, const QString& to) {
  const QString prefix = QStringLiteral("/api/orders/") + from;
  if (path == prefix) return QStringLiteral("/api/orders/") + to;
  if (path == prefix + QStringLiteral("/status")) return QStringLiteral("/api/orders/") + to + QStringLiteral("/status");
  return path;
}

// Changes that waited for their bill's back-end id now name it: each move is
// a local id and the back end's id for it.
void readdressQueuedChanges(const QList<std::pair<QString, QString>>& moves) {
  if (moves.isEmpty()) return;
  QJsonArray updates = readList(kUpdatesKey);
  bool changed = false;
  for (qsizetype i = 0; i < updates.size(); ++i) {
    QJsonObject u = updates.at(i).toObject();
    const QString path = u.value(QStringLiteral("path")).toString();
    QString moved = path;
    for (const auto& [localId, backEndId] : moves) moved = pathWithId(moved, localId, backEndId);
    if (moved == path) continue;
    u.insert(QStringLiteral("path"), moved);
    u.remove(QStringLiteral("bill"));
    updates[i] = u;
    changed = true;
  }
  if (changed && !writeList(kUpdatesKey, updates))
    TWARN(lcSync) << "OrderDelivery: Could not readdress queued changes of " << moves.first().first << ": "
                  << PreferencesStore::instance()->lastError();
}

void readdressQueuedChanges(const QString& localId, const QString& backEndId) {
  readdressQueuedChanges({{localId, backEndId}});
}

// What changed on the queued copy since it was posted.
QJsonObject changesSince(const QJsonObject& posted, const QJsonObject& now) {
  QJsonObject out;
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (it.key() == kOrderIdKey || it.key() == kOrderNumberKey || it.key() == QLatin1String("advance_payment") ||
        it.key() == kOrderEarlierCopiesKey || it.key() == kOrderStatusSetHereKey)
      continue;
    if (posted.value(it.key()) != it.value()) out.insert(it.key(), it.value());
  }
  return out;
}

QJsonObject changeEntry(const QString& path, const QJsonObject& body) {
  return QJsonObject{{QStringLiteral("method"), QStringLiteral("PUT")},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("body"), body}};
}

// What changed since the post, as the back end takes it: the bill's fields by
// a PUT of the bill, its status by the status route (a PUT of the whole bill
// may pass a status over).
QList<QJsonObject> changeEntries(const QString& id, const QJsonObject& changes) {
  const QString path = QStringLiteral("/api/orders/") + id;
  QJsonObject fields = changes;
  const QJsonValue status = fields.take(QStringLiteral("status"));
  QList<QJsonObject> out;
  if (!fields.isEmpty()) out.append(changeEntry(path, fields));
  // A status set on the queued copy came from a step that moved the goods
  // by it (the stock follows the status): a refusal must take them back too.
  if (!isAbsentJson(status)) {
    QJsonObject entry = changeEntry(path + QStringLiteral("/status"), QJsonObject{{QStringLiteral("status"), status}});
    entry.insert(kOrderChangeMovesStockKey, true);
    out.append(entry);
  }
  return out;
}

// What the back end's list is searched with for a bill whose id it did not say.
QJsonObject billSnapshot(const QJsonObject& bill) {
  QJsonObject s;
  for (const QString& k : {kOrderIdKey, kOrderNumberKey, kOrderTotalKey, kOrderCreatedAtKey, kOrderItemsJsonKey}) {
    if (bill.contains(k)) s.insert(k, bill.value(k));
  }
  return s;
}

}  // namespace

namespace {
std::optional<qsizetype> findCopyOnServer(const QJsonArray& server, const QJsonObject& bill,
                                          const QSet<qsizetype>& taken, const QSet<QString>& localNumbers) {
  std::optional<qsizetype> renumbered;
  for (qsizetype i = 0; i < server.size(); ++i) {
    if (taken.contains(i) || !server.at(i).isObject()) continue;
    const QJsonObject copy = server.at(i).toObject();
    if (!isSameBill(bill, copy)) continue;
    if (sameBillNumber(bill, copy)) return i;
    // Two bills alike in total, second and lines: each keeps its own copy.
    if (localNumbers.contains(textOf(copy, kOrderNumberKey).trimmed())) continue;
    if (!renumbered) renumbered = i;
  }
  return renumbered;
}
}  // namespace

std::optional<qsizetype> findOnServer(const QJsonArray& server, const QJsonObject& bill, const QSet<qsizetype>& taken,
                                      const QSet<QString>& localNumbers) {
  if (const auto at = findCopyOnServer(server, bill, taken, localNumbers)) return at;
  // Edited after a post whose answer was lost: the back end holds it as it was posted.
  for (const QJsonObject& asPosted : earlierCopiesOf(bill)) {
    if (const auto at = findCopyOnServer(server, asPosted, taken, localNumbers)) return at;
  }
  return std::nullopt;
}

QSet<QString> localOrderNumbers() { return localOrderNumbers(readList(kOrdersKey)); }

QSet<QString> localOrderNumbers(const QJsonArray& queue) {
  QSet<QString> out = OrderDelivery::instance().deliveredNumbers();
  // The cache holds the back end's orders too, under numbers it gave them:
  // only the copies still under an id made here are this till's numbers.
  auto add = [&out](const QJsonArray& list, bool madeHereOnly) {
    for (const QJsonValue& v : list) {
      const QJsonObject m = v.toObject();
      const QString id = textOf(m, kOrderIdKey);
      if (madeHereOnly && !id.isEmpty() && !isLocalOrderId(id)) continue;
      const QString n = textOf(m, kOrderNumberKey).trimmed();
      if (!n.isEmpty()) out.insert(n);
    }
  };
  add(queue, false);
  add(AppCacheService::getOrdersList(), true);
  return out;
}

namespace {
// Takes one queued change equal to `update` out of the queue (the
// synchroniser may have sent it and taken it out already).
void forgetQueuedChange(const QJsonObject& update) {
  if (!forgetOrderChange(update))
    TWARN(lcSync) << "OrderDelivery: A delivered change stays queued: " << PreferencesStore::instance()->lastError();
}

QByteArray claimKey(const QJsonObject& update) { return QJsonDocument(update).toJson(QJsonDocument::Compact); }
}  // namespace

bool forgetOrderChange(const QJsonObject& update) {
  QJsonArray updates = readList(kUpdatesKey);
  for (qsizetype i = 0; i < updates.size(); ++i) {
    if (updates.at(i).toObject() != update) continue;
    updates.removeAt(i);
    return writeList(kUpdatesKey, updates);
  }
  return true;
}

QHash<QString, QString> storedBillStatuses(const QSet<QString>& numbers) {
  QHash<QString, QString> statusOf;
  QHash<QString, QString> numberOfId;
  auto take = [&](const QJsonArray& list) {
    for (const QJsonValue& v : list) {
      const QJsonObject m = v.toObject();
      const QString number = textOf(m, kOrderNumberKey);
      if (!numbers.contains(number)) continue;
      statusOf.insert(number, textOf(m, QStringLiteral("status")));
      const QString id = textOf(m, kOrderIdKey);
      if (!id.isEmpty()) numberOfId.insert(id, number);
    }
  };
  take(AppCacheService::getOrdersList());
  take(readList(kOrdersKey));
  for (const QJsonValue& v : readList(kUpdatesKey)) {
    const QJsonObject u = v.toObject();
    const QJsonValue status = u.value(QStringLiteral("body")).toObject().value(QStringLiteral("status"));
    if (u.value(QStringLiteral("method")).toString() != QStringLiteral("PUT") || !status.isString()) continue;
    const auto found = numberOfId.constFind(orderIdOfPath(u.value(QStringLiteral("path")).toString()));
    if (found != numberOfId.cend()) statusOf.insert(*found, status.toString());
  }
  return statusOf;
}

bool queueOrderChange(const QJsonObject& update) {
  QJsonArray updates = readList(kUpdatesKey);
  updates.append(update);
  if (writeList(kUpdatesKey, updates)) return true;
  TWARN(lcSync) << "OrderDelivery: Could not queue " << update.value(QStringLiteral("method")).toString() << ' '
                << update.value(QStringLiteral("path")).toString() << ": " << PreferencesStore::instance()->lastError();
  return false;
}

namespace {

qint64 centsOf(const QJsonValue& v) {
  const double amount = billAmount(v);
  return std::isfinite(amount) && amount > 0 ? qRound64(amount * 100) : 0;
}

QString changeKey(const QJsonObject& update) {
  const QByteArray body = QJsonDocument(update.value(QStringLiteral("body")).toObject()).toJson(QJsonDocument::Compact);
  return update.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
         update.value(QStringLiteral("path")).toString() + QLatin1Char(' ') +
         QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(12));
}

}  // namespace

bool dropDeletedBill(const QJsonObject& bill) {
  const QString localId = textOf(bill, kOrderIdKey);
  // Most passes find no delete queued at all: the text says so without a parse.
  const std::optional<QString> updatesText = PreferencesStore::instance()->getString(kUpdatesKey);
  if (localId.isEmpty() || (updatesText && !updatesText->contains(QLatin1String("DELETE")))) return false;
  QJsonArray updates = readList(kUpdatesKey);
  bool deleted = false;
  for (qsizetype i = updates.size() - 1; i >= 0; --i) {
    const QJsonObject u = updates.at(i).toObject();
    if (orderIdOfPath(u.value(QStringLiteral("path")).toString()) != localId) continue;
    deleted = deleted || u.value(QStringLiteral("method")).toString() == QStringLiteral("DELETE");
    updates.removeAt(i);
  }
  if (!deleted) return false;
  auto [current, kept] = splitQueue(bill, localId);
  QHash<QString, QString> texts{{kUpdatesKey, compact(updates)}};
  if (current) texts.insert(kOrdersKey, compact(kept));
  if (!PreferencesStore::instance()->setMany(QJsonObject(), texts)) {
    TWARN(lcSync) << "OrderDelivery: Could not drop deleted order " << textOf(bill, kOrderNumberKey) << ": "
                  << PreferencesStore::instance()->lastError();
    return false;
  }
  OfflineVaultService::removeBill(current.value_or(bill));
  return true;
}

bool setBillAside(const QJsonObject& posted, int status, const QString& reason) {
  if (dropDeletedBill(posted)) return true;
  const QString localId = textOf(posted, kOrderIdKey);
  auto [current, kept] = splitQueue(posted, localId);
  const QJsonObject bill = current.value_or(posted);
  NotDelivered entry;
  entry.queue = kBillsNotDelivered;
  entry.key = OfflineVaultService::billKey(bill);
  entry.what = QStringLiteral("Bill ") + textOf(bill, kOrderNumberKey);
  entry.amountCents = centsOf(bill.value(kOrderTotalKey));
  entry.reason = reason;
  entry.status = status;
  entry.body = bill;
  if (entry.key.isEmpty() || !not_delivered::add(entry)) return false;
  if (current && !writeList(kOrdersKey, kept)) {
    TWARN(lcSync) << "OrderDelivery: Could not take refused order " << textOf(bill, kOrderNumberKey)
                  << " out of the queue: " << PreferencesStore::instance()->lastError();
    not_delivered::resolve(entry.queue, entry.key);
    return false;
  }
  OfflineVaultService::removeBill(bill);
  return true;
}

bool setBillChangeAside(const QJsonObject& update, int status, const QString& reason) {
  NotDelivered entry;
  entry.queue = kBillChangesNotDelivered;
  entry.key = changeKey(update);
  const QJsonObject body = update.value(QStringLiteral("body")).toObject();
  const QString newStatus = body.value(QStringLiteral("status")).toString();
  const QString path = update.value(QStringLiteral("path")).toString();
  entry.what = (newStatus.isEmpty() ? QStringLiteral("Change of ") : newStatus + QStringLiteral(" of ")) +
               QStringLiteral("bill ") + path.section(QLatin1Char('/'), 3, 3);
  entry.reason = reason;
  entry.status = status;
  entry.body = update;
  return not_delivered::add(entry);
}

bool sendNotDeliveredAgain(const QString& queue, const QString& key) {
  for (const NotDelivered& e : not_delivered::all(queue)) {
    if (e.key != key) continue;
    bool queued = false;
    if (queue == kBillsNotDelivered) {
      QJsonArray list = readList(kOrdersKey);
      list.append(e.body);
      queued = writeList(kOrdersKey, list);
      queued = OfflineVaultService::savePendingOrder(e.body) || queued;
    } else if (queue == kBillChangesNotDelivered) {
      queued = queueOrderChange(e.body);
    }
    if (!queued) return false;
    not_delivered::resolve(queue, key);
    return true;
  }
  return false;
}

OrderDelivery& OrderDelivery::instance() {
  static OrderDelivery delivery;
  return delivery;
}

void OrderDelivery::remember(const QString& localId, const QString& backEndId) {
  if (localId.isEmpty() || backEndId.isEmpty() || localId == backEndId) return;
  aliases_.insert(localId, backEndId);
}

void OrderDelivery::forgetShop() {
  aliases_.clear();
  deliveredNumbers_.clear();
}

void OrderDelivery::resetForTesting() {
  aliases_.clear();
  deliveredNumbers_.clear();
  serial_ = 0;
  claims_.clear();
  releases_ = 0;
}

void OrderDelivery::claim(const QJsonObject& update) { ++claims_[claimKey(update)]; }

void OrderDelivery::release(const QJsonObject& update) {
  const QByteArray key = claimKey(update);
  if (--claims_[key] <= 0) claims_.remove(key);
  ++releases_;
}

bool OrderDelivery::isClaimed(const QJsonObject& update) const { return claims_.contains(claimKey(update)); }

namespace {
// The fields a person edits on a bill at this till after it was made.
const QStringList kEditedBillFields = {QStringLiteral("special_instructions"), QStringLiteral("discount"),
                                       QStringLiteral("total"),               QStringLiteral("items_json"),
                                       QStringLiteral("cash_received"),       QStringLiteral("payment_mode")};
// The statuses only a person's cancel or refund here gives a bill. Another
// status may be the kitchen's newer one on the back end, so it is left there
// unless the queued copy says it was set here.
const QStringList kStatusesSetHere = {QStringLiteral("Cancelled"), QStringLiteral("returned")};
}  // namespace

namespace {

// The queued copy as the back end holds it: only a field that reads
// differently there counts as changed since the post.
QJsonObject asTheBackEndHolds(const QJsonObject& queued, const QJsonObject& backEndCopy) {
  QJsonObject held = queued;
  const auto takeTheBackEnds = [&](const QString& field) {
    const QJsonValue there = backEndCopy.value(field);
    if (!there.isUndefined() && jsonValueText(there) != jsonValueText(queued.value(field))) held.insert(field, there);
  };
  for (const QString& field : kEditedBillFields) takeTheBackEnds(field);
  const QString status = QStringLiteral("status");
  if (kStatusesSetHere.contains(jsonValueText(queued.value(status))) || queued.value(kOrderStatusSetHereKey).toBool())
    takeTheBackEnds(status);
  return held;
}

// One delivered bill on its way through the step.
struct Settling {
  QJsonObject posted;
  QString localId;
  QString number;
  QString backEndId;
  QJsonValue finalNumber;
  QString finalText;
  // The queued copy, which may carry a change made while the bill travelled.
  std::optional<QJsonObject> current;
  QJsonObject changes;
  QList<QJsonObject> waiting;
  bool changeQueued = false;
};

Settling settlingOf(const OrderDelivery::Delivered& d) {
  Settling b;
  b.posted = d.found ? asTheBackEndHolds(d.posted, d.backEnd) : d.posted;
  b.localId = textOf(b.posted, kOrderIdKey);
  b.number = textOf(b.posted, kOrderNumberKey);
  b.backEndId = wholeIdText(d.backEnd.value(kOrderIdKey));
  if (b.backEndId == b.localId) b.backEndId.clear();
  b.finalNumber = d.backEnd.value(QStringLiteral("final_order_number"));
  if (isAbsentJson(b.finalNumber)) b.finalNumber = d.backEnd.value(kOrderNumberKey);
  if (isAbsentJson(b.finalNumber) || jsonValueText(b.finalNumber) == b.number) b.finalNumber = QJsonValue::Undefined;
  b.finalText = isAbsentJson(b.finalNumber) ? b.number : jsonValueText(b.finalNumber);
  return b;
}

// Finds each bill's queued copy (by id; by content when it has none) in one
// read of the queue; answers the queue without them.
QJsonArray takeOutOfQueue(QList<Settling>& bills) {
  QHash<QString, qsizetype> byId;
  QList<qsizetype> withoutId;
  for (qsizetype i = 0; i < bills.size(); ++i) {
    if (bills[i].localId.isEmpty()) withoutId.append(i);
    else if (!byId.contains(bills[i].localId)) byId.insert(bills[i].localId, i);
  }
  QJsonArray kept;
  for (const QJsonValue& v : readList(kOrdersKey)) {
    std::optional<qsizetype> owner;
    if (v.isObject()) {
      const QJsonObject m = v.toObject();
      const QString id = textOf(m, kOrderIdKey);
      if (!id.isEmpty()) {
        if (const auto it = byId.constFind(id); it != byId.cend()) owner = *it;
      } else {
        for (const qsizetype i : std::as_const(withoutId)) {
          if (m != bills[i].posted) continue;
          owner = i;
          break;
        }
      }
      if (owner && !bills[*owner].current) bills[*owner].current = m;
    }
    if (!owner) kept.append(v);
  }
  return kept;
}

// The delivered bills leave the queue and the vault, with what changed on
// them while they travelled queued in the very write that takes them out: a
// till stopped before the change arrives finds it waiting, not gone with the
// bill. False when that write failed: the bills stay queued and in the vault.
bool dequeue(QList<Settling>& bills) {
  const QJsonArray kept = takeOutOfQueue(bills);
  bool anyQueued = false;
  QJsonArray waiting;
  for (Settling& b : bills) {
    if (!b.current) continue;
    anyQueued = true;
    b.changes = changesSince(b.posted, *b.current);
    if (b.changes.isEmpty()) continue;
    b.waiting = changeEntries(b.backEndId.isEmpty() ? b.localId : b.backEndId, b.changes);
    for (QJsonObject& w : b.waiting) {
      if (b.backEndId.isEmpty()) w.insert(QStringLiteral("bill"), billSnapshot(b.posted));
      waiting.append(w);
    }
  }
  if (anyQueued) {
    QHash<QString, QString> texts{{kOrdersKey, compact(kept)}};
    if (!waiting.isEmpty()) {
      QJsonArray updates = readList(kUpdatesKey);
      for (const QJsonValue& w : std::as_const(waiting)) updates.append(w);
      texts.insert(kUpdatesKey, compact(updates));
    }
    if (PreferencesStore::instance()->setMany(QJsonObject(), texts)) {
      for (Settling& b : bills) b.changeQueued = !b.waiting.isEmpty();
    } else {
      QStringList numbers;
      for (const Settling& b : std::as_const(bills)) {
        if (b.current) numbers << b.number;
      }
      TWARN(lcSync) << "OrderDelivery: Could not take delivered orders " << numbers.join(QStringLiteral(", "))
                    << " out of the queue: " << PreferencesStore::instance()->lastError();
      return false;
    }
  }
  QList<QJsonObject> filed;
  for (const Settling& b : std::as_const(bills)) filed.append(b.current.value_or(b.posted));
  OfflineVaultService::removeBills(filed);
  return true;
}

// The cached copies take the back end's ids and numbers, and the queued
// changes that waited for an id name it.
void renameEverywhere(const QList<Settling>& bills) {
  QJsonArray cache = AppCacheService::getOrdersList();
  bool changed = false;
  QList<std::pair<QString, QString>> moves;
  for (const Settling& b : bills) {
    changed = renameIn(cache, b.localId, b.number, b.backEndId, b.finalNumber) || changed;
    if (!b.backEndId.isEmpty()) moves.append({b.localId, b.backEndId});
  }
  if (changed) AppCacheService::saveOrders(cache);
  readdressQueuedChanges(moves);
}

// Built outside the coroutines: GCC 12 rejects braced temporaries inside them.
QList<OrderDelivery::Held> heldOf(const QList<Settling>& bills) {
  QList<OrderDelivery::Held> held;
  held.reserve(bills.size());
  for (const Settling& b : bills) held.append(OrderDelivery::Held{b.localId, b.backEndId, b.finalText});
  return held;
}
QList<OrderDelivery::Held> oneHeld(const QString& localId, const QString& backEndId, const QString& number) {
  return {OrderDelivery::Held{localId, backEndId, number}};
}

// The local ids of `bills` without a back-end id that queued changes name.
QSet<QString> idsWithQueuedChanges(const QList<Settling>& bills) {
  QSet<QString> withoutId;
  for (const Settling& b : bills)
    if (b.backEndId.isEmpty() && !b.localId.isEmpty()) withoutId.insert(b.localId);
  QSet<QString> out;
  if (withoutId.isEmpty()) return out;
  for (const QJsonValue& v : readList(kUpdatesKey)) {
    const QString id = orderIdOfPath(v.toObject().value(QStringLiteral("path")).toString());
    if (withoutId.contains(id)) out.insert(id);
  }
  return out;
}

QList<OrderDelivery::Delivered> oneBill(QJsonObject posted, QJsonObject backEnd, bool found) {
  OrderDelivery::Delivered d;
  d.posted = std::move(posted);
  d.backEnd = std::move(backEnd);
  d.found = found;
  return {d};
}

}  // namespace

QCoro::Task<bool> OrderDelivery::recordFound(std::shared_ptr<ApiClient> api, QJsonObject queued,
                                             QJsonObject backEndCopy) {
  co_return co_await recordAll(std::move(api), oneBill(std::move(queued), std::move(backEndCopy), true));
}

QCoro::Task<bool> OrderDelivery::record(std::shared_ptr<ApiClient> api, QJsonObject posted, QJsonObject backEnd) {
  co_return co_await recordAll(std::move(api), oneBill(std::move(posted), std::move(backEnd), false));
}

QCoro::Task<bool> OrderDelivery::recordAll(std::shared_ptr<ApiClient> api, QList<Delivered> answered) {
  QList<Settling> bills;
  bills.reserve(answered.size());
  for (const Delivered& d : std::as_const(answered)) bills.append(settlingOf(d));
  // Counted delivered while still queued, a bill would be posted again.
  if (!dequeue(bills)) co_return false;
  for (const Settling& b : std::as_const(bills)) {
    if (!b.number.trimmed().isEmpty()) deliveredNumbers_.insert(b.number.trimmed());
    if (!b.backEndId.isEmpty()) remember(b.localId, b.backEndId);
  }
  renameEverywhere(bills);
  emit delivered(heldOf(bills));

  // A bill answered without its id is looked up when anything waits for that
  // id: a change made while it travelled, or one queued before (a delete).
  const QSet<QString> waitingForId = idsWithQueuedChanges(bills);
  for (Settling& b : bills) {
    if (b.changes.isEmpty() && !waitingForId.contains(b.localId)) continue;
    co_await sendChangesMadeMeanwhile(api, b.posted, b.localId, b.backEndId, b.finalText, b.changes, b.waiting,
                                      b.changeQueued);
  }
  co_return true;
}

// What changed on a delivered bill while it travelled goes to its back-end id.
QCoro::Task<void> OrderDelivery::sendChangesMadeMeanwhile(std::shared_ptr<ApiClient> api, QJsonObject posted,
                                                          QString localId, QString backEndId, QString finalText,
                                                          QJsonObject changes, QList<QJsonObject> waiting,
                                                          bool changeQueued) {
  // The follow-ups wait on the back end: a shop that left meanwhile took its
  // queues aside, and what they would queue or list is not the next shop's.
  const ShopSession shop;
  if (backEndId.isEmpty()) {
    // The answer named no id: the back end's list says which of its orders this is.
    try {
      const ApiResponse r = co_await api->get(QStringLiteral("/api/orders"), billListQuery());
      const QJsonArray list = r.data.toArray();
      if (const auto at = findOnServer(list, posted, QSet<qsizetype>(), localOrderNumbers())) backEndId = wholeIdText(list.at(*at).toObject().value(kOrderIdKey));
    } catch (const std::exception& e) {
      TWARN(lcSync) << "OrderDelivery: Could not look up delivered order " << textOf(posted, kOrderNumberKey) << ": "
                    << e.what();
    }
    if (shop.left()) co_return;
    if (!backEndId.isEmpty()) {
      renameCached(localId, finalText, backEndId, QJsonValue::Undefined);
      remember(localId, backEndId);
      readdressQueuedChanges(localId, backEndId);
      emit delivered(oneHeld(localId, backEndId, finalText));
    }
  }
  if (backEndId.isEmpty()) {
    if (!changeQueued)
      for (const QJsonObject& w : std::as_const(waiting)) queueOrderChange(w);
    co_return;
  }

  // The queued entries as they read now: under the back end's id, without the lookup's snapshot.
  const QList<QJsonObject> updates = changeEntries(backEndId, changes);
  for (const QJsonObject& update : updates) {
    const qint64 token = ++serial_;
    emit changeSent(token, update);
    try {
      co_await api->sendRawJson(QStringLiteral("PUT"), update.value(QStringLiteral("path")).toString(),
                                compact(update.value(QStringLiteral("body")).toObject()).toUtf8());
      if (changeQueued && shop.holds()) forgetQueuedChange(update);
    } catch (const ApiException& e) {
      if (shop.left()) {
        emit changeAnswered(token);
        co_return;
      }
      TWARN(lcSync) << "OrderDelivery: The change of order " << finalText << " made while it travelled failed: "
                    << e.message;
      if (keepsWaiting(e.statusCode())) {
        if (!changeQueued) queueOrderChange(update);
      } else if (setBillChangeAside(update, e.statusCode(), not_delivered::reasonOf(e))) {
        if (changeQueued) forgetQueuedChange(update);
        emit changeRefused(update, posted.value(QStringLiteral("status")).toString());
      }
    } catch (const std::exception& e) {
      TWARN(lcSync) << "OrderDelivery: The change of order " << finalText << " made while it travelled failed: "
                    << e.what();
      if (!changeQueued && shop.holds()) queueOrderChange(update);
    }
    emit changeAnswered(token);
  }
}

}  // namespace tallimor
