#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace tallimor::test {

// This test program run again as a child that works until it is killed,
// printing one number per line for each piece of work whose call returned.
class KillChild {
 public:
  // Runs the tests matching `filter` with the environment's extra variables.
  KillChild(const QString& filter, const QProcessEnvironment& extra);
  bool started() { return process_.waitForStarted(); }
  // Waits until `done` holds or the child ends; whether `done` holds. No time
  // is set for the child to get there: a sanitized child on a loaded machine
  // takes ten times longer than a plain one. Only a hang is given up on.
  bool waitWhileRunning(const std::function<bool()>& done);
  // Waits until at least `count` numbers were printed in all, or the child ended.
  bool waitForNumbers(qsizetype count);
  // How the child ended (" (ended by itself, exit code 3)"), or nothing while it runs.
  std::string ending() const;
  // Waits for the child to end by itself; its exit code, or none when it
  // crashed or was still running after `ms` (it is killed then).
  std::optional<int> finish(int ms);
  // Kills the child; true when it was still running (a crash exit).
  bool kill();
  // The numbers printed so far.
  const QList<int>& numbers() const { return numbers_; }
  QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  void read();

  QProcess process_;
  QByteArray buffer_;
  QList<int> numbers_;
};

}  // namespace tallimor::test
