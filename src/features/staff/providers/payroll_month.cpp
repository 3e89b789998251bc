#include "features/staff/providers/payroll_month.h"

#include "core/database/database_helper.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <stdexcept>

namespace tallimor::payroll {
namespace {

QString dayText(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd")); }

double numberFromText(const QVariant& v) {
  const std::optional<QString> text = json::readText(v);
  if (!text) return 0.0;
  return json::readReal(QJsonValue(*text), 0.0);
}

QVariantMap dayRow(qint64 staffId, const QDate& day, const QString& status, double undertime, double overtime) {
  return {{QStringLiteral("staff_id"), staffId},     {QStringLiteral("date"), dayText(day)},
          {QStringLiteral("status"), status},        {QStringLiteral("undertime_hours"), undertime},
          {QStringLiteral("overtime_hours"), overtime}, {QStringLiteral("notes"), QString()}};
}

QJsonObject rulesFrom(const std::optional<QVariantMap>& row) {
  if (!row) return PayrollEngine::sampleRules();
  const QVariant json = row->value(QStringLiteral("rules_json"));
  if (json.isNull() || !json.isValid()) return PayrollEngine::sampleRules();
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error("the country's payroll rules are not a JSON object");
  return doc.object();
}

}  // namespace

QString monthText(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("yyyy-MM")); }

AttendancePay attendancePay(const QString& salaryType, double salaryAmount, double shiftHours, int daysInMonth,
                            int absentAndLeaveDays, double overtimeHours, double undertimeHours) {
  AttendancePay pay;
  if (salaryType.toLower() != QLatin1String("monthly") || !(salaryAmount > 0)) return pay;
  const double shift = shiftHours > 0 ? shiftHours : 8.0;
  const double perDay = salaryAmount / daysInMonth;
  const double perHour = perDay / shift;
  pay.leaveDeduction = perDay * absentAndLeaveDays;
  pay.overtimePay = overtimeHours * perHour;
  pay.undertimeDeduction = undertimeHours * perHour;
  return pay;
}

QCoro::Task<PayrollMonth> loadMonth(Staff current, QDate month) {
  DatabaseHelper& db = DatabaseHelper::instance();
  PayrollMonth m;
  const qint64 staffId = current.idNumber();
  const int daysInMonth = month.daysInMonth();
  for (int d = 1; d <= daysInMonth; ++d) {
    const QString date = dayText(QDate(month.year(), month.month(), d));
    const QList<QVariantMap> rows = co_await db.getAttendanceForDate(date);
    const QVariantMap* first = nullptr;
    for (const QVariantMap& row : rows) {
      if (json::readWhole(row.value(QStringLiteral("staff_id"))) == staffId) {
        first = &row;
        break;
      }
    }
    if (!first) continue;
    const Attendance a = Attendance::fromMap(*first);
    m.days.insert(date, a);
    m.overtimeHours += a.overtimeHours;
    m.undertimeHours += a.undertimeHours;
    const QString status = a.status.toLower();
    if (status == Attendance::kAbsent) ++m.absent;
    else if (status == Attendance::kWeekOff) ++m.weekOff;
    else if (status == Attendance::kLeave) ++m.leave;
    else if (status == Attendance::kHoliday) ++m.holiday;
    else ++m.present;
  }

  const QList<QVariantMap> adjustments = co_await db.getPayrollAdjustments(staffId, monthText(month));

  QVariantMap row = current.toMap();
  const QList<QVariantMap> staffRows = co_await db.getStaffList();
  for (const QVariantMap& r : staffRows) {
    if (json::readWhole(r.value(QStringLiteral("id"))) == staffId) {
      row = r;
      break;
    }
  }
  const std::optional<QString> country = json::readText(row.value(QStringLiteral("country_code")));
  const QJsonObject rules = rulesFrom(co_await db.getPayrollCountryRule(country.value_or(QStringLiteral("IN"))));

  double additions = 0, deductions = 0;
  for (const QVariantMap& a : adjustments) {
    const double amount = json::readReal(a.value(QStringLiteral("amount"))).value_or(0.0);
    (a.value(QStringLiteral("type")).toString() == kAddition ? additions : deductions) += amount;
  }

  const QVariant shift = row.value(QStringLiteral("shift_hours"));
  const AttendancePay pay =
      attendancePay(json::readText(row.value(QStringLiteral("salary_type"))).value_or(QString()),
                    numberFromText(row.value(QStringLiteral("salary_amount"))),
                    json::readText(shift) ? numberFromText(shift) : 8.0, daysInMonth, m.absent + m.leave,
                    m.overtimeHours, m.undertimeHours);

  m.staff = Staff::fromMap(row);
  m.payslip = PayrollEngine::generatePayslip(rules, m.staff, pay.leaveDeduction, additions, deductions,
                                             pay.overtimePay, pay.undertimeDeduction);
  co_return m;
}

std::optional<QString> adjustmentError(const QString& title, const QString& amountText) {
  if (title.isEmpty()) return QStringLiteral("Please enter a title");
  const std::optional<double> amount = json::readReal(QJsonValue(amountText));
  if (!amount || *amount == 0) return QStringLiteral("Please enter a valid amount");
  return std::nullopt;
}

namespace {
QVariantMap adjustmentRow(qint64 staffId, const QDate& month, const QString& type, const QString& title,
                          const QString& amountText) {
  return {{QStringLiteral("staff_id"), staffId},
          {QStringLiteral("date"), dayText(month)},
          {QStringLiteral("type"), type},
          {QStringLiteral("amount"), std::fabs(json::readReal(QJsonValue(amountText), 0.0))},
          {QStringLiteral("title"), title},
          {QStringLiteral("notes"), QString()}};
}
}  // namespace

QCoro::Task<void> addAdjustment(qint64 staffId, QDate month, QString type, QString title, QString amountText) {
  co_await DatabaseHelper::instance().savePayrollAdjustment(adjustmentRow(staffId, month, type, title, amountText));
}

QCoro::Task<void> clearAdjustments(qint64 staffId, QDate month) {
  co_await DatabaseHelper::instance().clearPayrollAdjustments(staffId, monthText(month));
}

QVariantMap slipMap(const Staff& staff, const QDate& month, const PayslipResult& payslip, const QDateTime& at) {
  return {{QStringLiteral("staff_id"), staff.id},
          {QStringLiteral("staff_name"), staff.name},
          {QStringLiteral("month"), monthText(month)},
          {QStringLiteral("date"), at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
          {QStringLiteral("base_salary"), payslip.grossPay},
          {QStringLiteral("additions"), 0.0},
          {QStringLiteral("deductions"), payslip.totalDeductions},
          {QStringLiteral("net_salary"), payslip.netPay}};
}

QCoro::Task<void> generateSlip(Staff staff, QDate month, PayslipResult payslip, QDateTime at) {
  co_await DatabaseHelper::instance().insertSalarySlip(slipMap(staff, month, payslip, at));
}

QCoro::Task<QList<QVariantMap>> slipsOfMonth(QDate month) {
  co_return co_await DatabaseHelper::instance().getSalarySlipsByMonth(monthText(month));
}

QCoro::Task<void> deleteSlip(qint64 id) { co_await DatabaseHelper::instance().deleteSalarySlip(id); }

QCoro::Task<void> markDay(qint64 staffId, QDate day, QString status, double undertime, double overtime) {
  co_await DatabaseHelper::instance().upsertAttendance(dayRow(staffId, day, status, undertime, overtime));
}

QCoro::Task<void> markWeekendsAsHoliday(QDate month) {
  DatabaseHelper& db = DatabaseHelper::instance();
  const QList<QVariantMap> staff = co_await db.getStaffList();
  for (const QVariantMap& s : staff) {
    const qint64 id = json::readWhole(s.value(QStringLiteral("id"))).value_or(0);
    for (int d = 1; d <= month.daysInMonth(); ++d) {
      const QDate day(month.year(), month.month(), d);
      if (day.dayOfWeek() < Qt::Saturday) continue;
      co_await db.upsertAttendance(dayRow(id, day, Attendance::kHoliday, 0.0, 0.0));
    }
  }
}

QCoro::Task<void> markDaysForAll(QList<QDate> days, QString status) {
  DatabaseHelper& db = DatabaseHelper::instance();
  const QList<QVariantMap> staff = co_await db.getStaffList();
  for (const QVariantMap& s : staff) {
    const qint64 id = json::readWhole(s.value(QStringLiteral("id"))).value_or(0);
    for (const QDate& day : days) co_await db.upsertAttendance(dayRow(id, day, status, 0.0, 0.0));
  }
}

}  // namespace tallimor::payroll
