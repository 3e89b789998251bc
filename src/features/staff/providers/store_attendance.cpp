/*
 * Builds one day's attendance sheet for the tracked staff and turns it into cell texts and a
 * spreadsheet. Loading takes the staff list, tries to refresh from the back end, then reads the
 * day's records; the other methods work on that result without waiting. Staff and records are
 * joined by member id on lookup, so a member without a record still gets an export row.
 */
#include "features/staff/providers/store_attendance.h"

#include "core/network/api_client.h"
#include "core/utils/logging.h"
#include "core/utils/xlsx_writer.h"
#include "features/staff/providers/daily_attendance.h"

#include <QLocale>

namespace tallimor {
namespace {

// 2.5 → "2.5", 3 → "3.0": a plain decimal that always shows a fraction.
QString decimalText(double v) {
  QString s = QString::number(v, 'g', 15);
  // Very large values come in exponent form, such as "1e+15"; a ".0" added there would spoil the
  // number.
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

}  // namespace

QCoro::Task<StoreAttendanceDay> StoreAttendanceDay::load(std::shared_ptr<ApiClient> api, QDate day,
                                                         DailyAttendance::Pull pull) {
  StoreAttendanceDay out;
  out.staff = co_await attendance::trackedStaff();
  const QString date = attendance::dayText(day);
  // Named before the co_await: a temporary made inside the co_await
  // expression is destroyed twice by this compiler.
  std::optional<QString> onlyDay;
  // Left empty, onlyDay asks for the whole history.
  if (pull == DailyAttendance::Pull::DayOnly) onlyDay = date;
  try {
    out.pulled = co_await attendance::pullFromBackEnd(api, onlyDay);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Failed to fetch attendance from server: ") + QString::fromUtf8(e.what());
  }
  // Read after the pull, so records it wrote are included; after a failed pull this still runs,
  // with pulled left false.
  out.records = co_await attendance::dayRecords(date);
  co_return out;
}

QString StoreAttendanceDay::statusLabel(const std::optional<Attendance>& record) {
  return Attendance::styleOf(record ? record->status : Attendance::kAbsent).label;
}

QString StoreAttendanceDay::hoursCell(const std::optional<Attendance>& record, bool overtime) {
  if (!record) return QStringLiteral("-");
  const double v = overtime ? record->overtimeHours : record->undertimeHours;
  return v == 0 ? QStringLiteral("-") : decimalText(v);
}

std::optional<Attendance> StoreAttendanceDay::record(const Staff& member) const {
  const auto it = records.constFind(member.id);
  if (it == records.constEnd()) return std::nullopt;
  return *it;
}

QList<QStringList> StoreAttendanceDay::exportRows() const {
  QList<QStringList> rows{{QStringLiteral("Name"), QStringLiteral("Mobile No"), QStringLiteral("Status"),
                           QStringLiteral("Overtime (Hours)"), QStringLiteral("Permission (Hours)")}};
  for (const Staff& s : staff) {
    // Without a record the row ends "Absent", "0.0", "0.0", where hoursCell would give "-".
    const std::optional<Attendance> r = record(s);
    rows.append({s.name, s.phone.isEmpty() ? QStringLiteral("-") : s.phone, statusLabel(r),
                 decimalText(r ? r->overtimeHours : 0.0), decimalText(r ? r->undertimeHours : 0.0)});
  }
  return rows;
}

QByteArray StoreAttendanceDay::exportXlsx() const {
  return textXlsx({{QStringLiteral("Sheet1"), exportRows()}});
}

QString StoreAttendanceDay::exportFileName(const QDate& day) {
  // The C locale keeps the digits plain whatever the system language: 5 March 2024 gives
  // "Attendance_2024_03_05.xlsx".
  return QStringLiteral("Attendance_") + QLocale::c().toString(day, QStringLiteral("yyyy_MM_dd")) +
         QStringLiteral(".xlsx");
}

}  // namespace tallimor
