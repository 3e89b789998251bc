#pragma once

namespace tallimor {

// Repairs the local files a power cut can leave damaged, before anything opens them.
class StartupSanitizer {
 public:
  static void run();
};

}  // namespace tallimor
