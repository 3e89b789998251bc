/*
 * Checks that atomicWriteFile leaves a file whole, with either old or new content, when writers
 * are killed or when threads or processes save at once, and that it sets owner-only permissions
 * and reports failure. The crash and concurrency tests write one number repeated, so a reader can
 * tell a whole file from a mix without knowing which save came last. Forked children end by a
 * signal or _exit and must not return into the test runner.
 */
#include "core/utils/atomic_file.h"

#include "support/app_test.h"

#include <QFile>
#include <QRandomGenerator>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tallimor {
namespace {

class AtomicFileTest : public test::AppTest {};

// One version of the file: its number repeated, so a torn mix of two versions
// or a cut-off tail is easy to spot.
QByteArray version(int n) {
  const QByteArray tag = QByteArray::number(n) + ';';
  // Always goes past 4000 bytes: for 7 the tag is two bytes, repeated 2001 times, which makes
  // 4002.
  return tag.repeated(4000 / tag.size() + 1);
}

bool isWholeVersion(const QByteArray& bytes) {
  const int cut = bytes.indexOf(';');
  // Covers a missing separator (-1) and an empty number (0), so an empty file counts as torn.
  if (cut <= 0) return false;
  bool ok = false;
  const int n = bytes.left(cut).toInt(&ok);
  // Building the version again and comparing all of it catches a short tail as well as foreign
  // bytes, which the leading number alone would let through.
  return ok && bytes == version(n);
}

TEST_F(AtomicFileTest, KilledWriterLeavesOldOrNewContentNeverATornFile) {
  const QString path = dataPath(QStringLiteral("target.json"));
  ASSERT_TRUE(atomicWriteFile(path, version(0)));
  const QByteArray native = QFile::encodeName(path);
  auto* rng = QRandomGenerator::global();

  for (int round = 0; round < 25; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs until the kill, so the child does not fall through into the parent's steps below.
      for (int n = 1;; ++n) atomicWriteFile(QString::fromLocal8Bit(native), version(n));
    }
    // A random wait from 0.2 ms to just under 20 ms lets the kill land at varying stages of a
    // write.
    std::this_thread::sleep_for(std::chrono::microseconds(rng->bounded(200, 20000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Read only after waitpid, when the child can no longer touch the file.
    const QByteArray now = readBytes(path);
    ASSERT_TRUE(isWholeVersion(now)) << "round " << round << ": " << now.left(40).constData();
  }
  // What the killed writers left half-written is cleared away, the file kept.
  removeStaleTemporaryFiles(dataDir());
  // The names begin with a dot, so the listing would skip them without the Hidden filter.
  EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral(".target.json.??????")}, QDir::Files | QDir::Hidden), QStringList());
  EXPECT_TRUE(isWholeVersion(readBytes(path)));
}

TEST_F(AtomicFileTest, ConcurrentSavesOfOneFileNeverShareTheTemporaryFile) {
  const QString path = dataPath(QStringLiteral("shared.json"));
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Thread t writes the numbers from t * 1000 to t * 1000 + 49, so no two saves have the
        // same content and a mix cannot pass as whole.
        if (!atomicWriteFile(path, version(t * 1000 + i))) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(isWholeVersion(readBytes(path)));
  EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral(".shared.json.??????")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(AtomicFileTest, TwoProcessesSavingOneFileNeverTearItNorFail) {
  const QString path = dataPath(QStringLiteral("shared.json"));
  ASSERT_TRUE(atomicWriteFile(path, version(0)));
  constexpr int kSaves = 300;
  std::vector<pid_t> writers;
  for (int w = 1; w <= 2; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      // The count leaves the child as its exit status, capped at 100 because a status keeps eight
      // bits and 256 failures would read as 0.
      for (int i = 0; i < kSaves; ++i) failed += atomicWriteFile(path, version(w * 10000 + i)) ? 0 : 1;
      ::_exit(std::min(failed, 100));
    }
    writers.push_back(child);
  }
  int reads = 0;
  int torn = 0;
  int running = static_cast<int>(writers.size());
  std::vector<int> failures;
  while (running > 0) {
    ++reads;
    if (!isWholeVersion(readBytes(path))) ++torn;
    for (pid_t& w : writers) {
      int status = 0;
      // WNOHANG returns at once while the writer still runs, so the reads go on alongside the
      // saves.
      if (w > 0 && ::waitpid(w, &status, WNOHANG) == w) {
        // A writer ended by a signal is recorded as -1, so it cannot pass for exit status 0.
        failures.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // Marks the writer as reaped; the w > 0 test then skips it, as waitpid would take 0 to
        // mean any child in the process group.
        w = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(failures, std::vector<int>({0, 0}));
  EXPECT_TRUE(isWholeVersion(readBytes(path)));
}

TEST_F(AtomicFileTest, WrittenFileIsOwnerOnlyWhateverItsOlderMode) {
  const QString path = dataPath(QStringLiteral("open.json"));
  writeBytes(path, "old");
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
  ASSERT_TRUE(atomicWriteFile(path, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailedWriteReportsItAndLeavesTheTarget) {
  const QString path = dataPath(QStringLiteral("kept.json"));
  ASSERT_TRUE(atomicWriteFile(path, "old"));
  // The lock file's place is taken by a folder, so the write cannot start.
  const QString lockPath = dataPath(QStringLiteral(".kept.json.lock"));
  // A file left here by the first save would make mkpath fail. The result is not checked, as there
  // may be nothing to remove.
  QFile::remove(lockPath);
  ASSERT_TRUE(QDir().mkpath(lockPath));
  QString error;
  EXPECT_FALSE(atomicWriteFile(path, "new", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(readBytes(path), QByteArray("old"));
}

}  // namespace
}  // namespace tallimor
