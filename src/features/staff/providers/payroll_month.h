#pragma once

#include "features/staff/payroll/payroll_engine.h"
#include "features/staff/models/attendance.h"
#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
class SyncService;

// One staff member's month as the monthly payroll screen shows it.
struct PayrollMonth {
  QMap<QString, Attendance> days;  // "yyyy-MM-dd" → the day's record
  Staff staff;                     // refreshed from the local row
  // Days worked and not, a half day counting half in each.
  double present = 0;
  double absent = 0;
  int weekOff = 0;
  int leave = 0;
  int holiday = 0;
  double overtimeHours = 0;
  double undertimeHours = 0;
  // Past days since joining with no record: the daily sheet shows them as
  // absent, but nobody said so, and the pay does not guess.
  int notMarked = 0;
  // Day Wise and Hourly pay follow the days and hours actually worked.
  double paidDays = 0;
  double hoursRecorded = 0;
  bool hourly = false;
  PayslipResult payslip;
};

// The month's attendance money, worked out before the engine runs.
struct AttendancePay {
  double leaveDeduction = 0;
  double overtimePay = 0;
  double undertimeDeduction = 0;
};

namespace payroll {

inline const QString kAddition = QStringLiteral("Addition");
inline const QString kDeduction = QStringLiteral("Deduction");

QString monthText(const QDate& day);  // "yyyy-MM"

// Only a monthly salary above 0 is cut for absence and paid for overtime;
// shift hours not above 0 count as 8.
AttendancePay attendancePay(const QString& salaryType, double salaryAmount, double shiftHours, int daysInMonth,
                            double absentAndLeaveDays, double overtimeHours, double undertimeHours);

// What a person must confirm before a slip is generated for the month (days
// not marked, an hourly member with no hours), or nothing.
std::optional<QString> generateQuestion(const PayrollMonth& month);

// Reads the month's attendance, adjustments, the member's local row and the
// country's rules and runs the engine. Throws on any failure.
QCoro::Task<PayrollMonth> loadMonth(Staff current, QDate month);

// Checks the adjustment dialog's entries; the message to show, or nothing.
std::optional<QString> adjustmentError(const QString& title, const QString& amountText);
// Stores the adjustment (amount as its absolute value) dated on `month`.
QCoro::Task<void> addAdjustment(qint64 staffId, QDate month, QString type, QString title, QString amountText);
QCoro::Task<void> clearAdjustments(qint64 staffId, QDate month);

// The slip map as stored and queued; `at` is the moment of generation.
QVariantMap slipMap(const Staff& staff, const QDate& month, const PayslipResult& payslip, const QDateTime& at);
// Throws, storing and queueing nothing, when the net pay is below 0.
QCoro::Task<void> generateSlip(Staff staff, QDate month, PayslipResult payslip, QDateTime at);

// The month's stored slips, newest first, and the removal of one: the local
// row and, while it waits to be sent, its queued upload (a slip deleted here is
// not sent afterwards). Throws when the queue cannot be read or written; the
// row is then kept.
QCoro::Task<QList<QVariantMap>> slipsOfMonth(QDate month);
QCoro::Task<void> deleteSlip(QVariantMap slip);

// The calendar's marks go the daily sheet's way: stored, queued for the back
// end and delivered when `sync` is given.
// One day's row written from the calendar; notes are always emptied.
QCoro::Task<void> markDay(qint64 staffId, QDate day, QString status, double undertime, double overtime,
                          SyncService* sync = nullptr);
// The day popup's Save: the fields changed from `opened` to `shown`, laid over
// the member's day as held at the press (the back end's day pulled first).
// Nothing changed, nothing sent. False when the day could not be read: the
// change is stored here and waits to go over the back end's day once it can be.
QCoro::Task<bool> changeDay(std::shared_ptr<ApiClient> api, Attendance opened, Attendance shown,
                            SyncService* sync = nullptr);
// Every Saturday and Sunday of the month as "holiday" for every local staff row.
QCoro::Task<void> markWeekendsAsHoliday(QDate month, SyncService* sync = nullptr);
// The chosen days, in the order chosen, with `status` for every local staff row.
QCoro::Task<void> markDaysForAll(QList<QDate> days, QString status, SyncService* sync = nullptr);

}  // namespace payroll
}  // namespace tallimor
