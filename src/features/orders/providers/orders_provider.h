#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/orders/models/order_model.h"

#include "core/network/api_types.h"
#include "core/network/delivery_answer.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
class ProviderContainer;

using OrdersState = AsyncValue<QList<OrderModel>>;

// The shop's orders for every screen, newest first: the cached list at once,
// then every 15 seconds the back end's list merged with the cache, the unsent
// bills and the bills settled here. A bill is created offline-first (queue,
// vault and cache on disk before anything goes out) and uploaded behind the
// caller's back; changes show at once and reach the back end after.
//
// Every read-change-write of the cache and of the queues runs without a wait
// in between, so none of them can interleave with another.
class OrdersNotifier : public StateNotifier<OrdersState> {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 15000;
  // Bills delivered within this long of the last ones the list showed under
  // their new ids and numbers go out together, in one publish: each publish
  // has every open screen read the list again (and copy it, where one holds
  // the list as it was), and a number shown a second late costs nobody.
  static constexpr int kDeliveredShownEveryMs = 2000;
  // The back end is asked for its newest bills up to this many.
  static constexpr int kOrdersAsked = 1000;

  // Shows the cached orders, then fetches once and every 15 seconds.
  OrdersNotifier(ProviderContainer& ref, std::shared_ptr<ApiClient> api, QObject* parent = nullptr);
  ~OrdersNotifier() override;

  // Never throws; a call while a fetch runs returns at once.
  QCoro::Task<void> fetchOrders();
  bool isFetching() const { return busy_; }

  // Each publish of the list has a number never given twice in a run, so a
  // view that read a publish of another store (the shop before a logout) is
  // never taken for one that read this one's.
  quint64 publication() const { return publication_; }
  // The places of the bills changed where they stand since publish `seen`,
  // the rest of the list as it was then. None when a publish since may have
  // changed more (a fetch, a bill added or dropped), or `seen` is too far
  // back: the whole list is to be read. A sync pass renames bills a few at
  // a time, and a view reading every bill of a long list again at each
  // rename is what the till felt.
  std::optional<QList<qsizetype>> changedSince(quint64 seen) const;

  // Fills `id`, `status` and `created_at` when missing, and puts the bill in
  // the queue, the vault and the cache before it returns; the upload starts
  // after. Answers an error text only when the bill reached neither the queue
  // nor the vault.
  std::optional<QString> createOrder(QJsonObject& order);
  // The same, with `storeWithQueue` (preferences) written in the one write
  // that queues the bill; the bill is refused, and kept nowhere, when that
  // write fails, unless all it carried was the stock the sale owes.
  std::optional<QString> createOrder(QJsonObject& order, const QJsonObject& storeWithQueue);
  // The same, with `writtenText` the bill's compact JSON as the caller already
  // wrote it (byte for byte what Qt's writer makes of `order`); it is stored
  // as it is unless a missing field had to be filled here.
  std::optional<QString> createOrder(QJsonObject& order, const QJsonObject& storeWithQueue, const QByteArray& writtenText);

  // A bill edited again through the checkout (its whole map): on disk before
  // any copy shows it, then a queued bill carries it, a delivered one is sent
  // it under its back-end id. A status the back end's answer lacks goes by
  // the status step. Answers an error when the edit or that status was refused.
  QCoro::Task<std::optional<QString>> updateFullOrder(qint64 id, QJsonObject order);
  // An edit of a bill's amounts and notes, queued on disk before any copy
  // shows it. Answers an error, and the bill shows what it had, when the back
  // end refused the edit or it could not be stored to wait.
  QCoro::Task<std::optional<QString>> updateOrder(qint64 id, QString specialInstructions, double discount,
                                                  double total, std::optional<double> cashReceived = std::nullopt,
                                                  std::optional<QString> itemsJson = std::nullopt);
  QCoro::Task<std::optional<QString>> updateOrderStatus(qint64 id, QString status);
  QCoro::Task<std::optional<QString>> cancelOrder(qint64 id);
  QCoro::Task<std::optional<QString>> refundOrder(qint64 id);
  QCoro::Task<std::optional<QString>> restoreDeletedOrder(qint64 id);
  // The same three changes, answering also whether the back end took the
  // change or it waits on this device. A refusal keeps the old status.
  QCoro::Task<DeliveryAnswer> sendOrderStatus(qint64 id, QString status);
  QCoro::Task<DeliveryAnswer> sendCancel(qint64 id);
  QCoro::Task<DeliveryAnswer> sendRestore(qint64 id);
  QCoro::Task<std::optional<QString>> hardDeleteOrder(qint64 id);
  // The back end took the delete of this bill (by its back-end id): a fetch
  // whose answer was read before that must not list or cache it again.
  void noteDeletedThere(qint64 backEndId);

  // Records a credit payment; an amount of 0 or less pays the whole rest.
  // Tags the bill paid (in full or in part) and sends only the changed fields,
  // so a late delivery cannot put back an older copy of the rest of the bill.
  // A refusal leaves the bill as it was.
  QCoro::Task<DeliveryAnswer> settleCreditOrder(qint64 id, QString paymentMode, bool settleInFull, double amount);

  // A queued status change (as queued: {method, path, body}) that the back
  // end refused for good: the bill shows the status the back end holds
  // (`held`) again, and goods its step moved move back. A bill changed again
  // here since is left as it is.
  void takeBackRefusedStatus(const QJsonObject& update, const QString& held);
  // The same change sent again by a person: the bill shows its status, and
  // its goods move, as when it was first made.
  void redoStatus(const QJsonObject& update);

  // Stops the refresh timer.
  void dispose();

  static const QString kPendingOrdersKey;    // "pending_orders"
  static const QString kPendingUpdatesKey;   // "pending_order_updates"
  static const QString kSettledKey;          // "settled_credit_orders_v2"

 signals:
  // After a fetch that merged a change, with the list it published.
  void merged(const QList<OrderModel>& orders);
  // Reports computed from the orders are out of date.
  void reportsInvalidated();
  // After createOrder stored a new bill, with the bill as listed.
  void created(const OrderModel& order);

 private:
  struct PendingEdit;

  // How a change of an order went: sent, waiting in a queue (the queued bill
  // carries it, or `pending_order_updates` holds it), or refused outright.
  enum class ChangeOutcome { Sent, Queued, Failed };

  // The one status step behind cancel, refund and restore: the list, cache and
  // queue first, then the back end; refused only when the change was neither
  // sent nor queued. Stock moves only after that answer.
  QCoro::Task<DeliveryAnswer> setStatusLocally(qint64 id, QString status, QString failure, bool statusRoute,
                                                      bool takeStockAgain);
  // The status step of updateOrderStatus: on the list, in the queue and the
  // cache first, then the back end; a refusal puts the old status back.
  QCoro::Task<ChangeOutcome> changeStatus(qint64 id, QString status, QString* refusal);
  // The back end's copy of an edited bill on the list and in the cache.
  void showAnswered(qint64 id, const OrderModel& updated);
  QList<OrderModel> currentList() const;
  void publish(QList<OrderModel> list);
  // Shows the delivered bills waiting to, in one publish.
  void showDelivered();
  // Applies `change` to every map with the id in the cache and the queue.
  void changeStoredMaps(const QString& id, const std::function<void(QJsonObject&)>& change);
  // Puts `old` back on the listed and stored copies still showing `status`;
  // a later change made meanwhile is left alone.
  void putStatusBack(const QList<qint64>& ids, const QString& status, const QString& old);
  // Takes a refused change back off the listed (`onList`) and stored
  // (`onStored`) copies of the orders under `ids`; each undoes only what still
  // shows the change.
  void takeBack(const QList<qint64>& ids, const std::function<bool(OrderModel&)>& onList,
                const std::function<void(QJsonObject&)>& onStored);
  // A change of an order ({method, path, body}) and the way it goes out.
  struct OutgoingChange {
    // Carried by the bill still queued; queued until the bill's back-end id is
    // known; or sent now.
    enum class Route { WithTheBill, Waiting, Direct };
    Route route = Route::Direct;
    QJsonObject update;
    // In the queue already (sent now: claimed while it travels, so a stop
    // leaves it for the synchroniser).
    bool queuedAhead = false;
  };
  // Where a change of an order (`suffix` after "/api/orders/<id>") goes. A
  // bill still queued carries the change itself; a bill whose back-end id is
  // not known yet has it queued, never sent under its local id; with
  // `queueAhead` a change sent now is queued first too. Empty when it had to
  // be queued and could not be.
  // `marks` go into the queued entry beside the request and are never sent.
  std::optional<OutgoingChange> stageChange(const QString& method, qint64 id, const QString& suffix,
                                            const QJsonObject& body, bool queueAhead, const QJsonObject& marks = {});
  // Sends a change sent now; one that fails without a refusal waits in the
  // queue for the synchroniser, one sent or refused leaves it. With `answer`
  // the back end's answer is kept there, and only a 200 or 201 (a bill sent
  // back) counts as sent.
  QCoro::Task<ChangeOutcome> deliverChange(OutgoingChange change, QString* refusal, ApiResponse* answer = nullptr);
  QCoro::Task<ChangeOutcome> sendChange(QString method, qint64 id, QString suffix, QJsonObject body,
                                        QString* refusal = nullptr);
  // Stages a PUT of `body` (`suffix` after the order's path) for the order
  // `id` names, a screen's local id or its back-end one, queued ahead; then
  // publishes `list` and applies `write` to the stored copies under both ids.
  // Empty when the change could not be queued (nothing shows it then); throws
  // when the copies could not be written (the change left the queue again).
  std::optional<OutgoingChange> journalChange(qint64 id, const QString& suffix, const QJsonObject& body,
                                              const QList<OrderModel>& list,
                                              const std::function<void(QJsonObject&)>& write,
                                              const QJsonObject& marks = {});
  // The bill `id` as this till shows it: listed, else cached.
  std::optional<OrderModel> shownBill(qint64 id) const;
  // The bill `id` goes to status `to` here only (nothing is sent) when it
  // still shows `from` (any status when empty); with `movesStock` its goods
  // move as a status step to `to` moves them.
  void setStatusHere(qint64 id, const QString& from, const QString& to, bool movesStock);
  // Applies `write` to the stored copies of the bill under each of `ids`; when
  // that fails the staged change leaves the queue too, and it throws.
  void storeChange(const OutgoingChange& change, const QStringList& ids,
                   const std::function<void(QJsonObject&)>& write);
  // The id the back end knows an order by: a bill delivered during this run
  // answers its back-end id.
  static qint64 backEndIdOf(qint64 id);
  qint64 beginEdit(const QString& path, const QJsonObject& update);
  // `stands` false: the change was refused, and no list read may show it.
  void endEdit(qint64 handle, bool stands = true);
  void startUpload(QJsonObject order);

  ProviderContainer& ref_;
  std::shared_ptr<ApiClient> api_;
  QTimer timer_;
  bool busy_ = false;
  // Back-end ids of bills delivered while the running fetch was out.
  QSet<qint64> deliveredDuringFetch_;
  // Back-end ids of bills the back end took a delete of while the running
  // fetch was out: its answer may still list them.
  QSet<qint64> deletedDuringFetch_;
  QString lastSignature_;
  QString lastPending_;
  QString lastSettled_;
  QString lastUpdates_;
  // Changes sent to the back end whose answer a fetch in progress may predate.
  QList<std::shared_ptr<PendingEdit>> edits_;
  qint64 editSerial_ = 0;
  QHash<qint64, qint64> deliveryEdits_;  // the delivery's token → edit handle
  // Delivered bills the list does not show under their new ids yet, by the
  // id the list shows: a pass delivers hundreds one by one, and every publish
  // of the whole list costs each screen that reads it.
  struct DeliveredName {
    qint64 backEndId = 0;  // 0: the answer named none
    QString number;
  };
  QHash<qint64, DeliveredName> deliveredNames_;
  QTimer deliveredTimer_;
  QElapsedTimer deliveredShownAt_;
  // Numbers each publish; connected before any view can watch, so the
  // number is the new list's when a view looks.
  void numberPublication();
  struct Publication {
    quint64 number = 0;
    std::optional<QList<qsizetype>> changedAt;  // none: anything may have changed
  };
  // What the publish under way changed, named by the one that makes it.
  std::optional<QList<qsizetype>> changingAt_;
  quint64 publication_ = 0;
  QList<Publication> publications_;  // the last few, oldest first
};

extern const Provider<OrdersNotifier> ordersProvider;

// The cake reminder texts for one day: single notices first, then the
// combined one. `orders` as published; `today` local.
QStringList cakeReminderNotices(const QList<OrderModel>& orders, const QDate& today, const QString& currencySymbol);

// Today-and-tomorrow reminder day and time of an order: the earliest pick-up
// date and time among its lines, else its creation time.
QDateTime cakeReminderTime(const OrderModel& order);

// A person sends an entry of the bills' "Not delivered" list again: back in
// its queue, and a status change shows and moves the bill's goods again.
// False when it could not be queued (the entry stays).
bool sendBillAgain(ProviderContainer& ref, const QString& queue, const QString& key);

// Notices for online orders that wait for the shop and that `known` does not hold.
QStringList newOnlineOrderNotices(const QJsonArray& server, const QList<OrderModel>& known);

}  // namespace tallimor
