#pragma once

#include <QString>

namespace tallimor {

// The three folders the program keeps files in. TALLIMOR_DATA_DIR and
// TALLIMOR_DOCUMENTS_DIR (and TALLIMOR_TEMP_DIR) replace the platform's
// folders, so tests and a second instance can use folders of their own.
// Each call reads the environment afresh and creates the folder when missing.
struct AppPaths {
  static QString applicationSupportDir();
  static QString documentsDir();
  static QString temporaryDir();

  // Name of the preferences store's file in the application-support folder.
  static QString preferencesFileName();  // "tallimor_prefs.json"
  static QString preferencesFilePath();
  static QString databaseFilePath();     // "<support>/dolvane.db"
};

}  // namespace tallimor
