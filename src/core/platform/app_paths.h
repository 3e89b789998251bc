#pragma once

#include <QString>
#include <optional>

namespace tallimor {

// The three folders the program keeps files in. TALLIMOR_DATA_DIR and
// TALLIMOR_DOCUMENTS_DIR (and TALLIMOR_TEMP_DIR) replace the platform's
// folders, so tests and a second instance can use folders of their own.
// Each call reads the environment afresh and creates the folder when missing.
// The application-support folder holds the shop token, PINs and customers'
// names: it and everything the program makes in it are the owner's only.
struct AppPaths {
  static QString applicationSupportDir();
  static QString documentsDir();
  static QString temporaryDir();

  // Name of the preferences store's file in the application-support folder.
  static QString preferencesFileName();  // "tallimor_prefs.json"
  static QString preferencesFilePath();
  static QString databaseFilePath();     // "<support>/dolvane.db"
  static QString secretsFilePath();      // "<support>/secrets.json"

  // The sub-folder `name` of the application-support folder, created owner-only
  // when missing. `remembered` keeps the answer between calls (the caller's own
  // slot); a folder that vanished is made again. Nothing, and one log line
  // naming `purpose`, when it cannot be had.
  static std::optional<QString> supportSubfolder(const QString& name, QString& remembered, const char* purpose);

  // Makes the application-support folder and everything below it owner-only
  // (folders 0700, files 0600): files an older version left open to others.
  static void tightenApplicationSupport();
};

}  // namespace tallimor
