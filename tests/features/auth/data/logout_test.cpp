/*
 * Each test fills the till's stores (preferences, secrets, vault files, held bills, database),
 * runs a logout call to its end through test::runTask, and reads the stores back. The calls work
 * in stages: countUnsent reports what has not been sent, setAsideUnsent moves it to a folder under
 * vault_logged_out, performLogout clears the shop, and takeBackSetAside returns the work to the
 * shop whose id it is given. Those that can fail hand back an optional error text, so an empty
 * optional means success. The fake back end answers 500 unless told otherwise, which keeps
 * whatever is sent to it undelivered.
 */
#include "features/auth/data/logout.h"

#include "app/startup.h"
#include "core/network/api_constants.h"
#include "core/platform/app_paths.h"
#include "core/platform/secret_store.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/database/database_helper.h"
#include "core/state/provider_container.h"
#include "features/counter/models/cart_item.h"
#include "features/counter/providers/hold_order_provider.h"
#include "support/app_test.h"
#include "support/backend_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace tallimor {
namespace {

// Here items_json is a string holding JSON text, not an array. The order number is what makes two
// of these the same bill when they are counted.
QJsonObject bill(const QString& number, double total) {
  return QJsonObject{{"order_number", number}, {"total", total}, {"items_json", "[]"}};
}

class LogoutTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The address is set before the container exists, so providers created from it find the fake
    // back end from their first call.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // Nothing answers: whatever the logout sent would show here and fail.
    backend.setFallback([](const test::RecordedRequest&) { return test::ScriptedResponse::json(500, QJsonObject{}); });
    ref = std::make_unique<ProviderContainer>();
  }
  void TearDown() override {
    // The container goes first, while the stores and the address its providers work with are still
    // in place. The backend member outlives it, as members are destroyed only after TearDown.
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  void queueBills(const QJsonArray& bills) {
    // The list is stored as compact JSON text and replaces whatever was queued before, so a second
    // call does not add to the first.
    prefs().setString("pending_orders", QString::fromUtf8(QJsonDocument(bills).toJson(QJsonDocument::Compact)));
  }
  // A tea held at table 4.
  void holdTea() {
    CartItem tea;
    tea.id = "tea";
    tea.name = "Tea";
    tea.price = 20;
    tea.quantity = 1;
    ref->read(holdOrderProvider).holdCart({tea}, "Table 4", {}, 20);
  }
  QStringList setAsideFolders() {
    // Gives folder names, not paths. A missing vault_logged_out folder gives an empty list too, so
    // "never made" and "made but empty" look the same here.
    return QDir(dataPath("vault_logged_out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }

  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

TEST_F(LogoutTest, PreferencesKeepExactlyTheDevicesOwnSettings) {
  prefs().setString("api_base_url", backend.baseUrl());  // an older program's key
  // Reading the address is what retires the old key: after this call api_base_url must be gone,
  // and the check near the end of the test finds its value under device_api_base_url.
  EXPECT_EQ(ApiConstants::baseUrl(), backend.baseUrl());
  EXPECT_FALSE(prefs().contains("api_base_url"));
  qunsetenv("TALLIMOR_API_BASE");
  EXPECT_EQ(ApiConstants::baseUrl(), backend.baseUrl());  // read from the moved key

  // Of these 21 keys, 8 must survive; the moved address makes 9 in the expected set. A shared
  // prefix decides nothing: web_back_office_url stays while web_recent_tokens goes, and
  // saved_printer_address stays while saved_printer_list goes.
  QJsonObject all{
      {"app_language", "Hindi"},
      {"device_printer_name", "Counter 1"},
      {"device_beep", true},
      {"device_copies", 2},
      {"device_scale_factor", 1.25},
      {"web_back_office_url", "https://office.example"},
      {"web_recent_tokens", QJsonArray{"a", "b"}},
      {"saved_printer_address", "10.0.0.7:9100"},
      {"saved_printer_list", QJsonArray{"x"}},
      {"shop_token", "tok"},
      {"token", "tok2"},
      {"admin_token", "tok3"},
      {"is_demo_mode", true},
      {"is_first_launch", false},
      {"is_onboarding_complete", true},
      {"bs_enableGst", true},
      {"gs_currencySymbol", "$"},
      {"layout_preset", "B2B"},
      {"cached_shop_profile", "{\"name\":\"Old Shop\"}"},
      {"pending_expenses", "[]"},
      {"grid_layout_mode", "4 Columns"},
  };
  ASSERT_TRUE(prefs().setMany(all));
  auto secrets = SecretStore::instance();
  // All five get the same value, so only the key can decide their fate: the first four must be
  // removed and printer_secret must stay.
  for (const char* key : {"admin_pin", "accountant_pin", "pending_permissions", "print_relay_key", "printer_secret"})
    secrets->write(QString::fromLatin1(key), "1234");
  AppCacheService::saveProducts(QJsonArray{QJsonObject{{"id", 1}, {"name", "Old shop's tea"}}});
  AppCacheService::saveCategories(QJsonArray{QJsonObject{{"id", 1}, {"name", "Drinks"}}});
  AppCacheService::saveOrders(QJsonArray{bill("A-1", 10)});
  // The read creates the provider. Without it, the later check that it no longer exists would pass
  // even if logout dropped nothing.
  ref->read(permissionsProvider);  // the old role, held in memory
  activeCurrencySymbol = "$";       // and its currency

  ASSERT_FALSE(test::runTask(logout::performLogout(*ref)).has_value());
  // The default receipt settings may reach the store after the logout task has ended. Listing the
  // keys before they arrive would make the checks below depend on timing.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString("rs_businessName", "") == "No Shop Selected"; }));

  // Receipt keys are left out because logout writes them again with defaults instead of just
  // removing them.
  QSet<QString> notReceipt;
  for (const QString& key : prefs().keys())
    if (!key.startsWith("rs_")) notReceipt.insert(key);
  // The sets are compared whole, so a key that newly survives logout fails here just as a lost one
  // does.
  const QSet<QString> expected{"app_language",        "device_printer_name", "device_beep",       "device_copies",
                               "device_scale_factor", "web_back_office_url", "saved_printer_address", "is_demo_mode",
                               "device_api_base_url"};
  EXPECT_EQ(notReceipt, expected);
  // The fallback is the opposite of the expected value, so a missing key fails instead of passing
  // as false. The fallbacks below differ from their expected values for the same reason.
  EXPECT_EQ(prefs().getBool("is_demo_mode", true), false);
  EXPECT_EQ(prefs().getString("app_language", ""), "Hindi");
  EXPECT_EQ(prefs().getInt("device_copies", 0), 2);
  EXPECT_DOUBLE_EQ(prefs().getDouble("device_scale_factor", 0), 1.25);
  EXPECT_EQ(prefs().getString("device_api_base_url", ""), backend.baseUrl());
  for (const char* key : {"admin_pin", "accountant_pin", "pending_permissions", "print_relay_key"})
    EXPECT_FALSE(secrets->read(QString::fromLatin1(key)).found()) << key;
  EXPECT_TRUE(secrets->read("printer_secret").found());
  EXPECT_TRUE(AppCacheService::getProductsList().isEmpty());
  EXPECT_TRUE(AppCacheService::getCategoriesList().isEmpty());
  EXPECT_TRUE(AppCacheService::getOrdersList().isEmpty());
  EXPECT_FALSE(ref->exists(permissionsProvider));  // the old role gates no one
  EXPECT_EQ(activeCurrencySymbol, QString::fromUtf8("\u20B9"));
  // Saved on this till only: nothing sent, nothing queued to rename the next shop's receipts.
  QCoreApplication::processEvents();
  EXPECT_EQ(backend.requestCount(), 0);
  for (const QString& key : prefs().keys()) EXPECT_FALSE(key.startsWith("pending_")) << key.toStdString();
}

TEST_F(LogoutTest, CountsEveryKindOfUnsentDataOnce) {
  // A new till must count nothing, otherwise the sums below would include leftovers.
  EXPECT_EQ(logout::countUnsent(*ref).total(), 0);

  queueBills(QJsonArray{bill("B-1", 10), bill("B-2", 20)});
  OfflineVaultService::savePendingOrder(bill("B-2", 20));  // the same bill, in both places
  OfflineVaultService::savePendingOrder(bill("B-3", 30));  // only in the vault
  prefs().setString("pending_expenses", R"([{"amount":5},{"amount":6}])");
  // A queue that cannot be read as a list still counts as one item, so the user is warned about
  // it. With the two expenses above, that makes the 3 expected in otherQueued.
  prefs().setString("pending_staff", "not a list");
  SecretStore::instance()->write("pending_permissions", R"({"roles":{}})");
  // Signed in to shop 7, so the held bill is sent (and refused by the back end).
  const QByteArray claims = QByteArray(R"({"shopId":7})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  prefs().setString("shop_token", "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(claims) + ".c2ln");
  holdTea();
  // The count has to wait until the send has ended. The refusal leaves the call owed, which is why
  // one held bill shows both as held and as an owed call.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(holdOrderProvider).isSending(); }));

  const UnsentCounts counts = logout::countUnsent(*ref);
  // The queue holds B-1 and B-2, the vault B-2 and B-3. That is four entries but three order
  // numbers, so B-2 counts once.
  EXPECT_EQ(counts.bills, 3);
  EXPECT_EQ(counts.heldBills, 1);
  EXPECT_EQ(counts.owedHoldCalls, 1);
  EXPECT_EQ(counts.otherQueued, 3);
  EXPECT_TRUE(counts.permissions);
  // Five kinds have something to report here, and each is expected to give one line of the
  // warning.
  EXPECT_EQ(counts.lines().size(), 5);
}

TEST_F(LogoutTest, SetAsideBillsAreKeptAndNeverQueuedAgain) {
  queueBills(QJsonArray{bill("C-1", 10), bill("C-2", 20)});
  OfflineVaultService::savePendingOrder(bill("C-1", 10));
  OfflineVaultService::savePendingOrder(bill("C-2", 20));
  prefs().setString("pending_expenses", R"([{"amount":5}])");
  holdTea();
  // Proves the file was there to begin with; otherwise its absence after logout would show
  // nothing.
  ASSERT_TRUE(QFile::exists(HoldOrderNotifier::filePath()));

  // Setting aside comes before the logout, which clears the queues. The single folder expected
  // below also shows that performLogout does not set the same work aside again.
  ASSERT_FALSE(logout::setAsideUnsent(*ref).has_value());
  ASSERT_FALSE(test::runTask(logout::performLogout(*ref)).has_value());

  const QStringList folders = setAsideFolders();
  // An assertion, because the next line takes the first folder and would read past the end of an
  // empty list.
  ASSERT_EQ(folders.size(), 1);
  const QDir kept(dataPath("vault_logged_out/" + folders[0]));
  EXPECT_TRUE(kept.exists("held_bills.json"));
  EXPECT_TRUE(kept.exists("order_C-1.json"));
  EXPECT_TRUE(kept.exists("order_C-2.json"));
  // A missing or damaged file parses to an empty object, so the two checks below fail cleanly.
  const QJsonObject queues = QJsonDocument::fromJson(readBytes(kept.filePath("queues.json"))).object();
  EXPECT_TRUE(queues.contains("pending_orders"));
  EXPECT_TRUE(queues.contains("pending_expenses"));
  EXPECT_FALSE(QFile::exists(HoldOrderNotifier::filePath()));
  EXPECT_TRUE(OfflineVaultService::getAllVaultOrders().isEmpty());
  EXPECT_TRUE(ref->read(holdOrderProvider).state().isEmpty());

  // The next start finds nothing to send for whoever signs in next.
  PreferencesStore::setInstance(nullptr);
  // With the preferences and the vault's state in memory dropped, startup has to work from what is
  // on disk, as a new process would.
  OfflineVaultService::resetForTesting();
  auto outcome = test::runTask(runStartup({}, StartupSteps::defaults()));
  ASSERT_TRUE(outcome.preferences);
  const QJsonArray queued = QJsonDocument::fromJson(outcome.preferences->getString("pending_orders", "[]").toUtf8()).array();
  EXPECT_TRUE(queued.isEmpty());
  EXPECT_EQ(logout::countUnsent(*ref).total(), 0);
}

TEST_F(LogoutTest, AVaultThatCannotBeMovedStopsTheLogout) {
  queueBills(QJsonArray{bill("D-1", 10)});
  OfflineVaultService::savePendingOrder(bill("D-1", 10));
  prefs().setString("shop_token", "tok");
  // Something that is not a folder stands where the kept bills would go.
  writeBytes(dataPath("vault_logged_out"), "in the way");

  const auto error = logout::setAsideUnsent(*ref);
  ASSERT_TRUE(error.has_value());
  // D-1 is in the queue and in the vault, and the count below merges the two. Only this check
  // shows that the vault file itself is still in place.
  EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);
  EXPECT_EQ(prefs().getString("shop_token", ""), "tok");
  EXPECT_EQ(logout::countUnsent(*ref).bills, 1);
}

// A store of secrets that will not let one of them go.
class RefusingSecrets : public MemorySecretStore {
 public:
  // While refuse is set, accountant_pin is reported as not removed and its value stays. Other keys
  // are removed as usual, so a logout can fail with some secrets already gone.
  bool remove(const QString& key) override {
    return key == QLatin1String("accountant_pin") && refuse ? false : MemorySecretStore::remove(key);
  }
  // Switched off during the test, so that a second logout on the same store can finish.
  bool refuse = true;
};

// A logout stopped half-way ("The PINs could not be removed") leaves the till
// as it was: still signed in, its held bills, vault bills, offers and PINs in
// place, no folder set aside. The cash count waiting then is delivered while
// the shop stays; the next logout and sign-in do not queue it again.
TEST_F(LogoutTest, AStoppedLogoutLeavesTheTillAsItWasAndNothingOfItComesBackLater) {
  // Held by its own type, so the test can still reach refuse once the store is installed as the
  // shared instance.
  auto secrets = std::make_shared<RefusingSecrets>();
  SecretStore::setInstance(secrets);
  secrets->write("admin_pin", "1111");
  secrets->write("accountant_pin", "2222");
  prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
  prefs().setString("pending_cash_counts", R"([{"ref":"k-1","total":1200}])");
  queueBills(QJsonArray{bill("E-1", 10)});
  OfflineVaultService::savePendingOrder(bill("E-1", 10));
  test::runTask(DatabaseHelper::instance().insertRows(
      "offers", {QVariantMap{{"id", 5}, {"title", "Happy hour"}, {"offer_type", "flat"}, {"discount_value", 10}}}));
  holdTea();

  const auto error = test::runTask(logout::leaveAccount(*ref));
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->startsWith("The PINs could not be removed"));
  EXPECT_FALSE(prefs().getString("shop_token", "").isEmpty());
  EXPECT_EQ(ref->read(holdOrderProvider).state().size(), 1);
  EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);
  EXPECT_EQ(test::runTask(DatabaseHelper::instance().allRows("offers")).size(), 1);
  // This store does let admin_pin go, so finding 1111 means the stopped logout either left it
  // alone or put it back.
  EXPECT_EQ(secrets->read("admin_pin").value, "1111");
  EXPECT_EQ(secrets->read("accountant_pin").value, "2222");
  EXPECT_TRUE(setAsideFolders().isEmpty());

  // Delivered while the shop stays signed in; then a logout that finishes.
  prefs().remove("pending_cash_counts");
  secrets->refuse = false;
  ASSERT_EQ(test::runTask(logout::leaveAccount(*ref)), std::nullopt);
  prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
  test::runTask(logout::takeBackSetAside(QStringLiteral("1")));
  // The key was removed before the second logout, so it could return only from a copy the stopped
  // logout had left behind.
  EXPECT_FALSE(prefs().contains("pending_cash_counts"));
  // Exactly one: zero would mean E-1 was lost, two that it came back twice.
  EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);
  EXPECT_EQ(test::runTask(DatabaseHelper::instance().allRows("offers")).size(), 1);
  // Takes the refusing store out of the shared instance once the test is done with it.
  SecretStore::setInstance(std::make_shared<MemorySecretStore>());
}

// What the wallet knows of this till's wallet bills, the refills taken here
// (the shop's day counts them), and the marks of changes not sent with the
// table or keys they live in, leave with the shop and come back with it
// (never to another shop); the warning counts the marks only.
TEST_F(LogoutTest, TheWalletLedgerAndUnsentMarksGoAsideWithTheShopAndComeBack) {
  prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
  const QJsonObject ledger{{"B-7", QJsonObject{{"holder", "c_4"}, {"applied", 10000}, {"due", 7000}}}};
  const QJsonObject claims{{"c_4|B-7|100.00", 1}};
  const QString refills = R"([{"ref":"r-1","at":1748577600000,"paise":25050,"mode":"Cash"}])";
  // The ledger and the claims are stored as JSON objects, the refills and the tables as JSON text.
  // Each must come back in the form it had, so the checks at the end read them in different ways.
  ASSERT_TRUE(prefs().setMany(QJsonObject{{"wallet_bill_charges", ledger},
                                          {"wallet_refills_taken", refills},
                                          {"wallet_moves_claimed", claims},
                                          {"raw_materials_unsent", 2},
                                          {"table_management_unsynced", true},
                                          {"table_management_tables", R"([{"id":"t1","name":"Patio"}])"}}));
  test::runTask(DatabaseHelper::instance().insertRawMaterial(
      QVariantMap{{"name", "Butter"}, {"quantity_required", 12}, {"unit", "kg"}, {"status", "Emergency"}}));
  // The wallet keys and the table list add nothing to this 2; it comes from the two marks.
  EXPECT_EQ(logout::countUnsent(*ref).otherQueued, 2);

  ASSERT_EQ(test::runTask(logout::leaveAccount(*ref)), std::nullopt);
  for (const char* key : {"wallet_bill_charges", "wallet_moves_claimed", "wallet_refills_taken", "raw_materials_unsent",
                          "table_management_unsynced", "table_management_tables"})
    EXPECT_FALSE(prefs().contains(key)) << key;
  EXPECT_TRUE(test::runTask(DatabaseHelper::instance().getRawMaterials()).isEmpty());

  // Another shop finds none of it.
  EXPECT_EQ(test::runTask(logout::takeBackSetAside(QStringLiteral("2"))), 0);
  EXPECT_FALSE(prefs().contains("wallet_bill_charges"));
  EXPECT_FALSE(prefs().contains("wallet_refills_taken"));

  // The logout removed the token, so one for the same shop is stored again, as a new sign-in would
  // do.
  prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
  test::runTask(logout::takeBackSetAside(QStringLiteral("1")));
  EXPECT_EQ(prefs().value("wallet_bill_charges").toObject(), ledger);
  EXPECT_EQ(prefs().value("wallet_moves_claimed").toObject(), claims);
  EXPECT_EQ(prefs().getString("wallet_refills_taken", ""), refills);
  EXPECT_EQ(prefs().getInt("raw_materials_unsent", 0), 2);
  EXPECT_TRUE(prefs().contains("table_management_unsynced"));
  EXPECT_EQ(prefs().getString("table_management_tables", ""), R"([{"id":"t1","name":"Patio"}])");
  const auto rows = test::runTask(DatabaseHelper::instance().getRawMaterials());
  // One row shows that Butter came back without a duplicate, and makes reading rows[0] below
  // valid.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("name").toString(), "Butter");
}

}  // namespace
}  // namespace tallimor
