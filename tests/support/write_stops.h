#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace tallimor::test {

// A till stopped at each durable write of one change in turn: a child run of
// this program makes the change and stops itself just before its n-th write
// (a file written whole, or a commit of the database), as a kill would. The
// next child stops one write later, until one makes the change to its end.

// --- The child's side ---

// Counts every durable write from now on and stops the process before write
// `stopAt` (1 for the first), after telling the parent. The database is
// opened here, so that its opening is not counted.
void stopAtWrite(int stopAt);
// Tells the parent the change returned, whether the till took it (done, or
// kept to be sent) and the writes it made, and ends the child.
[[noreturn]] void changeReturned(bool taken);

// --- The parent's side ---

struct WriteStop {
  bool stopped = false;  // stopped before write `at`; else the change returned
  bool taken = false;    // it returned with the change taken
  int at = 0;            // the write stopped at, or the writes the change made
};

// Runs the child test `filter` on `dataDir` against the back end at
// `baseUrl`, with `var` set to the write to stop at. None, with the child's
// errors in `why`, when it neither stopped there nor returned.
std::optional<WriteStop> runToWrite(const QString& filter, const char* var, int stopAt, const QString& dataDir,
                                    const QString& baseUrl, QString* why, QProcessEnvironment more = {});

}  // namespace tallimor::test
