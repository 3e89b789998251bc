/*
 * Exercises the modifiers store against a scripted back end and the local database table. Reading
 * the provider starts a load, which either replaces the table with the back end's list or leaves
 * it alone. Local adds and deletes change the table first and then post it whole; while a change
 * is unpushed, a load must not overwrite it. Each test therefore scripts its answers before
 * reading the provider, and checks the shown names, the recorded requests and the unpushed mark.
 * The last test covers ingredients and tags, whose stores share the same loading state.
 */
#include "features/products/providers/modifiers_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "features/products/providers/catalogue_fixture.h"
#include "features/products/providers/catalogue_sync.h"

#include <QSqlQuery>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class ModifiersStoreTest : public test::CatalogueTest {
 protected:
  // Settled means no longer loading, which an error state also satisfies, so callers still check
  // for data or an error.
  template <typename N>
  static bool settled(N& n) {
    return test::waitUntil([&] { return !n.state().isLoading(); });
  }

  // Reading the provider sends the list request, so the answer has to be scripted before this
  // call.
  ModifiersNotifier& loaded() {
    ModifiersNotifier& m = ref->read(modifiersProvider);
    EXPECT_TRUE(settled(m));
    return m;
  }

  // A state without data yields an empty list, so comparing with a non-empty list also fails when
  // the load ended in an error.
  static QStringList names(const RowsState& s) {
    QStringList out;
    if (s.hasData())
      for (const QVariantMap& r : s.value()) out << r.value("name").toString();
    return out;
  }

  // Rows go straight to the database, bypassing the notifier.
  void seed(const QStringList& names) {
    for (const QString& n : names) {
      test::runTask(DatabaseHelper::instance().insertModifier({{"name", n}, {"price", 5}}));
    }
  }
};

TEST_F(ModifiersStoreTest, LoadMirrorsTheBackEndsListExactly) {
  seed({"Old A", "Old B", "Old C"});
  // The price comes once as text and once as a number, and one row has an extra key; both rows
  // must be accepted.
  backend.on("GET", "/api/modifiers_master",
             ScriptedResponse::json(list(R"([{"id":7,"name":"Nuts","price":"20"},{"id":8,"name":"Cream","price":15,"extra":1}])")));
  const RowsState& s = loaded().state();
  // The store lists by name: Cream comes first although the back end sent Nuts first.
  EXPECT_EQ(names(s), (QStringList{QStringLiteral("Cream"), QStringLiteral("Nuts")}));
  EXPECT_EQ(s.value().first().value("is_active").toInt(), 1);  // absent means active
}

TEST_F(ModifiersStoreTest, ARefusedBackEndRowLeavesTheTableAsItWas) {
  seed({"Keep A", "Keep B"});
  // Three of the bodies open with a valid Nuts row, so a mirror that wrote row by row would show
  // Nuts before failing on the second element.
  const QByteArray refused[] = {
      R"([{"id":7,"name":"Nuts","price":20},{"id":8,"price":15}])",  // no name
      R"([{"id":7,"name":"Nuts","price":20},{"id":9,"name":"Jam"}])",  // no price
      R"([{"id":7,"name":"Nuts","price":20},3])",
      R"([{"id":"seven","name":"Nuts","price":20}])",
  };
  for (const QByteArray& body : refused) {
    backend.on("GET", "/api/modifiers_master", ScriptedResponse{200, body});
    restart();
    test::LogCapture logs;
    EXPECT_EQ(names(loaded().state()), (QStringList{QStringLiteral("Keep A"), QStringLiteral("Keep B")}))
        << body.toStdString();
    // Unchanged names alone would also pass if no answer had arrived; the log shows that the
    // mirroring itself failed.
    EXPECT_TRUE(logs.contains(QStringLiteral("Mirroring modifiers failed"))) << body.toStdString();
  }
}

TEST_F(ModifiersStoreTest, WrongAnswersAndNoBackEndLeaveTheTable) {
  seed({"Keep"});
  // The empty array under status 201 would clear the table if it were mirrored, so the status
  // matters as well as the shape.
  const ScriptedResponse answers[] = {ScriptedResponse::dropped(), ScriptedResponse::json(QJsonObject{{"data", 1}}),
                                      ScriptedResponse::json(201, QJsonArray{}), ScriptedResponse::json(500, {})};
  for (const ScriptedResponse& a : answers) {
    backend.on("GET", "/api/modifiers_master", a);
    restart();
    EXPECT_EQ(names(loaded().state()), QStringList{QStringLiteral("Keep")});
  }
}

TEST_F(ModifiersStoreTest, AnOfflineAddSurvivesTheNextLoadAndIsPushed) {
  backend.on("GET", "/api/modifiers_master", ScriptedResponse::json(list(R"([{"id":1,"name":"Nuts","price":20}])")));
  ModifiersNotifier& m = loaded();
  offline("POST", "/api/modifiers_master");
  test::runTask(m.addModifier(QStringLiteral("Cheese"), 4, 30));
  EXPECT_EQ(names(m.state()), (QStringList{QStringLiteral("Cheese"), QStringLiteral("Nuts")}));
  EXPECT_TRUE(catalogue_sync::modifiersUnpushed());

  // A restart with the back end still refusing the push keeps the local add.
  restart();
  // The scripted list still holds Nuts alone, so mirroring it here would lose Cheese.
  EXPECT_EQ(names(loaded().state()), (QStringList{QStringLiteral("Cheese"), QStringLiteral("Nuts")}));

  // Once the push gets through, the table goes out first and the mirror follows.
  backend.clearRequests();
  backend.on("POST", "/api/modifiers_master", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  backend.on("GET", "/api/modifiers_master",
             ScriptedResponse::json(list(R"([{"id":1,"name":"Nuts","price":20},{"id":2,"name":"Cheese","price":30}])")));
  restart();
  EXPECT_EQ(names(loaded().state()), (QStringList{QStringLiteral("Cheese"), QStringLiteral("Nuts")}));
  const auto requests = backend.requests();
  ASSERT_GE(requests.size(), 2);
  EXPECT_EQ(requests[0].method, QStringLiteral("POST"));
  // The push carries the whole table, not just the new row: Cheese and Nuts make two.
  const QJsonArray pushed = requests[0].json().toArray();
  ASSERT_EQ(pushed.size(), 2);
  EXPECT_EQ(pushed[0].toObject().value("name"), QJsonValue("Cheese"));
  EXPECT_EQ(pushed[0].toObject().value("category_id"), QJsonValue(4));
  EXPECT_FALSE(catalogue_sync::modifiersUnpushed());
}

// A mirror of the back end's list asked before Jam was added here (its push
// failing) and answered after it lacks Jam: Jam stays in the table, and the
// next push carries it.
TEST_F(ModifiersStoreTest, AMirrorAnsweredAfterAChangeDoesNotUndoIt) {
  ScriptedResponse late = ScriptedResponse::json(list(R"([{"id":1,"name":"Nuts","price":20}])"));
  late.delayMs = 400;
  backend.on("GET", "/api/modifiers_master", late);
  backend.on("POST", "/api/modifiers_master", ScriptedResponse::dropped());
  ModifiersNotifier& m = ref->read(modifiersProvider);
  // Waiting until the request is recorded guarantees that the list was asked for before Jam is
  // added.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("GET", "/api/modifiers_master").isEmpty(); }));
  test::runTask(m.addModifier("Jam", std::nullopt, 10));
  // The condition is never true, so this waits the full 600 ms, past the answer's 400 ms delay.
  test::waitUntil([] { return false; }, 600);  // the late answer lands
  ASSERT_TRUE(settled(m));

  // Nuts is missing too: the late list is dropped as a whole, not merged.
  EXPECT_EQ(names(m.state()), QStringList{QStringLiteral("Jam")});
  backend.on("POST", "/api/modifiers_master", ScriptedResponse::json(201, QJsonObject{}));
  EXPECT_TRUE(test::runTask(catalogue_sync::pushModifiersMaster(ref->readShared(apiClientProvider))));
  const auto posts = backend.requestsTo("POST", "/api/modifiers_master");
  ASSERT_FALSE(posts.isEmpty());
  EXPECT_EQ(posts.last().json().toArray().at(0).toObject().value("name").toString(), "Jam");
}

// Cream is added while the push of Jam travels: a push with both follows,
// and once it is taken nothing waits.
TEST_F(ModifiersStoreTest, AChangeMadeWhileThePushTravelsIsPushedAfterIt) {
  // With no list from the back end, the table holds just what this test adds, so the pushed sizes
  // can be counted exactly.
  backend.on("GET", "/api/modifiers_master", ScriptedResponse::dropped());
  ModifiersNotifier& m = loaded();
  std::optional<QCoro::Task<void>> second;
  QList<int> pushed;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method != "POST" || r.path != "/api/modifiers_master") return ScriptedResponse::json(404, QJsonObject{});
    pushed << int(r.json().toArray().size());
    // Starting the second add inside the handler places it before the first push is answered; the
    // guard keeps later pushes from adding Cream again.
    if (!second) second.emplace(m.addModifier("Cream", std::nullopt, 15));
    ScriptedResponse ok = ScriptedResponse::json(201, QJsonObject{});
    ok.delayMs = 200;
    return ok;
  });
  test::runTask(m.addModifier("Jam", std::nullopt, 10));
  ASSERT_TRUE(second);
  test::runTask(std::move(*second));
  // The second add may already have pushed both rows; a push is made here only if something still
  // waits.
  if (catalogue_sync::modifiersUnpushed())
    test::runTask(catalogue_sync::pushModifiersMaster(ref->readShared(apiClientProvider)));
  // The handler captures locals by reference, so it is removed before they go out of scope.
  backend.setFallback({});

  ASSERT_FALSE(pushed.isEmpty());
  EXPECT_EQ(pushed.first(), 1);
  EXPECT_EQ(pushed.last(), 2);
  EXPECT_FALSE(catalogue_sync::modifiersUnpushed());
}

TEST_F(ModifiersStoreTest, DeleteIsPushedThenMirrored) {
  backend.on("GET", "/api/modifiers_master",
             ScriptedResponse::json(list(R"([{"id":1,"name":"Nuts","price":20},{"id":2,"name":"Jam","price":5}])")));
  ModifiersNotifier& m = loaded();
  backend.on("POST", "/api/modifiers_master", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  backend.on("GET", "/api/modifiers_master", ScriptedResponse::json(list(R"([{"id":2,"name":"Jam","price":5}])")));
  test::runTask(m.deleteModifier(1));
  // One row in the body means the delete reached the table before the push was built: two rows
  // less Nuts leaves Jam.
  EXPECT_EQ(backend.requestsTo("POST", "/api/modifiers_master").value(0).json().toArray().size(), 1);
  EXPECT_EQ(names(m.state()), QStringList{QStringLiteral("Jam")});
}

TEST_F(ModifiersStoreTest, IngredientUpdateChangesOnlyTheGivenColumns) {
  QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
  QSqlQuery q(db);
  // Inserted before the provider is read, so that the first load finds the row.
  ASSERT_TRUE(q.exec("INSERT INTO ingredients (id, name, unit, cost_per_unit, stock, min_stock) "
                     "VALUES (3, 'Flour', 'kg', 40, 10, 2)"));
  IngredientsNotifier& ing = ref->read(ingredientsProvider);
  ASSERT_TRUE(settled(ing));
  test::runTask(ing.updateIngredient(3, {{"stock", 4.5}}));
  ASSERT_TRUE(ing.state().hasData());
  const QVariantMap row = ing.state().value().first();
  EXPECT_DOUBLE_EQ(row.value("stock").toDouble(), 4.5);
  EXPECT_EQ(row.value("name").toString(), QStringLiteral("Flour"));
  EXPECT_DOUBLE_EQ(row.value("min_stock").toDouble(), 2);

  // An unknown column must end in the error state instead of being ignored.
  test::runTask(ing.updateIngredient(3, {{"no_such_column", 1}}));
  EXPECT_TRUE(ing.state().hasError());

  TagsNotifier& tags = ref->read(tagsProvider);
  ASSERT_TRUE(settled(tags));
  EXPECT_TRUE(tags.state().hasData());
}

}  // namespace
}  // namespace tallimor
