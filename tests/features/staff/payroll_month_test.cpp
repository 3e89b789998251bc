// A staff member's month from the local tables: attendance counts and money,
// adjustments, the country's rules, slips and the calendar's all-staff tools.
#include "features/staff/providers/payroll_month.h"

#include "core/database/database_helper.h"
#include "core/platform/notification_service.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace tallimor {
namespace {

using test::runTask;

class PayrollMonthTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  }
  DatabaseHelper& db() { return DatabaseHelper::instance(); }
  Staff addStaff(qint64 id, const QString& type, double salary, double shift, const QString& country = "IN") {
    Staff s;
    s.id = QString::number(id);
    s.name = QStringLiteral("Member %1").arg(id);
    s.salaryType = type;
    s.salaryAmount = salary;
    s.shiftHours = shift;
    s.countryCode = country;
    runTask(db().insertStaff(s.toMap()));
    return s;
  }
  void mark(qint64 id, const QDate& day, const QString& status, double under = 0, double over = 0) {
    runTask(payroll::markDay(id, day, status, under, over));
  }
  QString statusOf(qint64 id, const QDate& day) {
    for (const QVariantMap& r : runTask(db().getAttendanceForDate(day.toString("yyyy-MM-dd"))))
      if (r.value("staff_id").toLongLong() == id) return r.value("status").toString();
    return {};
  }
  static double line(const QList<PayslipLine>& lines, const QString& name) {
    for (const PayslipLine& l : lines)
      if (l.name == name) return l.amount;
    return -1;
  }
};

// Month lengths and status counts drive the per-day pay.
TEST_F(PayrollMonthTest, AttendanceMoneyByMonthLengthAndStatus) {
  struct Case {
    QDate month;
    int days;
  };
  const Case cases[] = {{QDate(2023, 2, 10), 28}, {QDate(2024, 2, 1), 29}, {QDate(2100, 2, 1), 28},
                        {QDate(2024, 4, 15), 30}, {QDate(2024, 3, 31), 31}};
  for (const Case& c : cases) {
    const Staff s = addStaff(c.month.year() * 100 + c.month.month(), "Monthly", 15000, 0);
    const QDate first(c.month.year(), c.month.month(), 1);
    mark(s.idNumber(), first, "absent", 0, 1.5);  // overtime on an absent day still pays
    mark(s.idNumber(), first.addDays(1), "ABSENT");
    mark(s.idNumber(), first.addDays(2), "leave", 2);
    mark(s.idNumber(), first.addDays(3), "week_off", 0, 2.5);
    mark(s.idNumber(), first.addDays(4), "holiday");
    mark(s.idNumber(), first.addDays(5), "full_day");
    mark(s.idNumber(), first.addDays(6), "present");
    const PayrollMonth m = runTask(payroll::loadMonth(s, c.month));
    EXPECT_EQ(m.present, 2) << c.days;
    EXPECT_EQ(m.absent, 2);
    EXPECT_EQ(m.leave, 1);
    EXPECT_EQ(m.weekOff, 1);
    EXPECT_EQ(m.holiday, 1);
    const double perDay = 15000.0 / c.days, perHour = perDay / 8;
    EXPECT_DOUBLE_EQ(line(m.payslip.deductions, "Leaves / Absent"), perDay * 3) << c.days;
    EXPECT_DOUBLE_EQ(line(m.payslip.earnings, "Overtime"), perHour * 4) << c.days;
    EXPECT_DOUBLE_EQ(line(m.payslip.deductions, "Undertime"), perHour * 2) << c.days;
    EXPECT_EQ(m.days.size(), 7);
  }
}

TEST_F(PayrollMonthTest, OnlyAMonthlySalaryIsCutAndShiftHoursDefaultToEight) {
  struct Case {
    QString type;
    double salary, shift, leave, overtime;
  };
  // A 30-day month, 2 absent days and 4 overtime hours.
  const Case cases[] = {{"Monthly", 15000, 0, 1000, 250},   {"monthly", 15000, -3, 1000, 250},
                        {"Monthly", 15000, 4, 1000, 500},   {"Hourly", 100, 8, -1, -1},
                        {"Day Wise", 900, 8, -1, -1},       {"Monthly", 0, 8, -1, -1}};
  qint64 id = 1;
  for (const Case& c : cases) {
    const Staff s = addStaff(id, c.type, c.salary, c.shift);
    mark(id, QDate(2024, 6, 3), "absent", 0, 4);
    mark(id, QDate(2024, 6, 4), "absent");
    const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 6, 20)));
    EXPECT_DOUBLE_EQ(line(m.payslip.deductions, "Leaves / Absent"), c.leave) << c.type.toStdString() << c.shift;
    EXPECT_DOUBLE_EQ(line(m.payslip.earnings, "Overtime"), c.overtime) << c.type.toStdString() << c.shift;
    if (c.salary > 0) EXPECT_EQ(line(m.payslip.earnings, "Basic"), c.salary);
    ++id;
  }
}

TEST_F(PayrollMonthTest, AdjustmentsCountryRulesAndTheWorkedMonth) {
  const Staff s = addStaff(3, "Monthly", 15000, 0);
  for (int d : {3, 4}) mark(3, QDate(2024, 9, d), "absent");
  mark(3, QDate(2024, 9, 5), "leave", 2, 4);
  runTask(payroll::addAdjustment(3, QDate(2024, 9, 12), payroll::kAddition, "Bonus", "1000"));
  runTask(payroll::addAdjustment(3, QDate(2024, 9, 12), payroll::kDeduction, "Advance", "-200"));
  runTask(payroll::addAdjustment(3, QDate(2024, 10, 1), payroll::kAddition, "Next month", "999"));
  PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 9, 1)));
  EXPECT_EQ(m.payslip.grossPay, 16250);
  EXPECT_EQ(m.payslip.totalDeductions, 3625);
  EXPECT_EQ(m.payslip.netPay, 12625);
  EXPECT_EQ(m.payslip.employerCost, 16778.125);

  // A country with its own rules and no employer contributions.
  {
    QSqlQuery q(runTask(db().database()));
    ASSERT_TRUE(q.exec("INSERT INTO payroll_country_rules (country_code, currency_code, rules_json) VALUES ('AE', "
                       "'AED', '{\"employee_deductions\":[{\"name\":\"Pension\",\"type\":\"fixed\",\"amount\":50}]}')"));
  }
  const Staff gulf = addStaff(4, "Monthly", 3000, 8, "AE");
  m = runTask(payroll::loadMonth(gulf, QDate(2024, 9, 1)));
  EXPECT_EQ(m.payslip.deductions, (QList<PayslipLine>{{"Pension", 50}}));
  EXPECT_EQ(m.payslip.employerCost, m.payslip.grossPay);

  runTask(payroll::clearAdjustments(3, QDate(2024, 9, 30)));
  m = runTask(payroll::loadMonth(s, QDate(2024, 9, 1)));
  EXPECT_EQ(m.payslip.grossPay, 15250);
  EXPECT_EQ(runTask(db().getPayrollAdjustments(3, "2024-10")).size(), 1);
}

TEST_F(PayrollMonthTest, AdjustmentEntriesAreChecked) {
  EXPECT_EQ(payroll::adjustmentError("", "100"), QStringLiteral("Please enter a title"));
  for (const char* bad : {"", "0", "abc", "0.0"})
    EXPECT_EQ(payroll::adjustmentError("Bonus", bad), QStringLiteral("Please enter a valid amount")) << bad;
  EXPECT_EQ(payroll::adjustmentError(" ", "-5"), std::nullopt);
}

TEST_F(PayrollMonthTest, ASecondSlipOfTheMonthReplacesTheRowAndBothAreQueued) {
  const Staff s = addStaff(9, "Monthly", 15000, 8);
  const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 5, 1)));
  const QDateTime at(QDate(2024, 5, 31), QTime(18, 4, 5, 123));
  runTask(payroll::generateSlip(m.staff, QDate(2024, 5, 1), m.payslip, at));
  runTask(payroll::generateSlip(m.staff, QDate(2024, 5, 1), m.payslip, at.addSecs(60)));
  const QList<QVariantMap> rows = runTask(db().getSalarySlipsByMonth("2024-05"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("net_salary").toDouble(), 13200);
  EXPECT_EQ(rows[0].value("date").toString(), "2024-05-31T18:05:05.123");
  const QJsonArray queued =
      QJsonDocument::fromJson(prefs().getString("pending_salary_slips", "[]").toUtf8()).array();
  ASSERT_EQ(queued.size(), 2);
  EXPECT_EQ(queued[0].toObject().value("staff_id"), QJsonValue("9"));
  EXPECT_EQ(queued[0].toObject().value("base_salary"), QJsonValue(15000));
  EXPECT_EQ(queued[0].toObject().value("additions"), QJsonValue(0));
}

TEST_F(PayrollMonthTest, AllStaffToolsOverwriteEveryMembersDays) {
  addStaff(1, "Monthly", 1000, 8);
  Staff untracked = addStaff(2, "Monthly", 1000, 8);
  mark(1, QDate(2024, 3, 2), "full_day", 1, 2);
  runTask(payroll::markWeekendsAsHoliday(QDate(2024, 3, 14)));
  for (qint64 id : {1, 2}) {
    int holidays = 0;
    for (int d = 1; d <= 31; ++d) holidays += statusOf(id, QDate(2024, 3, d)) == "holiday";
    EXPECT_EQ(holidays, 10) << id;
  }
  const PayrollMonth m = runTask(payroll::loadMonth(untracked, QDate(2024, 3, 1)));
  EXPECT_EQ(m.holiday, 10);
  EXPECT_EQ(runTask(payroll::loadMonth(addStaff(5, "Monthly", 1000, 8), QDate(2024, 3, 1))).holiday, 0);

  runTask(payroll::markDaysForAll({QDate(2024, 3, 5), QDate(2024, 3, 2)}, "leave"));
  for (qint64 id : {1, 2, 5}) {
    EXPECT_EQ(statusOf(id, QDate(2024, 3, 5)), "leave");
    EXPECT_EQ(statusOf(id, QDate(2024, 3, 2)), "leave");
  }
  const QList<QVariantMap> day = runTask(db().getAttendanceForDate("2024-03-02"));
  for (const QVariantMap& r : day) EXPECT_EQ(r.value("overtime_hours").toDouble(), 0.0);
}

}  // namespace
}  // namespace tallimor
