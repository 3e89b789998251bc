#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "features/products/providers/catalogue_fixture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

class ProductsStoreTest : public test::CatalogueTest {
 protected:
  ProductsNotifier& products() { return ref->read(productsProvider); }

  // Builds the store and waits for its first fetch.
  ProductsNotifier& loaded() {
    ProductsNotifier& p = products();
    EXPECT_TRUE(test::waitUntil([&] { return !p.state().isLoading(); }));
    return p;
  }

  static QStringList names(const ProductsNotifier& p) {
    QStringList out;
    for (const Product& x : p.currentProducts()) out << x.name;
    return out;
  }
};

TEST_F(ProductsStoreTest, FetchCachesTheListAndReadsIt) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":1,"name":"Tea","price":"10"},{"id":"2","name":"Bun"}])")));
  ProductsNotifier& p = loaded();
  ASSERT_TRUE(p.state().hasData());
  EXPECT_EQ(names(p), (QStringList{QStringLiteral("Tea"), QStringLiteral("Bun")}));  // the back end's order
  EXPECT_EQ(AppCacheService::getProductsList().size(), 2);
}

TEST_F(ProductsStoreTest, BackEndDownShowsTheCache) {
  AppCacheService::saveProducts(list(R"([{"id":1,"name":"Tea"},{"id":2,"name":"Bun"}])"));
  restart();
  offline("GET", "/api/products");
  ProductsNotifier& p = loaded();
  ASSERT_TRUE(p.state().hasData());
  EXPECT_EQ(names(p).size(), 2);
}

TEST_F(ProductsStoreTest, WrongShapesFallBackToTheCacheOrTheError) {
  const QByteArray answers[] = {R"({"products":[]})", R"("text")", R"([{"id":1},2])", "garbage{"};
  for (const QByteArray& body : answers) {
    backend.on("GET", "/api/products", ScriptedResponse{200, body});
    // With no cache: the error state, nothing thrown.
    restart();
    test::LogCapture logs;
    ProductsNotifier& p = loaded();
    EXPECT_TRUE(p.state().hasError()) << body.toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("Fetching products failed"))) << body.toStdString();
  }
  AppCacheService::saveProducts(list(R"([{"id":7,"name":"Cached"}])"));
  ProductsNotifier& p = products();
  test::runTask(p.fetchProducts());
  EXPECT_EQ(names(p), QStringList{QStringLiteral("Cached")});
}

TEST_F(ProductsStoreTest, ACacheThatIsNotAListIsAnError) {
  writeBytes(dataPath(QStringLiteral("cache/cache_products.json")), R"({"id":1})");
  offline("GET", "/api/products");
  EXPECT_TRUE(loaded().state().hasError());
}

TEST_F(ProductsStoreTest, CreateListsTheProductByNameEvenWhenTheCacheCannotBeWritten) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":1,"name":"tea"},{"id":2,"name":"Bun"}])")));
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 3}, {"name", "Apple"}}));
  ProductsNotifier& p = loaded();
  blockCacheFolder();
  AppCacheService::resetForTesting();
  test::LogCapture logs;
  Product in;
  in.name = QStringLiteral("Apple");
  in.price = 12;
  EXPECT_TRUE(test::runTask(p.createProduct(in)));
  EXPECT_EQ(names(p), (QStringList{QStringLiteral("Apple"), QStringLiteral("Bun"), QStringLiteral("tea")}));
  EXPECT_EQ(p.lastError(), std::nullopt);
  EXPECT_TRUE(test::waitUntil([&logs] { return logs.contains(QStringLiteral("Error saving to cache")); }));

  const QJsonObject sent = backend.requestsTo("POST", "/api/products").value(0).json().toObject();
  EXPECT_EQ(sent.value("prep_time_minutes"), QJsonValue(15));
  EXPECT_EQ(sent.value("is_active"), QJsonValue(1));
  EXPECT_TRUE(sent.value("barcode").isNull());
  EXPECT_FALSE(sent.contains("id"));
  EXPECT_FALSE(sent.contains("item_offer"));
}

// A reload answers after the product was created, with a list from before
// it: neither the list nor the cache may end up holding the new one alone,
// nor lose it.
TEST_F(ProductsStoreTest, AProductCreatedDuringALoadJoinsTheListTheLoadBrings) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":1,"name":"Tea"},{"id":2,"name":"Bun"}])")));
  ProductsNotifier& p = loaded();
  ScriptedResponse slow = ScriptedResponse::json(list(R"([{"id":1,"name":"Tea"},{"id":2,"name":"Bun"}])"));
  slow.delayMs = 400;
  backend.on("GET", "/api/products", slow);
  backend.on("POST", "/api/products", ScriptedResponse::json(QJsonObject{{"id", 3}, {"name", "Apple"}}));

  QCoro::Task<void> reload = p.fetchProducts();
  Product in;
  in.name = QStringLiteral("Apple");
  EXPECT_TRUE(test::runTask(p.createProduct(in)));
  EXPECT_EQ(AppCacheService::getProductsList().size(), 2) << "the cache is not replaced by the one product";
  test::runTask(std::move(reload));

  EXPECT_EQ(names(p), (QStringList{QStringLiteral("Apple"), QStringLiteral("Bun"), QStringLiteral("Tea")}));
  EXPECT_TRUE(test::waitUntil([] { return AppCacheService::getProductsList().size() == 3; }));

  // An offline restart still lists it.
  restart();
  offline("GET", "/api/products");
  EXPECT_EQ(names(loaded()), (QStringList{QStringLiteral("Apple"), QStringLiteral("Bun"), QStringLiteral("Tea")}));
}

TEST_F(ProductsStoreTest, UpdateMovesARenamedProductAndRewritesTheCache) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":1,"name":"Zebra Cake"},{"id":2,"name":"banana"},{"id":3,"name":"Mango"}])")));
  backend.on("PUT", "/api/products/1", ScriptedResponse::json(QJsonObject{{"id", 1}, {"name", "Apple Pie"}}));
  ProductsNotifier& p = loaded();
  Product in;
  in.name = QStringLiteral("Apple Pie");
  EXPECT_TRUE(test::runTask(p.updateProduct(1, in)));
  EXPECT_EQ(names(p), (QStringList{QStringLiteral("Apple Pie"), QStringLiteral("Mango"), QStringLiteral("banana")}));
  EXPECT_FALSE(backend.requestsTo("PUT", "/api/products/1").value(0).json().toObject().contains("is_active"));

  // An offline restart shows what the back end accepted.
  restart();
  offline("GET", "/api/products");
  EXPECT_EQ(names(loaded()).first(), QStringLiteral("Apple Pie"));
}

TEST_F(ProductsStoreTest, FailedWritesReportTheBackEndsReason) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":1,"name":"Tea"}])")));
  backend.on("PUT", "/api/products/1", ScriptedResponse::json(422, QJsonObject{{"error", "SKU taken"}}));
  backend.on("POST", "/api/products", ScriptedResponse::dropped());
  backend.on("DELETE", "/api/products/1", ScriptedResponse::json(409, QJsonObject{{"message", "In use"}}));
  ProductsNotifier& p = loaded();
  EXPECT_FALSE(test::runTask(p.updateProduct(1, Product{})));
  EXPECT_EQ(p.lastError(), QStringLiteral("SKU taken"));  // the back end's words, not its JSON
  EXPECT_FALSE(test::runTask(p.createProduct(Product{})));
  EXPECT_TRUE(p.lastError().has_value());
  EXPECT_EQ(test::runTask(p.deleteProduct(1)), QStringLiteral("In use"));
  EXPECT_EQ(names(p), QStringList{QStringLiteral("Tea")});
}

TEST_F(ProductsStoreTest, DeleteDropsTheProductFromListAndCache) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":1,"name":"Tea"},{"id":2,"name":"Bun"}])")));
  backend.on("DELETE", "/api/products/1", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  ProductsNotifier& p = loaded();
  EXPECT_EQ(test::runTask(p.deleteProduct(1)), std::nullopt);
  EXPECT_EQ(names(p), QStringList{QStringLiteral("Bun")});
  restart();
  offline("GET", "/api/products");
  EXPECT_EQ(names(loaded()), QStringList{QStringLiteral("Bun")});
}

TEST_F(ProductsStoreTest, StockChangeOfflineIsShownQueuedAndDeliveredLater) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10,"shortcut":"CK"}])")));
  ProductsNotifier& p = loaded();
  const Product cake = p.currentProducts().first();

  offline("PUT", "/api/products/5");
  EXPECT_FALSE(test::runTask(p.updateStock(cake, 8)));
  EXPECT_FALSE(test::runTask(p.updateStock(p.currentProducts().first(), 7)));  // both movements add up
  EXPECT_EQ(p.currentProducts().first().stockAvailable, 7);
  EXPECT_EQ(pending_stock::stockByProduct(), (QHash<qint64, qint64>{{5, 7}}));

  // A fetch of the back end's older count does not undo it, nor does a restart.
  restart();
  EXPECT_EQ(loaded().currentProducts().first().stockAvailable, 7);
  EXPECT_EQ(Product::fromJson(AppCacheService::getProductsList().first().toObject()).stockAvailable, 7);

  backend.clearRequests();
  backend.on("PUT", "/api/products/5", ScriptedResponse::json(QJsonObject{{"id", 5}, {"name", "Cake"}}));
  test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("stock")));
  const auto sent = backend.requestsTo("PUT", "/api/products/5");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().toObject().value("stock_available"), QJsonValue(7));
  EXPECT_EQ(sent[0].json().toObject().value("shortcut"), QJsonValue("CK"));
  EXPECT_EQ(sent[0].json().toObject().value("is_active"), QJsonValue(1));
  EXPECT_TRUE(pending_stock::entries().isEmpty());
}

TEST_F(ProductsStoreTest, DeliveryKeepsWhatFoundNoBackEndAndDropsWhatWasRefused) {
  backend.on("GET", "/api/products", ScriptedResponse::json(QJsonArray{}));
  pending_stock::queue(1, 4, QJsonObject{{"name", "A"}});
  pending_stock::queue(2, 9, QJsonObject{{"name", "B"}});
  offline("PUT", "/api/products/1");
  backend.on("PUT", "/api/products/2", ScriptedResponse::json(404, QJsonObject{{"error", "gone"}}));
  test::LogCapture logs;
  test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("stock")));
  EXPECT_EQ(pending_stock::stockByProduct(), (QHash<qint64, qint64>{{1, 4}}));
  EXPECT_TRUE(logs.contains(QStringLiteral("SyncService: Failed to sync stock of product 1")));
  EXPECT_TRUE(logs.contains(QStringLiteral("refused the stock of product 2")));
  // Without a cached copy the stored body goes, with the queued count.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/products/2").value(0).json().toObject().value("name"), QJsonValue("B"));
}

TEST_F(ProductsStoreTest, AStockChangeDuringAFetchIsNotLostByIt) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10}])")));
  ProductsNotifier& p = loaded();
  const Product cake = p.currentProducts().first();
  offline("PUT", "/api/products/5");
  auto fetch = p.fetchProducts();  // the list is loading again
  auto write = p.updateStock(cake, 3);
  EXPECT_EQ(Product::fromJson(AppCacheService::getProductsList().first().toObject()).stockAvailable, 3);
  test::runTask(std::move(fetch));
  test::runTask(std::move(write));
  EXPECT_EQ(p.currentProducts().first().stockAvailable, 3);
  EXPECT_EQ(Product::fromJson(AppCacheService::getProductsList().first().toObject()).stockAvailable, 3);
}

// A large catalogue is read on a worker; a small one at once. Either way a
// count queued before the reload and one sold while it is read stay shown
// over the back end's older count, and a restart shows them from the cache.
TEST_F(ProductsStoreTest, CountsQueuedBeforeAndDuringAReloadStayOverItWhateverItsSize) {
  for (const int size : {2, 2000}) {
    SCOPED_TRACE(size);
    QJsonArray catalogue;
    for (int id = 1; id <= size; ++id)
      catalogue.append(QJsonObject{{"id", id},
                                   {"name", id == 1 ? QStringLiteral("Cake") : QStringLiteral("Item %1 ").arg(id) + QString(160, 'x')},
                                   {"stock_available", 10}});
    backend.on("GET", "/api/products", ScriptedResponse::json(catalogue));
    backend.on("PUT", "/api/products/1", ScriptedResponse::dropped());
    restart();
    ProductsNotifier& p = loaded();
    const auto cake = [](const QList<Product>& list) {
      for (const Product& x : list)
        if (x.id == 1) return x;
      return Product{};
    };
    ASSERT_EQ(p.currentProducts().size(), size);
    EXPECT_FALSE(test::runTask(p.updateStock(cake(p.currentProducts()), 8)));
    auto fetch = p.fetchProducts();
    auto sale = p.updateStock(cake(p.currentProducts()), 7);
    test::runTask(std::move(fetch));
    test::runTask(std::move(sale));
    EXPECT_EQ(cake(p.currentProducts()).stockAvailable, 7);
    EXPECT_EQ(p.currentProducts().size(), size);
    offline("GET", "/api/products");
    restart();
    EXPECT_EQ(cake(loaded().currentProducts()).stockAvailable, 7);
    // Delivered, so the next size starts with nothing queued.
    backend.on("GET", "/api/products", ScriptedResponse::json(catalogue));
    backend.on("PUT", "/api/products/1", ScriptedResponse::json(QJsonObject{{"id", 1}}));
    test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("stock")));
    ASSERT_TRUE(pending_stock::entries().isEmpty());
  }
}

TEST_F(ProductsStoreTest, TheCacheFollowsABurstOfChangesAndAStaleCacheShowsQueuedCounts) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10},{"id":6,"name":"Bun"}])")));
  ProductsNotifier& p = loaded();
  offline("PUT", "/api/products/5");
  for (int count = 9; count >= 4; --count) test::runTask(p.updateStock(p.currentProducts().first(), count));
  ASSERT_TRUE(test::waitUntil(
      [] { return Product::fromJson(AppCacheService::getProductsList().first().toObject()).stockAvailable == 4; }));

  // A till killed before the cache caught up: the queued count still shows.
  AppCacheService::saveProducts(list(R"([{"id":5,"name":"Cake","stock_available":10},{"id":6,"name":"Bun"}])"));
  restart();
  offline("GET", "/api/products");
  EXPECT_EQ(loaded().currentProducts().first().stockAvailable, 4);
}

// A sale on a large catalogue writes its counts alone, never the whole
// products file; the counts are written even when the till quits before the
// burst's write was due, and a later whole list (the back end's) replaces them.
TEST_F(ProductsStoreTest, ASaleWritesOnlyItsCountsAndTheyOutliveAQuitBeforeTheWriteWasDue) {
  const char* catalogue =
      R"([{"id":5,"name":"Cake","stock_available":10},{"id":6,"name":"Bun","stock_available":4},)"
      R"({"id":7,"name":"Tea","stock_available":30}])";
  backend.on("GET", "/api/products", ScriptedResponse::json(list(catalogue)));
  for (const char* path : {"/api/products/5", "/api/products/6"})
    backend.on("PUT", path, ScriptedResponse::json(QJsonObject{}));
  ProductsNotifier& p = loaded();
  const QString wholeFile = dataPath(QStringLiteral("cache/cache_products.json"));
  AppCacheService::waitForProductWrites();
  const QByteArray written = readBytes(wholeFile);
  ASSERT_FALSE(written.isEmpty());

  QList<ProductsNotifier::StockChange> sale;
  for (const Product& x : p.currentProducts())
    if (x.id != 7) sale.append({x, x.stockAvailable - 1});
  EXPECT_EQ(test::runTask(p.updateStocks(sale)), 2);
  ASSERT_TRUE(pending_stock::entries().isEmpty());  // delivered: only the cache keeps the counts now
  ref.reset();                                      // the till quits before the burst's write was due

  EXPECT_EQ(readBytes(wholeFile), written);
  restart();
  offline("GET", "/api/products");
  QHash<QString, qint64> shown;
  for (const Product& x : loaded().currentProducts()) shown.insert(x.name, x.stockAvailable);
  EXPECT_EQ(shown, (QHash<QString, qint64>{{"Cake", 9}, {"Bun", 3}, {"Tea", 30}}));

  // The back end's whole list is newer than the counts written before it.
  const char* counted =
      R"([{"id":5,"name":"Cake","stock_available":20},{"id":6,"name":"Bun","stock_available":20},)"
      R"({"id":7,"name":"Tea","stock_available":20}])";
  backend.on("GET", "/api/products", ScriptedResponse::json(list(counted)));
  test::runTask(products().fetchProducts());
  restart();
  offline("GET", "/api/products");
  for (const Product& x : loaded().currentProducts()) EXPECT_EQ(x.stockAvailable, 20) << x.name.toStdString();
}

// A whole list the disk refuses leaves the older list there, and that list
// still needs the counts written over it: a later sale's counts join them
// instead of replacing them, until a whole list reaches the disk.
TEST_F(ProductsStoreTest, CountsStayWithTheListOnDiskWhenAWholeSaveIsRefused) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10},)"
                                         R"({"id":6,"name":"Bun","stock_available":4},)"
                                         R"({"id":7,"name":"Tea","stock_available":30}])")));
  for (const char* path : {"/api/products/5", "/api/products/6"})
    backend.on("PUT", path, ScriptedResponse::json(QJsonObject{}));
  ProductsNotifier& p = loaded();
  const QString fieldsFile = dataPath(QStringLiteral("cache/cache_products_fields.json"));
  auto sell = [&](qint64 id) {
    for (const Product& x : p.currentProducts())
      if (x.id == id) EXPECT_EQ(test::runTask(p.updateStocks({{x, x.stockAvailable - 1}})), 1);
    ASSERT_TRUE(test::waitUntil([&] { return readBytes(fieldsFile).contains(QByteArray::number(id).prepend('"')); }))
        << "the counts of product " << id << " were never written";
  };
  auto shownAfterRestart = [&] {
    restart();
    offline("GET", "/api/products");
    QHash<QString, qint64> shown;
    for (const Product& x : loaded().currentProducts()) shown.insert(x.name, x.stockAvailable);
    return shown;
  };
  sell(5);

  // The writer's lock is a folder: only the whole list cannot be written.
  const QString lock = dataPath(QStringLiteral("cache/.cache_products.json.lock"));
  QFile::remove(lock);
  ASSERT_TRUE(QDir().mkpath(lock));
  const QByteArray onDisk = readBytes(dataPath(QStringLiteral("cache/cache_products.json")));
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":9},)"
                                         R"({"id":6,"name":"Bun","stock_available":4},)"
                                         R"({"id":7,"name":"Green Tea","stock_available":30}])")));
  test::runTask(p.fetchProducts());
  // The list goes to the disk behind the till's back: refused before the lock goes.
  AppCacheService::waitForProductWrites();
  ASSERT_EQ(readBytes(dataPath(QStringLiteral("cache/cache_products.json"))), onDisk);
  ASSERT_TRUE(QDir(lock).removeRecursively());
  sell(6);
  EXPECT_EQ(shownAfterRestart(), (QHash<QString, qint64>{{"Cake", 9}, {"Bun", 3}, {"Tea", 30}}));

  // Once a whole list is written, it alone is what a restart shows.
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":7},)"
                                         R"({"id":6,"name":"Bun","stock_available":7},)"
                                         R"({"id":7,"name":"Green Tea","stock_available":7}])")));
  test::runTask(products().fetchProducts());
  // Gone once the whole list is on disk, which the list's writer tells.
  EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(fieldsFile); }));
  EXPECT_EQ(shownAfterRestart(), (QHash<QString, qint64>{{"Cake", 7}, {"Bun", 7}, {"Green Tea", 7}}));
}

TEST_F(ProductsStoreTest, StockSentNowLeavesNothingQueued) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10}])")));
  backend.on("PUT", "/api/products/5",
             ScriptedResponse::json(QJsonObject{{"id", 5}, {"name", "Cake"}, {"stock_available", 9}}));
  ProductsNotifier& p = loaded();
  EXPECT_TRUE(test::runTask(p.updateStock(p.currentProducts().first(), 9)));
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  EXPECT_EQ(p.currentProducts().first().stockAvailable, 9);
}

// A sale changes the shown counts in place, so it does not copy the whole
// catalogue; a screen still holding the list as it was keeps the counts it
// was given, and the store shows the new ones.
TEST_F(ProductsStoreTest, CountsChangeInPlaceUnlessAReaderHoldsTheListAsItWas) {
  backend.on("GET", "/api/products",
             ScriptedResponse::json(list(R"([{"id":5,"name":"Cake","stock_available":10},{"id":6,"name":"Bun"}])")));
  ProductsNotifier& p = loaded();
  const auto cakeIn = [](const QList<Product>& list) {
    for (const Product& x : list)
      if (x.id == 5) return x;
    return Product{};
  };

  offline("PUT", "/api/products/5");
  struct Case {
    const char* reader;
    bool holds;
    qint64 saleTo;
  };
  for (const Case c : {Case{"nobody holds the list", false, 8}, Case{"a screen holds the list", true, 5}}) {
    SCOPED_TRACE(c.reader);
    const Product cake = cakeIn(p.state().value());
    const Product* buffer = p.state().value().constData();
    std::optional<QList<Product>> held;
    if (c.holds) held = p.currentProducts();
    EXPECT_FALSE(test::runTask(p.updateStock(cake, c.saleTo)));
    EXPECT_EQ(cakeIn(p.state().value()).stockAvailable, c.saleTo);
    if (c.holds) {
      EXPECT_EQ(cakeIn(*held).stockAvailable, cake.stockAvailable);
      EXPECT_NE(p.state().value().constData(), buffer);
    } else {
      EXPECT_EQ(p.state().value().constData(), buffer);
    }
  }
}

TEST_F(ProductsStoreTest, ANewClientMakesANewStoreThatFetchesAgain) {
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([{"id":1,"name":"Tea"}])")));
  loaded();
  ASSERT_TRUE(backend.waitForRequests(1));
  ref->invalidate(apiClientProvider);
  EXPECT_FALSE(ref->exists(productsProvider));
  loaded();
  EXPECT_EQ(backend.requestsTo("GET", "/api/products").size(), 2);
}

}  // namespace
}  // namespace tallimor
