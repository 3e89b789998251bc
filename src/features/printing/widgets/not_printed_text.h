#pragma once

#include <QString>

namespace tallimor {

struct PrintJobAnswer;

// What a person reads when a print they pressed did not print: the
// printer's own reason when it gave one ("Not printed. <why>"), else
// `fallback`, in the language shown.
QString notPrintedText(const QString& reason, const QString& fallback);
QString notPrintedText(const PrintJobAnswer& answer, const QString& fallback);

}  // namespace tallimor
