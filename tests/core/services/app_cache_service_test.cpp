/*
 * Exercises the cache files for products, orders, categories and receipt images in a folder under
 * the test's data path. AppCacheService is used through static calls and remembers what it read or
 * saved, so a test looks at the file itself, or calls resetForTesting() to stand for a new
 * process, when it wants to know what reached the disk. Later tests cover the live dashboard's
 * refused writes, product writes queued on another thread, and init(), which moves old preference
 * entries into files.
 */
#include "core/services/app_cache_service.h"

#include "core/platform/preferences_store.h"
#include "core/utils/atomic_file.h"
#include "core/utils/global_args.h"
#include "support/app_test.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallimor {
namespace {

class AppCacheServiceTest : public test::AppTest {
 protected:
  QString cachePath(const QString& name) const { return QDir(dataPath(QStringLiteral("cache"))).filePath(name); }
};

TEST_F(AppCacheServiceTest, MissingFileReadsAsEmptyAndIsLookedForAgainUntilAListIsRemembered) {
  EXPECT_EQ(AppCacheService::getProductsJsonString(), QStringLiteral("[]"));
  // The "[]" for a missing file is not remembered as text, so a file that appears afterwards is
  // picked up by the next call.
  writeBytes(cachePath(QStringLiteral("cache_products.json")), R"([{"name":"Tea"}])");
  EXPECT_EQ(AppCacheService::getProductsJsonString(), QStringLiteral(R"([{"name":"Tea"}])"));

  // The list is remembered once decoded, even when it was the empty fallback.
  EXPECT_TRUE(AppCacheService::getCategoriesList().isEmpty());
  writeBytes(cachePath(QStringLiteral("cache_categories.json")), R"([{"id":1}])");
  EXPECT_TRUE(AppCacheService::getCategoriesList().isEmpty());
  AppCacheService::saveCategories(QJsonArray{QJsonObject{{"id", 2}}});
  EXPECT_EQ(AppCacheService::getCategoriesList().size(), 1);
}

TEST_F(AppCacheServiceTest, BlankOrNonListFilesReadAsEmptyLists) {
  writeBytes(cachePath(QStringLiteral("cache_orders.json")), "   \n ");
  writeBytes(cachePath(QStringLiteral("cache_categories.json")), R"({"id":1})");
  EXPECT_EQ(AppCacheService::getOrdersJsonString(), QStringLiteral("[]"));
  // The text getter hands out non-blank content as it is; only decoding to a list turns an object
  // into an empty list.
  EXPECT_EQ(AppCacheService::getCategoriesJsonString(), QStringLiteral(R"({"id":1})"));
  EXPECT_TRUE(AppCacheService::getCategoriesList().isEmpty());
}

TEST_F(AppCacheServiceTest, SavesAreWrittenWholeAndRememberedEvenWhenNotAList) {
  const QJsonArray orders{QJsonObject{{"order_number", "A1"}, {"total", 10}}};
  ASSERT_TRUE(AppCacheService::saveOrders(orders));
  EXPECT_EQ(readBytes(cachePath(QStringLiteral("cache_orders.json"))), QByteArray(R"([{"order_number":"A1","total":10}])"));
  EXPECT_FALSE(QFile::exists(cachePath(QStringLiteral("cache_orders.json.tmp"))));

  ASSERT_TRUE(AppCacheService::saveOrdersString(QStringLiteral("not json")));
  EXPECT_EQ(readBytes(cachePath(QStringLiteral("cache_orders.json"))), QByteArray("not json"));
  EXPECT_EQ(AppCacheService::getOrdersJsonString(), QStringLiteral("not json"));
  // The text does not decode to a list, so the list from the save before stays in use and now
  // differs from what the file holds.
  EXPECT_EQ(AppCacheService::getOrdersList(), orders);

  // A fresh process reads back what was written.
  AppCacheService::saveProductsString(QStringLiteral(R"([{"name":"Tea"}])"));
  AppCacheService::resetForTesting();
  EXPECT_EQ(AppCacheService::getProductsList().first().toObject().value("name").toString(), QStringLiteral("Tea"));
}

// The live dashboard runs beside the till over the same folder: none of its
// saves reaches a file or replaces what it reads from the till's files.
TEST_F(AppCacheServiceTest, TheLiveDashboardWritesNoCacheFile) {
  const QString orders = cachePath(QStringLiteral("cache_orders.json"));
  writeBytes(orders, R"([{"order_number":"T1"}])");
  // The logo is stored while still running as the till, so the refused nullopt save below would
  // have something to delete.
  ASSERT_TRUE(AppCacheService::saveLogoBase64(QStringLiteral("AAAA")));
  // The argument list is process-wide. The results are collected first and the old arguments put
  // back before the checks, so the last save and the tests after this one run as the till again.
  const QStringList before = globalAppArgs();
  globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard")};
  test::LogCapture log;
  // A direct atomicWriteFile to a name the service does not use shows that the refusal also holds
  // below the service.
  const QString other = cachePath(QStringLiteral("elsewhere.json"));
  const bool wrote[] = {
      AppCacheService::saveOrdersString(QStringLiteral("[]")),
      AppCacheService::saveOrders(QJsonArray{}),
      AppCacheService::saveProducts(QJsonArray{}),
      AppCacheService::saveLogoBase64(std::nullopt),
      atomicWriteFile(other, "x"),
  };
  globalAppArgs() = before;
  for (bool w : wrote) EXPECT_FALSE(w);
  EXPECT_EQ(readBytes(orders), QByteArray(R"([{"order_number":"T1"}])"));
  EXPECT_EQ(AppCacheService::getOrdersJsonString(), QStringLiteral(R"([{"order_number":"T1"}])"));
  EXPECT_EQ(AppCacheService::getLogoBase64(), QStringLiteral("AAAA"));
  EXPECT_FALSE(QFile::exists(other));
  EXPECT_EQ(log.count(QStringLiteral("Live dashboard: refused to write")), 5);
  // The till itself still writes.
  EXPECT_TRUE(AppCacheService::saveOrdersString(QStringLiteral("[]")));
}

// The products writes land in the order they were queued, on a thread of
// their own: a reload's whole list, then a sale's count right behind it
// (while the list is still being written), then the next whole list. After
// each, a restart reads the last state queued. A whole list the disk refuses
// answers false, and the count queued behind it still lands, over the list
// the disk kept.
TEST_F(AppCacheServiceTest, QueuedProductWritesLandInTheirOrderAndARestartReadsTheLast) {
  // Each name but one is padded with 200 characters, so a list comes to more than 4 MB and its
  // write takes long enough for the next call to be queued behind it. Product 5 carries the name
  // that tells the versions apart.
  const auto catalogue = [](int stock, const QString& name) {
    QJsonArray list;
    for (int id = 1; id <= 20000; ++id)
      list.append(QJsonObject{{"id", id},
                              {"name", id == 5 ? name : QStringLiteral("Item %1 ").arg(id) + QString(200, 'x')},
                              {"stock_available", stock}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
  };
  // Gives the list's size and product 5 as one text, such as "20000 products, Cake at 7". It is
  // called without waiting for the futures, so the expected text also requires that queued writes
  // have landed before the list is read.
  const auto afterRestart = [] {
    AppCacheService::resetForTesting();
    const QJsonArray list = AppCacheService::getProductsList();
    for (const QJsonValue& v : list)
      if (v.toObject().value("id").toInt() == 5)
        return QStringLiteral("%1 products, %2 at %3")
            .arg(list.size())
            .arg(v.toObject().value("name").toString())
            .arg(v.toObject().value("stock_available").toInt());
    return QStringLiteral("%1 products, none is 5").arg(list.size());
  };
  // Only the stock is given for product 5, so its name has to survive when the field is merged
  // into the list.
  const QHash<qint64, QJsonObject> sold{{5, QJsonObject{{"stock_available", 7}}}};

  QFuture<bool> whole = AppCacheService::queueProductsBytes(catalogue(10, "Cake"));
  QFuture<bool> counts = AppCacheService::queueProductFields(sold);
  EXPECT_EQ(afterRestart(), "20000 products, Cake at 7");
  EXPECT_TRUE(whole.result());
  EXPECT_TRUE(counts.result());

  whole = AppCacheService::queueProductsBytes(catalogue(20, "Cake v2"));
  EXPECT_EQ(afterRestart(), "20000 products, Cake v2 at 20") << "a whole list replaces the counts before it";

  // The writer's lock is a folder: only the whole list cannot be written.
  const QString lock = cachePath(QStringLiteral(".cache_products.json.lock"));
  QFile::remove(lock);
  ASSERT_TRUE(QDir().mkpath(lock));
  whole = AppCacheService::queueProductsBytes(catalogue(30, "Cake v3"));
  counts = AppCacheService::queueProductFields({{5, QJsonObject{{"stock_available", 3}}}});
  // result() blocks until its write is over. Both are read before the lock folder is removed, so
  // neither write can run after the way is free again.
  EXPECT_FALSE(whole.result()) << "a refused write is never answered as saved";
  EXPECT_TRUE(counts.result());
  ASSERT_TRUE(QDir(lock).removeRecursively());
  // Cake v3 at 30 never reached the disk, so the count 3 was laid over v2, which had 20.
  EXPECT_EQ(afterRestart(), "20000 products, Cake v2 at 3");
}

TEST_F(AppCacheServiceTest, ReceiptImagesAreWrittenAndAnEmptyValueDeletesTheFile) {
  EXPECT_FALSE(AppCacheService::getLogoBase64());
  ASSERT_TRUE(AppCacheService::saveLogoBase64(QStringLiteral("iVBORw0KGgo=")));
  ASSERT_TRUE(AppCacheService::saveQrCodeBase64(QStringLiteral("UVJDT0RF")));
  AppCacheService::resetForTesting();
  EXPECT_EQ(AppCacheService::getLogoBase64(), QStringLiteral("iVBORw0KGgo="));
  EXPECT_EQ(AppCacheService::getQrCodeBase64(), QStringLiteral("UVJDT0RF"));

  ASSERT_TRUE(AppCacheService::saveLogoBase64(QString()));
  EXPECT_FALSE(QFile::exists(cachePath(QStringLiteral("rs_logo.dat"))));
  // An optional without a value would not equal QString(), so after saving an empty text the
  // getter is expected to give an empty text, not the missing value seen at the start.
  EXPECT_EQ(AppCacheService::getLogoBase64(), QString());
  ASSERT_TRUE(AppCacheService::saveQrCodeBase64(std::nullopt));
  EXPECT_FALSE(QFile::exists(cachePath(QStringLiteral("rs_qrcode.dat"))));
}

TEST_F(AppCacheServiceTest, InitMovesThePreferenceCopiesIntoFiles) {
  struct Case {
    const char* name;
    QJsonObject prefs;
    QStringList files;  // cache files expected afterwards
    bool logged;
  };
  // The second case has nothing worth a file, yet its keys are removed and the move is logged.
  // shop_token is in each case to show that other preferences stay.
  const std::vector<Case> cases = {
      {"all five",
       {{"cache_orders", R"([{"order_number":"A1"}])"},
        {"cache_products", R"([{"name":"Tea"}])"},
        {"cache_categories", R"([{"id":1}])"},
        {"rs_logoBase64", "TE9HTw=="},
        {"rs_qrCodeBase64", "UVI="},
        {"shop_token", "kept"}},
       {"cache_orders.json", "cache_products.json", "cache_categories.json", "rs_logo.dat", "rs_qrcode.dat"},
       true},
      {"empty lists and texts", {{"cache_orders", "[]"}, {"rs_logoBase64", ""}, {"shop_token", "kept"}}, {}, true},
      {"nothing to move", {{"shop_token", "kept"}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dataPath(QStringLiteral("cache"))).removeRecursively();
    AppCacheService::resetForTesting();
    writeBytes(dataPath(QStringLiteral("p.json")), QJsonDocument(c.prefs).toJson());
    auto prefs = PreferencesStore::open(dataPath(QStringLiteral("p.json")));
    test::LogCapture log;
    AppCacheService::init(*prefs);
    EXPECT_EQ(prefs->keys(), QStringList{QStringLiteral("shop_token")});
    QStringList files = QDir(dataPath(QStringLiteral("cache"))).entryList(QDir::Files);
    QStringList expected = c.files;
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(log.contains(QStringLiteral("AppCacheService: Migrated large datasets out of ")), c.logged);
    // The store on disk agrees.
    EXPECT_EQ(PreferencesStore::open(dataPath(QStringLiteral("p.json")))->keys(), QStringList{QStringLiteral("shop_token")});
  }
}

TEST_F(AppCacheServiceTest, InitKeepsAKeyWhoseFileCouldNotBeWritten) {
  // A file where the cache folder should be: nothing can be written there.
  writeBytes(dataPath(QStringLiteral("cache")), "in the way");
  writeBytes(dataPath(QStringLiteral("p.json")), R"({"cache_products":"[{\"name\":\"Tea\"}]","cache_orders":"[]"})");
  auto prefs = PreferencesStore::open(dataPath(QStringLiteral("p.json")));
  AppCacheService::init(*prefs);
  // The products are stored nowhere else, so dropping their key would lose them. The orders are an
  // empty list that needs no file, so their key goes even though the folder cannot be written.
  EXPECT_EQ(prefs->getString(QStringLiteral("cache_products")), QStringLiteral(R"([{"name":"Tea"}])"));
  EXPECT_FALSE(prefs->contains(QStringLiteral("cache_orders")));
}

}  // namespace
}  // namespace tallimor
