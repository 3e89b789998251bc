#pragma once

#include <QDateTime>
#include <QFuture>

namespace tallimor {

class ImageCleanupUtil {
 public:
  // Removes saved receipt images (documents/receipts) more than 30 whole days
  // old, on a worker thread so start-up does not wait for it. Failures are
  // logged, never thrown.
  static QFuture<void> cleanupOldReceipts();

  // The clean-up itself, judged against `now`.
  static void cleanupOldReceiptsNow(const QDateTime& now);
};

}  // namespace tallimor
