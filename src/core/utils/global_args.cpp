#include "core/utils/global_args.h"

namespace tallimor {

QStringList& globalAppArgs() {
  static QStringList args;
  return args;
}

}  // namespace tallimor
