/*
 * Runs the raw materials notifier against a scripted back end and the real local table. Loading
 * asks the back end for the shop's list, which either replaces the stored rows or, when it cannot
 * be taken, leaves them standing. A change goes into the table and the state, and is then posted
 * as the shop's whole list with that change laid over it. Rows, presets and answers must be set up
 * before the notifier loads; a test that needs a second load calls restart() and then loaded().
 * Names are compared both in the state and in the table, as the two are filled separately.
 */
#include "core/database/database_helper.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/settings_fixture.h"
#include "features/reports/providers/raw_materials_provider.h"

#include <QJsonArray>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class RawMaterialsTest : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Each change goes over the shop's list read just before; it holds none.
    backend.on("GET", "/api/raw_materials", ScriptedResponse::json(QJsonArray{}));
    // Accepts posts, so tests can look at the bodies that were sent; the GET answer above is
    // replaced by tests that need a filled list.
    backend.on("POST", "/api/raw_materials", ScriptedResponse::json(QJsonObject{}));
  }
  // Writes straight to the table, past the notifier, so the row is there before the first load and
  // nothing is posted for it.
  static qint64 insert(const QString& name) {
    RawMaterial m;
    m.name = name;
    return test::runTask(DatabaseHelper::instance().insertRawMaterial(m.toMap()));
  }
  // Reads the table itself, which shows whether a change was stored and not merely held in the
  // state.
  static QStringList storedNames() {
    QStringList names;
    for (const QVariantMap& row : test::runTask(DatabaseHelper::instance().getRawMaterials()))
      names << row.value("name").toString();
    return names;
  }
  // Reads the provider and waits until its state has left loading, so tests don't look at a
  // half-finished load.
  RawMaterialsNotifier& loaded() {
    RawMaterialsNotifier& n = ref->read(rawMaterialsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !n.state().isLoading(); }));
    return n;
  }
  static QStringList names(const RawMaterialsNotifier& n) {
    QStringList out;
    for (const RawMaterial& m : n.state().value()) out << m.name;
    return out;
  }
  // Counts the posts received up to now; one still on its way is missed, so tests wait where that
  // matters.
  int posts() const { return backend.requestsTo("POST", "/api/raw_materials").size(); }
};

TEST_F(RawMaterialsTest, ABackEndListTakesThePlaceOfTheLocalRows) {
  insert("Old flour");
  insert("Old sugar");
  // The rows differ in form: a whole id may come as 7 or 9.0, a quantity as the text "2.5", and a
  // null supplier reads as empty. Butter names no unit or status and so gets "kg" and "Need".
  backend.on("GET", "/api/raw_materials",
             ScriptedResponse::json(QJsonArray{
                 QJsonObject{{"id", 7}, {"name", "Butter"}, {"quantity_required", "2.5"}, {"supplier", QJsonValue()}},
                 QJsonObject{{"id", 9.0}, {"name", "Cream"}, {"unit", "litre"}, {"status", "Emergency"}}}));
  RawMaterialsNotifier& n = loaded();
  ASSERT_TRUE(n.state().hasData());
  EXPECT_EQ(names(n), (QStringList{"Butter", "Cream"}));
  EXPECT_EQ(storedNames(), (QStringList{"Butter", "Cream"}));
  const RawMaterial butter = n.state().value().first();
  EXPECT_EQ(butter.id, 7);
  EXPECT_DOUBLE_EQ(butter.quantityRequired, 2.5);
  EXPECT_EQ(butter.supplier, "");
  EXPECT_EQ(butter.unit, "kg");
  EXPECT_EQ(butter.status, "Need");
  // Without the wholesale preset the request carries no b2b item at all; with it the value is "1".
  EXPECT_FALSE(backend.requestsTo("GET", "/api/raw_materials").first().query.hasQueryItem("b2b"));
}

TEST_F(RawMaterialsTest, AnswersThatCannotBeTakenKeepTheLocalRows) {
  // In order: an empty list, an id given as text, a fractional id, a name that is a number, an
  // element that is no object, and an object in place of the list. One bad row refuses the whole
  // answer, so the good Butter beside it is not stored either.
  const QJsonValue answers[] = {
      QJsonArray{},
      QJsonArray{QJsonObject{{"id", 1}, {"name", "Butter"}}, QJsonObject{{"id", "2"}, {"name", "Cream"}}},
      QJsonArray{QJsonObject{{"id", 1.5}, {"name", "Butter"}}},
      QJsonArray{QJsonObject{{"id", 1}, {"name", 42}}},
      QJsonArray{QJsonObject{{"id", 1}, {"name", "Butter"}}, QJsonValue(3)},
      QJsonObject{{"id", 1}, {"name", "Butter"}},
  };
  insert("Old flour");
  for (const QJsonValue& answer : answers) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{answer}).toJson(QJsonDocument::Compact).toStdString());
    // Set before restart(), because the load that follows is the one to receive this answer.
    backend.once("GET", "/api/raw_materials", ScriptedResponse::json(answer));
    restart();
    EXPECT_EQ(names(loaded()), QStringList{"Old flour"});
  }
  // Back end out of reach: the same.
  offline("GET", "/api/raw_materials");
  restart();
  EXPECT_EQ(names(loaded()), QStringList{"Old flour"});
}

TEST_F(RawMaterialsTest, WholesaleStartsWithTheSixItemsStoredAndPosted) {
  // Has to come before the load: the preset decides whether the request asks for b2b and whether
  // an empty answer is filled with the six items.
  ref->read(layoutSettingsProvider).setPreset("B2B");
  backend.on("GET", "/api/raw_materials", ScriptedResponse::json(QJsonArray{}));
  RawMaterialsNotifier& n = loaded();
  const QStringList six = {"Rice", "Oil", "Wheat Flour (Atta)", "Sugar", "Dal / Pulses", "Salt"};
  EXPECT_EQ(names(n), six);
  EXPECT_EQ(storedNames(), six);
  // The state holds the row with the id the table gave it, so later updates and deletes can find
  // it.
  EXPECT_GT(n.state().value().first().id, 0);
  EXPECT_EQ(backend.requestsTo("GET", "/api/raw_materials").first().query.queryItemValue("b2b"), "1");
  // Waits because the post may come after the state has left loading. The six items travel in one
  // post, not in six.
  ASSERT_TRUE(backend.waitForRequests(2));
  ASSERT_EQ(posts(), 1);
  const QJsonArray posted = backend.requestsTo("POST", "/api/raw_materials").first().json().toArray();
  ASSERT_EQ(posted.size(), 6);
  EXPECT_EQ(posted.at(1).toObject().value("unit").toString(), "litre");
}

TEST_F(RawMaterialsTest, SeedingSkipsNamesAlreadyListedAndAddsTheRestOnce) {
  // Matches "Rice" once case and outer blanks are set aside, so Rice is skipped, the row keeps its
  // own spelling and the other five follow it.
  insert("rice ");
  RawMaterialsNotifier& n = loaded();
  test::runTask(n.seedPrebuiltB2BItems());
  const QStringList expected = {"rice ", "Oil", "Wheat Flour (Atta)", "Sugar", "Dal / Pulses", "Salt"};
  EXPECT_EQ(names(n), expected);
  // Two seeds at once, as two quick presses of the wholesale preset.
  auto first = n.seedPrebuiltB2BItems();
  auto second = n.seedPrebuiltB2BItems();
  // Both seeds are started before either is awaited, so their steps can interleave; the table must
  // still hold each name once.
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  EXPECT_EQ(storedNames(), expected);
  EXPECT_GE(posts(), 1);
}

TEST_F(RawMaterialsTest, ChangesReachTheTableTheStateAndTheBackEnd) {
  RawMaterialsNotifier& n = loaded();
  RawMaterial m;
  m.name = "Yeast";
  m.notes = "dry";
  test::runTask(n.addRawMaterial(m));
  ASSERT_EQ(n.state().value().size(), 1);
  // Copied out of the state with its new id, because the update and the delete below address the
  // row by that id.
  const RawMaterial added = n.state().value().first();
  EXPECT_GT(added.id, 0);
  // Fields not named in copyWith keep their values, which is why the notes still read "dry"
  // afterwards.
  test::runTask(n.updateRawMaterial(added.copyWith({.quantityRequired = 3, .status = QString("Done")})));
  const QVariantMap row = test::runTask(DatabaseHelper::instance().getRawMaterials()).first();
  EXPECT_EQ(row.value("status").toString(), "Done");
  EXPECT_EQ(row.value("notes").toString(), "dry");
  EXPECT_EQ(n.state().value().first().quantityRequired, 3);
  test::runTask(n.deleteRawMaterial(added.id));
  EXPECT_TRUE(n.state().value().isEmpty());
  EXPECT_TRUE(storedNames().isEmpty());
  // Add, update and delete post once each, making three. The scripted list stays empty, so the
  // delete's post is an empty list.
  ASSERT_TRUE(test::waitUntil([&] { return posts() == 3; }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/raw_materials").last().json().toArray().size(), 0);
}

// The till read Butter and Cream; another till changed the shop's list before
// this till's change went. Only this till's change is laid over the list read
// at the send: another till's rows and fields stand, and a row it deleted is
// not made again by a change of it here.
TEST_F(RawMaterialsTest, AChangeGoesOverTheShopsListAsAnotherTillLeftIt) {
  const auto row = [](int id, const char* name, double quantity) {
    return QJsonObject{{"id", id}, {"name", name}, {"quantity_required", quantity}};
  };
  struct Case {
    const char* name;
    QJsonArray otherTill;
    std::function<QCoro::Task<void>(RawMaterialsNotifier&)> change;
    QStringList sent;
  };
  // In the second case the till still shows Butter at 2, yet posts Butter/9, since deleting Cream
  // touches no other row. In the first, Yeast has no quantity set and goes out as 0, after the
  // rows already there.
  const Case cases[] = {
      {"added here while another till added Pepper", {row(1, "Butter", 2), row(2, "Cream", 3), row(3, "Pepper", 1)},
       [](RawMaterialsNotifier& n) {
         RawMaterial yeast;
         yeast.name = "Yeast";
         return n.addRawMaterial(yeast);
       },
       {"Butter/2", "Cream/3", "Pepper/1", "Yeast/0"}},
      {"Cream deleted here while another till raised Butter", {row(1, "Butter", 9), row(2, "Cream", 3)},
       [](RawMaterialsNotifier& n) { return n.deleteRawMaterial(2); }, {"Butter/9"}},
      {"Butter raised here after another till deleted it", {row(2, "Cream", 3)},
       [](RawMaterialsNotifier& n) {
         return n.updateRawMaterial(n.state().value().first().copyWith({.quantityRequired = 4}));
       },
       {"Cream/3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/raw_materials", ScriptedResponse::json(QJsonArray{row(1, "Butter", 2), row(2, "Cream", 3)}));
    restart();
    RawMaterialsNotifier& n = loaded();
    ASSERT_EQ(names(n), (QStringList{"Butter", "Cream"}));
    // Swapped between the load and the change, so the till's own state is out of date when it
    // sends.
    backend.on("GET", "/api/raw_materials", ScriptedResponse::json(c.otherTill));
    // Drops the requests made by the load, so the count below covers this change alone.
    backend.clearRequests();
    test::runTask(c.change(n));
    ASSERT_EQ(posts(), 1);
    QStringList sent;
    for (const QJsonValue& v : backend.requestsTo("POST", "/api/raw_materials").first().json().toArray())
      sent << v["name"].toString() + "/" + QString::number(v["quantity_required"].toDouble());
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(RawMaterialsTest, AReplacementTheTableRefusesKeepsEveryRow) {
  insert("Old flour");
  // The second row has a null name, which the table refuses. Butter before it is valid, so the
  // replacement must undo both the clearing of the old rows and the insert already made.
  const QList<QVariantMap> rows = {{{"id", 3}, {"name", "Butter"}}, {{"id", 4}, {"name", QVariant()}}};
  EXPECT_THROW(test::runTask(DatabaseHelper::instance().replaceRawMaterials(rows)), DatabaseError);
  EXPECT_EQ(storedNames(), QStringList{"Old flour"});
}

}  // namespace
}  // namespace tallimor
