/*
 * Hands out one client, created on first use, whose init does nothing.
 */
#include "core/platform/account_sign_in_client.h"

namespace tallimor {

AccountSignInClient& AccountSignInClient::instance() {
  static AccountSignInClient c;
  return c;
}

void AccountSignInClient::init() {}

}  // namespace tallimor
