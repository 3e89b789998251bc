/*
 * Defines the logging categories, sets the pattern their lines are printed in and turns a caught
 * exception into text for such a line.
 */
#include "core/utils/logging.h"

Q_LOGGING_CATEGORY(lcStartup, "tallimor.startup")
Q_LOGGING_CATEGORY(lcStorage, "tallimor.storage")
Q_LOGGING_CATEGORY(lcNetwork, "tallimor.network")
Q_LOGGING_CATEGORY(lcSync, "tallimor.sync")
Q_LOGGING_CATEGORY(lcDatabase, "tallimor.database")
Q_LOGGING_CATEGORY(lcSettings, "tallimor.settings")
Q_LOGGING_CATEGORY(lcUi, "tallimor.ui")
Q_LOGGING_CATEGORY(lcPrint, "tallimor.print")

namespace tallimor {

void installLogFormat() {
  qSetMessagePattern(QStringLiteral("[%{category}] %{message}"));
}

QString describeException(std::exception_ptr failure) {
  try {
    // Rethrowing lets the handlers below sort the exception by type; a null pointer throws nothing
    // and ends at "unknown error".
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace tallimor
