#include "features/products/providers/products_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_watch.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "core/utils/worker_result.h"
#include "features/products/logic/expiry_config.h"
#include "features/products/providers/catalogue_sync.h"
#include "features/products/providers/pending_stock_updates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <utility>
#include <exception>
#include <stdexcept>

namespace tallimor {
namespace {

using ProductsState = AsyncValue<QList<Product>>;

const QString kProductsRoute = QStringLiteral("/api/products");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Plain text comparison: capitals sort before lower case.
void sortByName(QList<Product>& products) {
  std::stable_sort(products.begin(), products.end(),
                   [](const Product& a, const Product& b) { return a.name < b.name; });
}

// `products` with each of `made` it does not hold yet, in name order.
QList<Product> withMade(QList<Product> products, const QList<Product>& made) {
  QSet<qint64> held;
  for (const Product& p : std::as_const(products)) held.insert(p.id);
  for (const Product& m : made)
    if (!held.contains(m.id)) products.append(m);
  sortByName(products);
  return products;
}

QList<Product> readProducts(const QJsonArray& list) {
  QList<Product> out;
  out.reserve(list.size());
  for (const QJsonValue& v : list) {
    if (!v.isObject()) throw std::runtime_error("a product in the list is not an object");
    out.append(Product::fromJson(v.toObject()));
  }
  return out;
}

QJsonArray toJsonList(const QList<Product>& products) {
  QJsonArray list;
  for (const Product& p : products) list.append(p.toJson());
  return list;
}

// The reason an item editor shows: the back end's answer when it sent one.
QString failureText(const std::exception& e) {
  // The back end's own words, read as a person reads them, never its raw JSON.
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return not_delivered::reasonOf(*api);
  return describe(e);
}

// A product's fields that a stock movement changes, as the cache holds them.
QJsonObject countFields(const Product& p) {
  const QJsonObject o = p.toJson();
  return {{QStringLiteral("stock_available"), o.value(QLatin1String("stock_available"))},
          {QStringLiteral("expiry_date"), o.value(QLatin1String("expiry_date"))}};
}

void cacheStock(const QHash<qint64, qint64>& stock) {
  QHash<qint64, QJsonObject> fields;
  for (auto it = stock.cbegin(); it != stock.cend(); ++it)
    fields.insert(it.key(), QJsonObject{{QStringLiteral("stock_available"), it.value()}});
  if (!AppCacheService::saveProductFields(fields))
    TWARN(lcStorage) << "Error saving to cache: the products cache could not be written";
}

}  // namespace

QJsonObject productBody(const Product& fields, std::optional<bool> isActive) {
  // The record's own keys, less those the back end assigns.
  QJsonObject o = fields.toJson();
  o.remove(QLatin1String("id"));
  o.remove(QLatin1String("item_offer"));
  o.insert(QLatin1String("prep_time_minutes"), 15);
  if (isActive) o.insert(QLatin1String("is_active"), *isActive ? 1 : 0);
  return o;
}

namespace {
// Long enough to gather one order's stock answers, short enough that a
// restart soon after still finds the change in the cache. Counts not yet
// delivered are laid over the cache when it is read, so even a write lost to
// a kill shows no stale stock.
constexpr int kCacheWriteDelayMs = 250;

// The write runs on the cache's own queue: a refusal is told when it comes
// back, and never taken for a save.
void warnIfRefused(const QFuture<bool>& written) {
  QFuture<bool>(written).then([](bool saved) {
    if (!saved) TWARN(lcStorage) << "Error saving to cache: the products cache could not be written";
  });
}

quint64 nextRevision() {
  static quint64 last = 0;
  return ++last;
}
}  // namespace

ProductsNotifier::ProductsNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(ProductsState::loading()), api_(std::move(api)) {
  cacheTimer_.setSingleShot(true);
  cacheTimer_.setInterval(kCacheWriteDelayMs);
  connect(&cacheTimer_, &QTimer::timeout, this, &ProductsNotifier::writeCache);
  // Connected before any reader can watch: the number is the new list's when they look.
  connect(this, &StateNotifierBase::changed, this, &ProductsNotifier::numberChange);
  revision_.number = nextRevision();
  fetchProducts();
}

void ProductsNotifier::numberChange() {
  const quint64 before = revision_.number;
  revision_.number = nextRevision();
  revision_.countsAfter.reset();
  revision_.movedAt.clear();
  // With products made during a load laid over it, the list readers get is
  // not the state's: positions in the one say nothing of the other.
  if (countsMoving_ && madeDuringLoad_.isEmpty()) {
    revision_.countsAfter = before;
    revision_.movedAt = *std::move(countsMoving_);
  }
  countsMoving_.reset();
}

void ProductsNotifier::numberWholeChange() {
  revision_ = ProductsRevision{nextRevision(), std::nullopt, {}};
}

ProductsNotifier::~ProductsNotifier() {
  if (cacheTimer_.isActive()) writeCache();
}

void ProductsNotifier::writeCache() {
  cacheTimer_.stop();
  const bool whole = wholeListChanged_;
  const QSet<qint64> moved = std::exchange(countsMoved_, {});
  wholeListChanged_ = false;
  if (!state().hasData()) return;
  if (whole) {
    warnIfRefused(AppCacheService::queueProducts(toJsonList(state().value())));
  } else if (!moved.isEmpty()) {
    QHash<qint64, QJsonObject> fields;
    for (const Product& p : state().value())
      if (moved.contains(p.id)) fields.insert(p.id, countFields(p));
    warnIfRefused(AppCacheService::queueProductFields(fields));
  }
}

QList<Product> ProductsNotifier::currentProducts() const {
  // A reload keeps the list it replaces: readers see it, not an empty catalogue.
  QList<Product> products = state().valueOrNull().value_or(QList<Product>());
  // A product made while the reload travels joins the list only when it
  // lands; till then a reader that missed it would take it for unmade and
  // make it again.
  return madeDuringLoad_.isEmpty() ? products : withMade(std::move(products), madeDuringLoad_);
}

std::optional<QList<Product>> ProductsNotifier::productsToCheck() const {
  if (state().valueOrNull()) return currentProducts();
  try {
    QList<Product> kept = readCache();
    if (kept.isEmpty()) return std::nullopt;
    return madeDuringLoad_.isEmpty() ? kept : withMade(std::move(kept), madeDuringLoad_);
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Reading the products cache for a check failed: " << describe(e);
    return std::nullopt;
  }
}

QString ProductsNotifier::refusalWhileUnread() {
  if (!state().isLoading()) fetchProducts();
  return QStringLiteral("Could not read the shop's items, so nothing was saved. Please try again in a moment.");
}

namespace {

// The products cache as getProductsList gives it, with `stock` laid over it as
// pending_stock::overlay lays it, read as readProducts reads a list. A cache
// just read from its file goes straight from its bytes to the records.
QList<Product> cachedProducts(const QHash<qint64, qint64>& stock) {
  if (const auto bytes = AppCacheService::unparsedProductsBytes()) {
    const QJsonObject fields = AppCacheService::productFields();
    Product::LayOver lay;
    if (!fields.isEmpty() || !stock.isEmpty()) {
      lay.changes = [&fields, &stock](qint64 id) {
        return stock.contains(id) || fields.contains(QString::number(id));
      };
      lay.change = [&fields, &stock](QJsonObject& product) {
        if (const auto id = json::readWhole(product.value(QLatin1String("id")))) {
          const QJsonObject laid = fields.value(QString::number(*id)).toObject();
          for (auto it = laid.begin(); it != laid.end(); ++it) product.insert(it.key(), it.value());
        }
        const auto id = json::readWhole(product.value(QLatin1String("id")));
        if (id && stock.contains(*id)) product.insert(QStringLiteral("stock_available"), stock.value(*id));
      };
    }
    if (auto products = Product::listFromJson(*bytes, lay)) return *std::move(products);
  }
  QJsonArray cached = AppCacheService::getProductsList();
  pending_stock::overlay(cached, stock);
  return readProducts(cached);
}

}  // namespace

QList<Product> ProductsNotifier::productsForStock() const {
  if (const auto& shown = state().valueOrNull()) return *shown;
  try {
    return readCache();
  } catch (const std::exception&) {
    // A member that is not an object: the rest still holds counts to move.
    QJsonArray cached = AppCacheService::getProductsList();
    pending_stock::overlay(cached, pending_stock::stockByProduct());
    QList<Product> out;
    out.reserve(cached.size());
    for (const QJsonValue& v : std::as_const(cached))
      if (v.isObject()) out.append(Product::fromJson(v.toObject()));
    return out;
  }
}

void ProductsNotifier::publishFromJson(const QJsonArray& list) { setState(ProductsState::data(readProducts(list))); }

QList<Product> ProductsNotifier::readCache() { return cachedProducts(pending_stock::stockByProduct()); }

bool ProductsNotifier::publishFromCache() {
  QList<Product> cached = readCache();
  if (cached.isEmpty()) return false;
  setState(ProductsState::data(std::move(cached)));
  return true;
}

void ProductsNotifier::publishAndCache(QList<Product> products) {
  setState(ProductsState::data(std::move(products)));
  // The cache is what an offline restart shows, so it follows every accepted
  // change; writing the whole catalogue per change would stall the counter for
  // each line of a cancelled order, so one burst of changes is one write.
  wholeListChanged_ = true;
  if (!cacheTimer_.isActive()) cacheTimer_.start();
}

void ProductsNotifier::publishCounts(QList<Product> products, QHash<qint64, qsizetype> movedAt) {
  // A sale on a large catalogue must not rewrite all of it: the counts go alone.
  countsMoved_.unite(QSet<qint64>(movedAt.keyBegin(), movedAt.keyEnd()));
  countsMoving_ = std::move(movedAt);
  setState(ProductsState::data(std::move(products)));
  if (!cacheTimer_.isActive()) cacheTimer_.start();
}

namespace {

// From this size on a catalogue answer is read into products and encoded for
// the cache on a worker: tens of milliseconds each on the till's thread.
constexpr qsizetype kLandOffThreadBytes = 256 * 1024;

}  // namespace

ProductsNotifier::LandedList ProductsNotifier::landList(QJsonArray list) {
  LandedList out;
  try {
    out.products = readProducts(list);
  } catch (const std::exception& e) {
    out.failure = describe(e);
    return out;
  }
  out.cacheBytes = QJsonDocument(list).toJson(QJsonDocument::Compact);
  return out;
}

void ProductsNotifier::land(LandedList landed) {
  QList<Product>& products = landed.products;
  // The few products whose counts this till knows better than the answer:
  // delivered while it travelled, or queued and not delivered yet. They are
  // laid over it here, as the whole list is not JSON any more.
  const QHash<qint64, pending_stock::Pending> pending = pending_stock::pendingByProduct();
  QJsonArray laid;
  QList<qsizetype> at;
  if (!deliveredDuringLoad_.isEmpty() || !pending.isEmpty()) {
    for (qsizetype i = 0; i < products.size(); ++i) {
      const qint64 id = std::as_const(products).at(i).id;
      if (!deliveredDuringLoad_.contains(id) && !pending.contains(id)) continue;
      laid.append(std::as_const(products).at(i).toJson());
      at.append(i);
    }
  }
  layDeliveredOver(laid);
  pending_stock::overlayAnswer(laid);
  QHash<qint64, QJsonObject> fields;
  for (qsizetype k = 0; k < at.size(); ++k) {
    Product& p = products[at[k]];
    const Product shown = Product::fromJson(laid.at(k).toObject());
    if (shown.stockAvailable == p.stockAvailable && shown.expiryDate == p.expiryDate) continue;
    p.stockAvailable = shown.stockAvailable;
    p.expiryDate = shown.expiryDate;
    fields.insert(p.id, countFields(p));
  }
  // Queued, not written here: 6 MB and an fsync would hold the till.
  warnIfRefused(AppCacheService::queueProductsBytes(std::exchange(landed.cacheBytes, {})));
  warnIfRefused(AppCacheService::queueProductFields(fields));
  // The list it replaces is let go on a worker once nothing here holds it.
  std::optional<QList<Product>> replaced = state().valueOrNull();
  setState(ProductsState::data(std::move(products)));
  releaseOffThread(std::move(replaced));
  layOverMadeDuringLoad();
}

QCoro::Task<void> ProductsNotifier::fetchProducts() {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  // The list shown stays as it was while the reload travels.
  countsMoving_.emplace();
  setState(state().toLoading());
  deliveredDuringLoad_.clear();
  // A list answered after its shop left is not the next shop's catalogue.
  const ShopSession shop;
  QString failure;
  try {
    ApiResponse answer = co_await api->get(kProductsRoute);
    if (!self || shop.left()) co_return;
    if (!answer.data.isArray()) throw std::runtime_error("the products answer is not a list");
    QJsonArray list = answer.data.toArray();
    if (answer.rawBody.size() >= kLandOffThreadBytes) {
      answer.data = QJsonValue();
      releaseOffThread(std::exchange(answer.rawBody, {}));
      // Named before the wait: this compiler frees a temporary that lives across a co_await twice.
      QFuture<LandedList> reading = QtConcurrent::run(&landList, std::exchange(list, {}));
      LandedList landed = co_await takeWorkerResult(std::move(reading));
      if (!self || shop.left()) {
        releaseOffThread(std::move(landed));
        co_return;
      }
      if (landed.failure) throw std::runtime_error(landed.failure->toStdString());
      land(std::move(landed));
      co_return;
    }
    // An answer read before a delivery landed is older than it: the delivered
    // count wins, and movements not delivered yet are laid over the counts.
    layDeliveredOver(list);
    pending_stock::overlayAnswer(list);
    warnIfRefused(AppCacheService::queueProducts(list));
    publishFromJson(list);
    layOverMadeDuringLoad();
    co_return;
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self || shop.left()) co_return;
  TWARN(lcNetwork) << "Fetching products failed, using the cache: " << failure;
  try {
    if (!publishFromCache()) throw std::runtime_error("the products cache is empty");
    layOverMadeDuringLoad();
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Reading the products cache failed: " << describe(e);
    setState(ProductsState::error(failure, describe(e)));
  }
}

void ProductsNotifier::layOverMadeDuringLoad() {
  if (madeDuringLoad_.isEmpty() || !state().hasData()) return;
  QList<Product> products = withMade(state().value(), madeDuringLoad_);
  madeDuringLoad_.clear();
  publishAndCache(std::move(products));
}

QCoro::Task<bool> ProductsNotifier::createProduct(Product fields) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  lastError_.reset();
  const ShopSession shop;
  try {
    const ApiResponse answer = co_await api->post(kProductsRoute, productBody(fields, true));
    if (!self) co_return false;
    if (shop.left()) co_return true;
    if (!answer.data.isObject()) throw std::runtime_error("the new product is not an object");
    const Product made = Product::fromJson(answer.data.toObject());
    if (!state().hasData()) {
      // A load is under way or failed: a list of this one product would
      // replace the cached catalogue. It waits for the next list instead.
      madeDuringLoad_.append(made);
      numberWholeChange();
      if (!state().isLoading()) fetchProducts();
      co_return true;
    }
    QList<Product> products = state().value();
    products.append(made);
    sortByName(products);
    publishAndCache(std::move(products));
    co_return true;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "ERROR CREATING PRODUCT: " << describe(e);
    if (self) lastError_ = failureText(e);
  }
  co_return false;
}

QCoro::Task<bool> ProductsNotifier::updateProduct(qint64 id, Product fields, std::optional<bool> isActive,
                                                  QString writeKey) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  lastError_.reset();
  const ShopSession shop;
  try {
    const ApiResponse answer =
        co_await api->put(kProductsRoute + QLatin1Char('/') + QString::number(id), productBody(fields, isActive),
                          QUrlQuery(), write_key::headerFor(writeKey));
    if (!self) co_return false;
    if (shop.left()) co_return true;
    if (!answer.data.isObject()) throw std::runtime_error("the stored product is not an object");
    const Product stored = Product::fromJson(answer.data.toObject());
    if (state().hasData()) {
      QList<Product> products = state().value();
      for (Product& p : products)
        if (p.id == stored.id) p = stored;
      sortByName(products);
      publishAndCache(std::move(products));
    }
    co_return true;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "ERROR UPDATING PRODUCT: " << describe(e);
    if (self) lastError_ = failureText(e);
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> ProductsNotifier::deleteProduct(qint64 id) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  const ShopSession shop;
  try {
    co_await api->del(kProductsRoute + QLatin1Char('/') + QString::number(id));
    if (self && shop.holds() && state().hasData()) {
      QList<Product> products = state().value();
      products.removeIf([id](const Product& p) { return p.id == id; });
      publishAndCache(std::move(products));
    }
    co_return std::nullopt;
  } catch (const ApiException& e) {
    TWARN(lcNetwork) << "Deleting product " << id << " failed: " << e.message;
    const QJsonObject body = e.response.data.toObject();
    if (body.contains(QLatin1String("error"))) co_return jsonValueText(body.value(QLatin1String("error")));
    if (body.contains(QLatin1String("message"))) co_return jsonValueText(body.value(QLatin1String("message")));
    co_return e.message;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Deleting product " << id << " failed: " << describe(e);
    co_return describe(e);
  }
}

void ProductsNotifier::keepStocks(const QList<StockChange>& changes, const pending_stock::WrittenWith& with) {
  // The list shown now, else the one a load will replace (or the cache): the
  // batches a sale took from are told by comparing with it.
  // Only the moved products are copied: a sale must not copy the catalogue.
  QSet<qint64> moved;
  for (const StockChange& c : changes) moved.insert(c.product.id);
  const std::optional<QList<Product>>& shownList = state().valueOrNull();
  QHash<qint64, Product> before;
  if (shownList) {
    for (const Product& p : *shownList)
      if (moved.contains(p.id) && !before.contains(p.id)) before.insert(p.id, p);
  } else {
    for (const QJsonValue& v : AppCacheService::getProductsList()) {
      const auto id = json::readWhole(v.toObject().value(QStringLiteral("id")));
      if (id && moved.contains(*id) && !before.contains(*id)) before.insert(*id, Product::fromJson(v.toObject()));
    }
  }
  QList<pending_stock::Movement> movements;
  QHash<qint64, Product> after;
  for (const StockChange& c : changes) {
    const qint64 change = c.newStock - c.product.stockAvailable;
    Product now = after.contains(c.product.id) ? after.value(c.product.id) : before.value(c.product.id, c.product);
    QHash<QString, qint64> batchChanges;
    if (c.product.expiryDate != now.expiryDate) {
      batchChanges = pending_stock::batchChangesBetween(now.expiryDate, c.product.expiryDate);
      now.expiryDate = c.product.expiryDate;
    }
    if (change == 0 && batchChanges.isEmpty()) continue;
    now.stockAvailable += change;
    after.insert(now.id, now);
    movements.append({now.id, change, now.stockAvailable, batchChanges});
  }
  if (movements.isEmpty()) {
    pending_stock::writeAlone(with);
    return;
  }
  pending_stock::queueMovements(movements, with);
  if (state().hasData()) {
    // Changed in place: the whole catalogue is copied only while a reader
    // still holds the list as it was, and that reader keeps the old counts.
    QList<Product> products = takeState().value();
    QHash<qint64, qsizetype> movedAt;
    for (qsizetype i = 0; i < products.size(); ++i) {
      // Read through a const reference: only the products that moved are written to.
      const auto found = after.constFind(std::as_const(products).at(i).id);
      if (found == after.cend()) continue;
      Product& p = products[i];
      p.stockAvailable = found->stockAvailable;
      p.expiryDate = found->expiryDate;
      movedAt.insert(p.id, i);
    }
    publishCounts(std::move(products), std::move(movedAt));
  } else {
    // No list in memory (a fetch is on its way): the cache still shows the counts.
    cacheStock(pending_stock::stockByProduct());
  }
}

void ProductsNotifier::layDeliveredOver(QJsonArray& list) {
  if (deliveredDuringLoad_.isEmpty()) return;
  for (qsizetype i = 0; i < list.size(); ++i) {
    QJsonObject p = list[i].toObject();
    const auto found = deliveredDuringLoad_.constFind(json::readWhole(p.value(QStringLiteral("id")), 0));
    if (found == deliveredDuringLoad_.cend()) continue;
    p.insert(QStringLiteral("stock_available"), found->value(QStringLiteral("stock_available")));
    p.insert(QStringLiteral("expiry_date"), found->value(QStringLiteral("expiry_date")));
    list[i] = p;
  }
  deliveredDuringLoad_.clear();
}

void ProductsNotifier::showDelivered(const QHash<qint64, QJsonObject>& delivered) {
  if (state().isLoading())
    for (auto it = delivered.cbegin(); it != delivered.cend(); ++it) deliveredDuringLoad_.insert(it.key(), it.value());
  if (delivered.isEmpty() || !state().hasData()) return;
  const QHash<qint64, pending_stock::Pending> pending = pending_stock::pendingByProduct();
  const QList<Product>& shown = state().value();
  QList<std::pair<qsizetype, Product>> changed;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const auto found = delivered.constFind(shown.at(i).id);
    if (found == delivered.cend()) continue;
    QJsonObject record = *found;
    // What was queued while it travelled still shows.
    if (pending.contains(shown.at(i).id)) pending_stock::applyTo(record, pending.value(shown.at(i).id));
    const Product stored = Product::fromJson(record);
    if (stored.stockAvailable == shown.at(i).stockAvailable && stored.expiryDate == shown.at(i).expiryDate) continue;
    changed.append({i, stored});
  }
  // The back end usually agrees with what the sale already showed: the bill
  // is published once, and the list shown stays the same list.
  if (changed.isEmpty()) return;
  QList<Product> products = takeState().value();
  QHash<qint64, qsizetype> movedAt;
  for (const auto& [i, stored] : std::as_const(changed)) {
    products[i].stockAvailable = stored.stockAvailable;
    products[i].expiryDate = stored.expiryDate;
    movedAt.insert(products.at(i).id, i);
  }
  publishCounts(std::move(products), std::move(movedAt));
}

QCoro::Task<QSet<qint64>> ProductsNotifier::deliverStock() {
  QPointer<ProductsNotifier> self(this);
  const ShopSession shop;
  const QHash<qint64, QJsonObject> delivered = co_await catalogue_sync::deliverPendingStockUpdates(api_);
  if (self && shop.holds()) showDelivered(delivered);
  co_return QSet<qint64>(delivered.keyBegin(), delivered.keyEnd());
}

namespace {

// The editor's record laid over the back end's copy: a field the person left
// as it was opened takes the back end's value, so another till's change to it
// since stands; only what was changed here is the editor's.
Product changedOver(const Product& fields, const Product& opened, const QJsonObject& current) {
  QJsonObject merged = fields.toJson();
  const QJsonObject was = opened.toJson();
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    // The count and its batches are moved, not laid over: see below.
    if (it.key() == QLatin1String("id") || it.key() == QLatin1String("stock_available") ||
        it.key() == QLatin1String("expiry_date") || !current.contains(it.key()))
      continue;
    if (was.value(it.key()) == it.value()) it.value() = current.value(it.key());
  }
  return Product::fromJson(merged);
}

}  // namespace

namespace {
// Built outside the coroutine: GCC 12 rejects braced temporaries inside one.
QList<ProductsNotifier::CountedEdit> oneEdit(qint64 id, Product fields, qint64 openedStock, RestockMark mark) {
  return {ProductsNotifier::CountedEdit{id, std::move(fields), openedStock, mark, std::nullopt}};
}
}  // namespace

QCoro::Task<bool> ProductsNotifier::updateProductCounted(qint64 id, Product fields, qint64 openedStock,
                                                        RestockMark mark) {
  const QList<bool> done = co_await updateProductsCounted(oneEdit(id, std::move(fields), openedStock, mark));
  co_return !done.isEmpty() && done.first();
}

QCoro::Task<QList<bool>> ProductsNotifier::updateProductsCounted(QList<CountedEdit> edits) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  const ShopSession shop;
  QList<bool> done(edits.size(), false);
  co_await catalogue_sync::takeStockTurn();
  const catalogue_sync::StockTurn turn;
  if (!self || shop.left()) co_return done;
  // The counts as they are now: the back end's (another till may have counted
  // meanwhile), else the ones this till shows; with what this till has not
  // delivered yet laid over them. One read for the whole save: within the
  // turn no stock of this till moves, and the products are many.
  // Only the saved products' records are kept: the list is the whole catalogue.
  QSet<qint64> saved;
  for (const CountedEdit& edit : std::as_const(edits)) saved.insert(edit.id);
  QHash<qint64, QJsonObject> read;
  try {
    const ApiResponse answer = co_await api->get(kProductsRoute);
    if (answer.data.isArray())
      for (const QJsonValue& v : answer.data.toArray()) {
        const QJsonObject o = v.toObject();
        const auto id = json::readWhole(o.value(QStringLiteral("id")));
        if (id && saved.contains(*id)) read.insert(*id, o);
      }
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "The products could not be read before saving " << edits.size() << " product(s): " << describe(e);
  }
  if (!self || shop.left()) co_return done;
  std::optional<QString> refusal;
  for (qsizetype e = 0; e < edits.size(); ++e) {
    const qint64 id = edits[e].id;
    Product fields = edits[e].fields;
    const qint64 openedStock = edits[e].openedStock;
    const RestockMark mark = edits[e].mark;
    std::optional<QJsonObject> current;
    if (const auto hit = read.constFind(id); hit != read.cend()) current = *hit;
    if (current && edits[e].opened) fields = changedOver(fields, *edits[e].opened, *current);
    std::optional<qint64> base;
    if (current) {
      base = json::readWhole(current->value(QStringLiteral("stock_available")), 0);
      // A count the last send's look-up cannot reach now would be added twice.
      if (co_await catalogue_sync::settleEarlierSend(api, id, *current) == catalogue_sync::EarlierSendOutcome::Wait) {
        // Not saved: said in words, never with an earlier save's leftover text.
        if (!refusal)
          refusal = QStringLiteral("The last count sent for this item could not be checked with the back end; "
                                   "nothing was saved. Try again.");
        continue;
      }
      if (!self || shop.left()) co_return done;
    }
    const pending_stock::Pending pending = pending_stock::pendingByProduct().value(id);
    if (current) {
      pending_stock::applyTo(*current, pending);
    } else {
      for (const Product& p : state().valueOrNull().value_or(QList<Product>{}))
        if (p.id == id) current = p.toJson();
    }
    const Product now = current ? Product::fromJson(*current) : Product{};
    const qint64 typed = fields.stockAvailable;
    const qint64 added = typed - openedStock;
    qint64 moved = added;
    const QDateTime at = mark.at.isValid() ? mark.at : Clock::instance().now();
    std::optional<ExpiryConfig> config;
    bool batchStored = false;
    if (fields.trackExpiry) {
      config = ExpiryConfig::fromJsonText(fields.expiryDate.value_or(QString())).value_or(ExpiryConfig{});
      if (current && now.trackExpiry) {
        if (const auto stored = ExpiryConfig::fromJsonText(now.expiryDate.value_or(QString())))
          config->batches = stored->batches;
      }
      // An earlier press of this save whose answer was lost: its batch is
      // stored, and the count with it; only a change typed since still moves it.
      const QString batchId = QString::number(at.toMSecsSinceEpoch());
      for (qsizetype i = 0; i < config->batches.size(); ++i) {
        QJsonObject b = config->batches.at(i).toObject();
        const QJsonValue idValue = b.value(QStringLiteral("batchId"));
        const QString stamp = idValue.isString() ? idValue.toString() : QString::number(json::readWhole(idValue, 0));
        if (stamp != batchId) continue;
        batchStored = true;
        moved = added - mark.sent;
        const qint64 quantity = json::readWhole(b.value(QStringLiteral("quantity")), 0) + moved;
        if (quantity > 0) {
          b.insert(QStringLiteral("quantity"), quantity);
          config->batches.replace(i, b);
        } else {
          config->batches.removeAt(i);
        }
        break;
      }
    }
    const qint64 count = current ? now.stockAvailable + moved : typed;
    fields.stockAvailable = count;
    if (config) {
      qint64 inBatches = 0;
      for (const QJsonValue& b : std::as_const(config->batches))
        inBatches += json::readWhole(b.toObject().value(QStringLiteral("quantity")), 0);
      // Stock already on hand when tracking starts is its opening batch; it
      // would otherwise be unsellable.
      if (inBatches == 0 && count > 0) config->addBatch(count, at);
      else if (!batchStored && added > 0) config->addBatch(added, at);
      fields.expiryDate = config->toJsonText();
    }
    // Unnoted, a save whose answer is lost would carry the queued movements twice.
    std::optional<QString> key;
    if (base && (pending.hasMovement || pending.wholeCount)) {
      key = pending_stock::noteSending(id, *base, count, pending);
      if (!key) continue;
    }
    const bool ok = co_await updateProduct(id, std::move(fields), std::nullopt, key.value_or(QString()));
    if (!self) co_return done;
    // The count sent held every movement queued before it.
    if (ok && shop.holds()) pending_stock::settleDelivered(id, pending);
    done[e] = ok;
    if (!ok && !refusal) refusal = lastError_;
  }
  // A failure is told in its words, whatever was saved after it.
  if (refusal) lastError_ = refusal;
  co_return done;
}

namespace {
// Built outside the coroutine: GCC 12 rejects braced temporaries inside one.
QList<ProductsNotifier::StockChange> oneChange(const Product& product, qint64 newStock) {
  return {{product, newStock}};
}
}  // namespace

QCoro::Task<bool> ProductsNotifier::updateStock(Product product, qint64 newStock) {
  keepStocks(oneChange(product, newStock));
  const QSet<qint64> delivered = co_await deliverStock();
  co_return delivered.contains(product.id);
}

QCoro::Task<int> ProductsNotifier::updateStocks(QList<StockChange> changes, pending_stock::WrittenWith with) {
  keepStocks(changes, with);
  const QSet<qint64> delivered = co_await deliverStock();
  QSet<qint64> ids;
  for (const StockChange& c : std::as_const(changes))
    if (delivered.contains(c.product.id)) ids.insert(c.product.id);
  co_return int(ids.size());
}

QCoro::Task<int> ProductsNotifier::updateStocks(QList<StockChange> changes) {
  return updateStocks(std::move(changes), pending_stock::WrittenWith());
}

const Provider<ProductsNotifier> productsProvider{
    QStringLiteral("productsProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<ProductsNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, productsProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
