/*
 * Turns one member's month of attendance into a payslip, and writes the marks, adjustments and
 * slips that the month's screen changes. loadMonth reads the days from the local table, counts
 * them, prices them through attendancePay or as rate times work, and passes the result to
 * PayrollEngine before rounding it to paise. generateSlip stores a payslip handed to it and
 * computes nothing itself. Changes to days are built as Attendance records and go through
 * saveAndSend, which stores and queues them before delivery is started.
 */
#include "features/staff/providers/payroll_month.h"

#include "core/database/database_helper.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/paise.h"
#include "core/utils/pref_queue.h"
#include "features/staff/providers/daily_attendance.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tallimor::payroll {
namespace {

// The C locale keeps the digits plain whatever the till's language, as this text is a key that
// must match the stored dates.
QString dayText(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd")); }

// Goes through text so that a column holding either a number or its text is read alike; null or
// unreadable gives 0.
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

// A country without a row, or with a null rules column, falls back to the sample rules. Rules that
// are present but broken throw, so no slip is computed from the wrong set unnoticed.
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

// Every figure of the slip is whole paise and every total the sum of the
// figures listed above it: the slip and the screen add up to the pay to the
// paisa, where rounding each unrounded amount on its own drifts apart.
PayslipResult inPaise(PayslipResult p) {
  // Rounds each line in place and returns the sum of the rounded values. Two earnings of 100.004
  // become 100.00 each and add up to 200.00, where rounding their raw sum of 200.008 would print
  // 200.01.
  const auto round = [](QList<PayslipLine>& lines) {
    qint64 sum = 0;
    for (PayslipLine& l : lines) {
      const qint64 v = paiseOf(l.amount);
      l.amount = rupeesOf(v);
      sum += v;
    }
    return sum;
  };
  const qint64 gross = round(p.earnings);
  const qint64 deducted = round(p.deductions);
  const qint64 employer = round(p.employerContributions);
  p.grossPay = rupeesOf(gross);
  p.totalDeductions = rupeesOf(deducted);
  // Subtracted in whole paise, so no floating point remainder gets into the net pay.
  p.netPay = rupeesOf(gross - deducted);
  p.employerCost = rupeesOf(gross + employer);
  return p;
}

}  // namespace

QString monthText(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("yyyy-MM")); }

// Example: 30000 a month over 30 days with an 8 hour shift is 1000 a day and 125 an hour. Two days
// away deduct 2000, 4 hours of overtime add 500 and 2 hours of undertime deduct 250.
AttendancePay attendancePay(const QString& salaryType, double salaryAmount, double shiftHours, int daysInMonth,
                            double absentAndLeaveDays, double overtimeHours, double undertimeHours) {
  AttendancePay pay;
  // Day and hour rates get zeros here because loadMonth already pays them by what was worked;
  // pricing their overtime here as well would count it twice.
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

  // The stored row wins over the copy passed in, which may be older; the copy serves only when the
  // member is not in the local table.
  QVariantMap row = current.toMap();
  const QList<QVariantMap> staffRows = co_await db.getStaffList();
  for (const QVariantMap& r : staffRows) {
    if (json::readWhole(r.value(QStringLiteral("id"))) == staffId) {
      row = r;
      break;
    }
  }
  const QVariant shiftValue = row.value(QStringLiteral("shift_hours"));
  const double shift = json::readText(shiftValue) ? numberFromText(shiftValue) : 8.0;
  // A stored shift of 0 or less is taken as 8 hours here, as attendancePay does for itself, so
  // hours and rates rest on the same shift.
  const double workedShift = shift > 0 ? shift : 8.0;
  // Only the first ten characters are parsed, so a joining date stored with a time still reads. An
  // unreadable date sets no lower limit below.
  const QDate joined = QDate::fromString(
      json::readText(row.value(QStringLiteral("joining_date"))).value_or(QString()).left(10), Qt::ISODate);
  const QDate today = Clock::instance().now().date();

  for (int d = 1; d <= daysInMonth; ++d) {
    const QDate day(month.year(), month.month(), d);
    const QString date = dayText(day);
    const QList<QVariantMap> rows = co_await db.getAttendanceForDate(date);
    const QVariantMap* first = nullptr;
    // The first row of the member for the day is used; further ones are ignored, so a day counts
    // once.
    for (const QVariantMap& row : rows) {
      if (json::readWhole(row.value(QStringLiteral("staff_id"))) == staffId) {
        first = &row;
        break;
      }
    }
    if (!first) {
      // Today and later days are not yet missing a mark, and days before he joined never will be.
      // With today the 10th and joining on the 4th, at most the 4th to the 9th can count.
      if (day < today && (!joined.isValid() || day >= joined)) ++m.notMarked;
      continue;
    }
    const Attendance a = Attendance::fromMap(*first);
    m.days.insert(date, a);
    m.overtimeHours += a.overtimeHours;
    m.undertimeHours += a.undertimeHours;
    const QString status = a.status.trimmed().toLower();
    // The named days off are tested first and counted as whole days. The rest are split between
    // present and absent: a half day adds 0.5 to each.
    const Attendance::PayCount counts = Attendance::payCount(status);
    // Each day counts as the status table says: the half of a half day not
    // worked is a half day absent, in the pay as on the cards.
    if (status == Attendance::kWeekOff) ++m.weekOff;
    else if (status == Attendance::kHoliday) ++m.holiday;
    else if (status == Attendance::kLeave) ++m.leave;
    else if (!counts.paidOff) {
      m.present += counts.worked;
      m.absent += 1.0 - counts.worked;
    }
    // A day off with pay counts as a full paid day, any other by the share worked.
    m.paidDays += counts.paidOff ? 1.0 : counts.worked;
    // Held at 0 for each day, so undertime on one day cannot eat the hours of another. A half day
    // on an 8 hour shift with 1 hour of undertime gives 4 - 1 = 3 hours.
    m.hoursRecorded += std::max(0.0, counts.worked * workedShift - a.undertimeHours + a.overtimeHours);
  }

  const QList<QVariantMap> adjustments = co_await db.getPayrollAdjustments(staffId, monthText(month));

  const std::optional<QString> country = json::readText(row.value(QStringLiteral("country_code")));
  // A member without a country code is paid under the rules stored for IN.
  const QJsonObject rules = rulesFrom(co_await db.getPayrollCountryRule(country.value_or(QStringLiteral("IN"))));

  double additions = 0, deductions = 0;
  for (const QVariantMap& a : adjustments) {
    // An unreadable amount adds nothing. Any type other than kAddition counts as a deduction.
    const double amount = json::readReal(a.value(QStringLiteral("amount"))).value_or(0.0);
    (a.value(QStringLiteral("type")).toString() == kAddition ? additions : deductions) += amount;
  }

  const QString salaryType = json::readText(row.value(QStringLiteral("salary_type"))).value_or(QString());
  const double salaryAmount = numberFromText(row.value(QStringLiteral("salary_amount")));
  // Leave is deducted like absence for a monthly salary, while holidays and weekly days off cost
  // nothing.
  const AttendancePay pay = attendancePay(salaryType, salaryAmount, shift, daysInMonth, m.absent + m.leave,
                                          m.overtimeHours, m.undertimeHours);

  m.staff = Staff::fromMap(row);
  // A day or hour rate is not a month's pay: the slip's basic is the rate
  // times what was worked.
  Staff paid = m.staff;
  const QString type = salaryType.toLower();
  m.hourly = type == QLatin1String("hourly");
  if (m.hourly || type == QLatin1String("day wise")) {
    // The stored components are emptied so that they do not stand beside the computed basic.
    paid.salaryComponentsJson = QStringLiteral("{}");
    // A day rate of 500 over 22.5 paid days gives 11250; an hourly rate of 60 over 180 recorded
    // hours gives 10800. A negative rate counts as 0.
    paid.salaryAmount = rupeesOf(paiseOf(std::max(0.0, salaryAmount) * (m.hourly ? m.hoursRecorded : m.paidDays)));
  }
  m.payslip = inPaise(PayrollEngine::generatePayslip(rules, paid, pay.leaveDeduction, additions, deductions,
                                                     pay.overtimePay, pay.undertimeDeduction));
  co_return m;
}

// Nothing comes back when there is no reason to ask. Two unmarked days give "2 past days not
// marked. Generate the slip anyway?".
std::optional<QString> generateQuestion(const PayrollMonth& month) {
  QStringList reasons;
  if (month.notMarked > 0)
    reasons << QStringLiteral("%1 past day%2 not marked.").arg(month.notMarked).arg(month.notMarked == 1 ? "" : "s");
  if (month.hourly && !(month.hoursRecorded > 0)) reasons << QStringLiteral("No hours recorded.");
  if (reasons.isEmpty()) return std::nullopt;
  return reasons.join(QLatin1Char(' ')) + QStringLiteral(" Generate the slip anyway?");
}

std::optional<QString> adjustmentError(const QString& title, const QString& amountText) {
  if (title.isEmpty()) return QStringLiteral("Please enter a title");
  const std::optional<double> amount = json::readReal(QJsonValue(amountText));
  // A negative amount passes, since adjustmentRow stores its size only and the type decides the
  // direction.
  if (!amount || *amount == 0) return QStringLiteral("Please enter a valid amount");
  return std::nullopt;
}

namespace {
// "-500" is stored as 500. The row is dated with the day passed as month, and loadMonth finds it
// again by that day's "yyyy-MM".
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

// base_salary carries the gross pay, the sum of all earning lines, so additions is 0 to keep them
// from counting twice: base less deductions is the net salary.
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
  // A net of exactly 0 is still stored.
  if (payslip.netPay < 0)
    throw std::runtime_error("The deductions are larger than the pay: a net salary below 0 is not stored.");
  co_await DatabaseHelper::instance().insertSalarySlip(slipMap(staff, month, payslip, at));
}

QCoro::Task<QList<QVariantMap>> slipsOfMonth(QDate month) {
  co_return co_await DatabaseHelper::instance().getSalarySlipsByMonth(monthText(month));
}

// The queue is cleared before the local row goes. If the queue cannot be written, the throw leaves
// the row in place and the delete can be tried again; the other order could upload a slip that is
// gone here.
QCoro::Task<void> deleteSlip(QVariantMap slip) {
  const QString key = QStringLiteral("pending_salary_slips");
  const std::optional<QJsonArray> queue = pref_queue::read(key);
  if (!queue) throw std::runtime_error("the salary slip queue is not a list");
  // One queued slip per member and month, as a second Generate replaces it.
  const std::optional<QString> staff = json::readText(slip.value(QStringLiteral("staff_id")));
  const QJsonValue month = QJsonValue::fromVariant(slip.value(QStringLiteral("month")));
  QJsonArray kept;
  for (const QJsonValue& v : *queue) {
    const QJsonObject o = v.toObject();
    if (!(staff && json::readText(o.value(QStringLiteral("staff_id"))) == staff && o.value(QStringLiteral("month")) == month))
      kept.append(v);
  }
  if (kept.size() != queue->size() && !pref_queue::write(key, kept))
    throw std::runtime_error("the salary slip could not be taken off the upload queue");
  const qint64 id = json::readWhole(slip.value(QStringLiteral("id"))).value_or(0);
  co_await DatabaseHelper::instance().deleteSalarySlip(id);
}

namespace {
// Stored and queued before the calendar goes on; delivery runs on its own, so
// a slow or absent back end never holds the calendar.
QCoro::Task<void> saveAndSend(QList<Attendance> records, SyncService* sync, QHash<qint64, QStringList> overUnread = {}) {
  // The save gets no synchroniser, so it returns once the records are stored and queued; the
  // delivery step is started afterwards and not awaited.
  co_await DailyAttendance::save(std::move(records), nullptr, std::move(overUnread));
  if (sync) sync->runStep(QStringLiteral("pending_attendance"));
}
}  // namespace

QCoro::Task<void> markDay(qint64 staffId, QDate day, QString status, double undertime, double overtime,
                          SyncService* sync) {
  QList<Attendance> one{Attendance::fromMap(dayRow(staffId, day, status, undertime, overtime))};
  co_await saveAndSend(std::move(one), sync);
}

QCoro::Task<bool> changeDay(std::shared_ptr<ApiClient> api, Attendance opened, Attendance shown, SyncService* sync) {
  // Nothing was edited, so nothing is queued and the back end is not asked.
  if (opened == shown) co_return true;
  // Named before the co_await: this compiler destroys a temporary made inside
  // the co_await expression twice.
  const std::optional<QString> onlyDay = shown.date;
  bool read = false;
  try {
    // An answer that is not a list leaves read false without a throw, and the change is then
    // queued as over an unread day, just as after a failure.
    read = co_await attendance::pullFromBackEnd(api, onlyDay);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("The day could not be read again; the change waits until it can be: ") +
                              QString::fromUtf8(e.what());
  }
  const QMap<QString, Attendance> day = co_await attendance::dayRecords(shown.date);
  // With no local record of the day, shown itself is the base, and laying the changes over it
  // gives shown again.
  const Attendance now = day.value(QString::number(shown.staffId), shown);
  QList<Attendance> one{attendance::laidOver(now, opened, shown)};
  QHash<qint64, QStringList> overUnread;
  // Only a day that could not be read needs the names of the changed fields. If just the overtime
  // was edited, the mark carries that one name and the rest of it is not taken as this till's
  // change.
  if (!read) overUnread.insert(shown.staffId, attendance::changedFields(opened, shown));
  co_await saveAndSend(std::move(one), sync, std::move(overUnread));
  co_return read;
}

QCoro::Task<void> markWeekendsAsHoliday(QDate month, SyncService* sync) {
  QList<QDate> weekends;
  for (int d = 1; d <= month.daysInMonth(); ++d) {
    const QDate day(month.year(), month.month(), d);
    // Qt numbers the days from Monday as 1 to Sunday as 7, so this takes Saturday and Sunday.
    if (day.dayOfWeek() >= Qt::Saturday) weekends.append(day);
  }
  co_await markDaysForAll(weekends, Attendance::kHoliday, sync);
}

// Builds one record for each member and day, with zero hours and empty notes, and saves them in a
// single call: 5 members and 8 days make 40 records. An empty list of days makes none.
QCoro::Task<void> markDaysForAll(QList<QDate> days, QString status, SyncService* sync) {
  const QList<QVariantMap> staff = co_await DatabaseHelper::instance().getStaffList();
  QList<Attendance> records;
  for (const QVariantMap& s : staff) {
    const qint64 id = json::readWhole(s.value(QStringLiteral("id"))).value_or(0);
    for (const QDate& day : days) records.append(Attendance::fromMap(dayRow(id, day, status, 0.0, 0.0)));
  }
  co_await saveAndSend(std::move(records), sync);
}

}  // namespace tallimor::payroll
