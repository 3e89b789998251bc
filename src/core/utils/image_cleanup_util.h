#pragma once

#include <QFuture>

namespace tallimor {

class ImageCleanupUtil {
 public:
  // Removes saved receipt images (documents/receipts) more than 30 whole days
  // old, on a worker thread so start-up does not wait for it. Failures are
  // logged, never thrown.
  static QFuture<void> cleanupOldReceipts();
};

}  // namespace tallimor
