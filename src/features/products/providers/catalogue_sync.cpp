#include "features/products/providers/catalogue_sync.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/whole_list.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/worker_result.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <optional>
#include <utility>
#include <exception>
#include <stdexcept>

namespace tallimor::catalogue_sync {
namespace {

const QString kUnpushedKey = QStringLiteral("modifiers_unpushed_changes");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QJsonArray rowsAsJson(const QList<QVariantMap>& rows) {
  QJsonArray list;
  for (const QVariantMap& row : rows) list.append(QJsonObject::fromVariantMap(row));
  return list;
}

bool gStockTurnHeld = false;

// A products list and where each id sits in it; of two entries with one id
// the later counts.
struct ListedProducts {
  QJsonArray list;
  QHash<qint64, qsizetype> at;
  bool contains(qint64 id) const { return at.contains(id); }
  QJsonObject value(qint64 id) const {
    const auto found = at.constFind(id);
    return found == at.cend() ? QJsonObject() : list.at(*found).toObject();
  }
};

ListedProducts indexProducts(const QJsonArray& list) {
  ListedProducts out{list, {}};
  out.at.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i)
    if (const auto id = json::readWhole(list.at(i).toObject().value(QLatin1String("id")))) out.at.insert(*id, i);
  return out;
}

QString productLabel(const QJsonObject& product, qint64 id) {
  const QString name = product.value(QStringLiteral("name")).toString();
  return QStringLiteral("Stock of ") + (name.isEmpty() ? QStringLiteral("product ") + QString::number(id) : name);
}

}  // namespace

QCoro::Task<EarlierSendOutcome> settleEarlierSend(std::shared_ptr<ApiClient> api, qint64 id, QJsonObject read) {
  const qint64 count = json::readWhole(read.value(QStringLiteral("stock_available")), 0);
  const pending_stock::EarlierSend earlier = pending_stock::earlierSend(id, count);
  using Verdict = pending_stock::EarlierSend::Verdict;
  if (earlier.verdict == Verdict::None) co_return EarlierSendOutcome::Send;
  if (earlier.verdict == Verdict::Arrived) {
    pending_stock::settleEarlierSend(id);
    co_return EarlierSendOutcome::Left;
  }
  // Sent again under its key with the record as just read, the send is looked
  // up: a back end that stored it answers "seen before" and changes nothing;
  // one that did not writes back what it already holds.
  bool own = false;
  if (!earlier.key.isEmpty()) {
    const ShopSession shop;
    read.insert(QStringLiteral("id"), id);
    try {
      const ApiResponse answer = co_await api->put(QStringLiteral("/api/products/") + QString::number(id),
                                                   productBody(Product::fromJson(read), true), QUrlQuery(),
                                                   write_key::headerFor(earlier.key));
      own = write_key::replayed(answer.headers);
    } catch (const ApiException& e) {
      if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) {
        TWARN(lcSync) << "The stock last sent for product " << id << " could not be looked up - " << e.message;
        co_return EarlierSendOutcome::Wait;
      }
    } catch (const std::exception& e) {
      TWARN(lcSync) << "The stock last sent for product " << id << " could not be looked up - " << describe(e);
      co_return EarlierSendOutcome::Wait;
    }
    if (shop.left()) co_return EarlierSendOutcome::Wait;
  }
  if (own) {
    pending_stock::settleEarlierSend(id);
    co_return EarlierSendOutcome::Left;
  }
  // The count it sent is there, yet nothing says this till put it there:
  // another till's equal change may have. A person who knows the shelf decides.
  if (earlier.countEqual)
    co_return pending_stock::doubtEarlierSend(id, count, productLabel(read, id)) ? EarlierSendOutcome::Left
                                                                                : EarlierSendOutcome::Wait;
  // Not stored (the back end holds another count): it goes out again.
  pending_stock::dropEarlierSend(id);
  co_return EarlierSendOutcome::Send;
}

const WholeList& modifiersList() {
  static const WholeList list{QStringLiteral("modifiers"), kUnpushedKey, QStringLiteral("The modifiers list")};
  return list;
}

void markModifiersChanged() {
  auto prefs = PreferencesStore::instance();
  if (!prefs->setInt(kUnpushedKey, prefs->getInt(kUnpushedKey, 0) + 1))
    TWARN(lcStorage) << "Could not note the unsent modifiers change";
  if (!whole_list::changedHere(modifiersList()))
    TWARN(lcStorage) << "The refused modifiers list stays listed: the list could not be written";
}

bool modifiersUnpushed() { return PreferencesStore::instance()->contains(kUnpushedKey); }

bool modifiersWaiting() { return whole_list::waiting(modifiersList()); }

QCoro::Task<bool> pushModifiersMaster(std::shared_ptr<ApiClient> api) {
  // A list refused for good waits for a person, or for a change made here.
  if (!modifiersWaiting()) co_return !modifiersUnpushed();
  // Changes made while the push travels are not in it: only the changes seen
  // here are cleared by its success.
  const int seen = PreferencesStore::instance()->getInt(kUnpushedKey, 0);
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getModifiersMaster();
    const ApiResponse answer = co_await api->post(QStringLiteral("/api/modifiers_master"), rowsAsJson(rows));
    if (answer.statusCode != 200 && answer.statusCode != 201) {
      TWARN(lcSync) << "SyncService: Modifiers push answered " << answer.statusCode;
      co_return false;
    }
    TLOG(lcSync) << "SyncService: Modifiers synced successfully.";
    auto prefs = PreferencesStore::instance();
    if (prefs->getInt(kUnpushedKey, 0) == seen) prefs->remove(kUnpushedKey);
    co_return true;
  } catch (const ApiException& e) {
    TWARN(lcSync) << "SyncService: Error syncing modifiers - " << e.message;
    // A change made while it travelled goes next instead of the refused list.
    if (classifyRefusal(e.statusCode()) == RefusalClass::Refused &&
        PreferencesStore::instance()->getInt(kUnpushedKey, 0) == seen && whole_list::listRefusal(modifiersList(), e))
      TWARN(lcSync) << "SyncService: The modifiers list was refused; it waits on the Not delivered list";
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error syncing modifiers - " << describe(e);
  }
  co_return false;
}

StockTurn::~StockTurn() { gStockTurnHeld = false; }

QCoro::Task<void> takeStockTurn() {
  while (gStockTurnHeld) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  gStockTurnHeld = true;
}

QCoro::Task<QHash<qint64, QJsonObject>> deliverPendingStockUpdates(std::shared_ptr<ApiClient> api) {
  QHash<qint64, QJsonObject> delivered;
  if (pending_stock::entries().isEmpty()) co_return delivered;
  // The queue went aside with a shop that left meanwhile: nothing of the
  // answers may settle or list anything in the next shop's.
  const ShopSession shop;
  co_await takeStockTurn();
  const StockTurn turn;
  // Read again: the writer before this one may have delivered them.
  const QHash<qint64, pending_stock::Pending> queued = pending_stock::pendingByProduct();
  if (queued.isEmpty() || shop.left()) co_return delivered;
  TLOG(lcSync) << "SyncService: Found " << queued.size() << " pending stock updates to sync.";
  ListedProducts current;
  try {
    ApiResponse answer = co_await api->get(QStringLiteral("/api/products"));
    if (shop.left()) co_return delivered;
    if (!answer.data.isArray()) throw std::runtime_error("the products answer is not a list");
    // Indexed on a worker: a sale moves three counts of a catalogue of
    // thousands, and the till's thread looks up only those.
    QJsonArray list = answer.data.toArray();
    answer.data = QJsonValue();
    releaseOffThread(std::exchange(answer.rawBody, {}));
    current = co_await takeWorkerResult(QtConcurrent::run(&indexProducts, list));
    list = QJsonArray();
    if (shop.left()) {
      releaseOffThread(std::exchange(current.list, {}));
      co_return delivered;
    }
  } catch (const std::exception& e) {
    // Without the back end's counts a movement has nothing to be added to.
    TWARN(lcSync) << "SyncService: Failed to sync stock: the products could not be read - " << describe(e);
    co_return delivered;
  }
  // A send whose answer was lost may have been stored: the counts just read tell.
  QSet<qint64> waiting;
  for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
    if (!current.contains(it.key())) continue;
    const QJsonObject read = current.value(it.key());
    const EarlierSendOutcome earlier = co_await settleEarlierSend(api, it.key(), read);
    if (shop.left()) {
      releaseOffThread(std::exchange(current.list, {}));
      co_return delivered;
    }
    if (earlier == EarlierSendOutcome::Left) delivered.insert(it.key(), read);
    else if (earlier == EarlierSendOutcome::Wait) waiting.insert(it.key());
  }
  QHash<qint64, pending_stock::Pending> toSend = delivered.isEmpty() ? queued : pending_stock::pendingByProduct();
  for (const qint64 id : std::as_const(waiting)) toSend.remove(id);
  // The back end's records of the products to send; the rest of the list goes.
  QHash<qint64, QJsonObject> listed;
  for (auto it = toSend.cbegin(); it != toSend.cend(); ++it)
    if (current.contains(it.key())) listed.insert(it.key(), current.value(it.key()));
  releaseOffThread(std::exchange(current.list, {}));
  current.at.clear();
  // Every record is made before the first leaves, so that the notes of all
  // the sends are one write: a sale moves a few products, each a whole-record PUT.
  struct Outgoing {
    qint64 id = 0;
    pending_stock::Pending pending;
    QJsonObject record;
    bool listed = false;
  };
  QList<Outgoing> outgoing;
  QList<pending_stock::Sending> toNote;
  std::optional<ListedProducts> cached;  // read only for a product the back end no longer lists
  for (auto it = toSend.cbegin(); it != toSend.cend(); ++it) {
    const qint64 id = it.key();
    const bool isListed = listed.contains(id);
    if (!isListed && !cached) cached = indexProducts(AppCacheService::getProductsList());
    // A product the back end no longer lists is sent as this till knew it; its answer decides.
    QJsonObject record = isListed ? listed.value(id) : cached->contains(id) ? cached->value(id) : it->wholeBody;
    record.insert(QStringLiteral("id"), id);
    pending_stock::applyTo(record, *it);
    if (isListed)
      toNote.append({id, json::readWhole(listed.value(id).value(QStringLiteral("stock_available")), 0),
                     json::readWhole(record.value(QStringLiteral("stock_available")), 0), *it});
    outgoing.append({id, *it, std::move(record), isListed});
  }
  // Unnoted, a send whose answer is lost would carry its movement twice: it is not sent.
  const std::optional<QHash<qint64, QString>> keys = pending_stock::noteSendings(toNote);
  QHash<qint64, pending_stock::Pending> settled;
  // Taken out of the queue in one write when the pass ends; a kill before
  // that leaves their notes, and the look-up after the restart settles them.
  const auto settleTaken = [&settled] {
    pending_stock::settleDelivered(settled);
    settled.clear();
  };
  for (const Outgoing& out : std::as_const(outgoing)) {
    const qint64 id = out.id;
    const pending_stock::Pending& pending = out.pending;
    const QJsonObject& record = out.record;
    if (out.listed && !keys) continue;
    const QJsonObject body = productBody(Product::fromJson(record), true);
    const QString key = out.listed ? keys->value(id) : QString();
    try {
      co_await api->put(QStringLiteral("/api/products/") + QString::number(id), body, QUrlQuery(),
                        write_key::headerFor(key));
      if (shop.left()) co_return delivered;
      settled.insert(id, pending);
      delivered.insert(id, record);
      TLOG(lcSync) << "SyncService: Stock of product " << id << " synced successfully.";
    } catch (const ApiException& e) {
      if (shop.left()) co_return delivered;
      if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) {
        TWARN(lcSync) << "SyncService: Failed to sync stock of product " << id << " - " << e.message;
        continue;
      }
      TWARN(lcSync) << "SyncService: The back end refused the stock of product " << id << " (" << e.statusCode()
                    << "); it moves to the not delivered list";
      NotDelivered refused;
      refused.queue = pending_stock::kNotDeliveredQueue;
      refused.key = QString::number(id);
      refused.what = productLabel(record, id);
      refused.reason = not_delivered::reasonOf(e);
      refused.status = e.statusCode();
      refused.at = Clock::instance().now();
      refused.body = pending_stock::refusedBody(id, body, pending);
      // Kept in the queue when the list cannot take it: a refusal is never silently lost.
      if (not_delivered::add(refused)) {
        settled.insert(id, pending);
        settleTaken();
      }
    } catch (const std::exception& e) {
      TWARN(lcSync) << "SyncService: Failed to sync stock of product " << id << " - " << describe(e);
    }
  }
  settleTaken();
  co_return delivered;
}

}  // namespace tallimor::catalogue_sync
