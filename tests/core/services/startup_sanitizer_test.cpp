/*
 * Puts healthy, damaged and missing files into the data folder, calls StartupSanitizer::run and
 * compares what is on disk afterwards. A healthy preferences file is copied to a shadow; a damaged
 * one is kept as a corrupt_ copy and rebuilt from its own readable entries, from the shadow or as
 * an empty object, with queued bills saved to the vault. Secrets follow a stricter path: the file
 * is replaced by its shadow or left alone. Other tests cover the database's write-ahead log and
 * the access modes of files and folders.
 */
#include "core/services/startup_sanitizer.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/services/offline_vault_service.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/log_capture.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <sys/stat.h>

namespace tallimor {
namespace {

class StartupSanitizerTest : public test::AppTest {
 protected:
  QString storePath() const { return AppPaths::preferencesFilePath(); }
  QString shadowPath() const { return dataPath(QStringLiteral("tallimor_prefs.bak.json")); }
  QStringList damagedCopies() const {
    return QDir(dataDir()).entryList({QStringLiteral("tallimor_prefs.corrupt_*.json")}, QDir::Files);
  }
};

// Differs from each store in the table below, so a store equal to it must have been restored from
// the shadow.
const QByteArray kShadow = R"({"shop_token":"from-shadow"})";

TEST_F(StartupSanitizerTest, JudgesAndRepairsThePreferencesFile) {
  const QByteArray queued = R"({"pending_orders":"[{\"order_number\":\"Z9\",\"total\":40}]","x":1})";
  struct Case {
    const char* name;
    std::optional<QByteArray> store;   // nothing: no file
    std::optional<QByteArray> shadow;
    std::optional<QByteArray> storeAfter;
    std::optional<QByteArray> shadowAfter;
    bool damaged;
    const char* logLine;
    QStringList vault;
  };
  // A store's own entries outrank the shadow: the cut file keeps its shop_token although a healthy
  // shadow lies beside it, while the empty file has nothing to keep and takes the shadow's
  // content. With neither, the result is {}. In the damaged rows the shadow stays as it was; a
  // healthy store overwrites it. The healthy row queues the same Z9 as the padded one, yet its
  // vault stays empty, because bills are rescued from damaged files only.
  const std::vector<Case> cases = {
      {"empty, healthy shadow", QByteArray(), kShadow, kShadow, kShadow, true,
       "StartupSanitizer: Successfully restored tallimor_prefs from clean shadow backup.", {}},
      // Entries whole before the first zero byte are the last write's and stay.
      {"zero-padded, no shadow", queued + QByteArray(64, '\0'), std::nullopt, queued, std::nullopt, true,
       "StartupSanitizer: Rescued 1 orders from corrupted file into vault!", {"order_Z9.json"}},
      {"cut in the middle", QByteArray(R"({"shop_token":"abc","pending_)"), kShadow, QByteArray(R"({"shop_token":"abc"})"),
       kShadow, true,
       "StartupSanitizer: Read error on tallimor_prefs (", {}},
      {"a JSON list", QByteArray("[]"), std::nullopt, QByteArray("{}"), std::nullopt, true,
       "StartupSanitizer: Initialized fresh safe preferences dictionary.", {}},
      {"not UTF-8", QByteArray("{\"a\":\"\xff\xfe\"}"), std::nullopt, QByteArray("{}"), std::nullopt, true,
       "StartupSanitizer: Read error on tallimor_prefs (", {}},
      {"shadow damaged too", QByteArray("{\"a\":"), QByteArray("{\"b\""), QByteArray("{}"), QByteArray("{\"b\""), true,
       "StartupSanitizer: Initialized fresh safe preferences dictionary.", {}},
      {"healthy refreshes the shadow", queued, kShadow, queued, queued, false, "", {}},
      {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies, shadows and vault files of the row before would otherwise be counted in this one.
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    if (c.store) writeBytes(storePath(), *c.store);
    if (c.shadow) writeBytes(shadowPath(), *c.shadow);

    test::LogCapture log;
    StartupSanitizer::run();

    EXPECT_EQ(QFile::exists(storePath()), c.storeAfter.has_value());
    if (c.storeAfter) EXPECT_EQ(readBytes(storePath()), *c.storeAfter);
    EXPECT_EQ(QFile::exists(shadowPath()), c.shadowAfter.has_value());
    if (c.shadowAfter) EXPECT_EQ(readBytes(shadowPath()), *c.shadowAfter);
    const QStringList copies = damagedCopies();
    // One copy for a damaged file, none for a healthy or missing one. A mismatch ends the test
    // here, since copies.first() below needs an entry.
    ASSERT_EQ(copies.size(), c.damaged ? 1 : 0);
    if (c.damaged) {
      // The copy must hold the file as it was found, zero bytes included, so whatever the repair
      // leaves out is not lost.
      EXPECT_EQ(readBytes(dataPath(copies.first())), *c.store);
      EXPECT_TRUE(log.contains(QStringLiteral("StartupSanitizer: Detected corrupted tallimor_prefs.json! Starting safe recovery...")));
    }
    if (*c.logLine) EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.lines().join('\n').toStdString();
    EXPECT_EQ(QDir(dataPath(QStringLiteral("vault"))).entryList(QDir::Files), c.vault);
    EXPECT_FALSE(log.contains(QStringLiteral("Exception in pre-flight sanitation")));
  }
}

// The damage runs from inside A-1's total to inside A-2's: what the rescue
// reads as A-1 is spliced from the two. The vault's whole copies stay, in the
// vault and in the queue.
TEST_F(StartupSanitizerTest, ARescuedBillNeverReplacesTheVaultsWholeCopy) {
  const QJsonObject a1{{"order_number", "A-1"}, {"id", 1}, {"total", 120.5}, {"items_json", "[]"}};
  const QJsonObject a2{{"order_number", "A-2"}, {"id", 2}, {"total", 80.25}, {"items_json", "[]"}};
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(a1));
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(a2));
  const QString queue = QString::fromUtf8(QJsonDocument(QJsonArray{a1, a2}).toJson(QJsonDocument::Compact));
  QByteArray text = QJsonDocument(QJsonObject{{"pending_orders", queue}, {"x", 1}}).toJson(QJsonDocument::Compact);
  // Of the two totals 120 and .25 survive. With the zero bytes between them passed over, they read
  // as 120.25, a well-formed number that belongs to neither bill, so parsing alone cannot expose
  // the splice.
  const qsizetype from = text.indexOf("120.5") + 3;
  const qsizetype to = text.indexOf("80.25") + 2;
  // If A-2 were written first, the loop below would overwrite nothing and the file would stay
  // healthy.
  ASSERT_GT(to, from);
  for (qsizetype i = from; i < to; ++i) text[i] = '\0';
  writeBytes(storePath(), text);

  StartupSanitizer::run();
  auto prefs = PreferencesStore::instance();
  // The queue wins a merge, so a spliced A-1 left in it would overwrite the vault's file at this
  // step.
  OfflineVaultService::syncWithPreferences(*prefs);

  // A missing key reads as 0 from the hash, so a lost bill fails the checks just as a wrong total
  // does.
  QHash<QString, double> vault;
  for (const QJsonObject& o : OfflineVaultService::getAllVaultOrders())
    vault.insert(o.value("order_number").toString(), o.value("total").toDouble());
  EXPECT_EQ(vault.value("A-1"), 120.5);
  EXPECT_EQ(vault.value("A-2"), 80.25);
  QHash<QString, double> queued;
  for (const QJsonValue& v : QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array())
    queued.insert(v.toObject().value("order_number").toString(), v.toObject().value("total").toDouble());
  EXPECT_EQ(queued.value("A-1"), 120.5);
  EXPECT_EQ(queued.value("A-2"), 80.25);
}

TEST_F(StartupSanitizerTest, SecondRunInOneStartFindsTheRepairedFileHealthy) {
  // Zero bytes hold no entry and there is no shadow, so the first run ends in {}. The shadow
  // checked below comes from the second run, which finds that {} healthy.
  writeBytes(storePath(), QByteArray(16, '\0'));
  StartupSanitizer::run();
  test::LogCapture log;
  StartupSanitizer::run();
  EXPECT_EQ(readBytes(storePath()), QByteArray("{}"));
  EXPECT_EQ(readBytes(shadowPath()), QByteArray("{}"));
  EXPECT_EQ(damagedCopies().size(), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("Detected corrupted")));
}

TEST_F(StartupSanitizerTest, RemovesOnlyAnEmptyStrandedWriteAheadLog) {
  struct Case {
    const char* name;
    QByteArray wal;
    bool withShm;
    bool removed;
  };
  // SQLite keeps committed changes in the -wal file until they are moved into the database, so a
  // log with any content must stay, together with its index. An empty one holds no changes to
  // lose.
  const Case cases[] = {
      {"zero-byte log with index", QByteArray(), true, true},
      {"zero-byte log alone", QByteArray(), false, true},
      {"one-byte log", QByteArray("x"), true, false},
  };
  const QString wal = AppPaths::databaseFilePath() + QStringLiteral("-wal");
  const QString shm = AppPaths::databaseFilePath() + QStringLiteral("-shm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(shm);
    writeBytes(wal, c.wal);
    // The index is filled with non-zero bytes, so the size of the log has to decide whether both
    // go.
    if (c.withShm) writeBytes(shm, QByteArray(32768, '\1'));
    test::LogCapture log;
    StartupSanitizer::run();
    EXPECT_EQ(QFile::exists(wal), !c.removed);
    if (c.withShm) EXPECT_EQ(QFile::exists(shm), !c.removed);
    EXPECT_EQ(log.contains(QStringLiteral("StartupSanitizer: Cleaning zero-byte stranded WAL file from power cut.")),
              c.removed);
  }
}

TEST_F(StartupSanitizerTest, DamagedSecretFileComesBackFromItsShadowOrStaysAsItIs) {
  const QString secrets = AppPaths::secretsFilePath();
  const QString secretShadow = dataPath(QStringLiteral("secrets.bak.json"));
  const QByteArray healthy = R"({"accountant_pin":"2468","admin_pin":"1357"})";
  // The cut falls inside admin_pin, and accountant_pin before it is whole. Preferences would be
  // rebuilt from such entries; a secret file rebuilt that way would have lost a PIN, so the shadow
  // replaces it entirely.
  const QByteArray damaged = R"({"accountant_pin":"2468","admin_pin":"13)" + QByteArray(40, '\0');
  writeBytes(secrets, healthy);
  StartupSanitizer::run();
  ASSERT_EQ(readBytes(secretShadow), healthy);

  writeBytes(secrets, damaged);
  StartupSanitizer::run();
  EXPECT_EQ(readBytes(secrets), healthy);
  const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("secrets.corrupt_*.json")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(readBytes(dataPath(copies.first())), damaged);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dataPath(copies.first())).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Without a clean copy the damaged file is kept whole: the PINs may still be
  // read out of it by a person, and no write replaces it.
  QFile::remove(secretShadow);
  writeBytes(secrets, damaged);
  StartupSanitizer::run();
  EXPECT_EQ(readBytes(secrets), damaged);
  FileSecretStore store(secrets);
  // Even the PIN whose text is intact reads as unreadable, which a caller can tell apart from one
  // that was not set. The write is refused because saving one PIN would replace the file and lose
  // the rest.
  EXPECT_TRUE(store.read(QStringLiteral("accountant_pin")).unreadable());
  EXPECT_FALSE(store.write(QStringLiteral("admin_pin"), QStringLiteral("0000")));
  EXPECT_EQ(readBytes(secrets), damaged);
}

TEST_F(StartupSanitizerTest, FilesAndFoldersOfTheSupportFolderBecomeOwnerOnly) {
  writeBytes(storePath(), R"({"shop_token":"t"})");
  writeBytes(dataPath(QStringLiteral("vault/order_A1.json")), R"({"order_number":"A1","customer_phone":"98450"})");
  writeBytes(dataPath(QStringLiteral("dolvane.db.corrupt_1")), "x");
  // The modes are opened on purpose, so the result does not depend on the umask of the test
  // process.
  for (const QString& f : {storePath(), dataPath(QStringLiteral("vault/order_A1.json")), dataPath(QStringLiteral("dolvane.db.corrupt_1"))})
    ::chmod(QFile::encodeName(f).constData(), 0644);
  for (const QString& d : {dataDir(), dataPath(QStringLiteral("vault"))}) ::chmod(QFile::encodeName(d).constData(), 0755);

  StartupSanitizer::run();

  const auto mode = [](const QString& path) {
    // Starts zeroed, so a path that stat cannot reach gives mode 0 and fails the check.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
  };
  // Folders keep the execute bit, without which the owner could not reach the files inside.
  EXPECT_EQ(mode(dataDir()), 0700u);
  EXPECT_EQ(mode(dataPath(QStringLiteral("vault"))), 0700u);
  // The shadow, tallimor_prefs.bak.json, is written by the run itself from the healthy store, so
  // its mode shows that new files are closed to others too.
  for (const QString& name : {QStringLiteral("tallimor_prefs.json"), QStringLiteral("tallimor_prefs.bak.json"),
                              QStringLiteral("vault/order_A1.json"), QStringLiteral("dolvane.db.corrupt_1")})
    EXPECT_EQ(mode(dataPath(name)), 0600u) << name.toStdString();
}

}  // namespace
}  // namespace tallimor
