// A member's monthly payroll with its calendar, and the month's slips.
#include "core/providers/settings_fields.h"
#include "core/widgets/app_dialog.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "features/staff/screens/payroll_screen.h"
#include "features/staff/widgets/attendance_calendar.h"
#include "staff_screen_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTableWidget>

namespace tallimor {
namespace {

using test::runTask;

class PayrollScreensTest : public test::StaffScreenTest {
 protected:
  // The dialog of that name now showing (one closed before may linger unseen).
  static AppDialog* shownDialog(QWidget* s, const QString& name) {
    for (auto* d : s->findChildren<AppDialog*>(name))
      if (d->isVisible()) return d;
    return nullptr;
  }
  PayrollDetailsScreen* openPayroll(const Staff& m, const QDate& month) {
    nav->push([this, m, month](Navigator& n) -> QWidget* {
      return new PayrollDetailsScreen(*ref, n, m, QDateTime(month, QTime(9, 0)));
    });
    auto* s = top<PayrollDetailsScreen>();
    waitLoaded(s);
    return s;
  }
  static void waitLoaded(PayrollDetailsScreen* s) {
    QApplication::processEvents();
    test::waitUntil([&] { return !s->isLoading(); });
    QApplication::processEvents();
  }
  static void mark(qint64 id, const char* date, const char* status, double under = 0, double over = 0) {
    runTask(DatabaseHelper::instance().upsertAttendance(
        {{"staff_id", id}, {"date", date}, {"status", status}, {"undertime_hours", under}, {"overtime_hours", over}}));
  }
  static QString count(QWidget* s, const QString& status) {
    auto* card = s->findChild<QWidget*>("count_" + status);
    return card ? labelText(card, "count") : "<none>";
  }
};

TEST_F(PayrollScreensTest, TheWorkedMonthAdjustmentsAndTheSlip) {
  const Staff asha = stored(member(1, "Asha"));
  mark(1, "2024-04-02", "absent");
  mark(1, "2024-04-03", "absent", 0, 4);
  mark(1, "2024-04-04", "leave", 2);
  mark(1, "2024-04-05", "full_day");
  mark(1, "2024-04-06", "holiday");
  PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 4, 20));
  EXPECT_EQ(count(s, "present"), "1");
  EXPECT_EQ(count(s, "absent"), "2");
  EXPECT_EQ(count(s, "holiday"), "1");
  EXPECT_EQ(labelText(s, "netSalary"), QString::fromUtf8("\u20B9") + "11825.00");
  const PayslipResult& p = s->month()->payslip;
  EXPECT_DOUBLE_EQ(p.grossPay, 15250);
  EXPECT_DOUBLE_EQ(p.totalDeductions, 1800 + 1500 + 125);

  // The adjustment dialog refuses an empty title and a zero amount, and stores the absolute value.
  AppDialog* add = s->showAdjustmentDialog("Deduction");
  click(add, "Save");
  EXPECT_EQ(snackText(), "Please enter a title");
  add->findChild<QLineEdit*>("titleField")->setText("Advance");
  add->findChild<QLineEdit*>("amountField")->setText("0");
  click(add, "Save");
  EXPECT_EQ(snackText(), "Please enter a valid amount");
  add->findChild<QLineEdit*>("amountField")->setText("-500");
  test::saveShot(*add, "staff-payroll-adjustment");
  click(add, "Save");
  waitLoaded(s);
  EXPECT_DOUBLE_EQ(s->month()->payslip.netPay, 15250 - 3425 - 500);
  shot("staff-payroll-month");

  AppDialog* slip = runTask(s->generateSlip());
  ASSERT_NE(slip, nullptr);
  EXPECT_EQ(labelText(slip, "slipNet"), QString::fromUtf8("\u20B9") + "11325.00");
  test::saveShot(*slip, "staff-payroll-slip");
  slip->accept();
  EXPECT_EQ(runTask(DatabaseHelper::instance().getSalarySlipsByMonth("2024-04")).size(), 1);

  // Clearing asks first; Cancel keeps the month's adjustments.
  click(s, "Clear Data");
  auto* ask = s->findChild<AppDialog*>("clearDataQuestion");
  ASSERT_NE(ask, nullptr);
  click(ask, "Cancel");
  QApplication::processEvents();
  EXPECT_EQ(runTask(DatabaseHelper::instance().getPayrollAdjustments(1, "2024-04")).size(), 1);
  click(s, "Clear Data");
  AppDialog* again = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (again = shownDialog(s, "clearDataQuestion")) != nullptr; }));
  click(again, "Clear");
  test::waitUntil([&] { return s->month() && s->month()->payslip.netPay == 15250 - 3425; });
  waitLoaded(s);
  EXPECT_DOUBLE_EQ(s->month()->payslip.netPay, 15250 - 3425);
}

TEST_F(PayrollScreensTest, TheDayPopupAndTheAllStaffTools) {
  const Staff asha = stored(member(1, "Asha"));
  stored(member(2, "Ravi"));
  mark(1, "2024-03-05", "full_day", 0, 2.5);
  PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 3, 1));

  // A full_day record opens on "Present"; its overtime shows, the empty permission stays empty.
  AppDialog* day = s->showDayPopup(QDate(2024, 3, 5));
  EXPECT_TRUE(day->findChild<QPushButton*>("chip_present")->isChecked());
  EXPECT_EQ(day->findChild<QLineEdit*>("overtimeField")->text(), "2.5");
  EXPECT_EQ(day->findChild<QLineEdit*>("permissionField")->text(), "");
  test::saveShot(*day, "staff-payroll-day-popup");
  day->findChild<QPushButton*>("chip_week_off")->click();
  day->findChild<QLineEdit*>("permissionField")->setText("x");
  click(day, "Save");
  waitLoaded(s);
  EXPECT_EQ(s->month()->days.value("2024-03-05").status, "week_off");
  EXPECT_EQ(s->month()->days.value("2024-03-05").undertimeHours, 0);

  AppDialog* fresh = s->showDayPopup(QDate(2024, 3, 20));
  EXPECT_TRUE(fresh->findChild<QPushButton*>("chip_present")->isChecked());
  click(fresh, "Save");
  waitLoaded(s);
  EXPECT_EQ(s->month()->days.value("2024-03-20").status, "present");

  AppDialog* settings = s->showGlobalSettings();
  click(settings, "Weekends as Holiday");
  auto* confirm = s->findChild<AppDialog*>("weekendConfirmation");
  ASSERT_NE(confirm, nullptr);
  click(confirm, "Apply");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Weekends marked as holiday for all staff"; }));
  waitLoaded(s);
  EXPECT_EQ(count(s, "holiday"), "10");
  shot("staff-payroll-weekends");

  AppDialog* custom = s->showCustomDates();
  auto* calendar = custom->findChild<QCalendarWidget*>("customCalendar");
  click(custom, "Apply to All Staff");  // nothing chosen: stays open, writes nothing
  EXPECT_TRUE(custom->isVisible());
  for (int d : {6, 7, 6, 8}) emit calendar->clicked(QDate(2024, 3, d));  // the 6th twice: not chosen
  custom->findChild<QPushButton*>("chip_leave")->click();
  test::saveShot(*custom, "staff-payroll-custom-dates");
  click(custom, "Apply to All Staff");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Applied to all staff successfully"; }));
  waitLoaded(s);
  EXPECT_EQ(s->month()->days.value("2024-03-07").status, "leave");
  EXPECT_FALSE(s->month()->days.value("2024-03-06").status == "leave");
}

TEST(AttendanceCalendarColours, TodayIsBlueUnlessItsStatusHasItsOwnColour) {
  const auto colourOf = [](const char* status, bool today) {
    std::optional<Attendance> r;
    if (status) {
      r = Attendance{};
      r->status = status;
    }
    const auto c = AttendanceCalendar::dayColour(r, today);
    return c ? c->name() : QString("none");
  };
  EXPECT_EQ(colourOf(nullptr, false), "none");
  EXPECT_EQ(colourOf(nullptr, true), "#1e88e5");
  EXPECT_EQ(colourOf("holiday", false), "#d81b60");
  EXPECT_EQ(colourOf("holiday", true), "#1e88e5");
  EXPECT_EQ(colourOf("HOLIDAY", false), "#d81b60");
  EXPECT_EQ(colourOf("leave", true), "#ef6c00");
  // The daily sheet's mark of a day worked is as green as the calendar's own.
  EXPECT_EQ(colourOf("full_day", false), "#2e7d32");
  EXPECT_EQ(colourOf("full_day", true), "#2e7d32");
  EXPECT_EQ(colourOf("half_day", false), "#f9a825");
  EXPECT_EQ(colourOf("on_duty", false), "#757575");
  EXPECT_EQ(colourOf("on_duty", true), "#1e88e5");
}

TEST_F(PayrollScreensTest, SlipsOfTheMonthAndTheirDeletion) {
  activeCurrencySymbol = QStringLiteral("$");
  nav->push([](Navigator& n) -> QWidget* { return new PayrollScreen(n); });
  auto* s = top<PayrollScreen>();
  QApplication::processEvents();
  test::waitUntil([&] { return labelText(s, "emptyText").startsWith("No"); });
  EXPECT_TRUE(s->findChild<QLabel*>("emptyText")->isVisible());
  shot("staff-slips-empty");

  runTask(DatabaseHelper::instance().insertSalarySlip({{"staff_id", "4"}, {"staff_name", "Asha"}, {"month", "2024-03"},
                                                       {"date", "2024-03-31T18:04:05.123"}, {"net_salary", 16778.125}}));
  runTask(DatabaseHelper::instance().insertSalarySlip({{"staff_id", "5"}, {"staff_name", "Ravi"}, {"month", "2024-03"},
                                                       {"date", "2024-03-30T10:00:00.000"}, {"net_salary", 12625.0}}));
  runTask(s->fetchSlips());
  auto* table = s->findChild<QTableWidget*>("slipTable");
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "Ravi");
  EXPECT_EQ(table->item(0, 2)->text(), "$12625.0");
  EXPECT_EQ(table->item(1, 1)->text(), "2024-03-31");
  EXPECT_EQ(table->item(1, 2)->text(), "$16778.125");
  shot("staff-slips");
  // Deleting asks first; Cancel keeps the slip and its upload.
  qobject_cast<QToolButton*>(table->cellWidget(0, 3))->click();
  AppDialog* ask = s->findChild<AppDialog*>("deleteSlipQuestion");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text(), "Delete the salary slip of Ravi? It will not be sent.");
  click(ask, "Cancel");
  QApplication::processEvents();
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(QJsonDocument::fromJson(prefs().getString("pending_salary_slips", "[]").toUtf8()).array().size(), 2);
  for (int i = 0; i < 2; ++i) {
    qobject_cast<QToolButton*>(table->cellWidget(0, 3))->click();
    AppDialog* sure = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (sure = shownDialog(s, "deleteSlipQuestion")) != nullptr; }));
    click(sure, "Delete");
    test::waitUntil([&] { return table->rowCount() == 1 - i; });
  }
  // Neither deleted slip is sent afterwards.
  EXPECT_TRUE(QJsonDocument::fromJson(prefs().getString("pending_salary_slips", "[]").toUtf8()).array().isEmpty());
  EXPECT_TRUE(s->findChild<QLabel*>("emptyText")->isVisible());
  activeCurrencySymbol = QString::fromUtf8("\u20B9");
}

}  // namespace
}  // namespace tallimor
