// The lists the till posts whole (raw materials, modifiers, the table
// layout), refused by the back end: a refusal for good waits on the screen
// where the list is edited with the back end's words and is not sent again on
// its own; Send again sends the list as it now stands, Let go stops sending
// and leaves the till's list as it is. A sign-in asked for or a back end away
// keeps the change marked and tries again.
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/screens/inventory_management_screen.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "features/reports/screens/low_stock_report_screen.h"
#include "features/table_management/providers/table_provider.h"
#include "features/table_management/screens/table_management_screen.h"
#include "support/not_delivered_screen_test.h"
#include "support/task_runner.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QJsonArray>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

QStringList rowNames(const QJsonArray& rows, const char* field) {
  QStringList out;
  for (const QJsonValue& v : rows) out << v.toObject().value(QLatin1String(field)).toString();
  return out;
}

struct ListCase {
  const char* name;
  const char* step;      // the synchroniser's step that sends it
  QString route;         // read and posted whole
  QString queue;         // its entries' queue on the "Not delivered" list
  QString mark;          // the preference marking a change the back end lacks
  QJsonValue stored;     // what the back end holds at first
  std::function<void(ProviderContainer&, const QString&)> add;  // a person adds an entry of that name
  std::function<QStringList(ProviderContainer&)> tillHolds;     // the names of the till's list
  std::function<bool(ProviderContainer&)> loaded;               // its store's load is over
  std::function<QStringList(const QJsonValue&)> namesSent;      // the names of a posted list
  std::function<QWidget*(ProviderContainer&, Navigator&)> screen;
};

const QList<ListCase>& listCases() {
  static const QList<ListCase> list = {
      {"raw materials", "raw_materials", "/api/raw_materials", "raw_materials", "raw_materials_unsent",
       QJsonArray{QJsonObject{{"id", 1}, {"name", "Butter"}, {"quantity_required", 2}, {"unit", "kg"}, {"status", "Need"}}},
       [](ProviderContainer& ref, const QString& name) {
         RawMaterial m;
         m.name = name;
         runTask(ref.read(rawMaterialsProvider).addRawMaterial(m));
       },
       [](ProviderContainer& ref) {
         QStringList out;
         for (const RawMaterial& m : ref.read(rawMaterialsProvider).state().value()) out << m.name;
         return out;
       },
       [](ProviderContainer& ref) { return ref.read(rawMaterialsProvider).state().hasData(); },
       [](const QJsonValue& body) { return rowNames(body.toArray(), "name"); },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new LowStockReportScreen(ref, nav); }},
      {"modifiers", "modifiers", "/api/modifiers_master", "modifiers", "modifiers_unpushed_changes",
       QJsonArray{QJsonObject{{"id", 1}, {"name", "Extra cheese"}, {"price", 30}, {"is_active", 1}}},
       [](ProviderContainer& ref, const QString& name) {
         runTask(ref.read(modifiersProvider).addModifier(name, std::nullopt, 20));
       },
       [](ProviderContainer& ref) {
         QStringList out;
         for (const QVariantMap& row : ref.read(modifiersProvider).state().value()) out << row.value("name").toString();
         return out;
       },
       [](ProviderContainer& ref) { return ref.read(modifiersProvider).state().hasData(); },
       [](const QJsonValue& body) { return rowNames(body.toArray(), "name"); },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new InventoryManagementScreen(ref, nav, 2); }},
      {"table layout", "table layout", "/api/table_management", "table_layout", "table_management_unsynced",
       QJsonObject{{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Ground"}, {"uniqueId", "GRO"}}}},
                   {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-01"}, {"size", "4"},
                                                     {"shape", "Rectangle"}, {"spaceId", "s1"}, {"label", ""}}}}},
       [](ProviderContainer& ref, const QString& name) {
         runTask(ref.read(tableManagementProvider).addTable(TableModel{name, name, "4", "Rectangle", "s1", ""}));
       },
       [](ProviderContainer& ref) {
         QStringList out;
         for (const TableModel& t : ref.read(tableManagementProvider).state().tables) out << t.tableNo;
         return out;
       },
       [](ProviderContainer& ref) { return ref.read(tableManagementProvider).loadFinished(); },
       [](const QJsonValue& body) { return rowNames(body.toObject().value("tables").toArray(), "tableNo"); },
       [](ProviderContainer& ref, Navigator& nav) -> QWidget* { return new TableManagementScreen(ref, nav); }},
  };
  return list;
}

class WholeListRefusalsTest : public test::NotDeliveredScreenTest {
 protected:
  // The back end keeps the list it last took; a post meets `answer`.
  void serve(const ListCase& c) {
    held = c.stored;
    answer = 201;
    backend.setFallback([this, route = c.route](const RecordedRequest& r) {
      if (r.path != route) return ScriptedResponse::json(r.method == "GET" ? 200 : 404, QJsonArray{});
      if (r.method == "GET") return ScriptedResponse::json(held);
      if (answer >= 300) return ScriptedResponse::json(answer, QJsonObject{{"error", "Unit crate is not known here"}});
      held = r.json();
      return ScriptedResponse::json(answer, QJsonObject{});
    });
  }
  // A new container and the screen where the list is edited, as after a restart.
  void open(const ListCase& c) {
    openScreen(c.screen);
    ASSERT_TRUE(test::waitUntil([&] { return c.loaded(*ref); }));
  }
  int posts(const ListCase& c) const { return backend.requestsTo("POST", c.route).size(); }
  bool marked(const ListCase& c) const { return PreferencesStore::instance()->contains(c.mark); }
  void step(const ListCase& c) { runTask(ref->read(syncServiceProvider).runStep(QString::fromLatin1(c.step))); }

  QJsonValue held;
  int answer = 201;
};

TEST_F(WholeListRefusalsTest, ARefusalForGoodWaitsOnItsScreenUntilSentAgainOrLetGoAndOtherAnswersAreTriedAgain) {
  for (const ListCase& c : listCases()) {
    SCOPED_TRACE(c.name);
    serve(c);
    open(c);
    if (HasFatalFailure()) return;
    backend.clearRequests();

    // Refused for good: listed with the back end's words, on the screen at once.
    answer = 422;
    c.add(*ref, "Ghee");
    ASSERT_EQ(posts(c), 1);
    const QList<NotDelivered> listed = not_delivered::all(c.queue);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().status, 422);
    EXPECT_TRUE(listed.first().reason.contains("Unit crate is not known here")) << listed.first().reason.toStdString();
    NotDeliveredPanel* panel = shownPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->list()->model()->index(0, 0).data().toString().contains("Unit crate is not known here"));

    // Nothing sends it again on its own: neither the synchroniser nor a restart's load.
    step(c);
    step(c);
    open(c);
    EXPECT_EQ(posts(c), 1);
    EXPECT_TRUE(c.tillHolds(*ref).contains("Ghee"));
    panel = shownPanel();
    ASSERT_TRUE(panel);

    // Send again: the list as it now stands goes, once.
    answer = 201;
    QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return posts(c) == 2 && !marked(c); }));
    EXPECT_TRUE(c.namesSent(backend.requestsTo("POST", c.route).last().json()).contains("Ghee"));
    EXPECT_TRUE(not_delivered::all(c.queue).isEmpty());
    EXPECT_FALSE(shownPanel());
    step(c);
    EXPECT_EQ(posts(c), 2);

    // Let go: nothing more is sent, and the till keeps its list.
    answer = 422;
    c.add(*ref, "Jaggery");
    ASSERT_EQ(posts(c), 3);
    panel = shownPanel();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
    EXPECT_TRUE(not_delivered::all(c.queue).isEmpty());
    EXPECT_FALSE(marked(c));
    step(c);
    EXPECT_EQ(posts(c), 3);
    EXPECT_TRUE(c.tillHolds(*ref).contains("Jaggery"));

    // A sign-in asked for, or a back end away: marked, listed nowhere, tried again.
    for (const int status : {401, 503}) {
      SCOPED_TRACE(status);
      answer = status;
      const int before = posts(c);
      const QString name = QStringLiteral("Salt %1").arg(status);
      c.add(*ref, name);
      ASSERT_EQ(posts(c), before + 1);
      EXPECT_TRUE(not_delivered::all().isEmpty());
      EXPECT_TRUE(marked(c));
      answer = 201;
      step(c);
      EXPECT_EQ(posts(c), before + 2);
      EXPECT_TRUE(c.namesSent(held).contains(name));
      EXPECT_FALSE(marked(c));
    }
    fresh();
  }
}

}  // namespace
}  // namespace tallimor
