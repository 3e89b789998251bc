#pragma once

#include "features/orders/providers/order_merge.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;

// The index in `server` of the back end's copy of `bill`, skipping the copies
// already matched to other bills (`taken`); a copy under the bill's own number
// is preferred to a renumbered one. A copy under a number this till gave out
// (`localNumbers`) is that bill's, never another bill renumbered.
std::optional<qsizetype> findOnServer(const QJsonArray& server, const QJsonObject& bill,
                                      const QSet<qsizetype>& taken = {}, const QSet<QString>& localNumbers = {});

// The numbers of the bills this till holds: queued, cached, or delivered
// during this run.
QSet<QString> localOrderNumbers();
// The same with the queue as the caller has just read it.
QSet<QString> localOrderNumbers(const QJsonArray& queue);

// The Idempotency-Key every post of the bill `id` carries: this till's
// number and the id (two tills can make a bill in one millisecond). Bills
// made before keys carried the till keep the id alone, the key the back end
// may already hold them under; where that line falls is kept with the device
// from the first time it is asked (`kBillKeysSinceKey`).
inline const QString kBillKeysSinceKey = QStringLiteral("device_bill_till_keys_since");
QString billWriteKey(const QString& id);
// The header a bill's post carries its key in; none for a bill without one.
QMap<QByteArray, QByteArray> billKeyHeader(const QString& id);
// Every read of the back end's bills asks for its newest, as many as the store keeps track of.
QUrlQuery billListQuery();
// Draws the line at the bill made at `madeMs` when none is drawn yet, so it
// and every bill after it carry the till.
void keepBillKeysLine(qint64 madeMs);

// Queues a change of an order ({method, path, body}) for the synchroniser.
// False when it could not be stored.
bool queueOrderChange(const QJsonObject& update);
// Takes one queued change equal to `update` out of the queue. True when it is
// gone (or was not there).
bool forgetOrderChange(const QJsonObject& update);

// The status each bill numbered in `numbers` has as this till stored it: its
// cached copy, its queued copy, then the status changes queued for it. A
// status change is queued before the bill is written with it, so a stop
// between the two still counts the change that will reach the back end.
QHash<QString, QString> storedBillStatuses(const QSet<QString>& numbers);

// Marks a queued bill whose status was set here after it was made: a lookup
// that finds the back end's copy (the post's answer lost) sends that status
// on, whatever the back end holds. Never posted with the bill.
inline const QString kOrderStatusSetHereKey = QStringLiteral("status_set_here");

// On a queued status change whose step moved the bill's goods, so that a
// refusal takes them back with the status; never sent.
inline const QString kOrderChangeMovesStockKey = QStringLiteral("moves_stock");

// Bills and changes of bills the back end refused for good wait on the "Not
// delivered" list under these queue names until a person resolves them.
inline const QString kBillsNotDelivered = QStringLiteral("orders");
inline const QString kBillChangesNotDelivered = QStringLiteral("order_updates");

// The bill `posted` was refused for good: the queued copy (with whatever was
// changed on it meanwhile) leaves the queue and the vault for the "Not
// delivered" list, so the bills behind it go on; one deleted here meanwhile
// is dropped instead (dropDeletedBill). False when the list could not be
// written; the bill stays queued then.
bool setBillAside(const QJsonObject& posted, int status, const QString& reason);
// A bill deleted here while the back end might have held it (its delete
// waits under the id it was made with), which turned out never to have
// reached it (refused, or a lookup did not find it): it leaves the queue and
// the vault, and the changes waiting for it go too, in one write. False when
// no delete waits for it or the write failed.
bool dropDeletedBill(const QJsonObject& bill);
// The same for a queued change of a bill ({method, path, body}). The caller
// takes it out of its queue when this answers true.
bool setBillChangeAside(const QJsonObject& update, int status, const QString& reason);
// A person sends the entry again: it goes back in its queue (a bill in the
// vault too) and leaves the list. False when it could not be queued.
bool sendNotDeliveredAgain(const QString& queue, const QString& key);

// The one step that records a bill the back end holds, whoever posted it (the
// order store's own upload or the synchroniser's pass). It takes the bill out
// of the queue by its id, whatever was changed on it meanwhile; writes the
// back end's id and number into the cache, the queued changes and everyone
// listening; removes the vault file; and then sends what changed since the post
// to the back end's id (a status by its own route), queued when that fails.
// No request ever names the local id: a change whose bill has no known
// back-end id waits in the queue.
class OrderDelivery : public QObject {
  Q_OBJECT
 public:
  static OrderDelivery& instance();

  // `posted`: the bill as it was posted (as queued). `backEnd`: the answer's
  // body, or the back end's copy a lookup found.
  // False when the till could not write the bill out of its queue: nothing
  // else is done then, the bill stays queued and in the vault, and the caller
  // leaves it in doubt, so a lookup finds it rather than a second post.
  QCoro::Task<bool> record(std::shared_ptr<ApiClient> api, QJsonObject posted, QJsonObject backEnd);
  // The same for a bill found in the back end's list, whose post is not
  // known here (its answer was lost, maybe before a restart): what the back
  // end's copy lacks of the queued one (status, edits) is sent after it.
  QCoro::Task<bool> recordFound(std::shared_ptr<ApiClient> api, QJsonObject queued, QJsonObject backEndCopy);

  // A bill made here as the back end holds it: `backEndId` empty when its
  // answer named none; `number` the final one.
  struct Held {
    QString localId;
    QString backEndId;
    QString number;
  };

  struct Delivered {
    QJsonObject posted;   // as for `record`; the queued copy when `found`
    QJsonObject backEnd;  // the answer's body, or the copy the lookup found
    bool found = false;   // found in the back end's list: as `recordFound`
  };
  // The step for several bills at once: the queue, the queued changes, the
  // vault and the cache are each written once for all of them, in the order
  // `record` writes them for one.
  QCoro::Task<bool> recordAll(std::shared_ptr<ApiClient> api, QList<Delivered> answered);

  // The back end's id of a bill made here and delivered during this run, else empty.
  QString backEndIdOf(const QString& localId) const { return aliases_.value(localId); }
  void remember(const QString& localId, const QString& backEndId);
  const QSet<QString>& deliveredNumbers() const { return deliveredNumbers_; }

  // A queued change the order store sends itself: the synchroniser leaves it
  // alone while it travels, and sends it only if it is still queued after.
  void claim(const QJsonObject& update);
  void release(const QJsonObject& update);
  bool isClaimed(const QJsonObject& update) const;
  // How many claims ended so far: a pass that saw it move re-reads the queue.
  qint64 releases() const { return releases_; }

  // The shop left: the ids and numbers delivered in its session name nothing
  // of the next shop's. Claims of changes still travelling end on their own.
  void forgetShop();
  void resetForTesting();

 signals:
  // Bills made here that the back end holds, all those of one step at once.
  void delivered(const QList<tallimor::OrderDelivery::Held>& bills);
  // A change of a delivered bill is on its way ({method, path, body}); `token`
  // names it in `changeAnswered`.
  void changeSent(qint64 token, const QJsonObject& update);
  void changeAnswered(qint64 token);
  // A change of a delivered bill made while it travelled was refused for good
  // and listed for a person; `held` is the status the back end kept, which
  // the till shows again until the change is sent again.
  void changeRefused(const QJsonObject& update, const QString& held);

 private:
  QCoro::Task<void> sendChangesMadeMeanwhile(std::shared_ptr<ApiClient> api, QJsonObject posted, QString localId,
                                             QString backEndId, QString finalText, QJsonObject changes,
                                             QList<QJsonObject> waiting, bool changeQueued);

  QHash<QString, QString> aliases_;
  QSet<QString> deliveredNumbers_;
  qint64 serial_ = 0;
  QHash<QByteArray, int> claims_;
  qint64 releases_ = 0;
};

}  // namespace tallimor
