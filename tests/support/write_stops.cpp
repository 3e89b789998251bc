/*
 * Ends a child process at a chosen write and tells the parent how far it came. In the child,
 * database commits and file writes share one counter; the process exits at the chosen number, or
 * changeReturned reports the total if the change finishes first. The parent's runToWrite starts
 * the child and turns its exit code and last printed number into a WriteStop.
 */
#include "support/write_stops.h"

#include "core/database/database_helper.h"
#include "core/utils/atomic_file.h"
#include "support/kill_child.h"
#include "support/task_runner.h"

#include <QSqlDriver>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace tallimor::test {
namespace {

// The child's own exit codes: stopped at the write, or the change returned
// taken or not made.
constexpr int kStoppedCode = 42;
constexpr int kTakenCode = 43;
constexpr int kNotMadeCode = 44;

std::atomic<int> writes{0};
int stopAtNumber = 0;

void countWrite() {
  const int n = ++writes;
  // With a stop at 3, writes 1 and 2 go on and the third prints 3 and exits.
  if (n < stopAtNumber) return;
  std::printf("%d\n", n);
  // _exit does not flush stdio, so without this the number could be lost.
  std::fflush(stdout);
  _exit(kStoppedCode);
}

// SQLite calls this before the commit is done, so stopping here leaves the transaction
// uncommitted. Returning 0 lets it go on; any other value would roll it back.
int beforeCommit(void*) {
  countWrite();
  return 0;
}

}  // namespace

void stopAtWrite(int stopAt) {
  // Set before the hooks are in place, as countWrite compares against it from the first write.
  stopAtNumber = stopAt;
  const QSqlDatabase db = runTask(DatabaseHelper::instance().database());
  const QVariant handle = db.driver()->handle();
  // The cast below holds only for this handle type. Code 5 is none of the codes runToWrite
  // accepts, so it is reported as a failure.
  if (qstrcmp(handle.typeName(), "sqlite3*") != 0) _exit(5);
  sqlite3_commit_hook(*static_cast<sqlite3* const*>(handle.data()), beforeCommit, nullptr);
  setBeforeWriteHook([](const QString&) { countWrite(); });
}

void changeReturned(bool taken) {
  std::printf("%d\n", writes.load());
  std::fflush(stdout);
  _exit(taken ? kTakenCode : kNotMadeCode);
}

std::optional<WriteStop> runToWrite(const QString& filter, const char* var, int stopAt, const QString& dataDir,
                                    const QString& baseUrl, QString* why, QProcessEnvironment more) {
  more.insert(QString::fromLatin1(var), QString::number(stopAt));
  more.insert(QStringLiteral("TALLIMOR_DATA_DIR"), dataDir);
  more.insert(QStringLiteral("TALLIMOR_API_BASE"), baseUrl);
  KillChild child(filter, more);
  const auto fail = [&](const QString& what) -> std::optional<WriteStop> {
    if (why) *why = what + QStringLiteral(": ") + child.errors();
    return std::nullopt;
  };
  if (!child.started()) return fail(QStringLiteral("the till did not start"));
  const std::optional<int> code = child.finish(60000);
  if (!code) return fail(QStringLiteral("the till crashed or hung"));
  if (child.numbers().isEmpty() || (*code != kStoppedCode && *code != kTakenCode && *code != kNotMadeCode))
    return fail(QStringLiteral("the till ended with %1 and said nothing").arg(*code));
  return WriteStop{*code == kStoppedCode, *code == kTakenCode, child.numbers().last()};
}

}  // namespace tallimor::test
