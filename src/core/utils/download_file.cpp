/*
 * Writes bytes under the documents folder through atomicWriteFile, after checks on the raw name
 * and then on the cleaned path.
 */
#include "core/utils/download_file.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"

#include <QDir>

namespace tallimor {

void downloadFileBytes(const QString& fileName, const QByteArray& bytes) {
  const QString docs = QDir::cleanPath(AppPaths::documentsDir());
  if (fileName.trimmed().isEmpty() || QDir::isAbsolutePath(fileName)) {
    throw DownloadError(("refused file name: " + fileName).toStdString());
  }
  const QString target = QDir::cleanPath(docs + QLatin1Char('/') + fileName);
  // The slash matters: with docs as /a/docs, the name ../docs2/x cleans to /a/docs2/x, which a
  // bare prefix would accept.
  if (!target.startsWith(docs + QLatin1Char('/'))) {
    throw DownloadError(("refused file name: " + fileName).toStdString());
  }
  QString error;
  if (!atomicWriteFile(target, bytes, &error)) throw DownloadError(error.toStdString());
}

}  // namespace tallimor
