// The order store against a back end on loopback: bills are on disk before
// anything goes out, uploads and changes reach the back end once, and what
// cannot be delivered stays queued.
#include "features/orders/providers/orders_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/order_uploads.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class RecordingStock : public OrderStockEffects {
 public:
  void putBack(const OrderModel& o) override { calls << QStringLiteral("putBack ") + o.orderNumber + " " + o.status; }
  void takeAgain(const OrderModel& o) override {
    calls << QStringLiteral("takeAgain ") + o.orderNumber + " " + o.status;
  }
  QStringList calls;
};

class OrdersStoreTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    OrderDelivery::instance().resetForTesting();
    backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
    backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, stock);
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, 400);
      return c;
    });
  }
  void TearDown() override {
    ref.reset();
    AppTest::TearDown();
  }

  // The fixture's client gives up on an answer after 400 ms, so that a test of
  // a slow answer ends soon. A test whose answer is only held back to keep its
  // request travelling while it acts must not race that limit on a loaded
  // machine: it waits longer. Called before the store is first read.
  void receiveWithin(int receiveMs) {
    ref->overrideWith(apiClientProvider, [receiveMs](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, receiveMs);
      return c;
    });
  }

  // The store after its first fetch.
  OrdersNotifier& store() {
    auto& s = ref->read(ordersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
    return s;
  }
  static QJsonArray queue() {
    return QJsonDocument::fromJson(PreferencesStore::instance()->getString("pending_orders", "[]").toUtf8()).array();
  }
  static QJsonArray updatesQueue() {
    return QJsonDocument::fromJson(PreferencesStore::instance()->getString("pending_order_updates", "[]").toUtf8())
        .array();
  }
  // The vault file of the bill numbered `number` (its name carries the id too).
  QString vaultFile(const QString& number) const {
    const QDir vault(dataPath("vault"));
    const QStringList found = vault.entryList({QStringLiteral("order_%1_*.json").arg(number)}, QDir::Files);
    return vault.filePath(found.isEmpty() ? QStringLiteral("order_%1.json").arg(number) : found.first());
  }
  // The cache as the file on disk holds it.
  QJsonArray cacheOnDisk() const {
    return QJsonDocument::fromJson(readBytes(dataPath("cache/cache_orders.json"))).array();
  }
  static QList<OrderModel> list(OrdersNotifier& s) { return s.state().valueOrNull().value_or(QList<OrderModel>{}); }

  QJsonObject bill(const QString& number, double total = 295.05) {
    QJsonObject b = test::sampleBill(1);
    b.remove("id");
    b.remove("status");
    b.remove("created_at");
    b.insert("order_number", number);
    b.insert("total", total);
    return b;
  }

  static QJsonObject serverOrder(double id, const QString& number, double total, const QJsonObject& extra = {}) {
    QJsonObject m{{"id", id}, {"order_number", number}, {"total", total}, {"status", "Completed"},
                  {"created_at", "2025-05-30 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return m;
  }

  // The store, with the back end giving bills DLV-<n> the id 800 + n and the
  // number B-<n>, and `others` answering everything else.
  OrdersNotifier& deliveringStore(std::function<ScriptedResponse(const test::RecordedRequest&)> others) {
    backend.setFallback([others = std::move(others)](const test::RecordedRequest& r) {
      if (r.method != "POST" || r.path != "/api/orders") return others(r);
      const int n = r.json().toObject().value("order_number").toString().mid(4).toInt();
      return ScriptedResponse::json(QJsonObject{{"id", 800 + n}, {"final_order_number", QStringLiteral("B-%1").arg(n)}});
    });
    receiveWithin(10000);
    return store();
  }
  // Three bills made here (with `fields`) delivered one after the other: the
  // first shows its new name at once, the others wait to show together. The
  // fetch each delivery asks for would list them by their new names from the
  // cache: the back end's list is answered only after `listHeldMs`. Answers
  // the bills' local ids.
  QList<qint64> deliverOneByOne(OrdersNotifier& s, const QJsonObject& fields, int listHeldMs) {
    ScriptedResponse heldList = ScriptedResponse::json(QJsonArray{});
    heldList.delayMs = listHeldMs;
    backend.on("GET", "/api/orders", heldList);
    QList<qint64> localIds;
    for (int n = 1; n <= 3; ++n) {
      QJsonObject b = bill(QStringLiteral("DLV-%1").arg(n));
      for (auto it = fields.begin(); it != fields.end(); ++it) b.insert(it.key(), it.value());
      EXPECT_EQ(s.createOrder(b), std::nullopt);
      localIds << b.value("id").toInteger();
      waitForUpload(QStringLiteral("DLV-%1").arg(n));
    }
    return localIds;
  }

  // Bills 1…count as listed by this till, numbered LOC-<n>.
  static QList<OrderModel> listedHere(int count) {
    QList<OrderModel> listed;
    for (int n = 1; n <= count; ++n) {
      OrderModel o;
      o.id = n;
      o.orderNumber = QStringLiteral("LOC-%1").arg(n);
      listed << o;
    }
    return listed;
  }

  // Waits until the upload of `key` is over.
  void waitForUpload(const QString& key, int timeoutMs = 5000) {
    test::waitUntil([&] { return OrderUploads::instance().inFlight(key); }, 300);
    ASSERT_TRUE(test::waitUntil([&] { return !OrderUploads::instance().inFlight(key); }, timeoutMs));
  }

  test::FakeBackend backend;
  std::shared_ptr<RecordingStock> stock = std::make_shared<RecordingStock>();
  std::unique_ptr<ProviderContainer> ref;
};

TEST_F(OrdersStoreTest, BillIsQueuedVaultedAndCachedBeforeItsPostAndPostedOnce) {
  auto& s = store();
  backend.clearRequests();
  // What is on disk at the moment the post arrives.
  bool queuedOnDisk = false, vaultOnDisk = false, cachedOnDisk = false;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders") {
      const QJsonObject prefs = QJsonDocument::fromJson(readBytes(AppPaths::preferencesFilePath())).object();
      queuedOnDisk = prefs.value("pending_orders").toString().contains("\"EST-1\"");
      vaultOnDisk = QFile::exists(vaultFile("EST-1"));
      cachedOnDisk = readBytes(dataPath("cache/cache_orders.json")).contains("\"EST-1\"");
      return ScriptedResponse::json(QJsonObject{{"id", 501}});
    }
    return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  });

  QJsonObject b = bill("EST-1");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_EQ(b.value("status").toString(), QStringLiteral("Pending"));
  ASSERT_TRUE(b.contains("id"));
  ASSERT_FALSE(list(s).isEmpty());
  EXPECT_EQ(list(s).first().orderNumber, QStringLiteral("EST-1"));

  waitForUpload("EST-1");
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/sync-log").size() == 3; }));
  EXPECT_TRUE(queuedOnDisk);
  EXPECT_TRUE(vaultOnDisk);
  EXPECT_TRUE(cachedOnDisk);
  EXPECT_EQ(backend.requestsTo("POST", "/api/orders").size(), 1);
  EXPECT_TRUE(queue().isEmpty());
  EXPECT_FALSE(QFile::exists(vaultFile("EST-1")));
  // The back end's id, at once, in the cache and the list.
  EXPECT_EQ(cacheOnDisk().first().toObject().value("id").toInt(), 501);
  EXPECT_EQ(list(s).first().id, 501);
  QList<int> steps;
  for (const auto& r : backend.requestsTo("POST", "/api/sync-log")) steps << r.json().toObject().value("step").toInt();
  EXPECT_EQ(steps, QList<int>({1, 2, 3}));
}

TEST_F(OrdersStoreTest, CreateOrderKeepsGivenKeysAndDropsTheOlderRecordOfItsNumber) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "EST-7", 10)}));
  backend.on("POST", "/api/orders", ScriptedResponse::dropped());
  auto& s = store();
  ASSERT_EQ(list(s).size(), 1);
  QJsonObject b = bill("EST-7");
  b.insert("id", 42);
  b.insert("status", "Accepted");
  b.insert("created_at", "2025-06-01 08:00:00");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  EXPECT_EQ(b.value("id").toInt(), 42);
  EXPECT_EQ(b.value("status").toString(), QStringLiteral("Accepted"));
  EXPECT_EQ(b.value("created_at").toString(), QStringLiteral("2025-06-01 08:00:00"));
  ASSERT_EQ(list(s).size(), 1);
  EXPECT_EQ(list(s).first().id, 42);
  waitForUpload("EST-7");
}

// A new bill goes first in the queue and the cache as they stand on disk at
// that moment, whoever wrote them last and however they are written.
TEST_F(OrdersStoreTest, ANewBillGoesFirstInTheQueueAndTheCacheAsTheyStand) {
  backend.on("POST", "/api/orders", ScriptedResponse::dropped());
  auto& s = store();
  auto numbersOf = [](const QJsonArray& maps) {
    QStringList out;
    for (const QJsonValue& v : maps) out << v.toObject().value("order_number").toString();
    return out;
  };
  struct Step {
    const char* what;
    const char* queueBefore;  // written by someone else first; null: as the last bill left it
    const char* cacheBefore;
    const char* number;
    QStringList queueAfter;
    QStringList cacheAfter;  // empty: not looked at
  };
  const Step steps[] = {
      {"the first bill", nullptr, nullptr, "A", {"A"}, {"A"}},
      {"a bill after it", nullptr, nullptr, "B", {"B", "A"}, {"B", "A"}},
      {"both rewritten by another writer", R"([{"order_number":"X"}])", R"([{"order_number":"Y"}])", "C", {"C", "X"},
       {"C", "Y"}},
      {"a queue written with spaces", "[ \n  {\"order_number\": \"P\"} ]", nullptr, "D", {"D", "P"}, {"D", "C", "Y"}},
      {"an emptied queue", "[]", nullptr, "E", {"E"}, {}},
      {"a damaged queue", R"([{"order_number":"R","total":5},{"order_num)", nullptr, "F", {"F", "R"}, {}},
      {"the bill after the mend", nullptr, nullptr, "G", {"G", "F", "R"}, {}},
  };
  QStringList numbers;
  for (const Step& step : steps) {
    if (step.queueBefore) ASSERT_TRUE(prefs().setString("pending_orders", QString::fromUtf8(step.queueBefore)));
    if (step.cacheBefore) ASSERT_TRUE(AppCacheService::saveOrdersString(QString::fromUtf8(step.cacheBefore)));
    QJsonObject b = bill(QString::fromUtf8(step.number));
    ASSERT_EQ(s.createOrder(b), std::nullopt) << step.what;
    numbers << QString::fromUtf8(step.number);
    QJsonParseError err{};
    const QJsonDocument stored = QJsonDocument::fromJson(prefs().getString("pending_orders", "").toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << step.what;
    EXPECT_EQ(numbersOf(stored.array()), step.queueAfter) << step.what;
    if (!step.cacheAfter.isEmpty()) {
      EXPECT_EQ(numbersOf(cacheOnDisk()), step.cacheAfter) << step.what;
      EXPECT_EQ(numbersOf(AppCacheService::getOrdersList()), step.cacheAfter) << step.what;
    }
  }
  for (const QString& n : std::as_const(numbers)) waitForUpload(n);
}

TEST_F(OrdersStoreTest, FinalOrderNumberRenamesTheCachedOrder) {
  backend.on("POST", "/api/orders", ScriptedResponse::json(QJsonObject{{"id", 77}, {"final_order_number", "B-105"}}));
  auto& s = store();
  QJsonObject b = bill("EST-3");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  waitForUpload("EST-3");
  const QJsonObject cached = cacheOnDisk().first().toObject();
  EXPECT_EQ(cached.value("order_number").toString(), QStringLiteral("B-105"));
  EXPECT_EQ(cached.value("id").toInt(), 77);
  EXPECT_TRUE(queue().isEmpty());
  EXPECT_FALSE(QFile::exists(vaultFile("EST-3")));
}

// A sync pass delivers bill after bill: the list takes their new ids and
// numbers together rather than one publish of the whole list each, and none
// is lost, nor a change made to a bill while its new name waits to show.
TEST_F(OrdersStoreTest, BillsDeliveredCloseTogetherAllShowTheirNewNamesAndAChangeMadeMeanwhile) {
  backend.setFallback([](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders") {
      const int n = r.json().toObject().value("order_number").toString().mid(4).toInt();
      return ScriptedResponse::json(QJsonObject{{"id", 800 + n}, {"final_order_number", QStringLiteral("B-%1").arg(n)}});
    }
    return ScriptedResponse::json(QJsonObject{{"message", "Status updated"}});
  });
  auto& s = store();
  constexpr int kBills = 6;
  QList<qint64> localIds;
  for (int n = 1; n <= kBills; ++n) {
    QJsonObject b = bill(QStringLiteral("DLV-%1").arg(n));
    ASSERT_EQ(s.createOrder(b), std::nullopt);
    localIds << b.value("id").toInteger();
  }
  for (int n = 1; n <= kBills; ++n) waitForUpload(QStringLiteral("DLV-%1").arg(n));
  // Cancelled under the id the list shows now: the bill's own while its new
  // name waits, the back end's once it shows.
  qint64 shownId = 0;
  for (const OrderModel& o : list(s))
    if (o.id == localIds[3] || o.id == 804) shownId = o.id;
  ASSERT_NE(shownId, 0);
  ASSERT_EQ(test::runTask(s.cancelOrder(shownId)), std::nullopt);

  const auto delivered = [&] {
    QStringList shown;
    for (const OrderModel& o : list(s))
      if (o.id > 800 && o.id <= 800 + kBills) shown << QStringLiteral("%1 %2 %3").arg(o.id).arg(o.orderNumber, o.status);
    std::sort(shown.begin(), shown.end());
    return shown;
  };
  ASSERT_TRUE(test::waitUntil([&] { return delivered().size() == kBills; })) << delivered().join(", ").toStdString();
  EXPECT_EQ(delivered(), QStringList({"801 B-1 Pending", "802 B-2 Pending", "803 B-3 Pending", "804 B-4 Cancelled",
                                      "805 B-5 Pending", "806 B-6 Pending"}));
  for (const OrderModel& o : list(s)) EXPECT_FALSE(localIds.contains(o.id)) << o.orderNumber.toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/orders/804/status").isEmpty(); }));
}

// A screen that takes longer over a publish than the wait between two must
// not undo the grouping: the bills delivered after such a publish wait for the
// next one together instead of each showing at once with a copy of its own.
TEST_F(OrdersStoreTest, BillsDeliveredAfterASlowPublishStillShowTogether) {
  auto& s = store();
  s.setState(OrdersState::data(listedHere(5)));
  int publishes = 0;
  QObject slowScreen;
  QObject::connect(&s, &OrdersNotifier::changed, &slowScreen, [&] {
    if (++publishes == 1) QThread::msleep(OrdersNotifier::kDeliveredShownEveryMs + 100);
  });
  for (int n = 1; n <= 5; ++n)
    emit OrderDelivery::instance().delivered(
        {{QString::number(n), QString::number(900 + n), QStringLiteral("B-%1").arg(n)}});
  EXPECT_EQ(publishes, 1) << "the first shows at once, the others wait";
  ASSERT_TRUE(test::waitUntil([&] { return list(s).last().orderNumber == "B-5"; }, 10000));
  EXPECT_EQ(publishes, 2);
  QStringList names;
  for (const OrderModel& o : list(s)) names << QStringLiteral("%1 %2").arg(o.id).arg(o.orderNumber);
  EXPECT_EQ(names, QStringList({"901 B-1", "902 B-2", "903 B-3", "904 B-4", "905 B-5"}));
}

// An edit of a delivered bill whose new name still waits to show: the back
// end answers with the bill under its own id, and the list must hold that
// bill once, before and after the gathered names show.
TEST_F(OrdersStoreTest, ABillEditedWhileItsNewNameWaitsIsListedOnce) {
  auto& s = deliveringStore([](const test::RecordedRequest& r) {
    if (r.method == "PUT" && r.path == "/api/orders/803")
      return ScriptedResponse::json(serverOrder(803, "B-3", 500, {{"items_json", "[]"}, {"status", "Pending"}}));
    return ScriptedResponse::json(QJsonObject{{"message", "ok"}});
  });
  const QList<qint64> localIds = deliverOneByOne(s, {}, 1500);
  const auto rowsOfTheBill = [&] {
    QStringList rows;
    for (const OrderModel& o : list(s))
      if (o.id == localIds[2] || o.id == 803)
        rows << QStringLiteral("%1 %2 %3").arg(o.id == 803 ? "803" : "local", o.orderNumber).arg(o.total);
    return rows;
  };
  ASSERT_EQ(rowsOfTheBill(), QStringList({"local DLV-3 295.05"})) << "the new name no longer waits: nothing to drive";
  // Every publish is looked at: the fetch lists the bill from the cache
  // again, once, whatever the list showed before it.
  qsizetype mostRows = 0;
  QObject screen;
  QObject::connect(&s, &OrdersNotifier::changed, &screen,
                   [&] { mostRows = std::max(mostRows, rowsOfTheBill().size()); });

  ASSERT_EQ(test::runTask(s.updateFullOrder(localIds[2], QJsonObject{{"total", 500}})), std::nullopt);
  // Once the gathered names have shown.
  ASSERT_TRUE(test::waitUntil([&] {
    const QList<OrderModel> now = list(s);
    return std::none_of(now.begin(), now.end(), [&](const OrderModel& o) { return localIds.contains(o.id); });
  }));
  EXPECT_EQ(rowsOfTheBill(), QStringList({"803 B-3 500"}));
  EXPECT_EQ(list(s).size(), 3);
  EXPECT_EQ(mostRows, 1) << "the bill was listed twice";
}

// A credit payment taken on a bill, as a screen names it, while its delivered
// name waits to show; the name shows while the payment travels. The bill
// shows paid at once, under its new name, in the list and in the cache.
TEST_F(OrdersStoreTest, ACreditPaymentTakenWhileTheBillsNewNameWaitsShowsOnTheRenamedBill) {
  auto& s = deliveringStore(
      [](const test::RecordedRequest&) { return ScriptedResponse::json(QJsonObject{{"message", "ok"}}); });
  // The payment reads the back end's list first: held past the wait.
  const QList<qint64> localIds =
      deliverOneByOne(s, {{"payment_mode", "Credit"}}, OrdersNotifier::kDeliveredShownEveryMs + 500);
  const auto shown = [&](const QList<OrderModel>& bills) {
    QStringList rows;
    for (const OrderModel& o : bills)
      if (o.id == localIds[2] || o.id == 803)
        rows << QStringLiteral("%1 %2 %3")
                    .arg(o.id == 803 ? "803" : "local", o.orderNumber,
                         o.specialInstructions.value_or("").contains(order_tags::kSettledFromCredit) ? "paid" : "owed");
    return rows;
  };
  ASSERT_EQ(shown(list(s)), QStringList({"local DLV-3 owed"})) << "the new name no longer waits: nothing to drive";

  const DeliveryAnswer paid = test::runTask(s.settleCreditOrder(localIds[2], "Cash", true, 0));
  ASSERT_EQ(paid.kind, DeliveryAnswer::Kind::Recorded);
  // The new name lands on the store's own beat, which a loaded machine may
  // put after the payment's answer: the payment must be on the bill either way.
  EXPECT_TRUE(test::waitUntil([&] { return shown(list(s)) == QStringList({"803 B-3 paid"}); }))
      << shown(list(s)).join(", ").toStdString();
  QList<OrderModel> cached;
  for (const QJsonValue& v : cacheOnDisk()) cached << OrderModel::fromJson(v.toObject());
  EXPECT_EQ(shown(cached), QStringList({"803 B-3 paid"}));
  ASSERT_EQ(backend.requestsTo("PUT", "/api/orders/803").size(), 1);
}

// A delivered name shown on a list nobody else holds renames the bill where
// it lies, copying nothing; a screen holding the list as it was keeps it as
// it was.
TEST_F(OrdersStoreTest, ADeliveredNameRenamesTheListInPlaceUnlessAScreenHoldsIt) {
  auto& s = store();
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a screen holds the list" : "nobody holds the list");
    s.setState(OrdersState::data(listedHere(4)));
    std::optional<QList<OrderModel>> screen;
    if (held) screen = s.state().value();
    const OrderModel* at = s.state().value().constData();
    // After the wait, so that it shows at once.
    QTest::qWait(OrdersNotifier::kDeliveredShownEveryMs + 50);
    emit OrderDelivery::instance().delivered({{"3", "903", "B-3"}});
    QStringList names;
    for (const OrderModel& o : list(s)) names << QStringLiteral("%1 %2").arg(o.id).arg(o.orderNumber);
    EXPECT_EQ(names, QStringList({"1 LOC-1", "2 LOC-2", "903 B-3", "4 LOC-4"}));
    EXPECT_EQ(s.state().value().constData() == at, !held) << "copied only for the screen";
    if (held) EXPECT_EQ(screen->at(2).orderNumber, "LOC-3");
  }
}

// A view that read publish `seen` is told the places the delivered names
// changed since, all of them across publishes; a whole list published since,
// or a number this store never gave, tells it nothing and it reads the list.
TEST_F(OrdersStoreTest, DeliveredNamesTellTheirPlacesAndAWholeListTellsNone) {
  auto& s = store();
  s.setState(OrdersState::data(listedHere(4)));
  const quint64 seen = s.publication();
  EXPECT_EQ(s.changedSince(seen), QList<qsizetype>());
  emit OrderDelivery::instance().delivered({{"3", "903", "B-3"}});
  ASSERT_EQ(list(s).at(2).orderNumber, "B-3") << "the first shows at once";
  EXPECT_EQ(s.changedSince(seen), QList<qsizetype>({2}));
  const quint64 renamed = s.publication();
  emit OrderDelivery::instance().delivered({{"4", "904", "B-4"}, {"1", "901", "B-1"}});
  ASSERT_TRUE(test::waitUntil([&] { return list(s).at(0).orderNumber == "B-1"; }, 5000));
  EXPECT_EQ(s.changedSince(seen), QList<qsizetype>({0, 2, 3}));
  EXPECT_EQ(s.changedSince(renamed), QList<qsizetype>({0, 3}));
  EXPECT_EQ(s.changedSince(s.publication() + 1), std::nullopt) << "a number not given yet";

  QList<OrderModel> whole = list(s);
  whole.removeAt(1);
  s.setState(OrdersState::data(whole));
  EXPECT_EQ(s.changedSince(seen), std::nullopt);
  EXPECT_EQ(s.changedSince(renamed), std::nullopt);
  EXPECT_EQ(s.changedSince(s.publication()), QList<qsizetype>());
}

// A refusal for good takes the bill out of the queue and the vault onto the
// "Not delivered" list: posted again it would only meet the same answer.
TEST_F(OrdersStoreTest, UndeliveredBillStaysQueuedUnlessRefusedForGoodAndDoubtfulOnesAreMarked) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    bool unconfirmed;
    bool offlineLine;
    bool setAside;
  };
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"id", 1}});
  slow.delayMs = 1500;
  const Case cases[] = {
      {"500", ScriptedResponse::json(500, QJsonObject{{"error", "boom"}}), true, false, false},
      {"dropped", ScriptedResponse::dropped(), true, true, false},
      {"slow answer", slow, true, true, false},
      {"401 waits for a sign-in", ScriptedResponse::json(401, QJsonObject{{"error", "expired"}}), false, false, false},
      {"429", ScriptedResponse::json(429, QJsonObject{{"error", "slow down"}}), false, false, false},
      {"422", ScriptedResponse::json(422, QJsonObject{{"error", "bad"}}), false, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.once("POST", "/api/orders", c.answer);
    auto& s = store();
    test::LogCapture log;
    const QString number = QStringLiteral("OFF-%1").arg(++n);
    QJsonObject b = bill(number);
    ASSERT_EQ(s.createOrder(b), std::nullopt);
    waitForUpload(number);
    bool inQueue = false;
    for (const auto& v : queue()) inQueue |= v.toObject().value("order_number").toString() == number;
    EXPECT_EQ(inQueue, !c.setAside);
    EXPECT_EQ(QFile::exists(vaultFile(number)), !c.setAside);
    QStringList reasons;
    for (const NotDelivered& e : not_delivered::all(kBillsNotDelivered))
      if (e.what == "Bill " + number) reasons << e.reason;
    EXPECT_EQ(reasons, c.setAside ? QStringList{"bad"} : QStringList{});
    EXPECT_EQ(OrderUploads::instance().unconfirmed(number), c.unconfirmed);
    EXPECT_EQ(log.contains("OrdersNotifier: Offline mode detected. Order " + number + " saved locally for auto-sync."),
              c.offlineLine);
    EXPECT_EQ(list(s).first().orderNumber, number);
  }
}

TEST_F(OrdersStoreTest, NoUploadWhileTheSameBillIsBeingPosted) {
  auto& s = store();
  ASSERT_TRUE(OrderUploads::instance().tryBegin("EST-9"));  // the synchroniser has it on its way
  QJsonObject b = bill("EST-9");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  QTest::qWait(100);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/orders").isEmpty());
  OrderUploads::instance().finish("EST-9", OrderUploads::Outcome::Refused, OrderUploads::instance().era());
}

TEST_F(OrdersStoreTest, CancelDuringASlowPostReachesTheBackEnd) {
  receiveWithin(5000);
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"id", 77}});
  slow.delayMs = 250;
  backend.on("POST", "/api/orders", slow);
  backend.on("PUT", "/api/orders/77/status", ScriptedResponse::json(QJsonObject{{"message", "Status updated"}}));
  auto& s = store();
  QJsonObject b = bill("EST-4");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/orders").isEmpty(); }));
  const qint64 localId = b.value("id").toInteger();
  ASSERT_EQ(test::runTask(s.cancelOrder(localId)), std::nullopt);
  EXPECT_EQ(queue().first().toObject().value("status").toString(), QStringLiteral("Cancelled"));
  EXPECT_EQ(stock->calls, QStringList({"putBack EST-4 Pending"}));

  // By the status route: a PUT of the whole bill may pass a status over.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/orders/77/status").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/77/status").first().json().toObject(),
            QJsonObject({{"status", "Cancelled"}}));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/77").isEmpty());
  EXPECT_TRUE(queue().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
  EXPECT_EQ(list(s).first().status, QStringLiteral("Cancelled"));
}

// The reply to a whole-bill edit stands for the bill only when it reads as
// that bill: anything else leaves the edited copy on the list and in the
// cache, never a message, another bill or a bill cut short in its place.
TEST_F(OrdersStoreTest, AWholeBillEditKeepsTheEditedCopyUnlessTheReplyIsThatBill) {
  const QString lines = QStringLiteral("[{\"name\":\"Masala Dosa\",\"price\":60,\"quantity\":2}]");
  const QString note = QStringLiteral("PHONE:98450|EDITED");
  const QJsonObject listed = serverOrder(9, "12", 100, {{"items_json", lines}, {"special_instructions", "PHONE:98450"}});
  const QJsonObject edited = serverOrder(9, "12", 120, {{"items_json", lines}, {"special_instructions", note}});
  const auto without = [](QJsonObject o, const char* key) {
    o.remove(key);
    return o;
  };
  QJsonObject stored = edited;
  stored.insert("special_instructions", note + "|BY THE BACK END");
  struct Case {
    const char* name;
    QJsonValue reply;
    QString shownNote;  // what the bill then shows
  };
  const Case cases[] = {
      {"the bill as the back end holds it", stored, note + "|BY THE BACK END"},
      {"a message", QJsonObject{{"message", "Order updated"}}, note},
      {"a list", QJsonArray{}, note},
      {"another bill", serverOrder(10, "13", 55, {{"items_json", lines}}), note},
      {"the bill without its total", without(stored, "total"), note},
      {"the bill without its lines", without(stored, "items_json"), note},
      {"the bill without its number", without(stored, "order_number"), note},
  };
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{listed}));
  auto& s = store();
  // No list from the back end puts its copy over the till's afterwards.
  backend.on("GET", "/api/orders", ScriptedResponse::dropped());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppCacheService::saveOrders(QJsonArray{listed});
    s.setState(OrdersState::data({OrderModel::fromJson(listed)}));
    backend.on("PUT", "/api/orders/9", ScriptedResponse::json(c.reply));

    EXPECT_EQ(test::runTask(s.updateFullOrder(9, edited)), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
    const QJsonArray cached = cacheOnDisk();
    ASSERT_EQ(cached.size(), 1);
    for (const OrderModel& o : {list(s).value(0), OrderModel::fromJson(cached.first().toObject())}) {
      EXPECT_EQ(list(s).size(), 1);
      EXPECT_EQ(o.id, 9);
      EXPECT_EQ(o.orderNumber, "12");
      EXPECT_EQ(o.total, 120);
      EXPECT_EQ(o.itemsJson, lines);
      EXPECT_EQ(o.status, "Completed");
      EXPECT_EQ(o.specialInstructions, c.shownNote);
    }
    EXPECT_TRUE(updatesQueue().isEmpty());
  }
}

TEST_F(OrdersStoreTest, ChangeOperationsAnswerTheirErrorTexts) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  ScriptedResponse noContent;
  noContent.status = 204;
  backend.on("PUT", "/api/orders/9", noContent);
  backend.on("PUT", "/api/orders/9/status", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  backend.on("DELETE", "/api/orders/9", ScriptedResponse::dropped());
  auto& s = store();
  ASSERT_EQ(list(s).size(), 1);
  const QJsonArray cacheBefore = cacheOnDisk();

  // Answered without the bill: taken all the same, and the edited copy stands.
  EXPECT_EQ(test::runTask(s.updateFullOrder(9, serverOrder(9, "12", 120))), std::nullopt);
  EXPECT_EQ(list(s).first().total, 120);
  EXPECT_NE(cacheOnDisk(), cacheBefore);
  EXPECT_TRUE(updatesQueue().isEmpty());
  // The back end's list (still 100 in this script) comes back over it.
  ASSERT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));

  backend.on("PUT", "/api/orders/9", ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}}));
  const auto full = test::runTask(s.updateFullOrder(9, serverOrder(9, "12", 120)));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->startsWith("Failed to update order: ")) << full->toStdString();
  EXPECT_EQ(list(s).first().total, 100);

  // A change kept on this device to be sent is no failure.
  EXPECT_EQ(test::runTask(s.updateOrderStatus(9, "Accepted")), std::nullopt);
  EXPECT_EQ(list(s).first().status, QStringLiteral("Accepted"));

  const auto del = test::runTask(s.hardDeleteOrder(9));
  ASSERT_TRUE(del);
  EXPECT_TRUE(del->startsWith("Failed to permanently delete order: ")) << del->toStdString();
  EXPECT_EQ(list(s).size(), 1) << "a delete the back end never answered leaves the bill listed";
  EXPECT_TRUE(stock->calls.isEmpty()) << "a delete that failed keeps its stock taken";

  EXPECT_FALSE(test::runTask(s.settleCreditOrder(404, "Cash", true, 0)).ok());
}

// A bill the back end holds leaves the list and the cache only once the back
// end took its delete; a refusal is answered in the back end's words.
TEST_F(OrdersStoreTest, ARefusedDeleteLeavesTheBillListedAndCached) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(501, "ZT-0501", 100)}));
  auto& s = store();
  ASSERT_EQ(list(s).size(), 1);
  const QJsonArray cacheBefore = cacheOnDisk();
  ASSERT_EQ(cacheBefore.size(), 1);
  const struct {
    const char* what;
    ScriptedResponse answer;
    const char* words;
  } refusals[] = {
      {"refused", ScriptedResponse::json(422, QJsonObject{{"error", "Bill is locked"}}), "Bill is locked"},
      {"back end failing", ScriptedResponse::json(503, QJsonObject{{"error", "down"}}), "down"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    backend.on("DELETE", "/api/orders/501", c.answer);
    const std::optional<QString> failure = test::runTask(s.hardDeleteOrder(501));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->endsWith(QLatin1String(c.words))) << failure->toStdString();
    ASSERT_EQ(list(s).size(), 1);
    EXPECT_EQ(list(s).first().orderNumber, "ZT-0501");
    EXPECT_EQ(cacheOnDisk(), cacheBefore);
    EXPECT_TRUE(stock->calls.isEmpty());
  }
  backend.on("DELETE", "/api/orders/501", ScriptedResponse::json(QJsonObject{}));
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
  EXPECT_EQ(test::runTask(s.hardDeleteOrder(501)), std::nullopt);
  EXPECT_TRUE(list(s).isEmpty());
  EXPECT_TRUE(cacheOnDisk().isEmpty());
}

// A cancel or return the back end refuses does not stand: the bill keeps the
// status it had on the list and in the cache, and its stock stays taken.
TEST_F(OrdersStoreTest, ARefusedCancelOrReturnLeavesTheBillAsItWas) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  backend.on("PUT", "/api/orders/9/status", ScriptedResponse::json(422, QJsonObject{{"error", "closed"}}));
  backend.on("PUT", "/api/orders/9", ScriptedResponse::json(422, QJsonObject{{"error", "closed"}}));
  auto& s = store();
  ASSERT_EQ(list(s).size(), 1);
  const QString status = list(s).first().status;
  const QJsonArray cacheBefore = cacheOnDisk();
  EXPECT_TRUE(test::runTask(s.cancelOrder(9)));
  EXPECT_EQ(list(s).first().status, status);
  EXPECT_EQ(cacheOnDisk(), cacheBefore);
  EXPECT_TRUE(test::runTask(s.refundOrder(9)));
  EXPECT_EQ(list(s).first().status, status);
  EXPECT_EQ(cacheOnDisk(), cacheBefore);
  EXPECT_TRUE(stock->calls.isEmpty());
  EXPECT_TRUE(updatesQueue().isEmpty());
}

// A status change the back end refuses says the back end's reason and never
// happened: a list read already on its way when the refusal came shows the
// status the bill had, and so does the cache a restart reads.
TEST_F(OrdersStoreTest, ARefusedStatusChangeSaysWhyAndNoReadOnItsWayShowsItAgain) {
  // The late list is held 600 ms: the client must wait for it, or it never lands.
  receiveWithin(5000);
  using Change = std::function<QCoro::Task<std::optional<QString>>(OrdersNotifier&)>;
  struct Case {
    const char* what;
    qint64 id;
    const char* path;
    Change change;
    const char* said;
  };
  const QList<Case> cases{
      {"cancel", 9, "/api/orders/9/status", [](OrdersNotifier& s) { return s.cancelOrder(9); },
       "Failed to cancel order: Day is closed"},
      {"return", 9, "/api/orders/9", [](OrdersNotifier& s) { return s.refundOrder(9); },
       "Failed to refund order: Day is closed"},
      {"accept", 9, "/api/orders/9/status", [](OrdersNotifier& s) { return s.updateOrderStatus(9, "Accepted"); },
       "Failed to update order status: Day is closed"},
      {"restore", 10, "/api/orders/10", [](OrdersNotifier& s) { return s.restoreDeletedOrder(10); },
       "Failed to restore order: Day is closed"},
  };
  const QJsonArray onServer{serverOrder(9, "12", 100), serverOrder(10, "13", 50, {{"status", "deleted"}})};
  backend.on("GET", "/api/orders", ScriptedResponse::json(onServer));
  backend.on("PUT", "/api/orders/9/status", ScriptedResponse::json(422, QJsonObject{{"error", "Day is closed"}}));
  backend.on("PUT", "/api/orders/9", ScriptedResponse::json(422, QJsonObject{{"message", "Day is closed"}}));
  backend.on("PUT", "/api/orders/10", ScriptedResponse::json(422, QJsonObject{{"error", "Day is closed"}}));
  auto& s = store();
  ASSERT_EQ(list(s).size(), 2);
  const auto statusIn = [](const QList<OrderModel>& orders, qint64 id) {
    for (const OrderModel& o : orders)
      if (o.id == id) return o.status;
    return QString();
  };
  const auto cachedStatus = [this](qint64 id) {
    for (const QJsonValue& v : cacheOnDisk())
      if (v.toObject().value("id").toInteger() == id) return v.toObject().value("status").toString();
    return QString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString had = statusIn(list(s), c.id);
    // The list the back end made before the change arrives after its refusal.
    ScriptedResponse slow = ScriptedResponse::json(onServer);
    slow.delayMs = 600;
    backend.once("GET", "/api/orders", slow);
    const qsizetype reads = backend.requestsTo("GET", "/api/orders").size();
    auto fetch = s.fetchOrders();
    ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/orders").size() == reads + 1; }));
    const qsizetype puts = backend.requestsTo("PUT", c.path).size();
    const std::optional<QString> said = test::runTask(c.change(s));
    EXPECT_EQ(said, std::optional<QString>(c.said));
    EXPECT_EQ(backend.requestsTo("PUT", c.path).size(), puts + 1);
    test::runTask(std::move(fetch));
    ASSERT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
    EXPECT_EQ(statusIn(list(s), c.id), had);
    EXPECT_EQ(cachedStatus(c.id), had);
  }
  EXPECT_TRUE(updatesQueue().isEmpty());
  EXPECT_TRUE(not_delivered::all().isEmpty());
  EXPECT_TRUE(stock->calls.isEmpty());
}

// The store queues a status change before it sends it, so a stop while it
// travels still delivers it. While its own request is out the synchroniser
// sends nothing of it: a change taken or refused is sent once and leaves the
// queue, and only one kept waiting is the synchroniser's to send.
TEST_F(OrdersStoreTest, TheSynchroniserLeavesAStatusChangeTheStoreIsSendingToIt) {
  struct Case {
    int answer;
    bool refused;
    bool waits;
  };
  receiveWithin(5000);
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  auto& s = store();
  auto& sync = ref->read(syncServiceProvider);
  for (const Case& c : {Case{200, false, false}, Case{422, true, false}, Case{503, false, true}}) {
    SCOPED_TRACE(c.answer);
    backend.clearRequests();
    ScriptedResponse slow = ScriptedResponse::json(c.answer, QJsonObject{{"error", "Busy"}});
    slow.delayMs = 300;
    backend.once("PUT", "/api/orders/9/status", slow);
    backend.on("PUT", "/api/orders/9/status", ScriptedResponse::json(QJsonObject{}));
    auto cancel = s.sendCancel(9);
    ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("PUT", "/api/orders/9/status").size() == 1; }));
    ASSERT_EQ(updatesQueue().size(), 1) << "queued before it went out";
    test::runTask(sync.runStep(QStringLiteral("pending_order_updates")));
    const DeliveryAnswer answer = test::runTask(std::move(cancel));
    EXPECT_EQ(answer.ok(), !c.refused);
    EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/9/status").size(), 1);
    EXPECT_EQ(updatesQueue().size(), c.waits ? 1 : 0);
    test::runTask(sync.runStep(QStringLiteral("pending_order_updates")));
    EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/9/status").size(), c.waits ? 2 : 1);
    EXPECT_TRUE(updatesQueue().isEmpty());
    EXPECT_TRUE(not_delivered::all().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !s.isFetching(); }));
  }
}

TEST_F(OrdersStoreTest, FailedChangeOfABackEndOrderIsQueuedAndNoFetchUndoesIt) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  backend.on("PUT", "/api/orders/9/status", ScriptedResponse::dropped());
  backend.on("PUT", "/api/orders/9", ScriptedResponse::json(503, QJsonObject{}));
  auto& s = store();
  ASSERT_EQ(test::runTask(s.updateOrderStatus(9, "Accepted")), std::nullopt);
  ASSERT_EQ(test::runTask(s.refundOrder(9)), std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return updatesQueue().size() == 2; }));
  const QJsonObject first = updatesQueue().at(0).toObject();
  EXPECT_EQ(first.value("method").toString(), QStringLiteral("PUT"));
  EXPECT_EQ(first.value("path").toString(), QStringLiteral("/api/orders/9/status"));
  EXPECT_EQ(first.value("body").toObject().value("status").toString(), QStringLiteral("Accepted"));
  EXPECT_EQ(updatesQueue().at(1).toObject().value("path").toString(), QStringLiteral("/api/orders/9"));

  // The back end still says "Completed"; the store keeps the cashier's change.
  test::runTask(s.fetchOrders());
  EXPECT_EQ(list(s).first().status, QStringLiteral("returned"));
  ref->invalidate(ordersProvider);
  auto& again = store();
  EXPECT_EQ(list(again).first().status, QStringLiteral("returned"));
}

TEST_F(OrdersStoreTest, ChangeAnsweredAfterAFetchAskedIsNotUndoneByThatFetch) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  auto& s = store();
  // The list the back end made before the change arrives after it.
  ScriptedResponse stale = ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)});
  stale.delayMs = 200;
  backend.once("GET", "/api/orders", stale);
  backend.on("PUT", "/api/orders/9/status", ScriptedResponse::json(QJsonObject{}));
  auto fetch = s.fetchOrders();
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/orders").size() == 2; }));
  ASSERT_EQ(test::runTask(s.cancelOrder(9)), std::nullopt);
  test::runTask(std::move(fetch));
  EXPECT_EQ(list(s).first().status, QStringLiteral("Cancelled"));
  EXPECT_EQ(cacheOnDisk().first().toObject().value("status").toString(), QStringLiteral("Cancelled"));
  EXPECT_TRUE(updatesQueue().isEmpty());
}

TEST_F(OrdersStoreTest, QueuedBillChangesRewriteItsVaultFileAndDeletingRemovesIt) {
  backend.on("POST", "/api/orders", ScriptedResponse::dropped());
  backend.on("PUT", "/api/orders/1", ScriptedResponse::dropped());
  auto& s = store();
  QJsonObject b = bill("EST-5", 100);
  b.insert("id", 1);
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  waitForUpload("EST-5");

  ASSERT_EQ(test::runTask(s.updateOrder(1, "TABLE:T9", 5, 95, 100.0)), std::nullopt);
  const QJsonObject vaulted = QJsonDocument::fromJson(readBytes(vaultFile("EST-5"))).object();
  EXPECT_EQ(vaulted.value("total").toDouble(), 95);
  EXPECT_EQ(vaulted.value("special_instructions").toString(), QStringLiteral("TABLE:T9"));
  EXPECT_EQ(queue().first().toObject().value("total").toDouble(), 95);
  // A bill the back end does not hold yet gets no queued change: the bill carries it.
  EXPECT_TRUE(updatesQueue().isEmpty());
  const OrderModel edited = list(s).first();
  EXPECT_EQ(edited.total, 95);
  EXPECT_EQ(edited.customerPhone, OrderModel::fromJson(b).customerPhone);

  // A look-up found the back end without it: the bill is on this till only,
  // and goes with no request.
  OrderUploads::instance().settle("EST-5", OrderUploads::instance().era());
  ASSERT_EQ(test::runTask(s.hardDeleteOrder(1)), std::nullopt);
  EXPECT_TRUE(backend.requestsTo("DELETE", "/api/orders/1").isEmpty());
  EXPECT_FALSE(QFile::exists(vaultFile("EST-5")));
  EXPECT_TRUE(queue().isEmpty());
  EXPECT_TRUE(cacheOnDisk().isEmpty());
  EXPECT_EQ(stock->calls, QStringList({"putBack EST-5 Pending"}));
}

// A bill of a day older than the back end's answer lives on this till only in
// the bills kept by day: a delete the back end does not take must leave it there.
TEST_F(OrdersStoreTest, ABillKeptByDayGoesOnlyWithADeleteTheBackEndTakes) {
  const QDate day(2026, 3, 10);
  OrderModel old;
  old.id = 77;
  old.orderNumber = QStringLiteral("INV-77");
  old.total = old.subtotal = 1000;
  old.createdAt = QDateTime(day, QTime(10, 0));
  const auto kept = [&] {
    EXPECT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
    QStringList numbers;
    for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(day))) numbers << b.orderNumber;
    return numbers;
  };
  auto& s = store();
  const struct {
    const char* what;
    ScriptedResponse answer;
    bool stays;
  } cases[] = {
      {"refused", ScriptedResponse::json(422, QJsonObject{{"error", "Bill is locked"}}), true},
      {"back end failing", ScriptedResponse::json(503, QJsonObject{{"error", "down"}}), true},
      {"taken", ScriptedResponse::json(QJsonObject{}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::runTask(BillHistory::instance().keep({old}));
    ASSERT_EQ(kept(), QStringList{"INV-77"});
    backend.on("DELETE", "/api/orders/77", c.answer);
    const std::optional<QString> failure = test::runTask(s.hardDeleteOrder(77));
    EXPECT_EQ(failure.has_value(), c.stays);
    EXPECT_EQ(kept(), c.stays ? QStringList{"INV-77"} : QStringList());
  }
}

// The back end answers its newest bills up to the number asked: an answer
// shorter than that is its whole list, so a bill it lacks, older than every
// answered one too, was deleted there (on another till, or by this till's
// own delete whose answer was lost) and leaves the list, the cache and the
// day it was kept by.
TEST_F(OrdersStoreTest, AnAnswerShorterThanAskedIsTheWholeListAndDropsWhatItLacks) {
  QJsonArray five;
  for (int i = 1; i <= 5; ++i)
    five.append(serverOrder(i, QStringLiteral("S-%1").arg(i), 100 * i,
                            {{"created_at", QStringLiteral("2025-05-30 %1:00:00").arg(8 + i, 2, 10, QLatin1Char('0'))}}));
  backend.on("GET", "/api/orders", ScriptedResponse::json(five));
  auto& s = store();
  ASSERT_EQ(list(s).size(), 5);

  // Two left, newest first: S-4 deleted on another till, S-1 and S-2 too.
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{five[4], five[2]}));
  test::runTask(s.fetchOrders());
  const auto numbers = [](const QList<OrderModel>& bills) {
    QStringList out;
    for (const OrderModel& b : bills) out << b.orderNumber;
    out.sort();
    return out;
  };
  const QStringList left{"S-3", "S-5"};
  EXPECT_EQ(numbers(list(s)), left);
  QList<OrderModel> cached;
  for (const QJsonValue& v : cacheOnDisk()) cached.append(OrderModel::fromJson(v.toObject()));
  EXPECT_EQ(numbers(cached), left);
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  EXPECT_EQ(numbers(test::runTask(BillHistory::instance().billsOf(QDate(2025, 5, 30)))), left);
}

TEST_F(OrdersStoreTest, StatusOfAnOrderOnlyInTheQueueStaysAfterTheFailedRequestAndTheFetch) {
  backend.on("POST", "/api/orders", ScriptedResponse::dropped());
  auto& s = store();
  QJsonObject b = bill("EST-6");
  b.insert("id", 6);
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  waitForUpload("EST-6");
  EXPECT_EQ(test::runTask(s.updateOrderStatus(6, "Accepted")), std::nullopt);
  EXPECT_EQ(queue().first().toObject().value("status").toString(), QStringLiteral("Accepted"));
  EXPECT_EQ(list(s).first().status, QStringLiteral("Accepted"));
  EXPECT_TRUE(updatesQueue().isEmpty());
}

TEST_F(OrdersStoreTest, FetchSkipsWhenNothingChangedAndMergesAnInstructionsOnlyEdit) {
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100)}));
  auto& s = store();
  QSignalSpy changed(&s, &OrdersNotifier::changed);
  QSignalSpy merged(&s, &OrdersNotifier::merged);
  QSignalSpy cacheWrites(PreferencesStore::instance().get(), &PreferencesStore::changed);
  const QByteArray cacheBytes = readBytes(dataPath("cache/cache_orders.json"));

  test::runTask(s.fetchOrders());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(merged.count(), 0);
  EXPECT_EQ(readBytes(dataPath("cache/cache_orders.json")), cacheBytes);

  backend.on("GET", "/api/orders",
             ScriptedResponse::json(QJsonArray{serverOrder(9, "12", 100, {{"special_instructions", "TABLE:T3"}})}));
  test::runTask(s.fetchOrders());
  EXPECT_EQ(merged.count(), 1);
  EXPECT_EQ(list(s).first().specialInstructions, QStringLiteral("TABLE:T3"));
}

TEST_F(OrdersStoreTest, TwoFetchesAtOnceMakeOneRequest) {
  auto& s = store();
  backend.clearRequests();
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{});
  slow.delayMs = 100;
  backend.once("GET", "/api/orders", slow);
  auto first = s.fetchOrders();
  auto second = s.fetchOrders();
  test::runTask(std::move(second));
  EXPECT_TRUE(s.isFetching());
  test::runTask(std::move(first));
  EXPECT_EQ(backend.requestsTo("GET", "/api/orders").size(), 1);
  EXPECT_EQ(backend.requestsTo("GET", "/api/orders").first().query.queryItemValue("limit"), QStringLiteral("1000"));
}

TEST_F(OrdersStoreTest, BadAnswersAndDamagedLocalTextsCostNothing) {
  struct Case {
    const char* name;
    QByteArray answer;
    QString settledText;
  };
  const Case cases[] = {
      {"object instead of list", R"({"error":"maintenance"})", "{}"},
      {"not JSON at all", "<html>", "{}"},
      {"settled record unreadable", "[]", "{not json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedResponse r;
    r.body = c.answer;
    backend.on("GET", "/api/orders", r);
    prefs().setString("pending_orders", test::queueText({test::sampleBill(1)}));
    prefs().setString("settled_credit_orders_v2", c.settledText);
    AppCacheService::saveOrders(QJsonArray{serverOrder(9, "12", 100)});
    test::LogCapture log;
    ref->invalidate(ordersProvider);
    auto& s = store();
    ASSERT_TRUE(s.state().hasData());
    QStringList numbers;
    for (const OrderModel& o : list(s)) numbers << o.orderNumber;
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({"12", "INV-1"}));
    EXPECT_FALSE(log.lines().isEmpty());
    EXPECT_EQ(prefs().getString("settled_credit_orders_v2"), c.settledText);
  }
}

TEST_F(OrdersStoreTest, StoreDisposedMidFetchOrMidUploadIsNeverTouchedAndTheUploadStillClearsItsEntry) {
  auto& s = store();
  ScriptedResponse slowPost = ScriptedResponse::json(QJsonObject{{"id", 88}});
  slowPost.delayMs = 150;
  backend.on("POST", "/api/orders", slowPost);
  ScriptedResponse slowGet = ScriptedResponse::json(QJsonArray{});
  slowGet.delayMs = 150;
  backend.once("GET", "/api/orders", slowGet);
  QJsonObject b = bill("EST-8");
  ASSERT_EQ(s.createOrder(b), std::nullopt);
  s.fetchOrders();
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/orders").isEmpty(); }));
  ref->invalidate(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return queue().isEmpty(); }));
  EXPECT_FALSE(QFile::exists(vaultFile("EST-8")));
  EXPECT_EQ(cacheOnDisk().first().toObject().value("id").toInt(), 88);
  QTest::qWait(200);
}

TEST_F(OrdersStoreTest, NewRestClientGivesANewStore) {
  auto* first = &store();
  ref->invalidate(apiClientProvider);
  EXPECT_FALSE(ref->exists(ordersProvider));
  EXPECT_NE(&store(), nullptr);
  (void)first;
}

TEST_F(OrdersStoreTest, BillThatReachesNeitherQueueNorVaultIsAnErrorAndNothingIsSent) {
  auto& s = store();
  backend.clearRequests();
  // The preferences file cannot be replaced and the vault folder cannot be made.
  QFile::remove(AppPaths::preferencesFilePath());
  QDir().mkpath(AppPaths::preferencesFilePath());
  QDir(dataPath("vault")).removeRecursively();
  writeBytes(dataPath("vault"), "not a folder");
  OfflineVaultService::resetForTesting();

  const auto before = list(s);
  QJsonObject b = bill("EST-F");
  const auto error = s.createOrder(b);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->startsWith("Failed to save order: ")) << error->toStdString();
  EXPECT_EQ(list(s), before);
  QTest::qWait(50);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/orders").isEmpty());
  EXPECT_FALSE(prefs().getString("pending_orders", "[]").contains("EST-F"));
  // Nor does the orders cache show a bill kept nowhere.
  EXPECT_FALSE(AppCacheService::getOrdersJsonString().contains("EST-F"));
  EXPECT_FALSE(readBytes(dataPath("cache/cache_orders.json")).contains("EST-F"));
}

// --- Credit settlement ------------------------------------------------------

class SettlementTest : public OrdersStoreTest {
 protected:
  void SetUp() override {
    OrdersStoreTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(14, 30, 0))));
    backend.on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
    backend.on("PUT", "/api/orders/10", ScriptedResponse::json(QJsonObject{}));
  }
  void serve(const QString& instructions, const QString& number = "12") {
    backend.on("GET", "/api/orders",
               ScriptedResponse::json(QJsonArray{
                   serverOrder(9, number, 1000, {{"payment_mode", "Credit"}, {"special_instructions", instructions}}),
                   serverOrder(10, "77", 400)}));
  }
  QString instructionsOf(OrdersNotifier& s, qint64 id) {
    for (const OrderModel& o : list(s))
      if (o.id == id) return o.specialInstructions.value_or(QString());
    return {};
  }
  QJsonObject settled() { return QJsonDocument::fromJson(prefs().getString("settled_credit_orders_v2", "{}").toUtf8()).object(); }
};

TEST_F(SettlementTest, PartPaymentsAndTheClearingPayment) {
  struct Case {
    const char* name;
    QString before;
    double amount;
    bool full;
    QString appended;
    bool clears;
  };
  const Case cases[] = {
      {"part payment of 300", "PHONE:1", 300, false,
       " | PARTIAL_PAYMENT:₹300 via Cash on 2025-06-01 14:30:00 (Remaining: ₹700)", false},
      {"amount 0 pays the rest and clears", "PHONE:1 | PARTIAL_PAYMENT:₹300 via Cash on x (Remaining: ₹700)", 0, false,
       " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2025-06-01 14:30:00", true},
      {"within 0.01 clears", "a | PARTIAL_PAYMENT:₹300 via UPI on x | PARTIAL_PAYMENT:₹200 via UPI on y", 499.995,
       false, " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2025-06-01 14:30:00", true},
      {"the flag clears whatever the amount", "PHONE:1", 10, true,
       " | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2025-06-01 14:30:00", true},
      {"a fraction keeps two decimals", "PHONE:1", 250.6, false,
       " | PARTIAL_PAYMENT:₹250.6 via Cash on 2025-06-01 14:30:00 (Remaining: ₹749.4)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().remove("settled_credit_orders_v2");
    AppCacheService::saveOrders({});  // each case starts from the back end's copy
    serve(c.before);
    ref->invalidate(ordersProvider);
    auto& s = store();
    QSignalSpy reports(&s, &OrdersNotifier::reportsInvalidated);
    ASSERT_EQ(test::runTask(s.settleCreditOrder(9, "Cash", c.full, c.amount)).kind, DeliveryAnswer::Kind::Recorded);
    EXPECT_EQ(instructionsOf(s, 9), c.before + c.appended);
    EXPECT_EQ(reports.count(), 1);
    const QJsonObject put = backend.requestsTo("PUT", "/api/orders/9").last().json().toObject();
    EXPECT_EQ(put.value("special_instructions").toString(), c.before + c.appended);
    EXPECT_EQ(put.value("payment_mode").toString(), QStringLiteral("Credit"));
    EXPECT_EQ(put.size(), 2) << "only what the payment changes";
    if (c.clears) {
      EXPECT_EQ(settled().keys(), QStringList({"12", "9"}));
      EXPECT_EQ(settled().value("9").toObject().value("amount").toDouble(), 1000);
      EXPECT_EQ(settled().value("12").toObject().value("settled_at").toString(), QStringLiteral("2025-06-01 14:30:00"));
    } else {
      EXPECT_TRUE(settled().isEmpty());
    }
    bool cached = false;
    for (const auto& v : cacheOnDisk())
      cached |= v.toObject().value("special_instructions").toString() == c.before + c.appended;
    EXPECT_TRUE(cached);
  }
}

// The till read bill 9 with no payment; another till then recorded 300 on it.
// This till's payment of 200 is added to the back end's tags, not to its own
// older copy: the other till's payment stays, and the rest owed counts it.
TEST_F(SettlementTest, APaymentIsAddedToTheTagsAnotherTillLeftNotOverThem) {
  serve("PHONE:1");
  auto& s = store();
  ASSERT_EQ(instructionsOf(s, 9), QStringLiteral("PHONE:1"));
  const QString other = QStringLiteral("PHONE:1 | PARTIAL_PAYMENT:₹300 via UPI on 2025-06-01 14:00:00 (Remaining: ₹700)");
  serve(other);
  ASSERT_EQ(test::runTask(s.settleCreditOrder(9, "Cash", false, 200)).kind, DeliveryAnswer::Kind::Recorded);
  const QString sent = backend.requestsTo("PUT", "/api/orders/9").last().json().toObject().value("special_instructions").toString();
  EXPECT_EQ(sent, other + " | PARTIAL_PAYMENT:₹200 via Cash on 2025-06-01 14:30:00 (Remaining: ₹500)");
  EXPECT_EQ(instructionsOf(s, 9), sent);
}

// Two payments taken here while the back end was away wait in the queue.
// When they go, each is laid on the tags the back end holds then: a payment
// another till recorded meanwhile stays, and one that reached the back end
// before its answer was lost is not added again.
TEST_F(SettlementTest, QueuedPaymentsGoOnTheTagsTheBackEndHoldsWhenTheyAreDelivered) {
  const QString other = QStringLiteral("PHONE:1 | PARTIAL_PAYMENT:₹300 via UPI on 2025-06-01 14:00:00 (Remaining: ₹700)");
  const QString paid200 = QStringLiteral(" | PARTIAL_PAYMENT:₹200 via Cash on 2025-06-01 14:30:00 (Remaining: ₹800)");
  const QString paid100 = QStringLiteral(" | PARTIAL_PAYMENT:₹100 via UPI on 2025-06-01 14:30:00 (Remaining: ₹700)");
  const struct {
    const char* name;
    QString heldWhenDelivered;
  } cases[] = {
      {"another till paid meanwhile", other},
      {"the first payment reached the back end, its answer lost", other + paid200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs().remove("pending_order_updates");
    AppCacheService::saveOrders({});
    OrderDelivery::instance().resetForTesting();
    serve("PHONE:1");
    ref->invalidate(ordersProvider);
    auto& s = store();
    backend.on("PUT", "/api/orders/9", ScriptedResponse::dropped());
    ASSERT_EQ(test::runTask(s.settleCreditOrder(9, "Cash", false, 200)).kind, DeliveryAnswer::Kind::Queued);
    ASSERT_EQ(test::runTask(s.settleCreditOrder(9, "UPI", false, 100)).kind, DeliveryAnswer::Kind::Queued);
    ASSERT_EQ(updatesQueue().size(), 2);

    serve(c.heldWhenDelivered);
    backend.on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
    backend.clearRequests();
    test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("pending_order_updates")));
    const auto puts = backend.requestsTo("PUT", "/api/orders/9");
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[0].json().toObject().value("special_instructions").toString(), other + paid200);
    EXPECT_EQ(puts[1].json().toObject().value("special_instructions").toString(), other + paid200 + paid100);
    EXPECT_TRUE(updatesQueue().isEmpty());
  }
}

TEST_F(SettlementTest, ClearedBillStaysSettledWhileTheBackEndLagsAndABillWithoutNumberIsKeptUnderItsId) {
  serve("PHONE:1", "");
  backend.on("PUT", "/api/orders/9", ScriptedResponse::dropped());
  auto& s = store();
  ASSERT_EQ(test::runTask(s.settleCreditOrder(9, "UPI", false, 0)).kind, DeliveryAnswer::Kind::Queued);
  EXPECT_EQ(settled().keys(), QStringList({"9"}));
  // The back end never took it; every later fetch shows it settled once.
  for (int i = 0; i < 2; ++i) {
    backend.on("GET", "/api/orders",
               ScriptedResponse::json(QJsonArray{serverOrder(
                   9, "", 1000, {{"payment_mode", "Credit"}, {"special_instructions", i ? "PHONE:1 " : "PHONE:1"}})}));
    test::runTask(s.fetchOrders());
    const QString si = instructionsOf(s, 9);
    EXPECT_EQ(si.count("SETTLED_FROM_CREDIT:"), 1) << si.toStdString();
    EXPECT_EQ(si.count("SETTLED_AT:"), 1) << si.toStdString();
    EXPECT_EQ(list(s).first().paymentMode, QStringLiteral("UPI"));
  }
  // The failed request waits for the synchroniser.
  ASSERT_EQ(updatesQueue().size(), 1);
  EXPECT_EQ(updatesQueue().first().toObject().value("path").toString(), QStringLiteral("/api/orders/9"));
}

}  // namespace
}  // namespace tallimor
