#pragma once

#include "features/bills/export/bills_export.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor::bills_export {

// The bills screen's two export buttons. Each builds its file away from the
// screen's thread, hands it to the share sheet and reports in a snack bar over
// `screen` while that is still shown: "No bills to export." for an empty list,
// "Error generating PDF: <error>" / "Error generating Excel: <error>" when
// building or sharing fails.
QCoro::Task<void> exportToPdf(QWidget* screen, BillsExportInput input);
QCoro::Task<void> exportToExcel(QWidget* screen, BillsExportInput input);

}  // namespace tallimor::bills_export
