/*
 * Checks the category store against a fake back end: what it shows, what it caches, what it sends
 * and how it reports failures. A test scripts the answers first, because the store fetches as soon
 * as it is first read, and then calls loaded() to wait for that fetch. After that it runs the
 * store's tasks and compares the shown ids with the cached list and the recorded requests. The
 * cache outlives a store, so tests of offline behaviour fill it before the store that should find
 * it is made.
 */
#include "features/products/providers/categories_provider.h"

#include "core/platform/preferences_store.h"
#include "features/products/providers/catalogue_fixture.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

class CategoriesStoreTest : public test::CatalogueTest {
 protected:
  // The first read in a container creates the store and sets off its fetch, so the answer must be
  // scripted before this call. The reference is good only until restart() or TearDown replaces the
  // container.
  CategoriesNotifier& loaded() {
    CategoriesNotifier& c = ref->read(categoriesProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !c.state().isLoading(); }));
    return c;
  }
  static QList<qint64> ids(const CategoriesNotifier& c) {
    QList<qint64> out;
    for (const Category& x : c.currentCategories()) out << x.id;
    return out;
  }
};

TEST_F(CategoriesStoreTest, AnswerShapes) {
  struct Case {
    const char* what;
    QByteArray body;
    QList<qint64> shown;
  };
  // A list under "categories" is looked for as well as one under "data", and a value of the wrong
  // type under the first does not stop the second from being used. A JSON text is decoded once
  // more. An answer with no list in it counts as an empty list, not as an error.
  const Case cases[] = {
      {"list", R"([{"id":1,"name":"Cakes"},{"id":2,"name":"Buns"}])", {1, 2}},
      {"under categories", R"({"categories":[{"id":3}]})", {3}},
      {"under data", R"({"data":[{"id":4}]})", {4}},
      {"categories not a list, data is", R"({"categories":"x","data":[{"id":5}]})", {5}},
      {"list inside a JSON text", R"("[{\"id\":6}]")", {6}},
      {"text", "not json at all", {}},
      {"number", "42", {}},
  };
  for (const Case& c : cases) {
    backend.on("GET", "/api/categories", ScriptedResponse{200, c.body});
    // A new store is needed for each row, since the one from the row before has already fetched
    // its answer.
    restart();
    CategoriesNotifier& store = loaded();
    EXPECT_TRUE(store.state().hasData()) << c.what;
    EXPECT_EQ(ids(store), c.shown) << c.what;
  }
}

TEST_F(CategoriesStoreTest, OnlyObjectsAreShownButTheWholeListIsCached) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"({"data":[{"id":1,"name":"Cakes"},1]})"});
  EXPECT_EQ(ids(loaded()), QList<qint64>{1});
  // The cache holds the list as it arrived, so the bare 1 counts here although it is not shown.
  EXPECT_EQ(AppCacheService::getCategoriesList().size(), 2);
}

TEST_F(CategoriesStoreTest, AnEmptyAnswerKeepsTheCache) {
  AppCacheService::saveCategories(list(R"([{"id":9,"name":"Old"}])"));
  backend.on("GET", "/api/categories", ScriptedResponse{200, "[]"});
  // The screen follows the empty answer, but the cache is not overwritten with it, so the older
  // list is still there for a later start without a connection.
  EXPECT_TRUE(ids(loaded()).isEmpty());
  EXPECT_EQ(AppCacheService::getCategoriesList().size(), 1);
}

TEST_F(CategoriesStoreTest, BackEndDownShowsCachedObjectsOrTheError) {
  offline("GET", "/api/categories");
  // With nothing cached there is nothing to fall back on, so the failure itself is shown.
  EXPECT_TRUE(loaded().state().hasError());
  AppCacheService::saveCategories(list(R"([{"id":9,"name":"Old"},"x"])"));
  // The store that failed keeps its error; a new one has to load to find the list just cached. Its
  // "x" entry is left out of what is shown.
  restart();
  EXPECT_EQ(ids(loaded()), QList<qint64>{9});
}

TEST_F(CategoriesStoreTest, ErrorTextsOfTheChanges) {
  struct Case {
    const char* what;
    ScriptedResponse answer;
    QString create;
    QString update;
    QString remove;
  };
  // These are the texts used when the answer gives no message that the change can read.
  const QString created = QStringLiteral("Failed to create category");
  const QString updated = QStringLiteral("Failed to update category");
  const QString deleted = QStringLiteral("Failed to delete category");
  // Creating reads more forms than the other two: it also takes the message from JSON held in a
  // text, and takes a plain text as it stands. Updating and deleting read just an object's "error"
  // and otherwise use their fixed text.
  const Case cases[] = {
      // A dropped connection is a failure of the REST client with no answer.
      {"no answer", ScriptedResponse::dropped(), created, updated, deleted},
      {"object with error", ScriptedResponse::json(400, QJsonObject{{"error", "Name taken"}}), "Name taken",
       "Name taken", "Name taken"},
      {"text holding JSON with error", ScriptedResponse{400, R"("{\"error\":\"Dup\"}")"}, "Dup", updated, deleted},
      {"plain text", ScriptedResponse{400, "Broken", "text/plain"}, "Broken", updated, deleted},
      {"object without error", ScriptedResponse::json(500, QJsonObject{{"message", "x"}}), created, updated, deleted},
      {"no body", ScriptedResponse{500, ""}, created, updated, deleted},
  };
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":1}])"});
  CategoriesNotifier& store = loaded();
  const Category one{.id = 1};
  const Category cakes{.id = 1, .name = QStringLiteral("Cakes"), .advancePayment = 10};
  for (const Case& c : cases) {
    backend.on("POST", "/api/categories", c.answer);
    backend.on("PUT", "/api/categories/1", c.answer);
    backend.on("DELETE", "/api/categories/1", c.answer);
    // Clearing in each row lets the count below stand for one row: 1 fetch for the create, 2 for
    // the update and 1 for the delete make 4.
    backend.clearRequests();
    EXPECT_EQ(test::runTask(store.createCategory(QStringLiteral("Cakes"), 10)), c.create) << c.what;
    EXPECT_EQ(test::runTask(store.updateCategory(one, cakes)), c.update) << c.what;
    EXPECT_EQ(test::runTask(store.deleteCategory(1)), c.remove) << c.what;
    // Each change fetches the list again, failed or not; an update reads it first too.
    EXPECT_EQ(backend.requestsTo("GET", "/api/categories").size(), 4) << c.what;
  }
}

TEST_F(CategoriesStoreTest, ChangesSendTheirBodies) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":1}])"});
  // This answers the POST and the PUT, for which no answer of their own is scripted.
  backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::json(QJsonObject{{"ok", true}}); });
  CategoriesNotifier& store = loaded();
  EXPECT_EQ(test::runTask(store.createCategory(QStringLiteral("Cakes"), 25)), std::nullopt);
  EXPECT_EQ(test::runTask(store.updateCategory(
                Category{.id = 1},
                Category{.id = 1, .name = QStringLiteral("Buns"), .advancePayment = 5, .imageUrl = QStringLiteral("/i.png")})),
            std::nullopt);
  const QJsonObject created = backend.requestsTo("POST", "/api/categories").value(0).json().toObject();
  // An unset image is sent as an explicit null, not left out of the body.
  EXPECT_EQ(created, (QJsonObject{{"name", "Cakes"}, {"advance_payment", 25}, {"image_url", QJsonValue::Null}}));
  const QJsonObject updated = backend.requestsTo("PUT", "/api/categories/1").value(0).json().toObject();
  EXPECT_EQ(updated, (QJsonObject{{"name", "Buns"}, {"advance_payment", 5}, {"image_url", "/i.png"}}));
}

TEST_F(CategoriesStoreTest, ReorderShowsAtOnceEvenWhenTheRequestFails) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":1},{"id":2},{"id":3}])"});
  offline("PUT", "/api/categories/reorder");
  CategoriesNotifier& store = loaded();
  // The new order is applied before the task first waits, so it can be checked while the task is
  // still held. Ids not named follow the named ones: {3, 1} over 1, 2, 3 gives 3, 1, 2.
  auto task = store.reorderCategories({3, 1});
  EXPECT_EQ(ids(store), (QList<qint64>{3, 1, 2}));  // before the request is answered
  test::runTask(std::move(task));
  EXPECT_EQ(ids(store), (QList<qint64>{3, 1, 2}));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/categories/reorder").value(0).json().toObject().value("orderedIds"),
            QJsonValue(QJsonArray{3, 1}));
  // The one fetch is the first load, so neither the reorder nor its failure reads the list again.
  EXPECT_EQ(backend.requestsTo("GET", "/api/categories").size(), 1);
}

// A fetch the back end answers late must not put back an order the user has
// changed since, nor may an older fetch overwrite a newer one.
TEST_F(CategoriesStoreTest, ALateAnswerKeepsTheOrderTheUserSetMeanwhile) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":1},{"id":2},{"id":3}])"});
  backend.on("PUT", "/api/categories/reorder", ScriptedResponse::json(QJsonObject{}));
  CategoriesNotifier& store = loaded();

  // Fetch sent, then the reorder made and sent, then the fetch answered with
  // the old order and a category added elsewhere.
  ScriptedResponse late{200, R"([{"id":1},{"id":2},{"id":3},{"id":4}])"};
  late.delayMs = 300;
  backend.once("GET", "/api/categories", late);
  // The count starts afresh so that the wait below is met by this fetch and not by the first load.
  backend.clearRequests();
  auto fetch = store.fetchCategories();
  ASSERT_TRUE(backend.waitForRequests(1));
  test::runTask(store.reorderCategories({3, 1, 2}));
  test::runTask(std::move(fetch));
  // The user's order wins for the ids it names, and the category that is new in the late answer is
  // still taken in, at the end.
  EXPECT_EQ(ids(store), (QList<qint64>{3, 1, 2, 4}));
  QList<qint64> cachedIds;
  for (const QJsonValue& v : AppCacheService::getCategoriesList()) cachedIds << v.toObject().value("id").toInteger();
  EXPECT_EQ(cachedIds, (QList<qint64>{3, 1, 2, 4})) << "a restart offline shows the same order";

  // A reorder still being sent when a fetch starts: the answer may predate it.
  ScriptedResponse slowPut = ScriptedResponse::json(QJsonObject{});
  slowPut.delayMs = 300;
  backend.once("PUT", "/api/categories/reorder", slowPut);
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":1},{"id":2},{"id":3}])"});
  // The task is kept unfinished while the fetch runs to its end, so the fetch is answered during
  // the 300 ms the PUT is held back.
  auto reorder = store.reorderCategories({2, 3, 1});
  test::runTask(store.fetchCategories());
  EXPECT_EQ(ids(store), (QList<qint64>{2, 3, 1}));
  test::runTask(std::move(reorder));

  // Once the reorder has been taken, a new fetch shows the back end's order.
  backend.on("GET", "/api/categories", ScriptedResponse{200, R"([{"id":2},{"id":1},{"id":3}])"});
  test::runTask(store.fetchCategories());
  EXPECT_EQ(ids(store), (QList<qint64>{2, 1, 3}));

  // Two fetches: the older, answered last, is dropped.
  ScriptedResponse older{200, R"([{"id":9}])"};
  older.delayMs = 300;
  backend.once("GET", "/api/categories", older);
  backend.clearRequests();
  auto first = store.fetchCategories();
  // The older request must have reached the back end before the second is sent; otherwise the
  // second could take the one-time slow answer meant for the first.
  ASSERT_TRUE(backend.waitForRequests(1));
  test::runTask(store.fetchCategories());
  test::runTask(std::move(first));
  EXPECT_EQ(ids(store), (QList<qint64>{2, 1, 3}));
}

TEST_F(CategoriesStoreTest, UploadSendsTheFileAndReportsFailures) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, "[]"});
  CategoriesNotifier& store = loaded();
  backend.on("POST", "/api/upload", ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/a.jpg"}}));
  EXPECT_EQ(test::runTask(store.uploadImage("JPEGDATA", QStringLiteral("a.jpg"))), QStringLiteral("/uploads/a.jpg"));
  const test::RecordedRequest sent = backend.requestsTo("POST", "/api/upload").value(0);
  EXPECT_TRUE(sent.body.contains("name=\"image\"; filename=\"a.jpg\""));
  EXPECT_TRUE(sent.body.contains("JPEGDATA"));

  // The last one is a success by its status but has no "imageUrl", and that counts as a failed
  // upload too.
  const ScriptedResponse failures[] = {ScriptedResponse::dropped(), ScriptedResponse::json(500, QJsonObject{}),
                                       ScriptedResponse::json(QJsonObject{{"url", "x"}})};
  for (const ScriptedResponse& f : failures) {
    backend.on("POST", "/api/upload", f);
    // A new capture for each failure keeps an earlier message from satisfying the check.
    test::LogCapture logs;
    EXPECT_EQ(test::runTask(store.uploadImage("JPEGDATA", QStringLiteral("a.jpg"))), std::nullopt);
    EXPECT_TRUE(logs.contains(QStringLiteral("Upload error: ")));
  }
}

TEST_F(CategoriesStoreTest, DemoUploadSendsNothing) {
  backend.on("GET", "/api/categories", ScriptedResponse{200, "[]"});
  CategoriesNotifier& store = loaded();
  // The flag is set after the store has loaded, so the switch is seen at the time of the upload.
  // The picture then comes back inside the address itself: "abc" in base64 is YWJj.
  PreferencesStore::instance()->setBool(QStringLiteral("is_demo_mode"), true);
  backend.clearRequests();
  EXPECT_EQ(test::runTask(store.uploadImage("abc", QStringLiteral("a.jpg"))),
            QStringLiteral("data:image/jpeg;base64,YWJj"));
  EXPECT_EQ(backend.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor
