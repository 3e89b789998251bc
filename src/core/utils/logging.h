#pragma once

#include <QLoggingCategory>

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

}  // namespace tallimor

#define TLOG(category) qCInfo(category).noquote().nospace()
#define TWARN(category) qCWarning(category).noquote().nospace()
