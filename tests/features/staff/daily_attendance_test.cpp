// The daily attendance sheet: marking in memory, the pull of the back end's
// list, and a save that stores, queues once per member and day, and is
// delivered by the synchroniser.
#include "features/staff/providers/daily_attendance.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_fixture.h"
#include "core/platform/app_paths.h"
#include "core/platform/notification_service.h"
#include "features/bills/export/export_decoders.h"
#include "features/staff/providers/payroll_month.h"
#include "features/staff/providers/store_attendance.h"
#include "support/log_capture.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::runTask;
using test::ScriptedResponse;

class DailyAttendanceTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    api = std::make_shared<ApiClient>();
    api->setTimeouts(2000, 2000);
  }
  Staff add(qint64 id, const QString& name, bool tracked = true, const QString& phone = "9845", double shift = 0) {
    Staff s;
    s.id = QString::number(id);
    s.shiftHours = shift;
    s.name = name;
    s.phone = phone;
    s.hasAttendance = tracked;
    runTask(DatabaseHelper::instance().insertStaff(s.toMap()));
    return s;
  }
  std::shared_ptr<ApiClient> api;
};

TEST_F(DailyAttendanceTest, MarkingRulesOnOneDay) {
  const Staff asha = add(1, "Asha"), ravi = add(2, "Ravi"), off = add(3, "Off", false);
  backend().on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  DailyAttendance day;
  day.reset(QDate(2024, 3, 5), runTask(DailyAttendance::load(api, QDate(2024, 3, 5))));
  ASSERT_EQ(day.members().size(), 2);  // untracked members are not listed
  // Nobody is marked yet: not marked, not absent.
  EXPECT_EQ(day.summary().absent, 0);
  EXPECT_EQ(day.summary().notMarked, 2);

  day.toggle(asha);
  EXPECT_EQ(day.record(asha)->status, "full_day");
  EXPECT_EQ(day.record(asha)->staffId, 1);
  EXPECT_EQ(day.record(asha)->date, "2024-03-05");
  day.saveNotes(asha, "sick", false, true);
  EXPECT_EQ(day.record(asha)->status, "leave");
  day.toggle(asha);  // leave → full_day → absent
  EXPECT_EQ(day.record(asha)->status, "full_day");
  day.toggle(asha);
  EXPECT_EQ(day.record(asha)->status, "absent");
  EXPECT_EQ(day.record(asha)->notes, "sick");
  day.toggle(asha);
  day.saveNotes(asha, "", false, false);  // neither box ticked: absent, also from full_day
  EXPECT_EQ(day.record(asha)->status, "absent");
  day.saveNotes(asha, "", true, true);
  EXPECT_EQ(day.record(asha)->status, "leave");

  for (const char* nothing : {"0", "-2", "abc", ""}) EXPECT_FALSE(day.setHours(ravi, DailyAttendance::HoursKind::Overtime, nothing));
  EXPECT_FALSE(day.record(ravi).has_value());
  EXPECT_TRUE(day.setHours(ravi, DailyAttendance::HoursKind::Overtime, "2.5"));
  EXPECT_TRUE(day.setHours(ravi, DailyAttendance::HoursKind::Undertime, "1"));
  EXPECT_EQ(day.record(ravi)->status, "absent");
  EXPECT_EQ(day.record(ravi)->overtimeHours, 2.5);
  EXPECT_EQ(day.summary().undertime, 1);
  EXPECT_EQ(day.summary().absent, 1);  // Ravi: absent; Asha: leave
  EXPECT_FALSE(day.record(off).has_value());
}

// What a Save sends, against the day as another till left it by the press:
// a changed field goes over that till's copy, a field not changed here keeps
// its value, an untouched member is not sent, and a first mark goes even when
// it is the blank absent the sheet starts him with.
TEST_F(DailyAttendanceTest, ASaveLaysOnlyTheFieldsChangedHereOverTheDayAsReadAtThePress) {
  const Staff asha = add(1, "Asha"), ravi = add(2, "Ravi"), kiran = add(4, "Kiran");
  add(3, "Meena");
  const auto mark = [](qint64 id, const char* status, double overtime = 0, const char* notes = "") {
    return QJsonObject{{"staff_id", id}, {"date", "2024-03-05"}, {"status", status}, {"overtime_hours", overtime}, {"notes", notes}};
  };
  backend().on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{mark(1, "full_day", 0, "late bus"), mark(3, "leave")}));
  DailyAttendance sheet;
  sheet.reset(QDate(2024, 3, 5), runTask(DailyAttendance::load(api, QDate(2024, 3, 5))));
  sheet.setHours(asha, DailyAttendance::HoursKind::Overtime, "2");
  sheet.saveNotes(ravi, "", false, false);
  sheet.toggle(kiran);

  QMap<QString, Attendance> now;  // the day at the press, as another till left it
  for (const QJsonObject& o : {mark(1, "absent", 0, "sent home"), mark(3, "holiday"), mark(4, "leave", 0, "Wedding")})
    now.insert(QString::number(o.value("staff_id").toInteger()), Attendance::fromJson(o));
  const auto sent = [&sheet](const QMap<QString, Attendance>& over) {
    QStringList out;
    for (const Attendance& a : sheet.changesOver(over))
      out << QStringLiteral("%1 %2 %3 %4").arg(a.staffId).arg(a.status).arg(a.overtimeHours).arg(a.notes);
    return out;
  };
  EXPECT_EQ(sent(now), QStringList({"1 absent 2 sent home", "2 absent 0 ", "4 full_day 0 Wedding"}));
  // Without the day read again (no back end), the marks go over this till's copy.
  EXPECT_EQ(sent({}), QStringList({"1 full_day 2 late bus", "2 absent 0 ", "4 full_day 0 "}));
  DailyAttendance untouched;
  untouched.reset(QDate(2024, 3, 5), runTask(DailyAttendance::load(api, QDate(2024, 3, 5))));
  EXPECT_TRUE(untouched.changesOver(now).isEmpty());
}

// Each member's card says where his mark stands (no fixed "updated at"
// time), and the day's hours are the hours worked, not 0.
TEST_F(DailyAttendanceTest, EachMarkSaysWhereItStandsAndTheDayCountsItsWorkedHours) {
  const Staff asha = add(1, "Asha", true, "9845", 8), ravi = add(2, "Ravi", true, "9845", 8),
              meena = add(3, "Meena", true, "9845", 8);
  backend().on("GET", "/api/attendance", ScriptedResponse::dropped());
  backend().on("POST", "/api/attendance", ScriptedResponse::dropped());
  const QDate day(2024, 3, 5);
  DailyAttendance sheet;
  sheet.reset(day, runTask(DailyAttendance::load(api, day)));
  sheet.toggle(asha);
  sheet.toggle(ravi);
  runTask(DailyAttendance::save(sheet.records(), &sync()));  // nobody answers: both wait

  sheet.reset(day, runTask(DailyAttendance::load(api, day)));
  EXPECT_EQ(sheet.stateText(asha), "Waiting to send");
  EXPECT_EQ(sheet.stateText(meena), "Not marked");
  sheet.setHours(ravi, DailyAttendance::HoursKind::Overtime, "1.5");
  sheet.setHours(asha, DailyAttendance::HoursKind::Undertime, "2");
  EXPECT_EQ(sheet.stateText(ravi), "Not saved");
  EXPECT_EQ(sheet.summary().hours, (8 - 2) + (8 + 1.5));
  sheet.saveNotes(meena, "", false, true);  // leave: no hours worked
  EXPECT_EQ(sheet.summary().hours, 15.5);

  backend().on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  runTask(DailyAttendance::save(sheet.records(), &sync()));
  EXPECT_TRUE(test::waitUntil([&] { return !prefs().contains("pending_attendance"); }));
  sheet.reset(day, runTask(DailyAttendance::load(api, day)));
  for (const Staff& m : {asha, ravi, meena}) EXPECT_EQ(sheet.stateText(m), "Saved") << m.name.toStdString();
}

TEST_F(DailyAttendanceTest, SavingTwiceQueuesOncePerMemberAndDayAndTheSynchroniserDelivers) {
  const Staff asha = add(1, "Asha"), ravi = add(2, "Ravi");
  backend().on("GET", "/api/attendance", ScriptedResponse::dropped());
  backend().on("POST", "/api/attendance", ScriptedResponse::dropped());
  DailyAttendance day;
  const auto loaded = runTask(DailyAttendance::load(api, QDate(2024, 3, 5)));
  EXPECT_TRUE(loaded.pullError.has_value());  // the screen says so; the day still loads
  day.reset(QDate(2024, 3, 5), loaded);
  day.toggle(asha);
  runTask(DailyAttendance::save(day.records(), &sync()));
  day.toggle(ravi);
  day.saveNotes(asha, "late", true, false);
  runTask(DailyAttendance::save(day.records(), &sync()));
  QJsonArray queued = queue("pending_attendance");
  ASSERT_EQ(queued.size(), 2);
  EXPECT_EQ(queued[0].toObject().value("status"), QJsonValue("holiday"));
  EXPECT_EQ(queued[0].toObject().value("notes"), QJsonValue("late"));
  EXPECT_EQ(queued[1].toObject().value("staff_id"), QJsonValue(2));

  // Reloaded from the local table.
  day.reset(QDate(2024, 3, 5), runTask(DailyAttendance::load(api, QDate(2024, 3, 5))));
  EXPECT_EQ(day.record(asha)->status, "holiday");
  EXPECT_EQ(day.record(ravi)->status, "full_day");

  // Both were tried on the way out, their answers lost: they go again once
  // the back end's list shows they did not arrive.
  backend().on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  backend().on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_attendance")));
  EXPECT_FALSE(prefs().contains("pending_attendance"));
  const auto posts = backend().requestsTo("POST", "/api/attendance");
  EXPECT_EQ(posts.last().json().toObject().value("date"), QJsonValue("2024-03-05"));
}

// A save is two writes, the queue and the rows. The till stops between them
// (here the disk takes the first and refuses the second, as a kill or a full
// disk at that moment would leave it): after the restart the day shows the
// mark only if it waits to be sent, and the save did not answer success.
TEST_F(DailyAttendanceTest, AMarkShownAfterASaveCutShortIsOneThatWaitsToBeSent) {
  const QDate date(2024, 3, 5);
  const Staff asha = add(1, "Asha");
  backend().on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  DailyAttendance day;
  day.reset(date, runTask(DailyAttendance::load(api, date)));
  day.toggle(asha);
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
  bool refused = false;
  try {
    runTask(DailyAttendance::save(day.records(), nullptr));
  } catch (const std::exception&) {
    refused = true;
  }
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  EXPECT_TRUE(refused) << "a mark that could not be queued was saved as if it would be sent";

  day.reset(date, runTask(DailyAttendance::load(api, date)));
  const bool shown = day.record(asha).has_value() && day.record(asha)->status == "full_day";
  EXPECT_EQ(shown, !queue("pending_attendance").isEmpty()) << "shown here, never to be sent";
}

// Everything this subsystem queues while offline goes out in one flush of the
// synchroniser once the back end answers again.
TEST_F(DailyAttendanceTest, OneFlushDeliversTheStaffAttendanceAndSlipQueues) {
  DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  const Staff asha = add(1, "Asha");
  backend().on("GET", "/api/attendance", ScriptedResponse::dropped());
  backend().on("POST", "/api/attendance", ScriptedResponse::dropped());
  DailyAttendance day;
  day.reset(QDate(2025, 5, 30), runTask(DailyAttendance::load(api, QDate(2025, 5, 30))));
  day.toggle(asha);
  runTask(DailyAttendance::save(day.records(), nullptr));
  const PayrollMonth month = runTask(payroll::loadMonth(asha, QDate(2025, 5, 1)));
  runTask(payroll::generateSlip(month.staff, QDate(2025, 5, 1), month.payslip, QDateTime(QDate(2025, 5, 30), QTime(9, 0))));
  setQueue("pending_staff", QJsonArray{asha.queueItem()});
  setQueue("pending_staff_deletes", QJsonArray{9});

  backend().on("GET", "/api/attendance", ScriptedResponse::json(QJsonArray{}));
  backend().on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  backend().on("POST", "/api/payslips", ScriptedResponse::json(201, QJsonObject{}));
  backend().on("POST", "/api/staff", ScriptedResponse::json(201, QJsonObject{{"id", 1}}));
  backend().on("DELETE", "/api/staff/9", ScriptedResponse::json(200, QJsonObject{}));
  backend().clearRequests();
  flush();
  QStringList ours;
  for (const QString& line : traffic())
    if (line.contains("staff") || line.contains("attendance") || line.contains("payslips")) ours << line;
  // A member's creation first (looked for on the back end, as an earlier try
  // of it may be there), then removals of members; marks and slips are looked for too.
  EXPECT_EQ(ours, (QStringList{"GET /api/staff", "POST /api/staff", "DELETE /api/staff/9", "GET /api/attendance",
                               "POST /api/attendance", "GET /api/payslips", "POST /api/payslips"}));
  for (const char* key : {"pending_staff", "pending_staff_deletes", "pending_attendance", "pending_salary_slips"})
    EXPECT_TRUE(queue(key).isEmpty()) << key;
  const QJsonObject slip = backend().requestsTo("POST", "/api/payslips").at(0).json().toObject();
  EXPECT_EQ(slip.value("month"), QJsonValue("2025-05")) << QJsonDocument(slip).toJson().toStdString();
  EXPECT_EQ(slip.value("staff_name"), QJsonValue("Asha"));
}

TEST_F(DailyAttendanceTest, PulledRecordsReachTheLocalTableAndOddDatesShowNowhere) {
  add(1, "Asha");
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"staff_id", 1}, {"date", "2024-03-05"}, {"status", "full_day"}, {"overtime_hours", 2}},
                   QJsonObject{{"staff_id", 1}, {"date", "05/03/2024"}, {"status", "leave"}}}));
  const auto loaded = runTask(DailyAttendance::load(api, QDate(2024, 3, 5)));
  EXPECT_FALSE(loaded.pullError.has_value());
  ASSERT_EQ(loaded.records.size(), 1);
  EXPECT_EQ(loaded.records.value("1").overtimeHours, 2);
  EXPECT_EQ(runTask(DatabaseHelper::instance().getAttendanceForStaff(1)).size(), 2);

  // A list with a non-object stops the pull there; what came before is kept.
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 1}, {"date", "2024-03-06"}}, 7}));
  EXPECT_TRUE(runTask(DailyAttendance::load(api, QDate(2024, 3, 6))).pullError.has_value());
  EXPECT_EQ(runTask(DatabaseHelper::instance().getAttendanceForDate("2024-03-06")).size(), 1);
}

// A step to another day writes that day's records only, still never over a
// mark waiting to be sent; the sheet's first load brings the whole history.
TEST_F(DailyAttendanceTest, ADayStepPullsTheShownDayOnlyAndKeepsWhatWaits) {
  add(1, "Asha");
  add(2, "Ravi");
  backend().on("POST", "/api/attendance", ScriptedResponse::dropped());
  runTask(payroll::markDay(1, QDate(2024, 3, 6), "full_day", 0, 1));
  ASSERT_EQ(queue("pending_attendance").size(), 1);
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"staff_id", 1}, {"date", "2024-03-05"}, {"status", "leave"}},
                   QJsonObject{{"staff_id", 1}, {"date", "2024-03-06"}, {"status", "absent"}},
                   QJsonObject{{"staff_id", 2}, {"date", "2024-03-06"}, {"status", "full_day"}},
                   QJsonObject{{"staff_id", 2}, {"date", "2024-03-07"}, {"status", "holiday"}}}));
  const auto stepped = runTask(DailyAttendance::load(api, QDate(2024, 3, 6), DailyAttendance::Pull::DayOnly));
  EXPECT_TRUE(stepped.pulled);
  EXPECT_EQ(stepped.records.value("1").status, "full_day");
  EXPECT_EQ(stepped.records.value("2").status, "full_day");
  EXPECT_EQ(stepped.waiting, QSet<QString>{"1"});
  for (const char* other : {"2024-03-05", "2024-03-07"})
    EXPECT_TRUE(runTask(DatabaseHelper::instance().getAttendanceForDate(other)).isEmpty()) << other;

  const auto opened = runTask(DailyAttendance::load(api, QDate(2024, 3, 6)));
  EXPECT_EQ(opened.records.value("1").status, "full_day");
  EXPECT_EQ(runTask(DatabaseHelper::instance().getAttendanceForDate("2024-03-05")).value(0).value("status"), "leave");
  EXPECT_EQ(runTask(DatabaseHelper::instance().getAttendanceForDate("2024-03-07")).value(0).value("status"), "holiday");

  // Offline: nothing was pulled, so the next step must try the history again.
  backend().on("GET", "/api/attendance", ScriptedResponse::dropped());
  const auto offline = runTask(DailyAttendance::load(api, QDate(2024, 3, 7), DailyAttendance::Pull::DayOnly));
  EXPECT_FALSE(offline.pulled);
  EXPECT_EQ(offline.records.value("2").status, "holiday");
}

TEST_F(DailyAttendanceTest, StoreSheetExportReadsBack) {
  add(1, "Asha", true, "");
  add(2, "Ravi");
  add(3, "Untracked", false);
  add(4, "Zed");
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"staff_id", 2}, {"date", "2024-03-05"}, {"status", "full_day"},
                               {"overtime_hours", 2.5}, {"undertime_hours", 3}},
                   QJsonObject{{"staff_id", 4}, {"date", "2024-03-05"}, {"status", "week_off"}}}));
  const StoreAttendanceDay day = runTask(StoreAttendanceDay::load(api, QDate(2024, 3, 5)));
  EXPECT_EQ(StoreAttendanceDay::hoursCell(day.record(day.staff[0]), true), "-");
  EXPECT_EQ(StoreAttendanceDay::hoursCell(day.record(day.staff[1]), true), "2.5");
  EXPECT_EQ(StoreAttendanceDay::exportFileName(QDate(2024, 3, 5)), "Attendance_2024_03_05.xlsx");

  const QString script = QStringLiteral(
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(json.dumps({'sheets': wb.sheetnames, 'rows': [[[c.value, type(c.value).__name__] for c in r] "
      "for r in wb['Sheet1'].iter_rows()]}))\n");
  const QJsonObject wb = QJsonDocument::fromJson(test::decode(day.exportXlsx(), "a.xlsx", "/usr/bin/python3",
                                                              {"-c", script, "{}"}).toUtf8()).object();
  EXPECT_EQ(wb["sheets"].toArray(), QJsonArray{"Sheet1"});
  const QJsonArray rows = wb["rows"].toArray();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(test::rowValues(rows[0]),
            (QStringList{"Name", "Mobile No", "Status", "Overtime (Hours)", "Permission (Hours)"}));
  EXPECT_EQ(test::rowValues(rows[1]), (QStringList{"Asha", "-", "Absent", "0.0", "0.0"}));
  EXPECT_EQ(test::rowValues(rows[2]), (QStringList{"Ravi", "9845", "Present", "2.5", "3.0"}));
  // A week off is paid, not an absence: the file says what the status table says.
  EXPECT_EQ(test::rowValues(rows[3]), (QStringList{"Zed", "9845", "Week Off", "0.0", "0.0"}));
}

// The calendar's marks go the sheet's way: queued, delivered, and never undone
// by a pull that does not know them yet; an unchanged pull writes nothing.
TEST_F(DailyAttendanceTest, CalendarMarksAreQueuedAndAPullKeepsThem) {
  add(1, "Asha");
  add(2, "Ravi");
  backend().on("POST", "/api/attendance", ScriptedResponse::dropped());
  runTask(payroll::markDay(1, QDate(2024, 3, 5), "full_day", 0, 1));
  runTask(payroll::markWeekendsAsHoliday(QDate(2024, 3, 1)));
  runTask(payroll::markDaysForAll({QDate(2024, 3, 6)}, "leave"));
  EXPECT_EQ(queue("pending_attendance").size(), 1 + 2 * 10 + 2);

  // The back end still holds the old day: the queued mark stays.
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"staff_id", 1}, {"date", "2024-03-05"}, {"status", "absent"}},
                   QJsonObject{{"staff_id", 2}, {"date", "2024-03-05"}, {"status", "absent"}}}));
  auto loaded = runTask(DailyAttendance::load(api, QDate(2024, 3, 5)));
  EXPECT_EQ(loaded.records.value("1").status, "full_day");
  EXPECT_EQ(loaded.records.value("2").status, "absent");  // nothing of Ravi's day was waiting
  DailyAttendance day;
  day.reset(QDate(2024, 3, 5), loaded);
  runTask(DailyAttendance::save(day.records(), nullptr));
  for (const QJsonValue& q : queue("pending_attendance")) {
    const QJsonObject o = q.toObject();
    if (o.value("staff_id") == QJsonValue(1) && o.value("date") == QJsonValue("2024-03-05"))
      EXPECT_EQ(o.value("status"), QJsonValue("full_day"));
  }

  backend().on("POST", "/api/attendance", ScriptedResponse::json(201, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_attendance")));
  EXPECT_TRUE(queue("pending_attendance").isEmpty());
  bool sent = false;
  for (const auto& r : backend().requestsTo("POST", "/api/attendance"))
    sent |= r.json().toObject().value("date") == QJsonValue("2024-03-05") &&
            r.json().toObject().value("status") == QJsonValue("full_day");
  EXPECT_TRUE(sent);
}

// A day reads and counts alike whichever screen marked it: the daily sheet
// writes full_day, the calendar present, half days and week offs come from
// the back end; the store sheet showed all but two of them as "Absent".
TEST(AttendanceStatusTable, ADayReadsAndCountsAlikeWhicheverScreenMarkedIt) {
  struct Case {
    const char* status;
    const char* label;
    const char* colour;
    double worked;
    bool paidOff;
  };
  const Case cases[] = {
      {"present", "Present", "#2E7D32", 1, false},   {"full_day", "Present", "#2E7D32", 1, false},
      {"half_day", "Half Day", "#F9A825", 0.5, false}, {"absent", "Absent", "#D32F2F", 0, false},
      {"leave", "Leave", "#EF6C00", 0, false},       {"week_off", "Week Off", "#3949AB", 0, true},
      {"holiday", "Holiday", "#D81B60", 0, true},    {" Holiday ", "Holiday", "#D81B60", 0, true},
      {"on_duty", "on_duty", "#757575", 1, false},  // unknown here: shown as it is, a day worked
  };
  for (const Case& c : cases) {
    Attendance a;
    a.status = QString::fromLatin1(c.status);
    EXPECT_EQ(StoreAttendanceDay::statusLabel(a), c.label) << c.status;
    EXPECT_EQ(Attendance::styleOf(a.status).colour, c.colour) << c.status;
    EXPECT_EQ(Attendance::payCount(a.status).worked, c.worked) << c.status;
    EXPECT_EQ(Attendance::payCount(a.status).paidOff, c.paidOff) << c.status;
  }
  EXPECT_EQ(StoreAttendanceDay::statusLabel(std::nullopt), "Absent");
}

}  // namespace
}  // namespace tallimor
