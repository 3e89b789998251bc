#pragma once

namespace tallimor {

class PreferencesStore;

// Process-wide cache files service.
class AppCacheService {
 public:
  static AppCacheService& instance();
  // Moves cached lists and receipt images out of the preferences into cache files.
  void init(PreferencesStore& prefs);
};

}  // namespace tallimor
