#pragma once

namespace tallimor {

class ImageCleanupUtil {
 public:
  // Removes saved receipt images older than 30 days; runs alongside start-up.
  static void cleanupOldReceipts();
};

}  // namespace tallimor
