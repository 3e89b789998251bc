#include "features/orders/providers/order_sync_step.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/shop_token.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/services/offline_vault_service.h"
#include "core/state/shop_session.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace tallimor {
namespace {

using namespace sync_delivery;

const QString kOrdersKey = QStringLiteral("pending_orders");
const QString kSyncErrorsKey = QStringLiteral("sync_errors");
const QString kShopTokenKey = QStringLiteral("shop_token");
// How long delivered bills of a pass wait, at most, for their step to be
// taken together (a post under way when it runs out is waited for).
constexpr qint64 kDeliveredWaitMs = 1000;
constexpr int kQuietReportSecs = 180;
constexpr int kMaxSyncErrors = 50;

class QueueFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the bills step keeps from one pass to the next of its synchroniser.
struct OrdersMemory {
  std::optional<QDateTime> lastQuietReport;
};

struct OrdersPass;
QCoro::Task<void> logSyncProgress(SyncService& sync, int step, QString status,
                                  std::optional<QString> error = std::nullopt);
QCoro::Task<std::optional<QJsonArray>> serverOrders(SyncService& sync);
QCoro::Task<void> recordDelivered(SyncService& sync, OrdersPass& pass);
QCoro::Task<void> ordersPass(SyncService& sync, OrdersMemory& memory);
QCoro::Task<void> deliverOrderUpdates(SyncService& sync);

// A bill's post carries the key the back end takes it once by.
ApiRequest billPost(const QJsonObject& bill, const QString& id) {
  ApiRequest r = makeRequest(QStringLiteral("POST"), QStringLiteral("/api/orders"), bill);
  r.headers.insert(billKeyHeader(id));
  return r;
}

QString kindName(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::ConnectionError: return QStringLiteral("connection error");
    case ApiErrorKind::ConnectTimeout: return QStringLiteral("connection timeout");
    case ApiErrorKind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case ApiErrorKind::BadResponse: return QStringLiteral("bad response");
    case ApiErrorKind::Cancelled: return QStringLiteral("cancelled");
    case ApiErrorKind::Other: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

// --- bills ---------------------------------------------------------------

QString billNumber(const QJsonObject& bill) {
  const QJsonValue number = bill.value(QStringLiteral("order_number"));
  return isAbsentJson(number) ? jsonValueText(bill.value(QStringLiteral("id"))) : jsonValueText(number);
}

// The back end's `details` text, when its answer carries one.
std::optional<QString> detailsOf(const ApiResponse& r) {
  if (!r.data.isObject()) return std::nullopt;
  const QJsonValue d = r.data.toObject().value(QStringLiteral("details"));
  if (d.isUndefined()) return std::nullopt;
  return jsonValueText(d);
}

// An answer that says nothing certain about whether the back end kept the
// bill: it has to be looked up before it is posted again.
bool leavesDoubt(const ApiException& e) {
  if (e.kind == ApiErrorKind::ConnectTimeout) return false;  // never got out
  const int s = e.statusCode();
  return !(s >= 400 && s < 500);
}

void appendSyncErrors(const QStringList& entries) {
  auto prefs = PreferencesStore::instance();
  QStringList all = prefs->getStringList(kSyncErrorsKey).value_or(QStringList());
  all << entries;
  if (all.size() > kMaxSyncErrors) all = all.mid(all.size() - kMaxSyncErrors);
  prefs->setStringList(kSyncErrorsKey, all);
}

QString reportShopId() {
  auto prefs = PreferencesStore::instance();
  const QJsonValue stored = prefs->value(QStringLiteral("shop_id"));
  if ((stored.isString() || stored.isDouble()) && !jsonValueText(stored).isEmpty()) return jsonValueText(stored);
  const QString token = prefs->getString(kShopTokenKey, QString());
  if (!token.isEmpty()) {
    const QString fromToken = shopIdFromToken(token);
    if (!fromToken.isEmpty()) return fromToken;
  }
  return QStringLiteral("1");
}

QJsonObject progressBody(int step, const QString& status, const std::optional<QString>& error) {
  QJsonObject body;
  body.insert(QStringLiteral("shop_id"), reportShopId());
  body.insert(QStringLiteral("step"), step);
  body.insert(QStringLiteral("status"), status);
  body.insert(QStringLiteral("error"), error ? QJsonValue(*error) : QJsonValue(QJsonValue::Null));
  return body;
}

// An order change queued by the order store: {method, path, body}. Only a
// path below the back end's own routes is sent.
std::optional<ApiRequest> orderUpdateRequest(const QJsonValue& element) {
  const QJsonObject o = element.toObject();
  const QString method = o.value(QStringLiteral("method")).toString().toUpper();
  const QString path = o.value(QStringLiteral("path")).toString();
  static const QStringList kMethods{QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"),
                                    QStringLiteral("DELETE")};
  if (!kMethods.contains(method) || !path.startsWith(QLatin1String("/api/")) || path.contains(QLatin1String("..")))
    return std::nullopt;
  return makeRequest(method, path, o.value(QStringLiteral("body")));
}

QString pathOf(const QJsonValue& element) { return element.toObject().value(QStringLiteral("path")).toString(); }

// The status the back end's list gives the order `id`; none when it does not list it.
std::optional<QString> statusOn(const QJsonArray& list, const QString& id) {
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    if (!isAbsentJson(o.value(QStringLiteral("id"))) && jsonValueText(o.value(QStringLiteral("id"))) == id)
      return o.value(QStringLiteral("status")).toString();
  }
  return std::nullopt;
}

// What a waiting change holds back: every later change of the same bill,
// whichever of its routes it takes (the bill, its status).
QString recordOf(const QString& path) {
  const QString id = orderIdOfPath(path);
  return id.isEmpty() ? path : id;
}

QCoro::Task<void> logSyncProgress(SyncService& sync, int step, QString status, std::optional<QString> error) {
  try {
    co_await sync.send(makeRequest(QStringLiteral("POST"), QStringLiteral("/api/sync-log"),
                              progressBody(step, status, error)));
  } catch (const std::exception&) {
  }
}

// --- pending orders ------------------------------------------------------

QCoro::Task<void> syncPendingOrders(SyncService& sync, std::shared_ptr<OrdersMemory> memory) {
  takeOverOwedStock(sync.ref());
  if (sync.isStepBusy(kOrdersKey)) co_return;
  sync.setStepBusy(kOrdersKey, true);
  std::optional<QString> failure;
  try {
    co_await ordersPass(sync, *memory);
  } catch (const ServiceGone&) {
    co_return;
  } catch (const ShopLeft&) {
    sync.setStepBusy(kOrdersKey, false);
    co_return;
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (failure) {
    TWARN(lcSync) << "SyncService: Error during sync operation - " << *failure;
    try {
      co_await logSyncProgress(sync, 3, QStringLiteral("failed"), *failure);
    } catch (const ServiceGone&) {
      co_return;
    } catch (const ShopLeft&) {
    }
  }
  sync.setStepBusy(kOrdersKey, false);
  sync.askConnectionCheck();
}

QCoro::Task<std::optional<QJsonArray>> serverOrders(SyncService& sync) {
  try {
    const ApiResponse r = co_await sync.send(makeRequest(QStringLiteral("GET"), QStringLiteral("/api/orders"),
                                                    QJsonValue::Undefined, billListQuery()));
    if (r.data.isArray()) co_return r.data.toArray();
    TWARN(lcSync) << "SyncService: The server's order list is not a list; unconfirmed bills wait";
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Could not read the server's order list - " << errorText(e);
  }
  co_return std::nullopt;
}

// One pass's bookkeeping.
struct OrdersPass {
  QStringList errors;
  // The back end's orders already matched to a bill of this pass.
  QSet<qsizetype> taken;
  QSet<QString> localNumbers;
  bool listAsked = false;
  bool listAfterDuplicate = false;
  std::optional<QJsonArray> serverList;
  // Bills the back end holds that wait for the delivery step, taken for all
  // of them at once: each write of the queue, the vault and the cache costs as
  // much for one bill as for many. Until then a bill stays queued and marked
  // as on its way, so nobody posts it again; a stop before finds it queued,
  // and the lookup finds it on the back end.
  QList<OrderDelivery::Delivered> delivered;
  QSet<QString> deliveredKeys;
  QElapsedTimer waitingSince;
  // The bill the pass marked as on its way and has not yet given an outcome:
  // a pass that ends meanwhile (a logout) must not leave it marked for ever,
  // or no one posts it again until the program restarts.
  QString marked;
  // The record this pass marks in: a pass that outlives its shop ends
  // without touching the next shop's.
  const quint64 era = OrderUploads::instance().era();

  void finish(const QString& key, OrderUploads::Outcome outcome) {
    OrderUploads::instance().finish(key, outcome, era);
    if (key == marked) marked.clear();
  }

  void hold(const QString& key, const QJsonObject& bill, const QJsonObject& backEndCopy, bool found) {
    if (delivered.isEmpty()) waitingSince.start();
    OrderDelivery::Delivered d;
    d.posted = bill;
    d.backEnd = backEndCopy;
    d.found = found;
    delivered.append(d);
    deliveredKeys.insert(key);
    if (key == marked) marked.clear();
  }
  // A pass that ends without the step (the service went) leaves the bills to
  // the lookup, as after a stop.
  ~OrdersPass() {
    for (const QString& key : std::as_const(deliveredKeys))
      OrderUploads::instance().finish(key, OrderUploads::Outcome::Unconfirmed, era);
    if (!marked.isEmpty()) OrderUploads::instance().finish(marked, OrderUploads::Outcome::Unconfirmed, era);
  }
};

QCoro::Task<void> recordDelivered(SyncService& sync, OrdersPass& pass) {
  if (pass.delivered.isEmpty()) co_return;
  std::weak_ptr<int> alive = sync.life();
  const ShopSession shop;
  std::shared_ptr<ApiClient> client = sync.ref().readShared(apiClientProvider);
  QList<OrderDelivery::Delivered> bills = std::exchange(pass.delivered, {});
  const bool taken = co_await OrderDelivery::instance().recordAll(client, std::move(bills));
  for (const QString& key : std::exchange(pass.deliveredKeys, {}))
    OrderUploads::instance().finish(key, taken ? OrderUploads::Outcome::Delivered : OrderUploads::Outcome::Unconfirmed,
                                    pass.era);
  if (alive.expired()) throw ServiceGone{};
  if (shop.left()) throw ShopLeft{};
}

QCoro::Task<void> ordersPass(SyncService& sync, OrdersMemory& memory) {
  // The text the queue is read from, taken in the same breath: the progress
  // reports below wait on the back end, and a bill the order store delivers
  // meanwhile must not pass for still queued (its post has ended, so nothing
  // would stop a second one).
  QString seenText = PreferencesStore::instance()->getString(kOrdersKey).value_or(QString());
  const std::optional<QJsonArray> queue = readQueue(kOrdersKey);
  if (!queue) {
    // The vault holds a copy of every unsent bill: they queue again from there.
    OfflineVaultService::syncWithPreferences(*PreferencesStore::instance());
    throw QueueFormatError("pending_orders is not a JSON list");
  }

  if (queue->isEmpty()) {
    sync.noteHeld(kOrdersKey, false);
    const QDateTime now = Clock::instance().now();
    if (!memory.lastQuietReport || memory.lastQuietReport->secsTo(now) >= kQuietReportSecs) {
      memory.lastQuietReport = now;
      co_await logSyncProgress(sync, 1, QStringLiteral("success"));
      co_await logSyncProgress(sync, 2, QStringLiteral("success"));
      co_await logSyncProgress(sync, 3, QStringLiteral("success"));
    }
    co_return;
  }

  memory.lastQuietReport.reset();
  co_await logSyncProgress(sync, 1, QStringLiteral("success"));
  co_await logSyncProgress(sync, 2, QStringLiteral("success"));
  TLOG(lcSync) << "SyncService: Found " << queue->size() << " pending orders to sync.";

  // A bill this run has not posted yet is looked up before its first post
  // here: an earlier run may have posted it (OrderUploads counts it in doubt).
  OrderUploads& uploads = OrderUploads::instance();

  OrdersPass pass;
  pass.localNumbers = localOrderNumbers(*queue);
  // The keys the queue held when read; decoded again only when its text changed.
  QSet<QString> queuedKeys;
  if (!seenText.isNull()) {
    for (const QJsonValue& v : *queue) queuedKeys.insert(OfflineVaultService::queueKey(v.toObject()));
  }
  auto stillQueued = [&](const QString& key) {
    auto prefs = PreferencesStore::instance();
    // The stored text is handed out shared until it is rewritten: an unchanged
    // queue is known without reading it through for every bill.
    QString text = prefs->getString(kOrdersKey).value_or(QString());
    if (text.isNull()) {
      const QJsonValue stored = prefs->value(kOrdersKey);
      text = stored.isString() ? stored.toString() : jsonValueText(stored);
    }
    if (queuedKeys.isEmpty() || (!text.isSharedWith(seenText) && text != seenText)) {
      seenText = text;
      queuedKeys.clear();
      for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
        queuedKeys.insert(OfflineVaultService::queueKey(v.toObject()));
    }
    return queuedKeys.contains(key);
  };
  // Doubtful bills share one read of the order list per pass. A Duplicate
  // entry answer needs a list read after that answer: one more read, which
  // the later bills of the pass share.
  auto lookUp = [&](bool afterDuplicate) -> QCoro::Task<std::optional<QJsonArray>> {
    if (!pass.listAsked || (afterDuplicate && !pass.listAfterDuplicate)) {
      pass.listAsked = true;
      pass.listAfterDuplicate = afterDuplicate;
      pass.serverList = co_await serverOrders(sync);
    }
    // A copy: the task's promise moves from what it is given.
    std::optional<QJsonArray> list = pass.serverList;
    co_return list;
  };

  for (const QJsonValue& element : *queue) {
    if (!element.isObject()) {
      TWARN(lcSync) << "SyncService: A queued order is not a JSON object; it stays queued";
      continue;
    }
    const QJsonObject bill = element.toObject();
    const QString key = OfflineVaultService::queueKey(bill);
    const QString id = jsonValueText(bill.value(QStringLiteral("id")));
    const QString number = billNumber(bill);
    if (key.isEmpty()) {
      TWARN(lcSync) << "SyncService: A queued order has neither order number nor id; it stays queued";
      continue;
    }
    // A bill sharing a key with one waiting for the step goes after that step.
    if (!pass.delivered.isEmpty() &&
        (pass.deliveredKeys.contains(key) || pass.waitingSince.hasExpired(kDeliveredWaitMs)))
      co_await recordDelivered(sync, pass);
    // The order store's own upload may have delivered it since the pass read the queue.
    if (!stillQueued(key)) continue;
    if (!uploads.tryBegin(key)) continue;  // the order store is sending it right now
    pass.marked = key;

    if (uploads.unconfirmed(key)) {
      const std::optional<QJsonArray> list = co_await lookUp(false);
      if (!list) {
        pass.finish(key, OrderUploads::Outcome::Unconfirmed);
        continue;
      }
      if (const auto at = findOnServer(*list, bill, pass.taken, pass.localNumbers)) {
        pass.taken.insert(*at);
        TLOG(lcSync) << "SyncService: Order " << id << " is already on server. Marking as synced.";
        pass.hold(key, bill, list->at(*at).toObject(), true);
        continue;
      }
      uploads.settle(key, pass.era);
    }
    // Deleted here while in doubt, and the back end does not hold it: nothing goes.
    if (dropDeletedBill(bill)) {
      pass.finish(key, OrderUploads::Outcome::Refused);
      continue;
    }

    QJsonObject copy = bill;
    copy.remove(QStringLiteral("advance_payment"));
    copy.remove(kOrderEarlierCopiesKey);
    copy.remove(kOrderStatusSetHereKey);
    std::optional<ApiResponse> answer;
    std::optional<ApiException> refused;
    std::optional<QString> otherFailure;
    try {
      answer = co_await sync.send(billPost(copy, id), kOrdersKey);
    } catch (const ApiException& e) {
      refused = e;
    } catch (const std::exception& e) {
      otherFailure = errorText(e);
    }

    OrderUploads::Outcome outcome = OrderUploads::Outcome::Unconfirmed;
    bool offline = false;
    bool held = false;
    std::optional<QJsonObject> backEndCopy;
    bool foundInList = false;
    if (answer && postedOk(*answer)) {
      outcome = OrderUploads::Outcome::Delivered;
      backEndCopy = answer->data.toObject();
      TLOG(lcSync) << "SyncService: Order " << id << " synced successfully and removed from vault.";
    } else if (answer) {
      // Accepted without the usual answer: it may be stored, so it is looked up next time.
      pass.errors << QStringLiteral("Order %1: Status: %2, Body: %3")
                         .arg(number, QString::number(answer->statusCode), safeText(bodyText(*answer)));
    } else if (refused) {
      const ApiException& e = *refused;
      const std::optional<QString> details = detailsOf(e.response);
      if ((e.kind == ApiErrorKind::ConnectTimeout || e.kind == ApiErrorKind::ConnectionError) &&
          e.statusCode() == 0) {
        TLOG(lcSync) << "SyncService: Network is offline. Pausing auto-sync until connection is restored.";
        offline = true;
        outcome = leavesDoubt(e) ? OrderUploads::Outcome::Unconfirmed : OrderUploads::Outcome::Refused;
      } else if (details && details->contains(QLatin1String("Duplicate entry"))) {
        // The number is taken on the back end; only our own bill there counts as delivered.
        const std::optional<QJsonArray> list = co_await lookUp(true);
        const std::optional<qsizetype> at = list ? findOnServer(*list, bill, pass.taken, pass.localNumbers) : std::nullopt;
        if (at) {
          outcome = OrderUploads::Outcome::Delivered;
          pass.taken.insert(*at);
          backEndCopy = list->at(*at).toObject();
          foundInList = true;
          TLOG(lcSync) << "SyncService: Order " << id << " is already on server. Marking as synced.";
        } else {
          const QString message =
              list ? QStringLiteral("Duplicate entry on the server holds a different bill with this number")
                   : QStringLiteral("Duplicate entry on the server could not be checked against its order list");
          outcome = list ? OrderUploads::Outcome::Refused : OrderUploads::Outcome::Unconfirmed;
          pass.errors << QStringLiteral("Order %1: %2").arg(number, message);
          TWARN(lcSync) << "SyncService: Failed to sync order " << id << " - " << message;
          // Another bill holds the number: every later post meets the same
          // answer, so a person decides on it and the bills behind it go on.
          if (list && !setBillAside(bill, e.statusCode(), message))
            TWARN(lcSync) << "SyncService: Refused order " << id << " stays queued: the list could not be written";
        }
      } else {
        // The failure's words end in a full stop of their own more often than not.
        QString said = safeText(e.message);
        if (said.endsWith(QLatin1Char('.'))) said.chop(1);
        const QString message =
            details ? QStringLiteral("Server Error: %1 (Status: %2)")
                          .arg(safeText(*details), QString::number(e.statusCode()))
                    : QStringLiteral("Order upload failed [%1]: %2. Response: %3 (Status: %4)")
                          .arg(kindName(e.kind), said, safeText(bodyText(e.response)),
                               QString::number(e.statusCode()));
        outcome = leavesDoubt(e) ? OrderUploads::Outcome::Unconfirmed : OrderUploads::Outcome::Refused;
        pass.errors << QStringLiteral("Order %1: %2").arg(number, message);
        TWARN(lcSync) << "SyncService: Failed to sync order " << id << " - " << message;
        const RefusalClass refusal = classifyRefusal(e.statusCode());
        // Signed out: every later bill would meet the same answer.
        held = refusal == RefusalClass::Hold;
        // Posting it again would meet the same answer and it would sit unseen:
        // a person decides on it, and the bills behind it go on.
        if (refusal == RefusalClass::Refused && e.statusCode() > 0 &&
            !setBillAside(bill, e.statusCode(), not_delivered::reasonOf(e)))
          TWARN(lcSync) << "SyncService: Refused order " << id << " stays queued: the list could not be written";
      }
    } else {
      const QString message = otherFailure.value_or(QString());
      pass.errors << QStringLiteral("Order %1: %2").arg(number, message);
      TWARN(lcSync) << "SyncService: Failed to sync order " << id << " - " << message;
    }
    if (backEndCopy)
      pass.hold(key, bill, *backEndCopy, foundInList);
    else
      pass.finish(key, outcome);
    if (offline || held) break;
  }
  co_await recordDelivered(sync, pass);

  if (!pass.errors.isEmpty()) {
    appendSyncErrors(pass.errors);
  }
  if (!pass.errors.isEmpty())
    co_await logSyncProgress(sync, 3, QStringLiteral("failed"), pass.errors.join(QLatin1Char('\n')));
  else
    co_await logSyncProgress(sync, 3, QStringLiteral("success"));
}

// Changes of orders already on the back end, oldest first. Once a change of
// one order fails, later changes of the same order wait behind it, so they
// never overtake it.
QCoro::Task<void> syncPendingOrderUpdates(SyncService& sync) {
  takeOverOwedStock(sync.ref());
  return sync.guarded(QStringLiteral("pending_order_updates"), [&sync] { return deliverOrderUpdates(sync); });
}

QCoro::Task<void> deliverOrderUpdates(SyncService& sync) {
  const QString key = QStringLiteral("pending_order_updates");
  const std::optional<QJsonArray> queue = readQueue(key);
  if (queue && queue->isEmpty()) sync.noteHeld(key, false);
  if (!queue || queue->isEmpty()) co_return;
  QJsonArray delivered;
  QSet<QString> blocked;
  bool listRead = false;
  std::optional<QJsonArray> serverList;
  OrderDelivery& orders = OrderDelivery::instance();
  const qint64 releasesSeen = orders.releases();
  for (const QJsonValue& element : *queue) {
    if (!element.isObject()) {
      TWARN(lcSync) << "SyncService: An element of " << key << " is not a JSON object; it stays queued";
      continue;
    }
    const QString path = pathOf(element);
    const QString record = recordOf(path);
    if (blocked.contains(record)) continue;
    // The order store sends this one itself; a later change of the bill waits behind it.
    if (orders.isClaimed(element.toObject())) {
      blocked.insert(record);
      continue;
    }
    // One the store sent or saw refused since this pass read the queue is no longer queued.
    if (orders.releases() != releasesSeen) {
      const std::optional<QJsonArray> now = readQueue(key);
      if (now && !withoutDelivered(*now, delivered).contains(element)) continue;
    }
    std::optional<ApiRequest> request = orderUpdateRequest(element);
    if (!request) {
      TWARN(lcSync) << "SyncService: An element of " << key << " cannot be sent as it is; it stays queued";
      blocked.insert(record);
      continue;
    }
    // A change of a bill made here goes out only under the back end's id.
    const QString orderId = orderIdOfPath(path);
    if (isLocalOrderId(orderId)) {
      QString known = OrderDelivery::instance().backEndIdOf(orderId);
      const QJsonObject bill = element.toObject().value(QStringLiteral("bill")).toObject();
      if (known.isEmpty() && !bill.isEmpty()) {
        if (!listRead) {
          listRead = true;
          serverList = co_await serverOrders(sync);
        }
        if (serverList) {
          if (const auto at = findOnServer(*serverList, bill, QSet<qsizetype>(), localOrderNumbers())) {
            const QJsonValue found = serverList->at(*at).toObject().value(QStringLiteral("id"));
            if (!isAbsentJson(found) && !isLocalOrderId(jsonValueText(found))) known = jsonValueText(found);
          }
        }
        OrderDelivery::instance().remember(orderId, known);
      }
      if (known.isEmpty()) {
        blocked.insert(record);
        continue;
      }
      request->path = QStringLiteral("/api/orders/") + known + path.mid(QStringLiteral("/api/orders/").size() + orderId.size());
    }
    // A payment's tags go on the back end's copy of this moment: this till's
    // copy in the body would erase a payment another till added meanwhile.
    const QString added = element.toObject().value(kOrderTagsAddedKey).toString();
    if (!added.isEmpty()) {
      if (!listRead) {
        listRead = true;
        serverList = co_await serverOrders(sync);
      }
      if (!serverList) {
        blocked.insert(record);
        continue;
      }
      const QString held = orderIdOfPath(request->path);
      for (qsizetype i = 0; i < serverList->size(); ++i) {
        QJsonObject bill = serverList->at(i).toObject();
        if (isAbsentJson(bill.value(QStringLiteral("id"))) || jsonValueText(bill.value(QStringLiteral("id"))) != held)
          continue;
        const QString tags = withTagsAdded(bill.value(QStringLiteral("special_instructions")).toString(), added);
        QJsonObject body = request->body.toObject();
        body.insert(QStringLiteral("special_instructions"), tags);
        request->body = body;
        // A later payment of the bill in this pass builds on this one.
        bill.insert(QStringLiteral("special_instructions"), tags);
        (*serverList)[i] = bill;
        break;
      }
    }
    std::optional<QString> failure;
    std::optional<std::pair<int, QString>> refusal;  // for good: the status and the back end's words
    bool setAside = false;
    try {
      co_await sync.send(*request, key);
    } catch (const ApiException& e) {
      // A bill the back end no longer holds is as deleted as the delete asked.
      if (request->method == QLatin1String("DELETE") && e.statusCode() == 404) {
        sync.ref().read(ordersProvider).noteDeletedThere(orderIdOfPath(request->path).toLongLong());
        delivered.append(element);
        continue;
      }
      failure = errorText(e);
      if (classifyRefusal(e.statusCode()) == RefusalClass::Refused && e.statusCode() > 0)
        refusal = std::make_pair(e.statusCode(), not_delivered::reasonOf(e));
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (refusal) {
      // A refused status leaves the bill as the back end holds it: what the
      // till showed and moved for it is taken back. Without the back end's
      // status that cannot be done now, so the change waits for a later pass.
      // Under the id it was sent to: the till lists a delivered bill by the
      // back end's id, so both the undo and a later Send again must name that.
      QJsonObject change = element.toObject();
      change.insert(QStringLiteral("path"), request->path);
      std::optional<QString> held;
      bool known = true;
      if (change.value(QStringLiteral("body")).toObject().contains(QStringLiteral("status"))) {
        if (!listRead) {
          listRead = true;
          serverList = co_await serverOrders(sync);
        }
        known = serverList.has_value();
        if (serverList) held = statusOn(*serverList, orderIdOfPath(request->path));
      }
      setAside = known && setBillChangeAside(change, refusal->first, refusal->second);
      if (setAside && held) sync.ref().read(ordersProvider).takeBackRefusedStatus(change, *held);
    }
    if (failure) {
      TLOG(lcSync) << "SyncService: Failed to sync order update " << request->method << ' ' << path << " - "
                   << *failure;
      // A later change of the bill must not overtake one still waiting; one a
      // person decides on blocks nothing.
      if (setAside) {
        delivered.append(element);
      } else {
        blocked.insert(record);
      }
      continue;
    }
    if (request->method == QLatin1String("DELETE"))
      sync.ref().read(ordersProvider).noteDeletedThere(orderIdOfPath(request->path).toLongLong());
    delivered.append(element);
  }
  writeBack(key, delivered, true);
}

}  // namespace

SyncStep orderUploadStep() {
  auto memory = std::make_shared<OrdersMemory>();
  return {kOrdersKey, {}, [memory](SyncService& sync) { return syncPendingOrders(sync, memory); }};
}

SyncStep orderUpdateStep() {
  return {QStringLiteral("pending_order_updates"), {}, [](SyncService& sync) { return syncPendingOrderUpdates(sync); }};
}

}  // namespace tallimor
