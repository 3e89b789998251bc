#include "features/counter/providers/hold_order_provider.h"

#include "features/counter/logic/counter_holds.h"

#include "core/network/sync_fixture.h"
#include "features/counter/providers/cart_provider.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using test::ScriptedResponse;

CartItem line(const QString& id, double price, qint64 quantity, std::optional<QString> customText = std::nullopt) {
  CartItem l;
  l.id = id;
  l.name = id;
  l.price = price;
  l.quantity = quantity;
  l.customText = std::move(customText);
  return l;
}

QString token(const QJsonObject& payload) {
  return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
         QString::fromLatin1(QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64(
             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".c2ln");
}

QStringList ids(const QList<HoldOrder>& list) {
  QStringList out;
  for (const HoldOrder& h : list) out << h.id;
  return out;
}

class HoldOrdersTest : public test::SyncTest {
 protected:
  void SetUp() override {
    test::SyncTest::SetUp();
    prefs().setString("device_hold_till_id", "5001");
  }
  HoldOrderNotifier& holds() { return ref->read(holdOrderProvider); }
  const QList<HoldOrder>& bills() { return holds().state(); }
  void signIn(const QJsonValue& shopId = "7") {
    QJsonObject payload{{"sub", "owner"}};
    if (!shopId.isUndefined()) payload.insert("shopId", shopId);
    prefs().setString("shop_token", token(payload));
  }
  // The back end's held-bills list: answered with these bills from now on.
  void backEndHolds(const QJsonArray& list) { backend().on("GET", "/api/hold-orders", ScriptedResponse::json(list)); }
  static QJsonObject remoteBill(const QString& id, const QString& label, const QJsonArray& lines,
                                const QString& phone = {}) {
    return QJsonObject{{"id", id}, {"customer_name", label}, {"customer_phone", phone}, {"total_amount", 0},
                       {"created_at", "2025-05-30 08:00:00"},
                       {"items_json", QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))}};
  }
  void pull() { test::runTask(sync().runStep(QStringLiteral("held bills"))); }
  bool delivered() { return test::waitUntil([this] { return holds().owedCount() == 0; }); }
  bool settled() { return test::waitUntil([this] { return !holds().isSending(); }); }
};

// --- Parking and matching -------------------------------------------------------

TEST_F(HoldOrdersTest, NextIdFollowsTheHighestOfOurNumbers) {
  struct Case {
    QStringList parked;
    QString next;
  };
  // This till's part is 5001; another till's bills never move its numbers.
  const Case cases[] = {{{"H5001001", "H5001007", "X9", "H7002009", "H009"}, "H5001008"},
                        {{}, "H5001001"},
                        {{"H5001999"}, "H50011000"},
                        {{"77", "H"}, "H5001001"}};
  for (const Case& c : cases) {
    fresh();
    for (const QString& id : c.parked) holds().syncOnlineHoldOrder(id, {}, "label " + id, clock->now(), {}, 0);
    holds().holdCart({line("Tea", 20, 1)}, "Walk-in", {}, 20);
    EXPECT_EQ(bills().last().id, c.next) << c.parked.join(',').toStdString();
  }
}

TEST_F(HoldOrdersTest, HoldingAgainMergesIntoTheMatchingBillOrParksANewOne) {
  struct Hold {
    QString label;
    QString phone;
    std::optional<qint64> online;
    std::optional<QString> table;
  };
  struct Case {
    const char* what;
    Hold first;
    Hold second;
    int bills;
  };
  const Case cases[] = {
      {"same label, no phone, no online id", {"Walk-in"}, {"Walk-in"}, 1},
      {"same phone, other table", {"T1", "98765", {}, "T1"}, {"T2", "98765", {}, "T2"}, 2},
      {"same phone, one table missing", {"T1", "987650", {}, "T1"}, {"Counter", "987650"}, 1},
      {"phone parsed from the label", {"T1 • Ann (9876543210)"}, {"T9", " 9876543210 "}, 1},
      {"same online order", {"A", {}, 501}, {"B", {}, 501}, 1},
      {"same label but the parked bill is online", {"Walk-in", {}, 501}, {"Walk-in"}, 2},
      {"empty label", {""}, {""}, 2},
  };
  for (const Case& c : cases) {
    fresh();
    holds().holdCart({line("Tea", 20, 1), line("Cake", 100, 1, "Happy")}, c.first.label, c.first.phone, 120,
                     c.first.online, {}, c.first.table);
    holds().holdCart({line("Tea", 20, 2), line("Cake", 100, 1, "Other"), line("Bun", 5, 1)}, c.second.label,
                     c.second.phone, 145, c.second.online, {}, c.second.table);
    ASSERT_EQ(bills().size(), c.bills) << c.what;
    if (c.bills != 1) continue;
    const HoldOrder& b = bills().first();
    EXPECT_EQ(b.id, "H5001001") << c.what;
    EXPECT_EQ(b.customerName, c.first.label) << c.what;
    EXPECT_DOUBLE_EQ(b.totalAmount, 265) << c.what;
    // Equal lines (id, modifier and text) add up; another text is a line of its own.
    ASSERT_EQ(b.items.size(), 4) << c.what;
    EXPECT_EQ(b.items[0].quantity, 3) << c.what;
    EXPECT_EQ(b.items[1].customText, "Happy") << c.what;
    EXPECT_EQ(b.items[2].customText, "Other") << c.what;
  }
}

TEST_F(HoldOrdersTest, ResumingFillsTheCartAndTheCounterFieldsThenDropsTheBill) {
  struct Case {
    const char* what;
    QString label;
    std::optional<QString> table;
    std::optional<qint64> online;
    std::optional<QString> activeTable;
    std::optional<QString> name;
    std::optional<QString> phone;
  };
  const Case cases[] = {
      {"walk-in", "Walk-in", {}, {}, "Walk-in", {}, {}},
      {"online label", "T4 • Guest (9876543210)", {}, 88, "T4 • Guest (9876543210)", "Guest", "9876543210"},
      {"table given", "T4 • Guest (9876543210)", "T4", {}, "T4", "Guest", "9876543210"},
      {"empty label", "", {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    fresh();
    CartNotifier& cart = ref->read(cartProvider);
    cart.addItem(line("Old", 1, 1));
    holds().holdCart({line("Tea", 20, 2)}, c.label, {}, 40, c.online, {}, c.table);
    holds().resumeOrder("H5001001", cart, *ref);
    ASSERT_EQ(cart.state().size(), 1) << c.what;
    EXPECT_EQ(cart.state()[0].id, "Tea") << c.what;
    EXPECT_EQ(ref->read(activeTableProvider).state(), c.activeTable) << c.what;
    EXPECT_EQ(ref->read(holdCustomerNameProvider).state(), c.name) << c.what;
    EXPECT_EQ(ref->read(holdCustomerPhoneProvider).state(), c.phone) << c.what;
    EXPECT_EQ(ref->read(editingOrderIdProvider).state(), c.online) << c.what;
    EXPECT_TRUE(bills().isEmpty()) << c.what;
  }
}

// The cart lives in memory only: a resumed bill stays in the file until its
// cart is emptied, and a restart before then brings it back to the strip.
TEST_F(HoldOrdersTest, AResumedBillSurvivesARestartUntilItsCartIsEmptied) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(QJsonObject{}));
  holds().holdCart({line("Tea", 20, 2)}, "T1", {}, 40, {}, {}, QStringLiteral("T1"));
  holds().holdCart({line("Cake", 100, 1)}, "T2", {}, 100, {}, {}, QStringLiteral("T2"));
  ASSERT_TRUE(delivered());
  const HoldOrder resumed = bills().first();
  holds().resumeOrder(resumed.id, ref->read(cartProvider), *ref);
  ASSERT_TRUE(delivered());
  EXPECT_EQ(ids(bills()), QStringList{"H5001002"});

  restart();  // killed with Tea in the cart
  EXPECT_EQ(ids(bills()), (QStringList{"H5001002", "H5001001"}));
  EXPECT_EQ(bills().last(), resumed);
  // The back end dropped it at the resume: it owes a save there again.
  EXPECT_EQ(holds().owedCount(), 1);

  // Resumed again and its cart emptied (billed, held again or cleared): gone after a restart too.
  CartNotifier& cart = ref->read(cartProvider);
  holds().resumeOrder("H5001001", cart, *ref);
  cart.clearCart();
  restart();
  EXPECT_EQ(ids(bills()), QStringList{"H5001002"});
}

// A person who empties a resumed bill's cart and then undoes it has the bill
// at the counter again: a restart must bring it back as before. A bill held
// again has left the counter for good, whatever an undo brings back.
TEST_F(HoldOrdersTest, AnUndoThatBringsAResumedBillBackKeepsItSafeAcrossARestart) {
  struct Row {
    const char* what;
    std::function<void(ProviderContainer&)> empty;
    QStringList strip;  // the held bills after the undo and a restart
  };
  const QList<Row> rows = {
      {"its lines removed one by one",
       [](ProviderContainer& r) {
         r.read(cartProvider).removeItem("Tea");
         r.read(cartProvider).removeItem("Bun");
       },
       {"H5001001"}},
      // Held again under the number that came free: one bill, not the old one beside it.
      {"held again at the counter", [](ProviderContainer& r) { counter_holds::performHold(r); }, {"H5001001"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fresh();
    prefs().setString("device_hold_till_id", "5001");
    signIn();
    backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
    backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(QJsonObject{}));
    holds().holdCart({line("Tea", 20, 2), line("Bun", 10, 1)}, "T1", {}, 50, {}, {}, QStringLiteral("T1"));
    CartNotifier& cart = ref->read(cartProvider);
    holds().resumeOrder("H5001001", cart, *ref);
    row.empty(*ref);
    ASSERT_TRUE(cart.state().isEmpty());
    cart.undo();
    ASSERT_FALSE(cart.state().isEmpty());
    ASSERT_TRUE(delivered());
    restart();
    EXPECT_EQ(ids(bills()), row.strip);
  }
}

TEST_F(HoldOrdersTest, UnknownIdsAndEmptyLabelsChangeNothing) {
  CartNotifier& cart = ref->read(cartProvider);
  cart.addItem(line("Old", 1, 1));
  holds().holdCart({line("Tea", 20, 1)}, "", {}, 20);
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  holds().resumeOrder("H404", cart, *ref);
  holds().removeHoldByCustomerName("");
  EXPECT_EQ(cart.state()[0].id, "Old");
  EXPECT_EQ(ids(bills()), (QStringList{"H5001001", "H5001002"}));
  EXPECT_FALSE(ref->read(activeTableProvider).state());

  holds().removeHoldByCustomerName("T1");
  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});
  holds().clearAll();
  EXPECT_TRUE(bills().isEmpty());
}

// --- Bills from the back end ------------------------------------------------------

TEST_F(HoldOrdersTest, ARemoteBillWithAParkedLabelMergesLineByLineAndIsAnnounced) {
  CartItem tea = line("Tea", 20, 1);
  tea.note = "no sugar";
  tea.selectedModifier = "Large";
  tea.taxPercentage = 5;
  holds().holdCart({tea}, "T1", {}, 20, {}, {}, QStringLiteral("T1"));
  holds().syncOnlineHoldOrder("501", {line("Tea", 25, 2), line("Bun", 5, 3)}, "T1", clock->now(), {}, 999);

  ASSERT_EQ(bills().size(), 1);
  const HoldOrder& b = bills().first();
  EXPECT_EQ(b.id, "H5001001");
  ASSERT_EQ(b.items.size(), 2);
  EXPECT_EQ(b.items[0].quantity, 3);
  EXPECT_EQ(b.items[0].note, "no sugar");
  EXPECT_EQ(b.items[0].selectedModifier, "Large");
  EXPECT_DOUBLE_EQ(b.items[0].price, 20);
  EXPECT_DOUBLE_EQ(b.totalAmount, 20 * 3 + 5 * 3);
  EXPECT_EQ(ref->read(onlineOrderNotificationProvider).state(), b);

  // Taken in once: the back end's later copy is not merged again.
  holds().syncOnlineHoldOrder("501", {line("Tea", 25, 9)}, "T1", clock->now(), {}, 999);
  EXPECT_EQ(bills().first().items[0].quantity, 3);

  holds().syncOnlineHoldOrder("502", {line("Cake", 100, 1)}, "Online • Di (5551234)", clock->now(), {}, 100);
  ASSERT_EQ(bills().size(), 2);
  EXPECT_EQ(bills().last().realCustomerName, "Di");
  EXPECT_EQ(bills().last().customerPhone, "5551234");
  EXPECT_EQ(bills().last().tableNo, "Online");
  EXPECT_EQ(ref->read(onlineOrderNotificationProvider).state()->id, "502");
}

// --- The back end's copy ------------------------------------------------------------

TEST_F(HoldOrdersTest, SavesAndDeletesCarryTheTokenAndAnEncodedShopId) {
  signIn("7&x=1/2");
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(QJsonObject{}));
  holds().holdCart({line("Tea", 20, 2)}, "T1 • Ann (9876543210)", {}, 40, 9, "Ann", QStringLiteral("T1"));
  ASSERT_TRUE(delivered());
  holds().removeHold("H5001001");
  ASSERT_TRUE(delivered());

  const auto posts = backend().requestsTo("POST", "/api/hold-orders");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].header("Authorization"), "Bearer " + prefs().getString("shop_token", {}).toUtf8());
  EXPECT_EQ(posts[0].query.queryItems(QUrl::FullyDecoded),
            (QList<QPair<QString, QString>>{{"shop_id", "7&x=1/2"}}));
  const QJsonObject body = posts[0].json().toObject();
  EXPECT_EQ(QStringList(body.keys()), (QStringList{"customer_name", "customer_phone", "id", "items", "total_amount"}));
  EXPECT_EQ(body.value("id"), "H5001001");
  EXPECT_EQ(body.value("customer_phone"), "9876543210");
  EXPECT_EQ(body.value("items").toArray().at(0).toObject().value("quantity"), 2);

  const auto deletes = backend().requestsTo("DELETE", "/api/hold-orders/H5001001");
  ASSERT_EQ(deletes.size(), 1);
  EXPECT_EQ(deletes[0].header("Authorization"), posts[0].header("Authorization"));
  EXPECT_EQ(deletes[0].query.queryItemValue("shop_id", QUrl::FullyDecoded), "7&x=1/2");
}

// Two tills hold within one pull of each other: neither knows the other's
// bill yet, so only each till's own part keeps their ids apart.
TEST_F(HoldOrdersTest, TwoTillsHoldingBetweenPullsGetTheirOwnIdsAndBillingOneKeepsTheOther) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  ASSERT_TRUE(delivered());
  const QString first = bills().first().id;

  // The second till: its own device key and its own file.
  prefs().setString("device_hold_till_id", "6002");
  ASSERT_TRUE(QFile::remove(HoldOrderNotifier::filePath()));
  restart();
  holds().holdCart({line("Cake", 100, 1)}, "T2", {}, 100);
  ASSERT_TRUE(delivered());
  const QString second = bills().first().id;
  EXPECT_TRUE(isValidHoldId(second)) << second.toStdString();
  EXPECT_NE(second, first);

  backend().on("DELETE", "/api/hold-orders/" + second, ScriptedResponse::json(QJsonObject{}));
  holds().removeHold(second);
  ASSERT_TRUE(delivered());
  EXPECT_EQ(backend().requestsTo("DELETE", "/api/hold-orders/" + second).size(), 1);
  EXPECT_TRUE(backend().requestsTo("DELETE", "/api/hold-orders/" + first).isEmpty());
}

TEST_F(HoldOrdersTest, WithoutAShopInTheTokenNothingIsSentAndBillsStayLocal) {
  const QString tokens[] = {"demo-token-without-dots", "a.!!!.c", token(QJsonObject{{"sub", "x"}}),
                            token(QJsonObject{{"shopId", ""}}), ""};
  for (const QString& t : tokens) {
    fresh();
    if (!t.isEmpty()) prefs().setString("shop_token", t);
    holds().holdCart({line("Tea", 20, 1)}, "Walk-in", {}, 20);
    pull();
    holds().removeHold("H5001001");
    holds().holdCart({line("Tea", 20, 1)}, "T2", {}, 20);
    EXPECT_EQ(backend().requestCount(), 0) << t.toStdString();
    EXPECT_EQ(holds().owedCount(), 0) << t.toStdString();
    EXPECT_EQ(ids(bills()), QStringList{"H5001001"}) << t.toStdString();
  }
}

TEST_F(HoldOrdersTest, ABackEndThatFailsThenAnswersGetsTheSaveOnceAndTheDeleteOnce) {
  signIn();
  backEndHolds({});
  backend().once("POST", "/api/hold-orders", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backend().once("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(502, QJsonObject{}));
  backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(QJsonObject{}));

  holds().holdCart({line("Tea", 20, 1)}, "Walk-in", {}, 20);
  ASSERT_TRUE(settled());
  EXPECT_EQ(holds().owedCount(), 1);
  pull();
  EXPECT_EQ(holds().owedCount(), 0);
  pull();
  EXPECT_EQ(backend().requestsTo("POST", "/api/hold-orders").size(), 2);  // the failed one and one more

  holds().removeHold("H5001001");
  ASSERT_TRUE(settled());
  EXPECT_EQ(holds().owedCount(), 1);
  pull();
  pull();
  EXPECT_EQ(backend().requestsTo("DELETE", "/api/hold-orders/H5001001").size(), 2);
  EXPECT_EQ(holds().owedCount(), 0);
  EXPECT_TRUE(bills().isEmpty());
}

TEST_F(HoldOrdersTest, ARestartKeepsTheParkedBillsAndWhatTheBackEndStillOwes) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(503, QJsonObject{}));
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20, {}, {}, QStringLiteral("T1"));
  holds().holdCart({line("Cake", 100, 1)}, "T2", "5551234", 100, 77, "Bo");
  holds().syncOnlineHoldOrder("900", {line("Bun", 5, 2)}, "Online • Cy (5559876)", clock->now(), {}, 10);
  ASSERT_TRUE(settled());
  const QList<HoldOrder> before = bills();

  restart();
  EXPECT_EQ(bills(), before);
  EXPECT_EQ(holds().remoteIds(), QSet<QString>{"900"});
  EXPECT_EQ(holds().owedCount(), 2);

  // The bill taken in before the restart is not taken in twice.
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backEndHolds({remoteBill("900", "Online • Cy (5559876)", {QJsonObject{{"id", "Bun"}, {"quantity", 2}}}),
                remoteBill("H5001001", "T1", {QJsonObject{{"id", "Tea"}, {"quantity", 1}}}),
                remoteBill("H5001002", "T2", {QJsonObject{{"id", "Cake"}, {"quantity", 1}}})});
  pull();
  EXPECT_EQ(holds().owedCount(), 0);
  EXPECT_EQ(ids(bills()), (QStringList{"H5001001", "H5001002", "900"}));
  EXPECT_EQ(bills()[2].items, before[2].items);
}

TEST_F(HoldOrdersTest, ABilledHoldNeverComesBackFromAPullThatStillListsIt) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backEndHolds({remoteBill("H5001001", "T1", {QJsonObject{{"id", "Tea"}, {"quantity", 1}}})});
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  ASSERT_TRUE(delivered());

  // Billed before any pull took it in: only the owed delete knows about it.
  backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(500, QJsonObject{}));
  holds().removeHoldByCustomerName("T1");
  ASSERT_TRUE(settled());
  pull();  // the delete fails again; the list still holds the bill
  EXPECT_TRUE(bills().isEmpty());

  backend().on("DELETE", "/api/hold-orders/H5001001", ScriptedResponse::json(QJsonObject{}));
  pull();  // the delete goes through, but this list was made before it
  EXPECT_TRUE(bills().isEmpty());
  EXPECT_EQ(holds().owedCount(), 0);

  restart();
  pull();
  EXPECT_TRUE(bills().isEmpty());

  backEndHolds({});
  pull();
  // The number is free again and a new bill under it is taken in as usual.
  holds().holdCart({line("Cake", 100, 1)}, "T5", {}, 100);
  ASSERT_TRUE(delivered());
  backEndHolds({remoteBill("H5001001", "T5", {QJsonObject{{"id", "Cake"}, {"quantity", 1}}})});
  pull();
  EXPECT_EQ(holds().remoteIds(), QSet<QString>{"H5001001"});
  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});
}

TEST_F(HoldOrdersTest, APullAnsweredAfterALocalChangeDoesNotUndoIt) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backend().on("DELETE", "/api/hold-orders/H5001002", ScriptedResponse::json(QJsonObject{}));
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  holds().holdCart({line("Cake", 100, 1)}, "T2", {}, 100);
  ASSERT_TRUE(delivered());

  // The back end's list as it stood before the changes below.
  ScriptedResponse slow = ScriptedResponse::json(
      QJsonArray{remoteBill("H5001001", "T1", {QJsonObject{{"id", "Tea"}, {"price", 20}, {"quantity", 1}}}),
                 remoteBill("H5001002", "T2", {QJsonObject{{"id", "Cake"}, {"price", 100}, {"quantity", 1}}})});
  slow.delayMs = 400;
  backend().on("GET", "/api/hold-orders", slow);
  auto running = sync().runStep(QStringLiteral("held bills"));
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/hold-orders").size() == 1; }));
  holds().holdCart({line("Bun", 5, 4)}, "T1", {}, 20);  // adds to H5001001
  holds().removeHold("H5001002");                            // billed
  ASSERT_TRUE(delivered());
  test::runTask(std::move(running));

  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});
  ASSERT_EQ(bills()[0].items.size(), 2);
  EXPECT_EQ(bills()[0].items[1].id, "Bun");
}

TEST_F(HoldOrdersTest, ADamagedFileIsMovedAsideAndTheCounterStartsEmpty) {
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  const QString path = HoldOrderNotifier::filePath();
  ASSERT_TRUE(QFile::exists(path));
  const QByteArray cases[] = {"{\"holds\":[{\"id\":", "[1,2]", "{\"holds\":[{\"id\":\"H5001001\",\"items\":5}]}"};
  for (const QByteArray& damaged : cases) {
    writeBytes(path, damaged);
    test::LogCapture log;
    restart();
    EXPECT_TRUE(bills().isEmpty()) << damaged.constData();
    EXPECT_TRUE(log.contains("is damaged")) << damaged.constData();
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({"held_bills.json.corrupt_*"});
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(readBytes(QFileInfo(path).dir().filePath(aside.last())), damaged);
    QFile::remove(QFileInfo(path).dir().filePath(aside.last()));
  }
  holds().holdCart({line("Tea", 20, 1)}, "T1", {}, 20);
  restart();
  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});
}

TEST_F(HoldOrdersTest, ABillTheBackEndNoLongerListsIsDroppedOnlyWhenTakenInFromIt) {
  signIn();
  backend().on("POST", "/api/hold-orders", ScriptedResponse::json(QJsonObject{}));
  backEndHolds({remoteBill("501", "Online • Ann (5551234)", {QJsonObject{{"id", "Tea"}, {"quantity", 1}}}),
                QJsonObject{{"id", "../x"}, {"customer_name", "bad"}}});
  holds().holdCart({line("Cake", 100, 1)}, "T2", {}, 100);
  ASSERT_TRUE(delivered());
  test::LogCapture log;
  pull();
  EXPECT_EQ(ids(bills()), (QStringList{"H5001001", "501"}));
  EXPECT_TRUE(log.contains("Ignoring a held bill"));

  backEndHolds({});
  pull();
  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});  // never taken in from the back end: kept
  EXPECT_TRUE(holds().remoteIds().isEmpty());

  backend().on("GET", "/api/hold-orders", ScriptedResponse::json(500, QJsonObject{}));
  pull();  // an error answer cleans nothing
  EXPECT_EQ(ids(bills()), QStringList{"H5001001"});
}

}  // namespace
}  // namespace tallimor
