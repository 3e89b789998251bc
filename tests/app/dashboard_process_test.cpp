// The live dashboard as a shop runs it: the real program, started with
// --dashboard beside a till over the till's folder, for a minute. The till
// parks a bill, loses its back end and rewrites its order cache meanwhile;
// the dashboard shows each change and leaves every file as the till wrote it.
#include "core/database/database_helper.h"
#include "core/platform/app_paths.h"
#include "core/services/app_cache_service.h"
#include "core/utils/atomic_file.h"
#include "features/counter/models/hold_order.h"
#include "features/counter/providers/hold_order_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlQuery>
#include <memory>

namespace tallimor {
namespace {

// The program lies beside the test programs in the build tree.
QString dashboardProgramPath() {
  return QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tallimor")))
      .canonicalFilePath();
}

// A whole-hour zone in which it is about noon now: the kitchen shows today's
// bills, and no midnight falls inside the run whenever it starts.
QString noonZoneNow() {
  int hours = 12 - QDateTime::currentDateTimeUtc().time().hour();  // local = UTC + hours
  if (hours == 0) return QStringLiteral("Etc/GMT");
  // The Etc zones count the other way round: Etc/GMT-5 is five hours ahead.
  return QStringLiteral("Etc/GMT%1%2").arg(hours > 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(hours));
}

// A kitchen bill as the back end gives it, made `minutesAgo` before now.
QJsonObject kitchenBill(qint64 id, int number, int minutesAgo) {
  const QString lines = QStringLiteral(R"([{"name":"Cake %1","quantity":1,"price":100}])").arg(number);
  const QString at = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs);
  return {{"id", id},
          {"order_number", QStringLiteral("ORD-%1").arg(number)},
          {"status", "Pending"},
          {"total", 100},
          {"created_at", at},
          {"items_json", lines}};
}

QJsonObject parkedBill(const QString& id, const QString& label) {
  HoldOrder h;
  h.id = id;
  h.customerName = label;
  h.totalAmount = 50;
  h.createdAt = QDateTime::currentDateTime().addSecs(-120);
  return h.toJson();
}

QByteArray compactJson(const QJsonValue& v) {
  return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                     : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The dashboard process and the lines its log says it shows.
class DashboardUnderWatch {
 public:
  static constexpr char kShows[] = "[tallimor.ui] Live dashboard shows ";

  void start(const QString& program, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, {QStringLiteral("--dashboard")});
  }
  bool started() { return process_.waitForStarted(30'000); }
  bool running() const { return process_.state() == QProcess::Running; }

  // Every distinct "shows" line so far, in order.
  const QStringList& shown() {
    read();
    return shown_;
  }
  QString last() { return shown().isEmpty() ? QString() : shown().last(); }
  QString log() {
    read();
    return QString::fromUtf8(all_.right(6000));
  }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(30'000);
    read();
  }
  ~DashboardUnderWatch() { stop(); }

 private:
  void read() {
    const QByteArray more = process_.readAllStandardError();
    all_ += more;
    buffer_ += more;
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
      const QByteArray line = buffer_.left(end).trimmed();
      buffer_.remove(0, end + 1);
      if (line.startsWith(kShows)) shown_ << QString::fromUtf8(line.mid(int(sizeof(kShows)) - 1));
    }
  }

  QProcess process_;
  QByteArray buffer_;
  QByteArray all_;
  QStringList shown_;
};

// Bytes and modification time of every file, and every folder, below `roots`;
// SQLite's log and shared index change under any reader and are left out.
using FolderState = QMap<QString, QPair<QByteArray, QDateTime>>;

FolderState folderState(const QStringList& roots) {
  FolderState out;
  for (const QString& root : roots) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f = it.nextFileInfo();
      const QString path = f.absoluteFilePath();
      if (path.endsWith(QStringLiteral("-wal")) || path.endsWith(QStringLiteral("-shm"))) continue;
      if (f.isDir()) {
        out.insert(path, {"folder", {}});
        continue;
      }
      QFile file(path);
      out.insert(path, {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"),
                        f.lastModified()});
    }
  }
  return out;
}

QStringList changedFiles(const FolderState& before, const FolderState& now) {
  QStringList out;
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!before.contains(it.key())) out << QStringLiteral("appeared: ") + it.key();
    else if (before.value(it.key()) != it.value()) out << QStringLiteral("changed: ") + it.key();
  for (auto it = before.begin(); it != before.end(); ++it)
    if (!now.contains(it.key())) out << QStringLiteral("gone: ") + it.key();
  return out;
}

class DashboardProcessTest : public test::AppTest {
 protected:
  QString homeDir() const { return QDir(dataDir()).filePath(QStringLiteral("../home")); }
  QStringList watchedFolders() const { return {dataDir(), docsDir(), tempDir()}; }

  // What the till wrote, taken into the expected state right after writing.
  void tillWrote(const QString& path) {
    const FolderState now = folderState(watchedFolders());
    expected_.insert(path, now.value(path));
    for (auto it = now.begin(); it != now.end(); ++it)
      if (QFileInfo(it.key()).isDir() && !expected_.contains(it.key())) expected_.insert(it.key(), it.value());
  }
  void tillWritesFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(atomicWriteFile(path, bytes));
    tillWrote(path);
  }

  FolderState expected_;
};

// A minute of the dashboard beside a till: the parked bill and the bill that
// only the till's cache holds show within 16 s of the till writing them
// (the folder watch sees them; the 15 s re-read is the fallback), what was
// shown never drops away when the back end stops, and not one file of the
// folder changes, appears or goes by the dashboard's hand.
TEST_F(DashboardProcessTest, AMinuteBesideTheTillShowsItsChangesAndWritesNothing) {
  const QString program = dashboardProgramPath();
  if (program.isEmpty()) GTEST_SKIP() << "the program is not built beside the tests";
  QDir().mkpath(homeDir());

  // The till's folder after a morning's work: a database, the order cache,
  // an unsent bill, a parked bill, products and the sign-in.
  test::runTask(DatabaseHelper::instance().database());
  DatabaseHelper::resetForTests();
  const QJsonObject a = kitchenBill(41, 41, 30), b = kitchenBill(42, 42, 20), c = kitchenBill(43, 43, 10);
  const QJsonObject queued = kitchenBill(1700000000001, 40, 40);
  ASSERT_TRUE(AppCacheService::saveOrders({a, b}));
  ASSERT_TRUE(AppCacheService::saveProducts({QJsonObject{
      {"id", 7}, {"name", "Brownie"}, {"price", 50}, {"stock_available", 0}, {"auto_update_stock", 1}}}));
  const QString cacheFile = QDir(dataDir()).filePath(QStringLiteral("cache/cache_orders.json"));
  ASSERT_TRUE(QFileInfo::exists(cacheFile));
  // Written as the till writes every file, with the writer's lock file beside it.
  ASSERT_TRUE(atomicWriteFile(
      AppPaths::preferencesFilePath(),
      compactJson(QJsonObject{{"shop_token", "t"},
                              {"pending_orders", QString::fromUtf8(compactJson(QJsonArray{queued}))}})));
  QDir().mkpath(QFileInfo(HoldOrderNotifier::filePath()).absolutePath());
  ASSERT_TRUE(atomicWriteFile(HoldOrderNotifier::filePath(),
                              compactJson(QJsonObject{{"holds", QJsonArray{parkedBill("H5001001", "T1")}}})));
  expected_ = folderState(watchedFolders());

  auto backend = std::make_unique<test::FakeBackend>();
  backend->on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{a, b}));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.insert(QStringLiteral("TALLIMOR_DATA_DIR"), dataDir());
  env.insert(QStringLiteral("TALLIMOR_DOCUMENTS_DIR"), docsDir());
  env.insert(QStringLiteral("TALLIMOR_TEMP_DIR"), tempDir());
  env.insert(QStringLiteral("TALLIMOR_API_BASE"), backend->baseUrl());
  env.insert(QStringLiteral("TALLIMOR_SECRET_BACKEND"), QStringLiteral("file"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tallimor.ui.info=true"));
  env.insert(QStringLiteral("HOME"), homeDir());
  env.insert(QStringLiteral("TZ"), noonZoneNow());

  DashboardUnderWatch dashboard;
  QElapsedTimer running;
  running.start();
  dashboard.start(program, env);
  ASSERT_TRUE(dashboard.started());

  const QString first = QStringLiteral("kitchen tickets [#40, #41, #42], parked bills 1");
  const QString parked = QStringLiteral("kitchen tickets [#40, #41, #42], parked bills 2");
  const QString cached = QStringLiteral("kitchen tickets [#40, #41, #42, #43], parked bills 2");
  ASSERT_TRUE(test::waitUntil([&] { return dashboard.last() == first || !dashboard.running(); }, 40'000));
  ASSERT_EQ(dashboard.last(), first) << dashboard.log().toStdString();

  // The till parks a bill.
  tillWritesFile(HoldOrderNotifier::filePath(),
                 compactJson(QJsonObject{
                     {"holds", QJsonArray{parkedBill("H5001001", "T1"), parkedBill("H5001002", "T2")}}}));
  EXPECT_TRUE(test::waitUntil([&] { return dashboard.last() == parked; }, 16'000)) << dashboard.log().toStdString();

  // The back end stops; the till's next fetch brought one more bill before
  // it did, and the till caches it: only the file can bring it here.
  backend.reset();
  ASSERT_TRUE(AppCacheService::saveOrders({a, b, c}));
  tillWrote(cacheFile);
  EXPECT_TRUE(test::waitUntil([&] { return dashboard.last() == cached; }, 16'000)) << dashboard.log().toStdString();

  // The rest of the minute: the dashboard's own reads fail now.
  test::waitUntil([&] { return running.elapsed() >= 60'000 || !dashboard.running(); }, 70'000);
  EXPECT_TRUE(dashboard.running()) << dashboard.log().toStdString();
  dashboard.stop();

  // Once whole, what is shown only ever grows by the till's changes: never an
  // error, an empty or a half list.
  const QStringList shown = dashboard.shown();
  const qsizetype whole = shown.indexOf(first);
  ASSERT_GE(whole, 0);
  EXPECT_EQ(shown.mid(whole), QStringList({first, parked, cached})) << shown.join('\n').toStdString();
  EXPECT_EQ(changedFiles(expected_, folderState(watchedFolders())), QStringList());
}

}  // namespace
}  // namespace tallimor
