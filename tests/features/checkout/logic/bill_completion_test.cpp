#include "features/checkout/logic/bill_completion.h"

#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/checkout/logic/bill_number_reservation.h"
#include "features/checkout/logic/bill_numbering.h"
#include "features/counter/providers/cart_provider.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"
#include "support/zone_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

class BillCompletionTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
    // The back end is out of reach: the bill must still be kept.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
      auto c = std::make_shared<ApiClient>();
      c->setTimeouts(2000, 400);
      return c;
    });
    auto& status = ref->read(connectionStatusProvider);
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    CartItem tea;
    tea.id = QStringLiteral("p-1");
    tea.name = QStringLiteral("Tea");
    tea.price = 100;
    ref->read(cartProvider).restoreCart({tea});
  }
  void TearDown() override {
    ref.reset();
    AppTest::TearDown();
  }

  CompletionResult complete(const CheckoutEntries& e) { return test::runTask(completeBill(*ref, CheckoutInput{e, {}})); }
  QJsonArray queued() {
    return QJsonDocument::fromJson(prefs().getString(OrdersNotifier::kPendingOrdersKey, "[]").toUtf8()).array();
  }

  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

TEST_F(BillCompletionTest, AnOfflineBillIsQueuedUnderItsProvisionalNumber) {
  CheckoutEntries e;
  e.paymentMode = QStringLiteral("Cash");
  e.phone = QStringLiteral("98765");
  const CompletionResult got = complete(e);
  ASSERT_TRUE(std::holds_alternative<CompletedBill>(got)) << std::get<CheckoutRefusal>(got).text.toStdString();
  const CompletedBill& bill = std::get<CompletedBill>(got);
  EXPECT_EQ(bill.number, QStringLiteral("ZT-EST001"));
  EXPECT_TRUE(bill.offline);
  EXPECT_EQ(bill.token, 1);

  const QJsonArray queue = queued();
  ASSERT_EQ(queue.size(), 1);
  const QJsonObject saved = queue.at(0).toObject();
  EXPECT_EQ(saved.value("order_number").toString(), QStringLiteral("ZT-EST001"));
  EXPECT_EQ(saved.value("cash_received").toDouble(), 100.0);
  EXPECT_EQ(saved.value("special_instructions").toString(), QStringLiteral("PHONE:98765"));
  EXPECT_EQ(saved.value("customer_name").toString(), QStringLiteral("Walk-in Customer"));
  EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);
  // The sequence reached the disk with the bill: a restart goes on from it.
  EXPECT_EQ(prefs().getInt(kOfflineEstSequenceKey), 2);

  // The next offline bill follows, never repeats.
  const CompletionResult second = complete(e);
  ASSERT_TRUE(std::holds_alternative<CompletedBill>(second));
  EXPECT_EQ(std::get<CompletedBill>(second).number, QStringLiteral("ZT-EST002"));
}

TEST_F(BillCompletionTest, ARefusedBillLeavesNothingBehind) {
  CheckoutEntries shortCash;
  shortCash.paymentMode = QStringLiteral("Cash");
  shortCash.cashText = QStringLiteral("99.99");
  CheckoutEntries credit;
  credit.paymentMode = QStringLiteral("Credit");
  for (const CheckoutEntries& e : {shortCash, credit}) {
    const CompletionResult got = complete(e);
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got));
  }
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_TRUE(OfflineVaultService::getAllVaultOrders().isEmpty());
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));
  EXPECT_EQ(ref->read(cartProvider).state().size(), 1);
}

// The sequence travels in the write that queues the bill: when that write
// fails the bill is refused, not kept in the vault under a number the disk
// does not count.
TEST_F(BillCompletionTest, AnOfflineBillWhosePreferencesCannotBeWrittenIsRefusedAndKeptNowhere) {
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefs().filePath()));
  CheckoutEntries e;
  e.paymentMode = QStringLiteral("Cash");
  const CompletionResult got = complete(e);
  ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got));
  EXPECT_TRUE(std::get<CheckoutRefusal>(got).text.startsWith(QStringLiteral("Could not save the bill: ")))
      << std::get<CheckoutRefusal>(got).text.toStdString();
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_TRUE(OfflineVaultService::getAllVaultOrders().isEmpty());
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));
  EXPECT_EQ(ref->read(cartProvider).state().size(), 1);
}

// An edit whose bill the store does not hold (kept only by day, or gone) has
// no number, status or lines to keep: refused, never saved as a new bill.
TEST_F(BillCompletionTest, AnEditOfABillTheStoreDoesNotHoldIsRefusedNotRenumbered) {
  ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{
      QJsonObject{{"id", 5}, {"order_number", "ZT-0003"}, {"created_at", "2026-03-09 10:00:00"}}}));
  auto& orders = ref->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return orders.state().valueOrNull().has_value() && orders.state().value().size() == 1; }));
  auto& editing = ref->read(editingOrderIdProvider);
  editing.setState(501);
  backend.clearRequests();
  CheckoutEntries e;
  e.paymentMode = QStringLiteral("Cash");
  const CompletionResult got = complete(e);
  ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got));
  EXPECT_EQ(std::get<CheckoutRefusal>(got).text, kEditedBillNotHeld);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/501").isEmpty());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/orders").isEmpty());
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));
  EXPECT_EQ(ref->read(cartProvider).state().size(), 1);
  EXPECT_EQ(editing.state(), 501);
}

TEST_F(BillCompletionTest, AnEditKeepsItsNumberAndKeepsTheCartWhenTheChangeCannotBeSent) {
  const QString yesterday = QStringLiteral("2026-03-09 10:00:00");
  ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{
      QJsonObject{{"id", 5}, {"order_number", "ZT-0003"}, {"status", "Accepted"}, {"created_at", yesterday}},
      QJsonObject{{"id", 6}, {"order_number", "ONL-0044"}, {"created_at", yesterday}}}));
  auto& orders = ref->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return orders.state().valueOrNull().has_value() && orders.state().value().size() == 2; }));
  auto& editing = ref->read(editingOrderIdProvider);
  CheckoutEntries e;
  e.paymentMode = QStringLiteral("Cash");

  // A change the back end refused is shown, and the cart and the order
  // being edited stay for another try.
  backend.on("PUT", "/api/orders/5", test::ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}}));
  editing.setState(5);
  const CompletionResult failed = complete(e);
  ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(failed));
  EXPECT_EQ(editing.state(), 5);
  EXPECT_EQ(ref->read(cartProvider).state().size(), 1);
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));  // the kept number reserved nothing

  backend.on("PUT", "/api/orders/5",
             test::ScriptedResponse::json(QJsonObject{{"id", 5}, {"order_number", "ZT-0003"}, {"status", "Accepted"}}));
  const CompletionResult kept = complete(e);
  ASSERT_TRUE(std::holds_alternative<CompletedBill>(kept)) << std::get<CheckoutRefusal>(kept).text.toStdString();
  EXPECT_EQ(std::get<CompletedBill>(kept).number, QStringLiteral("ZT-0003"));
  EXPECT_EQ(std::get<CompletedBill>(kept).order.value("status").toString(), QStringLiteral("Accepted"));
  EXPECT_EQ(editing.state(), std::nullopt);

  // An online order's number is the back end's: the counter gives its own.
  backend.on("PUT", "/api/orders/6", test::ScriptedResponse::json(QJsonObject{{"id", 6}}));
  editing.setState(6);
  const CompletionResult renumbered = complete(e);
  ASSERT_TRUE(std::holds_alternative<CompletedBill>(renumbered));
  // (Which series depends on whether the store's fetch saw the back end meanwhile.)
  const QString number = std::get<CompletedBill>(renumbered).number;
  EXPECT_FALSE(number.startsWith(QStringLiteral("ONL"))) << number.toStdString();
  EXPECT_NE(number, QStringLiteral("ZT-0003"));
}

// Local time at one moment, in whatever zone the process has at the call.
class MomentClock : public Clock {
 public:
  explicit MomentClock(QDateTime utc) : utc_(std::move(utc)) {}
  QDateTime now() const override { return utc_.toLocalTime(); }

 private:
  QDateTime utc_;
};

TEST_F(BillCompletionTest, ATimeZoneChangeBetweenPressesCountsTheTokensOfTheNewZonesDay) {
  // 20:00 UTC on 10 March: the 11th in Kolkata, still the 10th in New York.
  OrderModel listed;
  listed.id = 77;
  listed.orderNumber = QStringLiteral("ZT-0031");
  listed.createdAt = QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC);
  listed.tokenNumber = QStringLiteral("7");
  ref->read(ordersProvider).setState(OrdersState::data({listed}));
  Clock::setInstance(std::make_shared<MomentClock>(QDateTime(QDate(2026, 3, 10), QTime(21, 0), Qt::UTC)));
  CheckoutEntries e;
  e.paymentMode = QStringLiteral("Cash");
  {
    test::ZoneScope zone("Asia/Kolkata");
    const CompletionResult first = complete(e);
    ASSERT_TRUE(std::holds_alternative<CompletedBill>(first));
    EXPECT_EQ(std::get<CompletedBill>(first).token, 8);
  }
  {
    // The first press's bill is of the 11th; the listed one is of the 10th now.
    test::ZoneScope zone("America/New_York");
    const CompletionResult second = complete(e);
    ASSERT_TRUE(std::holds_alternative<CompletedBill>(second));
    EXPECT_EQ(std::get<CompletedBill>(second).token, 8);
  }
  localZoneChanged();  // no offsets of the test's zones stay for the next test
}

TEST(CheckoutGuard, IgnoresAPressTooSoonOrWhileABillRuns) {
  CheckoutGuard g;
  EXPECT_TRUE(g.tryStart(10'000));
  EXPECT_FALSE(g.tryStart(12'400));  // 2.4 s later: ignored, and it does not count as a start
  EXPECT_FALSE(g.tryStart(12'500));  // 2.5 s, but the first still runs
  g.finish();
  EXPECT_FALSE(g.tryStart(14'000));  // within 2.5 s of the start refused while the first ran
  EXPECT_TRUE(g.tryStart(15'000));
}

}  // namespace
}  // namespace tallimor
