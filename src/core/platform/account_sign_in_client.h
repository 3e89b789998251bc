#pragma once

namespace tallimor {

// The platform's account sign-in client. Nothing in the program acts on its
// results, and this platform has no such client: initialising it is a no-op.
class AccountSignInClient {
 public:
  static AccountSignInClient& instance();
  void init();
};

}  // namespace tallimor
