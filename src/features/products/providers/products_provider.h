#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/products/models/product.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;

// The body of a product create or update: every field of `fields` (the item
// editor's values, or a stored product with one field changed) except those the
// back end assigns; `isActive` is left out when not given.
QJsonObject productBody(const Product& fields, std::optional<bool> isActive);

// The catalogue's products: fetched from the back end, kept in the products
// cache so the counter goes on selling offline.
class ProductsNotifier : public StateNotifier<AsyncValue<QList<Product>>> {
 public:
  // Fetches at once.
  explicit ProductsNotifier(std::shared_ptr<ApiClient> api);
  // Writes a cache change still waiting.
  ~ProductsNotifier() override;

  QCoro::Task<void> fetchProducts();
  // False on failure, with the reason in lastError().
  // `fields` carries the editor's values; its id and item offer are not sent.
  QCoro::Task<bool> createProduct(Product fields);
  QCoro::Task<bool> updateProduct(qint64 id, Product fields, std::optional<bool> isActive = std::nullopt);
  // None on success, else the reason.
  QCoro::Task<std::optional<QString>> deleteProduct(qint64 id);

  // The one way a product's stock count changes (sales, cancels, refunds,
  // deletes, restores): the new count is shown and cached at once and queued
  // under "pending_stock_updates" before it is sent, so a count the back end
  // did not get is delivered by the synchroniser later. True when the back
  // end took it now.
  QCoro::Task<bool> updateStock(Product product, qint64 newStock);

  struct StockChange {
    Product product;
    qint64 newStock = 0;
  };
  // Several counts at once (one order's lines): one queue write and one
  // publish, then each count is sent in turn. Answers how many the back end
  // took now.
  QCoro::Task<int> updateStocks(QList<StockChange> changes);

  const std::optional<QString>& lastError() const { return lastError_; }
  // The products for readers that only need the list: empty while loading or failed.
  QList<Product> currentProducts() const;

  // Publishes `products` read from the JSON list, as a fetch does with the
  // back end's answer; used by the fetch and by the cache fallback.
  void publishFromJson(const QJsonArray& list);

 private:
  void publishAndCache(QList<Product> products);
  void writeCache();
  // Local first: the counts show and survive a restart before any request.
  void keepStocks(const QList<StockChange>& changes);
  QCoro::Task<bool> sendStock(Product product, qint64 newStock);
  std::shared_ptr<ApiClient> api_;
  std::optional<QString> lastError_;
  bool lastRefused_ = false;  // the last failed update was answered with a refusal
  QTimer cacheTimer_;          // gathers the changes of one burst into one cache write
  // Created while no list was on hand: laid over the next list, never cached alone.
  QList<Product> madeDuringLoad_;
  void layOverMadeDuringLoad();
};

extern const Provider<ProductsNotifier> productsProvider;

}  // namespace tallimor
