/*
 * Checks what saving and deleting an item sends to the back end and what the editor is left with
 * afterwards. Each save starts from two things: the products as they were when the editor opened,
 * and the editor state built from them by loadItemEditor and then changed. The outcome carries a
 * new state, and a retry has to pass that state on, because it holds what the failed try already
 * achieved. The fixture answers changes by echoing them with an id, and a fixed clock makes values
 * built from the time predictable. Many tests clear the recorded requests just before saving, so
 * that their counts cover that save alone.
 */
#include "features/products/logic/item_editor.h"

#include "features/products/logic/expiry_config.h"

#include "core/platform/clock.h"
#include "features/products/providers/catalogue_fixture.h"
#include "features/products/providers/products_provider.h"

#include <QJsonObject>
#include <functional>
#include <QRegularExpression>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The item editor's save and delete against a back end on loopback that
// stores what it is sent and answers it back with an id.
class ItemSaveTest : public test::CatalogueTest {
 protected:
  void SetUp() override {
    // The base class has to go first: it points the client at the fake back end, and products()
    // below already sends a request.
    CatalogueTest::SetUp();
    // The time stands still until a test moves it, so a SKU built from the current milliseconds
    // can be compared exactly.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    Clock::setInstance(clock);
    backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([
      {"id":1,"name":"Cake 500g","sku":"VAR-1-500g","price":250,"barcode":"8900000000017"},
      {"id":2,"name":"Cake 1kg","sku":"CAKE-1KG","price":480},
      {"id":3,"name":"Cake 2kg","sku":"VAR-1-2kg","price":900},
      {"id":9,"name":"Bun","sku":"BUN","price":20,"barcode":"111"}])")));
    // Answers whatever has no scripted answer. A body comes back as sent with an id added, as if
    // it had been stored.
    backend.setFallback([this](const test::RecordedRequest& r) {
      if (r.method == QLatin1String("DELETE")) return ScriptedResponse::json(QJsonObject{});
      QJsonObject body = r.json().toObject();
      // Split at the slashes, "/api/products/2" has "2" as its part 3, counting from 0 with the
      // empty part before the first slash. "/api/products" has no such part, so a new id is given
      // out, the first being 101.
      const QString id = r.path.section(QLatin1Char('/'), 3, 3);
      body.insert(QStringLiteral("id"), id.isEmpty() ? ++nextId : id.toLongLong());
      return ScriptedResponse::json(r.method == QLatin1String("POST") ? 201 : 200, body);
    });
    // Tests take their starting products from the loaded list, which would still be empty without
    // this wait.
    ASSERT_TRUE(test::waitUntil([&] { return products().state().hasData(); }));
  }
  void TearDown() override {
    // The clock is shared by the whole program, so it is put back before the next test.
    Clock::setInstance(nullptr);
    CatalogueTest::TearDown();
  }

  ProductsNotifier& products() { return ref->read(productsProvider); }
  // Returns copies in the order of the ids asked for, so a list taken here stays as it was when
  // the catalogue changes later. An id that is not in the catalogue is left out without a failure.
  QList<Product> stored(std::initializer_list<qint64> ids) {
    QList<Product> out;
    for (qint64 id : ids)
      for (const Product& p : products().currentProducts())
        if (p.id == id) out.append(p);
    return out;
  }
  ItemSaveOutcome save(const ItemEditorState& s, const QList<Product>& given) {
    return test::runTask(saveItem(&products(), s, given));
  }
  // An index past the last request reads a default request, so a change that was not sent shows up
  // as failed comparisons and not as a crash.
  QJsonObject sent(const QString& method, const QString& path, int index = 0) {
    return backend.requestsTo(method, path).value(index).json().toObject();
  }

  std::shared_ptr<FixedClock> clock;
  // Starts well above the ids 1 to 9 of the catalogue, so a made id cannot be taken for a stored
  // one.
  qint64 nextId = 100;
};

TEST_F(ItemSaveTest, AdvanceSaveDeletesRemovedVariantsUpdatesKeptOnesAndCreatesNewOnes) {
  const QList<Product> given = stored({1, 2, 3});
  ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
  ASSERT_TRUE(s.isAdvanceMode);
  s.selectedCategory = Category{4, QStringLiteral("Cakes"), 0, {}};
  s.shortcut = QStringLiteral(" ck ");
  s.isTaxInclusive = true;
  s.tax = QStringLiteral("5");
  // Index 2 is the 2kg with id 3. It is still in the products given to the save, and that
  // difference is what leads to its deletion.
  s.variants.removeAt(2);  // removed in the variant editor
  Product fresh;
  // A negative id marks a variant the back end does not have yet, which is why it is created and
  // not updated.
  fresh.id = -1;
  fresh.name = QStringLiteral("3kg");
  fresh.price = 1300;
  // This SKU is not sent as it stands: the created product gets one made from the clock and the
  // variant's name, as checked further down.
  fresh.sku = QStringLiteral("VAR-1-variant");
  s.variants.append(fresh);
  Product blank;
  blank.id = -1;
  blank.name.clear();
  blank.sku = QStringLiteral("VAR-2-variant");
  s.variants.append(blank);  // left empty: skipped

  const ItemSaveOutcome out = save(s, given);
  EXPECT_EQ(out.result, ItemSaveOutcome::Result::Saved);
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/products/3").size(), 1);
  EXPECT_EQ(backend.requestsTo("POST", "/api/products").size(), 1);
  // The kept variant holds its own name and SKU, while the category, shortcut, tax and notes set
  // once on the item are written to it. The shortcut loses its blanks, and the tax choice becomes
  // a tag in the notes.
  const QJsonObject kept = sent("PUT", "/api/products/2");
  EXPECT_EQ(kept.value("name").toString(), QStringLiteral("Cake 1kg"));
  EXPECT_EQ(kept.value("sku").toString(), QStringLiteral("CAKE-1KG"));
  EXPECT_EQ(kept.value("category_id").toInteger(), 4);
  EXPECT_EQ(kept.value("shortcut").toString(), QStringLiteral("ck"));
  EXPECT_EQ(kept.value("tax_percentage").toDouble(), 5);
  EXPECT_EQ(kept.value("internal_notes").toString(), QStringLiteral("[inclusive:true]"));
  const QJsonObject created = sent("POST", "/api/products");
  // The editor holds just "3kg"; the item's name is put in front when it is sent.
  EXPECT_EQ(created.value("name").toString(), QStringLiteral("Cake 3kg"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^VAR-%1-3kg$").arg(clock->nowMs()))
                  .match(created.value("sku").toString())
                  .hasMatch());
  // The created variant is stored in the editor's list, so a later save updates it.
  EXPECT_EQ(out.state.variants.at(2).id, 101);
  // The loop below would pass on an empty list without checking anything, so there must be
  // products in it first.
  EXPECT_FALSE(products().currentProducts().isEmpty());
  for (const Product& p : products().currentProducts()) EXPECT_NE(p.id, 3);
}

TEST_F(ItemSaveTest, OneFailedUpdateIsReportedAndTheOthersAreSavedOnce) {
  // Each row makes a variant of its own; in the second the catalogue is
  // reloading for the whole of both saves, so the variant made by the first
  // is not yet in the list the reload will bring.
  const struct {
    const char* variant;
    bool reloading;
  } rows[] = {{"Cake 3kg", false}, {"Cake 4kg", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.variant);
    backend.clearRequests();
    if (row.reloading) {
      ScriptedResponse held = ScriptedResponse::json(list("[]"));
      // A minute is far longer than both saves take, so the list stays in its loading state
      // throughout. The fetch is not waited for.
      held.delayMs = 60000;
      backend.once("GET", "/api/products", held);
      products().fetchProducts();
      ASSERT_TRUE(products().state().isLoading());
    }
    backend.on("PUT", "/api/products/2", ScriptedResponse::json(500, QJsonObject{{"error", "stock locked"}}));
    // These are read while the catalogue may be reloading, and come from the list that stays on
    // show during it.
    const QList<Product> given = stored({1, 2});
    ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
    Product fresh;
    fresh.id = -1;
    fresh.name = QString::fromLatin1(row.variant);
    fresh.price = 1300;
    fresh.sku = QStringLiteral("VAR-1-variant");
    s.variants.append(fresh);
    // Worked out before the save, because the back end raises the counter by one and then uses it:
    // 100 becomes 101.
    const qint64 madeId = nextId + 1;

    const ItemSaveOutcome first = save(s, given);
    EXPECT_EQ(first.result, ItemSaveOutcome::Result::Failed);
    ASSERT_EQ(first.debugTexts.size(), 1);
    EXPECT_TRUE(first.debugTexts.first().english().startsWith(QStringLiteral("Failed on Update Variant: Cake 1kg\n\nID: 2\n")));
    // Variant 2 is refused, yet variant 1 is still updated and the new one is still created. One
    // failure does not stop the rest.
    EXPECT_EQ(backend.requestsTo("PUT", "/api/products/1").size(), 1);
    EXPECT_EQ(backend.requestsTo("POST", "/api/products").size(), 1);
    // The refusal is told in the back end's words, whatever was saved after it.
    EXPECT_TRUE(first.error.value_or(QString()).contains(QStringLiteral("stock locked"))) << first.error.value_or(QString()).toStdString();

    // Trying again after the failure creates nothing twice.
    backend.on("PUT", "/api/products/2", ScriptedResponse::json(QJsonObject{{"id", 2}, {"name", "Cake 1kg"}}));
    // The state returned by the failed save goes in, not the old one: it holds the id the new
    // variant was given, so this save updates that variant.
    const ItemSaveOutcome second = save(first.state, given);
    EXPECT_EQ(second.result, ItemSaveOutcome::Result::Saved);
    // The requests were not cleared between the two saves, so 1 means the second made no new
    // product.
    EXPECT_EQ(backend.requestsTo("POST", "/api/products").size(), 1);
    EXPECT_EQ(backend.requestsTo("PUT", QStringLiteral("/api/products/%1").arg(madeId)).size(), 1);
  }
}

TEST_F(ItemSaveTest, AnOfflineSaveKeepsEverythingAndAddsTheBatchOnceWhenRetried) {
  ItemEditorState s = loadItemEditor(QStringLiteral("Milk"), {});
  s.price = QStringLiteral("30");
  s.stock = QStringLiteral("12");
  s.trackExpiry = true;
  // The option being off has to send null for the tags, which the last check looks at.
  s.hasTags = false;
  offline("POST", "/api/products");
  const ItemSaveOutcome down = save(s, {});
  EXPECT_EQ(down.result, ItemSaveOutcome::Result::Failed);
  EXPECT_TRUE(down.error);
  EXPECT_EQ(down.state.price, QStringLiteral("30"));
  EXPECT_EQ(down.state.stock, QStringLiteral("12"));
  // The failed try leaves no batch behind in the state. Had it stayed, the retry would add a
  // second batch of 12 for the same delivery.
  EXPECT_TRUE(down.state.expiry.batches.isEmpty());

  backend.on("POST", "/api/products", ScriptedResponse::json(201, QJsonObject{{"id", 50}, {"name", "Milk"}}));
  const ItemSaveOutcome up = save(down.state, {});
  EXPECT_EQ(up.result, ItemSaveOutcome::Result::Saved);
  // The last POST is the retry's, not the one whose connection was dropped.
  const QJsonObject body = backend.requestsTo("POST", "/api/products").last().json().toObject();
  EXPECT_TRUE(body.value("sku").toString().startsWith(QStringLiteral("ITEM-")));
  // The expiry settings and the batches travel as JSON text inside the one expiry_date field.
  const auto config = ExpiryConfig::fromJsonText(body.value("expiry_date").toString());
  ASSERT_TRUE(config);
  ASSERT_EQ(config->batches.size(), 1);
  // The typed stock of 12 becomes the quantity of the first batch, so the batches and the count
  // sent below agree.
  EXPECT_EQ(config->batches.first().toObject().value("quantity").toInteger(), 12);
  EXPECT_EQ(body.value("stock_available").toInteger(), 12);
  EXPECT_TRUE(body.value("tags").isNull());
}

// A back end that keeps what it is sent and, while `lose` is on, stores each
// change and drops its answer: the save cannot tell it arrived. A tracked
// item moves its count with the record (and a batch for what arrived); an
// untracked one through the stock queue. Either way a press again counts once.
TEST_F(ItemSaveTest, ARestockWhoseAnswerWasLostIsAddedOnceWhenSavedAgain) {
  const QString tenInABatch = QStringLiteral(
      R"({"shelfLife":3,"shelfLifeUnit":"Days","warning":1,"warningUnit":"Days","allowSaleAfterExpiry":false,)"
      R"("batches":[{"batchId":"1","quantity":10,"addedAt":"2026-02-27T09:00:00.000"}]})");
  struct Case {
    const char* what;
    bool tracked;
  };
  for (const Case& k : {Case{"untracked", false}, Case{"tracked by expiry", true}}) {
    SCOPED_TRACE(k.what);
    QJsonObject cake{{"id", 20}, {"name", "Cake"}, {"sku", "ITEM-20"}, {"price", 300}, {"stock_available", 10}};
    if (k.tracked) {
      cake.insert("track_expiry", true);
      cake.insert("expiry_date", tenInABatch);
    }
    bool lose = true;
    // The list scripted in SetUp would go on answering, so it is taken away and the fallback can
    // serve the cake as it stands at that moment.
    backend.off("GET", "/api/products");
    backend.setFallback([&](const test::RecordedRequest& r) {
      if (r.method == QLatin1String("GET")) return ScriptedResponse::json(QJsonArray{cake});
      const QJsonObject body = r.json().toObject();
      // Just the fields sent are laid over the stored record, and its id stays 20 whatever the
      // body holds.
      for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1String("id")) cake.insert(it.key(), it.value());
      // The change is already in the record by now, so a dropped answer means stored but not
      // confirmed.
      return lose ? ScriptedResponse::dropped() : ScriptedResponse::json(cake);
    });
    // Adds up the quantities over the batches now stored. Without a readable configuration the sum
    // is 0.
    const auto inBatches = [&] {
      qint64 n = 0;
      const auto config = ExpiryConfig::fromJsonText(cake.value("expiry_date").toString());
      for (const QJsonValue& b : config ? config->batches : QJsonArray()) n += b.toObject().value("quantity").toInteger();
      return n;
    };
    test::runTask(products().fetchProducts());
    ASSERT_EQ(stored({20}).size(), 1);

    ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), stored({20}));
    ASSERT_EQ(s.trackExpiry, k.tracked);
    s.stock = QStringLiteral("15");
    const ItemSaveOutcome first = save(s, stored({20}));
    EXPECT_EQ(first.result, ItemSaveOutcome::Result::Failed);
    // The back end already has the 15 although the save was reported as failed. This is what the
    // retry has to cope with.
    EXPECT_EQ(cake.value("stock_available").toInteger(), 15);

    lose = false;
    // The retry happens at another time than the first try, so a restock cannot be recognised
    // merely because both carry the same moment.
    clock->advanceMs(60'000);  // pressed again a minute later
    // The state comes from the failed save, while the products are read again from the catalogue.
    // Adding the 5 a second time would give 20.
    const ItemSaveOutcome again = save(first.state, stored({20}));
    EXPECT_EQ(again.result, ItemSaveOutcome::Result::Saved);
    EXPECT_EQ(cake.value("stock_available").toInteger(), 15) << "the restock of 5 counted once";
    if (k.tracked) EXPECT_EQ(inBatches(), 15) << "one batch of 5 beside the 10";
    // And once more, untouched: the count stays.
    EXPECT_EQ(save(again.state, stored({20})).result, ItemSaveOutcome::Result::Saved);
    EXPECT_EQ(cake.value("stock_available").toInteger(), 15);
    if (k.tracked) EXPECT_EQ(inBatches(), 15);
    backend.setFallback({});  // it holds this loop's locals
  }
}

// The list reloads (a sync, a pull to refresh) while a new item is saved
// with the barcode Bun holds: the list still on show is what it is checked
// against, never the empty one of a list being read.
TEST_F(ItemSaveTest, ABarcodeIsCheckedAgainstTheListShownWhileItReloads) {
  ScriptedResponse slow = ScriptedResponse::json(list(R"([{"id":9,"name":"Bun","sku":"BUN","price":20,"barcode":"111"}])"));
  slow.delayMs = 500;
  // The half second keeps the reload unanswered while the save below makes its check.
  backend.on("GET", "/api/products", slow);
  auto reload = products().fetchProducts();
  ASSERT_TRUE(products().state().isLoading());
  ItemEditorState s = loadItemEditor(QStringLiteral("Rusk"), {});
  s.price = QStringLiteral("30");
  s.hasBarcode = true;
  s.barcode = QStringLiteral("111");
  backend.clearRequests();
  // Checked against an empty list, 111 would look free and the item would be created with Bun's
  // code.
  EXPECT_EQ(save(s, {}).result, ItemSaveOutcome::Result::BarcodeTaken);
  // The reload is finished here so that it does not outlive the test.
  test::runTask(std::move(reload));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/products").isEmpty());
}

// Another till changes the 1kg's price while this one has the item open and
// changes only the 500g's: each variant keeps what the other till stored in
// the fields not changed here, and the save reads the products once.
TEST_F(ItemSaveTest, AnAdvanceSaveSendsWhatWasChangedOverAnotherTillsEditsOnOneRead) {
  // Taken before the other till's edit, so these products still have the 1kg at 480. They are what
  // shows which fields were changed here.
  const QList<Product> given = stored({1, 2, 3});
  ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
  ASSERT_TRUE(s.isAdvanceMode);
  // Since the editor was opened, the 1kg has gone from 480 to 520 and has gained a tag.
  backend.on("GET", "/api/products", ScriptedResponse::json(list(R"([
    {"id":1,"name":"Cake 500g","sku":"VAR-1-500g","price":250,"barcode":"8900000000017"},
    {"id":2,"name":"Cake 1kg","sku":"CAKE-1KG","price":520,"tags":"bestseller"},
    {"id":3,"name":"Cake 2kg","sku":"VAR-1-2kg","price":900}])")));
  for (Product& v : s.variants)
    if (v.id == 1) v.price = 260;
  backend.clearRequests();
  ASSERT_EQ(save(s, given).result, ItemSaveOutcome::Result::Saved);
  EXPECT_EQ(sent("PUT", "/api/products/1").value("price").toDouble(), 260);
  // Sending the price the editor was opened with would put 480 back over the other till's 520.
  EXPECT_EQ(sent("PUT", "/api/products/2").value("price").toDouble(), 520);
  EXPECT_EQ(sent("PUT", "/api/products/2").value("tags").toString(), QStringLiteral("bestseller"));
  // One read serves all the variants; it is not repeated for each one.
  EXPECT_EQ(backend.requestsTo("GET", "/api/products").size(), 1);
}

TEST_F(ItemSaveTest, ANumberThatDoesNotReadIsRefusedNamingItsFieldAndNothingIsSent) {
  // The second text has two capital letters O in place of zeros. The last is a well-formed whole
  // number, 10^17, so it is its size that gets it refused.
  const char* typed[] = {"1,000", "5OO", "12.5x", "-5", "1e17", "100000000000000000"};
  struct Field {
    const char* label;
    // Besides typing the text, the tax and offer setters switch their option on, so that the field
    // is in use when it is checked.
    std::function<void(ItemEditorState&, const QString&)> set;
  };
  const Field fields[] = {
      {"Price", [](ItemEditorState& s, const QString& t) { s.price = t; }},
      {"Cost", [](ItemEditorState& s, const QString& t) { s.cost = t; }},
      {"Tax", [](ItemEditorState& s, const QString& t) { s.setHasTax(true), s.tax = t; }},
      {"Stock", [](ItemEditorState& s, const QString& t) { s.stock = t; }},
      {"Offer", [](ItemEditorState& s, const QString& t) { s.hasItemOffer = true, s.comparePrice = t; }},
  };
  backend.clearRequests();
  for (const Field& f : fields) {
    for (const char* text : typed) {
      // A new state for each text keeps a bad value in one field from being reported as the fault
      // of the next.
      ItemEditorState s = loadItemEditor(QStringLiteral("Bun"), stored({9}));
      f.set(s, QString::fromUtf8(text));
      const ItemSaveOutcome out = save(s, stored({9}));
      EXPECT_EQ(out.result, ItemSaveOutcome::Result::BadInput) << f.label << " " << text;
      EXPECT_TRUE(out.error.value_or(QString()).startsWith(QString::fromUtf8(f.label) + QStringLiteral(": ")))
          << out.error.value_or(QString()).toStdString();
    }
  }
  // Not even a read of the products was sent: the numbers are checked before the save talks to the
  // back end.
  EXPECT_EQ(backend.requestCount(), 0);

  // What reads is saved as typed.
  ItemEditorState s = loadItemEditor(QStringLiteral("Bun"), stored({9}));
  // Blanks around a number are accepted, and 12.5 is what gets sent.
  s.price = QStringLiteral(" 12.5 ");
  s.cost = QStringLiteral("7.25");
  EXPECT_EQ(save(s, stored({9})).result, ItemSaveOutcome::Result::Saved);
  EXPECT_EQ(sent("PUT", "/api/products/9").value("price").toDouble(), 12.5);
  EXPECT_EQ(sent("PUT", "/api/products/9").value("cost_price").toDouble(), 7.25);
}

TEST_F(ItemSaveTest, TrackingOffDropsTheStoredConfiguration) {
  // Built by hand because the Bun in the catalogue does not track expiry. Both the editor and the
  // save get this version, which has a stored configuration to drop.
  Product milk;
  milk.id = 9;
  milk.name = QStringLiteral("Bun");
  milk.sku = QStringLiteral("BUN");
  milk.stockAvailable = 10;
  milk.trackExpiry = true;
  milk.expiryDate = ExpiryConfig().toJsonText();
  ItemEditorState off = loadItemEditor(QStringLiteral("Bun"), {milk});
  off.trackExpiry = false;
  backend.clearRequests();
  save(off, {milk});
  // A key missing from the body would be undefined and fail this check, so it passes just when
  // null is sent outright. That null is what clears the stored configuration.
  EXPECT_TRUE(sent("PUT", "/api/products/9").value("expiry_date").isNull());
}

TEST_F(ItemSaveTest, ChecksComeFirstAndSendNothing) {
  // A name of blanks alone counts as empty.
  ItemEditorState blank = loadItemEditor(QStringLiteral("   "), {});
  EXPECT_EQ(save(blank, {}).result, ItemSaveOutcome::Result::EmptyName);

  const QList<Product> given = stored({1});
  ItemEditorState own = loadItemEditor(QStringLiteral("Cake"), given);
  own.isAdvanceMode = false;
  own.hasBarcode = true;
  // With its blanks removed this is product 1's own code, and an item may keep the code it already
  // has.
  own.barcode = QStringLiteral(" 8900000000017 ");
  EXPECT_EQ(save(own, given).result, ItemSaveOutcome::Result::Saved);  // its own code

  ItemEditorState other = own;
  // This is the code held by Bun, a different product.
  other.barcode = QStringLiteral("111");
  backend.clearRequests();
  EXPECT_EQ(save(other, given).result, ItemSaveOutcome::Result::BarcodeTaken);
  other.hasBarcode = false;  // the option off: the field is not checked
  EXPECT_EQ(save(other, given).result, ItemSaveOutcome::Result::Saved);
  // The refused save sent no update, so the only one comes from the save with the option off.
  EXPECT_EQ(backend.requestsTo("PUT", "/api/products/1").size(), 1);
}

// In advance mode each variant's code is checked too: one on another product,
// or two variants given one code, stop the save before anything is sent.
TEST_F(ItemSaveTest, EveryVariantsBarcodeIsCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* label;
    std::optional<QString> keptCode;  // the 1kg variant's
    std::optional<QString> newCode;   // a new 3kg variant's
    ItemSaveOutcome::Result result;
  };
  // A kept code of nullopt leaves the 1kg without a barcode, as it is stored. The fourth row shows
  // that an unchanged variant of the same item also blocks its code, and the last one shows that
  // different free codes go through.
  const QList<Case> cases{
      {"a new variant takes the bun's code", std::nullopt, QStringLiteral("111"), ItemSaveOutcome::Result::BarcodeTaken},
      {"a kept variant takes the bun's code", QStringLiteral(" 111 "), std::nullopt,
       ItemSaveOutcome::Result::BarcodeTaken},
      {"two variants given one code", QStringLiteral("777"), QStringLiteral("777"), ItemSaveOutcome::Result::BarcodeTaken},
      {"a new variant takes the 500g's code, which keeps it", std::nullopt, QStringLiteral("8900000000017"),
       ItemSaveOutcome::Result::BarcodeTaken},
      {"codes of their own", QStringLiteral("555"), QStringLiteral("556"), ItemSaveOutcome::Result::Saved},
  };
  for (const Case& c : cases) {
    const QList<Product> given = stored({1, 2, 3});
    ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
    ASSERT_TRUE(s.isAdvanceMode) << c.label;
    // Index 1 is the 1kg, since the variants follow the order of the products given: 1, 2, 3.
    s.variants[1].barcode = c.keptCode;
    Product fresh;
    fresh.id = -1;
    fresh.name = QStringLiteral("3kg");
    fresh.price = 1300;
    fresh.barcode = c.newCode;
    s.variants.append(fresh);
    backend.clearRequests();
    EXPECT_EQ(save(s, given).result, c.result) << c.label;
    if (c.result == ItemSaveOutcome::Result::BarcodeTaken) {
      QStringList changes;
      // Reads are passed over, because a save may fetch the products; what must not happen is any
      // change, even to a variant whose own code is fine.
      for (const auto& r : backend.requests())
        if (r.method != "GET") changes << r.method + " " + r.path;
      EXPECT_TRUE(changes.isEmpty()) << c.label << ": " << changes.join(", ").toStdString();
    }
  }
}

TEST_F(ItemSaveTest, SimpleModeOnAVariantItemUpdatesOnlyTheFirstProduct) {
  const QList<Product> given = stored({1, 2, 3});
  ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
  // Switching the mode off by hand leaves all three variants in the state, so the save has to pick
  // the first product by itself.
  s.isAdvanceMode = false;
  s.price = QStringLiteral("260");
  backend.clearRequests();
  EXPECT_EQ(save(s, given).result, ItemSaveOutcome::Result::Saved);
  EXPECT_EQ(backend.requestsTo("PUT", "/api/products/1").size(), 1);
  EXPECT_EQ(sent("PUT", "/api/products/1").value("price").toDouble(), 260);
  // The other two are not sent at all, so the new price of 260 does not spread to them.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/products/2").isEmpty());
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/products/3").isEmpty());
}

TEST_F(ItemSaveTest, DeleteSkipsPlaceholdersAndReportsTheLastError) {
  backend.on("DELETE", "/api/products/2", ScriptedResponse::json(409, QJsonObject{{"message", "in use"}}));
  // A placeholder has the negative id of a product that was never stored, so there is nothing on
  // the back end to delete.
  Product mock;
  mock.id = -1;
  mock.sku = QStringLiteral("MOCK-1-0");
  QList<Product> variants = stored({1, 2});
  // Placed between the two stored products, it shows that a skipped entry does not end the run.
  variants.insert(1, mock);
  backend.clearRequests();
  const ItemDeleteOutcome out = test::runTask(deleteItemProducts(&products(), variants));
  // Product 1 is deleted, but the refusal for product 2 makes the whole outcome not ok.
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.lastError, QStringLiteral("in use"));
  // One request for each stored product; the placeholder causes none.
  EXPECT_EQ(backend.requests().size(), 2);
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/products/1").size(), 1);

  // Nothing stored to delete is not a deletion.
  const ItemDeleteOutcome none = test::runTask(deleteItemProducts(&products(), {mock}));
  // Without this rule a list of placeholders alone would be reported as a successful deletion,
  // with no error to say otherwise.
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.deleted, 0);
}

}  // namespace
}  // namespace tallimor
