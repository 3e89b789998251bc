/*
 * Deletes old files from the receipts folder under documents: the caller's thread fixes the folder
 * and the time, and a worker thread does the deleting with those copies.
 */
#include "core/utils/image_cleanup_util.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace tallimor {
namespace {

QString receiptsFolder() { return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("receipts")); }

void removeOldFiles(const QString& folder, const QDateTime& now) {
  try {
    const QDir receipts(folder);
    if (!receipts.exists()) return;
    constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
    const QFileInfoList entries = receipts.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
      // lastModified would give the age of the link's target, not of the link, so links stay.
      if (entry.isSymLink()) continue;
      const qint64 ageDays = entry.lastModified().secsTo(now) / kSecondsPerDay;
      // The division drops the part day: 30 days 23 hours counts as 30 and stays, 31 full days
      // goes. The first failed delete throws, so the remaining files are left alone in this run.
      if (ageDays > 30 && !QFile::remove(entry.absoluteFilePath())) {
        throw std::runtime_error(("cannot delete " + entry.absoluteFilePath()).toStdString());
      }
    }
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Error cleaning up old receipts: " << e.what();
  }
}

}  // namespace

QFuture<void> ImageCleanupUtil::cleanupOldReceipts() {
  // Folder and clock are read on the caller's thread, once for the whole run.
  const QDateTime now = Clock::instance().now();
  const QString folder = receiptsFolder();
  return QtConcurrent::run([folder, now] { removeOldFiles(folder, now); });
}


}  // namespace tallimor
