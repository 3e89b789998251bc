/*
 * Holds the arguments in a function-local static, made on the first call, which the dashboard
 * check behind refuseSharedWrite reads each time.
 */
#include "core/utils/global_args.h"

#include "core/utils/logging.h"

namespace tallimor {

QStringList& globalAppArgs() {
  static QStringList args;
  return args;
}

bool refuseSharedWrite(const QString& what) {
  if (!isDashboardProcess()) return false;
  TWARN(lcStorage) << "Live dashboard: refused to write " << what << " (the till owns it)";
  return true;
}

}  // namespace tallimor
