#include "features/credits/providers/credit_settlements_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/money_moves.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace tallimor {
namespace {

const QString kJournal = QLatin1String(money_moves::kCreditKey);
constexpr int kMaxSyncErrors = 50;

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A cached list; none when absent, unreadable or holding a non-object.
template <typename Model>
std::optional<QList<Model>> readCache(const char* key) {
  const auto text = PreferencesStore::instance()->getString(QLatin1String(key));
  if (!text || text->isEmpty()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isArray()) return std::nullopt;
  QList<Model> list;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) return std::nullopt;
    list.append(Model::fromJson(v.toObject()));
  }
  return list;
}

void writeCache(const char* key, const QJsonArray& list) {
  auto prefs = PreferencesStore::instance();
  if (!prefs->setString(QLatin1String(key), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
    TWARN(lcStorage) << "Could not cache " << key << ": " << prefs->lastError();
}

// The records of a 2xx answer; none when the body holds no list (then the
// cache is kept) — throws when an element is not an object.
template <typename Model>
std::optional<QList<Model>> readAnswer(const QJsonValue& body) {
  if (!body.isArray()) return std::nullopt;
  QList<Model> list;
  for (const QJsonValue& v : body.toArray()) {
    if (!v.isObject()) throw std::runtime_error("an element of the answer is not an object");
    list.append(Model::fromJson(v.toObject()));
  }
  return list;
}

void recordRefusal(const QString& line) {
  TWARN(lcSync) << line;
  auto prefs = PreferencesStore::instance();
  QStringList errors = prefs->getStringList(QStringLiteral("sync_errors")).value_or(QStringList());
  errors.append(line);
  while (errors.size() > kMaxSyncErrors) errors.removeFirst();
  prefs->setStringList(QStringLiteral("sync_errors"), errors);
}

// The entry a person resolves; "Send again" queues the move as it was, under
// its own reference, so a back end that kept the key takes nothing twice.
NotDelivered settlementEntry(QJsonObject move) {
  move.insert(QStringLiteral("state"), QStringLiteral("queued"));
  NotDelivered entry;
  entry.queue = QStringLiteral("credit_settlements");
  entry.key = move.value(QStringLiteral("ref")).toString();
  entry.what = QStringLiteral("Credit payment on settlement ") +
               move.value(QStringLiteral("settlement_id")).toVariant().toString();
  entry.amountCents = paiseOf(json::readReal(move.value(QStringLiteral("amount")), 0));
  entry.at = Clock::instance().now();
  entry.body = move;
  return entry;
}

bool listRefusedSettlement(const QJsonObject& move, const ApiException& e) {
  NotDelivered entry = settlementEntry(move);
  entry.reason = not_delivered::reasonOf(e);
  entry.status = e.statusCode();
  return not_delivered::add(entry);
}


// The amount a move adds to its record: the paying amount, or the remainder then.
double expectedGrowth(const QJsonObject& move) {
  const double amount = json::readReal(move.value(QStringLiteral("amount")), 0);
  const double total = json::readReal(move.value(QStringLiteral("total")), 0);
  const double base = json::readReal(move.value(QStringLiteral("base_settled")), 0);
  const double room = std::max(0.0, total - base);
  return amount > 0 ? std::min(amount, room) : room;
}

// A payment whose answer was lost, on a record that has grown by at least its
// amount since it went out: another till's payment of as much grows it alike,
// and the settle route keeps no key to ask. A person who sees both figures
// decides; its amount counts as the "Send again" pays.
bool listDoubtfulSettlement(const QJsonObject& move, double settledNow) {
  NotDelivered entry = settlementEntry(move);
  entry.amountCents = paiseOf(expectedGrowth(move));
  entry.reason = QStringLiteral("Not known to have arrived: the back end shows %1 paid, %2 before this payment went "
                                "out, which another till's payment could have made too. Send again if the back "
                                "end's payments lack this one.")
                     .arg(moneyText(settledNow), moneyText(json::readReal(move.value(QStringLiteral("base_settled")), 0)));
  if (!not_delivered::add(entry)) {
    TWARN(lcStorage) << "A credit payment in doubt stays journalled: the list could not be written";
    return false;
  }
  TWARN(lcSync) << "Credit payment " << entry.key << " may not have arrived; a person decides";
  return true;
}

QJsonObject settlementMove(qint64 settlementId, const QString& paymentMode, const QString& billNumber,
                           double payingAmount, double base, double total) {
  QJsonObject body{{QStringLiteral("payment_mode"), paymentMode}};
  if (payingAmount > 0) body.insert(QStringLiteral("paying_amount"), payingAmount);
  if (!billNumber.isEmpty()) body.insert(QStringLiteral("order_number"), billNumber);
  return {{QStringLiteral("ref"), money_moves::newReference()},
          {QStringLiteral("kind"), QStringLiteral("settle")},
          {QStringLiteral("holder"), QStringLiteral("s_") + QString::number(settlementId)},
          {QStringLiteral("settlement_id"), settlementId},
          {QStringLiteral("mode"), paymentMode},
          {QStringLiteral("bill"), billNumber},
          {QStringLiteral("amount"), payingAmount},
          {QStringLiteral("base_settled"), base},
          {QStringLiteral("total"), total},
          {QStringLiteral("body"), body},
          {QStringLiteral("state"), QStringLiteral("queued")},
          {QStringLiteral("created_at"), Clock::instance().nowMs()}};
}

}  // namespace

std::optional<CreditPaymentTransactionModel> applySettlement(QList<CreditSettlementModel>& records, qint64 settlementId,
                                                             const QString& paymentMode, const QString& billNumber,
                                                             double payingAmount, const QDateTime& at) {
  const QDateTime& when = at;
  qsizetype found = -1;
  for (qsizetype i = 0; i < records.size() && found < 0; ++i)
    if (records[i].id == settlementId) found = i;
  for (qsizetype i = 0; i < records.size() && found < 0 && !billNumber.isEmpty(); ++i)
    if (records[i].orderNumber == billNumber && !records[i].isSettled()) found = i;
  if (found < 0) return std::nullopt;

  CreditSettlementModel& r = records[found];
  const QDateTime& now = when;
  const double wanted = payingAmount > 0 ? payingAmount : (r.remaining() > 0.01 ? r.remaining() : 0);
  const double settled = std::clamp(r.settledAmount + wanted, 0.0, std::max(0.0, r.totalAmount));
  const double applied = settled - r.settledAmount;
  const double remaining = std::clamp(r.totalAmount - settled, 0.0, std::max(0.0, r.totalAmount));
  r.settledAmount = settled;
  r.status = settled >= r.totalAmount - 0.01 ? QStringLiteral("Settled") : QStringLiteral("Partially Paid");
  r.settledPaymentMode = paymentMode;
  r.settledAt = now;
  // A payment that applied nothing records no repayment.
  if (applied <= 0) return std::nullopt;
  CreditPaymentTransactionModel t;
  t.id = Clock::instance().nowMs();
  t.shopId = 1;
  t.creditSettlementId = r.id;
  t.orderId = r.orderId;
  t.orderNumber = r.orderNumber;
  t.customerName = r.customerName;
  t.customerPhone = r.customerPhone;
  t.amountPaid = applied;
  t.remainingBalance = remaining;
  t.paymentMode = paymentMode;
  t.paymentDate = now;
  t.createdAt = now;
  return t;
}

// --- repayments ------------------------------------------------------------

CreditPaymentTransactionsNotifier::CreditPaymentTransactionsNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(AsyncValue<QList<CreditPaymentTransactionModel>>::loading()), api_(std::move(api)) {
  loadTransactions();
}

static QList<CreditPaymentTransactionModel> openSettlementRepayments() {
  QList<CreditPaymentTransactionModel> out;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    const QJsonObject m = v.toObject();
    const double applied = expectedGrowth(m);
    if (applied <= 0) continue;
    const qint64 takenMs = json::readWhole(m.value(QStringLiteral("created_at")), 0);
    const QDateTime taken = takenMs > 0 ? QDateTime::fromMSecsSinceEpoch(takenMs) : Clock::instance().now();
    CreditPaymentTransactionModel t;
    t.id = -takenMs;  // never a back-end id
    t.shopId = 1;
    t.creditSettlementId = json::readWhole(m.value(QStringLiteral("settlement_id")), 0);
    t.orderNumber = m.value(QStringLiteral("bill")).toString();
    t.amountPaid = applied;
    t.remainingBalance = std::max(0.0, json::readReal(m.value(QStringLiteral("total")), 0) -
                                           json::readReal(m.value(QStringLiteral("base_settled")), 0) - applied);
    t.paymentMode = m.value(QStringLiteral("mode")).toString();
    t.paymentDate = taken;
    t.createdAt = taken;
    out.append(t);
  }
  return out;
}

void CreditPaymentTransactionsNotifier::publishLoaded(QList<CreditPaymentTransactionModel> list) {
  loaded_ = list;
  QList<CreditPaymentTransactionModel> shown = openSettlementRepayments();
  shown.append(std::move(list));
  setState(AsyncValue<QList<CreditPaymentTransactionModel>>::data(std::move(shown)));
}

void CreditPaymentTransactionsNotifier::showOpenSettlements() {
  // While loading or failed, the cache is what the list was.
  if (loaded_)
    publishLoaded(*loaded_);
  else
    publishLoaded(readCache<CreditPaymentTransactionModel>(kCacheKey).value_or(QList<CreditPaymentTransactionModel>()));
}

QCoro::Task<void> CreditPaymentTransactionsNotifier::loadTransactions() {
  QPointer<CreditPaymentTransactionsNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  using Value = AsyncValue<QList<CreditPaymentTransactionModel>>;
  const ShopSession shop;
  QString failure;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/credit-payment-transactions"));
    // The list of a shop that left is not the next one's cache.
    if (shop.left()) co_return;
    if (auto list = readAnswer<CreditPaymentTransactionModel>(r.data)) {
      writeCache(kCacheKey, r.data.toArray());
      if (self) publishLoaded(std::move(*list));
      co_return;
    }
    failure = QStringLiteral("the answer holds no list");
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self) co_return;
  if (auto cached = readCache<CreditPaymentTransactionModel>(kCacheKey))
    publishLoaded(std::move(*cached));
  else if (!state().hasData())
    setState(Value::error(failure));
}

// --- settlement records ----------------------------------------------------

CreditSettlementsNotifier::CreditSettlementsNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref)
    : StateNotifier(AsyncValue<QList<CreditSettlementModel>>::loading()), api_(std::move(api)), ref_(ref) {
  // A settlement cut off mid-request is judged by its record's growth.
  money_moves::recoverInterrupted(kJournal, [](const QJsonObject&) { return QStringLiteral("doubt"); });
  loadCreditSettlements();
}

void CreditSettlementsNotifier::publish(QList<CreditSettlementModel> base) {
  base_ = base;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    const QJsonObject m = v.toObject();
    const qint64 takenMs = json::readWhole(m.value(QStringLiteral("created_at")), 0);
    // Dated when it was taken, not when shown: a restart a day later must not
    // move the payment into that day.
    applySettlement(base, json::readWhole(m.value(QStringLiteral("settlement_id")), 0),
                    m.value(QStringLiteral("mode")).toString(), m.value(QStringLiteral("bill")).toString(),
                    json::readReal(m.value(QStringLiteral("amount")), 0),
                    takenMs > 0 ? QDateTime::fromMSecsSinceEpoch(takenMs) : Clock::instance().now());
  }
  setState(AsyncValue<QList<CreditSettlementModel>>::data(std::move(base)));
}

QCoro::Task<void> CreditSettlementsNotifier::loadCreditSettlements() {
  QPointer<CreditSettlementsNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession shop;
  static quint64 started = 0;
  const quint64 load = ++started;
  QString failure;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/credit-settlements"));
    if (shop.left()) co_return;
    // Answered after a later read's answer, it may lack a payment delivered
    // meanwhile and no longer in the journal: the later answer stands.
    if (!self || load < loads_) co_return;
    loads_ = load;
    if (auto list = readAnswer<CreditSettlementModel>(r.data)) {
      writeCache(kCacheKey, r.data.toArray());
      if (self) publish(std::move(*list));
      co_return;
    }
    failure = QStringLiteral("the answer holds no list");
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self || load < loads_) co_return;
  loads_ = load;
  if (auto cached = readCache<CreditSettlementModel>(kCacheKey))
    publish(std::move(*cached));
  else if (!state().hasData())
    setState(AsyncValue<QList<CreditSettlementModel>>::error(failure));
}

QCoro::Task<DeliveryAnswer> CreditSettlementsNotifier::settleCredit(qint64 settlementId, QString paymentMode,
                                                                  QString billNumber, double payingAmount) {
  QPointer<CreditSettlementsNotifier> self(this);
  // What the record held before this move, so a lost answer can be checked
  // against the record later.
  QList<CreditSettlementModel> shown = currentList();
  double base = 0, total = 0;
  for (const CreditSettlementModel& r : shown) {
    if (r.id != settlementId) continue;
    base = r.settledAmount;
    total = r.totalAmount;
  }
  const QJsonObject move = settlementMove(settlementId, paymentMode, billNumber, payingAmount, base, total);
  if (!money_moves::add(kJournal, move))
    co_return DeliveryAnswer::refused(QStringLiteral("The payment could not be saved on this device."));

  const QString ref = move.value(QStringLiteral("ref")).toString();
  Sent sent = Sent::Waiting;
  QString refusal;
  const ShopSession shop;
  if (money_moves::isFirstOfHolder(kJournal, ref)) sent = co_await send(move, &refusal);
  if (shop.left()) co_return sent == Sent::Applied ? DeliveryAnswer::recorded() : DeliveryAnswer::refused(ShopSession::leftText());
  if (sent == Sent::Refused)
    co_return DeliveryAnswer::refused(refusal.isEmpty() ? QStringLiteral("The payment was refused.") : refusal);
  if (!self) co_return sent == Sent::Applied ? DeliveryAnswer::recorded() : DeliveryAnswer::queued();
  if (sent == Sent::Applied) {
    co_await afterApplied();
    co_return DeliveryAnswer::recorded();
  }

  // Not confirmed yet: shown applied here, and its repayment with it.
  publish(base_.value_or(shown));
  ref_.read(creditPaymentTransactionsProvider).showOpenSettlements();
  try {
    ref_.invalidate(ordersProvider);
  } catch (const std::exception&) {
  }
  co_return DeliveryAnswer::queued();
}

QCoro::Task<CreditSettlementsNotifier::Sent> CreditSettlementsNotifier::send(QJsonObject move, QString* refusal) {
  std::shared_ptr<ApiClient> api = api_;
  const QString ref = move.value(QStringLiteral("ref")).toString();
  const qint64 id = json::readWhole(move.value(QStringLiteral("settlement_id")), 0);
  const QString path = QStringLiteral("/api/credit-settlements/%1/settle").arg(id);
  const auto busy = [&] { return money_moves::isSending(ref) || money_moves::isKeptApplied(ref); };
  if (busy()) co_return Sent::Waiting;
  // A move left "sending" went out in a run that ended before its answer:
  // it is in doubt now, and judged like any other.
  const auto stored = money_moves::find(kJournal, ref);
  if (!stored) co_return Sent::Waiting;
  if (stored->value(QStringLiteral("state")) == QLatin1String("sending"))
    money_moves::startSending(kJournal, ref, QStringLiteral("sending"));
  move = money_moves::find(kJournal, ref).value_or(QJsonObject());
  const QString from = move.value(QStringLiteral("state")).toString();
  if (from != QLatin1String("queued") && from != QLatin1String("doubt")) co_return Sent::Waiting;

  // The journal went aside with a shop that left meanwhile; the next
  // shop's must not hear of this move.
  const ShopSession shop;
  // The record as the back end holds it right before the request. A lost
  // answer is judged later by how far the record grew from here; the till's
  // own copy may be stale, or already count payments in doubt, and would
  // then lose a payment or make it twice.
  std::optional<CreditSettlementModel> record;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/credit-settlements"));
    if (shop.left()) co_return Sent::Waiting;
    const auto list = readAnswer<CreditSettlementModel>(r.data);
    if (!list) throw std::runtime_error("the answer holds no list");
    for (const CreditSettlementModel& m : *list)
      if (m.id == id) record = m;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Credit settlement " << id << " waits: its record could not be read - " << describe(e);
    co_return Sent::Waiting;
  }
  if (shop.left()) co_return Sent::Waiting;
  if (busy()) co_return Sent::Waiting;
  if (from == QLatin1String("doubt")) {
    // Without the record, or its total when the move went out, growth cannot be judged: it waits.
    if (!record || json::readReal(move.value(QStringLiteral("total")), 0) <= 0) co_return Sent::Waiting;
    const double base = json::readReal(move.value(QStringLiteral("base_settled")), 0);
    if (record->settledAmount >= base + expectedGrowth(move) - 0.01) {
      if (!listDoubtfulSettlement(move, record->settledAmount)) co_return Sent::Waiting;
      money_moves::remove(kJournal, ref);
      co_return Sent::Listed;
    }
  }
  if (record) {
    move.insert(QStringLiteral("base_settled"), record->settledAmount);
    move.insert(QStringLiteral("total"), record->totalAmount);
  }
  if (!money_moves::startSendingAs(kJournal, from, move)) co_return Sent::Waiting;
  Sent sent = Sent::Waiting;
  try {
    co_await api->put(path, move.value(QStringLiteral("body")), {}, write_key::headerFor(ref));
    if (shop.left()) {
      // Set aside as on its way: the shop's next sign-in finds it applied.
      money_moves::endSending(ref);
      co_return Sent::Applied;
    }
    money_moves::remove(kJournal, ref);
    sent = Sent::Applied;
  } catch (const ApiException& e) {
    if (shop.left()) {
      money_moves::endSending(ref);
      co_return Sent::Waiting;
    }
    // Only a refusal for good ends the move; a sign-in or a conflict keeps it
    // journalled (the conflict is judged by the record's growth).
    const RefusalClass refusalClass = classifyRefusal(e.statusCode());
    money_moves::Outcome outcome = money_moves::outcomeOf(e);
    if (outcome == money_moves::Outcome::Refused && refusalClass == RefusalClass::Hold)
      outcome = money_moves::Outcome::NotSent;
    else if (outcome == money_moves::Outcome::Refused && refusalClass == RefusalClass::LookUp)
      outcome = money_moves::Outcome::Doubt;
    switch (outcome) {
      case money_moves::Outcome::Refused:
        // Queued earlier, nobody waits on it: it waits for a person on the
        // "Not delivered" list, or stays queued when that cannot be written.
        if (!refusal && !listRefusedSettlement(move, e)) {
          money_moves::setState(kJournal, ref, QStringLiteral("queued"));
          break;
        }
        money_moves::remove(kJournal, ref);
        recordRefusal(QStringLiteral("Credit settlement %1 refused (status %2): %3")
                          .arg(move.value(QStringLiteral("settlement_id")).toVariant().toString(),
                               QString::number(e.statusCode()), e.errorText()));
        if (refusal) *refusal = not_delivered::reasonOf(e);
        sent = Sent::Refused;
        break;
      case money_moves::Outcome::NotSent:
        money_moves::setState(kJournal, ref, QStringLiteral("queued"));
        break;
      default:
        money_moves::setState(kJournal, ref, QStringLiteral("doubt"));
        break;
    }
  } catch (const std::exception&) {
    if (shop.holds()) money_moves::setState(kJournal, ref, QStringLiteral("doubt"));
  }
  money_moves::endSending(ref);
  co_return sent;
}

QCoro::Task<void> CreditSettlementsNotifier::afterApplied() {
  QPointer<CreditSettlementsNotifier> self(this);
  co_await loadCreditSettlements();
  if (!self) co_return;
  try {
    co_await ref_.read(creditPaymentTransactionsProvider).loadTransactions();
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  try {
    ref_.invalidate(ordersProvider);
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> CreditSettlementsNotifier::deliverPendingSettlements() {
  QPointer<CreditSettlementsNotifier> self(this);
  if (delivering_) co_return;
  const auto moves = money_moves::entries(kJournal);
  if (!moves || moves->isEmpty()) co_return;
  delivering_ = true;
  const ShopSession shop;
  QSet<QString> blocked;
  bool applied = false;
  for (const QJsonValue& v : *moves) {
    if (shop.left()) break;
    const QJsonObject move = v.toObject();
    const QString holder = move.value(QStringLiteral("holder")).toString();
    const QString ref = move.value(QStringLiteral("ref")).toString();
    if (ref.isEmpty() || blocked.contains(holder)) continue;
    // Gone meanwhile: sent by the payment itself, which was answered.
    if (!money_moves::find(kJournal, ref)) continue;
    if (money_moves::isSending(ref)) {
      blocked.insert(holder);
      continue;
    }
    const Sent sent = co_await send(move);
    if (!self) co_return;
    // A payment put on the list leaves the journal: the records shown are
    // read again, so they hold only what the back end says of it.
    if (sent == Sent::Applied || sent == Sent::Listed) {
      applied = true;
    } else if (sent == Sent::Waiting) {
      blocked.insert(holder);
    }
  }
  delivering_ = false;
  if (shop.left()) co_return;
  if (applied) co_await afterApplied();
  if (self) ref_.read(creditPaymentTransactionsProvider).showOpenSettlements();
}

const Provider<CreditPaymentTransactionsNotifier> creditPaymentTransactionsProvider{
    QStringLiteral("creditPaymentTransactionsProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<CreditPaymentTransactionsNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, creditPaymentTransactionsProvider, notifier.get());
      return notifier;
    }};

const Provider<CreditSettlementsNotifier> creditSettlementsProvider{
    QStringLiteral("creditSettlementsProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<CreditSettlementsNotifier>(ref.readShared(apiClientProvider), ref);
      rebuildWhenInvalidated(ref, apiClientProvider, creditSettlementsProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
