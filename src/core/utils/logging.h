#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

// One category per area so a person reading stderr can tell where a line came from.
// Every log line is one event; tokens, PINs and passwords never go into one.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)

namespace tallimor {

// Installs the program's line format: "[category] message". Idempotent.
void installLogFormat();

// The text of a caught exception for a log line ("unknown error" when it is
// not a std::exception).
QString describeException(std::exception_ptr failure);

}  // namespace tallimor

#define TLOG(category) qCInfo(category).noquote().nospace()
#define TWARN(category) qCWarning(category).noquote().nospace()
