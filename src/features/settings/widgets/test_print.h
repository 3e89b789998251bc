#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

class QWidget;

namespace tallimor {

class AppDialog;
class ProviderContainer;

inline const QString kPrintDebugLogsTitle = QStringLiteral("Print Debug Logs");

// Prints the diagnostic page and tells `screen` how it went: green or red,
// then, with `logDialog`, the printer log so the reason can be read. Once
// `screen` is gone it ends silently; the printer state keeps the outcome.
QCoro::Task<void> runTestPrint(QWidget* screen, ProviderContainer& ref, bool logDialog);

// The log lines the dialog lists: the 20 newest, oldest first, of a log
// that keeps its newest line first.
QStringList debugLogExcerpt(const QStringList& newestFirst);

// The "Print Debug Logs" dialog over `parent`, already open.
AppDialog* openPrintDebugLogs(QWidget* parent, const QStringList& newestFirst);

}  // namespace tallimor
