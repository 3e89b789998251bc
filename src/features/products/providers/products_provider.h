#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/products/models/product.h"
#include "features/products/providers/pending_stock_updates.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QList>
#include <QTimer>
#include <memory>
#include <optional>

namespace tallimor {

// The batch a save of a tracked product adds when its count is raised: its
// stamp (the batch's id) and what that save moved the count by. A press again
// after a lost answer carries the same mark, so the stored batch is known.
struct RestockMark {
  QDateTime at;
  qint64 sent = 0;
};

class ApiClient;

// Which change of the products list a reader was given. Every change takes a
// number never given before in the process, so a store made again after a
// sign-in cannot pass its list off as one a reader saw. A change that moved
// only counts and batches (a sale, a delivered count, a reload setting out)
// says the change it followed and the products it moved, with where each
// sits in the list: a reader that saw that change lays just those over what
// it keeps, and needs no copy of the list to tell what changed.
struct ProductsRevision {
  quint64 number = 0;
  std::optional<quint64> countsAfter;
  QHash<qint64, qsizetype> movedAt;
};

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
  // `writeKey`, when given, goes as the PUT's Idempotency-Key (a counted save).
  QCoro::Task<bool> updateProduct(qint64 id, Product fields, std::optional<bool> isActive = std::nullopt,
                                  QString writeKey = {});
  // None on success, else the reason.
  QCoro::Task<std::optional<QString>> deleteProduct(qint64 id);
  // An editor's save of a stored product: `fields.stockAvailable` is the
  // count typed over `openedStock`, the count the editor opened with. What
  // was typed moves the count as it is now (sales and other tills' counts
  // since the editor opened stay); a tracked product's batches are the
  // stored ones, with what was added as a new batch, or the whole count as
  // an opening batch when there are none. That batch is stamped `mark.at`
  // (now when not given): a press again after a lost answer passes the same
  // mark, finds its batch stored and moves the count only by what was typed
  // since (the mark says what the earlier press moved it by).
  QCoro::Task<bool> updateProductCounted(qint64 id, Product fields, qint64 openedStock, RestockMark mark = {});
  // Several stored products of one item saved together, each as above, with
  // one read of the back end's products for all of them. With `opened` (the
  // product as the editor opened it), a field left as opened takes the back
  // end's value: another till's change to it since stands. One answer each.
  struct CountedEdit {
    qint64 id = 0;
    Product fields;
    qint64 openedStock = 0;
    RestockMark mark;
    std::optional<Product> opened;
  };
  QCoro::Task<QList<bool>> updateProductsCounted(QList<CountedEdit> edits);

  // The one way a product's stock moves (sales, cancels, refunds, deletes,
  // restores): `product` as the caller read it and the count it makes of it.
  // The movement (newStock - product's count, and its batches' movement when
  // `product` carries taken batches) is shown and cached at once and queued
  // under "pending_stock_updates", then delivered on top of the back end's
  // count; what the back end did not get is delivered by the synchroniser
  // later. True when the back end took it now.
  QCoro::Task<bool> updateStock(Product product, qint64 newStock);

  struct StockChange {
    Product product;
    qint64 newStock = 0;
  };
  // Several counts at once (one order's lines): one queue write (holding
  // `with` too) and one publish, then each count is sent in turn. Answers how
  // many the back end took now.
  QCoro::Task<int> updateStocks(QList<StockChange> changes, pending_stock::WrittenWith with);
  QCoro::Task<int> updateStocks(QList<StockChange> changes);

  const std::optional<QString>& lastError() const { return lastError_; }
  // Of the list currentProducts() answers.
  const ProductsRevision& revision() const { return revision_; }
  // The products for readers that only need the list: the one on show (kept
  // while a reload travels) with what was made since it was read. Empty when
  // no list was ever read and nothing made.
  QList<Product> currentProducts() const;
  // The products a check against the shop's items reads (a same name, a
  // barcode): the list on show, else the one an earlier run kept while the
  // first load travels. None when neither was ever read: an empty list would
  // pass every check and let a second item of the name be made.
  std::optional<QList<Product>> productsToCheck() const;
  // Why a save that needed productsToCheck() did nothing; starts a read when
  // none is under way, so a later press can pass.
  QString refusalWhileUnread();
  // The products a stock movement reads: the list shown (kept while a load
  // runs), else the cache with the counts this till shows. A sale made while
  // the first load waits still finds its product.
  QList<Product> productsForStock() const;

  // Publishes `products` read from the JSON list, as a fetch does with the
  // back end's answer; used by the fetch and by the cache fallback.
  void publishFromJson(const QJsonArray& list);
  // Publishes the products cache with the counts this till shows, as a start
  // without the back end does. False, publishing nothing, when it holds none.
  bool publishFromCache();
  // What publishFromCache publishes. Throws when a member of the list is not
  // an object.
  static QList<Product> readCache();

 private:
  // A large answer read on a worker: the products, and the bytes the cache file takes.
  struct LandedList {
    QList<Product> products;
    QByteArray cacheBytes;
    std::optional<QString> failure;
  };
  static LandedList landList(QJsonArray list);
  // Shows a list read by landList, with this till's own counts laid over it.
  void land(LandedList landed);
  void publishAndCache(QList<Product> products);
  // A change of counts and batches only: the products in `moved` are written
  // alone, over the cached list, when the burst ends.
  void publishCounts(QList<Product> products, QHash<qint64, qsizetype> movedAt);
  // Every change of state passes here first, before any watcher reads it.
  void numberChange();
  // A change that changes what currentProducts() answers without a new state.
  void numberWholeChange();
  ProductsRevision revision_;
  // Set by a counts-only publish for the change it is about to make.
  std::optional<QHash<qint64, qsizetype>> countsMoving_;
  void writeCache();
  // Local first: the counts show and survive a restart before any request.
  void keepStocks(const QList<StockChange>& changes, const pending_stock::WrittenWith& with = {});
  // Runs a delivery of the queued movements; answers the products delivered.
  QCoro::Task<QSet<qint64>> deliverStock();
  void showDelivered(const QHash<qint64, QJsonObject>& delivered);
  void layDeliveredOver(QJsonArray& list);
  QHash<qint64, QJsonObject> deliveredDuringLoad_;  // records delivered while a load runs
  std::shared_ptr<ApiClient> api_;
  std::optional<QString> lastError_;
  QTimer cacheTimer_;          // gathers the changes of one burst into one cache write
  bool wholeListChanged_ = false;  // else only the counts of countsMoved_
  QSet<qint64> countsMoved_;
  // Created while no list was on hand: laid over the next list, never cached alone.
  QList<Product> madeDuringLoad_;
  void layOverMadeDuringLoad();
};

extern const Provider<ProductsNotifier> productsProvider;

}  // namespace tallimor
