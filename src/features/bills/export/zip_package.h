#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tallimor::bills_export {

struct ZipEntry {
  QString path;  // "xl/workbook.xml"
  QByteArray data;
};

// A zip archive of deflated entries, in the given order, stamped with
// `modified` (local time). Throws std::runtime_error when deflating fails.
QByteArray zipPackage(const QList<ZipEntry>& entries, const QDateTime& modified);

}  // namespace tallimor::bills_export
