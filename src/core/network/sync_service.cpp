#include "core/network/sync_service.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/shop_token.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_sync.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/orders/providers/order_delivery.h"
#include "features/party_hall/logic/booking_delivery.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/order_uploads.h"
#include "features/cash/providers/cash_count_delivery.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/staff/providers/offline_staff.h"
#include "features/table_management/providers/table_provider.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <stdexcept>

namespace tallimor {
namespace {

const QString kOrdersKey = QStringLiteral("pending_orders");
const QString kSyncErrorsKey = QStringLiteral("sync_errors");
const QString kShopTokenKey = QStringLiteral("shop_token");
constexpr int kBodyCut = 300;
// How long delivered bills of a pass wait, at most, for their step to be
// taken together (a post under way when it runs out is waited for).
constexpr qint64 kDeliveredWaitMs = 1000;

// Thrown when the service was destroyed while a request of it travelled:
// nothing of the service may be touched any more. Not a std::exception, so
// no step's own error handling swallows it.
struct ServiceGone {};

// Thrown when the shop a request went for left (a logout, another shop
// signed in) while it travelled: what the pass would write with its answer
// belongs to the next shop's stores. The service lives on; the step ends
// quietly, and the shop's queues went aside with it.
struct ShopLeft {};

class QueueFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Keeps the stored token out of texts that may be logged or stored (a back
// end may echo a request), and long bodies short.
QString safeText(QString text) {
  if (const auto token = AuthInterceptor::storedToken(); token && !token->isEmpty())
    text.replace(*token, QStringLiteral("[token]"));
  if (text.size() > kBodyCut) text = text.left(kBodyCut) + QStringLiteral("…");
  return text;
}

QString bodyText(const ApiResponse& r) {
  if (!r.rawBody.isEmpty()) return QString::fromUtf8(r.rawBody);
  return isAbsentJson(r.data) ? QString() : jsonValueText(r.data);
}

QString errorText(const std::exception& e) { return safeText(QString::fromUtf8(e.what())); }

// A queue as a list. Absent counts as empty. A value that is not a JSON list
// is moved aside under "<key>_corrupt_<ms>" so that it neither blocks the
// flush nor is lost; nothing is answered then.
std::optional<QJsonArray> readQueue(const QString& key) {
  auto prefs = PreferencesStore::instance();
  const QJsonValue stored = prefs->value(key);
  if (isAbsentJson(stored)) return QJsonArray();
  if (stored.isArray()) return stored.toArray();
  QString text = stored.isString() ? stored.toString() : jsonValueText(stored);
  if (stored.isString()) {
    if (text.trimmed().isEmpty()) return QJsonArray();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) return doc.array();
  }
  const QString aside = key + QStringLiteral("_corrupt_") + QString::number(Clock::instance().nowMs());
  if (prefs->setString(aside, text) && prefs->remove(key)) {
    TWARN(lcSync) << "SyncService: " << key << " is not a JSON list; moved aside to " << aside;
  } else {
    TWARN(lcSync) << "SyncService: " << key << " is not a JSON list and could not be moved aside: "
                  << prefs->lastError();
  }
  return std::nullopt;
}

QString listText(const QJsonArray& list) {
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// What the queue holds now without the delivered elements: each delivered
// element takes away one equal element, so elements added meanwhile, and
// others that merely share a name, stay.
QJsonArray withoutDelivered(QJsonArray current, const QJsonArray& delivered) {
  for (const QJsonValue& gone : delivered) {
    for (qsizetype i = 0; i < current.size(); ++i) {
      if (current.at(i) == gone) {
        current.removeAt(i);
        break;
      }
    }
  }
  return current;
}

// Re-reads the queue and removes what was delivered. An emptied queue is
// removed when `removeWhenEmpty`, else kept as "[]".
void writeBack(const QString& key, const QJsonArray& delivered, bool removeWhenEmpty) {
  if (delivered.isEmpty()) return;
  const std::optional<QJsonArray> current = readQueue(key);
  if (!current) return;
  const QJsonArray rest = withoutDelivered(*current, delivered);
  auto prefs = PreferencesStore::instance();
  const bool ok = rest.isEmpty() && removeWhenEmpty ? prefs->remove(key) : prefs->setString(key, listText(rest));
  if (!ok) TWARN(lcSync) << "SyncService: Could not rewrite " << key << ": " << prefs->lastError();
}

ApiRequest makeRequest(const QString& method, const QString& path, const QJsonValue& body,
                       const QUrlQuery& query = {}) {
  ApiRequest r;
  r.method = method;
  r.path = path;
  r.query = query;
  r.body = body;
  return r;
}

// A bill's post carries its id as the key the back end takes it once by.
ApiRequest billPost(const QJsonObject& bill, const QString& id) {
  ApiRequest r = makeRequest(QStringLiteral("POST"), QStringLiteral("/api/orders"), bill);
  if (!id.isEmpty()) r.headers.insert(QByteArrayLiteral("Idempotency-Key"), id.toUtf8());
  return r;
}

bool postedOk(const ApiResponse& r) { return r.statusCode == 200 || r.statusCode == 201; }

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
  if (all.size() > SyncService::kMaxSyncErrors) all = all.mid(all.size() - SyncService::kMaxSyncErrors);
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

QCoro::Task<void> settingsThenCheck(ProviderContainer& ref, std::weak_ptr<int> alive) {
  co_await syncPendingSettings(ref);
  if (alive.expired()) throw ServiceGone{};
}

QJsonArray rowsAsJson(const QList<QVariantMap>& rows) {
  QJsonArray out;
  for (const QVariantMap& row : rows) out.append(QJsonObject::fromVariantMap(row));
  return out;
}

}  // namespace

// What one list queue's delivery sends and logs. Pattern "by status" counts
// 200 and 201 as delivered (any 2xx for a queue with a "Not delivered" list)
// and keeps an emptied queue as "[]"; the pattern
// "keep the failures" counts any answer without error and removes an emptied
// queue.
struct SyncService::ListStep {
  QString key;
  bool byStatus = false;
  bool elementsAreObjects = true;
  bool needsShopToken = false;
  // The request for one element; nothing for an element that cannot be sent.
  std::function<std::optional<ApiRequest>(const QJsonValue&)> request;
  QString foundLine;
  std::function<QString(const QJsonValue&)> successLine;
  QString failureLine;
  bool failureWithError = false;
  QString stepErrorLine;
  // Set for a queue whose refusals for good go to the "Not delivered" list
  // under this queue name (and whose 401/403 hold the rest of the queue).
  QString notDeliveredQueue;
  std::function<QString(const QJsonObject&)> notDeliveredWhat;
  // Runs once the back end took an element, before it leaves the queue.
  std::function<QCoro::Task<void>(QJsonObject element, ApiResponse answer)> afterDelivery;
  // Before an element is sent: true when the back end has it already (it
  // leaves the queue unsent), false to send it, nothing when that cannot be
  // told now (it stays queued).
  std::function<QCoro::Task<std::optional<bool>>(QJsonObject element)> alreadyThere;
};

// --- cycle ---------------------------------------------------------------

SyncService::SyncService(ProviderContainer& ref, QObject* parent) : QObject(parent), ref_(ref) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &SyncService::runOnce);
  // A new sign-in may be what the held queues waited for; the next pass says
  // again if it was not.
  connect(PreferencesStore::instance().get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key == kShopTokenKey) forgetHeld();
  });
}

SyncService::~SyncService() = default;

void SyncService::startBackgroundSync() {
  timer_.stop();
  stopped_ = false;
  forgetHeld();
  ++startCount_;
  timer_.start();
  runOnce();
  // Queues left from the last run need not wait for a change of connection.
  if (hasOtherQueuedData()) {
    if (status_)
      status_->checkStatus();
    else
      syncAllOfflineData();
  }
}

void SyncService::stopBackgroundSync() {
  timer_.stop();
  stopped_ = true;
  forgetHeld();
}

void SyncService::watchConnection(ConnectionStatusNotifier& status) {
  status_ = &status;
  lastStatus_ = status.state();
  connect(&status, &ConnectionStatusNotifier::changed, this, [this] {
    if (!status_) return;
    const ConnectionDotStatus was = lastStatus_;
    lastStatus_ = status_->state();
    if (lastStatus_ == ConnectionDotStatus::online && was != ConnectionDotStatus::online) syncAllOfflineData();
  });
  // A flush under way (one the change above just started, say) covers the check.
  connect(&status, &ConnectionStatusNotifier::checked, this, [this](bool reachable) {
    if (reachable && !flushing_ && hasOtherQueuedData()) syncAllOfflineData();
  });
}

void SyncService::askConnectionCheck() {
  if (status_) status_->checkStatus();
}

void SyncService::runOnce() {
  if (stopped_) return;
  syncPendingOrders();
  fetchHoldOrders();
}

namespace {
ApiRequest holdOrdersRequest(const QString& shopId) {
  ApiRequest request;
  request.method = QStringLiteral("GET");
  request.path = QStringLiteral("/api/hold-orders");
  request.query.addQueryItem(QStringLiteral("shop_id"), shopId);
  return request;
}
}  // namespace

QCoro::Task<void> SyncService::fetchHoldOrders() {
  try {
    const QString token = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString());
    if (token.isEmpty()) co_return;
    const QString shopId = shopIdFromToken(token);
    if (shopId.isEmpty()) co_return;
    std::shared_ptr<HoldOrderNotifier> holds = ref_.readShared(holdOrderProvider);
    std::weak_ptr<int> alive = life_;
    const ShopSession shop;
    // What the back end did not take goes first, so the list below reflects it.
    // It travels on the store's client: the service may be gone when it ends.
    co_await holds->flushOwed();
    if (alive.expired() || shop.left()) co_return;
    const quint64 pull = holds->pullStarted();
    const ApiResponse answer = co_await send(holdOrdersRequest(shopId));
    if (answer.statusCode != 200 || !answer.data.isArray()) co_return;
    holds->takeInPulled(answer.data.toArray(), pull, Clock::instance().now());
  } catch (const ServiceGone&) {
  } catch (const ShopLeft&) {
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error in fetchHoldOrders: " << errorText(e);
  }
}

bool SyncService::hasOtherQueuedData() {
  auto prefs = PreferencesStore::instance();
  for (const QString& key : prefs->keys()) {
    if (!key.startsWith(QLatin1String("pending_")) || key == kOrdersKey || key.contains(QLatin1String("_corrupt_")))
      continue;
    const QJsonValue v = prefs->value(key);
    if (isAbsentJson(v)) continue;
    const QString text = v.isString() ? v.toString().trimmed() : jsonValueText(v);
    if (!text.isEmpty() && text != QLatin1String("[]")) return true;
  }
  const SecretRead permissions = PermissionsNotifier::readSecret(PermissionsNotifier::kPendingKey);
  // A store that cannot tell may hold some: a flush costs less than a wait.
  return permissions.unreadable() || (permissions.found() && !permissions.value.isEmpty());
}

QCoro::Task<ApiResponse> SyncService::send(ApiRequest request, QString queue) {
  std::weak_ptr<int> alive = life_;
  const quint64 session = holdSession_;
  const ShopSession shop;
  // The client stays alive for the request even when its provider is dropped meanwhile.
  std::shared_ptr<ApiClient> client = ref_.readShared(apiClientProvider);
  std::optional<ApiResponse> answer;
  std::exception_ptr failure;
  std::optional<RefusalClass> refusal;
  try {
    answer = co_await client->send(std::move(request));
  } catch (const ApiException& e) {
    failure = std::current_exception();
    refusal = classifyRefusal(e.statusCode());
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) throw ServiceGone{};
  if (shop.left()) throw ShopLeft{};
  if (!queue.isEmpty() && session == holdSession_ && !stopped_) {
    if (answer) noteHeld(queue, false);
    else if (refusal == RefusalClass::Hold) noteHeld(queue, true);
  }
  if (failure) std::rethrow_exception(failure);
  co_return *answer;
}

void SyncService::noteHeld(const QString& queue, bool held) {
  if (held) heldQueues_.insert(queue);
  else heldQueues_.remove(queue);
  StateNotifier<bool>& shown = ref_.read(signInNeededProvider);
  if (shown.state() != !heldQueues_.isEmpty()) shown.setState(!heldQueues_.isEmpty());
}

void SyncService::forgetHeld() {
  ++holdSession_;
  if (heldQueues_.isEmpty()) return;
  heldQueues_.clear();
  // A logout has dropped the shop's holder already: nothing to take back then.
  if (ref_.exists(signInNeededProvider)) ref_.read(signInNeededProvider).setState(false);
}

QCoro::Task<void> SyncService::logSyncProgress(int step, QString status, std::optional<QString> error) {
  try {
    co_await send(makeRequest(QStringLiteral("POST"), QStringLiteral("/api/sync-log"),
                              progressBody(step, status, error)));
  } catch (const std::exception&) {
  }
}

// --- pending orders ------------------------------------------------------

QCoro::Task<void> SyncService::syncPendingOrders() {
  takeOverOwedStock(ref_);
  if (ordersBusy_) co_return;
  ordersBusy_ = true;
  std::optional<QString> failure;
  try {
    co_await ordersPass();
  } catch (const ServiceGone&) {
    co_return;
  } catch (const ShopLeft&) {
    ordersBusy_ = false;
    co_return;
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (failure) {
    TWARN(lcSync) << "SyncService: Error during sync operation - " << *failure;
    try {
      co_await logSyncProgress(3, QStringLiteral("failed"), *failure);
    } catch (const ServiceGone&) {
      co_return;
    } catch (const ShopLeft&) {
    }
  }
  ordersBusy_ = false;
  askConnectionCheck();
}

QCoro::Task<std::optional<QJsonArray>> SyncService::serverOrders() {
  try {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("1000"));
    const ApiResponse r = co_await send(makeRequest(QStringLiteral("GET"), QStringLiteral("/api/orders"),
                                                    QJsonValue::Undefined, query));
    if (r.data.isArray()) co_return r.data.toArray();
    TWARN(lcSync) << "SyncService: The server's order list is not a list; unconfirmed bills wait";
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Could not read the server's order list - " << errorText(e);
  }
  co_return std::nullopt;
}

// One pass's bookkeeping.
struct SyncService::OrdersPass {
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

  void finish(const QString& key, OrderUploads::Outcome outcome) {
    OrderUploads::instance().finish(key, outcome);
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
      OrderUploads::instance().finish(key, OrderUploads::Outcome::Unconfirmed);
    if (!marked.isEmpty()) OrderUploads::instance().finish(marked, OrderUploads::Outcome::Unconfirmed);
  }
};

QCoro::Task<void> SyncService::recordDelivered(OrdersPass& pass) {
  if (pass.delivered.isEmpty()) co_return;
  std::weak_ptr<int> alive = life_;
  const ShopSession shop;
  std::shared_ptr<ApiClient> client = ref_.readShared(apiClientProvider);
  QList<OrderDelivery::Delivered> bills = std::exchange(pass.delivered, {});
  co_await OrderDelivery::instance().recordAll(client, std::move(bills));
  for (const QString& key : std::exchange(pass.deliveredKeys, {}))
    OrderUploads::instance().finish(key, OrderUploads::Outcome::Delivered);
  if (alive.expired()) throw ServiceGone{};
  if (shop.left()) throw ShopLeft{};
}

QCoro::Task<void> SyncService::ordersPass() {
  const std::optional<QJsonArray> queue = readQueue(kOrdersKey);
  if (!queue) {
    // The vault holds a copy of every unsent bill: they queue again from there.
    OfflineVaultService::syncWithPreferences(*PreferencesStore::instance());
    throw QueueFormatError("pending_orders is not a JSON list");
  }

  if (queue->isEmpty()) {
    noteHeld(kOrdersKey, false);
    const QDateTime now = Clock::instance().now();
    if (!lastQuietReport_ || lastQuietReport_->secsTo(now) >= kQuietReportSecs) {
      lastQuietReport_ = now;
      co_await logSyncProgress(1, QStringLiteral("success"));
      co_await logSyncProgress(2, QStringLiteral("success"));
      co_await logSyncProgress(3, QStringLiteral("success"));
    }
    co_return;
  }

  lastQuietReport_.reset();
  co_await logSyncProgress(1, QStringLiteral("success"));
  co_await logSyncProgress(2, QStringLiteral("success"));
  TLOG(lcSync) << "SyncService: Found " << queue->size() << " pending orders to sync.";

  // A bill this run has not posted yet is looked up before its first post
  // here: an earlier run may have posted it (OrderUploads counts it in doubt).
  OrderUploads& uploads = OrderUploads::instance();

  OrdersPass pass;
  pass.localNumbers = localOrderNumbers(*queue);
  // The keys the queue holds now; decoded again only when its text changed.
  QString seenText = PreferencesStore::instance()->getString(kOrdersKey).value_or(QString());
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
      pass.serverList = co_await serverOrders();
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
      co_await recordDelivered(pass);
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
      uploads.settle(key);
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
      answer = co_await send(billPost(copy, id), kOrdersKey);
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
        const QString message =
            details ? QStringLiteral("Server Error: %1 (Status: %2)")
                          .arg(safeText(*details), QString::number(e.statusCode()))
                    : QStringLiteral("Order upload failed [%1]: %2. Response: %3 (Status: %4)")
                          .arg(kindName(e.kind), safeText(e.message), safeText(bodyText(e.response)),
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
  co_await recordDelivered(pass);

  if (!pass.errors.isEmpty()) {
    appendSyncErrors(pass.errors);
  }
  if (!pass.errors.isEmpty())
    co_await logSyncProgress(3, QStringLiteral("failed"), pass.errors.join(QLatin1Char('\n')));
  else
    co_await logSyncProgress(3, QStringLiteral("success"));
}

// --- flush ---------------------------------------------------------------

QCoro::Task<void> SyncService::syncAllOfflineData() {
  // Stopped by a logout: the connection coming back sends nothing of a shop
  // that left.
  if (stopped_) co_return;
  if (flushing_) {
    flushAgain_ = true;
    co_return;
  }
  flushing_ = true;
  try {
    do {
      flushAgain_ = false;
      ++flushRuns_;
      co_await flushOnce();
    } while (flushAgain_);
  } catch (const ServiceGone&) {
    co_return;
  }
  flushing_ = false;
}

// The flush in the order the back end needs the data: bills first, the
// catalogue's steps last (the modifiers table pushed whole, then the stock
// counts the back end has not taken yet).
const std::vector<SyncService::FlushStep>& SyncService::flushSteps() {
  static const std::vector<FlushStep> steps{
      &SyncService::syncPendingOrders,       &SyncService::syncPendingOrderUpdates,
      &SyncService::syncPendingCustomers,    &SyncService::syncPendingWalletMoves,
      &SyncService::syncPendingCreditSettlements, &SyncService::syncPendingExpenses,
      &SyncService::syncPendingSettings,     &SyncService::syncPendingStaffUpdates,
      &SyncService::syncPendingStaffDeletes, &SyncService::syncPendingStaff,
      &SyncService::syncPendingBookings,     &SyncService::syncPendingCashCounts,
      &SyncService::syncPendingAttendance,   &SyncService::syncPendingSalarySlips,
      &SyncService::syncRawMaterials,        &SyncService::syncModifiersMasterGuarded,
      &SyncService::syncPendingStockUpdatesGuarded,
  };
  return steps;
}

QCoro::Task<void> SyncService::flushOnce() {
  std::weak_ptr<int> alive = life_;
  for (const FlushStep step : flushSteps()) {
    co_await (this->*step)();
    // A step that found the service gone ends quietly; the next must not
    // start on a service that no longer exists.
    if (alive.expired()) throw ServiceGone{};
  }
  // A table layout the back end has not taken goes with the rest when the
  // connection returns, not only at the next start.
  if (PreferencesStore::instance()->contains(TableManagementNotifier::kUnsyncedKey)) {
    co_await ref_.read(tableManagementProvider).sendUnsentLayout();
    if (alive.expired()) throw ServiceGone{};
  }
}

QCoro::Task<void> SyncService::syncModifiersMasterGuarded() {
  co_await guarded(QStringLiteral("modifiers"), [this] { return syncModifiersMaster(); });
}

QCoro::Task<void> SyncService::syncPendingStockUpdatesGuarded() {
  co_await guarded(QStringLiteral("stock"), [this] { return syncPendingStockUpdates(); });
}

QCoro::Task<void> SyncService::guarded(QString name, std::function<QCoro::Task<void>()> body) {
  if (runningSteps_.contains(name)) {
    rerunSteps_.insert(name);
    co_return;
  }
  runningSteps_.insert(name);
  // A body whose requests use a client of their own comes back normally even
  // when the service went meanwhile (its container dropped at log-out or
  // shutdown): nothing of the service may be touched after that.
  std::weak_ptr<int> alive = life_;
  try {
    do {
      rerunSteps_.remove(name);
      try {
        co_await body();
      } catch (const ShopLeft&) {
        // A run asked for meanwhile is the next shop's: it goes on below.
      }
      if (alive.expired()) co_return;
    } while (rerunSteps_.contains(name));
  } catch (const ServiceGone&) {
    co_return;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error in " << name << " - " << errorText(e);
    if (alive.expired()) co_return;
  }
  runningSteps_.remove(name);
}

QCoro::Task<void> SyncService::deliverList(ListStep step) {
  std::weak_ptr<int> alive = life_;
  std::optional<QJsonArray> queue;
  try {
    queue = readQueue(step.key);
  } catch (const std::exception& e) {
    if (!step.stepErrorLine.isEmpty()) TWARN(lcSync) << step.stepErrorLine << errorText(e);
    co_return;
  }
  if (!queue || queue->isEmpty()) {
    if (queue && !step.notDeliveredQueue.isEmpty()) noteHeld(step.key, false);
    co_return;
  }
  if (step.needsShopToken && !PreferencesStore::instance()->contains(kShopTokenKey)) co_return;
  if (!step.foundLine.isEmpty()) TLOG(lcSync) << "SyncService: Found " << queue->size() << step.foundLine;

  QJsonArray delivered;
  for (const QJsonValue& element : *queue) {
    if (step.elementsAreObjects && !element.isObject()) {
      TWARN(lcSync) << "SyncService: An element of " << step.key << " is not a JSON object; it stays queued";
      continue;
    }
    const std::optional<ApiRequest> request = step.request(element);
    if (!request) {
      TWARN(lcSync) << "SyncService: An element of " << step.key << " cannot be sent as it is; it stays queued";
      TLOG(lcSync) << step.failureLine;
      continue;
    }
    if (step.alreadyThere) {
      std::optional<bool> there;
      try {
        there = co_await step.alreadyThere(element.toObject());
      } catch (const std::exception& e) {
        TWARN(lcSync) << step.failureLine << errorText(e);
      }
      if (alive.expired()) co_return;
      if (!there) continue;
      if (*there) {
        delivered.append(element);
        if (step.successLine) TLOG(lcSync) << step.successLine(element);
        continue;
      }
    }
    std::optional<QString> failure;
    std::optional<ApiResponse> answer;
    int refusedStatus = 0;
    QString refusedReason;
    // Named first: GCC 12 destroys the result of a ?: in a co_await's statement twice.
    const QString sentFrom = step.notDeliveredQueue.isEmpty() ? QString() : step.key;
    try {
      answer = co_await send(*request, sentFrom);
    } catch (const ApiException& e) {
      failure = errorText(e);
      refusedStatus = e.statusCode();
      refusedReason = not_delivered::reasonOf(e);
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (failure && !step.notDeliveredQueue.isEmpty()) {
      const RefusalClass refusal = classifyRefusal(refusedStatus);
      if (refusal == RefusalClass::Hold) break;  // the rest waits for a new sign-in
      if (refusal == RefusalClass::Refused) {
        NotDelivered entry;
        entry.queue = step.notDeliveredQueue;
        entry.key = QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact));
        entry.what = step.notDeliveredWhat ? step.notDeliveredWhat(element.toObject()) : step.key;
        entry.reason = refusedReason;
        entry.status = refusedStatus;
        entry.at = Clock::instance().now();
        entry.body = element.toObject();
        // Sending it again would meet the same answer: it leaves the queue for
        // a person to resolve, unless the list cannot be written.
        if (not_delivered::add(entry)) delivered.append(element);
      }
    }
    if (failure) {
      TLOG(lcSync) << step.failureLine << (step.failureWithError ? *failure : QString());
      continue;
    }
    // A queue that reads refusals by the shared rules counts every answer that
    // came back as taken: all else threw, and only a 2xx comes back.
    if (step.byStatus && step.notDeliveredQueue.isEmpty() && !postedOk(*answer)) continue;
    if (step.afterDelivery) {
      try {
        co_await step.afterDelivery(element.toObject(), *answer);
      } catch (const std::exception& e) {
        TWARN(lcSync) << step.failureLine << errorText(e);
      }
      if (alive.expired()) co_return;
    }
    delivered.append(element);
    if (step.successLine) TLOG(lcSync) << step.successLine(element);
  }
  writeBack(step.key, delivered, !step.byStatus);
}

namespace {

std::function<std::optional<ApiRequest>(const QJsonValue&)> postEach(QString path) {
  return [path](const QJsonValue& element) -> std::optional<ApiRequest> {
    return makeRequest(QStringLiteral("POST"), path, element);
  };
}

// A queued creation goes out with the key it was first tried with, so a resend
// after a lost answer is the same write for the back end.
ApiRequest keyedPost(const QString& path, QJsonObject body) {
  const QString key = write_key::take(body);
  ApiRequest r = makeRequest(QStringLiteral("POST"), path, body);
  if (!key.isEmpty()) r.headers.insert(write_key::kHeader, key.toUtf8());
  return r;
}

// A mark or slip of a member the back end has not taken yet waits for him.
std::function<std::optional<ApiRequest>(const QJsonValue&)> postOfDeliveredMember(QString path) {
  return [path](const QJsonValue& element) -> std::optional<ApiRequest> {
    if (offline_staff::isLocal(element.toObject().value(QStringLiteral("staff_id")))) return std::nullopt;
    return makeRequest(QStringLiteral("POST"), path, element);
  };
}

std::optional<ApiRequest> staffUpdateRequest(const QJsonValue& element) {
  const QJsonObject o = element.toObject();
  const QJsonValue id = o.value(QStringLiteral("id"));
  const QJsonValue data = o.value(QStringLiteral("data"));
  if (!id.isDouble() || std::trunc(id.toDouble()) != id.toDouble() || !data.isObject()) return std::nullopt;
  return makeRequest(QStringLiteral("PUT"), QStringLiteral("/api/staff/") + jsonValueText(id), data);
}

std::optional<ApiRequest> staffDeleteRequest(const QJsonValue& element) {
  if (!element.isDouble() && !element.isString()) return std::nullopt;
  const QString id = jsonValueText(element).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return makeRequest(QStringLiteral("DELETE"), QStringLiteral("/api/staff/") + ApiClient::segment(id),
                     QJsonValue::Undefined);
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

}  // namespace

// Changes of orders already on the back end, oldest first. Once a change of
// one order fails, later changes of the same order wait behind it, so they
// never overtake it.
QCoro::Task<void> SyncService::syncPendingOrderUpdates() {
  takeOverOwedStock(ref_);
  return guarded(QStringLiteral("pending_order_updates"), [this] { return deliverOrderUpdates(); });
}

QCoro::Task<void> SyncService::deliverOrderUpdates() {
  const QString key = QStringLiteral("pending_order_updates");
  const std::optional<QJsonArray> queue = readQueue(key);
  if (queue && queue->isEmpty()) noteHeld(key, false);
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
    if (blocked.contains(path)) continue;
    // The order store sends this one itself; a later change of the bill waits behind it.
    if (orders.isClaimed(element.toObject())) {
      blocked.insert(path);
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
      blocked.insert(path);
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
          serverList = co_await serverOrders();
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
        blocked.insert(path);
        continue;
      }
      request->path = QStringLiteral("/api/orders/") + known + path.mid(QStringLiteral("/api/orders/").size() + orderId.size());
    }
    std::optional<QString> failure;
    bool setAside = false;
    try {
      co_await send(*request, key);
    } catch (const ApiException& e) {
      // A bill the back end no longer holds is as deleted as the delete asked.
      if (request->method == QLatin1String("DELETE") && e.statusCode() == 404) {
        delivered.append(element);
        continue;
      }
      failure = errorText(e);
      setAside = classifyRefusal(e.statusCode()) == RefusalClass::Refused && e.statusCode() > 0 &&
                 setBillChangeAside(element.toObject(), e.statusCode(), not_delivered::reasonOf(e));
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (failure) {
      TLOG(lcSync) << "SyncService: Failed to sync order update " << request->method << ' ' << path << " - "
                   << *failure;
      // A later change of the bill must not overtake one still waiting; one a
      // person decides on blocks nothing.
      if (setAside) {
        delivered.append(element);
      } else {
        blocked.insert(path);
      }
      continue;
    }
    delivered.append(element);
  }
  writeBack(key, delivered, true);
}

QCoro::Task<void> SyncService::syncPendingExpenses() {
  // Adds carry the expense's id as their idempotency key: a delivery whose
  // answer was lost is sent again, and the back end must see it as the same one.
  return guarded(QStringLiteral("pending_expenses"), [this] {
    return expense_delivery::deliver([this](ApiRequest r) { return send(std::move(r)); });
  });
}

QCoro::Task<void> SyncService::syncPendingSettings() {
  return guarded(QStringLiteral("settings"), [this] { return settingsThenCheck(ref_, life_); });
}

QCoro::Task<void> SyncService::syncPendingStaffUpdates() {
  ListStep s;
  s.key = QStringLiteral("pending_staff_updates");
  s.request = staffUpdateRequest;
  s.failureLine = QStringLiteral("Failed to sync staff update: ");
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingStaffDeletes() {
  ListStep s;
  s.key = QStringLiteral("pending_staff_deletes");
  s.elementsAreObjects = false;
  s.request = staffDeleteRequest;
  s.failureLine = QStringLiteral("Failed to sync staff delete: ");
  s.failureWithError = true;
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingStaff() {
  ListStep s;
  s.key = QStringLiteral("pending_staff");
  s.byStatus = true;
  // The local id stays on this device; the answer's id replaces it everywhere.
  s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
    QJsonObject body = element.toObject();
    body.remove(offline_staff::kLocalIdKey);
    return keyedPost(QStringLiteral("/api/staff"), body);
  };
  s.afterDelivery = [](QJsonObject element, ApiResponse answer) -> QCoro::Task<void> {
    const std::optional<qint64> local = json::readWhole(element.value(offline_staff::kLocalIdKey));
    const std::optional<qint64> given =
        answer.data.isObject() ? json::readWhole(answer.data.toObject().value(QStringLiteral("id"))) : std::nullopt;
    if (local && *local < 0 && given && *given > 0) co_await offline_staff::adopt(*local, *given);
  };
  s.foundLine = QStringLiteral(" pending staff to sync.");
  s.successLine = [](const QJsonValue& e) {
    return QStringLiteral("SyncService: Staff %1 synced successfully.")
        .arg(jsonValueText(e.toObject().value(QStringLiteral("name"))));
  };
  s.failureLine = QStringLiteral("SyncService: Failed to sync staff  - ");
  s.stepErrorLine = QStringLiteral("SyncService: Error syncing staff - ");
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingBookings() {
  ListStep s;
  s.key = QStringLiteral("pending_bookings");
  s.byStatus = true;
  s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
    return keyedPost(QStringLiteral("/api/party-halls/book"), element.toObject());
  };
  // The key alone does not keep a back end that ignores it from booking the
  // slot twice, or from refusing the resend as a clash with itself.
  s.alreadyThere = [this](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
    const std::optional<ApiRequest> look = booking_delivery::lookUp(element);
    if (!look) co_return false;
    try {
      const ApiResponse answer = co_await send(*look);
      co_return answer.data.isArray() && booking_delivery::listed(answer.data.toArray(), element);
    } catch (const ApiException& e) {
      // No answer, or a back end failing now: the post would fare no better.
      const int status = e.response.statusCode;
      if (status == 0 || status == 408 || status == 429 || status >= 500) co_return std::nullopt;
      co_return false;  // no such read here: the key is the only guard
    }
  };
  s.foundLine = QStringLiteral(" pending bookings to sync.");
  s.successLine = [](const QJsonValue& e) {
    return QStringLiteral("SyncService: Booking for %1 synced successfully.")
        .arg(jsonValueText(e.toObject().value(QStringLiteral("customer_name"))));
  };
  s.failureLine = QStringLiteral("SyncService: Failed to sync booking  - ");
  s.stepErrorLine = QStringLiteral("SyncService: Error syncing bookings - ");
  s.notDeliveredQueue = QStringLiteral("hall_bookings");
  s.notDeliveredWhat = [](const QJsonObject& o) {
    return QStringLiteral("Hall booking for %1 on %2")
        .arg(jsonValueText(o.value(QStringLiteral("customer_name"))), jsonValueText(o.value(QStringLiteral("booking_date"))));
  };
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingCashCounts() {
  ListStep s;
  s.key = QStringLiteral("pending_cash_counts");
  s.byStatus = true;
  s.needsShopToken = true;
  // Every try carries the count's own key; a count whose answer was lost is
  // looked up first, as the back end may not know the key.
  s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
    return cash_count_delivery::post(element.toObject());
  };
  s.alreadyThere = [this](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
    if (!cash_count_delivery::needsLookUp(element)) co_return false;
    const ApiResponse answer = co_await send(makeRequest(QStringLiteral("GET"), cash_count_delivery::kPath, {}));
    if (!postedOk(answer) || !answer.data.isArray()) co_return std::nullopt;
    co_return cash_count_delivery::arrived(answer.data.toArray(), element);
  };
  s.foundLine = QStringLiteral(" pending cash counts to sync.");
  s.successLine = [](const QJsonValue& e) {
    return QStringLiteral("SyncService: Cash count for %1 synced successfully.")
        .arg(jsonValueText(e.toObject().value(QStringLiteral("date"))));
  };
  s.failureLine = QStringLiteral("SyncService: Failed to sync cash count  - ");
  s.stepErrorLine = QStringLiteral("SyncService: Error syncing cash counts - ");
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingAttendance() {
  ListStep s;
  s.key = QStringLiteral("pending_attendance");
  s.request = postOfDeliveredMember(QStringLiteral("/api/attendance"));
  s.failureLine = QStringLiteral("Failed to sync attendance: ");
  s.failureWithError = true;
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncPendingSalarySlips() {
  ListStep s;
  s.key = QStringLiteral("pending_salary_slips");
  s.request = postOfDeliveredMember(QStringLiteral("/api/payslips"));
  s.failureLine = QStringLiteral("Failed to sync payslip: ");
  s.failureWithError = true;
  return guarded(s.key, [this, s] { return deliverList(s); });
}

QCoro::Task<void> SyncService::syncRawMaterials() {
  return guarded(QStringLiteral("raw_materials"), [this]() -> QCoro::Task<void> { co_await pushRawMaterials(); });
}

QCoro::Task<bool> SyncService::pushRawMaterialsNow() { return pushRawMaterials(); }

// The whole local table in one request; nothing is kept, the next push sends it all again.
QCoro::Task<bool> SyncService::pushRawMaterials() {
  std::weak_ptr<int> alive = life_;
  std::optional<QString> failure;
  bool delivered = false;
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getRawMaterials();
    if (alive.expired()) throw ServiceGone{};
    TLOG(lcSync) << "SyncService: Syncing raw materials to server.";
    const ApiResponse r =
        co_await send(makeRequest(QStringLiteral("POST"), QStringLiteral("/api/raw_materials"), rowsAsJson(rows)));
    delivered = postedOk(r);
    if (delivered)
      TLOG(lcSync) << "SyncService: Raw materials synced successfully.";
    else
      TWARN(lcSync) << "SyncService: Failed to sync raw materials - " << r.statusCode;
  } catch (const ShopLeft&) {
    co_return false;
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (failure) TWARN(lcSync) << "SyncService: Error syncing raw materials - " << *failure;
  co_return delivered;
}

}  // namespace tallimor
