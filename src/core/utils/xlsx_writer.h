#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallimor {

// One sheet of a workbook whose cells are all text.
struct XlsxSheet {
  QString name;
  QList<QStringList> rows;
};

// The workbook as XLSX bytes; `activeSheet` (an index of `sheets`) opens
// first. Every cell is a text cell, so "=1+2" or "0012" reads back as typed.
// A text is fitted to what a cell can hold: the control characters XML cannot
// carry are left out (tab and line breaks stay), and one longer than Excel's
// 32,767 characters is cut there. An empty text leaves a blank cell formatted
// as text.
// The workbook is built in a temporary folder of its own, so a failed build
// never leaves part of one anywhere. Throws std::runtime_error when it cannot
// be built (a sheet name Excel refuses, a full disk); no bytes are returned then.
QByteArray textXlsx(const QList<XlsxSheet>& sheets, int activeSheet = 0);

}  // namespace tallimor
