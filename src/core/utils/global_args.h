#pragma once

#include <QStringList>

namespace tallimor {

// The program's command-line arguments, stored once as the first act of
// start-up and never changed afterwards.
QStringList& globalAppArgs();

inline bool isDashboardProcess() { return globalAppArgs().contains(QStringLiteral("--dashboard")); }

}  // namespace tallimor
