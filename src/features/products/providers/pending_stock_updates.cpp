/*
 * Keeps stock changes owed to the back end as a JSON list in the preferences and works out from it
 * what to send and what to show. Movements are merged per product when queued, folded into one
 * Pending for delivery, and subtracted again once delivered. A send is noted before it leaves; the
 * count read back later decides whether the note is settled, dropped or handed to a person on the
 * "Not delivered" list, from which sendAgain queues it anew. Nothing is held in memory between
 * calls: a change reads the stored list, edits the copy and writes it back whole.
 */
#include "features/products/providers/pending_stock_updates.h"

#include "core/network/not_delivered.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"

#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace tallimor::pending_stock {
namespace {

const QString kProductId = QStringLiteral("product_id");
const QString kStock = QStringLiteral("stock_available");
// The presence of this key, not its value, separates a movement from a whole count, in queue
// entries as well as in sending notes and refused bodies.
const QString kChange = QStringLiteral("change");
const QString kBatchChanges = QStringLiteral("batch_changes");

// An empty list removes the preference instead of storing "[]"; entries() reads a missing value as
// an empty list.
bool write(const QJsonArray& list) {
  auto prefs = PreferencesStore::instance();
  if (list.isEmpty()) return prefs->remove(kKey);
  return prefs->setString(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// Queue and companion preferences go through a single setMany call, so they share one result. The
// queue must be in either `values` or `removals`: an emptied list that was in neither would leave
// its old text stored.
bool writeWith(const QJsonArray& list, const WrittenWith& with) {
  if (with.isEmpty()) return write(list);
  QJsonObject values = with.values;
  QStringList removals = with.removals;
  if (list.isEmpty()) removals << kKey;
  else values.insert(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  return PreferencesStore::instance()->setMany(values, removals);
}

// One object whose keys are product ids as decimal text and whose values are the notes built by
// noteFor. It is stored as a JSON object, unlike the queue, which is stored as text. A missing
// preference reads as an empty object.
QJsonObject sendingNotes() { return PreferencesStore::instance()->value(kSendingKey).toObject(); }

// The queue and the sending notes in one write: a note never outlives the
// settling of what it carried, nor the other way round.
bool writeWithNotes(const QJsonArray& list, const QJsonObject& notes) {
  // `with` is never empty here, since the notes are either written or removed, so writeWith takes
  // its setMany path.
  WrittenWith with;
  if (notes.isEmpty()) with.removals << kSendingKey;
  else with.values.insert(kSendingKey, notes);
  return writeWith(list, with);
}

// A movement whose change is 0 still counts as one: sales and cancels may have evened out, or only
// batches moved.
bool isMovement(const QJsonObject& e) { return e.contains(kChange); }

QHash<QString, qint64> batchChangesOf(const QJsonObject& e) {
  QHash<QString, qint64> out;
  const QJsonObject o = e.value(kBatchChanges).toObject();
  for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), json::readWhole(it.value(), 0));
  return out;
}

// Zero changes are left out, so an empty object means that no batch has anything left to move.
// takeDelivered relies on this to decide whether an entry is finished.
QJsonObject batchChangesJson(const QHash<QString, qint64>& changes) {
  QJsonObject o;
  for (auto it = changes.cbegin(); it != changes.cend(); ++it)
    if (it.value() != 0) o.insert(it.key(), it.value());
  return o;
}

// A batch is known by its id; one stored without an id by its place in the list.
QString batchIdOf(const QJsonObject& batch, qsizetype index) {
  // A numeric id 7 and a text id "7" give the same key. A batch without an id at index 2 becomes
  // "#2", which finds the same batch again only while the list keeps its order.
  const QJsonValue id = batch.value(QStringLiteral("batchId"));
  if (id.isString() && !id.toString().isEmpty()) return id.toString();
  if (id.isDouble()) return QString::number(id.toInteger());
  return QStringLiteral("#") + QString::number(index);
}

// Gives the record only when the text is a JSON object. Text of another form, or that fails to
// parse, gives nothing, and the callers then leave batches out of account.
std::optional<QJsonObject> expiryRecord(const std::optional<QString>& text) {
  if (!text || !text->trimmed().startsWith(QLatin1Char('{'))) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

// Quantity by batch id, under the same ids applyTo looks up, so a change computed from these maps
// finds its batch there.
QHash<QString, qint64> batchQuantities(const std::optional<QString>& text) {
  QHash<QString, qint64> out;
  const auto record = expiryRecord(text);
  if (!record) return out;
  const QJsonArray batches = record->value(QStringLiteral("batches")).toArray();
  for (qsizetype i = 0; i < batches.size(); ++i) {
    const QJsonObject b = batches[i].toObject();
    out.insert(batchIdOf(b, i), json::readWhole(b.value(QStringLiteral("quantity")), 0));
  }
  return out;
}

}  // namespace

QJsonArray entries() {
  const QJsonValue stored = PreferencesStore::instance()->value(kKey);
  // write() stores text, which is parsed below; a value held directly as a JSON array is accepted
  // too.
  if (stored.isArray()) return stored.toArray();
  if (!stored.isString()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
  if (!doc.isArray()) {
    TWARN(lcStorage) << "The queued stock counts are not a JSON list; they are left as they are";
    return {};
  }
  return doc.array();
}

bool queue(qint64 productId, qint64 stock, const QJsonObject& body) {
  QJsonArray list = entries();
  // Runs backwards so that removeAt does not shift entries still to be visited. Only whole counts
  // of the product are replaced; its movements stay, and the new count is appended, possibly
  // behind such a movement. stockByProduct therefore cannot rely on list order.
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const QJsonObject e = list[i].toObject();
    if (!isMovement(e) && json::readWhole(e.value(kProductId)) == productId) list.removeAt(i);
  }
  list.append(QJsonObject{{kProductId, productId}, {kStock, stock}, {QStringLiteral("body"), body}});
  const bool ok = write(list);
  if (!ok) TWARN(lcStorage) << "Could not queue the stock count of product " << productId;
  return ok;
}

// Both the product and the count must match: if 12 was delivered and a count of 15 has been queued
// since, the 15 stays. When nothing matches there is nothing to write, and the answer is true.
bool settle(qint64 productId, qint64 stock) {
  QJsonArray list = entries();
  bool dropped = false;
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const QJsonObject e = list[i].toObject();
    if (isMovement(e)) continue;
    if (json::readWhole(e.value(kProductId)) == productId && json::readWhole(e.value(kStock)) == stock) {
      list.removeAt(i);
      dropped = true;
    }
  }
  return !dropped || write(list);
}

bool writeAlone(const WrittenWith& with) {
  auto prefs = PreferencesStore::instance();
  // With nothing to record this succeeds without touching the preferences.
  if (with.isEmpty() || prefs->setMany(with.values, with.removals)) return true;
  TWARN(lcStorage) << "Could not record a stock change that moved nothing: " << prefs->lastError();
  return false;
}

// Keeps one movement entry per product by adding each new change to the one queued. Queued -2
// shown as 8, then a movement of -3 shown as 5, becomes -5 shown as 5: changes add up, while the
// shown count is replaced by the latest. A sum of 0 is still kept as an entry.
bool queueMovements(const QList<Movement>& movements, const WrittenWith& with) {
  QJsonArray list = entries();
  // Position in `list` of each product's movement entry. Whole counts are left out, so a movement
  // is never merged into one. Positions stay valid because the loop below only replaces or
  // appends.
  QHash<qint64, qsizetype> at;
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonObject e = list[i].toObject();
    const auto id = json::readWhole(e.value(kProductId));
    if (id && isMovement(e)) at.insert(*id, i);
  }
  for (const Movement& m : movements) {
    qint64 change = m.change;
    QHash<QString, qint64> batches = m.batchChanges;
    const auto found = at.constFind(m.productId);
    if (found != at.cend()) {
      const QJsonObject old = list[*found].toObject();
      change += json::readWhole(old.value(kChange), 0);
      const QHash<QString, qint64> oldBatches = batchChangesOf(old);
      for (auto it = oldBatches.cbegin(); it != oldBatches.cend(); ++it) batches[it.key()] += it.value();
    }
    const QJsonObject entry{{kProductId, m.productId},
                            {kChange, change},
                            {kStock, m.shown},
                            {kBatchChanges, batchChangesJson(batches)}};
    if (found != at.cend()) {
      list[*found] = entry;
    } else {
      // Recorded before the append, while list.size() is still the index the entry will get. A
      // second movement of the same product in this call then merges with it instead of adding
      // another entry.
      at.insert(m.productId, list.size());
      list.append(entry);
    }
  }
  const bool ok = writeWith(list, with);
  if (!ok) TWARN(lcStorage) << "Could not queue the stock movements of " << movements.size() << " products";
  return ok;
}

// Folds the list into one Pending per product: movements are summed, and a later whole count
// replaces an earlier one. Both can be present, the whole count then being the base the change is
// added to.
QHash<qint64, Pending> pendingByProduct() {
  QHash<qint64, Pending> out;
  for (const QJsonValue& v : entries()) {
    const QJsonObject e = v.toObject();
    const auto id = json::readWhole(e.value(kProductId));
    if (!id) {
      TWARN(lcSync) << "A queued stock update names no product; it stays queued";
      continue;
    }
    Pending& p = out[*id];
    if (isMovement(e)) {
      p.hasMovement = true;
      p.change += json::readWhole(e.value(kChange), 0);
      const QHash<QString, qint64> batches = batchChangesOf(e);
      for (auto it = batches.cbegin(); it != batches.cend(); ++it) p.batchChanges[it.key()] += it.value();
    } else if (const auto stock = json::readWhole(e.value(kStock))) {
      p.wholeCount = *stock;
      p.wholeBody = e.value(QStringLiteral("body")).toObject();
    }
  }
  // `out[*id]` above creates a Pending even for an entry whose whole count cannot be read. Those
  // carry nothing to deliver and are removed, so a product in the answer has a whole count, a
  // movement or both.
  for (auto it = out.begin(); it != out.end();) {
    if (!it->wholeCount && !it->hasMovement) it = out.erase(it);
    else ++it;
  }
  return out;
}

namespace {

// Takes `sent` of one product out of the queue and its note out of `notes`;
// true when either changed.
bool takeDelivered(QJsonArray& list, QJsonObject& notes, qint64 productId, const Pending& sent) {
  // A note alone is reason enough to write: it must go even when the queue no longer holds what
  // was sent.
  bool changed = notes.contains(QString::number(productId));
  notes.remove(QString::number(productId));
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    QJsonObject e = list[i].toObject();
    if (json::readWhole(e.value(kProductId)) != productId) continue;
    if (!isMovement(e)) {
      // A whole count is taken out only if it is still the one sent; a different one was queued
      // meanwhile and stays.
      if (sent.wholeCount && json::readWhole(e.value(kStock)) == *sent.wholeCount) {
        list.removeAt(i);
        changed = true;
      }
      continue;
    }
    if (!sent.hasMovement) continue;
    // Subtracts rather than removes, because queueMovements may have merged newer changes into
    // this entry. With -3 sent and -5 queued by now, -2 stays for the next delivery. Batches are
    // reduced the same way.
    const qint64 change = json::readWhole(e.value(kChange), 0) - sent.change;
    QHash<QString, qint64> batches = batchChangesOf(e);
    for (auto it = sent.batchChanges.cbegin(); it != sent.batchChanges.cend(); ++it) batches[it.key()] -= it.value();
    const QJsonObject left = batchChangesJson(batches);
    changed = true;
    // Both parts must be used up. A change of 0 with a batch still to move, for instance one batch
    // up 2 and another down 2, has to stay queued.
    if (change == 0 && left.isEmpty()) {
      list.removeAt(i);
      continue;
    }
    e.insert(kChange, change);
    e.insert(kBatchChanges, left);
    list[i] = e;
  }
  return changed;
}

// The change is written only for a real movement, because carriedBy reads its presence as
// hasMovement. The body of a whole count is not noted: takeDelivered matches on the count alone.
QJsonObject noteFor(qint64 base, qint64 count, const Pending& sent, const QString& key) {
  QJsonObject note{{QStringLiteral("base"), base}, {QStringLiteral("count"), count}, {write_key::kField, key}};
  if (sent.hasMovement) {
    note.insert(kChange, sent.change);
    note.insert(kBatchChanges, batchChangesJson(sent.batchChanges));
  }
  if (sent.wholeCount) note.insert(QStringLiteral("whole_count"), *sent.wholeCount);
  return note;
}

}  // namespace

bool settleDelivered(qint64 productId, const Pending& sent) {
  return settleDelivered(QHash<qint64, Pending>{{productId, sent}});
}

bool settleDelivered(const QHash<qint64, Pending>& sent) {
  if (sent.isEmpty()) return true;
  QJsonArray list = entries();
  QJsonObject notes = sendingNotes();
  bool changed = false;
  // `|=` calls takeDelivered for every product. A short-circuiting `||` would stop after the first
  // change and leave the others queued.
  for (auto it = sent.cbegin(); it != sent.cend(); ++it) changed |= takeDelivered(list, notes, it.key(), it.value());
  return !changed || writeWithNotes(list, notes);
}

std::optional<QString> noteSending(qint64 productId, qint64 base, qint64 count, const Pending& sent) {
  const auto keys = noteSendings({Sending{productId, base, count, sent}});
  if (!keys) return std::nullopt;
  return keys->value(productId);
}

// Each product gets a fresh key, and its new note replaces its earlier one, so an earlier send has
// to be resolved before this call. Notes of products not in `sends` are kept. The keys are handed
// out only after the write succeeded.
std::optional<QHash<qint64, QString>> noteSendings(const QList<Sending>& sends) {
  QHash<qint64, QString> keys;
  if (sends.isEmpty()) return keys;
  QJsonObject notes = sendingNotes();
  for (const Sending& s : sends) {
    const QString key = write_key::fresh();
    notes.insert(QString::number(s.productId), noteFor(s.base, s.count, s.sent, key));
    keys.insert(s.productId, key);
  }
  if (PreferencesStore::instance()->setMany(QJsonObject{{kSendingKey, notes}})) return keys;
  TWARN(lcStorage) << "Could not note the stock counts sent for " << sends.size() << " products";
  return std::nullopt;
}

namespace {

QJsonObject noteOf(qint64 productId) { return sendingNotes().value(QString::number(productId)).toObject(); }

// Reads back what noteFor wrote, so that settling subtracts exactly what the send carried, not
// what is queued by now. wholeBody stays empty.
Pending carriedBy(const QJsonObject& note) {
  Pending sent;
  sent.hasMovement = note.contains(kChange);
  sent.change = json::readWhole(note.value(kChange), 0);
  sent.batchChanges = batchChangesOf(note);
  sent.wholeCount = json::readWhole(note.value(QStringLiteral("whole_count")));
  return sent;
}

}  // namespace

// Compares the back end's count with both ends of the noted send. For a send from 10 to 8: reading
// 10 means it was not stored, so the note goes and the verdict is None; reading 8 gives Unknown
// with countEqual true; reading 7 gives Unknown with countEqual false. A field missing from the
// note matches no count.
EarlierSend earlierSend(qint64 productId, qint64 backEndCount) {
  const QJsonObject note = noteOf(productId);
  if (note.isEmpty()) return {};
  const bool equal = json::readWhole(note.value(QStringLiteral("count"))) == backEndCount;
  const bool unmoved = json::readWhole(note.value(QStringLiteral("base"))) == backEndCount;
  // Must come before the test of `unmoved` alone: a send from 10 to 10, as when only batches
  // moved, would otherwise be taken for one that was not stored.
  if (equal && unmoved) return {EarlierSend::Verdict::Arrived, true, {}};
  // The count is the one the send started from: it was not stored. The note
  // goes and the change is sent again, as if none had been noted.
  if (unmoved) {
    dropEarlierSend(productId);
    return {};
  }
  return {EarlierSend::Verdict::Unknown, equal, note.value(write_key::kField).toString()};
}

// Touches only the note; what it carried stays in the queue and goes out with the next delivery.
// True when there was no note to drop. Once the last note goes, the whole preference is removed.
bool dropEarlierSend(qint64 productId) {
  QJsonObject notes = sendingNotes();
  if (!notes.contains(QString::number(productId))) return true;
  notes.remove(QString::number(productId));
  if (PreferencesStore::instance()->setMany(notes.isEmpty() ? QJsonObject{} : QJsonObject{{kSendingKey, notes}},
                                            notes.isEmpty() ? QStringList{kSendingKey} : QStringList{}))
    return true;
  TWARN(lcStorage) << "Could not clear the stock sending note of product " << productId;
  return false;
}

// False means either that no note exists or that the queue could not be written; in the second
// case the change is still queued.
bool settleEarlierSend(qint64 productId) {
  const QJsonObject note = noteOf(productId);
  if (note.isEmpty()) return false;
  TLOG(lcSync) << "The stock count last sent for product " << productId << " had arrived; it is not sent again";
  return settleDelivered(productId, carriedBy(note));
}

bool doubtEarlierSend(qint64 productId, qint64 backEndCount, const QString& what) {
  const QJsonObject note = noteOf(productId);
  if (note.isEmpty()) return false;
  const Pending sent = carriedBy(note);
  NotDelivered doubt;
  doubt.queue = kNotDeliveredQueue;
  doubt.key = QString::number(productId);
  doubt.what = what;
  doubt.reason = QStringLiteral("Not known to have arrived: the back end shows %1, the count this till sent over %2, "
                                "which another till's change could have made too. Send again if the back end's "
                                "count lacks this change.")
                     .arg(backEndCount)
                     .arg(json::readWhole(note.value(QStringLiteral("base")), 0));
  doubt.at = Clock::instance().now();
  // refusedBody also takes in what an entry already waiting for this product holds, so its
  // movement is carried on in the new one.
  doubt.body = refusedBody(productId, QJsonObject{{kStock, backEndCount}}, sent);
  // The list is written before the queue is settled. The other way round, a failed add would lose
  // the change, as it would be in neither place.
  if (!not_delivered::add(doubt)) {
    TWARN(lcStorage) << "The stock of product " << productId << " in doubt stays queued: the list could not be written";
    return false;
  }
  TWARN(lcSync) << "The stock count last sent for product " << productId << " may not have arrived; a person decides";
  return settleDelivered(productId, sent);
}

QHash<qint64, qint64> stockByProduct() {
  QHash<qint64, qint64> out;
  // Products whose movement has been seen. With a movement showing 7 and a whole count of 9 the
  // answer is 7 in either order: a later movement overwrites the count, and a later count is
  // skipped.
  QSet<qint64> moved;
  for (const QJsonValue& v : entries()) {
    const QJsonObject e = v.toObject();
    const auto id = json::readWhole(e.value(kProductId));
    const auto stock = json::readWhole(e.value(kStock));
    if (!id || !stock) continue;
    // A movement's count was shown after any whole count of the same product.
    if (isMovement(e)) moved.insert(*id);
    else if (moved.contains(*id)) continue;
    out.insert(*id, *stock);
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
    // toObject() gave a copy, so the edited product has to be put back into the array.
    products[i] = p;
  }
}

// A product at 20 with a change of -3 becomes 17; with a whole count of 12 pending it becomes 9,
// its own 20 being ignored. The product count may go below 0, whereas batch quantities stop there.
void applyTo(QJsonObject& product, const Pending& pending) {
  const qint64 base = pending.wholeCount ? *pending.wholeCount : json::readWhole(product.value(kStock), 0);
  product.insert(kStock, base + pending.change);
  if (pending.batchChanges.isEmpty()) return;
  const QJsonValue expiryValue = product.value(QStringLiteral("expiry_date"));
  auto record = expiryRecord(expiryValue.isString() ? std::optional<QString>(expiryValue.toString()) : std::nullopt);
  // Without a readable expiry record only the count is moved; the text in expiry_date stays as it
  // came.
  if (!record) return;
  QJsonArray batches = record->value(QStringLiteral("batches")).toArray();
  for (qsizetype i = 0; i < batches.size(); ++i) {
    QJsonObject b = batches[i].toObject();
    const auto found = pending.batchChanges.constFind(batchIdOf(b, i));
    // Batches without a pending change keep their quantity, and a change whose batch is not in
    // this record has no effect on it.
    if (found == pending.batchChanges.cend()) continue;
    b.insert(QStringLiteral("quantity"), std::max<qint64>(0, json::readWhole(b.value(QStringLiteral("quantity")), 0) + *found));
    batches[i] = b;
  }
  record->insert(QStringLiteral("batches"), batches);
  product.insert(QStringLiteral("expiry_date"), QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact)));
}

// Works in two steps: lays the pending changes over the products, then writes the resulting counts
// into the queue as shown counts. With -2 queued and shown as 8, an answer of 15 is shown as 13
// and the entry's count becomes 13, while its change stays -2.
void overlayAnswer(QJsonArray& products) {
  const QHash<qint64, Pending> pending = pendingByProduct();
  if (pending.isEmpty()) return;
  QHash<qint64, qint64> shown;
  for (qsizetype i = 0; i < products.size(); ++i) {
    QJsonObject p = products[i].toObject();
    const auto id = json::readWhole(p.value(QStringLiteral("id")));
    if (!id) continue;
    const auto found = pending.constFind(*id);
    if (found == pending.cend()) continue;
    applyTo(p, *found);
    products[i] = p;
    // Whole-count entries need no such update: applyTo shows the very count they already hold.
    if (found->hasMovement) shown.insert(*id, json::readWhole(p.value(kStock), 0));
  }
  if (shown.isEmpty()) return;
  QJsonArray list = entries();
  bool changed = false;
  for (qsizetype i = 0; i < list.size(); ++i) {
    QJsonObject e = list[i].toObject();
    const auto id = json::readWhole(e.value(kProductId));
    // Entries that already hold the shown count are skipped, so an answer that changes nothing
    // causes no write.
    if (!id || !isMovement(e) || !shown.contains(*id) || json::readWhole(e.value(kStock)) == shown.value(*id)) continue;
    e.insert(kStock, shown.value(*id));
    list[i] = e;
    changed = true;
  }
  if (changed && !write(list)) TWARN(lcStorage) << "Could not note the counts shown for the queued stock movements";
}

// Merges the new refusal with any entry still waiting for the product. Changes add up, so -2
// waiting and -3 refused now give -5. A whole count cannot be added: the one in `pending` wins,
// and a waiting one is used only if there is none.
QJsonObject refusedBody(qint64 productId, const QJsonObject& sent, const Pending& pending) {
  qint64 change = pending.change;
  QHash<QString, qint64> batches = pending.batchChanges;
  bool hasMovement = pending.hasMovement;
  std::optional<qint64> wholeCount = pending.wholeCount;
  QJsonObject wholeBody = pending.wholeBody;
  for (const NotDelivered& e : not_delivered::all(kNotDeliveredQueue)) {
    if (e.key != QString::number(productId)) continue;
    const QJsonObject earlier = e.body.value(QStringLiteral("pending")).toObject();
    if (earlier.contains(kChange)) {
      hasMovement = true;
      change += json::readWhole(earlier.value(kChange), 0);
      const QHash<QString, qint64> more = batchChangesOf(earlier);
      for (auto it = more.cbegin(); it != more.cend(); ++it) batches[it.key()] += it.value();
    }
    if (!wholeCount) {
      wholeCount = json::readWhole(earlier.value(QStringLiteral("whole_count")));
      wholeBody = earlier.value(QStringLiteral("body")).toObject();
    }
  }
  // The keys are written only for what exists, because sendAgain decides by their presence what to
  // queue.
  QJsonObject movement;
  if (hasMovement) {
    movement.insert(kChange, change);
    movement.insert(kBatchChanges, batchChangesJson(batches));
  }
  if (wholeCount) {
    movement.insert(QStringLiteral("whole_count"), *wholeCount);
    movement.insert(QStringLiteral("body"), wholeBody);
  }
  return QJsonObject{{QStringLiteral("sent"), sent}, {QStringLiteral("pending"), movement}};
}

bool sendAgain(const QString& fromQueue, const QString& key) {
  bool readable = false;
  // Entries of this queue are keyed by product id, so a key that is not a whole number cannot
  // belong to it.
  const qint64 productId = key.toLongLong(&readable);
  if (fromQueue != kNotDeliveredQueue || !readable) return false;
  std::optional<NotDelivered> refused;
  for (const NotDelivered& e : not_delivered::all(fromQueue))
    if (e.key == key) refused = e;
  if (!refused) return true;  // already resolved elsewhere
  const QJsonObject sent = refused->body.value(QStringLiteral("sent")).toObject();
  const QJsonObject movement = refused->body.value(QStringLiteral("pending")).toObject();
  bool queued = true;
  // The whole count goes back before the movement, so that stockByProduct below already sees it: a
  // count of 12 queued here with a change of -3 makes the shown count 9.
  if (const auto whole = json::readWhole(movement.value(QStringLiteral("whole_count")))) {
    // A whole count queued since was taken later: it stays.
    const bool later = pendingByProduct().value(productId).wholeCount.has_value();
    if (!later) queued = queue(productId, *whole, movement.value(QStringLiteral("body")).toObject());
  }
  // Remembers exactly the movement put back, so that it can be taken out again if the list entry
  // cannot be resolved.
  Pending back;
  if (queued && movement.contains(kChange)) {
    Movement m;
    m.productId = productId;
    m.change = json::readWhole(movement.value(kChange), 0);
    m.batchChanges = batchChangesOf(movement);
    // The count shown stays what this till shows: a movement queued since
    // already counts from it; else the count shown when it was sent.
    const QHash<qint64, qint64> shown = stockByProduct();
    m.shown = shown.contains(productId) ? shown.value(productId) + m.change
                                        : json::readWhole(sent.value(kStock), 0);
    queued = queueMovements({m});
    back.hasMovement = queued;
    back.change = m.change;
    back.batchChanges = m.batchChanges;
  }
  // The list entry has not been touched yet, so the refusal still waits there and can be tried
  // again.
  if (!queued) return false;
  if (not_delivered::resolve(fromQueue, key)) return true;
  // Still on the list: a person may send it again, so it must not be queued twice.
  if (back.hasMovement) settleDelivered(productId, back);
  return false;
}

QHash<QString, qint64> batchChangesBetween(const std::optional<QString>& before, const std::optional<QString>& after) {
  QHash<QString, qint64> out;
  const QHash<QString, qint64> from = batchQuantities(before);
  const QHash<QString, qint64> to = batchQuantities(after);
  for (auto it = to.cbegin(); it != to.cend(); ++it) {
    const qint64 d = it.value() - from.value(it.key(), 0);
    // Only batches present on both sides count as moved. If A goes from 5 to 3, B stays at 4 and C
    // is new, the answer is just A with -2; a batch that disappeared is left out like C.
    if (from.contains(it.key()) && d != 0) out.insert(it.key(), d);
  }
  return out;
}

}  // namespace tallimor::pending_stock
