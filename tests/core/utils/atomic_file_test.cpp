#include "core/utils/atomic_file.h"

#include "support/app_test.h"

#include <QFile>
#include <QRandomGenerator>
#include <csignal>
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
  return tag.repeated(4000 / tag.size() + 1);
}

bool isWholeVersion(const QByteArray& bytes) {
  const int cut = bytes.indexOf(';');
  if (cut <= 0) return false;
  bool ok = false;
  const int n = bytes.left(cut).toInt(&ok);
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
      for (int n = 1;; ++n) atomicWriteFile(QString::fromLocal8Bit(native), version(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng->bounded(200, 20000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QByteArray now = readBytes(path);
    ASSERT_TRUE(isWholeVersion(now)) << "round " << round << ": " << now.left(40).constData();
  }
}

TEST_F(AtomicFileTest, ConcurrentSavesOfOneFileNeverShareTheTemporaryFile) {
  const QString path = dataPath(QStringLiteral("shared.json"));
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (!atomicWriteFile(path, version(t * 1000 + i))) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(isWholeVersion(readBytes(path)));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST_F(AtomicFileTest, FailedWriteReportsItAndLeavesTheTarget) {
  const QString path = dataPath(QStringLiteral("kept.json"));
  ASSERT_TRUE(atomicWriteFile(path, "old"));
  // The temporary file's place is taken by a folder, so the write cannot start.
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp")));
  QString error;
  EXPECT_FALSE(atomicWriteFile(path, "new", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(readBytes(path), QByteArray("old"));
}

}  // namespace
}  // namespace tallimor
