/*
 * Changes bills through the order store and checks that the goods sold on them, and the
 * ingredients in their recipes, move the right number of times. A test seeds a fake back end and
 * the ingredient table, lets the stores load, cancels, refunds, deletes, restores or sells, and
 * waits for the queued product writes to empty. It then compares the back end's counts with the
 * till's list, the ingredient rows and the number of writes. Switches in the fixture make the back
 * end slow, unavailable or refusing, and restart() followed by a synchroniser pass plays the next
 * start of the till.
 */
#include "features/orders/providers/order_stock_effects.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/counter/providers/cart_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

// The recipe key is left out when no recipe is given. The shortcut and is_active fields have
// nothing to do with stock; they are there so that a test can see whether a stock write keeps the
// rest of the row.
QJsonObject product(qint64 id, const QString& name, qint64 stock, bool automatic = true, const QString& recipe = {}) {
  QJsonObject p{{"id", id}, {"name", name}, {"price", 100}, {"stock_available", stock},
                {"auto_update_stock", automatic}, {"shortcut", "F" + QString::number(id)}, {"is_active", true}};
  if (!recipe.isEmpty()) p.insert("recipe", recipe);
  return p;
}

// Quantities are JSON values rather than integers, so a case can pass 2.7 or the text "3" as a
// stored bill might hold them.
QString itemsJson(const QList<QPair<QString, QJsonValue>>& lines) {
  QJsonArray a;
  for (const auto& l : lines) a.append(QJsonObject{{"name", l.first}, {"quantity", l.second}, {"price", 10}});
  return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// The order store on a fake back end that keeps a product table of its own,
// with the ingredients in the real database.
class StockEffectsTest : public test::SyncTest {
 protected:
  // The two services are reset through static calls because their state does not belong to the
  // fixture object. The fallback reads the switches at each request, so a test can flip one
  // halfway through without registering the fallback again.
  void SetUp() override {
    SyncTest::SetUp();
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    catalogue.clear();
    serverOrders = {};
    productsDown = false;
    productsLateMs = 0;
    ordersRefuse = false;
    ordersDown = false;
    ordersTaken.clear();
    productWrites = 0;
    useClient();
    backend().setFallback([this](const RecordedRequest& r) { return answer(r); });
  }

  // The override is made on the container in ref, so the tests that call restart() set a client
  // again before they run the synchroniser.
  void useClient() {
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, 400);
      return c;
    });
  }

  ScriptedResponse answer(const RecordedRequest& r) {
    static const QRegularExpression productPath(QStringLiteral("^/api/products/(\\d+)$"));
    const auto m = productPath.match(r.path);
    if (r.method == "PUT" && m.hasMatch()) {
      // Only writes fail while productsDown is set; the catalogue can still be read. The return
      // comes before the counter, so a failed attempt does not raise productWrites.
      if (productsDown) return ScriptedResponse::json(503, QJsonObject{{"error", "unavailable"}});
      // The body replaces the stored row as a whole, with the id taken from the path. A field the
      // till left out of its write would therefore be gone from the catalogue.
      QJsonObject stored = r.json().toObject();
      stored.insert("id", m.captured(1).toLongLong());
      catalogue.insert(m.captured(1).toLongLong(), stored);
      ++productWrites;
      return ScriptedResponse::json(stored);
    }
    if (r.method == "GET" && r.path == "/api/products") {
      QJsonArray list;
      for (const QJsonObject& p : std::as_const(catalogue)) list.append(p);
      ScriptedResponse answer = ScriptedResponse::json(list);
      // Only the reading of the catalogue is held back, so bills can load and change while the
      // products are still on their way.
      answer.delayMs = productsLateMs;
      return answer;
    }
    // The refusal is tested before the outage and wins if both switches are set. The two lead to
    // different ends: after a 422 the cancel fails and is not kept for sending, while after a 503
    // it succeeds on the till and waits in the queue.
    if (r.path.startsWith("/api/orders/") && ordersRefuse)
      return ScriptedResponse::json(422, QJsonObject{{"error", "The bill is closed"}});
    if (r.path.startsWith("/api/orders/") && ordersDown)
      return ScriptedResponse::json(503, QJsonObject{{"error", "unavailable"}});
    if (r.path.startsWith("/api/orders/")) {
      // The back end's list follows the changes, as a later fetch would show them.
      const QString id = r.path.section('/', 3, 3);
      ordersTaken << r.method + " " + r.path + " " + r.json().toObject().value("status").toString();
      // Walking from the end keeps the indexes still to be visited valid when removeAt() closes
      // the gap. Ids are compared as text because the wanted one was cut out of the path.
      for (qsizetype i = serverOrders.size() - 1; i >= 0; --i) {
        QJsonObject o = serverOrders[i].toObject();
        if (QString::number(o.value("id").toInteger()) != id) continue;
        if (r.method == "DELETE") {
          serverOrders.removeAt(i);
        } else {
          o.insert("status", r.json().toObject().value("status"));
          // toObject() gave a copy, so the changed bill has to be written back into the array.
          serverOrders[i] = o;
        }
      }
      // The answer registered by seed() holds the list as it was then. Without registering it
      // anew, a later fetch would bring back the old status or a deleted bill.
      backend().on("GET", "/api/orders", ScriptedResponse::json(serverOrders));
      return ScriptedResponse::json(QJsonObject{{"ok", true}});
    }
    return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  }

  // Call this before the stores are first read, or they may load without the seeded rows. The
  // ASSERT inside leaves only this function: a failed insert marks the test as failed, but its
  // body runs on.
  void seed(const QJsonArray& products, const QList<QPair<qint64, double>>& ingredients, const QJsonArray& orders) {
    for (const QJsonValue& p : products) catalogue.insert(p.toObject().value("id").toInteger(), p.toObject());
    QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
    for (const auto& [id, stock] : ingredients) {
      QSqlQuery q(db);
      q.prepare("INSERT INTO ingredients (id, name, unit, cost_per_unit, stock, min_stock) VALUES (?, ?, 'g', 1, ?, 0)");
      q.addBindValue(id);
      q.addBindValue(QStringLiteral("I%1").arg(id));
      q.addBindValue(stock);
      ASSERT_TRUE(q.exec());
    }
    serverOrders = orders;
    backend().on("GET", "/api/orders", ScriptedResponse::json(orders));
  }

  // Every store loaded, as at the counter a while after start.
  OrdersNotifier& loaded() {
    auto& products = ref->read(productsProvider);
    auto& ingredients = ref->read(ingredientsProvider);
    auto& orders = ref->read(ordersProvider);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. For the
    // orders, hasData() is not enough: a list can be there while a fetch is still running, and
    // that fetch could replace what the test changes next.
    EXPECT_TRUE(test::waitUntil([&] {
      return products.state().hasData() && ingredients.state().hasData() && !orders.isFetching() &&
             orders.state().hasData();
    }));
    return orders;
  }

  // Reads the till's own list, not the back end's row, and matches the name with its case. The -1
  // for an unknown product keeps it apart from one that is sold out at 0.
  qint64 shownStock(const QString& name) {
    for (const Product& p : ref->read(productsProvider).currentProducts())
      if (p.name == name) return p.stockAvailable;
    return -1;
  }
  // Queries the table itself, so a count held only in memory does not pass. A failed query or a
  // missing row gives nullopt, which equals no expected number.
  std::optional<double> ingredientStock(qint64 id) {
    QSqlQuery q(test::runTask(DatabaseHelper::instance().database()));
    q.prepare("SELECT stock FROM ingredients WHERE id = ?");
    q.addBindValue(id);
    if (!q.exec() || !q.next()) return std::nullopt;
    return q.value(0).toDouble();
  }
  // Waits for the queue of product writes only, not for ingredient rows or the bill's own change.
  // An empty queue also satisfies it before anything was queued, so the step that moves the stock
  // has to come first.
  bool writesDone() { return test::waitUntil([] { return pending_stock::entries().isEmpty(); }); }

  QHash<qint64, QJsonObject> catalogue;
  QJsonArray serverOrders;
  bool productsDown = false;
  int productsLateMs = 0;
  bool ordersRefuse = false;
  bool ordersDown = false;
  QStringList ordersTaken;  // the changes of bills the back end applied, in order
  int productWrites = 0;
};

// The id is fixed at 501, which the tests repeat in their calls and paths. Passing nullopt leaves
// items_json out altogether, which is a different case from a text that is not a list.
QJsonObject order(const QString& status, const std::optional<QString>& items) {
  QJsonObject o{{"id", 501}, {"order_number", "INV-1"}, {"total", 30}, {"status", status},
                {"created_at", "2025-05-30 08:00:00"}};
  if (items) o.insert("items_json", *items);
  return o;
}

TEST_F(StockEffectsTest, CancelRefundDeleteAndRestoreMoveStockOnce) {
  enum Step { Cancel, Refund, Delete, Restore };
  struct Case {
    const char* what;
    QJsonArray products;
    QList<QPair<qint64, double>> ingredients;
    QJsonObject order;
    QList<Step> steps;
    QHash<QString, qint64> stock;  // the back end's count per product afterwards
    QHash<qint64, double> ingredientsAfter;
    // Product writes the back end accepted over all steps of the case. Lines of the same product
    // share one write, so a cancel with two spellings of one cake counts 1.
    int writes;
  };
  const QString cake = "Chocolate Cake";
  const QString halfOf7 = R"([{"ingredient_id":7,"quantity":0.5}])";
  // A cancel of 1 and 2 cakes gives 10 + 3 = 13. Three cakes at half a unit return 1.5 of
  // ingredient 7, so 20 becomes 21.5. Where two products share it, 2 x 0.5 + 1 x 2 = 3 gives 23.
  // With automatic stock off, neither the product nor its ingredients move. A step that does not
  // change whether the goods are out, such as a refund after a cancel, has to leave the counts
  // alone and write nothing.
  const Case cases[] = {
      {"lines of one name in two cases", {product(1, cake, 10)}, {},
       order("Completed", itemsJson({{"Chocolate Cake", 1}, {"chocolate cake", 2}})), {Cancel}, {{cake, 13}}, {}, 1},
      {"restore takes it again", {product(1, cake, 10)}, {},
       order("Completed", itemsJson({{"Chocolate Cake", 1}, {"chocolate cake", 2}})), {Cancel, Restore},
       {{cake, 10}}, {}, 2},
      {"automatic stock off", {product(1, cake, 10, false, halfOf7)}, {{7, 20}},
       order("Completed", itemsJson({{cake, 3}})), {Cancel}, {{cake, 10}}, {{7, 20}}, 0},
      {"recipe half a unit, three sold", {product(1, cake, 10, true, halfOf7)}, {{7, 20}},
       order("Completed", itemsJson({{cake, 3}})), {Refund}, {{cake, 13}}, {{7, 21.5}}, 1},
      {"an ingredient in two products",
       {product(1, cake, 10, true, halfOf7), product(2, "Bun", 5, true, R"([{"ingredient_id":7,"quantity":2}])")},
       {{7, 20}}, order("Completed", itemsJson({{cake, 2}, {"Bun", 1}})), {Cancel},
       {{cake, 12}, {"Bun", 6}}, {{7, 23}}, 2},
      {"a product no longer sold", {product(2, "Bun", 5)}, {},
       order("Completed", itemsJson({{"Gone Pie", 1}, {"Bun", 1}})), {Cancel}, {{"Bun", 6}}, {}, 1},
      {"2.7 counts as 2, a text quantity by value", {product(1, cake, 10), product(2, "Bun", 5)}, {},
       order("Completed", itemsJson({{cake, 2.7}, {"Bun", "3"}})), {Cancel}, {{cake, 12}, {"Bun", 8}}, {}, 2},
      {"no items_json", {product(1, cake, 10)}, {}, order("Completed", std::nullopt), {Cancel}, {{cake, 10}}, {}, 0},
      {"refund after cancel", {product(1, cake, 10)}, {}, order("Completed", itemsJson({{cake, 1}})),
       {Cancel, Refund}, {{cake, 11}}, {}, 1},
      {"delete after the order left the list", {product(1, cake, 10)}, {},
       order("Completed", itemsJson({{cake, 4}})), {Delete}, {{cake, 14}}, {}, 1},
      {"delete of a cancelled order", {product(1, cake, 10)}, {}, order("Cancelled", itemsJson({{cake, 4}})),
       {Delete}, {{cake, 10}}, {}, 0},
      {"restore of an order never cancelled", {product(1, cake, 10)}, {},
       order("Completed", itemsJson({{cake, 4}})), {Restore}, {{cake, 10}}, {}, 0},
      {"items_json not a list", {product(1, cake, 10)}, {}, order("Completed", "{\"name\":\"Chocolate Cake\"}"),
       {Cancel}, {{cake, 10}}, {}, 0},
      {"a recipe that is not JSON", {product(1, cake, 10, true, "[oops")}, {{7, 20}},
       order("Completed", itemsJson({{cake, 1}})), {Cancel}, {{cake, 11}}, {{7, 20}}, 1},
  };
  for (const Case& c : cases) {
    fresh();
    seed(c.products, c.ingredients, QJsonArray{c.order});
    OrdersNotifier& orders = loaded();
    for (Step step : c.steps) {
      // Counts requests for the bill whether or not they were accepted, and the prefix takes in
      // both the bare path and the one ending in /status. The count is taken before the step, so
      // an earlier step's request cannot satisfy the wait.
      const auto changes = [&] {
        int n = 0;
        for (const auto& r : backend().requests()) n += r.path.startsWith("/api/orders/501") ? 1 : 0;
        return n;
      };
      const int before = changes();
      std::optional<QString> failed;
      if (step == Cancel) failed = test::runTask(orders.cancelOrder(501));
      if (step == Refund) failed = test::runTask(orders.refundOrder(501));
      if (step == Delete) failed = test::runTask(orders.hardDeleteOrder(501));
      if (step == Restore) failed = test::runTask(orders.restoreDeletedOrder(501));
      ASSERT_EQ(failed, std::nullopt) << c.what;
      ASSERT_TRUE(writesDone()) << c.what;
      // The order's own change goes out behind the caller's back; it must land
      // before the next case, or its queued copy would leak into it.
      ASSERT_TRUE(test::waitUntil([&] { return changes() > before; })) << c.what;
    }
    // Each count is checked on both sides, the till's list and the back end's row. A product
    // missing from the catalogue skips the inner checks, but shownStock() then gives -1.
    for (auto it = c.stock.begin(); it != c.stock.end(); ++it) {
      EXPECT_EQ(shownStock(it.key()), it.value()) << c.what << " " << it.key().toStdString();
      for (const QJsonObject& p : std::as_const(catalogue)) {
        if (p.value("name").toString() != it.key()) continue;
        EXPECT_EQ(p.value("stock_available").toInteger(), it.value()) << c.what;
        // Going through QVariant accepts both true and 1 as active. This check and the next one
        // catch a stock write that drops or alters the other fields of the row.
        EXPECT_TRUE(p.value("is_active").toVariant().toBool()) << c.what;
        EXPECT_EQ(p.value("shortcut").toString(), "F" + QString::number(p.value("id").toInteger())) << c.what;
      }
    }
    for (auto it = c.ingredientsAfter.begin(); it != c.ingredientsAfter.end(); ++it)
      EXPECT_EQ(ingredientStock(it.key()), it.value()) << c.what;
    EXPECT_EQ(productWrites, c.writes) << c.what;
  }
}

// The till stops after the back end answered a status change and before its
// stock moved (the catalogue was still loading): the next start moves it,
// once, and a refused change moves nothing.
TEST_F(StockEffectsTest, AStatusChangeAnsweredBeforeAStopMovesItsStockOnceAfterTheStart) {
  enum Step { Cancel, Delete, Restore };
  struct Case {
    const char* what;
    QString status;  // the bill's before the step
    Step step;
    bool refused;
    qint64 stock;       // the back end's count afterwards; 10 before
    double ingredient;  // ingredient 7 afterwards; 20 before
  };
  // Four cakes at half a unit each: a cancel or delete gives 10 + 4 = 14 and 20 + 2 = 22, a
  // restore takes the same amounts and leaves 6 and 18.
  const Case cases[] = {
      {"cancel", "Completed", Cancel, false, 14, 22},
      {"restore", "Cancelled", Restore, false, 6, 18},
      {"delete", "Completed", Delete, false, 14, 22},
      {"refused cancel", "Completed", Cancel, true, 10, 20},
  };
  const QString cake = "Chocolate Cake";
  for (const Case& c : cases) {
    fresh();
    seed({product(1, cake, 10, true, R"([{"ingredient_id":7,"quantity":0.5}])")}, {{7, 20}},
         QJsonArray{order(c.status, itemsJson({{cake, 4}}))});
    // A minute's delay outlasts the step, so the stock cannot move before the restart. For the
    // same reason loaded() is not used below: it would wait for the products.
    productsLateMs = 60000;
    ordersRefuse = c.refused;
    OrdersNotifier& orders = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return orders.state().hasData() && !orders.isFetching(); })) << c.what;
    std::optional<QString> failed;
    if (c.step == Cancel) failed = test::runTask(orders.cancelOrder(501));
    if (c.step == Delete) failed = test::runTask(orders.hardDeleteOrder(501));
    if (c.step == Restore) failed = test::runTask(orders.restoreDeletedOrder(501));
    ASSERT_EQ(failed.has_value(), c.refused) << c.what;
    // Shows that nothing had moved yet; otherwise the counts after the start would not prove that
    // the start moved them.
    ASSERT_EQ(catalogue.value(1).value("stock_available").toInteger(), 10) << c.what;

    // Stopped here; started twice, a synchroniser's pass each time.
    productsLateMs = 0;
    // The second start is there to catch a repeat: a cancel applied again would take the count
    // from 14 to 18.
    for (int start = 1; start <= 2; ++start) {
      restart();
      useClient();
      test::runTask(sync().runStep(QStringLiteral("stock")));
      // The result of the wait is not checked here, since the expectations below tell which of the
      // three values is off.
      test::waitUntil([&] {
        return catalogue.value(1).value("stock_available").toInteger() == c.stock &&
               ingredientStock(7) == c.ingredient && !prefs().contains("pending_stock_effects");
      }, 3000);
      ASSERT_TRUE(writesDone()) << c.what;
      EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), c.stock) << c.what << ", start " << start;
      EXPECT_EQ(ingredientStock(7), c.ingredient) << c.what << ", start " << start;
      EXPECT_FALSE(prefs().contains("pending_stock_effects")) << c.what << ", start " << start;
    }
    // Counted over both starts together, so one write is all that a taken change may cause.
    EXPECT_EQ(productWrites, c.refused ? 0 : 1) << c.what;
  }
}

// Stopped after the products' move was queued and before the ingredient
// counts reached their table: the next start writes those counts and moves
// the products no further.
// The till stops right after a bill is stored, before its effects moved the
// stock: the next start moves it, once, and a sale whose effects ran before
// the stop is not moved again. A refused bill owes nothing.
TEST_F(StockEffectsTest, ASaleStoredBeforeAStopMovesItsStockOnceAfterTheStart) {
  const QString cake = "Chocolate Cake";
  // Both ways have to end alike: 10 - 4 = 6 cakes and 20 - 4 x 0.5 = 18 of the ingredient, moved
  // either by the effects before the stop or by the first start after it.
  for (const bool effectsRan : {false, true}) {
    const char* what = effectsRan ? "effects ran" : "stopped before the effects";
    fresh();
    seed({product(1, cake, 10, true, R"([{"ingredient_id":7,"quantity":0.5}])")}, {{7, 20}}, {});
    loaded();
    auto& status = ref->read(connectionStatusProvider);
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    CartItem line;
    line.id = "p-1";
    line.name = cake;
    line.price = 100;
    line.quantity = 4;
    ref->read(cartProvider).restoreCart({line});
    // Cash of 1 does not cover four cakes at 100 each, so the bill is refused and must leave no
    // owed entry. The cart is not filled again before the second call, so the refusal also has to
    // leave its line in place.
    CheckoutEntries shortCash;
    shortCash.paymentMode = "Cash";
    shortCash.cashText = "1";
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(test::runTask(completeBill(*ref, CheckoutInput{shortCash, {}}))));
    EXPECT_FALSE(prefs().contains(owed_stock::kKey)) << what;
    CheckoutEntries cash;
    cash.paymentMode = "Cash";
    const CompletionResult got = test::runTask(completeBill(*ref, CheckoutInput{cash, {}}));
    ASSERT_TRUE(std::holds_alternative<CompletedBill>(got)) << what;
    if (effectsRan) {
      BillEffectsInput in;
      in.bill = std::get<CompletedBill>(got);
      test::runTask(runBillEffects(*ref, in, BillEffectsPrompts{}));
      // Both the product write and the ingredient row must be through before the restart, so that
      // this case stops after the move and not in the middle of it.
      ASSERT_TRUE(test::waitUntil([&] { return productWrites == 1 && ingredientStock(7) == 18; })) << what;
    } else {
      EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 10) << what;
    }

    for (int start = 1; start <= 2; ++start) {
      restart();
      useClient();
      test::runTask(sync().runStep(QStringLiteral("stock")));
      test::waitUntil([&] {
        return catalogue.value(1).value("stock_available").toInteger() == 6 && ingredientStock(7) == 18 &&
               !prefs().contains(owed_stock::kKey);
      }, 3000);
      ASSERT_TRUE(writesDone()) << what;
      EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 6) << what << ", start " << start;
      EXPECT_EQ(ingredientStock(7), 18) << what << ", start " << start;
      EXPECT_FALSE(prefs().contains(owed_stock::kKey)) << what << ", start " << start;
    }
    EXPECT_EQ(productWrites, 1) << what;
  }
}

TEST_F(StockEffectsTest, AStopBetweenTheProductsAndTheIngredientsMovesTheProductsOnce) {
  seed({product(1, "Chocolate Cake", 10)}, {{7, 20}}, {});
  // Builds the half-done state by hand: the owed move of a cancelled bill with four cakes is
  // noted, then replaced by its settled form, which carries the final count of 22 for ingredient
  // 7.
  const QJsonObject owed = owed_stock::entryFor(
      OrderModel::fromJson(order("Completed", itemsJson({{"Chocolate Cake", 4}}))), +1, "Cancelled", true);
  ASSERT_TRUE(owed_stock::note(owed));
  ASSERT_TRUE(pending_stock::writeAlone(owed_stock::settledWith(owed_stock::refOf(owed), {{7, 22}})));

  restart();
  useClient();
  test::runTask(sync().runStep(QStringLiteral("stock")));
  ASSERT_TRUE(test::waitUntil([&] { return !prefs().contains(owed_stock::kKey); }));
  // The product was seeded without a recipe, so 22 can only come from the recorded count and not
  // from working the bill out again.
  EXPECT_EQ(ingredientStock(7), 22);
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  // Moving the products again would have sent a count of 14.
  EXPECT_EQ(productWrites, 0);
}

TEST_F(StockEffectsTest, AMissingProductAndABadLineAreLoggedAndTheRestStillCounts) {
  // Only the last of the four lines counts: "bun" matches Bun without regard to case, and 5 + 2 =
  // 7. An unknown product, a quantity that is no number and a name that is no text move nothing,
  // and they must not stop the lines after them.
  seed({product(2, "Bun", 5)}, {},
       {order("Completed", R"([{"name":"Gone Pie","quantity":1},{"name":"Bun","quantity":"many"},)"
                           R"({"name":7,"quantity":1},{"name":"bun","quantity":2}])")});
  OrdersNotifier& orders = loaded();
  // The capture starts after loading, so the messages counted below come from the cancel.
  test::LogCapture log;
  test::runTask(orders.cancelOrder(501));
  ASSERT_TRUE(writesDone());
  EXPECT_EQ(shownStock("Bun"), 7);
  EXPECT_TRUE(log.contains("STATUS UPDATE FAILED: "));
  EXPECT_EQ(log.count("Error restoring stock: "), 2);
}

TEST_F(StockEffectsTest, AnOfflineCancelShowsAtOnceIsQueuedAndReachesTheBackEndOnce) {
  seed({product(1, "Chocolate Cake", 10)}, {}, {order("Completed", itemsJson({{"Chocolate Cake", 3}}))});
  OrdersNotifier& orders = loaded();
  productsDown = true;
  test::runTask(orders.cancelOrder(501));
  EXPECT_EQ(shownStock("Chocolate Cake"), 13);
  // The queue holds the resulting count, 10 + 3 = 13, and not the difference of 3. Sending the
  // same entry again therefore sets the same number instead of adding to it.
  EXPECT_EQ(pending_stock::stockByProduct(), (QHash<qint64, qint64>{{1, 13}}));
  // Waits until one attempt has reached the back end and failed, so the restart happens with a
  // write that was tried but not taken.
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("PUT", "/api/products/1").size() == 1; }));

  // A restart before the back end comes back loses nothing either.
  restart();
  ref->overrideWith(apiClientProvider, [](ProviderContainer&) { return std::make_shared<ApiClient>(); });
  EXPECT_EQ(pending_stock::stockByProduct(), (QHash<qint64, qint64>{{1, 13}}));

  productsDown = false;
  // The first pass delivers the write; the second must find nothing left, or productWrites would
  // be 2.
  test::runTask(sync().runStep(QStringLiteral("stock")));
  test::runTask(sync().runStep(QStringLiteral("stock")));
  EXPECT_EQ(productWrites, 1);
  EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 13);
  EXPECT_TRUE(pending_stock::entries().isEmpty());
}

// A cancel that had to wait, then a restore or a new status while the back
// end answers again: the later change must arrive after the cancel, or the
// cancel delivered last leaves the back end holding a cancelled bill whose
// goods were taken again.
TEST_F(StockEffectsTest, AChangeMadeWhileACancelWaitsArrivesAfterIt) {
  struct Case {
    const char* what;
    std::function<std::optional<QString>(OrdersNotifier&)> then;
    QStringList sent;  // the changes of bill 501 the back end takes, in order
    qint64 stock;      // the back end's count after: a plain status change moves no goods
  };
  // The cancel brings the count from 10 to 13. A restore takes the three cakes again and ends at
  // 10; setting the status to Completed leaves 13. The two also use different paths, so the
  // expected requests differ in more than their order.
  const Case cases[] = {
      {"restore", [](OrdersNotifier& o) { return test::runTask(o.restoreDeletedOrder(501)); },
       {"PUT /api/orders/501/status Cancelled", "PUT /api/orders/501 Completed"}, 10},
      {"status", [](OrdersNotifier& o) { return test::runTask(o.updateOrderStatus(501, "Completed")); },
       {"PUT /api/orders/501/status Cancelled", "PUT /api/orders/501/status Completed"}, 13},
  };
  for (const Case& c : cases) {
    fresh();
    seed({product(1, "Chocolate Cake", 10)}, {}, {order("Completed", itemsJson({{"Chocolate Cake", 3}}))});
    OrdersNotifier& orders = loaded();
    ordersDown = true;
    // With the back end unavailable the cancel still reports no failure: the till applies it and
    // keeps it for sending.
    ASSERT_EQ(test::runTask(orders.cancelOrder(501)), std::nullopt) << c.what;
    ASSERT_TRUE(writesDone()) << c.what;
    ASSERT_EQ(catalogue.value(1).value("stock_available").toInteger(), 13) << c.what;

    ordersDown = false;
    // The back end would take a request now, but the cancel is still in the queue. Sent directly,
    // this change would overtake it and ordersTaken would show the two reversed.
    ASSERT_EQ(c.then(orders), std::nullopt) << c.what;
    ASSERT_TRUE(writesDone()) << c.what;
    test::runTask(sync().runStep(QStringLiteral("pending_order_updates")));

    EXPECT_EQ(ordersTaken, c.sent) << c.what;
    EXPECT_EQ(serverOrders.at(0).toObject().value("status").toString(), "Completed") << c.what;
    EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), c.stock) << c.what;
    const auto listed = orders.state().valueOrNull().value_or(QList<OrderModel>{});
    ASSERT_EQ(listed.size(), 1) << c.what;
    EXPECT_EQ(listed[0].status, "Completed") << c.what;
    EXPECT_TRUE(queue("pending_order_updates").isEmpty()) << c.what;
  }
}

// Cancelled while the back end was away; after a restart the back end
// refuses the cancel for good (the bill is closed there). A person sees it
// with the back end's words, and the bill shows Completed again with its
// goods taken again. Sent again once the back end takes it, the cancel shows
// and moves the goods once more, and arrives.
TEST_F(StockEffectsTest, ACancelRefusedAtDeliveryIsListedAndTakenBackUntilSentAgain) {
  seed({product(1, "Chocolate Cake", 10)}, {}, {order("Completed", itemsJson({{"Chocolate Cake", 3}}))});
  ordersDown = true;
  ASSERT_EQ(test::runTask(loaded().cancelOrder(501)), std::nullopt);
  ASSERT_TRUE(writesDone());
  ASSERT_EQ(catalogue.value(1).value("stock_available").toInteger(), 13);

  restart();
  useClient();
  ordersDown = false;
  // Set before the stores load and the synchroniser runs, so the waiting cancel meets the refusal
  // at its next attempt.
  ordersRefuse = true;
  OrdersNotifier& orders = loaded();
  // Gives an empty text unless exactly one bill is listed, so a lost or doubled bill fails the
  // comparisons too.
  const auto statusShown = [&] {
    const auto listed = orders.state().valueOrNull().value_or(QList<OrderModel>{});
    return listed.size() == 1 ? listed[0].status : QString();
  };
  // The back end still holds Completed at this point; the cancel kept over the restart has to show
  // all the same.
  ASSERT_EQ(statusShown(), "Cancelled");
  test::runTask(sync().runStep(QStringLiteral("pending_order_updates")));
  ASSERT_TRUE(writesDone());

  const QList<NotDelivered> listed = not_delivered::all(kBillChangesNotDelivered);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].reason, "The bill is closed");
  EXPECT_TRUE(queue("pending_order_updates").isEmpty());
  EXPECT_EQ(serverOrders.at(0).toObject().value("status").toString(), "Completed");
  EXPECT_EQ(statusShown(), "Completed");
  // Taking the cancel back also takes its goods back: 13 - 3 = 10.
  EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 10);
  EXPECT_EQ(shownStock("Chocolate Cake"), 10);
  test::runTask(orders.fetchOrders());
  EXPECT_EQ(statusShown(), "Completed") << "a refresh shows the back end's status";

  ordersRefuse = false;
  // The key ties the listed entry to its change. The cancel shows and the count returns to 13
  // before the synchroniser's pass, so sending again repeats the till's side at once and leaves
  // only the delivery to wait.
  ASSERT_TRUE(sendBillAgain(*ref, kBillChangesNotDelivered, listed[0].key));
  ASSERT_TRUE(writesDone());
  EXPECT_EQ(statusShown(), "Cancelled");
  EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 13);
  test::runTask(sync().runStep(QStringLiteral("pending_order_updates")));
  EXPECT_EQ(serverOrders.at(0).toObject().value("status").toString(), "Cancelled");
  EXPECT_TRUE(not_delivered::all().isEmpty());
  EXPECT_TRUE(queue("pending_order_updates").isEmpty());
  ASSERT_TRUE(writesDone());
  // Checked again after delivery because the goods had already moved: a second move would give 16.
  EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 13);
}

TEST_F(StockEffectsTest, ACancelBeforeTheCatalogueLoadedWaitsForIt) {
  seed({product(1, "Chocolate Cake", 10)}, {}, {});
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{product(1, "Chocolate Cake", 10)});
  slow.delayMs = 300;
  // This answer takes the place of the fallback's catalogue and arrives after 300 ms, which leaves
  // time to call putBack() while no product is known.
  backend().on("GET", "/api/products", slow);
  OrderModel o = OrderModel::fromJson(order("Completed", itemsJson({{"Chocolate Cake", 2}})));
  OrderStockEffects& effects = ref->read(orderStockEffectsProvider);
  effects.putBack(o);
  // Queue entries hold resulting counts, and none can be worked out before the current stock of 10
  // is known.
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  // Either sign will do, as an entry may be queued and delivered between two looks at the queue.
  ASSERT_TRUE(test::waitUntil([&] { return !pending_stock::entries().isEmpty() || productWrites > 0; }));
  ASSERT_TRUE(writesDone());
  EXPECT_EQ(catalogue.value(1).value("stock_available").toInteger(), 12);
}

}  // namespace
}  // namespace tallimor
