/*
 * Checks two helpers that work in the documents folder: a cleanup that deletes aged receipts, and
 * a download writer that must refuse names leading out of the folder. Ages are made by setting
 * modification times against a fixed clock. The cleanup hands back a future, so its tests wait for
 * it before looking at the disk.
 */
#include "core/utils/image_cleanup_util.h"

#include "core/platform/clock.h"
#include "core/utils/download_file.h"
#include "support/app_test.h"

#include <QDir>
#include <QFile>

namespace tallimor {
namespace {

class LocalFilesTest : public test::AppTest {
 protected:
  QString receipt(const QString& name) const {
    return QDir(docsDir()).filePath(QStringLiteral("receipts/") + name);
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The time is set after
  // the content, since writing would move it to the present.
  void writeAged(const QString& path, const QDateTime& modified) {
    writeBytes(path, "png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
  }
};

TEST_F(LocalFilesTest, ReceiptCleanupRemovesOnlyFilesMoreThanThirtyWholeDaysOld) {
  const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
  Clock::setInstance(std::make_shared<FixedClock>(now));
  writeAged(receipt(QStringLiteral("fresh.png")), now.addDays(-1));
  // Aged 30 days and 23 hours, which is still 30 whole days, so it stays; at 31 days the next one
  // goes.
  writeAged(receipt(QStringLiteral("almost.png")), now.addDays(-30).addSecs(-23 * 3600));
  writeAged(receipt(QStringLiteral("old.png")), now.addDays(-31));
  // Well past the limit but one folder down, where the cleanup is expected not to look.
  writeAged(receipt(QStringLiteral("nested/old.png")), now.addDays(-90));

  ImageCleanupUtil::cleanupOldReceipts().waitForFinished();

  EXPECT_TRUE(QFile::exists(receipt(QStringLiteral("fresh.png"))));
  EXPECT_TRUE(QFile::exists(receipt(QStringLiteral("almost.png"))));
  EXPECT_FALSE(QFile::exists(receipt(QStringLiteral("old.png"))));
  EXPECT_TRUE(QFile::exists(receipt(QStringLiteral("nested/old.png"))));
}

TEST_F(LocalFilesTest, ReceiptCleanupWithoutAFolderDoesNothing) {
  ImageCleanupUtil::cleanupOldReceipts().waitForFinished();
  EXPECT_FALSE(QDir(QDir(docsDir()).filePath(QStringLiteral("receipts"))).exists());
}

TEST_F(LocalFilesTest, DownloadWritesIntoTheDocumentsFolderOnly) {
  downloadFileBytes(QStringLiteral("attendance/june.csv"), "old");
  // The second save under the same name must replace the longer-lived first content, not add to
  // it.
  downloadFileBytes(QStringLiteral("attendance/june.csv"), "name,days\nAsha,22\n");
  EXPECT_EQ(readBytes(QDir(docsDir()).filePath(QStringLiteral("attendance/june.csv"))), QByteArray("name,days\nAsha,22\n"));

  // The first two names climb out with "..", the second after entering a folder; the others are an
  // absolute path and an empty name.
  const QString escapes[] = {QStringLiteral("../outside.csv"), QStringLiteral("a/../../outside.csv"),
                             QDir(tempDir()).filePath(QStringLiteral("abs.csv")), QString()};
  for (const QString& name : escapes) {
    EXPECT_THROW(downloadFileBytes(name, "x"), DownloadError) << name.toStdString();
  }
  EXPECT_FALSE(QFile::exists(QDir(docsDir()).filePath(QStringLiteral("../outside.csv"))));
  EXPECT_FALSE(QFile::exists(QDir(tempDir()).filePath(QStringLiteral("abs.csv"))));
}

}  // namespace
}  // namespace tallimor
