// A member's monthly payroll with its calendar, and the month's slips.
#include "core/network/sync_service.h"
#include "core/providers/settings_fields.h"
#include "core/widgets/app_dialog.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "features/staff/screens/payroll_screen.h"
#include "features/staff/widgets/attendance_calendar.h"
#include "staff_screen_fixture.h"
#include "support/screen_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTableWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

using test::runTask;
using test::ScriptedResponse;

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
  // Save on the day popup; the month shown again once it closed.
  static void saveDay(PayrollDetailsScreen* s, AppDialog* popup) {
    QPointer<AppDialog> open(popup);
    click(popup, "Save");
    ASSERT_TRUE(test::waitUntil([&] { return !open || !open->isVisible(); }));
    waitLoaded(s);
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

// Whole paise, halves away from zero as a till rounds money (amounts here are positive).
qint64 paiseRatio(qint64 num, qint64 den) { return (2 * num + den) / (2 * den); }

QString rupeeText(qint64 paise) {
  return QString::fromUtf8("\u20B9") + QStringLiteral("%1.%2").arg(paise / 100).arg(paise % 100, 2, 10, QLatin1Char('0'));
}

// How a status ought to count, written here apart from the program's table.
struct StatusCount {
  const char* status;
  int halvesWorked;     // of the day: 2 whole, 1 half, 0 none
  const char* offCard;  // the count card the day's rest goes on, or ""
  bool paidOff;         // paid without work in the day kinds
};
const StatusCount kStatusCounts[] = {
    {"present", 2, "", false},        {"full_day", 2, "", false},       {"half_day", 1, "absent", false},
    {"absent", 0, "absent", false},   {"leave", 0, "leave", false},     {"week_off", 0, "week_off", true},
    {"holiday", 0, "holiday", true},
    {"on_duty", 2, "", false},  // a mark this till does not know counts as a day worked
};

// The month's pay worked out by hand in paise: April (30 days), the day under
// test on the 1st, full days after it, a 1 hour permission on the 2nd and
// 1.5 hours overtime on the 3rd, shift 8 hours, EPF 12 % of the basic and
// ESI 3.25 % of the gross. Each part is rounded once; every total is the sum
// of the parts, as a reader adding up the slip gets it.
struct HandPay {
  QList<qint64> earnings, deductions;
  qint64 gross = 0, deducted = 0, net = 0, esi = 0, employerCost = 0;
};
HandPay handPay(const StatusCount& st, const QString& kind, qint64 ratePaise) {
  HandPay h;
  const int halves = st.paidOff ? 0 : st.halvesWorked;
  qint64 basic = 0, overtime = 0, leave = 0, undertime = 0;
  if (kind == "Monthly") {
    basic = ratePaise;
    overtime = paiseRatio(ratePaise * 15, 30 * 8 * 10);
    leave = st.paidOff ? 0 : paiseRatio(ratePaise * (2 - halves), 30 * 2);
    undertime = paiseRatio(ratePaise, 30 * 8);
  } else if (kind == "Day Wise") {
    basic = paiseRatio(ratePaise * (29 * 2 + (st.paidOff ? 2 : halves)), 2);
  } else {  // hours, doubled to stay whole: 29 shifts, the 1st's worked share, -1 + 1.5
    basic = paiseRatio(ratePaise * (29 * 16 + halves * 8 - 2 + 3), 2);
  }
  h.earnings << basic;
  if (overtime > 0) h.earnings << overtime;
  h.deductions << paiseRatio(basic * 12, 100);
  if (leave > 0) h.deductions << leave;
  if (undertime > 0) h.deductions << undertime;
  for (qint64 e : h.earnings) h.gross += e;
  for (qint64 d : h.deductions) h.deducted += d;
  h.net = h.gross - h.deducted;
  h.esi = paiseRatio(h.gross * 325, 10000);
  h.employerCost = h.gross + h.esi;
  return h;
}

// Every status of the attendance table in every pay kind: the month as read,
// the count cards, each line of the salary card, the slip shown and the slip
// stored, against the hand computation. A monthly 31000 is not whole paise a
// day: on the half day its half-day cut (516.67) and hour of permission
// (129.17) each round up, and only parts rounded once add up to the net.
// Stepping from month to month by the calendar's arrow, as a person does,
// leaves every control where it was, the arrow under the pointer first: a
// month of six weeks after one of five, and each month while it loads.
TEST_F(PayrollScreensTest, SteppingFromMonthToMonthLeavesTheControlsInPlace) {
  const Staff asha = stored(member(1, "Asha"));
  mark(1, "2024-05-02", "full_day");
  PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 4, 1));
  auto* next = s->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
  ASSERT_TRUE(next);
  test::KeptPlaces places(s);
  for (const char* month : {"May 2024", "June 2024", "July 2024", "August 2024", "September 2024"}) {
    QTest::mouseClick(next, Qt::LeftButton);
    places.look(QStringLiteral("%1 loading").arg(QString::fromLatin1(month)));
    waitLoaded(s);
    places.look(QString::fromLatin1(month));
  }
  EXPECT_EQ(s->focusedMonth(), QDate(2024, 9, 1));
  shot("staff-payroll-september");
  EXPECT_EQ(places.moved(), QStringList());
}

// Turns the wheel one notch towards the person at `pos` of `window`, as a
// mouse does: the widget under the pointer first, then each one up that left
// it unaccepted. Qt walks a wheel up so only when it came from the system,
// which a test cannot send without Qt's private headers; this is that walk.
void turnWheelDown(QWidget* window, QPoint pos) {
  QWidget* w = window->childAt(pos);
  if (!w) w = window;
  while (w) {
    QWheelEvent wheel(w->mapFrom(window, QPointF(pos)), window->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    if (wheel.isAccepted() || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) break;
    w = w->parentWidget();
  }
  QApplication::processEvents();
}

// On a window short enough for the month's page to scroll, the wheel scrolls
// the page wherever it is turned: over the days and the month's title too,
// where each notch once stepped a month on and loaded that month's pay.
TEST_F(PayrollScreensTest, TheWheelOverTheCalendarScrollsThePageAndLeavesTheMonth) {
  nav->resize(1024, 600);
  const Staff asha = stored(member(1, "Asha"));
  const struct {
    const char* where;
    const char* name;  // of the part of the screen under the pointer
  } cases[] = {
      {"the days", "qt_calendar_calendarview"},
      {"the month's title", "qt_calendar_navigationbar"},
      {"the page above the calendar", "header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 4, 1));
    auto* calendar = s->findChild<AttendanceCalendar*>(QStringLiteral("payrollCalendar"));
    ASSERT_TRUE(calendar);
    QScrollArea* page = nullptr;
    for (QWidget* up = calendar; up && !page; up = up->parentWidget()) page = qobject_cast<QScrollArea*>(up);
    ASSERT_TRUE(page);
    auto* under = page->widget()->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_TRUE(under);
    QScrollBar* bar = page->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page does not scroll at this size";
    // Five notches, as a person scrolls down the page: once five months on.
    for (int notch = 0; notch < 5; ++notch) {
      const QRect seen = QRect(under->mapTo(nav, QPoint(0, 0)), under->size())
                             .intersected(QRect(page->viewport()->mapTo(nav, QPoint(0, 0)), page->viewport()->size()));
      if (seen.isEmpty()) break;  // scrolled out of sight: the page has moved
      turnWheelDown(nav, seen.center());
    }
    EXPECT_GT(bar->value(), 0) << "the page did not scroll";
    EXPECT_EQ(calendar->yearShown() * 100 + calendar->monthShown(), 202404) << "the month shown";
    EXPECT_EQ(s->focusedMonth().toJulianDay(), QDate(2024, 4, 1).toJulianDay()) << "the month whose pay shows";
    EXPECT_FALSE(s->isLoading()) << "another month is loading";
    nav->pop();
  }
}

TEST_F(PayrollScreensTest, EachStatusCountsAsWorkedOnEveryFigureOfEveryPayKind) {
  for (const QString& known : Attendance::knownStatuses()) {
    const bool hasRow = std::any_of(std::begin(kStatusCounts), std::end(kStatusCounts),
                                    [&](const StatusCount& c) { return known == QLatin1String(c.status); });
    EXPECT_TRUE(hasRow) << "the status \"" << known.toStdString() << "\" has no row here";
  }
  const std::pair<QString, qint64> kinds[] = {{"Monthly", 3100000}, {"Day Wise", 100050}, {"Hourly", 12025}};
  qint64 id = 100;
  for (const StatusCount& st : kStatusCounts) {
    for (const auto& [kind, rate] : kinds) {
      SCOPED_TRACE(std::string(st.status) + " / " + kind.toStdString());
      Staff m = member(id, QStringLiteral("Member %1").arg(id), rate / 100.0);
      m.salaryType = kind;
      stored(m);
      mark(id, "2024-04-01", st.status);
      mark(id, "2024-04-02", "full_day", 1);
      mark(id, "2024-04-03", "full_day", 0, 1.5);
      for (int d = 4; d <= 30; ++d) mark(id, QDate(2024, 4, d).toString("yyyy-MM-dd").toUtf8().constData(), "full_day");
      const HandPay h = handPay(st, kind, rate);

      PayrollDetailsScreen* s = openPayroll(m, QDate(2024, 4, 1));
      ASSERT_TRUE(s->month().has_value());
      const double present = 29 + st.halvesWorked / 2.0 * !st.paidOff;
      const auto off = [&](const char* card) {
        if (QLatin1String(st.offCard) != QLatin1String(card)) return 0.0;
        return st.paidOff ? 1.0 : (2 - st.halvesWorked) / 2.0;
      };
      const PayrollMonth& month = *s->month();
      EXPECT_DOUBLE_EQ(month.present, present);
      EXPECT_DOUBLE_EQ(month.absent, off("absent"));
      EXPECT_EQ(count(s, "present"), QString::number(present));
      for (const char* card : {"absent", "leave", "week_off", "holiday"})
        EXPECT_EQ(count(s, card), QString::number(off(card))) << card;
      EXPECT_TRUE(labelText(s, "header").contains(QStringLiteral(">%1 Days<").arg(present))) << labelText(s, "header").toStdString();

      const auto shown = [&](const char* name) {
        QStringList out;
        for (QLabel* l : s->findChildren<QLabel*>(name))
          if (!l->isHidden()) out << l->text();
        return out;
      };
      const auto texts = [](const QList<qint64>& paise, const char* sign) {
        QStringList out;
        for (qint64 p : paise) out << QString::fromUtf8(sign) + rupeeText(p);
        return out;
      };
      EXPECT_EQ(shown("earning"), texts(h.earnings, "+ "));
      EXPECT_EQ(shown("deduction"), texts(h.deductions, "- "));
      EXPECT_EQ(labelText(s, "grossPay"), rupeeText(h.gross));
      EXPECT_EQ(labelText(s, "netSalary"), rupeeText(h.net));
      QStringList employer;
      if (auto* box = s->findChild<QWidget*>("employerCosts"))
        for (QLabel* l : box->findChildren<QLabel*>()) employer << l->text();
      EXPECT_EQ(employer, QStringList({"EMPLOYER COSTS", "ESI", rupeeText(h.esi), "Total Employer Cost",
                                       rupeeText(h.employerCost)}));

      AppDialog* slip = runTask(s->generateSlip());
      ASSERT_NE(slip, nullptr);
      EXPECT_EQ(labelText(slip, "slipGross"), rupeeText(h.gross));
      EXPECT_EQ(labelText(slip, "slipNet"), rupeeText(h.net));
      slip->accept();
      QVariantMap row;
      for (const QVariantMap& r : runTask(DatabaseHelper::instance().getSalarySlipsByMonth("2024-04")))
        if (r.value("staff_id").toLongLong() == id) row = r;
      EXPECT_EQ(std::llround(row.value("base_salary").toDouble() * 100), h.gross);
      EXPECT_EQ(std::llround(row.value("deductions").toDouble() * 100), h.deducted);
      EXPECT_EQ(std::llround(row.value("net_salary").toDouble() * 100), h.net);
      nav->pop();
      QApplication::processEvents();
      ++id;
    }
  }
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
  saveDay(s, day);
  EXPECT_EQ(s->month()->days.value("2024-03-05").status, "week_off");
  EXPECT_EQ(s->month()->days.value("2024-03-05").undertimeHours, 0);

  AppDialog* fresh = s->showDayPopup(QDate(2024, 3, 20));
  EXPECT_TRUE(fresh->findChild<QPushButton*>("chip_present")->isChecked());
  saveDay(s, fresh);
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

// The day popup shows a status among five and the two hours; the day's notes
// it does not show. Saved untouched it changes nothing (a half day stays half,
// paid as such); one field changed goes alone over the day as the shop holds
// it at the press: the status, the notes and another till's hours stand.
TEST_F(PayrollScreensTest, TheDayPopupSendsOnlyWhatItChangedAndKeepsWhatItDoesNotShow) {
  const Staff asha = stored(member(1, "Asha"));
  const auto day = [](const char* date, const char* status, double under, double over, const char* notes) {
    return QJsonObject{{"staff_id", 1},          {"date", date},           {"status", status},
                       {"undertime_hours", under}, {"overtime_hours", over}, {"notes", notes}};
  };
  for (const QJsonObject& d : {day("2024-03-05", "half_day", 0, 0, "Doctor at noon"), day("2024-03-06", "full_day", 0, 2, "Stock count")})
    runTask(DatabaseHelper::instance().upsertAttendance(d.toVariantMap()));
  // Another till has since given Asha an hour's permission on the 6th.
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{day("2024-03-05", "half_day", 0, 0, "Doctor at noon"),
                                                                          day("2024-03-06", "full_day", 1, 2, "Stock count")}));
  backend.on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 3, 1));

  saveDay(s, s->showDayPopup(QDate(2024, 3, 5)));
  const Attendance fifth = s->month()->days.value("2024-03-05");
  EXPECT_EQ(fifth.status, "half_day") << "an untouched save changed the day";
  EXPECT_EQ(fifth.notes, "Doctor at noon");

  AppDialog* full = s->showDayPopup(QDate(2024, 3, 6));
  full->findChild<QLineEdit*>("overtimeField")->setText("3");
  saveDay(s, full);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/attendance").isEmpty(); }));
  QApplication::processEvents();
  const QList<test::RecordedRequest> posts = backend.requestsTo("POST", "/api/attendance");
  EXPECT_EQ(posts.size(), 1) << "the untouched day was sent";
  QJsonObject sent = posts.last().json().toObject();
  sent.remove("idempotency_key");
  EXPECT_EQ(QJsonDocument(sent).toJson(QJsonDocument::Compact),
            QJsonDocument(day("2024-03-06", "full_day", 1, 3, "Stock count")).toJson(QJsonDocument::Compact));
}

// The day cannot be read at the press: the popup says so and its change waits
// on this till naming the one field changed, so it can go over the shop's day
// (where another till's hour of permission stands) once that can be read.
TEST_F(PayrollScreensTest, ADayChangedWhileItCannotBeReadWaitsAndGoesOnlyWithWhatItChanged) {
  const Staff asha = stored(member(1, "Asha"));
  const auto day = [](double under, double over) {
    return QJsonObject{{"staff_id", 1},           {"date", "2024-03-06"},  {"status", "full_day"},
                       {"undertime_hours", under}, {"overtime_hours", over}, {"notes", "Stock count"}};
  };
  runTask(DatabaseHelper::instance().upsertAttendance(day(0, 2).toVariantMap()));
  QJsonObject shop = day(1, 2);  // another till has since given an hour's permission
  bool readable = false;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.path != "/api/attendance") return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    if (r.method == "POST") {
      shop = r.json().toObject();
      shop.remove("idempotency_key");
      return ScriptedResponse::json(201, shop);
    }
    if (!readable) return ScriptedResponse::json(500, QJsonObject{{"error", "Database busy"}});
    return ScriptedResponse::json(QJsonArray{shop});
  });
  PayrollDetailsScreen* s = openPayroll(asha, QDate(2024, 3, 1));

  AppDialog* popup = s->showDayPopup(QDate(2024, 3, 6));
  popup->findChild<QLineEdit*>("overtimeField")->setText("3");
  saveDay(s, popup);
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Saved on this device. The day could not be read: your change goes once it can be.");
  SyncService& sync = ref->read(syncServiceProvider);
  runTask(sync.runStep(QStringLiteral("pending_attendance")));
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 0) << "sent over a day it could not read";
  EXPECT_EQ(queue("pending_attendance").size(), 1);

  // It waits as the one field changed over this till's copy; the delivery step
  // lays it over the back end's day (DeliveryPeopleTest).
  const QJsonObject queued = queue("pending_attendance").at(0).toObject();
  EXPECT_EQ(queued.value("changed_fields"), QJsonArray{"overtime_hours"});
  EXPECT_EQ(queued.value("overtime_hours").toDouble(), 3);
  waitLoaded(s);
  backend.setFallback({});  // a late request must not reach this test's day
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
