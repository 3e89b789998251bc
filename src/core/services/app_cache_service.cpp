#include "core/services/app_cache_service.h"

namespace tallimor {

AppCacheService& AppCacheService::instance() {
  static AppCacheService s;
  return s;
}

// Placeholder: the cache files land with the durable local files work.
void AppCacheService::init(PreferencesStore&) {}

}  // namespace tallimor
