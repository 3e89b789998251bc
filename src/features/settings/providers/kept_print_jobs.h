#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tallimor {

// A print job that did not reach the printer, or may have reached it only
// in part, kept until it is printed or discarded.
struct FailedPrintJob {
  QString id;
  QString label;
  QString error;
  QByteArray bytes;
  QDateTime createdAt;
  // The printer may have printed it, in full or in part: printed again only
  // when a person says so. Files kept before this was known read as unsent.
  bool uncertain = false;

  bool operator==(const FailedPrintJob&) const = default;
};

// Kept jobs on disk: one file per job in "print_jobs" of the application
// folder, each written atomically, so a job survives a restart and a crash
// never leaves half a job behind.
struct KeptPrintJobs {
  static constexpr int kMaxJobs = 200;

  static QString folder();
  // Oldest first. A file that cannot be read is skipped and logged.
  static QList<FailedPrintJob> load();
  static bool save(const FailedPrintJob& job, QString* error = nullptr);
  static void remove(const QString& id);
  // Ids sort in the order the jobs were kept.
  static QString newId();
};

}  // namespace tallimor
