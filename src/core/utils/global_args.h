#pragma once

#include <QStringList>

namespace tallimor {

// The program's command-line arguments, stored once as the first act of
// start-up and never changed afterwards.
QStringList& globalAppArgs();

inline bool isDashboardProcess() { return globalAppArgs().contains(QStringLiteral("--dashboard")); }

// True (with one log line naming `what`) in the live dashboard, which runs
// beside the till over the same files and must never write them: every
// writer of a shared file, setting or table asks this first.
bool refuseSharedWrite(const QString& what);

}  // namespace tallimor
