#pragma once

#include "features/staff/models/attendance.h"
#include "features/staff/models/staff.h"
#include "features/staff/providers/daily_attendance.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QMap>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;

// The shop-wide attendance sheet of one day.
struct StoreAttendanceDay {
  QList<Staff> staff;                 // tracked members, by name
  QMap<QString, Attendance> records;  // staff id text → the day's record
  bool pulled = false;                // the back end's list came in and was written

  // Pulls the back end's list first (the whole history, or only the day's
  // records on a step to another day, as the daily sheet does); a failed pull
  // is logged and the local records are used.
  static QCoro::Task<StoreAttendanceDay> load(std::shared_ptr<ApiClient> api, QDate day,
                                              DailyAttendance::Pull pull = DailyAttendance::Pull::History);

  // The status table's label; a day without a record reads "Absent".
  static QString statusLabel(const std::optional<Attendance>& record);
  // Hours as the sheet shows them: "-" without a record or for 0.
  static QString hoursCell(const std::optional<Attendance>& record, bool overtime);

  std::optional<Attendance> record(const Staff& member) const;

  // The export's rows, header first; hours as plain decimals with at least one
  // decimal digit (0.0 without a record).
  QList<QStringList> exportRows() const;
  QByteArray exportXlsx() const;
  static QString exportFileName(const QDate& day);  // "Attendance_yyyy_MM_dd.xlsx"
};

}  // namespace tallimor
