/*
 * Starts the running test executable again as a child process and follows it through its standard
 * output. Each wait polls read(), which turns complete lines into numbers, so the list is current
 * whenever a condition is tested. finish() and kill() see the child to its end and then read what
 * it printed last.
 */
#include "support/kill_child.h"

#include "support/task_runner.h"

#include <QCoreApplication>

namespace tallimor::test {

KillChild::KillChild(const QString& filter, const QProcessEnvironment& extra) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child runs one test: a shard of a sharded run would hand it none.
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.insert(extra);
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
}

void KillChild::read() {
  buffer_ += process_.readAllStandardOutput();
  qsizetype end;
  // Output may arrive in pieces: after "12\n1" only 12 is taken, and the "1" stays in the buffer
  // until its newline comes. Lines that are not a number are dropped.
  while ((end = buffer_.indexOf('\n')) >= 0) {
    bool ok = false;
    const int n = buffer_.left(end).trimmed().toInt(&ok);
    buffer_.remove(0, end + 1);
    if (ok) numbers_ << n;
  }
}

bool KillChild::waitWhileRunning(const std::function<bool()>& done) {
  constexpr int kHangMs = 10 * 60 * 1000;
  waitUntil(
      [&] {
        read();
        return done() || process_.state() == QProcess::NotRunning;
      },
      kHangMs);
  read();
  return done();
}

bool KillChild::waitForNumbers(qsizetype count) {
  return waitWhileRunning([&] { return numbers_.size() >= count; });
}

std::string KillChild::ending() const {
  if (process_.state() != QProcess::NotRunning) return {};
  if (process_.exitStatus() == QProcess::CrashExit) return " (crashed)";
  return " (ended by itself, exit code " + std::to_string(process_.exitCode()) + ")";
}

std::optional<int> KillChild::finish(int ms) {
  const bool ended = waitUntil(
      [&] {
        read();
        return process_.state() == QProcess::NotRunning;
      },
      ms);
  if (!ended) {
    process_.kill();
    process_.waitForFinished(5000);
  }
  read();
  if (!ended || process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}

bool KillChild::kill() {
  process_.kill();
  // waitForFinished() also returns false for a child already seen to have ended, so that case
  // gives false as well.
  if (!process_.waitForFinished(5000)) return false;
  read();
  return process_.exitStatus() == QProcess::CrashExit;
}

}  // namespace tallimor::test
