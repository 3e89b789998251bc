#include "features/orders/providers/orders_provider.h"

#include "features/orders/providers/bill_history.h"

#include "core/network/not_delivered.h"

#include "features/orders/models/partial_payments.h"

#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/settings_fields.h"
#include "core/services/app_cache_service.h"
#include "core/platform/notification_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/global_args.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_merge.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "features/orders/providers/order_uploads.h"
#include "features/wallet/providers/wallet_refunds.h"
#include "core/utils/paise.h"

#include <QFuture>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace tallimor {

const QString OrdersNotifier::kPendingOrdersKey = QStringLiteral("pending_orders");
const QString OrdersNotifier::kPendingUpdatesKey = QStringLiteral("pending_order_updates");
const QString OrdersNotifier::kSettledKey = QStringLiteral("settled_credit_orders_v2");

// A change sent to the back end. A fetch whose list the back end made before
// the change got there must not put the old values back.
struct OrdersNotifier::PendingEdit {
  QJsonObject update;   // {method, path, body}
  qint64 answeredAt = 0;  // tick of the answer; 0 while on its way
};

namespace {

const QString kId = QStringLiteral("id");
const QString kNumber = QStringLiteral("order_number");
const QString kStatus = QStringLiteral("status");
const QString& kMovesStock = kOrderChangeMovesStockKey;

QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString idText(const QJsonObject& map) {
  const QJsonValue v = map.value(kId);
  return isAbsentJson(v) ? QString() : jsonValueText(v);
}

QString nowText() { return Clock::instance().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString ordersPath(qint64 id) { return QStringLiteral("/api/orders/") + QString::number(id); }

// The text a preference holds, whether it was stored as text or as JSON.
QString storedText(const QString& key, const QString& fallback) {
  return PreferencesStore::instance()->storedText(key).value_or(fallback);
}

// A list kept as JSON text. A damaged queue still holds bills: those that can
// be read are kept rather than the whole text being replaced by an empty list.
QJsonArray decodeList(const QString& text, const char* what) {
  if (text.trimmed().isEmpty()) return {};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error == QJsonParseError::NoError && doc.isArray()) return doc.array();
  TWARN(lcSync) << "OrdersNotifier: " << what << " is not a JSON list; reading what can be read";
  QJsonArray rescued;
  for (const QJsonObject& o : OfflineVaultService::rescueOrdersFromCorruptedText(text)) rescued.append(o);
  return rescued;
}

QJsonObject decodeObject(const QString& text, const char* what) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error == QJsonParseError::NoError && doc.isObject()) return doc.object();
  if (!text.trimmed().isEmpty()) TWARN(lcSync) << "OrdersNotifier: " << what << " is unreadable; counted as empty";
  return {};
}

QJsonArray readQueue() { return decodeList(storedText(OrdersNotifier::kPendingOrdersKey, QStringLiteral("[]")), "The order queue"); }

// Queue texts known to be lists of at least one bill: the last one this store
// wrote, and the last one it read and found to be one.
struct KnownQueueTexts {
  QString written;
  QString read;
  bool hold(const QString& text) const { return !text.isEmpty() && (same(text, written) || same(text, read)); }
  // The store hands back the very text it was given: no need to compare a
  // day's queue character by character to see that.
  static bool same(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
  }
};
KnownQueueTexts& knownQueueTexts() {
  static KnownQueueTexts known;
  return known;
}

// `alsoStore`: other preferences that go to the disk in the same write.
bool writeQueueText(const QString& text, const QJsonObject& alsoStore) {
  auto prefs = PreferencesStore::instance();
  bool written = false;
  if (alsoStore.isEmpty())
    written = prefs->setString(OrdersNotifier::kPendingOrdersKey, text);
  else
    written = prefs->setMany(alsoStore, QHash<QString, QString>{{OrdersNotifier::kPendingOrdersKey, text}});
  if (!written) return false;
  knownQueueTexts().written = text.startsWith(QLatin1String("[{")) ? text : QString();
  return true;
}
bool writeQueueText(const QString& text) { return writeQueueText(text, QJsonObject()); }
bool writeQueue(const QJsonArray& queue, const QJsonObject& alsoStore) { return writeQueueText(compact(queue), alsoStore); }
bool writeQueue(const QJsonArray& queue) { return writeQueue(queue, QJsonObject()); }

// Puts a new bill (and `billText`, its compact JSON) first in the queue. A
// queue that is a list of bills already takes the bill's text in front of its
// own, instead of every queued bill being decoded and encoded again, so a long
// offline day does not slow each press; a text this store knows is not even
// read. A damaged queue is mended as before. `alsoStore` goes in the same write.
bool queueFirst(const QJsonObject& bill, const QString& billText, const QJsonObject& alsoStore) {
  const QString text = PreferencesStore::instance()->getString(OrdersNotifier::kPendingOrdersKey).value_or(QString());
  KnownQueueTexts& known = knownQueueTexts();
  bool held = known.hold(text);
  if (!held && isNonEmptyJsonList(text)) known.read = text, held = true;
  if (!held) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isArray() && !doc.array().isEmpty()) known.read = text, held = true;
  }
  if (held) return writeQueueText(withFirstInJsonList(text, billText), alsoStore);
  QJsonArray queue = readQueue();
  queue.prepend(bill);
  return writeQueue(queue, alsoStore);
}

// The live dashboard merges again when the till rewrote the cache.
QString cacheSignature(const QString& cacheText) {
  return QLatin1Char('_') + QString::number(qHash(cacheText), 16);
}
QJsonArray readCache() { return decodeList(AppCacheService::getOrdersJsonString(), "The order cache"); }
QJsonObject readSettled() {
  return decodeObject(storedText(OrdersNotifier::kSettledKey, QStringLiteral("{}")), "The settled credit record");
}

QJsonObject updateEntry(const QString& method, const QString& path, const QJsonObject& body) {
  return QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("path"), path}, {QStringLiteral("body"), body}};
}

// Bodies are built outside the coroutines: GCC 12 rejects braced
// temporaries inside them.
OrderModel withStatus(const OrderModel& o, const QString& status) { return o.copyWith({.status = status}); }
OrderModel settledCopyOf(const OrderModel& o, const QString& instructions) {
  return o.copyWith({.paymentMode = QStringLiteral("Credit"), .specialInstructions = instructions});
}
QJsonObject statusBody(const QString& status) { return QJsonObject{{kStatus, status}}; }
const QString kNotStoredHere = QStringLiteral("the change could not be stored on this device");
QJsonObject syncStepBody(int step) {
  return QJsonObject{{QStringLiteral("step"), step}, {QStringLiteral("status"), QStringLiteral("success")}};
}
// An edit of a bill's amounts and notes, as the receipt screen makes it.
struct BillEdit {
  double total = 0;
  double discount = 0;
  QString instructions;
  std::optional<double> cashReceived;
  std::optional<QString> itemsJson;

  QJsonObject body() const {
    QJsonObject b{{QStringLiteral("total"), total},
                  {QStringLiteral("discount"), discount},
                  {QStringLiteral("special_instructions"), instructions}};
    if (itemsJson) b.insert(QStringLiteral("items_json"), *itemsJson);
    if (cashReceived) b.insert(QStringLiteral("cash_received"), *cashReceived);
    return b;
  }
  void applyTo(OrderModel& o) const {
    o.total = total;
    o.discount = discount;
    o.specialInstructions = instructions;
    if (itemsJson) o.itemsJson = itemsJson;
    if (cashReceived) o.cashReceived = cashReceived;
  }
  bool shownOn(const OrderModel& o) const {
    return o.total == total && o.discount == discount && o.specialInstructions == instructions &&
           (!itemsJson || o.itemsJson == itemsJson) && (!cashReceived || o.cashReceived == cashReceived);
  }
  void undoOn(OrderModel& o, const OrderModel& had) const {
    o.total = had.total;
    o.discount = had.discount;
    o.specialInstructions = had.specialInstructions;
    if (itemsJson) o.itemsJson = had.itemsJson;
    if (cashReceived) o.cashReceived = had.cashReceived;
  }
};

// Writes an edit's fields on the stored copies of a bill, keeping what the
// first copy had: a refused edit comes off every copy still showing it.
struct FieldWrite {
  QJsonObject body;
  QJsonObject before;
  bool seen = false;

  void operator()(QJsonObject& m) {
    if (!std::exchange(seen, true)) {
      for (auto it = body.begin(); it != body.end(); ++it)
        if (m.contains(it.key())) before.insert(it.key(), m.value(it.key()));
    }
    for (auto it = body.begin(); it != body.end(); ++it) m.insert(it.key(), it.value());
  }
  void undo(QJsonObject& m) const {
    for (auto it = body.begin(); it != body.end(); ++it) {
      if (m.value(it.key()) != it.value()) continue;
      if (before.contains(it.key()))
        m.insert(it.key(), before.value(it.key()));
      else
        m.remove(it.key());
    }
  }
};

// The back end's reply to a whole-bill PUT read as the bill `id`: an order
// naming that bill, with every field the till lists it by. A message, another
// bill or a bill cut short would put a wrong copy on the till and in the cache.
std::optional<OrderModel> answeredBill(const QJsonValue& reply, qint64 id) {
  if (!reply.isObject()) return std::nullopt;
  const QJsonObject m = reply.toObject();
  for (const QString& key : {kId, kNumber, kStatus, kOrderTotalKey, kOrderCreatedAtKey})
    if (isAbsentJson(m.value(key))) return std::nullopt;
  if (isAbsentJson(m.value(kOrderItemsJsonKey)) && isAbsentJson(m.value(QStringLiteral("items")))) return std::nullopt;
  if (jsonValueText(m.value(kId)).trimmed() != QString::number(id) || jsonValueText(m.value(kNumber)).trimmed().isEmpty() ||
      !std::isfinite(billAmount(m.value(kOrderTotalKey))))
    return std::nullopt;
  return OrderModel::fromJson(m);
}

// A listed bill with the fields of a whole-bill edit.
OrderModel editedCopy(const OrderModel& o, const QJsonObject& fields) {
  QJsonObject m = o.toJson();
  for (auto it = fields.begin(); it != fields.end(); ++it) m.insert(it.key(), it.value());
  return OrderModel::fromJson(m);
}
QJsonObject settlementEntry(const OrderModel& order, const QString& paymentMode, const QString& at) {
  return QJsonObject{{QStringLiteral("order_id"), static_cast<double>(order.id)},
                     {QStringLiteral("order_number"), order.orderNumber},
                     {QStringLiteral("payment_mode"), paymentMode},
                     {QStringLiteral("settled_at"), at},
                     {QStringLiteral("amount"), order.total}};
}

bool isTransportFailure(const ApiException& e) {
  return e.statusCode() == 0 || e.kind == ApiErrorKind::ConnectTimeout || e.kind == ApiErrorKind::ReceiveTimeout ||
         e.kind == ApiErrorKind::ConnectionError || e.kind == ApiErrorKind::Other;
}

// No clear answer, or a conflict: the back end may hold the bill already.
bool leavesDoubt(const ApiException& e) {
  return e.statusCode() == 0 || e.statusCode() >= 500 || classifyRefusal(e.statusCode()) == RefusalClass::LookUp;
}

void sortNewestFirst(QList<OrderModel>& list) {
  QList<std::pair<qint64, qsizetype>> keys;
  keys.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) keys.append({-list[i].createdAt.toMSecsSinceEpoch(), i});
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<OrderModel> sorted;
  sorted.reserve(list.size());
  for (const auto& k : std::as_const(keys)) sorted.append(std::move(list[k.second]));
  list = std::move(sorted);
}

QList<OrderModel> recordsOf(const QJsonArray& maps) {
  QList<OrderModel> out;
  out.reserve(maps.size());
  for (const QJsonValue& v : maps) {
    if (v.isObject()) out.append(OrderModel::fromJson(v.toObject()));
  }
  sortNewestFirst(out);
  return out;
}

void checkConnection(ProviderContainer& ref) {
  try {
    ref.read(connectionStatusProvider).checkStatus();
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Connection check failed: " << e.what();
  }
}

// Publishes of every store of the run share one count.
quint64 nextPublication() {
  static quint64 last = 0;
  return ++last;
}

// How many publishes a view may fall behind and still be told what changed.
constexpr qsizetype kPublicationsKept = 32;

void showNotice(const QString& text) {
  try {
    NotificationService::instance().showCakesDue(text);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Error processing cake order notifications: " << e.what();
  }
}

}  // namespace

// --- Construction ----------------------------------------------------------

OrdersNotifier::OrdersNotifier(ProviderContainer& ref, std::shared_ptr<ApiClient> api, QObject* parent)
    : StateNotifier(OrdersState::loading(), parent), ref_(ref), api_(std::move(api)) {
  publication_ = nextPublication();
  publications_.append({publication_, std::nullopt});
  connect(this, &StateNotifierBase::changed, this, &OrdersNotifier::numberPublication);
  try {
    const QString text = AppCacheService::getOrdersJsonString();
    if (!text.isEmpty() && text != QStringLiteral("[]")) {
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
      if (err.error == QJsonParseError::NoError && doc.isArray()) setState(OrdersState::data(recordsOf(doc.array())));
    }
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not show the cached orders: " << e.what();
  }
  OrderDelivery& delivery = OrderDelivery::instance();
  // One publish for all the bills of a step, and for the steps of a pass
  // that follow each other closely: the first shows at once, the next ones
  // together when the wait is over.
  deliveredTimer_.setSingleShot(true);
  connect(&deliveredTimer_, &QTimer::timeout, this, [this] { showDelivered(); });
  connect(&delivery, &OrderDelivery::delivered, this, [this](const QList<OrderDelivery::Held>& bills) {
    if (!state().hasData()) return;
    for (const OrderDelivery::Held& b : bills) {
      // Delivered after a fetch asked: its answer may lack the bill.
      if (busy_ && !b.backEndId.isEmpty()) deliveredDuringFetch_.insert(b.backEndId.toLongLong());
      bool whole = false;
      const qint64 shown = b.localId.toLongLong(&whole);
      if (!whole) continue;
      deliveredNames_.insert(shown, {b.backEndId.isEmpty() ? 0 : b.backEndId.toLongLong(), b.number});
    }
    if (deliveredNames_.isEmpty() || deliveredTimer_.isActive()) return;
    const qint64 since = deliveredShownAt_.isValid() ? deliveredShownAt_.elapsed() : kDeliveredShownEveryMs;
    if (since >= kDeliveredShownEveryMs)
      showDelivered();
    else
      deliveredTimer_.start(int(kDeliveredShownEveryMs - since));
  });
  // A change the delivery sends is one a fetch asked before its answer must not undo.
  connect(&delivery, &OrderDelivery::changeSent, this, [this](qint64 token, const QJsonObject& update) {
    deliveryEdits_.insert(token, beginEdit(update.value(QStringLiteral("path")).toString(), update));
  });
  connect(&delivery, &OrderDelivery::changeAnswered, this, [this](qint64 token) {
    if (deliveryEdits_.contains(token)) endEdit(deliveryEdits_.take(token));
  });
  // Refused as the synchroniser's own refusals are: shown as the back end holds it.
  connect(&delivery, &OrderDelivery::changeRefused, this,
          [this](const QJsonObject& update, const QString& held) { takeBackRefusedStatus(update, held); });
  // Before the first fetch lays the back end's statuses over the stored ones.
  takeOverOwedStock(ref_);
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, [this] { fetchOrders(); });
  timer_.start();
  fetchOrders();
}

OrdersNotifier::~OrdersNotifier() { dispose(); }

void OrdersNotifier::dispose() {
  timer_.stop();
  // A shop leaving takes its bills' new names with it.
  deliveredTimer_.stop();
  deliveredNames_.clear();
}

QList<OrderModel> OrdersNotifier::currentList() const { return state().valueOrNull().value_or(QList<OrderModel>{}); }

void OrdersNotifier::publish(QList<OrderModel> list) { setState(OrdersState::data(std::move(list))); }

void OrdersNotifier::numberPublication() {
  publication_ = nextPublication();
  if (publications_.size() >= kPublicationsKept) publications_.removeFirst();
  publications_.append({publication_, std::exchange(changingAt_, std::nullopt)});
}

std::optional<QList<qsizetype>> OrdersNotifier::changedSince(quint64 seen) const {
  qsizetype from = publications_.size();
  while (from > 0 && publications_.at(from - 1).number > seen) --from;
  if (from == 0 || publications_.at(from - 1).number != seen) return std::nullopt;
  QList<qsizetype> at;
  for (qsizetype i = from; i < publications_.size(); ++i) {
    const auto& changed = publications_.at(i).changedAt;
    if (!changed) return std::nullopt;
    at.append(*changed);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

void OrdersNotifier::showDelivered() {
  deliveredTimer_.stop();
  const QHash<qint64, DeliveredName> names = std::exchange(deliveredNames_, {});
  // The wait is counted from the end of this publish: counted from its start,
  // a publish slower than the wait (a loaded till, a large list) would let
  // every bill after it show at once, each with a publish of its own.
  const auto shown = qScopeGuard([this] { deliveredShownAt_.start(); });
  if (names.isEmpty() || !state().hasData()) return;
  // Looked for before the list is touched: a bill a merge renamed meanwhile
  // needs no publish.
  const QList<OrderModel>& listed = state().value();
  QList<qsizetype> found;
  for (qsizetype i = 0; i < listed.size(); ++i)
    if (names.contains(listed.at(i).id)) found.append(i);
  if (found.isEmpty()) return;
  // Renamed in place: a copy of the whole list (45 MB at 100,000 bills) is
  // made only while a reader still holds the list as it was.
  QList<OrderModel> list = takeState().value();
  for (const qsizetype i : std::as_const(found)) {
    OrderModel& o = list[i];
    const DeliveredName& name = names[o.id];
    o.orderNumber = name.number;
    if (name.backEndId != 0) o.id = name.backEndId;
  }
  changingAt_ = std::move(found);
  publish(std::move(list));
}

// --- Loading and merging ---------------------------------------------------

QStringList newOnlineOrderNotices(const QJsonArray& server, const QList<OrderModel>& known) {
  QSet<QString> ids;
  for (const OrderModel& o : known) ids.insert(QString::number(o.id));
  QStringList out;
  for (const QJsonValue& v : server) {
    const QJsonObject m = v.toObject();
    if (m.value(kStatus).toString() != QStringLiteral("pending_acceptance")) continue;
    if (ids.contains(idText(m))) continue;
    out << QStringLiteral("Order ") + jsonValueText(m.value(kNumber)) + QStringLiteral(" received.");
  }
  return out;
}

namespace {

// The bills that wait on this till to reach the back end or to change there:
// an answer lacking one of them says nothing of its fate.
QSet<qint64> waitingHere(const OrderMergeInput& in, const QSet<qint64>& deliveredMeanwhile) {
  QSet<qint64> out = deliveredMeanwhile;
  for (const QJsonValue& v : in.pending) out.insert(idText(v.toObject()).toLongLong());
  for (const QJsonValue& u : in.updates)
    out.insert(orderIdOfPath(u.toObject().value(QStringLiteral("path")).toString()).toLongLong());
  for (const NotDelivered& e : not_delivered::all(kBillsNotDelivered)) out.insert(idText(e.body).toLongLong());
  for (const QJsonObject& b : OfflineVaultService::getAllVaultOrders()) out.insert(idText(b).toLongLong());
  return out;
}

// A back-end bill the answer should hold and lacks was deleted there: it
// leaves the list and the cache, or it would count in every figure for good.
void dropDeletedThere(MergedOrders& merged, const AnswerSpan& span) {
  if (!span.judges()) return;
  for (qsizetype i = merged.records.size() - 1; i >= 0; --i) {
    if (!span.deletedThere(merged.records[i])) continue;
    merged.records.removeAt(i);
    merged.maps.removeAt(i);
  }
}

}  // namespace

QCoro::Task<void> OrdersNotifier::fetchOrders() {
  if (busy_) co_return;
  busy_ = true;
  QPointer<OrdersNotifier> self(this);
  auto api = api_;
  const qint64 asked = ++editSerial_;

  // The answer is the shop's that asked: one signed out meanwhile gets nothing of it.
  const ShopSession shop;
  // Taken before the list is asked for: a shop that leaves while the answer
  // is out drops what this fetch would keep.
  const quint64 historyGeneration = BillHistory::instance().generation();
  deliveredDuringFetch_.clear();
  deletedDuringFetch_.clear();

  QJsonArray server;
  bool listed = false;
  QByteArray answerBody;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/orders"), billListQuery());
    answerBody = r.rawBody;
    if (r.data.isArray()) {
      server = r.data.toArray();
      listed = true;
    } else {
      TWARN(lcSync) << "OrdersNotifier: The order list answer is not a list; showing local orders";
    }
  } catch (const std::exception& e) {
    TWARN(lcSync) << "STATUS UPDATE FAILED: " << e.what();
  }
  // The store may have been disposed while the request was out.
  if (!self) co_return;
  if (shop.left()) {
    busy_ = false;
    co_return;
  }

  // Local texts are read only now, after the answer: whatever was queued or
  // changed while the request was out is part of this merge.
  try {
    try {
      for (const QString& text : newOnlineOrderNotices(server, currentList()))
        NotificationService::instance().showOrderReceived(text, QString());
    } catch (const std::exception& e) {
      TWARN(lcSync) << "STATUS UPDATE FAILED: " << e.what();
    }
    const QString cacheText = AppCacheService::getOrdersJsonString();
    const QString pendingText = storedText(kPendingOrdersKey, QStringLiteral("[]"));
    const QString settledText = storedText(kSettledKey, QStringLiteral("{}"));
    const QString updatesText = storedText(kPendingUpdatesKey, QStringLiteral("[]"));
    // The answer's own bytes: an edit made elsewhere changes them even when
    // no id or status does.
    const QString signature =
        QString::number(server.size()) + QLatin1Char('_') + QString::number(qHash(answerBody), 16);

    if (signature + cacheSignature(cacheText) == lastSignature_ && pendingText == lastPending_ &&
        settledText == lastSettled_ && updatesText == lastUpdates_ && edits_.isEmpty() && state().hasData()) {
      busy_ = false;
      co_return;
    }

    OrderMergeInput in;
    in.server = server;
    in.cache = decodeList(cacheText, "The order cache");
    in.pending = decodeList(pendingText, "The order queue");
    in.settled = decodeObject(settledText, "The settled credit record");
    in.updates = decodeList(updatesText, "The order update queue");
    for (const auto& e : std::as_const(edits_)) {
      if (e->answeredAt == 0 || e->answeredAt > asked) in.updates.append(e->update);
    }
    MergedOrders merged = mergeOrders(in);
    AnswerSpan span;
    if (listed) {
      QSet<qint64> answered;
      answered.reserve(server.size());
      for (const QJsonValue& v : std::as_const(server))
        if (const qint64 id = idText(v.toObject()).toLongLong(); id != 0) answered.insert(id);
      span = answerSpanOf(answered, merged.records, server.size(), kOrdersAsked);
      span.waiting = waitingHere(in, deliveredDuringFetch_);
      dropDeletedThere(merged, span);
    }
    for (qsizetype i = merged.records.size() - 1; i >= 0 && !deletedDuringFetch_.isEmpty(); --i) {
      if (!deletedDuringFetch_.contains(merged.records[i].id)) continue;
      merged.records.removeAt(i);
      merged.maps.removeAt(i);
    }
    // A bill delivered without its back-end id in the answer is known by that
    // id from here on: a change made by the old id must not wait for ever.
    for (const auto& [madeHere, backEndId] : std::as_const(merged.foundIds))
      if (OrderDelivery::instance().backEndIdOf(madeHere).isEmpty())
        OrderDelivery::instance().remember(madeHere, backEndId);

    const QString newCache = compact(cacheListOf(merged));
    if (newCache != cacheText) AppCacheService::saveOrdersString(newCache);

    // The cache as it stands after the merge, so the till's own write is no change.
    lastSignature_ = signature + cacheSignature(AppCacheService::getOrdersJsonString());
    lastPending_ = pendingText;
    lastSettled_ = settledText;
    lastUpdates_ = updatesText;
    publish(merged.records);
    // The back end answers only its newest bills: what a merge publishes is
    // kept by day, so an older day still lists what was sold on it. The bills
    // the answer finds deleted there leave the days in the same write, so a
    // till stopped meanwhile keeps each day as it was before or after.
    BillHistory::instance().keep(merged.records, historyGeneration, span);
    emit this->merged(merged.records);
    try {
      for (const QString& notice : cakeReminderNotices(merged.records, Clock::instance().now().date(),
                                                       activeCurrencySymbol))
        showNotice(notice);
    } catch (const std::exception& e) {
      TWARN(lcSync) << "Error processing cake order notifications: " << e.what();
    }
  } catch (const std::exception& first) {
    try {
      QJsonObject settled = readSettled();
      QHash<QString, qsizetype> byKey;
      QJsonArray maps;
      auto put = [&](const QJsonObject& m) {
        const QString key = orderMergeKey(m);
        if (auto it = byKey.constFind(key); it != byKey.cend()) {
          maps[*it] = m;
        } else {
          byKey.insert(key, maps.size());
          maps.append(m);
        }
      };
      for (const QJsonValue& v : readCache()) {
        QJsonObject m = v.toObject();
        if (const auto s = settlementFor(settled, m)) m = withSettlement(m, *s);
        put(m);
      }
      for (const QJsonValue& v : readQueue()) put(v.toObject());
      publish(recordsOf(maps));
    } catch (const std::exception& second) {
      TWARN(lcSync) << "STATUS UPDATE FAILED: " << second.what();
      setState(OrdersState::error(QString::fromUtf8(first.what())));
    }
  }
  // Changes answered before this fetch asked are in the back end's list.
  edits_.removeIf([asked](const auto& e) { return e->answeredAt != 0 && e->answeredAt <= asked; });
  busy_ = false;
}

// --- Cake reminders --------------------------------------------------------

QDateTime cakeReminderTime(const OrderModel& order) {
  std::optional<QDateTime> earliest;
  if (order.itemsJson) {
    const QJsonArray lines = QJsonDocument::fromJson(order.itemsJson->toUtf8()).array();
    for (const QJsonValue& v : lines) {
      const QJsonObject line = v.toObject();
      const QString dateText = line.value(QStringLiteral("pickupDate")).toString();
      if (dateText.isEmpty()) continue;
      QDateTime at = QDateTime::fromString(dateText, Qt::ISODateWithMs);
      if (!at.isValid()) at = QDateTime(QDate::fromString(dateText.left(10), Qt::ISODate), QTime(0, 0));
      if (!at.isValid()) continue;
      const QString timeText = line.value(QStringLiteral("pickupTime")).toString().trimmed();
      for (const char* format : {"h:mm AP", "hh:mm AP", "h:mm ap", "H:mm", "HH:mm", "HH:mm:ss"}) {
        const QTime t = QLocale::c().toTime(timeText, QString::fromLatin1(format));
        if (t.isValid()) {
          at.setTime(t);
          break;
        }
      }
      if (!earliest || at < *earliest) earliest = at;
    }
  }
  return earliest.value_or(order.createdAt);
}

QStringList cakeReminderNotices(const QList<OrderModel>& orders, const QDate& today, const QString& currencySymbol) {
  const QDate tomorrow = today.addDays(1);
  auto advanceOf = [](const OrderModel& o) {
    const QString si = o.specialInstructions.value_or(QString());
    const qsizetype at = si.indexOf(order_tags::kAdvance);
    if (at < 0) return 0.0;
    const QString rest = si.mid(at + order_tags::kAdvance.size()).trimmed();
    static const QRegularExpression end(QStringLiteral("[ |]"));
    const qsizetype stop = rest.indexOf(end);
    return (stop < 0 ? rest : rest.left(stop)).toDouble();
  };
  auto text = [](const OrderModel& o, const QDateTime& at) {
    const QString label = o.itemsSummary && !o.itemsSummary->isEmpty()
                              ? *o.itemsSummary
                              : QStringLiteral("Cake Order #") + o.orderNumber;
    return QStringLiteral("🎂 ") + label + QStringLiteral(" - Pickup at ") +
           QLocale::c().toString(at.time(), QStringLiteral("h:mm AP"));
  };
  QStringList todayTexts, tomorrowTexts;
  for (const OrderModel& o : orders) {
    if (o.status.toLower() == QStringLiteral("cancelled")) continue;
    const QDateTime at = cakeReminderTime(o);
    if (at.date() == today || o.isPendingAdvance()) {
      QString t = text(o, at);
      const double advance = advanceOf(o);
      if (advance > 0)
        t += QStringLiteral(" (Adv: ") + currencySymbol + moneyAmountText(advance) + QLatin1Char(')');
      todayTexts << t;
    } else if (at.date() == tomorrow) {
      tomorrowTexts << text(o, at);
    }
  }
  QStringList notices;
  if (!tomorrowTexts.isEmpty()) notices << tomorrowTexts.mid(0, 3).join(QLatin1Char('\n'));
  if (!todayTexts.isEmpty()) {
    notices << todayTexts;
    notices << todayTexts.mid(0, 3).join(QLatin1Char('\n'));
  }
  return notices;
}

// --- Creating --------------------------------------------------------------

namespace {

// One thread that writes the orders cache beside a bill's vault copy; kept for
// the run, so a press does not wait for a thread to start.
QThreadPool& cacheWriter() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

// Puts a new bill in the orders cache, or in place of its older copy. The
// list changes in memory here; the call returned (empty when nothing is left
// to write) writes the file.
std::function<bool()> cacheWithFirst(const QJsonObject& order, const QByteArray& orderBytes) {
  try {
    const QJsonValue id = order.value(kId);
    const QString idAsText = idText(order);
    // Numbers are compared as numbers: the text of each cached id is made
    // only when the two were stored as different types.
    const auto sameId = [&](const QJsonObject& cached) {
      const QJsonValue v = cached.value(kId);
      if (v.isDouble() && id.isDouble()) return v.toDouble() == id.toDouble();
      return idText(cached) == idAsText;
    };
    qsizetype at = -1;
    {
      const QJsonArray cache = AppCacheService::getOrdersList();
      for (qsizetype i = 0; i < cache.size() && at < 0; ++i)
        if (sameId(cache.at(i).toObject())) at = i;
    }
    if (at < 0) return AppCacheService::ordersWithFirst(order, orderBytes);
    QJsonArray cache = AppCacheService::getOrdersList();
    cache[at] = order;
    AppCacheService::saveOrders(cache);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not cache order: " << e.what();
  }
  return {};
}

}  // namespace

std::optional<QString> OrdersNotifier::createOrder(QJsonObject& order) { return createOrder(order, QJsonObject()); }

std::optional<QString> OrdersNotifier::createOrder(QJsonObject& order, const QJsonObject& storeWithQueue) {
  return createOrder(order, storeWithQueue, QByteArray());
}

std::optional<QString> OrdersNotifier::createOrder(QJsonObject& order, const QJsonObject& storeWithQueue,
                                                   const QByteArray& writtenText) {
  bool filled = false;
  auto fill = [&](const QString& key, const QJsonValue& value) {
    order.insert(key, value);
    filled = true;
  };
  if (isAbsentJson(order.value(kId))) fill(kId, static_cast<double>(Clock::instance().nowMs()));
  // Before its first try: the bill's key carries this till from it on.
  if (const auto made = json::readWhole(order.value(kId))) keepBillKeysLine(*made);
  if (isAbsentJson(order.value(kStatus))) fill(kStatus, QStringLiteral("Pending"));
  if (isAbsentJson(order.value(QStringLiteral("created_at")))) fill(QStringLiteral("created_at"), nowText());
  const QJsonValue items = order.value(QStringLiteral("items"));
  if (!isAbsentJson(items) && isAbsentJson(order.value(QStringLiteral("items_json")))) {
    fill(QStringLiteral("items_json"), items.isArray()    ? compact(items.toArray())
                                       : items.isObject() ? compact(items.toObject())
                                                          : jsonValueText(items));
  }

  // Encoded once: the queue, the vault file and the cache all take this text.
  const QByteArray orderBytes = filled || writtenText.isEmpty() ? compactJsonBytes(order) : writtenText;
  const QString orderText = QString::fromUtf8(orderBytes);
  const bool queued = queueFirst(order, orderText, storeWithQueue);
  // The stock a sale owes does not hold the bill back: unwritten, its move is
  // made from memory as the bill's effects run.
  const bool owedStockOnly = storeWithQueue.size() == 1 && storeWithQueue.contains(owed_stock::kKey);
  if (!queued && !storeWithQueue.isEmpty() && !owedStockOnly) {
    // What goes with the bill (its number's sequence) is not on disk: a bill
    // kept in the vault alone could see its number given again after a restart.
    const QString why = PreferencesStore::instance()->lastError();
    TWARN(lcSync) << "OrdersNotifier: Order " << jsonValueText(order.value(kNumber)) << " could not be queued: " << why;
    return QStringLiteral("Failed to save order: ") + why;
  }
  if (queued) {
    // The bill is in its queue on disk: its vault copy and the cache, a view
    // of the list, no longer depend on each other and wait on the disk
    // together. The vault's answer is only logged here, as before.
    QFuture<bool> cacheWritten;
    if (std::function<bool()> writeCache = cacheWithFirst(order, orderBytes))
      cacheWritten = QtConcurrent::run(&cacheWriter(), std::move(writeCache));
    OfflineVaultService::savePendingOrder(order, orderBytes);
    cacheWritten.waitForFinished();
  } else {
    // Kept in the vault alone: the cache shows it only once the vault has it.
    if (!OfflineVaultService::savePendingOrder(order, orderBytes)) {
      const QString why = PreferencesStore::instance()->lastError();
      TWARN(lcSync) << "OrdersNotifier: Order " << jsonValueText(order.value(kNumber))
                    << " could not be saved on this device: " << why;
      return QStringLiteral("Failed to save order: ") + why;
    }
    TWARN(lcSync) << "OrdersNotifier: Order " << jsonValueText(order.value(kNumber))
                  << " is kept in the vault only: " << PreferencesStore::instance()->lastError();
    if (std::function<bool()> writeCache = cacheWithFirst(order, orderBytes)) writeCache();
  }

  checkConnection(ref_);

  const OrderModel made = OrderModel::fromJson(order);
  // A day's thousands of bills are not copied for one more.
  QList<OrderModel> list = takeState().valueOrNull().value_or(QList<OrderModel>{});
  // A day's numbers share their length and their start: the last character
  // tells almost all of them apart before the text is compared.
  const QString& number = made.orderNumber;
  const QChar last = number.isEmpty() ? QChar() : number.back();
  list.removeIf([&made, &number, last](const OrderModel& o) {
    if (o.id == made.id) return true;
    const QString& other = o.orderNumber;
    return other.size() == number.size() && (number.isEmpty() || other.back() == last) && other == number;
  });
  list.prepend(made);
  publish(std::move(list));
  emit created(made);
  startUpload(order);
  return std::nullopt;
}

namespace {

QCoro::Task<void> postSyncLog(std::shared_ptr<ApiClient> api) {
  for (int step = 1; step <= 3; ++step) {
    try {
      co_await api->post(QStringLiteral("/api/sync-log"), syncStepBody(step));
    } catch (const std::exception& e) {
      TWARN(lcSync) << "STATUS UPDATE FAILED: " << e.what();
      co_return;
    }
  }
}

}  // namespace

void OrdersNotifier::startUpload(QJsonObject order) {
  QPointer<OrdersNotifier> self(this);
  auto api = api_;
  ProviderContainer* ref = &ref_;
  // After the caller's own work: no traffic before createOrder has returned.
  // A store dropped before then (its shop left) starts none: the post would
  // go out for whoever is signed in by then. The bill waits in its shop's queue.
  QTimer::singleShot(0, this, [self, api, ref, order]() {
    [](QPointer<OrdersNotifier> self, std::shared_ptr<ApiClient> api, ProviderContainer* ref,
       QJsonObject order) -> QCoro::Task<void> {
      const QString key = OfflineVaultService::queueKey(order);
      const QString number = jsonValueText(order.value(kNumber));
      if (!OrderUploads::instance().tryBegin(key)) co_return;
      const quint64 era = OrderUploads::instance().era();
      const ShopSession shop;
      QJsonValue answer;
      try {
        const ApiResponse r = co_await api->post(QStringLiteral("/api/orders"), order, QUrlQuery(), billKeyHeader(idText(order)));
        answer = r.data;
      } catch (const ApiException& e) {
        OrderUploads::instance().finish(
            key, leavesDoubt(e) ? OrderUploads::Outcome::Unconfirmed : OrderUploads::Outcome::Refused, era);
        // The bill went aside with its shop: the next shop's list is not its place.
        if (shop.left()) co_return;
        if (self) checkConnection(*ref);
        if (isTransportFailure(e)) {
          TLOG(lcSync) << "OrdersNotifier: Offline mode detected. Order " << number << " saved locally for auto-sync.";
        } else {
          TWARN(lcSync) << "OrdersNotifier: Order " << number << " was not accepted: " << e.message;
          // A number the back end holds already may be this very bill (an
          // answer lost before): the synchroniser looks it up before anyone
          // is asked.
          const bool taken = e.response.rawBody.contains("Duplicate entry");
          if (!taken && classifyRefusal(e.statusCode()) == RefusalClass::Refused &&
              !setBillAside(order, e.statusCode(), not_delivered::reasonOf(e)))
            TWARN(lcSync) << "OrdersNotifier: Refused order " << number << " stays queued";
        }
        co_return;
      } catch (const std::exception& e) {
        OrderUploads::instance().finish(key, OrderUploads::Outcome::Unconfirmed, era);
        TLOG(lcSync) << "OrdersNotifier: Offline mode detected. Order " << number << " saved locally for auto-sync.";
        co_return;
      }
      OrderUploads::instance().finish(key, OrderUploads::Outcome::Delivered, era);
      if (shop.left()) co_return;
      // The shared step takes it out of the queue, renames it everywhere and
      // sends what changed on it while it travelled.
      if (!co_await OrderDelivery::instance().record(api, order, answer.toObject())) {
        OrderUploads::instance().finish(key, OrderUploads::Outcome::Unconfirmed, era);
        co_return;
      }
      if (!self) co_return;
      checkConnection(*ref);
      co_await postSyncLog(api);
      if (self) self->fetchOrders();
    }(self, api, ref, order);
  });
}

// --- Changing --------------------------------------------------------------

qint64 OrdersNotifier::beginEdit(const QString&, const QJsonObject& update) {
  auto e = std::make_shared<PendingEdit>();
  e->update = update;
  edits_.append(e);
  return reinterpret_cast<qint64>(e.get());
}

void OrdersNotifier::endEdit(qint64 handle, bool stands) {
  if (!stands) {
    edits_.removeIf([handle](const auto& e) { return reinterpret_cast<qint64>(e.get()) == handle; });
    return;
  }
  for (const auto& e : std::as_const(edits_)) {
    if (reinterpret_cast<qint64>(e.get()) == handle) e->answeredAt = ++editSerial_;
  }
}

qint64 OrdersNotifier::backEndIdOf(qint64 id) {
  const QString known = OrderDelivery::instance().backEndIdOf(QString::number(id));
  return known.isEmpty() ? id : known.toLongLong();
}

namespace {
// Whether a change of the order `id` waits in the queue of changes, whatever
// its route ("/api/orders/<id>" or its status).
bool changeQueuedFor(const QString& id) {
  const QString text = storedText(OrdersNotifier::kPendingUpdatesKey, QStringLiteral("[]"));
  // Most changes find no change of their bill waiting: the text says so without a parse.
  if (!text.contains(QStringLiteral("/api/orders/") + id)) return false;
  for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array())
    if (orderIdOfPath(v.toObject().value(QStringLiteral("path")).toString()) == id) return true;
  return false;
}

bool queueHolds(const QString& id) {
  for (const QJsonValue& v : readQueue()) {
    if (idText(v.toObject()) == id) return true;
  }
  return false;
}

// A queued bill may have been posted already, its answer lost: the back end
// then holds it as it read before this change, and the look-up must still
// know it by that.
void keepEarlierCopy(const QJsonObject& before, QJsonObject& after) {
  QJsonObject earlier;
  bool moved = false;
  for (const QString& key : {kOrderTotalKey, kOrderCreatedAtKey, kOrderItemsJsonKey}) {
    if (before.contains(key)) earlier.insert(key, before.value(key));
    moved = moved || before.value(key) != after.value(key);
  }
  if (!moved) return;
  QJsonArray copies = after.value(kOrderEarlierCopiesKey).toArray();
  if (!copies.contains(earlier)) copies.append(earlier);
  after.insert(kOrderEarlierCopiesKey, copies);
}

// The entry of a bill made here on the "Not delivered" list, by either id.
std::optional<NotDelivered> refusedBill(const QString& id, const QString& otherId) {
  if (!isLocalOrderId(id) && !isLocalOrderId(otherId)) return std::nullopt;
  for (const NotDelivered& e : not_delivered::all(kBillsNotDelivered)) {
    const QString refusedId = idText(e.body);
    if (!refusedId.isEmpty() && (refusedId == id || refusedId == otherId)) return e;
  }
  return std::nullopt;
}

// The cached copy of an order, which a queued change of a bill without its
// back-end id is matched by later.
QJsonObject cachedSnapshot(const QString& id) {
  for (const QJsonValue& v : readCache()) {
    const QJsonObject m = v.toObject();
    if (idText(m) != id) continue;
    QJsonObject s;
    // With the bill's earlier copies: an edit here may have changed what the
    // back end still holds as first delivered.
    for (const QString& key : {kOrderIdKey, kOrderNumberKey, kOrderTotalKey, kOrderCreatedAtKey,
                               kOrderItemsJsonKey, kOrderEarlierCopiesKey}) {
      if (m.contains(key)) s.insert(key, m.value(key));
    }
    return s;
  }
  return {};
}
}  // namespace

std::optional<OrdersNotifier::OutgoingChange> OrdersNotifier::stageChange(const QString& method, qint64 id,
                                                                         const QString& suffix, const QJsonObject& body,
                                                                         bool queueAhead, const QJsonObject& marks) {
  const QString idT = QString::number(id);
  OutgoingChange c;
  c.update = updateEntry(method, ordersPath(id) + suffix, body);
  for (auto it = marks.begin(); it != marks.end(); ++it) c.update.insert(it.key(), it.value());
  // Still queued: the bill takes the change with it; the delivery sends what
  // changed while it travelled.
  if (queueHolds(idT)) {
    c.route = OutgoingChange::Route::WithTheBill;
    return c;
  }
  if (isLocalOrderId(idT)) {
    // Delivered without a back-end id the till knows: it waits for one.
    c.update.insert(QStringLiteral("bill"), cachedSnapshot(idT));
    c.route = OutgoingChange::Route::Waiting;
    if (!queueOrderChange(c.update)) return std::nullopt;
    c.queuedAhead = true;
    return c;
  }
  // An earlier change of this bill still waits (the back end was away, or it
  // travels now): sent past it, this one would arrive first and be undone by
  // it. It waits behind it instead, and the synchroniser sends both in order.
  if (!isDashboardProcess() && changeQueuedFor(idT)) {
    if (!queueOrderChange(c.update)) return std::nullopt;
    c.route = OutgoingChange::Route::Waiting;
    c.queuedAhead = true;
    return c;
  }
  c.route = OutgoingChange::Route::Direct;
  // The live dashboard keeps nothing of the till's: its change only goes out.
  if (queueAhead && !isDashboardProcess()) {
    if (!queueOrderChange(c.update)) return std::nullopt;
    c.queuedAhead = true;
    OrderDelivery::instance().claim(c.update);
  }
  return c;
}

QCoro::Task<OrdersNotifier::ChangeOutcome> OrdersNotifier::deliverChange(OutgoingChange change, QString* refusal,
                                                                         ApiResponse* answer) {
  if (change.route != OutgoingChange::Route::Direct) co_return ChangeOutcome::Queued;
  QPointer<OrdersNotifier> self(this);
  auto api = api_;
  const QJsonObject update = change.update;
  const QString method = update.value(QStringLiteral("method")).toString();
  const QString path = update.value(QStringLiteral("path")).toString();
  const QJsonObject body = update.value(QStringLiteral("body")).toObject();
  const qint64 handle = beginEdit(path, update);
  ChangeOutcome outcome = ChangeOutcome::Failed;
  bool waits = false;
  try {
    const ApiResponse r = co_await api->sendRawJson(method, path, compact(body).toUtf8());
    if (answer) *answer = r;
    // Any answer that comes back is a 2xx (the rest throw): the back end took
    // it, whether or not it sent the bill back (a reply that is not the bill
    // leaves the till's edited copy standing).
    outcome = ChangeOutcome::Sent;
  } catch (const ApiException& e) {
    TWARN(lcSync) << "OrdersNotifier: " << method << ' ' << path << " failed: " << e.message;
    waits = keepsWaiting(e.statusCode());
    if (!waits && refusal) *refusal = not_delivered::reasonOf(e);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: " << method << ' ' << path << " failed: " << e.what();
    waits = true;
  }
  if (waits) outcome = change.queuedAhead || queueOrderChange(update) ? ChangeOutcome::Queued : ChangeOutcome::Failed;
  if (change.queuedAhead) {
    // Sent or refused, it leaves the queue; kept waiting, the synchroniser takes it over.
    if (outcome != ChangeOutcome::Queued && !forgetOrderChange(update))
      TWARN(lcSync) << "OrdersNotifier: " << method << ' ' << path << " stays queued: "
                    << PreferencesStore::instance()->lastError();
    OrderDelivery::instance().release(update);
  }
  // A refused change never happened: a list read while it travelled must not show it.
  if (self) self->endEdit(handle, outcome != ChangeOutcome::Failed);
  co_return outcome;
}

QCoro::Task<OrdersNotifier::ChangeOutcome> OrdersNotifier::sendChange(QString method, qint64 id, QString suffix,
                                                                      QJsonObject body, QString* refusal) {
  const std::optional<OutgoingChange> change = stageChange(method, id, suffix, body, false);
  if (!change) co_return ChangeOutcome::Failed;
  co_return co_await deliverChange(*change, refusal);
}

void OrdersNotifier::changeStoredMaps(const QString& id, const std::function<void(QJsonObject&)>& change) {
  // The queue first: it is what start-up and the delivery go by, so a stop
  // before the cache is written still sends the change, and a failed write
  // leaves every copy as it was.
  QJsonArray queue = readQueue();
  QList<QJsonObject> changedBills;
  for (qsizetype i = 0; i < queue.size(); ++i) {
    QJsonObject m = queue.at(i).toObject();
    if (idText(m) != id) continue;
    const QJsonObject before = m;
    change(m);
    keepEarlierCopy(before, m);
    // The back end may hold the bill with the status it had: a lookup that
    // finds it there sends the one set here.
    if (before.value(kStatus) != m.value(kStatus)) m.insert(kOrderStatusSetHereKey, true);
    queue[i] = m;
    changedBills.append(m);
  }
  if (!changedBills.isEmpty() && !writeQueue(queue))
    throw std::runtime_error(PreferencesStore::instance()->lastError().toStdString());
  // The vault copy is what start-up restores: it must carry the change too.
  for (const QJsonObject& m : std::as_const(changedBills)) OfflineVaultService::savePendingOrder(m);

  QJsonArray cache = readCache();
  bool cacheChanged = false;
  for (qsizetype i = 0; i < cache.size(); ++i) {
    QJsonObject m = cache.at(i).toObject();
    if (idText(m) != id) continue;
    const QJsonObject before = m;
    change(m);
    // Until the till knows the back end's id, the back end's copy is found by
    // what the bill read when it was sent.
    if (isLocalOrderId(id)) keepEarlierCopy(before, m);
    cache[i] = m;
    cacheChanged = true;
  }
  if (cacheChanged) AppCacheService::saveOrders(cache);
}

QCoro::Task<std::optional<QString>> OrdersNotifier::updateFullOrder(qint64 id, QJsonObject order) {
  QPointer<OrdersNotifier> self(this);
  // The path names the bill: an id in the map may be the one it was made with.
  order.remove(kId);
  FieldWrite write{order};
  QList<std::pair<OrderModel, OrderModel>> shown;  // each listed copy as it was and as edited
  ChangeOutcome outcome = ChangeOutcome::Failed;
  QString why;
  ApiResponse answer;
  const qint64 target = backEndIdOf(id);
  bool withTheBill = false;
  try {
    QList<OrderModel> list = currentList();
    for (OrderModel& o : list) {
      if (o.id != id && o.id != target) continue;
      const OrderModel had = o;
      o = editedCopy(o, order);
      shown.append(std::make_pair(had, o));
    }
    // A bill still queued takes the edit with it, and its status too; one
    // whose back-end id is not known yet has it wait; a delivered one is sent
    // it under its back-end id.
    const auto change = journalChange(id, QString(), order, list, [&write](QJsonObject& m) { write(m); });
    if (!change) {
      why = kNotStoredHere;
    } else {
      withTheBill = change->route == OutgoingChange::Route::WithTheBill;
      outcome = co_await deliverChange(*change, &why, &answer);
    }
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not update order " << id << ": " << e.what();
    why = QString::fromUtf8(e.what());
  }
  if (!self) co_return outcome == ChangeOutcome::Failed ? std::optional<QString>(QStringLiteral("An error occurred"))
                                                        : std::nullopt;
  if (outcome == ChangeOutcome::Failed) {
    // Not taken: the bill shows and keeps what it had.
    self->takeBack(
        {id, target},
        [&shown](OrderModel& o) {
          for (const auto& [had, edited] : std::as_const(shown)) {
            if (o != edited) continue;
            o = had;
            return true;
          }
          return false;
        },
        [&write](QJsonObject& m) { write.undo(m); });
    self->fetchOrders();
    co_return QStringLiteral("Failed to update order: ") + (why.isEmpty() ? kNotStoredHere : why);
  }
  // The status the back end holds after the edit as far as the till knows:
  // its reply's, else the one the bill had here.
  std::optional<QString> held;
  if (!shown.isEmpty()) held = shown.first().first.status;
  if (outcome == ChangeOutcome::Sent) {
    // The back end's copy stands for the bill; a reply that cannot be read
    // as this bill leaves the till's edited copy standing.
    if (const std::optional<OrderModel> updated = answeredBill(answer.data, target)) {
      self->showAnswered(target, *updated);
      held = updated->status;
    } else {
      TWARN(lcSync) << "OrdersNotifier: The reply to the edit of order " << target
                    << " is not that bill; the edited copy stands";
    }
  }
  // A status goes by the status step, which the back end takes it by, and
  // the caller hears if that is refused. A bill still queued carries it in
  // its post, or in what its delivery sends after it.
  const QJsonValue wanted = order.value(kStatus);
  if (!withTheBill && !isAbsentJson(wanted) && (!held || jsonValueText(wanted) != *held)) {
    QString refusal;
    const ChangeOutcome status = co_await self->changeStatus(target, jsonValueText(wanted), &refusal);
    if (!self) co_return std::nullopt;
    if (status == ChangeOutcome::Failed) {
      emit self->reportsInvalidated();
      co_await self->fetchOrders();
      co_return QStringLiteral("Failed to update order: ") + (refusal.isEmpty() ? kNotStoredHere : refusal);
    }
  }
  emit self->reportsInvalidated();
  self->fetchOrders();
  co_return std::nullopt;
}

void OrdersNotifier::showAnswered(qint64 id, const OrderModel& updated) {
  // The answer names the bill by its back-end id: a rename still waiting to be
  // shown goes first, or the answer would be listed beside the bill's old name.
  if (!deliveredNames_.isEmpty()) showDelivered();
  QJsonArray cache = readCache();
  const QString idT = QString::number(id);
  bool replaced = false;
  for (qsizetype i = 0; i < cache.size() && !replaced; ++i) {
    if (idText(cache.at(i).toObject()) == idT) {
      cache[i] = updated.toJson();
      replaced = true;
    }
  }
  if (!replaced) cache.prepend(updated.toJson());
  AppCacheService::saveOrders(cache);
  QList<OrderModel> list = currentList();
  auto it = std::find_if(list.begin(), list.end(), [id](const OrderModel& o) { return o.id == id; });
  if (it != list.end())
    *it = updated;
  else
    list.prepend(updated);
  publish(std::move(list));
}

QCoro::Task<std::optional<QString>> OrdersNotifier::updateOrder(qint64 id, QString specialInstructions,
                                                                double discount, double total,
                                                                std::optional<double> cashReceived,
                                                                std::optional<QString> itemsJson) {
  QPointer<OrdersNotifier> self(this);
  const BillEdit edit{total, discount, specialInstructions, cashReceived, itemsJson};
  const QJsonObject body = edit.body();
  std::optional<OrderModel> before;
  FieldWrite write{body};
  ChangeOutcome outcome = ChangeOutcome::Failed;
  QString why;
  // A screen opened before the bill was delivered still names its local id.
  const qint64 target = backEndIdOf(id);
  try {
    QList<OrderModel> list = currentList();
    for (OrderModel& o : list) {
      if (o.id != id && o.id != target) continue;
      before = o;
      edit.applyTo(o);
    }
    // As a status change: never only in the cache that the next refresh overwrites.
    const auto change = journalChange(id, QString(), body, list, [&write](QJsonObject& m) { write(m); });
    if (!change)
      why = kNotStoredHere;
    else
      outcome = co_await deliverChange(*change, &why);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not update order " << id << ": " << e.what();
    why = QString::fromUtf8(e.what());
  }
  if (!self) co_return outcome == ChangeOutcome::Failed ? std::optional<QString>(QStringLiteral("An error occurred"))
                                                        : std::nullopt;
  // A refused edit does not stand: the bill shows and keeps what it had.
  if (outcome == ChangeOutcome::Failed && before) {
    const OrderModel had = *before;
    self->takeBack(
        {id, target},
        [&edit, &had](OrderModel& o) {
          if (!edit.shownOn(o)) return false;
          edit.undoOn(o, had);
          return true;
        },
        [&write](QJsonObject& m) { write.undo(m); });
  }
  self->fetchOrders();
  if (outcome == ChangeOutcome::Failed)
    co_return QStringLiteral("Failed to update order: ") + (why.isEmpty() ? kNotStoredHere : why);
  co_return std::nullopt;
}

namespace {
std::optional<QString> refusalOf(const DeliveryAnswer& answer) {
  if (answer.ok()) return std::nullopt;
  return answer.error;
}
}  // namespace

QCoro::Task<std::optional<QString>> OrdersNotifier::updateOrderStatus(qint64 id, QString status) {
  const DeliveryAnswer answer = co_await sendOrderStatus(id, std::move(status));
  co_return refusalOf(answer);
}

QCoro::Task<DeliveryAnswer> OrdersNotifier::sendOrderStatus(qint64 id, QString status) {
  QPointer<OrdersNotifier> self(this);
  QString refusal;
  const ChangeOutcome outcome = co_await changeStatus(id, std::move(status), &refusal);
  // Sent, or kept on this device to be sent: the change stands.
  if (outcome != ChangeOutcome::Failed) {
    if (self && outcome == ChangeOutcome::Sent) self->fetchOrders();
    co_return outcome == ChangeOutcome::Sent ? DeliveryAnswer::recorded() : DeliveryAnswer::queued();
  }
  if (!self) co_return DeliveryAnswer::refused(QStringLiteral("An error occurred"));
  co_await self->fetchOrders();
  co_return DeliveryAnswer::refused(refusal.isEmpty() ? QStringLiteral("An error occurred")
                                                      : QStringLiteral("Failed to update order status: ") + refusal);
}

QCoro::Task<OrdersNotifier::ChangeOutcome> OrdersNotifier::changeStatus(qint64 id, QString status, QString* refusal) {
  QPointer<OrdersNotifier> self(this);
  ChangeOutcome outcome = ChangeOutcome::Failed;
  std::optional<QString> before;
  const QString idT = QString::number(id);
  try {
    QList<OrderModel> list = currentList();
    for (OrderModel& o : list) {
      if (o.id != id) continue;
      before = o.status;
      o = withStatus(o, status);
    }
    const auto change = stageChange(QStringLiteral("PUT"), backEndIdOf(id), QStringLiteral("/status"),
                                    statusBody(status), true);
    if (!change) {
      *refusal = kNotStoredHere;
    } else {
      if (state().hasData()) publish(list);
      storeChange(*change, {idT}, [&status](QJsonObject& m) { m.insert(kStatus, status); });
      outcome = co_await deliverChange(*change, refusal);
    }
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not set status of order " << id << ": " << e.what();
  }
  // Refused: the order goes back to the status it had, unless something
  // changed it again meanwhile.
  if (outcome == ChangeOutcome::Failed && self && before) self->putStatusBack({id}, status, *before);
  co_return outcome;
}

void OrdersNotifier::storeChange(const OutgoingChange& change, const QStringList& ids,
                                 const std::function<void(QJsonObject&)>& write) {
  try {
    for (const QString& id : ids) changeStoredMaps(id, write);
  } catch (...) {
    // Not on this device after all: the change queued for it goes too.
    if (change.queuedAhead) forgetOrderChange(change.update);
    if (change.queuedAhead && change.route == OutgoingChange::Route::Direct) OrderDelivery::instance().release(change.update);
    throw;
  }
}

std::optional<OrdersNotifier::OutgoingChange> OrdersNotifier::journalChange(
    qint64 id, const QString& suffix, const QJsonObject& body, const QList<OrderModel>& list,
    const std::function<void(QJsonObject&)>& write, const QJsonObject& marks) {
  const qint64 target = backEndIdOf(id);
  // Queued before any copy of the bill shows it: a stop in between leaves a
  // change still to be sent, never a bill showing what the back end never hears.
  auto change = stageChange(QStringLiteral("PUT"), target, suffix, body, true, marks);
  if (!change) return std::nullopt;
  if (state().hasData()) publish(list);
  QStringList ids{QString::number(target)};
  if (target != id) ids << QString::number(id);
  storeChange(*change, ids, write);
  return change;
}

void OrdersNotifier::takeBack(const QList<qint64>& ids, const std::function<bool(OrderModel&)>& onList,
                              const std::function<void(QJsonObject&)>& onStored) {
  try {
    QList<OrderModel> list = currentList();
    bool restored = false;
    for (OrderModel& o : list) {
      if (ids.contains(o.id) && onList(o)) restored = true;
    }
    if (restored && state().hasData()) publish(list);
    for (const qint64 id : ids) changeStoredMaps(QString::number(id), onStored);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "OrdersNotifier: Could not take back the change of order " << ids.value(0) << ": " << e.what();
  }
}

void OrdersNotifier::putStatusBack(const QList<qint64>& ids, const QString& status, const QString& old) {
  takeBack(
      ids,
      [&](OrderModel& o) {
        if (o.status != status) return false;
        o = withStatus(o, old);
        return true;
      },
      [&](QJsonObject& m) {
        if (m.value(kStatus).toString() == status) m.insert(kStatus, old);
      });
}

namespace {
// The stock effect of a status step, noted in the journal when the bill has
// goods to move; one that could not be noted is made as the step goes.
QJsonObject noteStockEffect(const OrderModel& before, int sign, const QString& status, bool stands = false) {
  QJsonObject owed = owed_stock::entryFor(before, sign, status, stands);
  if (!before.itemsJson || before.itemsJson->isEmpty() || !owed_stock::note(owed))
    owed.remove(QStringLiteral("ref"));
  return owed;
}
}  // namespace

QCoro::Task<DeliveryAnswer> OrdersNotifier::setStatusLocally(qint64 id, QString status, QString failure,
                                                                      bool statusRoute, bool takeStockAgain) {
  QPointer<OrdersNotifier> self(this);
  ProviderContainer* ref = &ref_;
  std::optional<OrderModel> before;
  QJsonObject owedStock;
  ChangeOutcome outcome = ChangeOutcome::Failed;
  QString why;
  try {
    // Built before this step notes its effect, so that what it takes over
    // from a stopped run is never this step's.
    ref->read(orderStockEffectsProvider);
    // A screen opened before the bill was delivered still names its local id.
    const qint64 target = backEndIdOf(id);
    QList<OrderModel> list = currentList();
    for (OrderModel& o : list) {
      if (o.id != id && o.id != target) continue;
      before = o;
      o = withStatus(o, status);
    }
    if (before) wallet_refunds::statusStepStarting(before->orderNumber, status, wallet_refunds::holderOfBill(*before));
    if (before) owedStock = noteStockEffect(*before, takeStockAgain ? -1 : +1, status);
    const auto change = journalChange(id, statusRoute ? QStringLiteral("/status") : QString(), statusBody(status),
                                      list, [&status](QJsonObject& m) { m.insert(kStatus, status); },
                                      QJsonObject{{kMovesStock, true}});
    if (!change) {
      why = kNotStoredHere;
    } else {
      outcome = co_await deliverChange(*change, &why);
      if (outcome == ChangeOutcome::Failed && why.isEmpty()) why = QStringLiteral("the back end refused the change");
    }
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  // The bill's wallet money follows a change that is sent or safely queued.
  if (before) wallet_refunds::billStatusChanged(before->orderNumber, status, outcome != ChangeOutcome::Failed,
                                                wallet_refunds::holderOfBill(*before));
  if (outcome == ChangeOutcome::Failed) {
    owed_stock::forget(owed_stock::refOf(owedStock));
    // A refused change does not stand: the bill shows and keeps the status it had.
    if (self && before) self->putStatusBack({id, backEndIdOf(id)}, status, before->status);
    co_return DeliveryAnswer::refused(failure + why);
  }
  // Stock follows a change that is sent or safely queued, never one that is
  // lost; from here on a stop leaves it owed to the next start.
  owed_stock::stand(owed_stock::refOf(owedStock));
  const DeliveryAnswer taken =
      outcome == ChangeOutcome::Sent ? DeliveryAnswer::recorded() : DeliveryAnswer::queued();
  if (!self) co_return taken;
  if (before) {
    try {
      ref->read(orderStockEffectsProvider).follow(owedStock);
    } catch (const std::exception& e) {
      co_return DeliveryAnswer::refused(failure + QString::fromUtf8(e.what()));
    }
  }
  co_return taken;
}

namespace {
qint64 billIdOfChange(const QJsonObject& update) {
  return orderIdOfPath(update.value(QStringLiteral("path")).toString()).toLongLong();
}

QString statusOfChange(const QJsonObject& update) {
  return update.value(QStringLiteral("body")).toObject().value(kStatus).toString();
}
}  // namespace

std::optional<OrderModel> OrdersNotifier::shownBill(qint64 id) const {
  for (const OrderModel& o : currentList())
    if (o.id == id) return o;
  const QString idT = QString::number(id);
  for (const QJsonValue& v : readCache())
    if (idText(v.toObject()) == idT) return OrderModel::fromJson(v.toObject());
  return std::nullopt;
}

void OrdersNotifier::setStatusHere(qint64 id, const QString& from, const QString& to, bool movesStock) {
  const std::optional<OrderModel> before = shownBill(id);
  if (!before || before->status == to || (!from.isEmpty() && before->status != from)) return;
  ProviderContainer* ref = &ref_;
  QJsonObject owed;
  if (movesStock) {
    // Built first, so that what it takes over from a stopped run is never this move.
    ref->read(orderStockEffectsProvider);
    const int sign = givesGoodsBack(to) ? +1 : givesGoodsBack(before->status) ? -1 : 0;
    if (sign != 0) owed = noteStockEffect(*before, sign, to, true);
  }
  putStatusBack({id}, before->status, to);
  if (owed.isEmpty()) return;
  try {
    ref->read(orderStockEffectsProvider).follow(owed);
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Error restoring stock: " << e.what();
  }
}

void OrdersNotifier::takeBackRefusedStatus(const QJsonObject& update, const QString& held) {
  const QString refused = statusOfChange(update);
  const qint64 id = billIdOfChange(update);
  if (refused.isEmpty() || held.isEmpty() || id == 0) return;
  setStatusHere(id, refused, held, update.value(kMovesStock).toBool());
}

void OrdersNotifier::redoStatus(const QJsonObject& update) {
  const QString status = statusOfChange(update);
  const qint64 id = billIdOfChange(update);
  if (status.isEmpty() || id == 0) return;
  setStatusHere(id, QString(), status, update.value(kMovesStock).toBool());
}

bool sendBillAgain(ProviderContainer& ref, const QString& queue, const QString& key) {
  std::optional<NotDelivered> entry;
  for (const NotDelivered& e : not_delivered::all(queue))
    if (e.key == key) entry = e;
  if (!sendNotDeliveredAgain(queue, key)) return false;
  if (entry && queue == kBillChangesNotDelivered) ref.read(ordersProvider).redoStatus(entry->body);
  return true;
}

QCoro::Task<std::optional<QString>> OrdersNotifier::cancelOrder(qint64 id) {
  const DeliveryAnswer answer = co_await sendCancel(id);
  co_return refusalOf(answer);
}

QCoro::Task<DeliveryAnswer> OrdersNotifier::sendCancel(qint64 id) {
  return setStatusLocally(id, QStringLiteral("Cancelled"), QStringLiteral("Failed to cancel order: "), true, false);
}

QCoro::Task<std::optional<QString>> OrdersNotifier::refundOrder(qint64 id) {
  const DeliveryAnswer answer =
      co_await setStatusLocally(id, QStringLiteral("returned"), QStringLiteral("Failed to refund order: "), false, false);
  co_return refusalOf(answer);
}

QCoro::Task<std::optional<QString>> OrdersNotifier::restoreDeletedOrder(qint64 id) {
  const DeliveryAnswer answer = co_await sendRestore(id);
  co_return refusalOf(answer);
}

QCoro::Task<DeliveryAnswer> OrdersNotifier::sendRestore(qint64 id) {
  return setStatusLocally(id, QStringLiteral("Completed"), QStringLiteral("Failed to restore order: "), false, true);
}

void OrdersNotifier::noteDeletedThere(qint64 backEndId) {
  if (busy_) deletedDuringFetch_.insert(backEndId);
}

QCoro::Task<std::optional<QString>> OrdersNotifier::hardDeleteOrder(qint64 id) {
  QPointer<OrdersNotifier> self(this);
  auto api = api_;
  ProviderContainer* ref = &ref_;
  std::optional<OrderModel> before;
  try {
    // Built before the delete notes its effect (see setStatusLocally).
    ref->read(orderStockEffectsProvider);
    // A screen opened before the bill was delivered still names its local id.
    const qint64 target = backEndIdOf(id);
    const QString idT = QString::number(id);
    const QString targetT = QString::number(target);
    QJsonArray queue = readQueue();
    std::optional<QJsonObject> queued;
    for (const QJsonValue& v : std::as_const(queue)) {
      const QString queuedId = idText(v.toObject());
      if (queuedId == idT || queuedId == targetT) queued = v.toObject();
    }
    // Posted and not answered, its answer lost, or left queued by an earlier
    // run that may have posted it: the back end may hold it or come to hold
    // it. It stays queued until its back-end id is known (or a lookup finds
    // the back end without it), and the delete waits for that id, never sent
    // under the one made here.
    bool onlyHere = false;
    bool waits = false;
    bool refusedForGood = false;
    if (queued) {
      const QString key = OfflineVaultService::queueKey(*queued);
      const OrderUploads& uploads = OrderUploads::instance();
      waits = uploads.inFlight(key) || uploads.unconfirmed(key);
      onlyHere = !waits;
      if (waits && !queueOrderChange(updateEntry(QStringLiteral("DELETE"), ordersPath(idText(*queued).toLongLong()),
                                                 QJsonObject())))
        throw std::runtime_error(kNotStoredHere.toStdString());
    } else if (const std::optional<NotDelivered> refused = refusedBill(idT, targetT)) {
      // Refused for good, it never reached the back end: what a person was
      // to decide on goes with it.
      if (!not_delivered::resolve(refused->queue, refused->key)) throw std::runtime_error(kNotStoredHere.toStdString());
      refusedForGood = true;
    } else if (isLocalOrderId(targetT)) {
      // Delivered without a back-end id the till knows: found by its copy later.
      const auto change = stageChange(QStringLiteral("DELETE"), target, QString(), QJsonObject(), false);
      if (!change) throw std::runtime_error(kNotStoredHere.toStdString());
      waits = true;
    }

    const auto isTarget = [&](const OrderModel& o) { return o.id == id || o.id == target; };
    {
      const QList<OrderModel> list = currentList();
      const auto found = std::find_if(list.begin(), list.end(), isTarget);
      if (found != list.end()) before = *found;
    }
    if (before) wallet_refunds::statusStepStarting(before->orderNumber, wallet_refunds::kDeleted,
                                                 wallet_refunds::holderOfBill(*before));
    // A bill the back end holds goes from this till only once the back end
    // took the delete: a refused one stays listed and cached as it was.
    if (!onlyHere && !waits && !refusedForGood) {
      co_await api->del(ordersPath(target));
      if (self) self->noteDeletedThere(target);
    }
    if (self) {
      QList<OrderModel> list = currentList();
      list.removeIf(isTarget);
      if (state().hasData()) publish(list);
    }
    QJsonArray cache = readCache();
    QJsonArray keptCache;
    for (const QJsonValue& v : std::as_const(cache)) {
      const QString cachedId = idText(v.toObject());
      if (cachedId != idT && cachedId != targetT) keptCache.append(v);
    }
    if (keptCache.size() != cache.size()) AppCacheService::saveOrders(keptCache);
    if (onlyHere) {
      QJsonArray keptQueue;
      for (const QJsonValue& v : std::as_const(queue)) {
        const QJsonObject m = v.toObject();
        if (idText(m) != idText(*queued)) {
          keptQueue.append(v);
          continue;
        }
        // Left in the vault, start-up would queue the deleted bill again.
        OfflineVaultService::removeBill(m);
      }
      if (!writeQueue(keptQueue)) throw std::runtime_error(PreferencesStore::instance()->lastError().toStdString());
    }

    // A bill the back end holds stays kept by day until it takes the delete:
    // for a day older than its answer, that is this till's only copy.
    // The delete stands: its goods are owed back before anything else.
    const QJsonObject owedStock = before ? noteStockEffect(*before, +1, owed_stock::kDeleted, true) : QJsonObject();
    BillHistory::instance().forget(id);
    if (target != id) BillHistory::instance().forget(target);
    // Deleted for good: what the bill took from a wallet goes back, as for a cancel.
    if (before)
      wallet_refunds::billStatusChanged(before->orderNumber, wallet_refunds::kDeleted, true,
                                        wallet_refunds::holderOfBill(*before));
    if (before) {
      try {
        ref->read(orderStockEffectsProvider).follow(owedStock);
      } catch (const std::exception& e) {
        TWARN(lcSync) << "Error restoring stock: " << e.what();
      }
    }
    co_return std::nullopt;
  } catch (const ApiException& e) {
    if (before) wallet_refunds::billStatusChanged(before->orderNumber, wallet_refunds::kDeleted, false);
    const QString words = e.errorText();
    co_return QStringLiteral("Failed to permanently delete order: ") + (words.isEmpty() ? e.message : words);
  } catch (const std::exception& e) {
    if (before) wallet_refunds::billStatusChanged(before->orderNumber, wallet_refunds::kDeleted, false);
    co_return QStringLiteral("Failed to permanently delete order: ") + QString::fromUtf8(e.what());
  }
}

// --- Credit settlement -----------------------------------------------------

QCoro::Task<DeliveryAnswer> OrdersNotifier::settleCreditOrder(qint64 id, QString paymentMode, bool settleInFull,
                                                              double amount) {
  QPointer<OrdersNotifier> self(this);
  try {
    const QList<OrderModel> list = currentList();
    const auto found = std::find_if(list.begin(), list.end(), [id](const OrderModel& o) { return o.id == id; });
    if (found == list.end()) co_return DeliveryAnswer::refused(QStringLiteral("The bill is not on this device."));
    OrderModel order = *found;
    // The payment is a tag added to the bill's tags, and the tags go whole:
    // laid onto this till's copy they would erase a payment another till
    // recorded since. The back end's copy is read first; unread (no
    // connection, or the bill is older than its answer), this till's stands.
    const qint64 backEndId = backEndIdOf(id);
    // A change of this bill still waiting here (an earlier payment taken
    // offline, say) is in this till's copy and not yet in the back end's:
    // read over, it would be charged again and erased by this one.
    const bool waitsHere = changeQueuedFor(QString::number(id)) || changeQueuedFor(QString::number(backEndId));
    if (backEndId > 0 && !waitsHere) {
      try {
        const auto api = api_;
        const ApiResponse r = co_await api->get(QStringLiteral("/api/orders"), billListQuery());
        if (!self) co_return DeliveryAnswer::refused(QStringLiteral("The payment could not be recorded."));
        for (const QJsonValue& v : r.data.toArray()) {
          const QJsonObject m = v.toObject();
          if (idText(m) != QString::number(backEndId)) continue;
          const QJsonValue tags = m.value(QStringLiteral("special_instructions"));
          order.specialInstructions = tags.isString() ? std::optional<QString>(tags.toString()) : std::nullopt;
          break;
        }
      } catch (const std::exception& e) {
        TWARN(lcSync) << "The bill " << backEndId << " could not be read before its payment: " << e.what();
        if (!self) co_return DeliveryAnswer::refused(QStringLiteral("The payment could not be recorded."));
      }
    }
    const QDateTime now = Clock::instance().now();
    const QString nowT = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const double before = order_tags::partialPaymentsPaid(order.specialInstructions.value_or(QString()));
    if (amount <= 0) amount = order.total - before;
    const bool clears = settleInFull || before + amount >= order.total - kSameAmount;
    double rest = order.total - (before + amount);
    if (rest <= 0) rest = 0;
    const QString si = clears ? order_tags::appendSettledFromCredit(order.specialInstructions, paymentMode, now)
                              : order_tags::appendPartialPayment(order.specialInstructions, amount, paymentMode,
                                                                 now, rest);
    // Only what the payment changes: a queued copy of the whole bill would,
    // delivered late, undo edits made to it meanwhile.
    const QJsonObject body{{QStringLiteral("payment_mode"), QStringLiteral("Credit")},
                           {QStringLiteral("special_instructions"), si}};

    const QString idT = QString::number(id);
    QString refusal;
    // Should it wait in the queue, it goes as the payment's own segments laid
    // on the back end's tags of that moment.
    const QString base = order.specialInstructions.value_or(QString());
    const QJsonObject marks{{kOrderTagsAddedKey, si.startsWith(base) ? si.mid(base.size()) : QString()}};
    const std::optional<OutgoingChange> change =
        stageChange(QStringLiteral("PUT"), backEndIdOf(id), QString(), body, false, marks);
    const ChangeOutcome outcome = change ? co_await deliverChange(*change, &refusal) : ChangeOutcome::Failed;
    if (outcome == ChangeOutcome::Failed) {
      TWARN(lcSync) << "Server update order error: the back end did not take the settlement of " << idT;
      co_return DeliveryAnswer::refused(refusal.isEmpty() ? QStringLiteral("The payment could not be recorded.")
                                                          : refusal);
    }
    const DeliveryAnswer answer =
        outcome == ChangeOutcome::Sent ? DeliveryAnswer::recorded() : DeliveryAnswer::queued();

    // Delivered before or while the payment travelled, the bill may show its
    // back-end id and number by now (a pass's new names show together, a
    // little late): it is this bill under either name, and keeps the one it
    // shows.
    const qint64 knownId = backEndIdOf(id);
    QStringList numbers{order.orderNumber};
    if (self)
      for (const OrderModel& o : self->currentList())
        if ((o.id == id || o.id == knownId) && !numbers.contains(o.orderNumber)) numbers << o.orderNumber;
    numbers.removeAll(QString());
    if (clears) {
      QJsonObject settled = readSettled();
      const QJsonObject entry = settlementEntry(order, paymentMode, nowT);
      settled.insert(QString::number(order.id), entry);
      if (knownId != order.id) settled.insert(QString::number(knownId), entry);
      for (const QString& number : std::as_const(numbers)) settled.insert(number, entry);
      if (!PreferencesStore::instance()->setString(kSettledKey, compact(settled)))
        TWARN(lcStorage) << "Could not note the settled bill " << idT << ": " << PreferencesStore::instance()->lastError();
    }
    if (!self) co_return answer;

    QList<OrderModel> now_list = self->currentList();
    for (OrderModel& o : now_list) {
      if (o.id == id || o.id == knownId) o = settledCopyOf(o, si);
    }
    self->publish(std::move(now_list));

    try {
      QJsonArray cache = readCache();
      const QString knownIdT = QString::number(knownId);
      bool changed = false;
      for (qsizetype i = 0; i < cache.size(); ++i) {
        const QJsonObject m = cache.at(i).toObject();
        const bool byId = idText(m) == idT || idText(m) == knownIdT;
        // Another bill may carry the same number; only the same amount makes it this one.
        const bool byNumber = numbers.contains(jsonValueText(m.value(kNumber))) &&
                              std::abs(OrderModel::fromJson(m).total - order.total) <= kSameAmount;
        if (!byId && !byNumber) continue;
        cache[i] = settledCopyOf(OrderModel::fromJson(m), si).toJson();
        changed = true;
      }
      if (changed) AppCacheService::saveOrders(cache);
    } catch (const std::exception&) {
    }
    emit self->reportsInvalidated();
    co_return answer;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Error settling credit order: " << e.what();
    co_return DeliveryAnswer::refused(QString::fromUtf8(e.what()));
  }
}

// --- Provider --------------------------------------------------------------

const Provider<OrdersNotifier> ordersProvider{
    QStringLiteral("ordersProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<OrdersNotifier>(ref, ref.readShared(apiClientProvider));
      // A new REST client gives a new store.
      QObject::connect(&ref, &ProviderContainer::invalidated, notifier.get(), [&ref](const QString& name) {
        if (name == apiClientProvider.name()) ref.invalidate(ordersProvider);
      });
      return notifier;
    }};

}  // namespace tallimor
