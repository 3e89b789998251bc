#include "features/products/providers/products_provider.h"

#include "core/network/api_client.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_watch.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/products/providers/pending_stock_updates.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <algorithm>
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
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) {
    if (!api->response.rawBody.isEmpty()) return QString::fromUtf8(api->response.rawBody);
    return api->message;
  }
  return describe(e);
}

// A refusal is final; no answer or a failing back end may go better later.
bool isRefusal(const std::exception& e) {
  const auto* api = dynamic_cast<const ApiException*>(&e);
  return api && api->statusCode() >= 400 && api->statusCode() < 500;
}

void cacheStock(const QHash<qint64, qint64>& stock) {
  QJsonArray cached = AppCacheService::getProductsList();
  pending_stock::overlay(cached, stock);
  if (!AppCacheService::saveProducts(cached))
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
}  // namespace

ProductsNotifier::ProductsNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(ProductsState::loading()), api_(std::move(api)) {
  cacheTimer_.setSingleShot(true);
  cacheTimer_.setInterval(kCacheWriteDelayMs);
  connect(&cacheTimer_, &QTimer::timeout, this, &ProductsNotifier::writeCache);
  fetchProducts();
}

ProductsNotifier::~ProductsNotifier() {
  if (cacheTimer_.isActive()) writeCache();
}

void ProductsNotifier::writeCache() {
  cacheTimer_.stop();
  if (!state().hasData()) return;
  if (!AppCacheService::saveProducts(toJsonList(state().value())))
    TWARN(lcStorage) << "Error saving to cache: the products cache could not be written";
}

QList<Product> ProductsNotifier::currentProducts() const {
  return state().hasData() ? state().value() : QList<Product>();
}

void ProductsNotifier::publishFromJson(const QJsonArray& list) { setState(ProductsState::data(readProducts(list))); }

void ProductsNotifier::publishAndCache(QList<Product> products) {
  setState(ProductsState::data(std::move(products)));
  // The cache is what an offline restart shows, so it follows every accepted
  // change; writing the whole catalogue per change would stall the counter for
  // each line of a cancelled order, so one burst of changes is one write.
  if (!cacheTimer_.isActive()) cacheTimer_.start();
}

QCoro::Task<void> ProductsNotifier::fetchProducts() {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  setState(state().toLoading());
  QString failure;
  try {
    const ApiResponse answer = co_await api->get(kProductsRoute);
    if (!self) co_return;
    if (!answer.data.isArray()) throw std::runtime_error("the products answer is not a list");
    QJsonArray list = answer.data.toArray();
    // Counts that have not reached the back end yet win over its older ones.
    pending_stock::overlay(list, pending_stock::stockByProduct());
    if (!AppCacheService::saveProducts(list))
      TWARN(lcStorage) << "Error saving to cache: the products cache could not be written";
    publishFromJson(list);
    layOverMadeDuringLoad();
    co_return;
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self) co_return;
  TWARN(lcNetwork) << "Fetching products failed, using the cache: " << failure;
  try {
    QJsonArray cached = AppCacheService::getProductsList();
    if (cached.isEmpty()) throw std::runtime_error("the products cache is empty");
    pending_stock::overlay(cached, pending_stock::stockByProduct());
    publishFromJson(cached);
    layOverMadeDuringLoad();
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Reading the products cache failed: " << describe(e);
    setState(ProductsState::error(failure, describe(e)));
  }
}

void ProductsNotifier::layOverMadeDuringLoad() {
  if (madeDuringLoad_.isEmpty() || !state().hasData()) return;
  QList<Product> products = state().value();
  QSet<qint64> held;
  for (const Product& p : products) held.insert(p.id);
  for (const Product& made : std::as_const(madeDuringLoad_))
    if (!held.contains(made.id)) products.append(made);
  madeDuringLoad_.clear();
  sortByName(products);
  publishAndCache(std::move(products));
}

QCoro::Task<bool> ProductsNotifier::createProduct(Product fields) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  lastError_.reset();
  lastRefused_ = false;
  try {
    const ApiResponse answer = co_await api->post(kProductsRoute, productBody(fields, true));
    if (!self) co_return false;
    if (!answer.data.isObject()) throw std::runtime_error("the new product is not an object");
    const Product made = Product::fromJson(answer.data.toObject());
    if (!state().hasData()) {
      // A load is under way or failed: a list of this one product would
      // replace the cached catalogue. It waits for the next list instead.
      madeDuringLoad_.append(made);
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

QCoro::Task<bool> ProductsNotifier::updateProduct(qint64 id, Product fields, std::optional<bool> isActive) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  lastError_.reset();
  lastRefused_ = false;
  try {
    const ApiResponse answer =
        co_await api->put(kProductsRoute + QLatin1Char('/') + QString::number(id), productBody(fields, isActive));
    if (!self) co_return false;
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
    if (self) {
      lastError_ = failureText(e);
      lastRefused_ = isRefusal(e);
    }
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> ProductsNotifier::deleteProduct(qint64 id) {
  QPointer<ProductsNotifier> self(this);
  auto api = api_;
  try {
    co_await api->del(kProductsRoute + QLatin1Char('/') + QString::number(id));
    if (self && state().hasData()) {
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

void ProductsNotifier::keepStocks(const QList<StockChange>& changes) {
  QList<pending_stock::Entry> queued;
  QHash<qint64, qint64> stock;
  for (const StockChange& c : changes) {
    Product p = c.product;
    p.stockAvailable = c.newStock;
    queued.append({p.id, c.newStock, productBody(p, true)});
    stock.insert(p.id, c.newStock);
  }
  pending_stock::queueMany(queued);
  if (state().hasData()) {
    QList<Product> products = state().value();
    for (Product& p : products) {
      const auto found = stock.constFind(p.id);
      if (found != stock.cend()) p.stockAvailable = *found;
    }
    publishAndCache(std::move(products));
  } else {
    // No list in memory (a fetch is on its way): the cache still shows the counts.
    cacheStock(stock);
  }
}

QCoro::Task<bool> ProductsNotifier::sendStock(Product product, qint64 newStock) {
  QPointer<ProductsNotifier> self(this);
  const qint64 id = product.id;
  product.stockAvailable = newStock;
  const bool sent = co_await updateProduct(id, std::move(product), true);
  if (sent) {
    pending_stock::settle(id, newStock);
  } else if (self && lastRefused_) {
    // Sending it again would be refused again; the next fetch shows the back end's count.
    TWARN(lcNetwork) << "The back end refused the stock count " << newStock << " of product " << id << ": "
                     << lastError_.value_or(QString());
    pending_stock::settle(id, newStock);
  }
  co_return sent;
}

namespace {
// Built outside the coroutine: GCC 12 rejects braced temporaries inside one.
QList<ProductsNotifier::StockChange> oneChange(const Product& product, qint64 newStock) {
  return {{product, newStock}};
}
}  // namespace

QCoro::Task<bool> ProductsNotifier::updateStock(Product product, qint64 newStock) {
  keepStocks(oneChange(product, newStock));
  co_return co_await sendStock(std::move(product), newStock);
}

QCoro::Task<int> ProductsNotifier::updateStocks(QList<StockChange> changes) {
  QPointer<ProductsNotifier> self(this);
  keepStocks(changes);
  int sent = 0;
  for (const StockChange& c : std::as_const(changes)) {
    if (!self) break;  // the queue delivers the rest
    if (co_await sendStock(c.product, c.newStock)) ++sent;
  }
  co_return sent;
}

const Provider<ProductsNotifier> productsProvider{
    QStringLiteral("productsProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<ProductsNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, productsProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
