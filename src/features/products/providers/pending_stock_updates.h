#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

// Stock movements that have not reached the back end yet, kept in the
// preference "pending_stock_updates" as a JSON list.
//
// A movement entry is {"product_id", "change", "stock_available", "batch_changes"}:
// how much sales, cancels and edits moved the product (and each expiry batch,
// by batch id) since the back end last took it, and the count this till shows
// with it. The back end only takes whole records, so delivery re-reads the
// product and sends its count plus the change: another till's count and a
// later local change are never overwritten by an older one.
//
// Entries written before movements were kept ({"product_id", "stock_available",
// "body"}, no "change") are whole counts; they are delivered once, as the base
// a movement of the same product is added to.
namespace tallimor::pending_stock {

inline const QString kKey = QStringLiteral("pending_stock_updates");

QJsonArray entries();

// A whole count in the earlier form (kept so queues written then deliver once).
bool queue(qint64 productId, qint64 stock, const QJsonObject& body);
// Drops the whole-count entry of that product when it still holds `stock`.
bool settle(qint64 productId, qint64 stock);

struct Movement {
  qint64 productId = 0;
  qint64 change = 0;
  qint64 shown = 0;                     // the count this till shows after it
  QHash<QString, qint64> batchChanges;  // by batch id
};
// Other preferences written in the same write as the queue: a record that
// says a movement was made never outlives it, nor the other way round.
struct WrittenWith {
  QJsonObject values;
  QStringList removals;
  bool isEmpty() const { return values.isEmpty() && removals.isEmpty(); }
};
// Writes `with` alone, when a change moved nothing after all; false when the
// preferences could not be written.
bool writeAlone(const WrittenWith& with);
// Adds the movements to those queued, with `with`, in one write of the
// preferences; false when the preferences could not be written.
bool queueMovements(const QList<Movement>& movements, const WrittenWith& with = {});

// What is still to be delivered for one product.
struct Pending {
  std::optional<qint64> wholeCount;  // an earlier-form entry
  QJsonObject wholeBody;             // its stored body
  qint64 change = 0;
  QHash<QString, qint64> batchChanges;
  bool hasMovement = false;
};
QHash<qint64, Pending> pendingByProduct();

// Takes a delivered `sent` out of the queue: its whole count and exactly its
// movement, so a movement queued while it travelled stays. The product's
// sending note goes in the same write.
bool settleDelivered(qint64 productId, const Pending& sent);
// The same for every product a delivery pass took, in one write.
bool settleDelivered(const QHash<qint64, Pending>& sent);

// A whole-product PUT whose answer never came may still have been stored:
// before it goes out, the count it sends over the back end's `base` is noted
// with what it carries and the key the PUT goes with (kept in
// "pending_stock_sending"). Answers that key; nothing when the note could
// not be written: the product is not sent then.
inline const QString kSendingKey = QStringLiteral("pending_stock_sending");
std::optional<QString> noteSending(qint64 productId, qint64 base, qint64 count, const Pending& sent);
// Every send of a delivery pass noted in one write before the first leaves.
// A kill between two sends leaves a note for each, sent or not: the next
// read of the back end's counts tells which (a count still at its base was
// not stored). Answers each product's key; nothing when the notes could not
// be written: none is sent then.
struct Sending {
  qint64 productId = 0;
  qint64 base = 0;
  qint64 count = 0;
  Pending sent;
};
std::optional<QHash<qint64, QString>> noteSendings(const QList<Sending>& sends);

// What the back end's count, read again, says of the send last noted.
struct EarlierSend {
  enum class Verdict {
    None,     // nothing was noted
    Arrived,  // the count sent is the count it started from: nothing moved
    Unknown   // only the send's key can tell whether it arrived
  };
  Verdict verdict = Verdict::None;
  bool countEqual = false;  // the back end holds the count sent (it, or another till's equal change)
  QString key;              // the key it went with; empty for a send noted before keys were kept
};
EarlierSend earlierSend(qint64 productId, qint64 backEndCount);
// The noted send did not arrive: the note goes, the change is sent again.
bool dropEarlierSend(qint64 productId);
// The noted send arrived: what it carried leaves the queue with its note.
bool settleEarlierSend(qint64 productId);
// The noted send cannot be told from another till's equal change: what it
// carried leaves the queue for the "Not delivered" list under `what`, with
// both counts, for a person to send again; false when the list could not
// be written (it stays queued then).
bool doubtEarlierSend(qint64 productId, qint64 backEndCount, const QString& what);

// The count this till shows per product (the cache is laid over with it).
QHash<qint64, qint64> stockByProduct();
// Puts shown counts into a products list as the cache gave it.
void overlay(QJsonArray& products, const QHash<qint64, qint64>& stock);

// `product` (a back-end record) with what is pending laid over it: the whole
// count in place of its own, the change added, each batch moved (never below 0).
void applyTo(QJsonObject& product, const Pending& pending);
// A back-end answer with everything pending laid over it; the counts shown
// for queued movements follow the answer, so a later cache read agrees.
void overlayAnswer(QJsonArray& products);

// Refusals for good wait on the "Not delivered" list under this queue, one
// per product. The entry's body holds what was sent ("sent") and the movement
// itself ("pending"): sending again queues the movement, never the count sent
// then, so a count taken since is moved, not overwritten.
inline const QString kNotDeliveredQueue = QStringLiteral("stock");
// A product refused again while its earlier refusal still waits holds both
// movements: the list keeps one entry per product.
QJsonObject refusedBody(qint64 productId, const QJsonObject& sent, const Pending& pending);
// Puts a refused product's movement back in the queue and takes it off the
// list; false when either could not be written (the entry then stays).
bool sendAgain(const QString& queue, const QString& key);

// The batch movement from `before` to `after` (expiry records), by batch id.
QHash<QString, qint64> batchChangesBetween(const std::optional<QString>& before, const std::optional<QString>& after);

}  // namespace tallimor::pending_stock
