// The back end's print queue against a fake back end and a loopback printer:
// each job prints once, in order, and is acknowledged only after it printed.
#include "features/orders/providers/print_queue_worker.h"

#include "features/orders/providers/orders_provider.h"
#include "features/printing/unattended_printing_fixture.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// A job carries its payload as JSON text inside a JSON string, so the object is serialised here
// before payloadJob() inserts it.
QString payloadText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A job printed from its payload: one line named after the bill.
QJsonObject payloadJob(const QJsonValue& id, const QString& number) {
  // The bill number goes into the product name so that it also shows up in the printed lines.
  // Price 120 times quantity 2 gives the 240 used for both totals; the quantity is sent as text,
  // so each job built here also exercises the conversion.
  const QJsonObject line{{"product_id", 5}, {"name", QStringLiteral("Cake of ") + number}, {"price", 120}, {"quantity", "2"}};
  const QJsonObject payload{{"subtotal", 240}, {"grandTotal", 240}, {"paymentMode", "UPI"}, {"items", QJsonArray{line}}};
  return {{"id", id}, {"order_number", number}, {"payload", payloadText(payload)}};
}

// An order as the app has it loaded, the second source for a job whose payload gives no lines. The
// instructions hold two PHONE tags, the later one padded with spaces, so a reader must take the
// last and trim it to get 222.
OrderModel orderWithItems(const QString& number, const QString& itemsJson, std::optional<QString> mode = std::nullopt) {
  OrderModel o;
  o.orderNumber = number;
  o.itemsJson = itemsJson;
  o.total = 90;
  o.subtotal = 90;
  o.paymentMode = mode;
  o.specialInstructions = QStringLiteral("Customer: Asha|PHONE:111|PHONE: 222 |DELIVERY_ADDRESS:Lane 4");
  return o;
}

// Fixture for the tests that run whole passes. It signs in shop-a before each test, because a pass
// without a shop token fetches nothing and the expectations on prints and acknowledgements would
// have nothing to work on.
class PrintQueueWorkerTest : public test::UnattendedPrintingTest {
 protected:
  void SetUp() override {
    UnattendedPrintingTest::SetUp();
    PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("shop-a"));
  }
  // The worker is looked up through ref on each call instead of being kept in a field, so a
  // runPass() after restartProgram() uses whatever ref holds then. The result of printer() is
  // dropped; it is called for its effect before the worker is read.
  PrintQueueWorker& worker() {
    printer();
    return ref->read(printQueueWorkerProvider);
  }
  // One call can serve several fetches: the test with the refusing printer queues its jobs once
  // and runs two passes on them.
  void queue(const QJsonValue& answer) { backend.on("GET", "/api/print_queue", ScriptedResponse::json(answer)); }
  // Lists the requests that were sent, not the ones that succeeded, in order and with repeats. A
  // PUT answered with 503 counts too, which is why the restart test sees 11 twice.
  QList<qint64> acknowledged() const {
    QList<qint64> ids;
    for (const auto& r : backend.requestsTo("PUT", "/api/print_queue")) ids << r.json().toObject().value("id").toInteger();
    return ids;
  }
  // The ids that were printed but whose acknowledgement has not gone through, stored as text. A
  // missing key reads as an empty list.
  QStringList remembered() const {
    return PreferencesStore::instance()->getStringList(PrintQueueWorker::kPrintedKey).value_or(QStringList());
  }
  // Waits until the pass has ended. Tests that need to act during a pass call run() directly
  // instead.
  void runPass(const QList<OrderModel>& orders = {}) { test::runTask(worker().run(orders)); }
};

TEST_F(PrintQueueWorkerTest, PrintsEachUsableJobOnceInQueueOrderAndAcknowledgesIt) {
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  // Price 45 times quantity 2 matches the total of 90 that orderWithItems() sets.
  const QString lines = QStringLiteral(R"([{"id":9,"name":"Order cake","price":45,"quantity":2}])");
  // Nine entries, of which only ids 3 and 4 may print. The id "4" is text and must still be
  // accepted and acknowledged as the number 4; the malformed entries in between must not stop the
  // pass from reaching later ones.
  queue(QJsonArray{
      payloadJob(3, "ZT-3"),
      QJsonObject{{"id", "4"}, {"order_number", "ZT-4"}},  // printed from the loaded order
      QJsonObject{{"id", 5}},                              // no number
      QJsonObject{{"order_number", "ZT-6"}},               // no id
      QJsonObject{{"id", "x"}, {"order_number", "ZT-7"}},  // id not a number
      QJsonObject{{"id", 8}, {"order_number", "ZT-8"}},    // unknown to the payload and the orders
      payloadJob(3, "ZT-3"),                               // listed twice
      QJsonValue(17), QJsonValue("text"),
  });
  runPass({orderWithItems("ZT-4", lines)});
  ASSERT_TRUE(network.waitForBytes(1));
  // Id 3 appears once although it is listed twice, and id 8 is missing because a job that gave no
  // receipt is not acknowledged.
  EXPECT_EQ(acknowledged(), (QList<qint64>{3, 4}));
  EXPECT_EQ(printedWith("ZT-3"), 1);
  EXPECT_EQ(printedWith("ZT-4"), 1);
  EXPECT_EQ(printedWith("ZT-8"), 0);
  // In queue order: the first printed job is ZT-3's.
  QList<QByteArray> printed;
  // Empty entries are left out so that the size and the indexes below count only jobs that carried
  // bytes.
  for (const QByteArray& j : network.jobs())
    if (!j.isEmpty()) printed << j;
  ASSERT_EQ(printed.size(), 2);
  EXPECT_TRUE(printed[0].contains("ZT-3"));
  // The second job is recognised by a product name that occurs only in the loaded order's items,
  // which proves where its lines came from.
  EXPECT_TRUE(printed[1].contains("Order cake"));
  EXPECT_TRUE(remembered().isEmpty());
  const auto gets = backend.requestsTo("GET", "/api/print_queue");
  ASSERT_EQ(gets.size(), 1);
  EXPECT_TRUE(gets[0].query.hasQueryItem("_t"));
}

TEST_F(PrintQueueWorkerTest, AJobThePrinterRefusedStaysUnacknowledgedAndPrintsNextRun) {
  useNetworkPrinter(QStringLiteral("127.0.0.2"));
  restartProgram();
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  queue(QJsonArray{payloadJob(1, "ZT-1"), payloadJob(2, "ZT-2")});
  test::LogCapture log;
  runPass();
  // Stopping at the first failure also keeps the order: ZT-1 is still ahead of ZT-2 when the next
  // pass retries.
  EXPECT_TRUE(acknowledged().isEmpty());
  // The first failure ends the pass: the second job was not tried either.
  EXPECT_EQ(log.count("was not printed"), 1);
  // The back end holds the job; the printer keeps no copy of it.
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());

  // The call yields a value only on failure, so an empty result means the new address was taken.
  // The second pass depends on it, hence ASSERT.
  ASSERT_FALSE(test::runTask(printer().setIpAddress(QStringLiteral("127.0.0.1"))).has_value());
  runPass();
  EXPECT_EQ(acknowledged(), (QList<qint64>{1, 2}));
  EXPECT_EQ(printedWith("ZT-1"), 1);
  EXPECT_EQ(printedWith("ZT-2"), 1);
}

TEST_F(PrintQueueWorkerTest, AJobWhoseAcknowledgementFailedIsOnlyAcknowledgedAgainEvenAfterARestart) {
  // The single answer is used up first, then the standing one applies: the first PUT gets 503, the
  // next one succeeds.
  backend.once("PUT", "/api/print_queue", ScriptedResponse::json(503, QJsonObject{}));
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  queue(QJsonArray{payloadJob(11, "ZT-11")});
  runPass();
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("ZT-11") == 1; }));
  EXPECT_EQ(remembered(), QStringList{"11"});

  // A crash after printing is the same state: the id is on disk.
  restartProgram();
  // The back end still lists 11, but the stored id tells the worker that it has printed, so this
  // pass only repeats the PUT. The print count stays at 1, and the success clears the stored id.
  runPass();
  EXPECT_EQ(acknowledged(), (QList<qint64>{11, 11}));
  EXPECT_EQ(printedWith("ZT-11"), 1);
  EXPECT_TRUE(remembered().isEmpty());

  // An id the back end no longer lists is forgotten.
  PreferencesStore::instance()->setStringList(PrintQueueWorker::kPrintedKey, {"99"});
  // With an empty list there is no job to handle, yet the pass must still compare the stored ids
  // with what was fetched and drop 99.
  queue(QJsonArray{});
  runPass();
  EXPECT_TRUE(remembered().isEmpty());
}

TEST_F(PrintQueueWorkerTest, PassesNeverOverlap) {
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{payloadJob(21, "ZT-21")});
  // The delay keeps the first pass waiting for its list while the second signal and the direct
  // run() arrive.
  slow.delayMs = 300;
  backend.on("GET", "/api/print_queue", slow);
  // The worker has to exist before the signals are emitted. No test code starts the first pass, so
  // isRunning() below shows that the worker itself reacts to merged.
  PrintQueueWorker& w = worker();
  auto& orders = ref->read(ordersProvider);
  // Two merges in a row, as two quick fetches would report them.
  emit orders.merged({});
  emit orders.merged({});
  EXPECT_TRUE(w.isRunning());
  test::runTask(w.run({}));  // returns at once: a pass is running
  ASSERT_TRUE(test::waitUntil([&] { return !w.isRunning(); }));
  // Three attempts to start a pass led to one fetch; the two that came during it were dropped, not
  // saved up for later.
  EXPECT_EQ(backend.requestsTo("GET", "/api/print_queue").size(), 1);
  EXPECT_EQ(acknowledged(), QList<qint64>{21});
  EXPECT_EQ(printedWith("ZT-21"), 1);
}

TEST_F(PrintQueueWorkerTest, AnswersThatAreNoListOrAFailedFetchPrintNothing) {
  // The first answer looks like a usable job but is not wrapped in an array, so it must not be
  // taken for a list of one.
  const QList<ScriptedResponse> answers{ScriptedResponse::json(QJsonObject{{"id", 1}, {"order_number", "ZT-1"}}),
                                        ScriptedResponse::json(QJsonValue("ZT-1")), ScriptedResponse::json(500, QJsonObject{}),
                                        ScriptedResponse::dropped()};
  test::LogCapture log;
  for (const auto& a : answers) {
    backend.on("GET", "/api/print_queue", a);
    runPass();
  }
  EXPECT_EQ(printedWith("ZT-1"), 0);
  EXPECT_TRUE(acknowledged().isEmpty());
  // Four answers, two messages: this fits the 500 and the dropped connection, while an answer that
  // arrives but is no list ends the pass without this message.
  EXPECT_EQ(log.count("Error fetching print queue: "), 2);
}

// The queue belongs to the signed-in shop: with none nothing is fetched, and
// a list that arrives after its shop left (a logout, another shop signing
// in) is neither printed nor acknowledged for whoever is here now.
TEST_F(PrintQueueWorkerTest, AShopThatLeftGetsNoFetchNoPrintAndNoAcknowledgement) {
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{payloadJob(31, "ZT-31")});
  slow.delayMs = 300;
  backend.on("GET", "/api/print_queue", slow);
  struct Case { const char* name; QString nextToken; };
  const Case cases[] = {{"logged out", QString()}, {"another shop signed in", QStringLiteral("shop-b")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case signs shop-a in again, because the case before it left the token removed or
    // changed.
    PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("shop-a"));
    PrintQueueWorker& w = worker();
    // Requests add up over the cases, so the count before the pass is the baseline for noticing
    // the new one.
    const qsizetype fetches = backend.requestsTo("GET", "/api/print_queue").size();
    w.run({});
    ASSERT_TRUE(w.isRunning());
    // The token may change only after the request has gone out. Changed earlier, the pass could
    // start without a shop and the late list would never be tested.
    ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/print_queue").size() > fetches; }));
    // An empty token stands for a logout, so the key is removed instead of being set to empty
    // text.
    if (c.nextToken.isEmpty()) PreferencesStore::instance()->remove(QStringLiteral("shop_token"));
    else PreferencesStore::instance()->setString(QStringLiteral("shop_token"), c.nextToken);
    ASSERT_TRUE(test::waitUntil([&] { return !w.isRunning(); }));
    EXPECT_EQ(printedWith("ZT-31"), 0);
    EXPECT_TRUE(acknowledged().isEmpty());
  }
  PreferencesStore::instance()->remove(QStringLiteral("shop_token"));
  const qsizetype fetches = backend.requestsTo("GET", "/api/print_queue").size();
  runPass();
  EXPECT_EQ(backend.requestsTo("GET", "/api/print_queue").size(), fetches);
}

// Nothing on the back end claims a job: two tills that both fetch it before
// either acknowledges would both print it. A till not set to print online
// orders leaves the queue to the one that is.
TEST_F(PrintQueueWorkerTest, OfTwoTillsOnlyTheOneSetToPrintOnlineOrdersPrintsTheJob) {
  backend.on("PUT", "/api/print_queue", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  ScriptedResponse listed = ScriptedResponse::json(QJsonArray{payloadJob(7, "ZT-7")});
  listed.delayMs = 200;  // listed to every caller until it is acknowledged
  backend.on("GET", "/api/print_queue", listed);
  // A second container acts as the second till. It has its own settings and worker, while the
  // preferences store is one instance shared by both, so both tills are signed in to shop-a.
  ProviderContainer counter;
  overrideProviders(counter);
  auto& settings = counter.read(devicePrintSettingsProvider);
  DevicePrintSettingsModel off = settings.state();
  off.printOnlineOrders = false;
  settings.setState(off);
  PrintQueueWorker& front = worker();
  PrintQueueWorker& back = counter.read(printQueueWorkerProvider);
  // Both passes are started before the delayed list can arrive, the moment at which two printing
  // tills would both see job 7.
  front.run({});
  back.run({});
  ASSERT_TRUE(test::waitUntil([&] { return !front.isRunning() && !back.isRunning(); }));
  EXPECT_EQ(printedWith("ZT-7"), 1);
  EXPECT_EQ(acknowledged(), QList<qint64>{7});
  // One fetch in total: the till that is switched off does not even ask for the queue.
  EXPECT_EQ(backend.requestsTo("GET", "/api/print_queue").size(), 1);
}

// ---- Reading one job ----------------------------------------------------------

QueuedPrintJob read(const QJsonObject& job, const QList<OrderModel>& orders = {}, QStringList* log = nullptr) {
  // Log lines are collected only when the caller passes a list; otherwise they are dropped.
  return readQueuedPrintJob(job, orders, [log](const QString& l) {
    if (log) *log << l;
  });
}

TEST(ReadQueuedPrintJob, PayloadLinesWinOverTheLoadedOrderAndReadLeniently) {
  // Three entries, one of them a bare number that must be skipped. The first has only an id, the
  // last has both product_id and id, of which product_id wins.
  const QJsonArray items{QJsonObject{{"id", 7}, {"name", "Tea"}, {"price", "12.5"}, {"quantity", "lots"},
                                     {"isTaxInclusive", "true"}, {"mrp", "n/a"}, {"selectedModifier", "Extra Cheese"},
                                     {"modifierPrice", 30}, {"itemOffer", 10}, {"taxPercentage", "x"}},
                         QJsonValue(3), QJsonObject{{"product_id", "P1"}, {"id", 2}, {"quantity", 3}, {"isTaxInclusive", true}}};
  const QJsonObject payload{{"subtotal", "abc"}, {"grandTotal", 50}, {"items", items},
                            {"specialInstructions", "PHONE:1|Customer: Ravi|PHONE:2"}};
  const QueuedPrintJob job = read({{"id", 4}, {"order_number", "ZT-4"}, {"payload", payloadText(payload)}},
                                  {orderWithItems("ZT-4", "[]", "Card")});
  ASSERT_TRUE(job.receipt);
  const QueuedReceipt& r = *job.receipt;
  // The payload names no payment mode and the loaded order says Card, yet Cash is expected: once
  // the payload supplies the lines, its gaps are filled with defaults and not from the order. The
  // missing delivery address below follows the same rule.
  EXPECT_EQ(r.paymentMode, "Cash");
  EXPECT_EQ(r.subtotal, 0);
  EXPECT_EQ(r.grandTotal, 50);
  EXPECT_EQ(r.phone, "2");
  EXPECT_EQ(r.customerName, "Ravi");
  EXPECT_FALSE(r.deliveryAddress);
  ASSERT_EQ(r.lines.size(), 2);
  const CartItem& tea = r.lines[0];
  EXPECT_EQ(tea.id, "7");
  EXPECT_EQ(tea.price, 12.5);
  // Unreadable numbers fall back by field: the quantity "lots" becomes 1, while the tax "x" and
  // the subtotal "abc" become 0.
  EXPECT_EQ(tea.quantity, 1);
  EXPECT_TRUE(tea.isTaxInclusive);
  // An mrp that is present but unreadable leaves the field without a value, whereas the last line,
  // which has no mrp at all, gets 0.
  EXPECT_FALSE(tea.mrp);
  EXPECT_EQ(tea.selectedModifier, "Extra Cheese");
  EXPECT_EQ(tea.modifierPrice, 30);
  EXPECT_EQ(tea.itemOffer, 10);
  EXPECT_EQ(tea.taxPercentage, 0);
  EXPECT_EQ(r.lines[1].id, "P1");
  EXPECT_EQ(r.lines[1].quantity, 3);
  EXPECT_EQ(r.lines[1].mrp, 0);
}

TEST(ReadQueuedPrintJob, WithoutPayloadLinesTheLoadedOrderGivesLinesAmountsAndTags) {
  struct Case {
    const char* name;
    QJsonValue payload;
    bool logsPayloadError;
  };
  // Only text that fails to parse is logged. A list is valid JSON without items, so it falls back
  // silently. The payload with subtotal 5 and UPI but no items is ignored as a whole: the amounts
  // and the mode below are the order's 90 and the default Cash.
  const std::vector<Case> cases{
      {"no payload", QJsonValue(), false},
      {"payload without items", QStringLiteral(R"({"subtotal":5,"paymentMode":"UPI"})"), false},
      {"payload that is no JSON", QStringLiteral("{oops"), true},
      {"payload that is a list", QStringLiteral("[1,2]"), false},
  };
  const QString itemsJson = QStringLiteral(R"([{"id":1,"name":"Bun","price":10,"quantity":2,"selectedModifier":"Jam","itemOffer":5}])");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject job{{"id", 2}, {"order_number", "ZT-2"}};
    if (!c.payload.isUndefined()) job.insert("payload", c.payload);
    QStringList log;
    // The matching order is second in the list, and the first has no items, so picking by position
    // instead of by number would fail the line count.
    const QueuedPrintJob j = read(job, {orderWithItems("ZT-1", "[]"), orderWithItems("ZT-2", itemsJson)}, &log);
    ASSERT_TRUE(j.receipt);
    EXPECT_EQ(j.receipt->paymentMode, "Cash");
    EXPECT_EQ(j.receipt->grandTotal, 90);
    EXPECT_EQ(j.receipt->phone, "222");
    EXPECT_EQ(j.receipt->customerName, "Asha");
    EXPECT_EQ(j.receipt->deliveryAddress, "Lane 4");
    ASSERT_EQ(j.receipt->lines.size(), 1);
    // An order's stored lines carry no modifier or offer.
    EXPECT_FALSE(j.receipt->lines[0].selectedModifier);
    EXPECT_FALSE(j.receipt->lines[0].itemOffer);
    EXPECT_EQ(log.size() == 1 && log[0].startsWith("Error parsing payload: "), c.logsPayloadError);
  }
  QStringList log;
  // Broken items still give a receipt, with amounts but no lines, and one log entry. An order
  // number found nowhere, as in the last check, gives no receipt at all.
  const QueuedPrintJob broken = read({{"id", 2}, {"order_number", "ZT-2"}}, {orderWithItems("ZT-2", "{not a list")}, &log);
  ASSERT_TRUE(broken.receipt);
  EXPECT_TRUE(broken.receipt->lines.isEmpty());
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("Error parsing itemsJson: "));
  EXPECT_FALSE(read({{"id", 2}, {"order_number", "ZT-9"}}, {orderWithItems("ZT-2", "[]")}).receipt);
}

}  // namespace
}  // namespace tallimor
