// Start-up after a power cut: the damaged preferences are repaired, the bills
// they held come back through the vault, and a writer killed at any moment
// loses no bill whose save had returned.
#include "app/startup.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tallimor {
namespace {

class StartupRepairTest : public test::AppTest {
 protected:
  // Start-up's own steps, as main runs them.
  std::shared_ptr<PreferencesStore> startUp() {
    PreferencesStore::setInstance(nullptr);
    OfflineVaultService::resetForTesting();
    return test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
  }
  static QHash<QString, QJsonObject> queuedBills(const PreferencesStore& prefs) {
    QHash<QString, QJsonObject> byKey;
    const auto doc = QJsonDocument::fromJson(prefs.getString(QStringLiteral("pending_orders"), QString()).toUtf8());
    for (const auto& v : doc.array()) byKey.insert(OfflineVaultService::queueKey(v.toObject()), v.toObject());
    return byKey;
  }
};

TEST_F(StartupRepairTest, BillsOfADamagedPreferencesFileAreQueuedAgainAfterStartUp) {
  // The shadow copy from the last healthy start knew one bill.
  const QJsonObject shadow{{"shop_token", "t-1"},
                           {"pending_orders", test::queueText({test::sampleBill(0)})},
                           {"cache_products", R"([{"name":"Tea"}])"}};
  writeBytes(dataPath(QStringLiteral("tallimor_prefs.bak.json")), QJsonDocument(shadow).toJson());

  // Since then three more were queued, and the power went while the file was written.
  QJsonArray queue;
  for (int n = 0; n <= 3; ++n) queue.append(test::sampleBill(n));
  const QJsonObject current{{"shop_token", "t-1"}, {"pending_orders", test::queueText(queue)}, {"zz_last", "x"}};
  const QByteArray whole = QJsonDocument(current).toJson(QJsonDocument::Compact);
  writeBytes(AppPaths::preferencesFilePath(), whole.left(whole.indexOf("zz_last") + 3));

  test::LogCapture log;
  auto prefs = startUp();
  ASSERT_TRUE(prefs);
  EXPECT_TRUE(log.contains(QStringLiteral("StartupSanitizer: Rescued 4 orders from corrupted file into vault!")));
  EXPECT_EQ(prefs->getString(QStringLiteral("shop_token")), QStringLiteral("t-1"));
  // The restored preferences went through the cache migration too.
  EXPECT_FALSE(prefs->contains(QStringLiteral("cache_products")));
  EXPECT_EQ(AppCacheService::getProductsList().size(), 1);
  const auto bills = queuedBills(*prefs);
  ASSERT_EQ(bills.size(), 4);
  for (int n = 0; n <= 3; ++n) EXPECT_EQ(bills.value(QStringLiteral("INV-%1").arg(n)), test::sampleBill(n)) << n;
}

// What the program does between two starts: bills go to the vault and the queue.
void queueBill(PreferencesStore& prefs, const QJsonObject& bill) {
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(bill));
  QJsonArray queue =
      QJsonDocument::fromJson(prefs.getString(QStringLiteral("pending_orders"), QStringLiteral("[]")).toUtf8()).array();
  queue.append(bill);
  ASSERT_TRUE(prefs.setString(QStringLiteral("pending_orders"), test::queueText(queue)));
}

void deliverBill(PreferencesStore& prefs, const QString& key) {
  QJsonArray queue;
  for (const auto& v : QJsonDocument::fromJson(prefs.getString(QStringLiteral("pending_orders"), QString()).toUtf8()).array()) {
    if (OfflineVaultService::queueKey(v.toObject()) != key)
      queue.append(v);
    else
      OfflineVaultService::removeBill(v.toObject());
  }
  ASSERT_TRUE(prefs.setString(QStringLiteral("pending_orders"), test::queueText(queue)));
}

TEST_F(StartupRepairTest, DeliveredBillsAndQueuesNeverComeBackFromTheShadowCopy) {
  struct Case {
    const char* name;
    bool keepHead;  // the damaged file still starts with what was written
    int sequenceAfter;
  };
  const std::vector<Case> cases = {
      {"zero-filled whole", false, 3},  // nothing newer can be read: the shadow's value
      {"zero-padded after its first entries", true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    {
      auto prefs = startUp();
      ASSERT_TRUE(prefs->setInt(QStringLiteral("offline_est_sequence"), 3));
      ASSERT_TRUE(prefs->setString(QStringLiteral("pending_general_settings"), QStringLiteral(R"({"x":1})")));
      queueBill(*prefs, test::sampleBill(0));
      queueBill(*prefs, test::sampleBill(1));
    }
    auto prefs = startUp();  // healthy: the shadow copy now holds bills 0 and 1
    ASSERT_TRUE(prefs);
    deliverBill(*prefs, QStringLiteral("INV-0"));
    ASSERT_TRUE(prefs->remove(QStringLiteral("pending_general_settings")));  // delivered too
    queueBill(*prefs, test::sampleBill(2));
    ASSERT_TRUE(prefs->setInt(QStringLiteral("offline_est_sequence"), 7));

    const QByteArray whole = readBytes(AppPaths::preferencesFilePath());
    const qsizetype cut = c.keepHead ? whole.indexOf("pending_orders") : 0;
    ASSERT_GE(cut, 0);
    writeBytes(AppPaths::preferencesFilePath(), whole.left(cut) + QByteArray(whole.size() - cut, '\0'));

    prefs = startUp();
    ASSERT_TRUE(prefs);
    const auto bills = queuedBills(*prefs);
    EXPECT_EQ(QSet<QString>(bills.keyBegin(), bills.keyEnd()), QSet<QString>({QStringLiteral("INV-1"), QStringLiteral("INV-2")}));
    EXPECT_FALSE(QFile::exists(dataPath(QStringLiteral("vault/order_INV-0.json"))));
    EXPECT_FALSE(prefs->contains(QStringLiteral("pending_general_settings")));
    EXPECT_EQ(prefs->getInt(QStringLiteral("offline_est_sequence")), c.sequenceAfter);
  }
}

TEST_F(StartupRepairTest, AnUnchangedQueueIsNotWrittenAgainAtStart) {
  {
    auto prefs = startUp();
    queueBill(*prefs, test::sampleBill(0));
  }
  startUp();
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(AppPaths::preferencesFilePath()).constData(), &before), 0);
  auto prefs = startUp();
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(AppPaths::preferencesFilePath()).constData(), &after), 0);
  // Every write renames a new file into place.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(queuedBills(*prefs).size(), 1);
}

// The child's loop: each bill goes to the vault, then into the queue, then its
// number is reported to the parent; a reported bill's save has returned.
[[noreturn]] void writeBillsUntilKilled(int firstNumber, int reportFd) {
  auto prefs = PreferencesStore::open(AppPaths::preferencesFilePath());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int n = firstNumber; std::chrono::steady_clock::now() < deadline; ++n) {
    const QJsonObject bill = test::sampleBill(n);
    if (!OfflineVaultService::savePendingOrder(bill)) _exit(2);
    QJsonArray queue =
        QJsonDocument::fromJson(prefs->getString(QStringLiteral("pending_orders"), QStringLiteral("[]")).toUtf8()).array();
    queue.prepend(bill);
    if (!prefs->setString(QStringLiteral("pending_orders"), test::queueText(queue))) _exit(3);
    if (::write(reportFd, &n, sizeof n) != sizeof n) _exit(4);
  }
  _exit(0);
}

TEST_F(StartupRepairTest, WriterKilledAtRandomMomentsLosesNoSavedBillAndLeavesNoTornFile) {
  auto* rng = QRandomGenerator::global();
  QSet<int> confirmed;
  int kills = 0;
  for (int round = 0; round < 30; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      writeBillsUntilKilled(round * 100000, fds[1]);
    }
    ::close(fds[1]);
    // Wait for the first saved bill, so every round kills a writer at work.
    int n = 0;
    ASSERT_EQ(::read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n)) << "the writer never saved a bill";
    confirmed.insert(n);
    std::this_thread::sleep_for(std::chrono::microseconds(rng->bounded(0, 40000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
    ++kills;
    while (::read(fds[0], &n, sizeof n) == sizeof n) confirmed.insert(n);
    ::close(fds[0]);

    auto prefs = startUp();
    ASSERT_TRUE(prefs) << "round " << round;
    const auto bills = queuedBills(*prefs);
    for (int number : std::as_const(confirmed)) {
      ASSERT_EQ(bills.value(QStringLiteral("INV-%1").arg(number)), test::sampleBill(number))
          << "round " << round << " lost bill " << number;
    }
    // No file the writer touched is torn.
    const QDir vault(dataPath(QStringLiteral("vault")));
    for (const QString& name : vault.entryList({QStringLiteral("*.json")}, QDir::Files)) {
      QJsonParseError err{};
      QJsonDocument::fromJson(readBytes(vault.filePath(name)), &err);
      ASSERT_EQ(err.error, QJsonParseError::NoError) << name.toStdString();
    }
    ASSERT_TRUE(QJsonDocument::fromJson(readBytes(AppPaths::preferencesFilePath())).isObject());
  }
  EXPECT_EQ(kills, 30);
  EXPECT_GE(confirmed.size(), 30);
}

}  // namespace
}  // namespace tallimor
