#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/secret_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/logout.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/orders/providers/print_queue_worker.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/backend_test.h"
#include "support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using Kind = AuthService::SignIn::Kind;

QJsonObject shopBAnswer() {
  return QJsonObject{{"token", test::tokenWith(R"({"shopId":2})")},
                     {"shop", QJsonObject{{"name", "Shop B"}, {"phone", "222-BBBB"}}}};
}

// Shop A works on this till, logs out, and shop B signs in on the same till:
// B's back end has nothing of its own yet (no receipt settings, no wallets,
// no bills), so whatever B sees of A came from this till.
class ShopChangeTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    backend.setFallback([](const test::RecordedRequest&) { return ScriptedResponse::json(QJsonObject{}); });
    backend.on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
    backend.on("POST", "/api/shops/login", ScriptedResponse::json(shopBAnswer()));
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    prefs().setBool("is_onboarding_complete", true);
    makeContainer();
  }

  AuthService auth() {
    AuthService a;
    a.connectTimeoutMs = 2000;
    a.receiveTimeoutMs = 2000;
    a.ref = ref.get();
    return a;
  }

  void logoutAndSignInB() {
    ASSERT_EQ(test::runTask(logout::performLogout(*ref)), std::nullopt);
    const auto r = test::runTask(auth().signIn("shop-b@example.com", "secret1"));
    ASSERT_EQ(r.kind, Kind::Home) << r.message.toStdString();
  }

  // A new process on the same folders.
  void restart() {
    ref.reset();
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
    makeContainer();
  }

  ReceiptSettingsModel loadedReceipt() {
    auto& n = ref->read(receiptSettingsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return n.isLoaded(); }));
    return n.state();
  }

  BusinessSettingsModel loadedBusiness() {
    auto& n = ref->read(businessSettingsProvider);
    QCoreApplication::processEvents();
    return n.state();
  }

  QStringList walletNames() {
    auto& n = ref->read(walletProvider);
    test::runTask(n.fetchWallets());
    QStringList names;
    if (n.state().hasData())
      for (const WalletCustomer& w : n.state().value()) names << w.customerName;
    return names;
  }
};

TEST_F(ShopChangeTest, TheNextShopsReceiptShowsItsOwnNameAndPhoneAndNoneOfTheLast) {
  ReceiptSettingsModel a;
  a.businessName = "Shop A";
  a.phoneNumber = "111-AAAA";
  a.gstin = "GSTIN-A";
  a.address = "1 A Street";
  a.website = "a.example";
  a.logoBase64 = QByteArray("logo-a").toBase64();
  a.qrCodeBase64 = QByteArray("qr-a").toBase64();
  a.thankYouNote = "Come again to A";  // the look, which stays
  a.showWebsite = true;
  ASSERT_EQ(test::runTask(ref->read(receiptSettingsProvider).saveSettings(a, false)), std::nullopt);

  logoutAndSignInB();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "same run" : "after restart");
    if (run == 1) restart();
    const ReceiptSettingsModel b = loadedReceipt();
    EXPECT_EQ(b.businessName, "Shop B");
    EXPECT_EQ(b.phoneNumber, "222-BBBB");
    EXPECT_EQ(b.gstin, "");
    EXPECT_EQ(b.address, "");
    EXPECT_EQ(b.website, "");
    EXPECT_EQ(b.logoBase64, std::nullopt);
    EXPECT_EQ(b.qrCodeBase64, std::nullopt);
    EXPECT_EQ(b.thankYouNote, "Come again to A");
    EXPECT_TRUE(b.showWebsite);
  }
  EXPECT_FALSE(AppCacheService::getLogoBase64().has_value());
  EXPECT_FALSE(AppCacheService::getQrCodeBase64().has_value());
}

TEST_F(ShopChangeTest, TheNextShopGetsTheDefaultMoneyRulesNotTheLastShops) {
  BusinessSettingsModel a;
  a.receiptIdPrefix = "SHOPA-0451";
  a.taxSettings = "VAT (15%)";
  a.deliveryFeeSettings = "40";
  ASSERT_EQ(test::runTask(ref->read(businessSettingsProvider).saveSettings(a)), std::nullopt);
  ASSERT_EQ(loadedBusiness().receiptIdPrefix, "SHOPA-0451");

  logoutAndSignInB();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "same run" : "after restart");
    if (run == 1) restart();
    const BusinessSettingsModel b = loadedBusiness();
    EXPECT_EQ(b.receiptIdPrefix, "ZT-0001");
    EXPECT_EQ(b.taxSettings, "-");
    EXPECT_EQ(b.deliveryFeeSettings, "-");
  }
}

TEST_F(ShopChangeTest, TheNextShopSeesNoneOfTheLastShopsWalletHolders) {
  QVariantMap asha{{"id", 7},
                   {"customer_id", 70},
                   {"id_no", "W-70"},
                   {"customer_name", "Asha"},
                   {"available_balance", 2500.0}};
  test::runTask(DatabaseHelper::instance().saveWallets({asha}));
  backend.once("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
  ASSERT_EQ(walletNames(), QStringList{"Asha"});  // A's own list merges its local rows

  logoutAndSignInB();
  EXPECT_EQ(walletNames(), QStringList{});
  restart();
  EXPECT_EQ(walletNames(), QStringList{});
}

TEST_F(ShopChangeTest, ASignInOverTheDemoLeavesNoDemoBillBehind) {
  prefs().remove("shop_token");
  ASSERT_EQ(test::runTask(auth().signIn("418205", "")).kind, Kind::Demo);
  QJsonArray bills;
  for (int i = 1; i <= 2; ++i)
    bills.append(QJsonObject{{"id", i}, {"order_number", QStringLiteral("DEMO-%1").arg(i)}, {"total", 1030.0},
                             {"status", "completed"}, {"items_json", "[]"}});
  ASSERT_TRUE(AppCacheService::saveOrders(bills));
  auto& demoOrders = ref->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return demoOrders.state().valueOrNull().value_or(QList<OrderModel>{}).size() == 2; }));

  // The drawer's "Login" row in the demo: no logout, straight to the sign-in.
  const auto r = test::runTask(auth().signIn("shop-b@example.com", "secret1"));
  ASSERT_EQ(r.kind, Kind::Home) << r.message.toStdString();
  EXPECT_FALSE(prefs().getBool("is_demo_mode", true));
  auto& orders = ref->read(ordersProvider);
  test::runTask(orders.fetchOrders());
  EXPECT_EQ(orders.state().valueOrNull().value_or(QList<OrderModel>{}).size(), 0);
  EXPECT_TRUE(AppCacheService::getOrdersList().isEmpty());
}

// Work a shop left undelivered waits aside while another shop uses the till,
// and is back, once, when that shop signs in again.
TEST_F(ShopChangeTest, TheSameShopSigningInAgainGetsItsSetAsideWorkBackAndNoOtherShopDoes) {
  const QJsonArray queued{QJsonObject{{"order_number", "A-7"}, {"total", 120.5}}};
  ASSERT_TRUE(prefs().setMany(QJsonObject{{"pending_orders", queued}}));
  writeBytes(HoldOrderNotifier::filePath(), R"({"holds":[]})");
  const auto vault = OfflineVaultService::getVaultDirectory();
  ASSERT_TRUE(vault);
  const QString vaultFile = QDir(*vault).filePath("order_A-7_7.json");
  writeBytes(vaultFile, R"({"order_number":"A-7","total":120.5})");
  ASSERT_EQ(test::runTask(logout::leaveAccount(*ref)), std::nullopt);

  logoutAndSignInB();
  EXPECT_FALSE(prefs().contains("pending_orders"));
  EXPECT_FALSE(QFile::exists(HoldOrderNotifier::filePath()));
  EXPECT_FALSE(QFile::exists(vaultFile));
  // B leaves work of its own: it stays aside for B.
  const QJsonArray bQueue{QJsonObject{{"order_number", "B-1"}}};
  ASSERT_TRUE(prefs().setMany(QJsonObject{{"pending_orders", bQueue}}));
  ASSERT_EQ(test::runTask(logout::leaveAccount(*ref)), std::nullopt);

  backend.once("POST", "/api/shops/login",
               ScriptedResponse::json(QJsonObject{{"token", test::tokenWith(R"({"shopId":1})")},
                                                  {"shop", QJsonObject{{"name", "Shop A"}, {"phone", "111-AAAA"}}}}));
  ASSERT_EQ(test::runTask(auth().signIn("shop-a@example.com", "secret1")).kind, Kind::Home);
  EXPECT_EQ(prefs().value("pending_orders").toArray(), queued);
  EXPECT_EQ(readBytes(HoldOrderNotifier::filePath()), R"({"holds":[]})");
  EXPECT_TRUE(QFile::exists(vaultFile));

  // A delivers it all; only B's folder is left aside, and a second sign-in of A takes nothing twice.
  prefs().remove("pending_orders");
  QFile::remove(vaultFile);
  QFile::remove(HoldOrderNotifier::filePath());
  ASSERT_EQ(test::runTask(logout::performLogout(*ref)), std::nullopt);
  backend.once("POST", "/api/shops/login",
               ScriptedResponse::json(QJsonObject{{"token", test::tokenWith(R"({"shopId":1})")},
                                                  {"shop", QJsonObject{{"phone", "111-AAAA"}}}}));
  ASSERT_EQ(test::runTask(auth().signIn("shop-a@example.com", "secret1")).kind, Kind::Home);
  EXPECT_FALSE(prefs().contains("pending_orders"));
  EXPECT_FALSE(QFile::exists(vaultFile));
  EXPECT_EQ(test::runTask(logout::takeBackSetAside("2")), 1);  // B's own queue, still there for B
  EXPECT_EQ(prefs().value("pending_orders").toArray(), bQueue);
}

// The workers that call the back end on their own stay on the till after a
// logout: none of them may send anything for the shop that left.
TEST_F(ShopChangeTest, AfterALogoutTheWorkersSendNothing) {
  SyncService& sync = ref->read(syncServiceProvider);
  PrintQueueWorker& printQueue = ref->read(printQueueWorkerProvider);
  sync.startBackgroundSync();
  // The first pass ends with the pull of the held bills.
  ASSERT_TRUE(test::waitUntil(
      [&] { return !sync.isSyncingOrders() && !backend.requestsTo("GET", "/api/hold-orders").isEmpty(); }));
  ASSERT_TRUE(sync.isRunning());

  ASSERT_EQ(test::runTask(logout::performLogout(*ref)), std::nullopt);
  EXPECT_FALSE(sync.isRunning());
  const int before = backend.requestCount();
  // What the connection coming back and the orders' next merge would start.
  test::runTask(sync.syncAllOfflineData());
  test::runTask(printQueue.run({}));
  EXPECT_EQ(backend.requestCount(), before) << backend.requests().last().path.toStdString();
}

// Bill numbers start again with every shop. Shop A's INV-1 went out in this
// run; shop B's INV-1 was posted by an earlier run that stopped before the
// answer came, so B's back end may hold it: it is looked up there first and
// never posted a second time because A's bill of that number was delivered.
TEST_F(ShopChangeTest, TheNextShopsBillIsLookedUpNotTakenForTheLastShopsBillOfTheSameNumber) {
  backend.on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{{"id", 501}}));
  const auto pass = [this] { test::runTask(ref->read(syncServiceProvider).runStep(QStringLiteral("pending_orders"))); };
  const auto queue = [this](const QJsonObject& bill) {
    ASSERT_TRUE(prefs().setMany(QJsonObject{{"pending_orders", QJsonArray{bill}}}));
    ASSERT_TRUE(OfflineVaultService::savePendingOrder(bill));
  };
  queue(QJsonObject{{"id", 11}, {"order_number", "INV-1"}, {"total", 80}, {"created_at", "2026-03-10 09:00:00"}});
  pass();
  ASSERT_EQ(backend.requestsTo("POST", "/api/orders").size(), 1);
  ASSERT_EQ(prefs().value("pending_orders").toArray().size(), 0);

  logoutAndSignInB();
  const QJsonObject bBill{{"id", 22}, {"order_number", "INV-1"}, {"total", 450}, {"created_at", "2026-03-11 10:00:00"}};
  QJsonObject held = bBill;
  held.insert("id", 900);
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{held}));
  queue(bBill);
  backend.clearRequests();
  pass();
  EXPECT_TRUE(backend.requestsTo("POST", "/api/orders").isEmpty()) << "B's INV-1 was posted again";
  EXPECT_EQ(prefs().value("pending_orders").toArray().size(), 0);
}

// A logout that stops half-way leaves the shop signed in: its work goes on
// being delivered.
TEST_F(ShopChangeTest, ALogoutThatFailsKeepsTheSynchroniserRunning) {
  SyncService& sync = ref->read(syncServiceProvider);
  sync.startBackgroundSync();
  ASSERT_TRUE(test::waitUntil(
      [&] { return !sync.isSyncingOrders() && !backend.requestsTo("GET", "/api/hold-orders").isEmpty(); }));
  const auto vault = OfflineVaultService::getVaultDirectory();
  ASSERT_TRUE(vault);
  writeBytes(QDir(*vault).filePath("order_A-1_1.json"), R"({"order_number":"A-1"})");
  // The set-aside place cannot be made: a file stands where its folder goes.
  writeBytes(dataPath("vault_logged_out"), "not a folder");
  ASSERT_NE(test::runTask(logout::performLogout(*ref)), std::nullopt);
  EXPECT_TRUE(sync.isRunning());
  EXPECT_FALSE(prefs().getString("shop_token", "").isEmpty());
}

TEST_F(ShopChangeTest, AFailedSignInOverTheDemoChangesNothing) {
  prefs().remove("shop_token");
  ASSERT_EQ(test::runTask(auth().signIn("418205", "")).kind, Kind::Demo);
  ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{QJsonObject{{"id", 1}, {"order_number", "DEMO-1"}}}));
  const QStringList keys = prefs().keys();
  backend.once("POST", "/api/shops/login", ScriptedResponse::json(401, QJsonObject{{"error", "Wrong password"}}));

  EXPECT_EQ(test::runTask(auth().signIn("shop-b@example.com", "nope")).kind, Kind::Failed);
  EXPECT_EQ(prefs().keys(), keys);
  EXPECT_TRUE(prefs().getBool("is_demo_mode", false));
  EXPECT_EQ(prefs().getString("shop_token", ""), AuthService::kDemoToken);
  EXPECT_EQ(AppCacheService::getOrdersList().size(), 1);
}

// A damaged store at the next start comes back from its clean copy: that copy
// must not bring the last shop's token or PINs back.
TEST_F(ShopChangeTest, TheCleanCopiesOfTheStoresHoldNothingOfTheShopAfterLogout) {
  SecretStore::instance()->write("admin_pin", "4321");
  const QString prefsCopy = QDir(AppPaths::applicationSupportDir()).filePath("tallimor_prefs.bak.json");
  const QString secretsCopy = QDir(AppPaths::applicationSupportDir()).filePath("secrets.bak.json");
  ASSERT_TRUE(QFile::copy(AppPaths::preferencesFilePath(), prefsCopy));
  ASSERT_TRUE(QFile::copy(AppPaths::secretsFilePath(), secretsCopy));
  ASSERT_TRUE(readBytes(prefsCopy).contains("shop_token"));
  ASSERT_TRUE(readBytes(secretsCopy).contains("admin_pin"));

  ASSERT_EQ(test::runTask(logout::performLogout(*ref)), std::nullopt);
  EXPECT_FALSE(readBytes(prefsCopy).contains("shop_token"));
  EXPECT_FALSE(readBytes(secretsCopy).contains("admin_pin"));
}

// Every table of the database, file of the application-support folder and
// key left after a day's work has a declared fate at logout.
TEST_F(ShopChangeTest, EveryTableAndFileHasAClass) {
  for (const QString& table : test::runTask(DatabaseHelper::instance().tableNames()))
    EXPECT_TRUE(logout::classOfTable(table).has_value()) << table.toStdString();
  ReceiptSettingsModel a;
  a.logoBase64 = QByteArray("logo").toBase64();
  test::runTask(ref->read(receiptSettingsProvider).saveSettings(a, false));
  AppCacheService::saveOrders(QJsonArray{QJsonObject{{"id", 1}}});
  AppCacheService::saveProducts(QJsonArray{QJsonObject{{"id", 1}}});
  AppCacheService::saveCategories(QJsonArray{QJsonObject{{"id", 1}}});
  const QDir support(AppPaths::applicationSupportDir());
  QDirIterator it(support.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString rel = support.relativeFilePath(it.next());
    EXPECT_TRUE(logout::classOfFile(rel).has_value()) << rel.toStdString();
  }
  EXPECT_FALSE(logout::classOfTable("a_new_table").has_value());
  EXPECT_FALSE(logout::classOfFile("new_folder/x.json").has_value());
}

}  // namespace
}  // namespace tallimor
