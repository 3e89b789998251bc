// A staff member's month from the local tables: attendance counts and money,
// adjustments, the country's rules, slips and the calendar's all-staff tools.
#include "features/staff/providers/payroll_month.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/notification_service.h"
#include "core/utils/json_read.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <cmath>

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
    // Each figure is whole paise, rounded once from 15000 a month in paise.
    const auto paise = [&](qint64 num, qint64 den) { return (2 * num + den) / (2 * den); };
    EXPECT_EQ(std::llround(line(m.payslip.deductions, "Leaves / Absent") * 100), paise(1500000 * 3, c.days)) << c.days;
    EXPECT_EQ(std::llround(line(m.payslip.earnings, "Overtime") * 100), paise(1500000 * 4, c.days * 8)) << c.days;
    EXPECT_EQ(std::llround(line(m.payslip.deductions, "Undertime") * 100), paise(1500000 * 2, c.days * 8)) << c.days;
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
    // A monthly salary is the month's basic; a day rate pays no absent day, an
    // hour rate pays the 4 overtime hours.
    const double basic = c.type == "Hourly" ? c.salary * 4 : c.type == "Day Wise" ? 0 : c.salary;
    EXPECT_EQ(line(m.payslip.earnings, "Basic"), basic > 0 ? basic : -1) << c.type.toStdString();
    ++id;
  }
}

// A half day is half a day worked in every pay kind: April, 20 full days and
// 10 half days are 25 days worked and 5 not, figures worked out by hand in
// paise (EPF is 12 % of the basic).
TEST_F(PayrollMonthTest, AHalfDayPaysHalfADayInEveryPayKind) {
  struct Case {
    const char* type;
    double rate;
    qint64 basicPaise, leavePaise, netPaise;
  };
  const Case cases[] = {
      {"Monthly", 30000, 3000000, 500000, 3000000 - 360000 - 500000},
      {"Day Wise", 1000, 2500000, -100, 2500000 - 300000},
      // 20 shifts of 8 hours and 10 of 4.
      {"Hourly", 100, 2000000, -100, 2000000 - 240000},
  };
  qint64 id = 40;
  for (const Case& c : cases) {
    const Staff s = addStaff(id, c.type, c.rate, 8);
    for (int d = 1; d <= 30; ++d) mark(id, QDate(2024, 4, d), d <= 10 ? "half_day" : "full_day");
    const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 4, 1)));
    const auto paise = [](double v) { return std::llround(v * 100); };
    EXPECT_DOUBLE_EQ(m.present, 25) << c.type;
    EXPECT_DOUBLE_EQ(m.absent, 5) << c.type;
    EXPECT_EQ(paise(line(m.payslip.earnings, "Basic")), c.basicPaise) << c.type;
    EXPECT_EQ(paise(line(m.payslip.deductions, "Leaves / Absent")), c.leavePaise) << c.type;
    EXPECT_EQ(paise(m.payslip.netPay), c.netPaise) << c.type;
    ++id;
  }
}

// Every status the attendance table knows, on one day of April among 29
// full days, in each pay kind: days, basic, "Leaves / Absent" and net,
// worked out here by hand in paise (EPF 12 % of the basic).
TEST_F(PayrollMonthTest, EachStatusPaysAsWorkedInEveryPayKind) {
  struct Status {
    const char* mark;
    double worked;  // the share of the day worked
    bool paidOff;   // paid without work in the day kinds
    bool leave;
  };
  const Status statuses[] = {
      {"present", 1, false, false}, {"full_day", 1, false, false}, {"half_day", 0.5, false, false},
      {"absent", 0, false, false},  {"leave", 0, false, true},     {"week_off", 0, true, false},
      {"holiday", 0, true, false},  {"on_duty", 1, false, false},  // a mark the table does not know: worked
  };
  const std::pair<const char*, double> kinds[] = {{"Monthly", 30000}, {"Day Wise", 1000}, {"Hourly", 100}};
  qint64 id = 60;
  for (const Status& st : statuses) {
    for (const auto& [kind, rate] : kinds) {
      SCOPED_TRACE(std::string(st.mark) + " / " + kind);
      const Staff s = addStaff(id, kind, rate, 8);
      mark(id, QDate(2024, 4, 1), st.mark);
      for (int d = 2; d <= 30; ++d) mark(id, QDate(2024, 4, d), "full_day");
      const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 4, 1)));
      ++id;
      const auto paise = [](double v) { return std::llround(v * 100); };
      const qint64 notWorkedPaise = st.paidOff ? 0 : std::llround((1 - st.worked) * 100);  // hundredths of a day
      qint64 basic = 0, leave = -100;
      if (std::string(kind) == "Monthly") {
        basic = 3000000;
        if (notWorkedPaise > 0) leave = 100000 * notWorkedPaise / 100;  // 1000 a day
      } else if (std::string(kind) == "Day Wise") {
        basic = 100000 * 29 + 100000 * (st.paidOff ? 100 : std::llround(st.worked * 100)) / 100;
      } else {
        basic = 10000 * 8 * 29 + 10000 * 8 * std::llround(st.worked * 100) / 100;
      }
      const qint64 epf = basic * 12 / 100;
      EXPECT_EQ(paise(line(m.payslip.earnings, "Basic")), basic);
      EXPECT_EQ(paise(line(m.payslip.deductions, "Leaves / Absent")), leave);
      EXPECT_EQ(paise(m.payslip.netPay), basic - epf - std::max<qint64>(leave, 0));
      if (!st.paidOff && !st.leave) {
        EXPECT_DOUBLE_EQ(m.present, 29 + st.worked);
        EXPECT_DOUBLE_EQ(m.absent, 1 - st.worked);
      } else {
        EXPECT_DOUBLE_EQ(m.present, 29);
        EXPECT_DOUBLE_EQ(m.absent, 0);
      }
    }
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
  // The employer's 3.25 % of 16250 is 528.125: kept in whole paise, as the slip shows it.
  EXPECT_EQ(m.payslip.employerCost, 16778.13);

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

// A second Generate replaces both the row and the queued slip: one upload.
TEST_F(PayrollMonthTest, ASecondSlipOfTheMonthReplacesTheRowAndTheQueuedOne) {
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
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].toObject().value("date"), QJsonValue("2024-05-31T18:05:05.123"));
  EXPECT_EQ(queued[0].toObject().value("staff_id"), QJsonValue("9"));
  EXPECT_EQ(queued[0].toObject().value("base_salary"), QJsonValue(15000));
  EXPECT_EQ(queued[0].toObject().value("additions"), QJsonValue(0));
}

// A slip deleted before it was sent is not sent afterwards; the other
// member's slip and the member's other month still are.
TEST_F(PayrollMonthTest, ADeletedSlipLeavesTheUploadQueue) {
  const Staff asha = addStaff(9, "Monthly", 15000, 8), ravi = addStaff(10, "Monthly", 12000, 8);
  const QDateTime at(QDate(2024, 6, 1), QTime(9, 0));
  for (const Staff& s : {asha, ravi}) {
    const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 5, 1)));
    runTask(payroll::generateSlip(m.staff, QDate(2024, 5, 1), m.payslip, at));
  }
  const PayrollMonth april = runTask(payroll::loadMonth(asha, QDate(2024, 4, 1)));
  runTask(payroll::generateSlip(april.staff, QDate(2024, 4, 1), april.payslip, at));
  const auto queued = [this] {
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(prefs().getString("pending_salary_slips", "[]").toUtf8()).array())
      out << v.toObject().value("staff_id").toString() + "/" + v.toObject().value("month").toString();
    return out;
  };
  ASSERT_EQ(queued(), (QStringList{"9/2024-05", "10/2024-05", "9/2024-04"}));

  QVariantMap ashaMay;
  for (const QVariantMap& row : runTask(payroll::slipsOfMonth(QDate(2024, 5, 1))))
    if (json::readWhole(row.value("staff_id")) == 9) ashaMay = row;
  ASSERT_FALSE(ashaMay.isEmpty());
  runTask(payroll::deleteSlip(ashaMay));
  EXPECT_EQ(queued(), (QStringList{"10/2024-05", "9/2024-04"}));
  EXPECT_EQ(runTask(payroll::slipsOfMonth(QDate(2024, 5, 1))).size(), 1);

  // A queue that is no list keeps the slip: nothing is deleted half-way.
  prefs().setString("pending_salary_slips", "{not a list");
  const QVariantMap raviMay = runTask(payroll::slipsOfMonth(QDate(2024, 5, 1))).value(0);
  EXPECT_THROW(runTask(payroll::deleteSlip(raviMay)), std::exception);
  EXPECT_EQ(runTask(payroll::slipsOfMonth(QDate(2024, 5, 1))).size(), 1);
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

class PayrollMonthOnADayTest : public PayrollMonthTest {
 protected:
  void SetUp() override {
    PayrollMonthTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2024, 7, 15), QTime(10, 0))));
  }
  void TearDown() override {
    Clock::setInstance(nullptr);
    PayrollMonthTest::TearDown();
  }
};

// A day nobody marked is not a day worked, nor silently absent: the month says
// how many there are and Generate asks first.
TEST_F(PayrollMonthOnADayTest, UnmarkedPastDaysSinceJoiningAreCountedAndGenerateAsks) {
  Staff ravi = addStaff(1, "Monthly", 26400, 8);
  ravi.joiningDate = "2024-06-10";
  runTask(db().deleteStaff(1));
  runTask(db().insertStaff(ravi.toMap()));
  mark(1, QDate(2024, 6, 11), "full_day");
  mark(1, QDate(2024, 6, 12), "absent");
  struct Case {
    QDate month;
    int notMarked;
  };
  // June: the 10th to the 30th less two marked days; July: the 1st to the 14th
  // (today is no past day); May: before joining; August: not yet.
  for (const Case& c : {Case{QDate(2024, 6, 1), 19}, Case{QDate(2024, 7, 1), 14}, Case{QDate(2024, 5, 1), 0},
                        Case{QDate(2024, 8, 1), 0}}) {
    const PayrollMonth m = runTask(payroll::loadMonth(ravi, c.month));
    EXPECT_EQ(m.notMarked, c.notMarked) << c.month.toString().toStdString();
    EXPECT_EQ(payroll::generateQuestion(m).has_value(), c.notMarked > 0);
  }
  EXPECT_TRUE(payroll::generateQuestion(runTask(payroll::loadMonth(ravi, QDate(2024, 6, 1))))
                  ->startsWith("19 past days not marked."));
}

// A day or hour rate is paid for what was worked, never taken as the month's pay.
TEST_F(PayrollMonthOnADayTest, DayWiseAndHourlyPayTheWorkedDaysAndHours) {
  const Staff daily = addStaff(1, "Day Wise", 500, 8);
  for (int d = 1; d <= 20; ++d) mark(1, QDate(2024, 6, d), "full_day");
  mark(1, QDate(2024, 6, 21), "half_day");
  mark(1, QDate(2024, 6, 22), "holiday");
  mark(1, QDate(2024, 6, 23), "week_off");
  for (int d = 24; d <= 30; ++d) mark(1, QDate(2024, 6, d), d % 2 ? "absent" : "leave");
  PayrollMonth m = runTask(payroll::loadMonth(daily, QDate(2024, 6, 1)));
  EXPECT_DOUBLE_EQ(m.paidDays, 22.5);
  EXPECT_DOUBLE_EQ(line(m.payslip.earnings, "Basic"), 11250);
  EXPECT_DOUBLE_EQ(m.payslip.netPay, 11250 * 0.88);  // the sample rules take 12% of the basic
  EXPECT_EQ(line(m.payslip.deductions, "Leaves / Absent"), -1);

  const Staff hourly = addStaff(2, "Hourly", 100, 8);
  for (int d = 3; d <= 12; ++d) mark(2, QDate(2024, 6, d), "full_day", d == 3 ? 1 : 0, d == 4 ? 2 : 0);
  mark(2, QDate(2024, 6, 13), "half_day");
  mark(2, QDate(2024, 6, 14), "holiday");
  m = runTask(payroll::loadMonth(hourly, QDate(2024, 6, 1)));
  EXPECT_DOUBLE_EQ(m.hoursRecorded, 80 - 1 + 2 + 4);
  EXPECT_DOUBLE_EQ(line(m.payslip.earnings, "Basic"), 8500);
  EXPECT_DOUBLE_EQ(m.payslip.netPay, 8500 * 0.88);

  // No hours at all: nothing is paid and Generate asks.
  const Staff idle = addStaff(3, "Hourly", 100, 8);
  for (int d = 1; d <= 30; ++d) mark(3, QDate(2024, 6, d), "absent");
  m = runTask(payroll::loadMonth(idle, QDate(2024, 6, 1)));
  EXPECT_EQ(m.payslip.grossPay, 0);
  EXPECT_EQ(payroll::generateQuestion(m), QStringLiteral("No hours recorded. Generate the slip anyway?"));
}

TEST_F(PayrollMonthOnADayTest, ANetBelowZeroIsNeitherStoredNorQueued) {
  const Staff s = addStaff(1, "Monthly", 15000, 8);
  for (int d = 1; d <= 30; ++d) mark(1, QDate(2024, 6, d), "absent");
  const PayrollMonth m = runTask(payroll::loadMonth(s, QDate(2024, 6, 1)));
  ASSERT_DOUBLE_EQ(m.payslip.netPay, -1800);
  try {
    runTask(payroll::generateSlip(m.staff, QDate(2024, 6, 1), m.payslip, QDateTime(QDate(2024, 7, 1), QTime(9, 0))));
    ADD_FAILURE() << "a negative slip was accepted";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("below 0")) << e.what();
  }
  EXPECT_TRUE(runTask(db().getSalarySlipsByMonth("2024-06")).isEmpty());
  EXPECT_FALSE(prefs().contains("pending_salary_slips"));
}

}  // namespace
}  // namespace tallimor
