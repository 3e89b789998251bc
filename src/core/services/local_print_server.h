#pragma once

namespace tallimor {

class ProviderContainer;

// The HTTP print server other installations of the shop print through.
class LocalPrintServer {
 public:
  // Does nothing when the server already runs in this process; never throws.
  static void start(ProviderContainer& container);
  static bool isRunning();
  static int startRequests();
};

}  // namespace tallimor
