// The daily attendance sheet, a member's history and the store sheet, driven
// as the owner would.
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/staff/screens/add_staff_screen.h"
#include "features/staff/screens/attendance_details_screen.h"
#include "features/staff/screens/attendance_management_screen.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "features/staff/screens/store_attendance_screen.h"
#include "staff_screen_fixture.h"
#include "support/screen_rules.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

namespace tallimor {
namespace {

using test::runTask;
using test::ScriptedResponse;

class AttendanceScreensTest : public test::StaffScreenTest {
 protected:
  AttendanceManagementScreen* openDaily() {
    nav->push([this](Navigator& n) -> QWidget* { return new AttendanceManagementScreen(*ref, n); });
    auto* s = top<AttendanceManagementScreen>();
    test::waitUntil([&] { return !s->isLoading(); });
    QApplication::processEvents();
    return s;
  }
  // A back end holding one day, by staff id: a post replaces the member's mark;
  // a read answers 500 while `*readable` is false.
  void serveDay(QMap<qint64, QJsonObject>& shop, const bool* readable = nullptr) {
    backend.setFallback([&shop, readable](const test::RecordedRequest& r) {
      if (r.path != "/api/attendance") return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      if (r.method == "POST") {
        QJsonObject o = r.json().toObject();
        o.remove("idempotency_key");
        shop[o.value("staff_id").toInteger()] = o;
        return ScriptedResponse::json(201, o);
      }
      if (readable && !*readable) return ScriptedResponse::json(500, QJsonObject{{"error", "Database busy"}});
      QJsonArray all;
      for (const QJsonObject& o : std::as_const(shop)) all.append(o);
      return ScriptedResponse::json(all);
    });
  }
  static QWidget* cardOf(QWidget* s, const QString& name) {
    for (QWidget* c : s->findChildren<QWidget*>("attendanceCard"))
      if (c->property("staffName").toString() == name && !c->isHidden()) return c;
    return nullptr;
  }
};

TEST_F(AttendanceScreensTest, MarkingADayAndSavingItQueuesAndSends) {
  const Staff asha = stored(member(1, "Asha")), ravi = stored(member(2, "Ravi", 0, 0));
  Staff off = member(3, "Untracked");
  off.hasAttendance = false;
  stored(off);
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  AttendanceManagementScreen* s = openDaily();
  EXPECT_EQ(labelText(s, "dayLabel"), QString::fromUtf8("\U0001F4C5 Today, 14 Mar 2024"));
  EXPECT_EQ(s->findChildren<QWidget*>("attendanceCard").size(), 2);
  // Both cards read "Not marked": the tally says so, not "Absent 2".
  EXPECT_EQ(labelText(s, "absentCount"), "0");
  EXPECT_EQ(labelText(s, "notMarkedCount"), "2");

  s->findChild<QWidget*>()->setFocus();
  cardOf(s, "Asha")->findChild<QPushButton*>("markBox")->click();
  QApplication::processEvents();
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
  EXPECT_EQ(labelText(s, "notMarkedCount"), "1");

  // Ravi has no salary: the hours dialogs ask for it first.
  cardOf(s, "Ravi")->findChild<QToolButton*>("expandButton")->click();
  QApplication::processEvents();
  click(cardOf(s, "Ravi"), "Overtime");
  auto* missing = s->findChild<AppDialog*>("missingDetailsDialog");
  ASSERT_NE(missing, nullptr);
  test::saveShot(*missing, "staff-attendance-missing-salary");
  missing->reject();

  cardOf(s, "Asha")->findChild<QToolButton*>("expandButton")->click();
  QApplication::processEvents();
  AppDialog* hours = s->showHoursDialog(asha, DailyAttendance::HoursKind::Overtime);
  // Hours that are no number above 0 keep the dialog open and say why.
  auto* hoursField = hours->findChild<QLineEdit*>("hoursField");
  auto* hoursError = hours->findChild<QLabel*>("FormFieldError");
  for (const char* typed : {"", "two", "0"}) {
    hoursField->setText(typed);
    click(hours, "Save");
    EXPECT_TRUE(hours->isVisible()) << typed;
    EXPECT_TRUE(hoursError->isVisible()) << typed;
  }
  EXPECT_EQ(hoursError->text(), "Enter the hours above 0");
  hoursField->setText("2.5");
  EXPECT_FALSE(hoursError->isVisible()) << "the mark goes once the hours are valid";
  QPointer<AppDialog> hoursAlive(hours);
  click(hours, "Save");
  EXPECT_FALSE(hoursAlive && hoursAlive->isVisible());
  EXPECT_EQ(labelText(s, "overtimeTotal"), "2.5");
  AppDialog* notes = s->showNotesDialog(ravi);
  notes->findChild<QLineEdit*>("notesField")->setText("Wedding");
  notes->findChild<QCheckBox*>("holidayBox")->setChecked(true);
  notes->findChild<QCheckBox*>("leaveBox")->setChecked(true);
  EXPECT_FALSE(notes->findChild<QCheckBox*>("holidayBox")->isChecked());
  test::saveShot(*notes, "staff-attendance-notes");
  click(notes, "Save");
  EXPECT_EQ(labelText(cardOf(s, "Ravi"), "adminMark"), "marked by admin (Leave)");
  shot("staff-attendance-day");

  click(s, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading() && !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Attendance saved and synced successfully!");
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 2);
  EXPECT_FALSE(prefs().contains("pending_attendance"));
  // The reload shows the stored day.
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
  EXPECT_EQ(labelText(cardOf(s, "Ravi"), "adminMark"), "marked by admin (Leave)");

  click(s, QString::fromUtf8("\u25C0"));
  test::waitUntil([&] { return !s->isLoading(); });
  EXPECT_EQ(labelText(s, "dayLabel"), "13 Mar 2024");
  EXPECT_EQ(labelText(s, "fullDayCount"), "0");

  // A save the back end does not take is no "synced".
  backend.on("POST", "/api/attendance", ScriptedResponse::json(503, QJsonObject{}));
  cardOf(s, "Asha")->findChild<QPushButton*>("markBox")->click();
  QApplication::processEvents();
  click(s, "Save");
  EXPECT_TRUE(test::waitUntil([&] { return snackText() == "Saved on this device; will sync when online."; }));
  EXPECT_EQ(queue("pending_attendance").size(), 1);

  // Refused for good: said with the back end's words, listed on the sheet,
  // and sent again from there.
  backend.on("POST", "/api/attendance", ScriptedResponse::json(400, QJsonObject{{"error", "Date is locked"}}));
  test::waitUntil([&] { return !s->isLoading(); });
  click(s, "Save");
  EXPECT_TRUE(test::waitUntil([&] { return snackText() == "Not saved by the server: Date is locked"; }));
  EXPECT_TRUE(queue("pending_attendance").isEmpty());
  auto* panel = s->findChild<NotDeliveredPanel*>("NotDeliveredPanel");
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->list()->model()->rowCount(), 1);
  EXPECT_TRUE(panel->list()->model()->index(0, 0).data().toString().endsWith(QString::fromUtf8("— Date is locked")));
  backend.on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  panel->sendAgainButton()->click();
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/attendance").size() == 5; }));
  EXPECT_TRUE(test::waitUntil([&] { return queue("pending_attendance").isEmpty(); }));
  EXPECT_EQ(panel->list()->model()->rowCount(), 0);
}

// A member without salary: "Enter Details" opens the form filled from them and
// the day is read again when it closes, dropping unsaved marks.
TEST_F(AttendanceScreensTest, EnterDetailsOpensTheFilledFormAndReloadsAfterIt) {
  const Staff asha = stored(member(1, "Asha")), ravi = stored(member(2, "Ravi", 0, 8));
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  AttendanceManagementScreen* s = openDaily();
  s->toggle(asha);
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
  AppDialog* missing = s->showHoursDialog(ravi, DailyAttendance::HoursKind::Undertime);
  ASSERT_EQ(missing->objectName(), "missingDetailsDialog");
  click(missing, "Enter Details");
  auto* form = waitForTop<AddStaffScreen>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->findChild<QLineEdit*>("nameField")->text(), "Ravi");
  EXPECT_EQ(form->findChild<QLineEdit*>("salaryField")->text(), "0.0");
  nav->pop();
  ASSERT_EQ(top<AttendanceManagementScreen>(), s);
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading() && labelText(s, "fullDayCount") == "0"; }));
}

TEST_F(AttendanceScreensTest, AnUnreachableBackEndSaysSoAndShowsTheLocalDay) {
  stored(member(1, "Asha"));
  runTask(DatabaseHelper::instance().upsertAttendance(
      {{"staff_id", 1}, {"date", "2024-03-14"}, {"status", "full_day"}, {"overtime_hours", 1.0}}));
  backend.on("GET", "/api/attendance", ScriptedResponse::dropped());
  AttendanceManagementScreen* s = openDaily();
  EXPECT_NE(s->findChild<AppDialog*>("syncErrorDialog"), nullptr);
  shot("staff-attendance-sync-error-screen");
  test::saveShot(*s->findChild<AppDialog*>("syncErrorDialog"), "staff-attendance-sync-error");
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
}

TEST_F(AttendanceScreensTest, HistoryListsTheDaysSinceJoiningOrTheLastThirty) {
  struct Case {
    QString joined;
    int days;
    QString period;
  };
  const Case cases[] = {{"", 31, "13 Feb 2024 to 14 Mar 2024"},
                        {"not a date", 31, "13 Feb 2024 to 14 Mar 2024"},
                        {"2024-03-14", 1, "14 Mar 2024 to 14 Mar 2024"},
                        {"2024-03-01", 14, "01 Mar 2024 to 14 Mar 2024"}};
  runTask(DatabaseHelper::instance().upsertAttendance({{"staff_id", 4}, {"date", "2024-03-13"}, {"status", "full_day"}}));
  runTask(DatabaseHelper::instance().upsertAttendance({{"staff_id", 4}, {"date", "2024-03-12"}, {"status", "leave"}}));
  for (const Case& c : cases) {
    Staff m = member(4, "Meena");
    m.joiningDate = c.joined;
    nav->push([this, m](Navigator& n) -> QWidget* { return new AttendanceDetailsScreen(*ref, n, m); });
    auto* s = top<AttendanceDetailsScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
    EXPECT_EQ(s->listedDays().size(), c.days) << c.joined.toStdString();
    EXPECT_EQ(labelText(s, "periodLabel"), QString::fromUtf8("\U0001F4C5 ") + c.period);
    if (c.days == 1) EXPECT_EQ(labelText(s, "absentCount"), "1");
    if (c.days == 31) {
      EXPECT_EQ(labelText(s, "fullDayCount"), "1");
      EXPECT_EQ(labelText(s, "absentCount"), "29");  // the leave day is neither
      shot("staff-attendance-history");
    }
    // Another period listed moves nothing a pointer may be on its way to.
    test::KeptPlaces places(s);
    s->setPeriod(QDate(2024, 3, 1), QDate(2024, 3, 10));
    places.look(QStringLiteral("ten days of March"));
    EXPECT_EQ(places.moved(), QStringList()) << c.joined.toStdString();
    EXPECT_EQ(s->listedDays().size(), 10);
    EXPECT_EQ(s->listedDays().first(), QDate(2024, 3, 10));
    nav->pop();
  }
}

// "GENERATE SETTLEMENT" opens the member's payroll on the newest month of
// the period shown.
TEST_F(AttendanceScreensTest, TheSettlementOpensThePayrollOfThePeriodsNewestMonth) {
  const Staff meena = stored(member(4, "Meena"));
  nav->push([this, meena](Navigator& n) -> QWidget* { return new AttendanceDetailsScreen(*ref, n, meena); });
  auto* s = top<AttendanceDetailsScreen>();
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  s->setPeriod(QDate(2024, 1, 20), QDate(2024, 2, 10));
  s->findChild<QPushButton*>("settlementButton")->click();
  QApplication::processEvents();
  auto* payroll = qobject_cast<PayrollDetailsScreen*>(nav->top());
  ASSERT_NE(payroll, nullptr);
  EXPECT_EQ(payroll->focusedMonth(), QDate(2024, 2, 10));
  ASSERT_TRUE(test::waitUntil([&] { return !payroll->isLoading(); }));
  ASSERT_TRUE(payroll->month().has_value());
  EXPECT_EQ(payroll->month()->staff.name, "Meena");
}

// Till B changes the day while till A's sheet is open: Ravi sent home, Asha's
// overtime written. A marks Asha absent and saves: only Asha's mark goes, with
// B's overtime kept; Ravi's day stays as B left it. Saved again untouched, the
// sheet sends nothing, whatever the shop holds by then.
TEST_F(AttendanceScreensTest, ASaveSendsOnlyTheMarksChangedHereOverWhatAnotherTillSavedMeanwhile) {
  const Staff asha = stored(member(1, "Asha"));
  stored(member(2, "Ravi"));
  QMap<qint64, QJsonObject> shop;  // the back end's day, by staff id
  const auto mark = [](qint64 id, const char* status, double overtime = 0, const char* notes = "") {
    return QJsonObject{{"staff_id", id},          {"date", "2024-03-14"},       {"status", status},
                       {"undertime_hours", 0.0}, {"overtime_hours", overtime}, {"notes", notes}};
  };
  shop[1] = mark(1, "full_day");
  shop[2] = mark(2, "full_day");
  serveDay(shop);
  AttendanceManagementScreen* s = openDaily();
  ASSERT_EQ(labelText(s, "fullDayCount"), "2");

  shop[2] = mark(2, "absent", 0, "Sent home sick");
  shop[1] = mark(1, "full_day", 1.5);
  s->toggle(asha);
  click(s, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading() && !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Attendance saved and synced successfully!");
  const QList<test::RecordedRequest> posts = backend.requestsTo("POST", "/api/attendance");
  EXPECT_EQ(posts.size(), 1);
  ASSERT_FALSE(posts.isEmpty());
  EXPECT_EQ(posts[0].json()["staff_id"].toInteger(), 1);
  EXPECT_EQ(shop[1].value("status"), "absent");
  EXPECT_EQ(shop[1].value("overtime_hours").toDouble(), 1.5) << "B's overtime was written over";
  const auto text = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); };
  EXPECT_EQ(text(shop[2]), text(mark(2, "absent", 0, "Sent home sick"))) << "B's mark of Ravi was written over";
  // The reload shows the day as the shop holds it.
  EXPECT_EQ(labelText(s, "absentCount"), "2");

  // Saved again untouched after B changed Ravi once more: nothing goes.
  shop[2] = mark(2, "leave", 0, "Wedding");
  click(s, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 1) << "an untouched save sent marks again";
  EXPECT_EQ(text(shop[2]), text(mark(2, "leave", 0, "Wedding")));
}

// The day cannot be read at the press: the sheet says so and the change waits
// (offline marking stays); no pass sends it while the day is unread, and once
// it can be read it goes as the changed field over the shop's day, so another
// till's overtime given meanwhile stands.
TEST_F(AttendanceScreensTest, AChangeSavedWhileTheDayCannotBeReadWaitsAndGoesOnlyWithWhatItChanged) {
  const Staff asha = stored(member(1, "Asha"));
  stored(member(2, "Ravi"));
  QMap<qint64, QJsonObject> shop;
  const auto mark = [](qint64 id, const char* status, double overtime = 0) {
    return QJsonObject{{"staff_id", id},          {"date", "2024-03-14"},       {"status", status},
                       {"undertime_hours", 0.0}, {"overtime_hours", overtime}, {"notes", ""}};
  };
  shop[1] = mark(1, "full_day");
  shop[2] = mark(2, "full_day");
  bool readable = true;
  serveDay(shop, &readable);
  AttendanceManagementScreen* s = openDaily();
  ASSERT_EQ(labelText(s, "fullDayCount"), "2");

  shop[1] = mark(1, "full_day", 1.5);  // another till's overtime
  readable = false;
  s->toggle(asha);
  click(s, "Save");
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading() && !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Saved on this device. The day could not be read: your changes go once it can be.");
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 0) << "sent over a day it could not read";
  EXPECT_EQ(queue("pending_attendance").size(), 1);

  SyncService& sync = ref->read(syncServiceProvider);
  runTask(sync.runStep(QStringLiteral("pending_attendance")));
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 0);
  EXPECT_EQ(queue("pending_attendance").size(), 1);

  readable = true;
  runTask(sync.runStep(QStringLiteral("pending_attendance")));
  EXPECT_EQ(backend.requestsTo("POST", "/api/attendance").size(), 1);
  EXPECT_EQ(shop[1].value("status"), "absent");
  EXPECT_EQ(shop[1].value("overtime_hours").toDouble(), 1.5) << "another till's overtime was written over";
  EXPECT_EQ(shop[2], mark(2, "full_day"));
  EXPECT_TRUE(queue("pending_attendance").isEmpty());
  // The reload after the Save and the pass it started end before the day goes.
  test::waitUntil([&] { return false; }, 500);
  backend.setFallback({});
}

// Two steps while the first step's answer is slow: the sheet shows the day
// chosen last; the older answer arriving after it changes nothing.
TEST_F(AttendanceScreensTest, AnOlderDaysLateAnswerDoesNotReplaceTheDayChosenSince) {
  stored(member(1, "Asha"));
  runTask(DatabaseHelper::instance().upsertAttendance({{"staff_id", 1}, {"date", "2024-03-15"}, {"status", "leave"}}));
  runTask(DatabaseHelper::instance().upsertAttendance({{"staff_id", 1}, {"date", "2024-03-16"}, {"status", "full_day"}}));
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  AttendanceManagementScreen* s = openDaily();
  // The slow answer carries a mark of its day, so the test sees when it was pulled.
  ScriptedResponse slow = ScriptedResponse::json(
      QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-03-15"}, {"status", "absent"}}});
  slow.delayMs = 600;
  backend.once("GET", "/api/attendance", slow);
  const qsizetype before = backend.requestsTo("GET", "/api/attendance").size();
  s->moveDay(1);
  // The 15th's read has its slow answer before the 16th's read is sent.
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/attendance").size() == before + 1; }));
  s->moveDay(1);
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  ASSERT_TRUE(test::waitUntil(
      [&] {
        return runTask(DatabaseHelper::instance().getAttendanceForDate("2024-03-15")).value(0).value("status") ==
               "absent";
      },
      10000));
  QApplication::processEvents();
  EXPECT_EQ(labelText(s, "dayLabel"), QStringLiteral("16 Mar 2024"));
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
  EXPECT_EQ(cardOf(s, "Asha")->findChild<QLabel*>("adminMark"), nullptr);  // the 15th's leave is not shown
}

// Opening the sheet brings other days' marks (the calendar and payroll read
// them from here); a step to another day writes that day only.
TEST_F(AttendanceScreensTest, OpeningBringsTheHistoryAndAStepWritesItsDayOnly) {
  stored(member(1, "Asha"));
  backend.on("GET", "/api/attendance",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-02-01"}, {"status", "leave"}}}));
  AttendanceManagementScreen* s = openDaily();
  EXPECT_EQ(runTask(DatabaseHelper::instance().getAttendanceForDate("2024-02-01")).value(0).value("status"), "leave");

  backend.on("GET", "/api/attendance",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-02-02"}, {"status", "leave"}},
                                               QJsonObject{{"staff_id", 1}, {"date", "2024-03-15"}, {"status", "full_day"}}}));
  s->moveDay(1);
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  QApplication::processEvents();
  EXPECT_EQ(labelText(s, "fullDayCount"), "1");
  EXPECT_TRUE(runTask(DatabaseHelper::instance().getAttendanceForDate("2024-02-02")).isEmpty());
}

// Across the spring clock change a period still lists every calendar day once.
TEST(AttendanceHistoryDaysTest, DaysAreCalendarDaysAcrossAClockChange) {
  const QTimeZone london("Europe/London");
  struct Case {
    QDateTime start, end;
    int days;
  };
  const Case cases[] = {
      {QDateTime(QDate(2026, 3, 25), QTime(0, 0), london), QDateTime(QDate(2026, 4, 2), QTime(0, 0), london), 9},
      {QDateTime(QDate(2026, 10, 20), QTime(0, 0), london), QDateTime(QDate(2026, 10, 28), QTime(0, 0), london), 9},
      {QDateTime(QDate(2026, 3, 29), QTime(23, 0), london), QDateTime(QDate(2026, 3, 30), QTime(0, 30), london), 2},
      {QDateTime(QDate(2026, 3, 30), QTime(0, 0), london), QDateTime(QDate(2026, 3, 29), QTime(0, 0), london), 0},
  };
  for (const Case& c : cases) {
    const QList<QDate> days = AttendanceDetailsScreen::daysBetween(c.start, c.end);
    ASSERT_EQ(days.size(), c.days) << c.start.toString().toStdString();
    if (c.days) {
      EXPECT_EQ(days.first(), c.end.date());
      EXPECT_EQ(days.last(), c.start.date());
    }
  }
}

TEST_F(AttendanceScreensTest, StoreSheetShowsTheDayAndExportsIt) {
  stored(member(1, "Asha"));
  Staff zed = member(2, "Zed");
  zed.phone.clear();
  stored(zed);
  backend.on("GET", "/api/attendance",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-03-14"}, {"status", "full_day"},
                                                           {"overtime_hours", 2.5}},
                                               QJsonObject{{"staff_id", 2}, {"date", "2024-03-14"}, {"status", "present"}}}));
  nav->push([this](Navigator& n) -> QWidget* { return new StoreAttendanceScreen(*ref, n); });
  auto* s = top<StoreAttendanceScreen>();
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  QApplication::processEvents();
  const auto lines = s->findChildren<QWidget*>("sheetLine");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(labelText(lines[0], "cell2"), "Present");
  EXPECT_EQ(labelText(lines[0], "cell3"), "2.5");
  EXPECT_EQ(labelText(lines[0], "cell4"), "-");
  EXPECT_EQ(labelText(lines[1], "cell1"), "-");
  EXPECT_EQ(labelText(lines[1], "cell2"), "Present");  // the calendar's mark of a day worked, as payroll counts it
  shot("staff-store-attendance");

  for (int i = 0; i < 2; ++i) {  // the second export replaces the first
    click(s, QString::fromUtf8("\u2B07"));
    EXPECT_EQ(snackText(), "Exported Attendance_2024_03_14.xlsx successfully");
  }
  EXPECT_TRUE(QFile::exists(QDir(docsDir()).filePath("Attendance_2024_03_14.xlsx")));
  EXPECT_EQ(QDir(docsDir()).entryList(QDir::Files).size(), 1);
}

// Pressed while the day is still loading: the wait is shown, the button takes
// no second press, and the file comes once the day is in.
TEST_F(AttendanceScreensTest, AnExportPressedWhileTheDayLoadsShowsTheWaitAndTakesOnePress) {
  stored(member(1, "Asha"));
  backend.on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  backend.hold();
  nav->push([this](Navigator& n) -> QWidget* { return new StoreAttendanceScreen(*ref, n); });
  auto* s = top<StoreAttendanceScreen>();
  ASSERT_TRUE(backend.waitForRequests(1));
  ASSERT_TRUE(s->isLoading());
  auto* press = s->findChild<QToolButton*>("exportButton");
  press->click();
  QApplication::processEvents();
  EXPECT_EQ(snackText(), "Waiting for the day to load before exporting...");
  EXPECT_TRUE(s->isExporting());
  EXPECT_FALSE(press->isEnabled());
  EXPECT_FALSE(QFile::exists(QDir(docsDir()).filePath("Attendance_2024_03_14.xlsx")));

  backend.release();
  ASSERT_TRUE(test::waitUntil([&] { return !s->isExporting(); }));
  EXPECT_EQ(snackText(), "Exported Attendance_2024_03_14.xlsx successfully");
  EXPECT_TRUE(press->isEnabled());
  EXPECT_EQ(QDir(docsDir()).entryList(QDir::Files).size(), 1);
}

// Every press waits for the day and ends in words: a read the back end refuses
// or never answers (past the client's own time-out) gives the file of the
// day as this till holds it; a file that cannot be written is said, and none
// is left behind.
TEST_F(AttendanceScreensTest, AnExportWhoseDayOrFileFailsEndsInWordsNeverAWaitForEver) {
  stored(member(1, "Asha"));
  runTask(DatabaseHelper::instance().upsertAttendance(
      {{"staff_id", 1}, {"date", "2024-03-14"}, {"status", "full_day"}, {"overtime_hours", 0}, {"undertime_hours", 0}}));
  ref->read(apiClientProvider).setTimeouts(2000, 300);
  const QString file = QDir(docsDir()).filePath("Attendance_2024_03_14.xlsx");
  struct Case {
    const char* what;
    ScriptedResponse day;
    bool answered;     // false: the read is never answered
    bool folderInWay;  // a folder already holds the file's name
    QString said;      // the words shown, up to their first differing part
    bool fileMade;
  };
  const QList<Case> cases = {
      {"read refused", ScriptedResponse::json(503, QJsonObject{{"error", "busy"}}), true, false,
       "Exported Attendance_2024_03_14.xlsx successfully", true},
      {"read never answered", ScriptedResponse::json(QJsonArray{}), false, false,
       "Exported Attendance_2024_03_14.xlsx successfully", true},
      {"file cannot be written", ScriptedResponse::json(QJsonArray{}), true, true, "Error exporting: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(docsDir()).removeRecursively();
    if (c.folderInWay) ASSERT_TRUE(QDir().mkpath(file));
    backend.clearRequests();
    backend.on("GET", "/api/attendance", c.day);
    backend.hold();
    nav->push([this](Navigator& n) -> QWidget* { return new StoreAttendanceScreen(*ref, n); });
    auto* s = top<StoreAttendanceScreen>();
    ASSERT_TRUE(backend.waitForRequests(1));
    s->findChild<QToolButton*>("exportButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(snackText(), "Waiting for the day to load before exporting...");
    if (c.answered) backend.release();
    ASSERT_TRUE(test::waitUntil([&] { return !s->isExporting(); }, 10000));
    EXPECT_TRUE(snackText().startsWith(c.said)) << snackText().toStdString();
    EXPECT_EQ(QFileInfo(file).isFile(), c.fileMade);
    EXPECT_EQ(QDir(docsDir()).entryList(QDir::Files).size(), c.fileMade ? 1 : 0) << "nothing half-written is left";
    // The file is the day this till holds, whatever the back end did.
    EXPECT_EQ(s->sheet().exportRows().value(1).value(2), "Present");
    backend.release();
    nav->pop();
    QApplication::processEvents();
  }
}

// The store sheet opened offline has no history yet: its first step pulls the
// history, later steps write only the day they show.
TEST_F(AttendanceScreensTest, StoreSheetPullsTheHistoryOnceAndAStepWritesItsDayOnly) {
  stored(member(1, "Asha"));
  backend.on("GET", "/api/attendance", ScriptedResponse::dropped());
  nav->push([this](Navigator& n) -> QWidget* { return new StoreAttendanceScreen(*ref, n); });
  auto* s = top<StoreAttendanceScreen>();
  ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
  const auto step = [&] {
    s->findChild<QToolButton*>("nextDay")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !s->isLoading(); }));
    QApplication::processEvents();
  };
  const auto statusOn = [](const char* day) {
    return runTask(DatabaseHelper::instance().getAttendanceForDate(day)).value(0).value("status").toString();
  };

  backend.on("GET", "/api/attendance",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-02-01"}, {"status", "leave"}}}));
  step();
  EXPECT_EQ(statusOn("2024-02-01"), "leave");

  backend.on("GET", "/api/attendance",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-02-02"}, {"status", "leave"}},
                                               QJsonObject{{"staff_id", 1}, {"date", "2024-03-16"}, {"status", "full_day"}}}));
  step();
  EXPECT_EQ(s->selectedDate(), QDate(2024, 3, 16));
  const auto lines = s->findChildren<QWidget*>("sheetLine");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(labelText(lines[0], "cell2"), "Present");
  EXPECT_EQ(statusOn("2024-02-02"), "");
}

}  // namespace
}  // namespace tallimor
