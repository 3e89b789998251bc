/*
 * Checks that stock movements made at one till reach the back end once each, through offline
 * spells, lost answers, refusals, restarts and counts changed elsewhere. A test puts products on
 * the fixture's shelf, loads the till, then sells, restocks or saves through the products
 * provider, and each request is answered from that same shelf. Flags on the fixture decide whether
 * a count is stored, answered, dropped or refused. What could not be delivered waits in
 * pending_stock until flush() runs the stock step, and refused or doubtful changes are looked up
 * in not_delivered. Most expectations compare the shelf's final count with the starting count plus
 * the movements.
 */
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/products/logic/item_editor.h"
#include "features/products/providers/catalogue_fixture.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"
#include "support/keyed_creations.h"

#include <QJsonDocument>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// A back end that keeps its products and stores every whole-product PUT, so
// the counts it ends with can be read; it can be taken away and brought back.
class StockMovementsTest : public test::CatalogueTest {
 protected:
  // The fallback reads the flags afresh for each request, so a test changes the back end's
  // behaviour just by setting a flag between two calls.
  void SetUp() override {
    CatalogueTest::SetUp();
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    Clock::setInstance(clock);
    backend.setFallback([this](const test::RecordedRequest& r) {
      // Being offline drops the product list as well as the counts, so the till then has only what
      // it kept itself.
      if (!online) return ScriptedResponse::dropped();
      if (r.method == QLatin1String("GET") && r.path == QLatin1String("/api/products")) {
        QJsonArray list;
        for (const QJsonObject& p : std::as_const(shelf)) list.append(p);
        ScriptedResponse answer = ScriptedResponse::json(list);
        // The delay is used up by one list answer; later lists come at once unless a test sets it
        // again.
        answer.delayMs = std::exchange(nextListDelayMs, 0);
        return answer;
      }
      if (r.method == QLatin1String("PUT") && r.path.startsWith(QLatin1String("/api/products/"))) {
        // Splitting "/api/products/5" at the slashes gives an empty field 0, then "api",
        // "products" and "5", so field 3 is the id.
        const qint64 id = r.path.section(QLatin1Char('/'), 3, 3).toLongLong();
        // Refusals and dropped PUTs return before the key is looked at, so keysSeen never learns
        // the key of a count that was not stored.
        if (refuseFor == id) return ScriptedResponse::json(422, QJsonObject{{"error", "Stock is locked"}});
        if (dropPuts) return ScriptedResponse::dropped();
        // A repeated key stores nothing and is answered with the product as it stands now, which
        // may differ from the count that send carried. With keyless set, the keys are not even
        // looked at, and a repeat is stored like any other PUT.
        if (!keyless && keysSeen.seenBefore(r)) return test::SeenKeys::replayed(ScriptedResponse::json(shelf.value(id)));
        QJsonObject body = r.json().toObject();
        // The stored body replaces the whole product and is later served in the list, so it needs
        // its id whatever the PUT carried.
        body.insert(QStringLiteral("id"), id);
        shelf.insert(id, body);
        // This comes after the insert, unlike dropPuts: the shelf has moved and the key is known,
        // but the till cannot tell.
        if (loseAnswers) return ScriptedResponse::dropped();
        return ScriptedResponse::json(body);
      }
      return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    });
  }
  void TearDown() override {
    Clock::setInstance(nullptr);
    CatalogueTest::TearDown();
  }

  // Writes straight to the shelf, so the till knows of the product only after its next load.
  // Without an expiry text the tracking fields are left out altogether, which makes the product
  // untracked.
  void stock(qint64 id, const QString& name, qint64 count, const QString& expiry = {}) {
    QJsonObject p{{"id", id}, {"name", name}, {"price", 100}, {"stock_available", count}, {"auto_update_stock", 1}};
    if (!expiry.isEmpty()) {
      p.insert("track_expiry", 1);
      p.insert("expiry_date", expiry);
    }
    shelf.insert(id, p);
  }
  // Another till's whole-product PUT.
  void otherTillCounts(qint64 id, qint64 count) { shelf[id].insert("stock_available", count); }

  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; after a
  // timeout the test carries on with whatever the provider holds.
  ProductsNotifier& loaded() {
    ProductsNotifier& p = ref->read(productsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !p.state().isLoading(); }));
    return p;
  }
  // An unknown id gives a default Product, so a wrong id shows up as a failed count rather than as
  // a crash.
  Product shown(qint64 id) {
    for (const Product& p : ref->read(productsProvider).productsForStock())
      if (p.id == id) return p;
    return {};
  }
  // A sale (or, negative, a return) of `quantity` as the counter makes it.
  void sell(const QString& name, qint64 quantity) {
    ProductsNotifier& p = ref->read(productsProvider);
    // The plan is made from the till's own list, which may be behind the shelf; several tests
    // depend on that gap.
    const StockPlan plan = planStock({{name.toLower(), quantity}}, p.productsForStock(), {});
    ASSERT_EQ(plan.products.size(), 1) << name.toStdString();
    test::runTask(p.updateStocks(plan.products));
  }
  // Passes the product as shown together with the new total, so the movement is the difference
  // between them: 7 shown and 5 more gives 12.
  void restock(qint64 id, qint64 quantity) {
    const Product now = shown(id);
    test::runTask(ref->read(productsProvider).updateStock(now, now.stockAvailable + quantity));
  }
  // Runs the stock step by hand, so a test chooses the moment when queued movements are delivered.
  void flush() { test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("stock"))); }
  qint64 backEndCount(qint64 id) const { return shelf.value(id).value("stock_available").toInteger(); }
  // Quantities come in the order the batches are stored, so the expectations check which batch
  // moved and not only the sum.
  QList<qint64> backEndBatches(qint64 id) const {
    QList<qint64> out;
    const auto config = ExpiryConfig::fromJsonText(shelf.value(id).value("expiry_date").toString());
    if (config)
      for (const QJsonValue& b : config->batches) out << b.toObject().value("quantity").toInteger();
    return out;
  }
  // Against the fixture's clock, 1 March 10:00, both batches are within their two days of shelf
  // life, so a sale may draw on either.
  static QString twoBatches(qint64 first, qint64 second) {
    return QStringLiteral(R"({"shelfLife":2,"shelfLifeUnit":"Days","warning":1,"warningUnit":"Days",)"
                          R"("allowSaleAfterExpiry":false,"batches":[{"batchId":"1","quantity":%1,)"
                          R"("addedAt":"2026-02-28T09:00:00.000"},{"batchId":"2","quantity":%2,)"
                          R"("addedAt":"2026-03-01T09:00:00.000"}]})")
        .arg(first)
        .arg(second);
  }
  // The editor's save of `id` after `change` was made to the editor opened on it.
  ItemSaveOutcome editAndSave(const ItemEditorState& opened, const QList<Product>& given,
                              const std::function<void(ItemEditorState&)>& change) {
    // Changes a copy, so the opened state stays as it was. `given` has to be the list the editor
    // was opened on: a typed count means its difference from that list, not from the count at the
    // time of saving.
    ItemEditorState s = opened;
    change(s);
    return test::runTask(saveItem(&ref->read(productsProvider), s, given));
  }

  // A QHash has no fixed order, so the list may arrive in any order; tests take the first product
  // only where a single one is stocked.
  QHash<qint64, QJsonObject> shelf;
  bool online = true;
  bool loseAnswers = false;  // counts are stored, their answers never arrive
  bool dropPuts = false;     // counts are neither stored nor answered
  bool keyless = false;      // the back end ignores Idempotency-Key
  test::SeenKeys keysSeen;
  // Id of the product whose PUTs get a 422; 0 matches no product the tests stock.
  qint64 refuseFor = 0;
  int nextListDelayMs = 0;
  std::shared_ptr<FixedClock> clock;
};

// Every order of sales, restocks, editor saves and other tills' counts ends
// with the back end holding each of them once.
TEST_F(StockMovementsTest, EveryOrderOfEventsKeepsEachMovementOnce) {
  // `expected` is the back end's count at the end, each case having started from 10.
  struct Case {
    const char* name;
    std::function<void()> run;
    qint64 expected;
  };
  const Case cases[] = {
      {"a sale while the editor is open, then a price change saved",
       [this] {
         // The editor keeps the 10 it opened on while the sale brings the shelf to 7; a price
         // change must not write the 10 back.
         const QList<Product> given{shown(5)};
         const ItemEditorState opened = loadItemEditor(QStringLiteral("Cake"), given);
         sell("Cake", 3);
         EXPECT_EQ(editAndSave(opened, given, [](ItemEditorState& s) { s.price = QStringLiteral("120"); }).result,
                   ItemSaveOutcome::Result::Saved);
         EXPECT_EQ(shelf.value(5).value("price").toDouble(), 120);
       },
       7},
      {"a sale while the editor is open, then a restock of 5 typed",
       [this] {
         const QList<Product> given{shown(5)};
         const ItemEditorState opened = loadItemEditor(QStringLiteral("Cake"), given);
         sell("Cake", 3);
         // 15 typed over the opened 10 is a restock of 5, so 10 - 3 + 5 = 12.
         editAndSave(opened, given, [](ItemEditorState& s) { s.stock = QStringLiteral("15"); });
       },
       12},
      {"another till counts 30 while the editor is open, then 2 more typed",
       [this] {
         const QList<Product> given{shown(5)};
         const ItemEditorState opened = loadItemEditor(QStringLiteral("Cake"), given);
         otherTillCounts(5, 30);
         // 12 typed over 10 is 2 more, and they go on top of the other till's 30, which this till
         // has not loaded: 32.
         editAndSave(opened, given, [](ItemEditorState& s) { s.stock = QStringLiteral("12"); });
       },
       32},
      {"an offline sale, then the owner types 50 here once online",
       [this] {
         online = false;
         sell("Cake", 3);
         online = true;
         const QList<Product> given{shown(5)};
         // The shelf still has 10 here; the 7 is the till's own view with the queued sale taken
         // off. Typing 50 over it adds 43, and 10 - 3 + 43 = 50.
         EXPECT_EQ(given.first().stockAvailable, 7);
         editAndSave(loadItemEditor(QStringLiteral("Cake"), given), given,
                       [](ItemEditorState& s) { s.stock = QStringLiteral("50"); });
         flush();
       },
       50},
      {"an offline sale, another till counts 50, then the flush",
       [this] {
         online = false;
         sell("Cake", 3);
         online = true;
         otherTillCounts(5, 50);
         test::runTask(ref->read(productsProvider).fetchProducts());
         // The queued sale is laid over the freshly fetched 50 before it is sent, and the flush
         // then has to bring the shelf to the same 47.
         EXPECT_EQ(shown(5).stockAvailable, 47);
         flush();
       },
       47},
      {"a sale and a restock both offline, then a restart and the flush",
       [this] {
         online = false;
         sell("Cake", 3);
         restock(5, 5);
         // The till restarts while still offline, so the 12 below can only come from what it kept:
         // 10 - 3 + 5.
         restart();
         loaded();
         EXPECT_EQ(shown(5).stockAvailable, 12);
         online = true;
         flush();
         flush();  // nothing is sent twice
       },
       12},
      {"a sale the back end stored but whose answer was lost, then the flush",
       [this] {
         loseAnswers = true;
         sell("Cake", 3);
         loseAnswers = false;
         // The shelf has already moved to 7 while the till still holds the sale as unsent;
         // counting it again would give 4.
         EXPECT_EQ(backEndCount(5), 7);
         flush();
         flush();
       },
       7},
      {"a sale whose answer was lost, another sale, then a restart and the flush",
       [this] {
         loseAnswers = true;
         sell("Cake", 3);
         online = false;
         // Made while the first sale is still in doubt. Only this one may move the stored 7, to 6;
         // sending both on top of it would give 3.
         sell("Cake", 1);
         online = true;
         loseAnswers = false;
         restart();
         loaded();
         flush();
         flush();
       },
       6},
      {"an offline sale, then the owner's 50 stored but its answer lost, then the flush",
       [this] {
         online = false;
         sell("Cake", 3);
         online = true;
         const QList<Product> given{shown(5)};
         loseAnswers = true;
         editAndSave(loadItemEditor(QStringLiteral("Cake"), given), given,
                     [](ItemEditorState& s) { s.stock = QStringLiteral("50"); });
         loseAnswers = false;
         // The stored 50 already contains the offline sale and the typed change, so neither may be
         // added to it again.
         flush();
       },
       50},
      {"a sale online, then the flush finds nothing left",
       [this] {
         sell("Cake", 3);
         // Checked before the flush: a sale answered online leaves the queue within the sale's own
         // call.
         EXPECT_TRUE(pending_stock::entries().isEmpty());
         flush();
       },
       7},
  };
  for (const Case& c : cases) {
    shelf.clear();
    stock(5, QStringLiteral("Cake"), 10);
    online = true;
    loseAnswers = false;
    // Both keys go before the restart, so that the new till does not pick up movements or a
    // half-finished send from the case before.
    PreferencesStore::instance()->remove(pending_stock::kKey);
    PreferencesStore::instance()->remove(pending_stock::kSendingKey);
    restart();
    loaded();
    c.run();
    EXPECT_EQ(backEndCount(5), c.expected) << c.name;
    EXPECT_TRUE(pending_stock::entries().isEmpty()) << c.name;
    // A leftover sending record would mean that the till still takes a send to be under way.
    EXPECT_FALSE(PreferencesStore::instance()->contains(pending_stock::kSendingKey)) << c.name;
  }
}

TEST_F(StockMovementsTest, ASaleWhileTheFirstLoadWaitsFindsItsProduct) {
  stock(7, QStringLiteral("Brownie"), 7);
  AppCacheService::saveProducts(QJsonArray{shelf.value(7)});
  // The list is put together when its request arrives but answered 1500 ms later, so its 7 can be
  // older than the sale. The sale has to find Brownie in the cached products, and the late list
  // must not bring the 7 back.
  nextListDelayMs = 1500;
  ProductsNotifier& p = ref->read(productsProvider);
  // Makes sure the sale really falls inside the wait; with the load finished the test would prove
  // nothing.
  ASSERT_TRUE(p.state().isLoading());
  sell(QStringLiteral("Brownie"), 3);
  EXPECT_EQ(loaded().currentProducts().value(0).stockAvailable, 4);
  flush();
  EXPECT_EQ(backEndCount(7), 4);
}

TEST_F(StockMovementsTest, BatchesMoveByTheirOwnChange) {
  stock(8, QStringLiteral("Muffin"), 20, twoBatches(10, 10));
  loaded();
  online = false;
  sell(QStringLiteral("Muffin"), 7);
  EXPECT_EQ(shown(8).stockAvailable, 13);
  online = true;
  flush();
  EXPECT_EQ(backEndCount(8), 13);
  // The sale of 7 comes out of the earlier batch alone: 10 - 7 = 3, the later one staying at 10.
  EXPECT_EQ(backEndBatches(8), (QList<qint64>{3, 10}));

  // Another till's sale from the second batch stays when this till's next one is delivered.
  shelf[8].insert("expiry_date", twoBatches(3, 8));
  shelf[8].insert("stock_available", 11);
  // The till last knew 13 in batches of 3 and 10. Its sale of 2 must come off the shelf's 11 and
  // the first batch, giving 9 in batches of 1 and 8; sending its own 13 - 2 = 11 would undo the
  // other sale.
  sell(QStringLiteral("Muffin"), 2);
  EXPECT_EQ(backEndCount(8), 9);
  EXPECT_EQ(backEndBatches(8), (QList<qint64>{1, 8}));
}

TEST_F(StockMovementsTest, TrackingExpiryRecordsTheStockOnHandAsABatch) {
  struct Case {
    const char* name;
    QString storedExpiry;  // empty: not tracked yet
    const char* typed;
    QList<qint64> batches;
  };
  // When tracking starts, stock on hand and any typed addition form one batch; when already
  // tracked, an addition becomes a batch of its own and the older ones keep their quantities.
  const Case cases[] = {
      {"tracking starts on 20 in stock", QString(), "20", {20}},
      {"tracking starts with 5 more typed", QString(), "25", {25}},
      {"tracked, 5 more typed", twoBatches(10, 10), "25", {10, 10, 5}},
      {"tracked, nothing typed", twoBatches(10, 10), "20", {10, 10}},
  };
  for (const Case& c : cases) {
    shelf.clear();
    stock(4, QStringLiteral("Cake"), 20, c.storedExpiry);
    restart();
    const QList<Product> given{loaded().currentProducts().value(0)};
    editAndSave(loadItemEditor(QStringLiteral("Cake"), given), given, [&](ItemEditorState& s) {
      s.trackExpiry = true;
      s.stock = QString::fromUtf8(c.typed);
    });
    EXPECT_EQ(backEndBatches(4), c.batches) << c.name;
  }
}

TEST_F(StockMovementsTest, AnEarlierWholeCountIsDeliveredOnceAndARefusalIsKeptForAPerson) {
  stock(5, QStringLiteral("Cake"), 10);
  stock(6, QStringLiteral("Bun"), 10);
  // Queued as a whole count of 4, not as a movement from the shelf's 10, so the sale of 1 has to
  // end at 3 and not at 9.
  pending_stock::queue(5, 4, QJsonObject{{"name", "Cake"}});
  loaded();
  sell(QStringLiteral("Cake"), 1);  // on top of the earlier count
  EXPECT_EQ(backEndCount(5), 3);
  EXPECT_TRUE(pending_stock::entries().isEmpty());

  refuseFor = 6;
  sell(QStringLiteral("Bun"), 2);
  // A refusal takes the sale out of the queue, so no later flush retries it; it stays in
  // not_delivered with the back end's own error text.
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  const QList<NotDelivered> refused = not_delivered::all(QStringLiteral("stock"));
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused.first().what, QStringLiteral("Stock of Bun"));
  EXPECT_EQ(refused.first().reason, QStringLiteral("Stock is locked"));
  // The entry keeps the body that was refused, here 10 - 2 = 8.
  EXPECT_EQ(refused.first().body.value("sent").toObject().value("stock_available").toInteger(), 8);
}

// A sale's count (10 -> 7) went out and its answer never came. Whether the
// back end's 7 is that send or another till's sale of as many, only the
// send's key can tell: a back end that stored it recognises it and the sale
// counts as arrived; otherwise the sale waits for a person with both counts,
// goes nowhere by itself, and sent again moves the count as it stands.
TEST_F(StockMovementsTest, AnEqualCountAfterALostSendIsThisTillsOnlyByItsKey) {
  struct Case {
    const char* name;
    bool stored;   // the send reached the back end (else another till made 7)
    bool keyless;  // the back end ignores keys
    bool listed;   // the sale waits for a person
  };
  const Case cases[] = {
      {"this till's own send, a back end keeping keys", true, false, false},
      {"another till's sale of as many, a back end keeping keys", false, false, true},
      {"another till's sale of as many, a keyless back end", false, true, true},
      {"this till's own send, a keyless back end", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shelf.clear();
    // Keys from the case before are forgotten too, so a replayed answer can only come from a send
    // made in this case.
    keysSeen.clear();
    PreferencesStore::instance()->remove(not_delivered::kKey);
    PreferencesStore::instance()->remove(pending_stock::kKey);
    PreferencesStore::instance()->remove(pending_stock::kSendingKey);
    stock(5, QStringLiteral("Cake"), 10);
    keyless = c.keyless;
    restart();
    loaded();
    (c.stored ? loseAnswers : dropPuts) = true;
    // The flag set just above lets this one send go wrong: either 7 is stored and its answer lost,
    // or nothing is stored.
    sell(QStringLiteral("Cake"), 3);
    loseAnswers = dropPuts = false;
    if (!c.stored) otherTillCounts(5, 7);
    // The shelf shows 7 in each case, so the count alone cannot settle whose it is.
    ASSERT_EQ(backEndCount(5), 7);
    ASSERT_FALSE(pending_stock::entries().isEmpty());
    flush();
    // A second flush shows that the first one settled the matter, with nothing left to move the
    // count again.
    flush();

    EXPECT_EQ(backEndCount(5), 7);
    EXPECT_TRUE(pending_stock::entries().isEmpty());
    EXPECT_FALSE(PreferencesStore::instance()->contains(pending_stock::kSendingKey));
    const QList<NotDelivered> doubt = not_delivered::all(QStringLiteral("stock"));
    if (!c.listed) {
      EXPECT_TRUE(doubt.isEmpty());
      continue;
    }
    ASSERT_EQ(doubt.size(), 1);
    EXPECT_EQ(doubt.first().what, QStringLiteral("Stock of Cake"));
    // The reason has to name both the count found and the count the sale started from, since a
    // person decides from these.
    EXPECT_TRUE(doubt.first().reason.contains(QStringLiteral("shows 7")) &&
                doubt.first().reason.contains(QStringLiteral("over 10")))
        << doubt.first().reason.toStdString();
    ASSERT_TRUE(pending_stock::sendAgain(QStringLiteral("stock"), QStringLiteral("5")));
    flush();
    // Sent again, the sale is 3 off the present count, 7 - 3 = 4, and not another 7.
    EXPECT_EQ(backEndCount(5), 4);
    EXPECT_TRUE(not_delivered::all(QStringLiteral("stock")).isEmpty());
    EXPECT_TRUE(pending_stock::entries().isEmpty());
  }
  keyless = false;
}

// Sending a refused change again moves the back end's count as it is then:
// the count sent at the refusal (8) would undo another till's restock.
TEST_F(StockMovementsTest, ARefusedChangeSentAgainMovesTheCountTakenSince) {
  stock(6, QStringLiteral("Bun"), 10);
  loaded();
  refuseFor = 6;
  sell(QStringLiteral("Bun"), 2);
  ASSERT_EQ(not_delivered::all(QStringLiteral("stock")).size(), 1);
  sell(QStringLiteral("Bun"), 1);  // refused too: the list keeps one entry per product, holding both
  ASSERT_EQ(not_delivered::all(QStringLiteral("stock")).size(), 1);

  refuseFor = 0;
  otherTillCounts(6, 30);
  sell(QStringLiteral("Bun"), 1);  // a sale after the refusals goes out on its own
  // Only the newest sale goes out, 30 - 1 = 29; the 3 refused earlier stay on the list until
  // someone sends them again.
  EXPECT_EQ(backEndCount(6), 29);

  ASSERT_TRUE(pending_stock::sendAgain(QStringLiteral("stock"), QStringLiteral("6")));
  EXPECT_TRUE(not_delivered::all(QStringLiteral("stock")).isEmpty());
  EXPECT_FALSE(pending_stock::entries().isEmpty()) << "queued again before anything is sent";
  flush();
  // The merged entry holds both refused sales, 2 + 1 = 3, taken off the present 29.
  EXPECT_EQ(backEndCount(6), 29 - 3);
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  flush();  // delivered once
  EXPECT_EQ(backEndCount(6), 26);
  // Sending again an entry no longer on the list queues nothing.
  EXPECT_TRUE(pending_stock::sendAgain(QStringLiteral("stock"), QStringLiteral("6")));
  EXPECT_TRUE(pending_stock::entries().isEmpty());
  // The result tells whether the kind belongs to stock, not whether anything was queued: the
  // missing stock entry above still gave true.
  EXPECT_FALSE(pending_stock::sendAgain(QStringLiteral("orders"), QStringLiteral("6")));
}

}  // namespace
}  // namespace tallimor
