#pragma once

#include "core/network/api_client.h"
#include "core/network/api_types.h"

#include <optional>

namespace tallimor {

// Answers the shared REST client's requests from the demo store while the
// demo mode is on, so the program runs with no account and no network.
class DemoDioInterceptor : public ApiInterceptor {
 public:
  std::optional<ApiResponse> onRequest(ApiRequest& request) override { return handle(request); }

  // The preference is read afresh each time, so a switch of the mode takes
  // effect with the next request.
  static bool isDemoMode();

  // The local answer to `request`, whatever its status (a refused or failed
  // demo request answers 4xx/5xx here); nullopt when the demo mode is off and
  // the request must go on to the network.
  static std::optional<ApiResponse> handle(const ApiRequest& request);
};

}  // namespace tallimor
