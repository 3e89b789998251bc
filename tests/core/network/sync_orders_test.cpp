#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "support/bills.h"
#include "support/log_capture.h"
#include "sync_fixture.h"

#include <functional>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::ScriptedResponse;
using test::sampleBill;

class SyncOrdersTest : public test::SyncTest {
 protected:
  // Bills INV-<n>, newest first as the order store queues them, each also in the vault.
  void queueBills(std::initializer_list<int> numbers) {
    QJsonArray list;
    for (int n : numbers) {
      list.append(sampleBill(n));
      OfflineVaultService::savePendingOrder(sampleBill(n));
    }
    setQueue("pending_orders", list);
  }
  QStringList queuedNumbers() {
    QStringList out;
    for (const auto& v : queue("pending_orders")) out << v.toObject().value("order_number").toString();
    return out;
  }
  QStringList vaultNumbers() {
    QStringList out;
    for (const auto& o : OfflineVaultService::getAllVaultOrders()) out << o.value("order_number").toString();
    out.sort();
    return out;
  }
  int posts() const { return backend().requestsTo("POST", "/api/orders").size(); }

  // The back end stores every post (`stored`, ids from 100) and lists it; the
  // service goes (a log-out) while the pass's post number `travelling` waits
  // for its answer, which comes after.
  void goWhilePostTravels(QJsonArray& stored, int travelling) {
    backend().off("GET", "/api/orders");
    backend().setFallback([&stored, travelling, this](const test::RecordedRequest& r) {
      if (r.method == "GET") return ScriptedResponse::json(stored);
      QJsonObject copy = r.json().toObject();
      copy.insert("id", 100 + stored.size());
      stored.append(copy);
      if (stored.size() == travelling) backend().hold();
      return ScriptedResponse::json(201, copy);
    });
    QCoro::Task<void> first = sync().runStep(QStringLiteral("pending_orders"));
    ASSERT_TRUE(test::waitUntil([&] { return posts() == travelling; }));
    makeProviders();
    backend().release();
    test::runTask(std::move(first));
  }
  int lookups() const { return backend().requestsTo("GET", "/api/orders").size(); }

  static QString token(const QByteArray& payload) {
    return QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." +
                               payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                               ".c2ln");
  }
};

// The back end's copy of sampleBill(n) as its list sends it.
QJsonObject serverCopy(int n, const QJsonValue& total, const QString& createdAt) {
  QJsonObject o = sampleBill(n);
  o.insert("id", 900 + n);
  o.insert("total", total);
  o.insert("created_at", createdAt);
  return o;
}

ScriptedResponse duplicate(int n) {
  return ScriptedResponse::json(
      409, QJsonObject{{"error", "Database error"},
                       {"details", QStringLiteral("Duplicate entry 'INV-%1' for key 'order_number'").arg(n)}});
}

TEST_F(SyncOrdersTest, APassDeliversWhatItCanAndKeepsTheRestWithItsErrors) {
  struct Case {
    const char* name;
    std::function<void(FakeBackend&)> script;  // answers for INV-3, the first bill tried
    QStringList left;
    QStringList errors;
    QString lastStatus;
  };
  const QString iso = QStringLiteral("2025-05-30T09:15:42.000Z");
  const Case cases[] = {
      {"every bill accepted", [](FakeBackend&) {}, {}, {}, "success"},
      {"the second bill meets a dropped connection: it and the third wait, without an entry",
       [](FakeBackend& b) {
         b.once("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
         b.on("POST", "/api/orders", ScriptedResponse::dropped());
       },
       {"INV-2", "INV-1"}, {}, "success"},
      {"status 202 keeps the bill with its exact entry",
       [](FakeBackend& b) { b.once("POST", "/api/orders", ScriptedResponse::json(202, QJsonObject{{"queued", true}})); },
       {"INV-3"}, {"Order INV-3: Status: 202, Body: {\"queued\":true}"}, "failed"},
      {"Duplicate entry with the same bill on the back end (same time to the second)",
       [iso](FakeBackend& b) {
         b.once("POST", "/api/orders", duplicate(3));
         b.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(3, "295.05", iso)}));
       },
       {}, {}, "success"},
      {"Duplicate entry held by a bill with the same lines made at another time (another till's)",
       [](FakeBackend& b) {
         b.once("POST", "/api/orders", duplicate(3));
         b.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(3, 295.049, "2025-05-30 10:00:00")}));
       },
       {}, {"Order INV-3: Duplicate entry on the server holds a different bill with this number"}, "failed"},
      {"Duplicate entry held by a different bill",
       [iso](FakeBackend& b) {
         b.once("POST", "/api/orders", duplicate(3));
         b.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(3, 100, iso)}));
       },
       // It would meet the same answer for ever: it waits for a person on the "Not delivered" list.
       {}, {"Order INV-3: Duplicate entry on the server holds a different bill with this number"}, "failed"},
      {"Duplicate entry while the order list cannot be read",
       [](FakeBackend& b) {
         b.once("POST", "/api/orders", duplicate(3));
         b.on("GET", "/api/orders", ScriptedResponse::json(500, QJsonObject{}));
       },
       // The bills queued since before the start cannot be checked either, so they wait too.
       {"INV-3", "INV-2", "INV-1"},
       {"Order INV-3: Duplicate entry on the server could not be checked against its order list"}, "failed"},
      {"an error answer with details",
       [](FakeBackend& b) {
         b.once("POST", "/api/orders", ScriptedResponse::json(500, QJsonObject{{"details", "Deadlock found"}}));
       },
       {"INV-3"}, {"Order INV-3: Server Error: Deadlock found (Status: 500)"}, "failed"},
      {"an error answer that is not JSON",
       [](FakeBackend& b) {
         ScriptedResponse r;
         r.status = 422;
         r.contentType = "text/html";
         r.body = "<html>oops</html>";
         b.once("POST", "/api/orders", r);
       },
       {},
       {"Order INV-3: Order upload failed [bad response]: The shop's server did not take the request. Response: <html>oops</html> "
        "(Status: 422)"},
       "failed"},
      {"an error answer whose details are a number",
       [](FakeBackend& b) { b.once("POST", "/api/orders", ScriptedResponse::json(422, QJsonObject{{"details", 7}})); },
       {}, {"Order INV-3: Server Error: 7 (Status: 422)"}, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
    // The back end does not hold the bills when the pass starts.
    backend().once("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
    c.script(backend());
    queueBills({3, 2, 1});

    pass();

    EXPECT_EQ(queuedNumbers(), c.left);
    EXPECT_EQ(syncErrors(), c.errors);
    const QList<QJsonObject> r = reports();
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].value("step").toInt(), 1);
    EXPECT_EQ(r[1].value("step").toInt(), 2);
    EXPECT_EQ(r[2].value("step").toInt(), 3);
    EXPECT_EQ(r[2].value("status").toString(), c.lastStatus);
    EXPECT_EQ(r[2].value("error").isNull(), c.errors.isEmpty());
    // A bill leaves the vault exactly when it leaves the queue.
    QStringList left = c.left;
    left.sort();
    EXPECT_EQ(vaultNumbers(), left);
    EXPECT_FALSE(sync().isSyncingOrders());
    // What left the queue unsent waits for a person.
    const bool setAside = c.left.isEmpty() && !c.errors.isEmpty();
    ASSERT_EQ(not_delivered::all(kBillsNotDelivered).size(), setAside ? 1 : 0);
    if (setAside) EXPECT_EQ(not_delivered::all(kBillsNotDelivered)[0].body.value("order_number").toString(), "INV-3");
  }
}

// A bill refused for good waits on the "Not delivered" list, out of the queue
// and the vault, and blocks no bill behind it; a signed-out shop holds the
// whole queue. Sent again by a person, it goes out with the next pass.
TEST_F(SyncOrdersTest, ABillRefusedForGoodWaitsForAPersonAndNoneBehindItWaits) {
  struct Case {
    int status;
    QStringList left;
    int posts;
    bool listed;
  };
  const Case cases[] = {
      {422, {}, 3, true},
      {404, {}, 3, true},
      {401, {"INV-3", "INV-2", "INV-1"}, 1, false},
      {403, {"INV-3", "INV-2", "INV-1"}, 1, false},
      {429, {"INV-3"}, 3, false},
      {500, {"INV-3"}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fresh();
    backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
    backend().once("POST", "/api/orders", ScriptedResponse::json(c.status, QJsonObject{{"error", "<b>Table 9</b> is closed"}}));
    queueBills({3, 2, 1});

    pass();

    EXPECT_EQ(queuedNumbers(), c.left);
    QStringList left = c.left;
    left.sort();
    EXPECT_EQ(vaultNumbers(), left);
    EXPECT_EQ(posts(), c.posts);
    const QList<NotDelivered> listed = not_delivered::all(kBillsNotDelivered);
    ASSERT_EQ(listed.size(), c.listed ? 1 : 0);
    const bool held = c.status == 401 || c.status == 403;
    EXPECT_EQ(ref->read(signInNeededProvider).state(), held);
    if (held) {
      // Signed in again: the next pass is taken, and the note goes with the queue.
      pass();
      EXPECT_TRUE(queuedNumbers().isEmpty());
      EXPECT_FALSE(ref->read(signInNeededProvider).state());
    }
    if (!c.listed) continue;
    EXPECT_EQ(listed[0].what, "Bill INV-3");
    EXPECT_EQ(listed[0].reason, "Table 9 is closed");
    EXPECT_EQ(listed[0].status, c.status);
    EXPECT_EQ(listed[0].amountCents, 29505);
    EXPECT_EQ(listed[0].body.value("order_number").toString(), "INV-3");

    ASSERT_TRUE(sendNotDeliveredAgain(kBillsNotDelivered, listed[0].key));
    EXPECT_EQ(queuedNumbers(), QStringList{"INV-3"});
    EXPECT_EQ(vaultNumbers(), QStringList{"INV-3"});
    EXPECT_TRUE(not_delivered::all().isEmpty());
    pass();
    EXPECT_TRUE(queuedNumbers().isEmpty());
    EXPECT_TRUE(vaultNumbers().isEmpty());
    EXPECT_EQ(posts(), c.posts + 1);
  }
}

// Another till made a bill of the same number, total and lines earlier in the
// day (paid in cash); this till's (another second, paid by card) is not that
// one. Whether the pass looks it up first or the back end says the number is
// taken, it is posted or put before a person, never taken as delivered, and
// nothing of it is written over the other till's bill.
TEST_F(SyncOrdersTest, AnotherTillsBillAlikeButForItsSecondIsNeverTakenForThisOne) {
  QJsonObject bill = sampleBill(1);
  bill.insert("payment_mode", "Card");
  QJsonObject other = serverCopy(1, 295.05, "2025-05-30 08:35:10");
  other.insert("id", 9);
  other.insert("payment_mode", "Cash");
  struct Case {
    const char* what;
    bool numberTaken;
  };
  for (const Case& c : {Case{"the number is free there", false}, Case{"the number is taken there", true}}) {
    SCOPED_TRACE(c.what);
    fresh();
    backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{other}));
    backend().on("POST", "/api/orders", c.numberTaken ? duplicate(1) : ScriptedResponse::json(201, QJsonObject{{"id", 10}}));
    setQueue("pending_orders", QJsonArray{bill});
    OfflineVaultService::savePendingOrder(bill);

    pass();
    pass();

    EXPECT_EQ(posts(), 1);
    for (const auto& r : backend().requests()) EXPECT_FALSE(r.path.startsWith("/api/orders/9")) << r.method.toStdString();
    EXPECT_TRUE(queuedNumbers().isEmpty());
    EXPECT_TRUE(vaultNumbers().isEmpty());
    const QList<NotDelivered> listed = not_delivered::all(kBillsNotDelivered);
    ASSERT_EQ(listed.size(), c.numberTaken ? 1 : 0);
    if (c.numberTaken) {
      EXPECT_EQ(listed[0].what, "Bill INV-1");
      EXPECT_EQ(listed[0].body.value("payment_mode").toString(), "Card");
    }
  }
}

// "Sign-in needed" belongs to the sign-in that met the refusal: a logout or a
// new token forgets it, and a refusal answered to a request sent before then
// does not bring it back for the next shop.
TEST_F(SyncOrdersTest, SignInNeededEndsWithTheSignInItWasSaidFor) {
  struct Case {
    const char* name;
    std::function<void(SyncService&)> act;
  };
  const Case cases[] = {
      {"logout", [](SyncService& s) { s.stopBackgroundSync(); }},
      {"a new token",
       [this](SyncService&) {
         static int shop = 7;
         prefs().setString("shop_token", token(R"({"shop_id":)" + QByteArray::number(++shop) + "}"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    queueBills({1});
    std::function<void()> whileSent;
    backend().setFallback([&](const test::RecordedRequest&) {
      if (whileSent) std::exchange(whileSent, nullptr)();
      return ScriptedResponse::json(401, QJsonObject{{"error", "Unauthenticated"}});
    });
    pass();
    ASSERT_TRUE(ref->read(signInNeededProvider).state());

    c.act(sync());
    EXPECT_FALSE(ref->read(signInNeededProvider).state());

    whileSent = [&] { c.act(sync()); };
    pass();
    EXPECT_FALSE(whileSent);
    EXPECT_FALSE(ref->read(signInNeededProvider).state());
    EXPECT_EQ(queuedNumbers(), QStringList{"INV-1"});
    sync().stopBackgroundSync();
  }
}

TEST_F(SyncOrdersTest, ThePostedCopyLeavesOutTheAdvancePaymentOnly) {
  QJsonObject bill = sampleBill(1);
  bill.insert("advance_payment", 500);
  setQueue("pending_orders", QJsonArray{bill});
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  const auto sent = backend().requestsTo("POST", "/api/orders");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().toObject(), sampleBill(1));
}

TEST_F(SyncOrdersTest, AFinalOrderNumberRenamesTheFirstCachedOrderOfThatNumberOnly) {
  struct Case {
    const char* name;
    QJsonValue finalNumber;
    QJsonArray expected;
  };
  const QJsonArray cached{QJsonObject{{"id", 1}, {"order_number", "INV-1"}},
                          QJsonObject{{"id", 2}, {"order_number", "INV-1"}},
                          QJsonObject{{"id", 3}, {"order_number", "INV-9"}}};
  QJsonArray renamed = cached;
  renamed[0] = QJsonObject{{"id", 1}, {"order_number", "B-0001"}};
  QJsonArray renamedToNumber = cached;
  renamedToNumber[0] = QJsonObject{{"id", 1}, {"order_number", 1001}};
  const Case cases[] = {
      {"the same number leaves the cache alone", "INV-1", cached},
      {"a new number", "B-0001", renamed},
      {"a new number sent as a number stays one", 1001, renamedToNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    AppCacheService::saveOrders(cached);
    setQueue("pending_orders", QJsonArray{sampleBill(1)});
    backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{{"final_order_number", c.finalNumber}}));
    pass();
    EXPECT_TRUE(queue("pending_orders").isEmpty());
    AppCacheService::resetForTesting();  // read back from the file
    EXPECT_EQ(AppCacheService::getOrdersList(), c.expected);
  }
}

TEST_F(SyncOrdersTest, SyncErrorsKeepTheNewestFifty) {
  QStringList old;
  for (int i = 0; i < 49; ++i) old << QStringLiteral("old %1").arg(i);
  prefs().setStringList("sync_errors", old);
  backend().on("POST", "/api/orders", ScriptedResponse::json(422, QJsonObject{{"details", "bad"}}));
  queueBills({3, 2, 1});
  pass();
  const QStringList kept = syncErrors();
  ASSERT_EQ(kept.size(), 50);
  EXPECT_EQ(kept.first(), "old 2");
  EXPECT_EQ(kept.mid(47), (QStringList{"Order INV-3: Server Error: bad (Status: 422)",
                                        "Order INV-2: Server Error: bad (Status: 422)",
                                        "Order INV-1: Server Error: bad (Status: 422)"}));
  EXPECT_EQ(reports().last().value("error").toString(), kept.mid(47).join('\n'));
}

TEST_F(SyncOrdersTest, AnEmptyQueueReportsQuietlyOnceEveryThreeMinutes) {
  pass();
  EXPECT_EQ(reports().size(), 3);
  for (const auto& r : reports()) EXPECT_EQ(r.value("status").toString(), "success");

  clock->advanceSecs(179);
  pass();
  EXPECT_EQ(reports().size(), 3);
  clock->advanceSecs(1);
  pass();
  EXPECT_EQ(reports().size(), 6);

  // A pass with bills forgets the last quiet report: the next quiet pass reports at once.
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  queueBills({1});
  pass();
  EXPECT_EQ(reports().size(), 9);
  clock->advanceSecs(10);
  pass();
  EXPECT_EQ(reports().size(), 12);
}

TEST_F(SyncOrdersTest, ProgressReportsNameTheShop) {
  struct Case {
    const char* name;
    std::function<void(PreferencesStore&)> setup;
    QString shop;
  };
  const Case cases[] = {
      {"the shop_id preference", [](PreferencesStore& p) { p.setString("shop_id", "7"); }, "7"},
      {"else the token's shopId",
       [](PreferencesStore& p) { p.setString("shop_token", token(R"({"shopId":42,"role":"shop"})")); }, "42"},
      {"a token without dots", [](PreferencesStore& p) { p.setString("shop_token", "demo-token"); }, "1"},
      {"a token whose payload has no shopId",
       [](PreferencesStore& p) { p.setString("shop_token", token(R"({"role":"shop"})")); }, "1"},
      {"nothing at all", [](PreferencesStore&) {}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.setup(prefs());
    pass();
    ASSERT_EQ(reports().size(), 3);
    for (const auto& r : reports()) EXPECT_EQ(r.value("shop_id"), QJsonValue(c.shop));
  }
}

// A post that ended without a clear answer may have reached the back end: the
// bill is looked up there before it goes again.
TEST_F(SyncOrdersTest, ABillWithoutAClearAnswerIsLookedUpBeforeItIsPostedAgain) {
  struct Case {
    const char* name;
    ScriptedResponse lookup;  // the order list at the second pass
    int posts;                // posts of the bill in both passes
    QStringList left;
  };
  const Case cases[] = {
      {"found: delivered without a second post",
       ScriptedResponse::json(QJsonArray{serverCopy(1, 295.05, "2025-05-30 09:15:42")}), 1, {}},
      {"absent: posted again", ScriptedResponse::json(QJsonArray{}), 2, {}},
      {"the list unreadable: it waits", ScriptedResponse::json(503, QJsonObject{}), 1, {"INV-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ref->read(apiClientProvider).setTimeouts(10000, 150);
    queueBills({1});
    ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
    slow.delayMs = 600;
    backend().once("POST", "/api/orders", slow);
    backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
    pass();
    EXPECT_EQ(queuedNumbers(), QStringList{"INV-1"});
    EXPECT_TRUE(OrderUploads::instance().unconfirmed("INV-1"));
    ASSERT_EQ(syncErrors().size(), 1);
    EXPECT_TRUE(syncErrors()[0].startsWith("Order INV-1: Order upload failed [receive timeout]")) << syncErrors()[0].toStdString();

    backend().on("GET", "/api/orders", c.lookup);
    const int before = lookups();
    pass();
    EXPECT_EQ(lookups(), before + 1);
    EXPECT_EQ(posts(), c.posts);
    EXPECT_EQ(queuedNumbers(), c.left);
  }
}

TEST_F(SyncOrdersTest, OnePassReadsTheOrderListOnceForAllDoubtfulBills) {
  queueBills({3, 2, 1});
  for (const char* key : {"INV-3", "INV-2", "INV-1"}) {
    OrderUploads::instance().tryBegin(key);
    OrderUploads::instance().finish(key, OrderUploads::Outcome::Unconfirmed, OrderUploads::instance().era());
  }
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(2, 295.05, "2025-05-30 09:15:42")}));
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  EXPECT_EQ(lookups(), 1);
  // INV-2 was found there; INV-3 and INV-1 were not and went out.
  EXPECT_EQ(posts(), 2);
  EXPECT_TRUE(queuedNumbers().isEmpty());
}

TEST_F(SyncOrdersTest, AfterARestartQueuedBillsAreLookedUpBeforeTheFirstPost) {
  queueBills({2, 1});
  // The last run's post of INV-2 got through, its answer did not.
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(2, 295.05, "2025-05-30 09:15:42")}));
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  EXPECT_EQ(lookups(), 1);
  const auto sent = backend().requestsTo("POST", "/api/orders");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().toObject().value("order_number").toString(), "INV-1");
  EXPECT_TRUE(queuedNumbers().isEmpty());
  EXPECT_TRUE(vaultNumbers().isEmpty());

  // Later passes of the same run post a bill this run made, whose own upload
  // was answered that it is not held, without a lookup.
  queueBills({3});
  ASSERT_TRUE(OrderUploads::instance().tryBegin("INV-3"));
  OrderUploads::instance().finish("INV-3", OrderUploads::Outcome::Refused, OrderUploads::instance().era());
  pass();
  EXPECT_EQ(lookups(), 1);
  EXPECT_EQ(posts(), 2);

  // A bill this run never posted may be an earlier run's (laid back after a
  // sign-in, restored from the vault): it is looked up first.
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverCopy(4, 295.05, "2025-05-30 09:15:42")}));
  queueBills({4});
  pass();
  EXPECT_EQ(lookups(), 2);
  EXPECT_EQ(posts(), 2);
  EXPECT_TRUE(queuedNumbers().isEmpty());
}

TEST_F(SyncOrdersTest, ABillTheOrderStoreIsSendingIsNotPosted) {
  queueBills({1});
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  ASSERT_TRUE(OrderUploads::instance().tryBegin("INV-1"));
  pass();
  EXPECT_EQ(posts(), 0);
  EXPECT_EQ(queuedNumbers(), QStringList{"INV-1"});
  OrderUploads::instance().finish("INV-1", OrderUploads::Outcome::Refused, OrderUploads::instance().era());
  pass();
  EXPECT_EQ(posts(), 1);
  EXPECT_TRUE(queuedNumbers().isEmpty());
}

// Bill numbers start again with each shop. A post of the shop that logged
// out, answered late, is about its own INV-1: the next shop's INV-1, on its
// way through the store's upload, stays marked and the pass leaves it alone.
TEST_F(SyncOrdersTest, ALateAnswerOfTheLastShopsPostLeavesTheNextShopsBillOfThatNumberMarked) {
  OrderUploads& uploads = OrderUploads::instance();
  ASSERT_TRUE(uploads.tryBegin("INV-1"));
  const quint64 lastShop = uploads.era();
  uploads.forgetShop();
  queueBills({1});
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  ASSERT_TRUE(uploads.tryBegin("INV-1"));
  uploads.finish("INV-1", OrderUploads::Outcome::Delivered, lastShop);
  pass();
  EXPECT_EQ(posts(), 0) << "posted while the store's own upload of it travels";
  EXPECT_EQ(queuedNumbers(), QStringList{"INV-1"});
}

TEST_F(SyncOrdersTest, BillsQueuedDuringAPassStay) {
  queueBills({2, 1});
  int seen = 0;
  backend().setFallback([&](const test::RecordedRequest& r) {
    if (r.path == "/api/orders" && r.method == "POST" && ++seen == 1) {
      // The order store queues a new bill while the pass is under way.
      QJsonArray now = queue("pending_orders");
      now.prepend(sampleBill(3));
      setQueue("pending_orders", now);
    }
    return ScriptedResponse::json(201, QJsonObject{});
  });
  pass();
  EXPECT_EQ(posts(), 2);
  EXPECT_EQ(queuedNumbers(), QStringList{"INV-3"});
}

TEST_F(SyncOrdersTest, ABillTheOrderStoreDeliveredDuringThePassIsNotPostedAgain) {
  queueBills({2, 1});
  backend().setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders") {
      // Meanwhile the order store's own upload delivered INV-1 and took it out.
      QJsonArray now = queue("pending_orders");
      for (qsizetype i = 0; i < now.size(); ++i)
        if (now[i].toObject().value("order_number") == "INV-1") now.removeAt(i--);
      setQueue("pending_orders", now);
    }
    return ScriptedResponse::json(201, QJsonObject{});
  });
  pass();
  EXPECT_EQ(posts(), 1);
  EXPECT_TRUE(queuedNumbers().isEmpty());
}

// Two tills, or a number given out again: both bills go in the same pass.
TEST_F(SyncOrdersTest, TwoQueuedBillsSharingANumberAreEachPostedOnceInOnePass) {
  QJsonObject other = sampleBill(1);
  other.insert("id", 1700000000999.0);
  other.insert("total", 120.0);
  other.insert("created_at", "2025-05-30 10:00:00");
  setQueue("pending_orders", QJsonArray{sampleBill(1), other});
  OfflineVaultService::savePendingOrder(sampleBill(1));
  OfflineVaultService::savePendingOrder(other);
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  QList<double> posted;
  for (const auto& r : backend().requestsTo("POST", "/api/orders")) posted << r.json().toObject().value("id").toDouble();
  EXPECT_EQ(posted, (QList<double>{1700000000001.0, 1700000000999.0}));
  EXPECT_TRUE(queuedNumbers().isEmpty());
  EXPECT_TRUE(vaultNumbers().isEmpty());
}

// The service goes (a log-out) while its pass has bills the back end took but
// has not yet taken out of the queue: they stay queued, and the next pass finds
// them on the back end rather than skipping them or posting them again.
TEST_F(SyncOrdersTest, BillsTakenBeforeTheServiceWentAreFoundByTheNextPass) {
  queueBills({2, 1});
  QJsonArray stored;
  goWhilePostTravels(stored, 2);

  pass();
  int postsOfTwo = 0;
  for (const auto& r : backend().requestsTo("POST", "/api/orders"))
    postsOfTwo += r.json().toObject().value("order_number").toString() == QLatin1String("INV-2");
  EXPECT_EQ(postsOfTwo, 1);
  EXPECT_FALSE(queuedNumbers().contains("INV-2"));
  EXPECT_FALSE(vaultNumbers().contains("INV-2"));
}

// The service goes (a log-out) while a bill's post travels: the bill is no
// longer marked as on its way, so the next pass looks it up on the back end
// instead of skipping it until the program restarts.
TEST_F(SyncOrdersTest, ABillWhosePostTravelledWhenTheServiceWentIsFoundByTheNextPass) {
  queueBills({1});
  QJsonArray stored;
  goWhilePostTravels(stored, 1);
  EXPECT_FALSE(OrderUploads::instance().inFlight("INV-1"));

  pass();
  EXPECT_EQ(posts(), 1);
  EXPECT_EQ(stored.size(), 1);
  EXPECT_TRUE(queuedNumbers().isEmpty());
  EXPECT_TRUE(vaultNumbers().isEmpty());
}

TEST_F(SyncOrdersTest, BadQueueContentIsLoggedAndNeverCrashesThePass) {
  test::LogCapture log;
  setQueue("pending_orders", QJsonArray{42, sampleBill(1), "text", QJsonObject{{"customer_name", "no key"}}});
  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  EXPECT_EQ(queue("pending_orders"), (QJsonArray{42, "text", QJsonObject{{"customer_name", "no key"}}}));
  EXPECT_EQ(log.count("is not a JSON object; it stays queued"), 2);
  EXPECT_TRUE(log.contains("has neither order number nor id"));
}

TEST_F(SyncOrdersTest, AQueueThatIsNotAListIsSetAsideAndTheVaultRequeuesItsBills) {
  test::LogCapture log;
  OfflineVaultService::savePendingOrder(sampleBill(5));
  prefs().setString("pending_orders", "[{\"order_number\":\"INV-5\", broken");
  pass();
  const QString aside = "pending_orders_corrupt_" + QString::number(clock->nowMs());
  EXPECT_EQ(prefs().getString(aside), "[{\"order_number\":\"INV-5\", broken");
  EXPECT_TRUE(log.contains("SyncService: Error during sync operation - pending_orders is not a JSON list"));
  EXPECT_EQ(reports().last().value("status").toString(), "failed");
  EXPECT_EQ(queuedNumbers(), QStringList{"INV-5"});
  EXPECT_FALSE(sync().isSyncingOrders());

  backend().on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{}));
  pass();
  EXPECT_TRUE(queuedNumbers().isEmpty());
}

TEST_F(SyncOrdersTest, ErrorEntriesAndLogLinesHoldNoTokenAndNoLongBody) {
  const QString secret = token(R"({"shopId":5})");
  prefs().setString("shop_token", secret);
  test::LogCapture log;
  const QString echoed = "Authorization: Bearer " + secret + " " + QString(2000, 'x');
  backend().on("POST", "/api/orders", ScriptedResponse::json(422, QJsonObject{{"details", echoed}}));
  queueBills({1});
  pass();
  ASSERT_EQ(syncErrors().size(), 1);
  EXPECT_FALSE(syncErrors()[0].contains(secret));
  EXPECT_LT(syncErrors()[0].size(), 400);
  for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  EXPECT_FALSE(reports().last().value("error").toString().contains(secret));
}

}  // namespace
}  // namespace tallimor
