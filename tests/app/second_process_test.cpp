// A second process over the same folder: the live dashboard, started while the
// main process has the database open, must leave every shared file as it is.
#include "app/startup.h"

#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/startup_sanitizer.h"
#include "core/utils/global_args.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <sys/wait.h>
#include <unistd.h>

namespace tallimor {
namespace {

// The main process, forked: it holds the database open (a read, so its
// write-ahead log is still empty), waits for the word to go on, then commits
// five customers and exits.
class MainProcess {
 public:
  explicit MainProcess(const QString& dbPath) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      _exit(run(dbPath, ready[1], go[0]));
    }
    ::close(ready[1]);
    ::close(go[0]);
    readyFd_ = ready[0];
    goFd_ = go[1];
    char c = 0;
    started_ = ::read(readyFd_, &c, 1) == 1;
  }
  ~MainProcess() { finish(); }

  bool started() const { return started_; }

  // Lets the process write and waits for it; its exit code.
  int finish() {
    if (pid_ <= 0) return exitCode_;
    const char c = 'g';
    if (::write(goFd_, &c, 1) != 1) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    ::close(readyFd_);
    ::close(goFd_);
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

 private:
  static int run(const QString& dbPath, int readyFd, int goFd) {
    int code = 0;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("main-process"));
      db.setDatabaseName(dbPath);
      if (!db.open()) return 10;
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM customers")) || !q.next()) return 11;
      q.finish();
      const char c = 'r';
      if (::write(readyFd, &c, 1) != 1) return 12;
      char g = 0;
      if (::read(goFd, &g, 1) != 1) return 13;
      for (int i = 0; i < 5 && code == 0; ++i) {
        if (!q.exec(QStringLiteral("INSERT INTO customers (full_name) VALUES ('c%1')").arg(i))) code = 14;
      }
      db.close();
    }
    return code;
  }

  pid_t pid_ = 0;
  int readyFd_ = -1;
  int goFd_ = -1;
  bool started_ = false;
  int exitCode_ = -1;
};

class SecondProcessTest : public test::AppTest {
 protected:
  void TearDown() override {
    globalAppArgs().clear();  // later tests start as the main process
    AppTest::TearDown();
  }
  QString dbPath() const { return AppPaths::databaseFilePath(); }

  // A database in WAL mode with no log left beside it.
  void makeDatabase() {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {dbPath(), QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE customers (id INTEGER PRIMARY KEY, "
                                           "full_name TEXT);")});
    ASSERT_TRUE(sqlite.waitForFinished());
    ASSERT_EQ(sqlite.exitCode(), 0);
  }
  int customersCounted() {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dbPath(), QStringLiteral("SELECT COUNT(*) FROM customers;")});
    sqlite.waitForFinished();
    return sqlite.readAllStandardOutput().trimmed().toInt();
  }
  // Name, size and content of every file of the support folder.
  QMap<QString, QByteArray> snapshot() {
    QMap<QString, QByteArray> out;
    QDirIterator it(dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (path.endsWith(QStringLiteral("-shm"))) {
        out.insert(path, "present");  // SQLite's shared index changes under any reader
        continue;
      }
      out.insert(path, QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex());
    }
    return out;
  }
};

TEST_F(SecondProcessTest, RepairLeavesTheLogOfADatabaseAnotherProcessHasOpen) {
  makeDatabase();
  MainProcess main(dbPath());
  ASSERT_TRUE(main.started());
  ASSERT_TRUE(QFile::exists(dbPath() + QStringLiteral("-wal")));
  ASSERT_EQ(QFileInfo(dbPath() + QStringLiteral("-wal")).size(), 0);

  StartupSanitizer::run();

  EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral("-wal")));
  EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral("-shm")));
  ASSERT_EQ(main.finish(), 0);
  EXPECT_EQ(customersCounted(), 5);
}

TEST_F(SecondProcessTest, DashboardStartChangesNoSharedFile) {
  makeDatabase();
  // Damaged preferences with a shadow copy, a queue to reconcile and an old
  // cache key to move: each would make a main start write.
  writeBytes(AppPaths::preferencesFilePath(), R"({"shop_token":"t","pending_orders":"[{\"order_number\":\"A1\",)");
  writeBytes(dataPath(QStringLiteral("tallimor_prefs.bak.json")), R"({"shop_token":"t","cache_products":"[]"})");
  writeBytes(dataPath(QStringLiteral("vault/order_B2.json")), R"({"order_number":"B2","total":5})");
  MainProcess main(dbPath());
  ASSERT_TRUE(main.started());
  const auto before = snapshot();

  const auto outcome = test::runTask(
      runStartup({QStringLiteral("tallimor"), QStringLiteral("--dashboard")}, StartupSteps::defaults()));
  EXPECT_FALSE(outcome.preferences);  // the damaged file cannot be read, and is not the dashboard's to repair
  EXPECT_EQ(snapshot(), before);

  // With readable preferences it reads them and still writes nothing.
  writeBytes(AppPaths::preferencesFilePath(), R"({"shop_token":"t","cache_products":"[]"})");
  const auto readable = snapshot();
  const auto second = test::runTask(
      runStartup({QStringLiteral("tallimor"), QStringLiteral("--dashboard")}, StartupSteps::defaults()));
  ASSERT_TRUE(second.preferences);
  EXPECT_EQ(second.preferences->getString(QStringLiteral("shop_token")), std::optional<QString>(QStringLiteral("t")));
  EXPECT_FALSE(second.preferences->setString(QStringLiteral("shop_token"), QStringLiteral("other")));
  EXPECT_EQ(snapshot(), readable);

  ASSERT_EQ(main.finish(), 0);
  EXPECT_EQ(customersCounted(), 5);
}

}  // namespace
}  // namespace tallimor
