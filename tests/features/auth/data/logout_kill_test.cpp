// A till killed at each step of a logout, and at each step of laying a
// shop's set-aside work back at its sign-in: after the restart no other shop
// signing in can read the shop's data, nothing of its undelivered work is
// lost (it is in its place or in the set-aside folder), and a queue comes
// back once, not twice.
#include "core/database/database_helper.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/auth/data/logout.h"
#include "features/counter/providers/hold_order_provider.h"
#include "support/backend_test.h"
#include "support/kill_child.h"
#include "support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kLogoutChildVar = "TALLIMOR_LOGOUT_KILL_CHILD";
const QString kVaultFile = QStringLiteral("order_A-7_7.json");

// The child's side: "<logout|takeback>:<step>". Runs the logout of shop 1
// (or the take-back of its set-aside work) and, as the step begins, prints 1
// and waits to be killed; prints 2 when the step never came.
TEST(LogoutKillChild, StopsAtTheNamedStep) {
  const QString spec = QString::fromUtf8(qgetenv(kLogoutChildVar));
  if (spec.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
  const QString mode = spec.section(QLatin1Char(':'), 0, 0);
  const QString target = spec.section(QLatin1Char(':'), 1);
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  SecretStore::setInstance(std::make_shared<FileSecretStore>(AppPaths::secretsFilePath()));
  logout::setStepHook([target](const QString& step) {
    if (step != target) return;
    std::printf("1\n");
    std::fflush(stdout);
    for (;;) ::pause();
  });
  ProviderContainer ref;
  if (mode == QLatin1String("logout")) {
    if (test::runTask(logout::leaveAccount(ref))) _exit(3);
  } else {
    test::runTask(logout::takeBackSetAside(QStringLiteral("1")));
  }
  std::printf("2\n");
  std::fflush(stdout);
  _exit(0);
}

class LogoutKillTest : public test::BackendTest {
 protected:
  // Shop 1's day: a queued bill and a queued customer, its vault copy, the
  // held-bills file, an offer made on this till, its receipt's identity, a
  // cached bill and a PIN.
  void shopADay() {
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    ASSERT_TRUE(prefs().setMany(QJsonObject{{"pending_orders", QJsonArray{QJsonObject{{"order_number", "A-7"}}}},
                                            {"pending_customers", QJsonArray{QJsonObject{{"name", "Asha"}}}}}));
    const auto vault = OfflineVaultService::getVaultDirectory();
    ASSERT_TRUE(vault);
    writeBytes(QDir(*vault).filePath(kVaultFile), R"({"order_number":"A-7"})");
    writeBytes(HoldOrderNotifier::filePath(), R"({"holds":[]})");
    test::runTask(DatabaseHelper::instance().insertRows(
        "offers", {QVariantMap{{"id", 5}, {"title", "Happy hour"}, {"offer_type", "flat"}, {"discount_value", 10}}}));
    {
      ProviderContainer ref;
      ReceiptSettingsModel receipt;
      receipt.businessName = "Shop A";
      receipt.phoneNumber = "111-AAAA";
      receipt.gstin = "GSTIN-A";
      test::runTask(ref.read(receiptSettingsProvider).saveSettings(receipt, false));
    }
    ASSERT_TRUE(AppCacheService::saveOrders(QJsonArray{QJsonObject{{"id", 1}, {"order_number", "A-7"}}}));
    ASSERT_TRUE(SecretStore::instance()->write("admin_pin", "pin-of-a"));
    release();
  }

  // This process lets go of the stores, so that the child's writes are read
  // afresh, as after a restart.
  void release() {
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    SecretStore::setInstance(std::make_shared<FileSecretStore>(AppPaths::secretsFilePath()));
  }
  void reopen() {
    release();
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  }

  void runChildUntilKilled(const QString& spec) {
    QProcessEnvironment env;
    env.insert(kLogoutChildVar, spec);
    env.insert("TALLIMOR_DATA_DIR", dataDir());
    env.insert("TALLIMOR_DOCUMENTS_DIR", docsDir());
    env.insert("TALLIMOR_TEMP_DIR", tempDir());
    env.insert("TALLIMOR_API_BASE", backend.baseUrl());
    test::KillChild child("LogoutKillChild.*", env);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNumbers(1)) << child.ending() << child.errors().toStdString();
    ASSERT_EQ(child.numbers().value(0), 1) << "the step never came";
    ASSERT_TRUE(child.kill()) << "the till stopped by itself";
  }

  // Every file under the set-aside place, with its bytes.
  QHash<QString, QByteArray> setAside() {
    QHash<QString, QByteArray> out;
    QDirIterator it(dataPath("vault_logged_out"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      out.insert(QFileInfo(path).fileName() + QLatin1Char('@') + path, readBytes(path));
    }
    return out;
  }
  // How many set-aside files named like `name` hold `text`.
  int asideHolding(const QString& name, const QByteArray& text) {
    int n = 0;
    const auto files = setAside();
    for (auto it = files.begin(); it != files.end(); ++it)
      if (it.key().startsWith(name + QLatin1Char('@')) && it.value().contains(text)) ++n;
    return n;
  }
  static int countIn(const QJsonValue& queue, const QString& field, const QString& value) {
    int n = 0;
    for (const QJsonValue& v : queue.toArray()) n += v.toObject().value(field).toString() == value ? 1 : 0;
    return n;
  }
  int offerRows() {
    int n = 0;
    for (const QVariantMap& row : test::runTask(DatabaseHelper::instance().allRows("offers")))
      n += row.value("title").toString() == QLatin1String("Happy hour") ? 1 : 0;
    return n;
  }
};

TEST_F(LogoutKillTest, AKillAtAnyStepLeavesNothingOfTheShopForTheNextAndLosesNothing) {
  const QStringList steps{"set aside unsent", "move held bills", "move vault", "set aside remaining",
                          "drop holders",     "empty tables",    "remove files", "remove secrets",
                          "write preferences", "refresh copies", "drop holders again"};
  for (const QString& step : steps) {
    SCOPED_TRACE(step.toStdString());
    release();
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    reopen();
    shopADay();
    runChildUntilKilled(QStringLiteral("logout:") + step);
    reopen();

    // The next sign-in over a shop still signed in first logs it out again.
    if (!prefs().getString("shop_token", "").isEmpty()) {
      ProviderContainer ref;
      ASSERT_EQ(test::runTask(logout::leaveAccount(ref)), std::nullopt);
    }
    // Nothing of shop 1 is left for the next shop to read.
    const QByteArray prefsFile = readBytes(AppPaths::preferencesFilePath());
    EXPECT_FALSE(prefsFile.contains("111-AAAA"));
    EXPECT_FALSE(prefsFile.contains("GSTIN-A"));
    EXPECT_FALSE(prefsFile.contains("pending_"));
    EXPECT_FALSE(prefs().contains("shop_token"));
    EXPECT_FALSE(SecretStore::instance()->read("admin_pin").found());
    EXPECT_TRUE(AppCacheService::getOrdersList().isEmpty());
    EXPECT_EQ(offerRows(), 0);
    EXPECT_FALSE(QFile::exists(HoldOrderNotifier::filePath()));
    EXPECT_TRUE(QDir(*OfflineVaultService::getVaultDirectory()).entryList(QDir::Files).isEmpty());
    // All of its undelivered work waits aside.
    EXPECT_GE(asideHolding("queues.json", "A-7"), 1);
    EXPECT_GE(asideHolding("queues.json", "Asha"), 1);
    EXPECT_GE(asideHolding(kVaultFile, "A-7"), 1);
    EXPECT_GE(asideHolding("tables.json", "Happy hour"), 1);

    // Shop 1 back: each piece of its work once.
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    test::runTask(logout::takeBackSetAside(QStringLiteral("1")));
    EXPECT_EQ(countIn(prefs().value("pending_orders"), "order_number", "A-7"), 1);
    EXPECT_EQ(countIn(prefs().value("pending_customers"), "name", "Asha"), 1);
    EXPECT_EQ(offerRows(), 1);
    EXPECT_TRUE(QFile::exists(QDir(*OfflineVaultService::getVaultDirectory()).filePath(kVaultFile)));
  }
}

// Laying a queue back is two writes (the preferences, then the set-aside
// copy removed): a till killed between them must not lay it back again at
// the next sign-in, and one killed before them must.
TEST_F(LogoutKillTest, AKillWhileAQueueIsLaidBackNeverQueuesItTwiceNorLosesIt) {
  struct Case { const char* step; int queuedAfter; bool keptAside; };
  const Case cases[] = {
      {"take queues", 1, false},          // nothing written yet: laid back at the next sign-in
      {"lay queues back", 0, true},       // taken, not written: kept for a person, never sent twice
      {"remove taken queues", 1, false},  // written: the taken copy is not laid back again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    release();
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    reopen();
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    ASSERT_TRUE(prefs().setMany(QJsonObject{{"pending_orders", QJsonArray{QJsonObject{{"order_number", "A-7"}}}}}));
    {
      ProviderContainer ref;
      ASSERT_EQ(test::runTask(logout::leaveAccount(ref)), std::nullopt);
    }
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    release();
    runChildUntilKilled(QStringLiteral("takeback:") + c.step);
    reopen();

    test::runTask(logout::takeBackSetAside(QStringLiteral("1")));  // the next sign-in
    EXPECT_EQ(countIn(prefs().value("pending_orders"), "order_number", "A-7"), c.queuedAfter);
    EXPECT_EQ(asideHolding("queues.taken.json", "A-7"), c.keptAside ? 1 : 0);
    EXPECT_EQ(asideHolding("queues.json", "A-7"), 0);
  }
}

}  // namespace
}  // namespace tallimor
