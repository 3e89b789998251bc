#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallimor::bills_export {

// One sheet of a workbook whose cells are all text.
struct XlsxSheet {
  QString name;
  QList<QStringList> rows;
};

// The workbook as XLSX bytes; `activeSheet` (an index of `sheets`) opens
// first. Throws std::runtime_error when the package cannot be compressed.
QByteArray textXlsx(const QList<XlsxSheet>& sheets, int activeSheet = 0);

}  // namespace tallimor::bills_export
