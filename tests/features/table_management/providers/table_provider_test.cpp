// The table layout store against a back end on loopback: the device's layout
// shows first, the back end's replaces it when it has one, and an empty back
// end is given the device's.
#include "features/table_management/providers/table_provider.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/state/provider_container.h"
#include "support/backend_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using test::ScriptedResponse;

using test::tokenWith;

class TableStoreTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    makeContainer();
  }

  TableManagementNotifier& store() {
    auto& s = ref->read(tableManagementProvider);
    EXPECT_TRUE(s.state().isLoading);
    EXPECT_TRUE(test::waitUntil([&] { return s.loadFinished(); }));
    return s;
  }
  void answerGet(const QJsonObject& body) { backend.on("GET", "/api/table_management", ScriptedResponse::json(body)); }
  // The back end's one-space, one-table layout, loaded; then the back end stops answering uploads.
  TableManagementNotifier& roofStoreOffline() {
    answerGet({{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}},
               {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-1"}, {"spaceId", "s1"}}}}});
    auto& s = store();
    backend.on("POST", "/api/table_management", ScriptedResponse::dropped());
    return s;
  }
  static QStringList ids(const auto& records) {
    QStringList out;
    for (const auto& r : records) out << r.id;
    return out;
  }
};

TEST_F(TableStoreTest, NothingStoredGivesTheStartingLayoutAndAnEmptyBackEndGetsIt) {
  answerGet({});
  backend.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
  auto& s = store();
  EXPECT_FALSE(s.state().isLoading);
  ASSERT_EQ(s.state().spaces, (QList<SpaceModel>{{"1_DEFAULT", "Main Space", "MAIN", false}}));
  EXPECT_EQ(ids(s.state().tables), (QStringList{"1_table_01", "1_table_02", "1_table_03", "1_table_04"}));
  EXPECT_EQ(s.state().tables[2], (TableModel{"1_table_03", "Table-03", "4", "Rectangle", "1_DEFAULT", ""}));

  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json()["spaces"].toArray().size(), 1);
  EXPECT_EQ(posts[0].json()["tables"].toArray().size(), 4);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kTablesKey));
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kSpacesKey));
}

TEST_F(TableStoreTest, ShopIdComesFromAThreePartToken) {
  struct Case {
    QString key, token, shopId;
  };
  const QList<Case> cases{
      {"shop_token", tokenWith(R"({"shopId":27})"), "27"},
      {"admin_token", tokenWith(R"({"shopId":"s9"})"), "s9"},
      {"shop_token", tokenWith(R"({"shopId":27})", 2), "1"},
      {"shop_token", tokenWith(R"({"shopId":27})", 4), "1"},
      {"token", tokenWith(R"({"shopId":""})"), "1"},
      {"token", tokenWith(R"({"other":1})"), "1"},
      {"token", "a.%%%.c", "1"},
  };
  for (const auto& c : cases) {
    prefs().clear();
    prefs().setString(c.key, c.token);
    EXPECT_EQ(TableManagementNotifier::getShopId(), c.shopId) << c.token.toStdString();
  }
  prefs().clear();
  EXPECT_EQ(TableManagementNotifier::getShopId(), "1");

  prefs().setString("shop_token", tokenWith(R"({"shopId":27})"));
  backend.on("GET", "/api/table_management", ScriptedResponse::json(500, QJsonObject{}));
  EXPECT_EQ(store().state().spaces.value(0).id, "27_DEFAULT");
}

TEST_F(TableStoreTest, StoredDefaultIdsShowUnderTheShopsDefaultSpaceUntilTheNextSave) {
  const QStringList storedTables{TableModel{"t1", "T-1", "2", "Circle", "DEFAULT", ""}.toJson(),
                                 TableModel{"t2", "T-2", "2", "Circle", "other", ""}.toJson()};
  prefs().setStringList(TableManagementNotifier::kSpacesKey, {SpaceModel{"DEFAULT", "Hall", "H", true}.toJson()});
  prefs().setStringList(TableManagementNotifier::kTablesKey, storedTables);
  backend.on("GET", "/api/table_management", ScriptedResponse::dropped());
  test::LogCapture log;
  auto& s = store();
  EXPECT_TRUE(log.contains("Silent fetch tables failed: "));
  EXPECT_EQ(s.state().spaces.value(0).id, "1_DEFAULT");
  EXPECT_EQ(s.state().tables.value(0).spaceId, "1_DEFAULT");
  EXPECT_EQ(s.state().tables.value(1).spaceId, "other");
  EXPECT_EQ(prefs().getStringList(TableManagementNotifier::kTablesKey), storedTables);
}

TEST_F(TableStoreTest, StoredTablesWithoutSpacesGetTheMainSpace) {
  prefs().setStringList(TableManagementNotifier::kTablesKey, {TableModel{"t1", "T-1", "2", "Circle", "x", ""}.toJson()});
  backend.on("GET", "/api/table_management", ScriptedResponse::json(500, QJsonObject{}));
  auto& s = store();
  EXPECT_EQ(s.state().spaces, (QList<SpaceModel>{{"1_DEFAULT", "Main Space", "MAIN", false}}));
  EXPECT_EQ(ids(s.state().tables), QStringList{"t1"});
  EXPECT_EQ(s.state().tables[0].spaceId, "x");
}

TEST_F(TableStoreTest, TheBackEndsLayoutWinsEvenWhenOneListIsEmpty) {
  answerGet({{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}, {"restrictItems", true}}}},
             {"tables", QJsonArray{}}});
  auto& s = store();
  EXPECT_EQ(s.state().spaces, (QList<SpaceModel>{{"s1", "Roof", "", true}}));
  EXPECT_TRUE(s.state().tables.isEmpty());
  EXPECT_EQ(prefs().getStringList(TableManagementNotifier::kSpacesKey)->size(), 1);
  EXPECT_EQ(prefs().getStringList(TableManagementNotifier::kTablesKey), QStringList{});
  EXPECT_TRUE(backend.requestsTo("POST", "/api/table_management").isEmpty());
}

// One badly typed element must not leave half the back end's layout behind.
TEST_F(TableStoreTest, ABadlyTypedBackEndTableKeepsTheDevicesLayout) {
  answerGet({{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}},
             {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"size", 4}}}}});
  test::LogCapture log;
  auto& s = store();
  EXPECT_TRUE(log.contains("Silent fetch tables failed: "));
  EXPECT_EQ(s.state().spaces.value(0).id, "1_DEFAULT");
  EXPECT_EQ(s.state().tables.size(), 4);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kSpacesKey));
}

// One damaged stored table is left out with a log line; the rest of the
// layout shows and the back end is still asked for its own.
TEST_F(TableStoreTest, ADamagedStoredEntryIsSkippedNotTheLayout) {
  const TableModel good{"t2", "T-2", "6", "Square", "s1", ""};
  prefs().setStringList(TableManagementNotifier::kTablesKey, {R"({"id":"t1","size":4})", "not json", good.toJson()});
  answerGet({});
  backend.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
  test::LogCapture log;
  auto& s = store();
  EXPECT_TRUE(log.contains("is unreadable and left out"));
  EXPECT_EQ(s.state().tables, QList<TableModel>{good});
  EXPECT_EQ(backend.requestsTo("GET", "/api/table_management").size(), 1);
}

// A change the back end never took survives a restart and is sent then, laid
// over the layout the back end holds, instead of being replaced by it.
TEST_F(TableStoreTest, AnUnsentLayoutIsSentAfterARestart) {
  auto& s = roofStoreOffline();
  const TableModel added{"t2", "T-2", "6", "Square", "s1", ""};
  EXPECT_FALSE(test::runTask(s.addTable(added)));
  EXPECT_TRUE(prefs().contains(TableManagementNotifier::kUnsyncedKey));

  makeContainer();  // the program starts again
  backend.clearRequests();
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  auto& again = store();
  EXPECT_EQ(again.state().tables.value(1), added);
  EXPECT_EQ(backend.requestsTo("GET", "/api/table_management").size(), 1);
  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json()["tables"].toArray().size(), 2);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kUnsyncedKey));
}

// The layout a failed upload left is sent by the synchroniser's pass when the
// connection returns, once; a pass with nothing unsent sends no layout.
TEST_F(TableStoreTest, AnUnsentLayoutIsSentWhenTheConnectionReturns) {
  auto& s = roofStoreOffline();
  const TableModel added{"t2", "T-2", "6", "Square", "s1", ""};
  EXPECT_FALSE(test::runTask(s.addTable(added)));
  ASSERT_TRUE(prefs().contains(TableManagementNotifier::kUnsyncedKey));

  backend.clearRequests();
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  SyncService& sync = ref->read(syncServiceProvider);
  test::runTask(sync.syncAllOfflineData());
  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json()["tables"].toArray().size(), 2);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kUnsyncedKey));

  test::runTask(sync.syncAllOfflineData());
  EXPECT_EQ(backend.requestsTo("POST", "/api/table_management").size(), 1);
}

// Two changes close together: the first upload is answered late and taken,
// the second refused. The newer layout is still marked unsent and goes out at
// the next start, whatever order the answers came in.
TEST_F(TableStoreTest, AnOlderUploadAnsweredLateDoesNotStandForTheNewerLayout) {
  auto& s = roofStoreOffline();
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 700;
  backend.clearRequests();
  backend.once("POST", "/api/table_management", slow);
  backend.on("POST", "/api/table_management", ScriptedResponse::json(500, QJsonObject{}));
  const TableModel first{"t2", "T-2", "6", "Square", "s1", ""};
  const TableModel second{"t3", "T-3", "2", "Circle", "s1", ""};
  std::optional<bool> firstTaken, secondTaken;
  auto keep = [](QCoro::Task<bool> upload, std::optional<bool>& out) -> QCoro::Task<void> {
    out = co_await std::move(upload);
  };
  auto a = keep(s.addTable(first), firstTaken);
  auto b = keep(s.addTable(second), secondTaken);
  ASSERT_TRUE(test::waitUntil([&] { return firstTaken && secondTaken; }, 30000));
  EXPECT_TRUE(*firstTaken);
  EXPECT_FALSE(*secondTaken);
  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts.last().json()["tables"].toArray().size(), 3);
  EXPECT_TRUE(prefs().contains(TableManagementNotifier::kUnsyncedKey));

  makeContainer();  // the program starts again
  backend.clearRequests();
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  auto& again = store();
  EXPECT_EQ(ids(again.state().tables), (QStringList{"t1", "t2", "t3"}));
  const auto resent = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(resent.size(), 1);
  EXPECT_EQ(resent[0].json()["tables"].toArray().size(), 3);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kUnsyncedKey));
}

// A read of the back end's layout asked before a table was added here and
// answered after it holds the older floor: the added table stays, on the
// screen and on disk, and the synchroniser sends it.
TEST_F(TableStoreTest, AReadAnsweredAfterAChangeDoesNotUndoIt) {
  roofStoreOffline();
  makeContainer();  // the program starts again; its read is answered late
  backend.clearRequests();
  ScriptedResponse late = ScriptedResponse::json(
      QJsonObject{{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}},
                  {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-1"}, {"spaceId", "s1"}}}}});
  late.delayMs = 400;
  backend.on("GET", "/api/table_management", late);
  auto& s = ref->read(tableManagementProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("GET", "/api/table_management").isEmpty(); }));
  const TableModel added{"t2", "T-2", "6", "Square", "s1", ""};
  EXPECT_FALSE(test::runTask(s.addTable(added)));
  ASSERT_TRUE(test::waitUntil([&] { return s.loadFinished(); }));

  EXPECT_EQ(ids(s.state().tables), (QStringList{"t1", "t2"}));
  EXPECT_TRUE(prefs().contains(TableManagementNotifier::kUnsyncedKey));
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  backend.clearRequests();
  test::runTask(ref->read(syncServiceProvider).syncAllOfflineData());
  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json()["tables"].toArray().size(), 2);
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kUnsyncedKey));
}

// The back end takes the layout whole, so a change goes only over a layout
// read just before it: with that read failing nothing is posted and the change
// waits, noted by its id across a restart; sent later, it replaces only its
// own table, and the table another till added meanwhile stays.
TEST_F(TableStoreTest, AChangeIsPostedOnlyOverTheLayoutReadJustBefore) {
  auto& s = roofStoreOffline();
  backend.on("GET", "/api/table_management", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  backend.clearRequests();
  const TableModel renamed{"t1", "T-1 Window", "2", "Rectangle", "s1", ""};
  EXPECT_FALSE(test::runTask(s.updateTable(renamed)));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/table_management").isEmpty());
  EXPECT_EQ(prefs().getStringList(TableManagementNotifier::kChangedKey), QStringList{"table:t1"});

  makeContainer();  // the program starts again; another till added t7 meanwhile
  answerGet({{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}},
             {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-1"}, {"spaceId", "s1"}},
                                   QJsonObject{{"id", "t7"}, {"tableNo", "T-7"}, {"spaceId", "s1"}}}}});
  auto& again = store();
  const auto posts = backend.requestsTo("POST", "/api/table_management");
  ASSERT_EQ(posts.size(), 1);
  const QJsonArray tables = posts[0].json()["tables"].toArray();
  ASSERT_EQ(tables.size(), 2);
  EXPECT_EQ(tables[0].toObject()["tableNo"], "T-1 Window");
  EXPECT_EQ(tables[1].toObject()["id"], "t7");
  EXPECT_EQ(ids(again.state().tables), (QStringList{"t1", "t7"}));
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kUnsyncedKey));
  EXPECT_FALSE(prefs().contains(TableManagementNotifier::kChangedKey));
}

TEST_F(TableStoreTest, ChangesAreKeptOnTheDeviceWhenTheUploadFails) {
  auto& s = roofStoreOffline();

  const TableModel added{"t2", "T-2", "6", "Square", "s1", ""};
  EXPECT_FALSE(test::runTask(s.addTable(added)));
  EXPECT_EQ(s.state().tables.value(1), added);
  EXPECT_EQ(prefs().getStringList(TableManagementNotifier::kTablesKey)->value(1), added.toJson());

  EXPECT_FALSE(test::runTask(s.updateSpace({"nope", "X", "X", false})));
  EXPECT_EQ(s.state().spaces.size(), 1);

  backend.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(s.updateTable(added.copyWith("s2"))));
  EXPECT_EQ(s.state().tables.value(1).spaceId, "s2");
  // Each upload carries every change the back end has not taken, so the one that failed is made good.
  const auto last = backend.requestsTo("POST", "/api/table_management").last().json().toObject();
  EXPECT_EQ(last["tables"].toArray().size(), 2);

  // Any 2xx is the back end taking it.
  backend.on("POST", "/api/table_management", ScriptedResponse::json(201, QJsonObject{}));
  EXPECT_TRUE(test::runTask(s.addSpace({"s3", "Deck", "D", false})));
}

}  // namespace
}  // namespace tallimor
