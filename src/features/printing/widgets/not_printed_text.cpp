/*
 * Turns a failed print's reason into one line in the shown language; a reason of only spaces
 * counts as none, and the PrintJobAnswer overload forwards to the string one.
 */
#include "features/printing/widgets/not_printed_text.h"

#include "core/widgets/shown_texts.h"
#include "features/printing/print_job_queue.h"

namespace tallimor {

QString notPrintedText(const QString& reason, const QString& fallback) {
  if (reason.trimmed().isEmpty()) return shownText(fallback);
  return shownText(QStringLiteral("Not printed. %1"), {shownText(reason)});
}

QString notPrintedText(const PrintJobAnswer& answer, const QString& fallback) {
  return notPrintedText(answer.reason, fallback);
}

}  // namespace tallimor
