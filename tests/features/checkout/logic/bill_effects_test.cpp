/*
 * Checks what a stored bill sets in motion: stock counts, batches, recipe ingredients, loyalty
 * points, customer rows, wallet money and the cleared counter. The first group calls the rule
 * functions directly with small tables of cases, so a wrong sum shows without any store behind it.
 * The second group sends whole bills through runBillEffects with one helper, run(), and then reads
 * the result, the pending queues, the customer rows and the requests that reached the back end.
 * Some effects finish after run() has returned, so tests that look at requests or wallet answers
 * wait for them first. Within a test the stores keep what earlier bills left, and several tests
 * build on that order.
 */
#include "features/checkout/logic/bill_effects.h"
#include "features/wallet/providers/wallet_refunds.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/pref_queue.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/loyalty/models/loyalty_settings_model.h"
#include "features/products/models/category.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QProcess>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Every line costs 100 a piece unless the test sets another price, so line("Tea", 3) is worth 300.
// The id joins name and quantity ("Tea3"), which keeps two lines of one name apart when their
// quantities differ. A null message leaves customText unset, while a blank one such as "   " is
// set and can be tested as such.
CartItem line(const char* name, qint64 qty, const char* category = "", const char* message = nullptr) {
  CartItem c;
  c.id = QString::fromUtf8(name) + QString::number(qty);
  c.name = QString::fromUtf8(name);
  c.quantity = qty;
  c.price = 100;
  if (*category) c.category = QString::fromUtf8(category);
  if (message) c.customText = QString::fromUtf8(message);
  return c;
}

// A change is the new quantity less the old one: positive takes from stock, negative gives back.
// With no old list the whole sale counts as new.
TEST(BillEffectsRules, StockMovesByTheSaleOrByTheEditsDifference) {
  using Changes = QList<QPair<QString, qint64>>;
  // "Cake" and "cake" must fold into one entry of 1 + 2 = 3, keyed in lower case and placed where
  // the name was first seen.
  const QList<CartItem> sale = {line("Cake", 1), line("Tea", 3), line("cake", 2)};
  // In the edit case cake is 3 - 4 = -1, tea 3 - 0 = 3 and bun 0 - 2 = -2; the old quantity "2" is
  // text and still counts, and removed names follow the new ones. In the bad entry case tea is
  // already down to 3 - 1 = 2 when the 7 stops the reading, so the old 3 cakes are not taken off
  // and cake stays at 3.
  struct Case {
    const char* what;
    std::optional<QString> old;
    Changes want;
  } cases[] = {
      {"new bill: one entry per name, first seen first", std::nullopt, {{"cake", 3}, {"tea", 3}}},
      {"edit 4 cakes to 3 gives one back; a removed line gives all back",
       R"([{"name":"CAKE","quantity":4},{"name":"Bun","quantity":"2"}])",
       {{"cake", -1}, {"tea", 3}, {"bun", -2}}},
      {"an unreadable old list moves by the new lines", "not json", {{"cake", 3}, {"tea", 3}}},
      {"a bad entry ends the correction; what was taken stays", R"([{"name":"Tea","quantity":1}, 7, {"name":"Cake","quantity":3}])",
       {{"cake", 3}, {"tea", 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(stockChangesByName(sale, c.old), c.want) << c.what;
}

// Sold units come off the first batch until it is empty, then off the next. Emptied batches stay
// in the list at 0, so the places of the others do not shift.
TEST(BillEffectsRules, BatchesGiveInStoredOrder) {
  // Reads the quantities back out of the returned record; comparing numbers keeps the test free of
  // the JSON's spacing and key order.
  const auto batches = [](const QString& text) {
    QList<qint64> out;
    for (const QJsonValue& b : QJsonDocument::fromJson(text.toUtf8()).object().value("batches").toArray())
      out << qint64(b.toObject().value("quantity").toDouble());
    return out;
  };
  // Selling 7 from 5 and 5 empties the first and takes the other 2 from the second, leaving 3.
  // Selling 5 from a single batch of 2 stops at 0: the 3 that are not covered do not make a batch
  // negative.
  struct Case {
    const char* expiry;
    qint64 sold;
    QList<qint64> want;
  } cases[] = {
      {R"({"batches":[{"quantity":5},{"quantity":5}]})", 7, {0, 3}},
      {R"({"batches":[{"quantity":0},{"quantity":4},{"quantity":2}]})", 4, {0, 0, 2}},
      {R"({"batches":[{"quantity":2}]})", 5, {0}},
  };
  for (const Case& c : cases) {
    const auto got = deductBatches(QString::fromUtf8(c.expiry), c.sold);
    // This has to be fatal, because the next line dereferences the result.
    ASSERT_TRUE(got) << c.expiry;
    EXPECT_EQ(batches(*got), c.want) << c.expiry;
  }
  // A record without a batch list stays as it is; one that cannot be read is reported.
  EXPECT_EQ(deductBatches(R"({"date":"2026-01-01"})", 3), std::optional<QString>(R"({"date":"2026-01-01"})"));
  // The error text is an optional out parameter. The calls above leave it out; here it must be
  // filled when no record comes back.
  QString error;
  EXPECT_FALSE(deductBatches("{broken", 3, &error));
  EXPECT_FALSE(error.isEmpty());
}

// Ingredient use is the change of the product times the recipe's quantity, summed over all
// products that share the ingredient. The product's own count and its recipe are handled apart, so
// one can move without the other.
TEST(BillEffectsRules, RecipesMoveTheirIngredientsEvenWhenTheProductDoesNotCountStock) {
  Product cakeP;
  cakeP.id = 1;
  cakeP.name = "Chocolate Cake";
  cakeP.stockAvailable = 4;
  cakeP.autoUpdateStock = true;
  cakeP.recipe = R"([{"ingredient_id":7,"quantity":0.5},{"ingredient_id":8,"quantity":2}])";
  // Both further products start as copies of the cake, so they share its stock of 4 and differ
  // just in the fields set here.
  Product shake = cakeP;
  shake.id = 2;
  shake.name = "Shake";
  shake.autoUpdateStock = false;
  shake.recipe = R"([{"ingredient_id":7,"quantity":1}, "broken", {"ingredient_id":8,"quantity":1}])";
  Product odd = cakeP;
  odd.id = 3;
  odd.name = "Odd";
  // A recipe that cannot be read moves no ingredient, but the product's own count still goes from
  // 4 to 3.
  odd.recipe = "[not json";
  // Milk's stock is given as text on purpose: "10" has to count like the number 10.
  const QList<QVariantMap> ingredients = {{{"id", 7}, {"name", "Cocoa"}, {"stock", 3.0}},
                                          {{"id", 8}, {"name", "Milk"}, {"stock", "10"}}};
  // An edit from 2 cakes to 1 gives one cake and half a unit of cocoa back.
  StockPlan back = planStock({{"chocolate cake", -1}}, {cakeP}, ingredients);
  // Size is checked fatally before the first element is read.
  ASSERT_EQ(back.products.size(), 1);
  // The change is -1, so the count goes up: 4 - (-1) = 5. Cocoa becomes 3 + 0.5 = 3.5 and milk 10
  // + 2 = 12.
  EXPECT_EQ(back.products[0].newStock, 5);
  EXPECT_EQ(back.ingredients, (QList<QPair<qint64, double>>{{7, 3.5}, {8, 12.0}}));
  EXPECT_TRUE(back.lowStock.isEmpty());

  // A sale: the cake and the shake both take cocoa; the shake's bad entry ends its recipe.
  StockPlan sale = planStock({{"chocolate cake", 4}, {"shake", 1}, {"odd", 1}}, {cakeP, shake, odd}, ingredients);
  // Cocoa gives 4 x 0.5 for the cakes and 1 for the shake, 3 - 3 = 0. Milk gives 4 x 2 = 8 for the
  // cakes alone and ends at 2; the shake's milk stands after its bad entry and is not taken,
  // otherwise 1 would be left.
  EXPECT_EQ(sale.ingredients, (QList<QPair<qint64, double>>{{7, 0.0}, {8, 2.0}}));
  // Products show their new count and ingredients a fixed text, in one list. Milk at 2 is not
  // announced, cocoa at 0 is.
  EXPECT_EQ(englishOf(sale.lowStock), (QStringList{"Chocolate Cake (Now: 0)", "Cocoa (Ingredient Low Stock)", "Odd (Now: 3)"}));
  ASSERT_EQ(sale.products.size(), 3);
  EXPECT_EQ(sale.products[1].newStock, 4);  // the shake does not count its own stock
}

// The occasion comes from a line whose category is cake; "Cake" and "cakes" both count, while a
// product named "Cupcake" in "Bakery" does not. The bread's message is passed over for the same
// reason, although its line stands first.
TEST(BillEffectsRules, ACakeMessageNamesTheOccasion) {
  // Stands in as the date of the occasion when the cake has no pickup date, as in the Plum cases.
  const QDate today(2026, 3, 10);
  // The outer spaces must go and the three inner ones must stay in the message. The name starts at
  // the third word, after "Happy Birthday".
  CartItem star = line("Truffle", 1, "Cake", "  Happy Birthday   Little Star ");
  // A pickup date takes the place of today, so the date of birth is 2025-06-05 and not 2026-03-10.
  star.pickupDate = QDateTime(QDate(2025, 6, 5), QTime(10, 0));
  struct Case {
    const char* what;
    QList<CartItem> lines;
    CakeOccasion want;
  } cases[] = {
      {"birthday: name from the third word", {line("Bread", 1, "", "Happy Birthday Sam"), star},
       {"Happy Birthday   Little Star", "2025-06-05", "", "Little Star"}},
      {"two-word anniversary keeps the whole message", {line("Plum", 1, "cakes", "Happy Anniversary")},
       {"Happy Anniversary", "", "2026-03-10", "Happy Anniversary"}},
      {"any other message is a birthday of its own name", {line("Plum", 1, "Cake", "Congrats Asha")},
       {"Congrats Asha", "2026-03-10", "", "Congrats Asha"}},
      {"a blank message or a non-cake line gives none", {line("Plum", 1, "Cake", "   "), line("Cupcake", 1, "Bakery", "Hi")},
       {}},
  };
  // Fields are compared one by one, so a failure names the case and the field that differs.
  for (const Case& c : cases) {
    const CakeOccasion got = cakeOccasionOf(c.lines, {}, today);
    EXPECT_EQ(got.message, c.want.message) << c.what;
    EXPECT_EQ(got.dateOfBirth, c.want.dateOfBirth) << c.what;
    EXPECT_EQ(got.anniversary, c.want.anniversary) << c.what;
    EXPECT_EQ(got.namePart, c.want.namePart) << c.what;
  }
}

// Points are the full steps of spendAmount in the total times pointsEarn: 349.99 holds three steps
// of 100 and earns 30.
TEST(BillEffectsRules, LoyaltyPointsPerSpentStep) {
  LoyaltySettingsModel active;
  active.spendAmount = 100;
  active.pointsEarn = 10;
  active.minPurchaseAmount = 0;
  active.status = "Active";
  LoyaltySettingsModel paused = active;
  paused.status = "Inactive";
  // A step of 0 would mean dividing by zero; such settings have to earn nothing.
  LoyaltySettingsModel freeSpend = active;
  freeSpend.spendAmount = 0;
  // The minimum is inclusive: 499.99 earns 0 and 500 earns 5 x 10 = 50.
  LoyaltySettingsModel highMin = active;
  highMin.minPurchaseAmount = 500;
  // Negative points per step must not take points away from a customer, so 1000 spent gives 0 and
  // not -100.
  LoyaltySettingsModel negative = active;
  negative.pointsEarn = -10;
  // 399.995 has to count as four full steps and earn 40, although cutting it down would leave
  // three. With roundOff set, 399.5 is taken as 400 and earns 40 as well.
  struct Case {
    double total;
    bool roundOff;
    bool on;
    LoyaltySettingsModel settings;
    qint64 want;
  } cases[] = {
      {349.99, false, true, active, 30}, {399.995, false, true, active, 40}, {399.5, true, true, active, 40},
      {349.99, false, false, active, 0}, {349.99, false, true, paused, 0},   {349.99, false, true, freeSpend, 0},
      {499.99, false, true, highMin, 0}, {500, false, true, highMin, 50},   {1000, false, true, negative, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(earnedLoyaltyPoints(c.settings, c.total, c.on, c.roundOff), c.want) << c.total << " " << c.settings.status.toStdString();
}

// The shown name wins unless it is a placeholder such as "Walk-in Customer" or "Dine-in"; then the
// typed name is used, and after it the name from the cake message. With all three empty the result
// is empty.
TEST(BillEffectsRules, NamesAndWalletCharges) {
  EXPECT_EQ(customerRecordName("Asha-1", "Asha", "Star"), "Asha-1");
  EXPECT_EQ(customerRecordName("Walk-in Customer", "", "Little Star"), "Little Star");
  EXPECT_EQ(customerRecordName("Dine-in", "Ravi", "Star"), "Ravi");
  EXPECT_EQ(customerRecordName("", "", ""), "");

  OrderModel wallet;
  wallet.total = 300;
  wallet.paymentMode = "Wallet";
  OrderModel cash = wallet;
  cash.paymentMode = "Cash";
  // The charge is what is due now less what the wallet gave for the earlier bill. A new bill has
  // nothing to take off, so all 450 are charged; against the earlier 300 it is 150.
  EXPECT_EQ(walletChargeFor(450, std::nullopt), 450);
  EXPECT_EQ(walletChargeFor(450, wallet), 150);
  EXPECT_EQ(walletChargeFor(250, wallet), -50);  // a refund, by hand
  // The earlier bill was paid in cash, so the wallet gave nothing for it and nothing is taken off
  // the 450.
  EXPECT_EQ(walletChargeFor(450, cash), 450);
  // Taken with an advance, the wallet gave the advance only: an edit is worked from that.
  OrderModel advance = wallet;
  advance.advancePayment = 100;
  EXPECT_EQ(walletChargeFor(100, advance), 0);
  // Worked from the advance of 100 and not from the total of 300: 150 - 100 = 50, and below 60 -
  // 100 = -40, which is owed to the holder.
  EXPECT_EQ(walletChargeFor(150, advance), 50);
  EXPECT_EQ(walletChargeFor(60, advance), -40);
  EXPECT_EQ(walletChargeFor(450, advance), 350);  // the advance dropped: the whole bill is due now
}

// The effects against the real stores: products and the back end on loopback,
// the customers table in a real SQLite file.
class BillEffectsTest : public test::AppTest {
 protected:
  // The base address and the clock are set before the container exists, so whatever the container
  // creates finds them in place.
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // The fixed day gives effects that need today's date the same answer on each run.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
    // The three products differ in what they count: Brownie its stock, Tea nothing, Muffin its
    // stock and its batches. Muffin's count of 20 and its batches of 5 + 5 do not agree, so a test
    // can tell which of the two figures was moved.
    backend.on("GET", "/api/products", test::ScriptedResponse::json(QJsonArray{
        QJsonObject{{"id", 1}, {"name", "Brownie"}, {"stock_available", 7}, {"auto_update_stock", true}},
        QJsonObject{{"id", 2}, {"name", "Tea"}, {"stock_available", 50}, {"auto_update_stock", false}},
        QJsonObject{{"id", 3}, {"name", "Muffin"}, {"stock_available", 20}, {"auto_update_stock", true},
                    {"track_expiry", true}, {"expiry_date", R"({"batches":[{"quantity":5},{"quantity":5}]})"}}}));
    // The counts never reach the back end here: they must wait in the queue.
    for (const char* path : {"/api/products/1", "/api/products/2", "/api/products/3"})
      backend.on("PUT", path, test::ScriptedResponse::dropped());
    ref = std::make_unique<ProviderContainer>();
    // The override has to be registered before the first read below, since reading the products is
    // what brings the client into use.
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, 400);
      return c;
    });
    auto& products = ref->read(productsProvider);
    // Bills find products by name in this list. If a bill ran before the list had arrived, its
    // lines would be skipped like those of an unknown product.
    ASSERT_TRUE(test::waitUntil([&] { return products.currentProducts().size() == 3; }));
  }
  // The container goes first, while the loopback server and the base class's surroundings are
  // still there for anything it closes.
  void TearDown() override {
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // Sends one bill through all effects and waits for them. Passing previous makes it an edit of
  // that order; passing totals stands for figures stored with the bill that may differ from what
  // the cart works out now.
  BillEffectsResult run(QList<CartItem> lines, const QString& name, const QString& phone,
                        std::optional<OrderModel> previous = std::nullopt, const QString& mode = "Cash",
                        std::optional<CartTotals> totals = std::nullopt) {
    // The cart is filled first because the totals below are read from it, and because the effects
    // are expected to clear it.
    ref->read(cartProvider).restoreCart(lines);
    BillEffectsInput in;
    in.bill.number = "ZT-0007";
    in.bill.lines = lines;
    // An empty name gives the shown name its placeholder while nameField stays empty, which lets
    // the record's name come from the cake message instead.
    in.bill.displayName = name.isEmpty() ? "Walk-in Customer" : name;
    in.bill.payment.mode = mode;
    in.bill.totals = totals.value_or(ref->read(cartProvider).totals());
    in.bill.payment.amountDue = in.bill.totals.grandTotal;
    // The edited id and the previous order describe the same bill, so they are set together from
    // one value.
    if (previous) in.bill.editedId = previous->id;
    in.previousOrder = previous;
    in.nameField = name;
    in.phoneField = phone;
    BillEffectsPrompts prompts;
    // Each alert is stored as a list of its own, so a test sees how many alerts were raised and
    // not just their texts.
    prompts.lowStockAlert = [this](QList<FilledText> list) -> QCoro::Task<void> {
      alerts << englishOf(list);
      co_return;
    };
    // The wallet's answer may come after the test: the list outlives it.
    prompts.notice = [list = notices](QString text, EffectNoticeKind) { *list << text; };
    return test::runTask(runBillEffects(*ref, in, prompts));
  }
  // Maps product id to the count waiting to be sent, which is the new count and not the change.
  QHash<qint64, qint64> queuedStock() { return pending_stock::stockByProduct(); }
  QList<QVariantMap> customers() { return test::runTask(DatabaseHelper::instance().getCustomers()); }

  // Declared before ref: members are destroyed in reverse order, so the server outlives the
  // container even if TearDown did not get to release it.
  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
  QList<QStringList> alerts;
  std::shared_ptr<QStringList> notices = std::make_shared<QStringList>();
};

TEST_F(BillEffectsTest, StockIsQueuedForEveryFoundProductAndLowStockIsAnnounced) {
  // "brownie" is typed in lower case to show that lines find their product whatever the case.
  const BillEffectsResult r = run({line("brownie", 3), line("Tea", 2), line("Muffin", 7), line("Ghost", 1)}, "", "");
  // 7 - 3 = 4; Tea does not count its stock, so nothing of it moves; Ghost is skipped.
  EXPECT_EQ(queuedStock(), (QHash<qint64, qint64>{{1, 4}, {3, 13}}));
  // The alert uses the product's own spelling, not the line's. Muffin at 13 is not low enough to
  // be named.
  EXPECT_EQ(englishOf(r.lowStock), QStringList{"Brownie (Now: 4)"});
  EXPECT_EQ(alerts, QList<QStringList>{englishOf(r.lowStock)});
  // The muffin's batches move with its count: 5 + 5 less 7, batches without ids known by place.
  const pending_stock::Pending muffin = pending_stock::pendingByProduct().value(3);
  // The queue keeps the change next to the new count of 13: -7 is what this till sold.
  EXPECT_EQ(muffin.change, -7);
  EXPECT_EQ(muffin.batchChanges, (QHash<QString, qint64>{{"#0", -5}, {"#1", -2}}));
  // The counter is clear for the next bill.
  EXPECT_TRUE(ref->read(cartProvider).state().isEmpty());
  // A walk-in without name, phone or message leaves no customer row.
  EXPECT_TRUE(customers().isEmpty());
  EXPECT_EQ(r.receipt.orderNumber, "ZT-0007");
  // The receipt lists all four lines, also Ghost, which has no product to move.
  EXPECT_EQ(r.receipt.items.size(), 4);
}

// The setting holds back the alert alone. The low stock list is still worked out and returned, so
// the caller can use it either way.
TEST_F(BillEffectsTest, TheLowStockAlertWaitsForItsSetting) {
  auto& general = ref->read(generalSettingsProvider);
  GeneralSettingsModel s = general.state();
  s.enableLowStockAlert = false;
  // saveSettings answers with an error or with nothing; no value means the setting was stored.
  ASSERT_FALSE(test::runTask(general.saveSettings(s, false)).has_value());
  const BillEffectsResult r = run({line("Brownie", 3)}, "", "");
  EXPECT_EQ(englishOf(r.lowStock), QStringList{"Brownie (Now: 4)"});
  EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(BillEffectsTest, CustomerRecordsFollowTheBillsAndEditsMoveOnlyTheDifference) {
  CartItem star = line("Truffle", 1, "Cake", "Happy Birthday Little Star");
  star.price = 349.99;
  star.pickupDate = QDateTime(QDate(2025, 6, 5), QTime(10, 0));
  // No name is typed, so the row takes "Little Star" from the cake message, and the pickup date
  // becomes the date of birth.
  run({star}, "", "98765 43210");
  QList<QVariantMap> rows = customers();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("full_name").toString(), "Little Star");
  EXPECT_EQ(rows[0].value("date_of_birth").toString(), "2025-06-05");
  EXPECT_EQ(rows[0].value("notes").toString(), "Cake Msg: Happy Birthday Little Star");
  EXPECT_EQ(rows[0].value("order_count").toInt(), 1);
  // Kept as a base, so the check at the end measures just the points that the later bills add.
  const qint64 firstPoints = rows[0].value("loyalty_points").toLongLong();

  // The same phone again adds to the row.
  CartItem tea = line("Tea", 2);
  tea.price = 50;
  run({tea}, "", "98765 43210");
  rows = customers();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("order_count").toInt(), 2);
  // 349.99 for the cake and 2 x 50 for the tea make 449.99.
  EXPECT_DOUBLE_EQ(rows[0].value("total_spent").toDouble(), 449.99);
  // The tea bill carries no message, and that must not wipe the note left by the cake.
  EXPECT_EQ(rows[0].value("notes").toString(), "Cake Msg: Happy Birthday Little Star");

  // That tea bill edited to 4 teas: 100 more spent, not another order.
  OrderModel old;
  // The old order stands for the tea bill just made: its total of 100 is what the edit takes off
  // the new total of 200.
  old.id = 77;
  old.total = 100;
  old.itemsJson = R"([{"name":"Tea","quantity":2}])";
  tea.quantity = 4;
  run({tea}, "", "98765 43210", old);
  rows = customers();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("order_count").toInt(), 2);
  // 449.99 + (200 - 100) = 549.99. Adding the edited bill in full would give 649.99.
  EXPECT_DOUBLE_EQ(rows[0].value("total_spent").toDouble(), 549.99);
  // The points follow the 200 spent since the first bill: 100 from the tea bill and 100 from its
  // edit.
  EXPECT_EQ(rows[0].value("loyalty_points").toLongLong(), firstPoints + 20);
}

// The bill was stored with an offer's figures; by the time its effects run
// the offer may have ended and the cart would work out other ones. The
// receipt, the points and the customer's spend follow the stored bill.
TEST_F(BillEffectsTest, TheReceiptAndTheCustomerFollowTheStoredBillsFigures) {
  CartItem tea = line("Tea", 4);
  tea.price = 50;
  // Four teas at 50 make 200, and the offer takes 20 off, leaving 180. The cart knows nothing of
  // this offer.
  CartTotals stored;
  stored.subtotal = 200;
  stored.offersDiscount = stored.discount = 20;
  stored.grandTotal = 180;
  stored.appliedOfferName = "Tea time";
  ASSERT_NE(stored, [&] {
    ref->read(cartProvider).restoreCart({tea});
    return ref->read(cartProvider).totals();
  }()) << "the cart must work out other figures for this to show anything";
  const BillEffectsResult r = run({tea}, "", "98765 43210", std::nullopt, "Cash", stored);
  EXPECT_DOUBLE_EQ(r.receipt.grandTotal, 180);
  EXPECT_DOUBLE_EQ(r.receipt.subtotal, 200);
  EXPECT_DOUBLE_EQ(r.receipt.discount, 20);
  EXPECT_EQ(r.receipt.offerName.value_or(""), "Tea time");
  const QList<QVariantMap> rows = customers();
  ASSERT_EQ(rows.size(), 1);
  // The row must show 180; a spend of 200 would mean it was taken from the cart's own figures.
  EXPECT_DOUBLE_EQ(rows[0].value("total_spent").toDouble(), 180);
}

// A bill for a known customer sends what the bill changed of her, laid over
// the back end's copy: the email and address the till holds and the GSTIN
// another till gave her meanwhile are never sent blank or old.
TEST_F(BillEffectsTest, ABillForAKnownCustomerChangesOnlyWhatTheBillChanged) {
  // The till's row has the same id and phone as the back end's copy but no GSTIN, so that number
  // can reach the request just by way of the fetched list.
  test::runTask(DatabaseHelper::instance().insertCustomer({{"id", 9},
                                                           {"full_name", "Asha"},
                                                           {"mobile_number", "9876543210"},
                                                           {"email_address", "asha@example.test"},
                                                           {"address", "2 Hill Road"},
                                                           {"created_at", "2026-03-01T10:00:00"}}));
  backend.on("GET", "/api/customers",
             test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 9},
                                                                 {"name", "Asha"},
                                                                 {"phone", "9876543210"},
                                                                 {"email", "asha@example.test"},
                                                                 {"address", "2 Hill Road"},
                                                                 {"gstin", "29ABCDE1234F1Z5"}}}));
  backend.on("POST", "/api/customers", test::ScriptedResponse::json(QJsonObject{{"id", 9}}));
  // The phone finds the customer although the typed name differs, so the name is the one thing
  // this bill changes.
  run({line("Tea", 1)}, "Asha Rao", "9876543210");
  // The customer is sent in the background and may go out after run() has returned.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/customers").isEmpty(); }));
  const QJsonObject body = backend.requestsTo("POST", "/api/customers")[0].json().toObject();
  EXPECT_EQ(body.value("id").toInt(), 9);
  EXPECT_EQ(body.value("name"), "Asha Rao");
  EXPECT_EQ(body.value("email"), "asha@example.test");
  EXPECT_EQ(body.value("address"), "2 Hill Road");
  EXPECT_EQ(body.value("gstin"), "29ABCDE1234F1Z5");
}

// Two new customers without a phone, while the back end is away: each waits
// to be sent under its own row, neither replaces the other.
TEST_F(BillEffectsTest, NewCustomersWithoutAPhoneWaitToBeSentEachUnderItsOwnRow) {
  // With the back end's list refused there is no copy to lay the changes over, so both entries
  // stay in the queue.
  backend.on("GET", "/api/customers", test::ScriptedResponse::json(503, QJsonObject{}));
  run({line("Tea", 1)}, "Asha", "");
  run({line("Tea", 1)}, "Meena", "");
  const auto queued = [] { return pref_queue::read("pending_customers").value_or(QJsonArray()); };
  ASSERT_TRUE(test::waitUntil([&] { return queued().size() == 2; })) << QJsonDocument(queued()).toJson().toStdString();
  QHash<QString, qint64> localIdByName;
  QSet<QString> keys;
  for (const QJsonValue& v : queued()) {
    const QJsonObject entry = v.toObject();
    // A key taken from the phone alone would be the same for both, as both are empty, and the
    // second entry would overwrite the first.
    keys.insert(entry.value("key").toString());
    localIdByName.insert(entry.value("body").toObject().value("name").toString(), entry.value("local_id").toInteger());
  }
  EXPECT_EQ(keys.size(), 2);
  // Fatal, because looking up a missing name below gives 0 and would hide which entry is absent.
  ASSERT_EQ(localIdByName.size(), 2);
  for (const QVariantMap& row : customers())
    EXPECT_EQ(localIdByName.value(row.value("full_name").toString()), row.value("id").toLongLong())
        << "each entry names its own local row";
  // The tries to send end before the test does: a reload joins the ones under way.
  test::runTask(ref->read(customerProvider).fetchCustomers());
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(customerProvider).state().isLoading(); }));
}

TEST_F(BillEffectsTest, WithoutAPhoneOnlyAPhonelessRowOfTheSameNameIsTheSamePerson) {
  // Two rows share the name apart from case and spaces; just the second has no phone. A bill for
  // "Ravi" without a phone must not be credited to the person who gave a number.
  test::runTask(DatabaseHelper::instance().insertCustomer(
      {{"full_name", "Ravi"}, {"mobile_number", "90000 00001"}, {"created_at", "2026-03-01T10:00:00"}, {"order_count", 4}}));
  test::runTask(DatabaseHelper::instance().insertCustomer(
      {{"full_name", " ravi "}, {"mobile_number", ""}, {"created_at", "2026-03-02T10:00:00"}, {"order_count", 1}}));
  run({line("Tea", 1)}, "Ravi", "");
  run({line("Tea", 1)}, "Meena", "");
  // Names are trimmed but keep their case, so "Ravi" and "ravi" stay two keys: the first keeps 4,
  // the second goes from 1 to 2, and Meena gets a new row with 1.
  QHash<QString, int> counts;
  for (const QVariantMap& r : customers()) counts.insert(r.value("full_name").toString().trimmed(), r.value("order_count").toInt());
  EXPECT_EQ(counts, (QHash<QString, int>{{"Ravi", 4}, {"ravi", 2}, {"Meena", 1}}));
}

TEST_F(BillEffectsTest, AFailingCustomersTableStillReachesTheReceipt) {
  customers();  // the table exists
  // The trigger makes inserts into the table fail while reads go on working. It is added through
  // the sqlite3 command line tool, which has to be installed where the test runs.
  QProcess sqlite;
  sqlite.start("sqlite3", {dataPath("dolvane.db"),
                           "CREATE TRIGGER refuse BEFORE INSERT ON customers BEGIN "
                           "SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;"});
  ASSERT_TRUE(sqlite.waitForFinished(10000));
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
  auto& holds = ref->read(holdOrderProvider);
  // Two held bills whose table names share a beginning, so removing the resumed one by a loose
  // match would show.
  holds.holdCart({line("Tea", 1)}, "T4", "", 100);
  holds.holdCart({line("Tea", 1)}, "T14", "", 100);
  holds.resumeOrder(holds.state()[0].id, ref->read(cartProvider), *ref);
  // Confirms that the resumed bill is the one for T4 before the rest relies on it.
  ASSERT_EQ(ref->read(activeTableProvider).state(), std::optional<QString>("T4"));
  // Another till parks a bill for the same table meanwhile.
  holds.syncOnlineHoldOrder("900", {line("Bun", 1)}, "T4", QDateTime::currentDateTime(), {}, 5);
  const BillEffectsResult r = run({line("Tea", 1)}, "Asha", "91234 56789");
  // The failure is both returned to the caller and shown once as a notice; the steps after it
  // still run, as the checks below show.
  ASSERT_TRUE(r.customerError.has_value());
  ASSERT_EQ(notices->size(), 1);
  EXPECT_TRUE((*notices)[0].startsWith("Customer record not saved: ")) << (*notices)[0].toStdString();
  EXPECT_TRUE(ref->read(cartProvider).state().isEmpty());
  EXPECT_FALSE(ref->read(activeTableProvider).state().has_value());
  // The bill resumed and billed is gone for good; the other bill at T4 and the one at T14 stay.
  QStringList left;
  for (const HoldOrder& h : holds.state()) left << h.customerName;
  // T4 is still listed because the other till's bill has that name too, so the billed one cannot
  // be removed by table name alone.
  EXPECT_EQ(left, (QStringList{"T14", "T4"}));
  // The list above is what memory holds; the stored file is checked as well, since that is what a
  // restart would read.
  EXPECT_FALSE(QString::fromUtf8(readBytes(HoldOrderNotifier::filePath())).contains("\"open\""));
  EXPECT_EQ(r.receipt.customerPhone, std::optional<QString>("91234 56789"));
}

// Raised, the bill charges the difference under a reference of its own;
// lowered, the holder is owed the difference; paid another way, the holder is
// owed all the wallet gave for it, once: what the passbook shows the bill
// took when it was made, which this till has no record of, too.
TEST_F(BillEffectsTest, AnEditedWalletBillChargesOrOwesOnlyTheDifference) {
  // The pay request succeeds, so the first charge can settle; the passbook below reports 100
  // already taken for this same bill number.
  backend.on("POST", "/api/wallet/pay", test::ScriptedResponse::json(QJsonObject{{"success", true}}));
  backend.on("GET", "/api/wallet",
             test::ScriptedResponse::json(QJsonArray{QJsonObject{
                 {"id", 5}, {"customer_name", "Asha"}, {"customer_phone", "91234 56789"}, {"balance_after", 1000}}}));
  backend.on("GET", "/api/wallet/transactions",
             test::ScriptedResponse::json(
                 QJsonArray{QJsonObject{{"type", "PURCHASE"}, {"amount", 100}, {"bill_number", "ZT-0007"}}}));
  OrderModel old;
  old.id = 12;
  old.total = 100;
  old.paymentMode = "Wallet";
  old.itemsJson = R"([{"name":"Tea","quantity":1}])";
  // Three teas at 100 make 300. The wallet gave 100 before, so 200 is charged.
  CartItem tea = line("Tea", 3);
  run({tea}, "Asha", "91234 56789", old, "Wallet");
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/wallet/pay").isEmpty(); }));
  const QJsonObject body = backend.requestsTo("POST", "/api/wallet/pay").first().json().toObject();
  EXPECT_DOUBLE_EQ(body.value("amount").toDouble(), 200);
  EXPECT_EQ(body.value("bill_number").toString(), "ZT-0007");

  // A missing queue is read as a list with one element, so the wait ends just when the queue is
  // there and empty, which means the charge is settled.
  ASSERT_TRUE(test::waitUntil([&] { return pref_queue::read("pending_wallet_moves").value_or(QJsonArray{1}).isEmpty(); }));

  // Lowered: nothing is charged; the refund waits to be paid by a person.
  notices->clear();
  // The bill is still 300 but now replaces one of 400: 300 - 400 = -100, owed to the holder.
  old.total = 400;
  run({tea}, "Asha", "91234 56789", old, "Wallet");
  EXPECT_EQ(*notices, QStringList{"Refund 100.00 for ZT-0007 waits on the Wallets screen"});
  QList<QJsonObject> owed = wallet_refunds::owedRefunds();
  ASSERT_EQ(owed.size(), 1);
  EXPECT_EQ(owed.first().value("amount").toDouble(), 100);
  EXPECT_EQ(owed.first().value("phone").toString(), "91234 56789");
  // Still the one request from the first step: a refund must not go out as a payment.
  EXPECT_EQ(backend.requestsTo("POST", "/api/wallet/pay").size(), 1);

  // Paid in cash now: the 300 the wallet gave goes back, in place of the 100.
  notices->clear();
  old.total = 300;
  // Run twice to show that the same bill does not owe the refund twice. The 300 is the 100 in the
  // passbook and the 200 charged above, and it replaces the entry of 100.
  run({tea}, "Asha", "91234 56789", old, "Cash");
  run({tea}, "Asha", "91234 56789", old, "Cash");
  EXPECT_EQ(notices->first(), "Refund 300.00 for ZT-0007 waits on the Wallets screen");
  owed = wallet_refunds::owedRefunds();
  ASSERT_EQ(owed.size(), 1);
  EXPECT_EQ(owed.first().value("amount").toDouble(), 300);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/wallet/refill").isEmpty()) << "a refund went out without a person";
}

TEST_F(BillEffectsTest, AFailedWalletPaymentIsShownInRed) {
  // The reason in the reply has to reach the notice word for word, after the bill's number.
  backend.on("POST", "/api/wallet/pay", test::ScriptedResponse::json(400, QJsonObject{{"error", "Insufficient balance"}}));
  run({line("Tea", 1)}, "Asha", "91234 56789", std::nullopt, "Wallet");
  // The charge is answered after run() has returned, so the notice has to be waited for.
  ASSERT_TRUE(test::waitUntil([&] { return !notices->isEmpty(); }, 5000));
  EXPECT_EQ(notices->first(), "Wallet payment failed for ZT-0007: Insufficient balance");
}

}  // namespace
}  // namespace tallimor
