// A till killed at any moment while it sells and restocks, with the back end
// storing counts whose answers never come back in some rounds and taking no
// count at all in others: after a restart and a delivery the back end holds
// the starting count moved by every sale and restock once.
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "features/products/logic/item_editor.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/keyed_creations.h"
#include "support/kill_harness.h"
#include "support/stock_moves.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QSet>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kStockChildVar = "TALLIMOR_STOCK_KILL_CHILD";
constexpr qint64 kStartCount = 1000;

// The till inside a child with its products read; the child ends when they never come.
ProductsNotifier& tillWithProducts(ProviderContainer& ref) {
  test::openTillInChild(ref);
  ref.read(apiClientProvider).setTimeouts(5000, 2000);
  auto& products = ref.read(productsProvider);
  if (!test::waitUntil([&] { return !products.productsForStock().isEmpty(); }, 20000)) _exit(4);
  return products;
}

// The shelf's first product, wherever the list sorts it.
Product cakeOf(const QList<Product>& list) {
  for (const Product& p : list)
    if (p.id == 1) return p;
  return {};
}

// Two sales, then a restock of two, over and over.
qint64 stockMoveOf(int n) { return n % 3 == 2 ? 2 : -1; }

// The child's side: each movement moves both products in one bill, sold or
// restocked until it is killed, printing the number of each movement whose
// call returned.
TEST(StockKillChild, MovesStockUntilKilled) {
  const auto first = test::killChildStart(kStockChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  auto& products = tillWithProducts(ref);
  test::stepUntilKilled(*first, [&](int n) {
    QList<ProductsNotifier::StockChange> bill;
    for (const Product& now : products.productsForStock()) bill.append({now, now.stockAvailable + stockMoveOf(n)});
    test::runTask(products.updateStocks(bill));
    return true;
  });
}

// Two products, each sent in its own PUT of one delivery. A "lossy" round stores each count and drops the answer; an
// "away" round drops every count unstored; the others store and answer late,
// so that a kill often lands between the store and the till's record of it.
class StockShelf {
 public:
  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/products")
      return test::ScriptedResponse::json(
          QJsonArray{QJsonObject{{"id", 1}, {"name", "Cake"}, {"price", 100}, {"stock_available", counts[1]},
                                 {"auto_update_stock", 1}},
                     QJsonObject{{"id", 2}, {"name", "Bun"}, {"price", 20}, {"stock_available", counts[2]},
                                 {"auto_update_stock", 1}}});
    const qint64 id = r.path == "/api/products/1" ? 1 : r.path == "/api/products/2" ? 2 : 0;
    if (r.method != "PUT" || id == 0) return test::ScriptedResponse::json(QJsonObject{});
    if (away) return test::ScriptedResponse::dropped();
    const bool again = keys.seenBefore(r);
    if (!again) counts[id] = r.json().toObject().value("stock_available").toInteger();
    if (lossy) return test::ScriptedResponse::dropped();
    test::ScriptedResponse ok = test::ScriptedResponse::json(r.json());
    ok.delayMs = 20;
    return again ? test::SeenKeys::replayed(ok) : ok;
  }

  QHash<qint64, qint64> counts{{1, kStartCount}, {2, kStartCount}};
  bool lossy = false;
  bool away = false;
  test::SeenKeys keys;  // a count's key seen again changes nothing
};

class StockKillTest : public test::AppTest {};

TEST_F(StockKillTest, KilledTillMovesTheBackEndsCountByEachSaleAndRestockOnce) {
  test::FakeBackend backend;
  StockShelf shelf;
  backend.setFallback([&](const test::RecordedRequest& r) { return shelf.answer(r); });

  test::KillHarness kills("StockKillChild.*", kStockChildVar, dataDir(), backend);
  qint64 confirmedMoves = 0;
  QList<qint64> unconfirmed;  // per round the movement under way when the kill came: kept or not
  constexpr int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    shelf.lossy = round % 4 == 1;
    shelf.away = round % 4 == 3;
    ASSERT_TRUE(kills.run({.first = round * 100000})) << "round " << round;
    const QList<int>& made = kills.reported();
    for (int n : made) confirmedMoves += stockMoveOf(n);
    unconfirmed.append(stockMoveOf(made.last() + 1));
    ASSERT_TRUE(test::preferencesWhole()) << "round " << round;
  }

  // The last start-up: what is queued is delivered until nothing is.
  shelf.lossy = shelf.away = false;
  {
    test::KillRestart till(backend);
    ASSERT_TRUE(till.deliverUntil([](SyncService& sync) { test::runTask(sync.runStep(QStringLiteral("stock"))); },
                                  [] { return pending_stock::entries().isEmpty(); }));
  }
  EXPECT_TRUE(pending_stock::entries().isEmpty());

  // Every returned movement once; of those under way at a kill, each at most
  // once, whichever of the two products' sends the kill came between.
  qint64 sales = 0, restocks = 0;
  for (qint64 m : std::as_const(unconfirmed)) (m < 0 ? sales : restocks) += 1;
  for (const qint64 id : {1, 2})
    EXPECT_TRUE(test::stockCountReachable(shelf.counts[id], kStartCount + confirmedMoves, sales, restocks))
        << "product " << id << ": the back end holds " << shelf.counts[id] << ", the returned movements make "
        << kStartCount + confirmedMoves << "; under way at the kills: " << sales << " sales, " << restocks
        << " restocks";
}

// The child's side of the editor's restock: opens the item, types its count
// plus two and saves, over and over, printing each save that returned.
const char* const kRestockChildVar = "TALLIMOR_RESTOCK_KILL_CHILD";

TEST(RestockKillChild, SavesRestocksUntilKilled) {
  const auto first = test::killChildStart(kRestockChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  auto& products = tillWithProducts(ref);
  // The editor opens on the list shown, which a start from the cache may not show yet.
  if (!test::waitUntil([&] { return cakeOf(products.currentProducts()).id == 1; }, 20000)) _exit(4);
  test::stepUntilKilled(*first, [&](int) {
    const QList<Product> opened = {cakeOf(products.currentProducts())};
    ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), opened);
    s.stock = QString::number(opened.first().stockAvailable + 2);
    // A save whose answer was lost has its restock kept all the same.
    test::runTask(saveItem(&products, s, opened));
    return true;
  });
}

// The editor's restock killed at any moment, answers lost in some rounds and
// nothing taken in others: after a restart and a delivery the back end holds
// each restock once, and a SAVE of the item opened again adds nothing.
TEST_F(StockKillTest, KilledEditorRestocksCountOnceAndASaveAfterTheRestartAddsNothing) {
  test::FakeBackend backend;
  StockShelf shelf;
  backend.setFallback([&](const test::RecordedRequest& r) { return shelf.answer(r); });

  test::KillHarness kills("RestockKillChild.*", kRestockChildVar, dataDir(), backend);
  qint64 confirmed = 0;
  qint64 underWay = 0;
  constexpr int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    shelf.lossy = round % 4 == 1;
    shelf.away = round % 4 == 3;
    ASSERT_TRUE(kills.run({.first = round * 100000})) << "round " << round;
    confirmed += kills.reported().size();
    ++underWay;
    ASSERT_TRUE(test::preferencesWhole()) << "round " << round;
  }

  shelf.lossy = shelf.away = false;
  {
    test::KillRestart till(backend);
    ASSERT_TRUE(till.deliverUntil([](SyncService& sync) { test::runTask(sync.runStep(QStringLiteral("stock"))); },
                                  [] { return pending_stock::entries().isEmpty(); }));
    const qint64 delivered = shelf.counts[1];
    auto& products = till.ref().read(productsProvider);
    test::runTask(products.fetchProducts());
    const QList<Product> opened = {cakeOf(products.currentProducts())};
    ASSERT_EQ(opened.first().stockAvailable, delivered);
    const ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), opened);
    EXPECT_EQ(test::runTask(saveItem(&products, s, opened)).result, ItemSaveOutcome::Result::Saved);
    EXPECT_EQ(shelf.counts[1], delivered) << "an untouched SAVE after the restart moves nothing";
  }
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  EXPECT_TRUE(test::stockCountReachable(shelf.counts[1], kStartCount + 2 * confirmed, 0, underWay))
      << "the back end holds " << shelf.counts[1] << ", the returned restocks make " << kStartCount + 2 * confirmed
      << "; under way at the kills: " << underWay;
}

}  // namespace
}  // namespace tallimor
