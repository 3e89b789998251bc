#include "core/network/api_client.h"

// Stand-in for the demo back end until it lands: passes every request on.
// The demo interceptor replaces this file's body with its own factory.
namespace tallimor {
namespace {

class PassThroughInterceptor : public ApiInterceptor {
 public:
  std::optional<ApiResponse> onRequest(ApiRequest&) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<ApiInterceptor> makeDemoInterceptor() { return std::make_shared<PassThroughInterceptor>(); }

}  // namespace tallimor
