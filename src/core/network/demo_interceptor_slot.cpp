/*
 * Builds a new DemoDioInterceptor on each call, returned as a shared ApiInterceptor.
 */
#include "core/network/api_client.h"
#include "core/network/demo/demo_dio_interceptor.h"

namespace tallimor {

std::shared_ptr<ApiInterceptor> makeDemoInterceptor() { return std::make_shared<DemoDioInterceptor>(); }

}  // namespace tallimor
