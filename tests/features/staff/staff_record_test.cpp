// How a staff member and an attendance day are read from the back end's
// objects and the local rows, and written back.
#include "features/staff/models/attendance.h"
#include "features/staff/models/staff.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Text that is not a JSON object gives an empty object, so a typo in a case reads as every key
// missing.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(StaffRecord, ReadsMissingAndOddlyTypedValues) {
  struct Case {
    const char* json;
    bool hasAccess, hasAttendance, selfAttendance;
    double salary;
  };
  // Missing and null flags both take the default, which is true for hasAttendance and false for
  // the other two. The salary may come as a number or as numeric text: "1500" and 1500 both give
  // 1500, while "abc" gives 0.
  const Case cases[] = {
      {R"({"name":"A"})", false, true, false, 0},
      {R"({"name":"A","has_access":null,"has_attendance":null})", false, true, false, 0},
      {R"({"has_access":1,"has_attendance":0,"allow_self_attendance":true,"salary_amount":"1500"})", true, false,
       true, 1500},
      {R"({"has_access":true,"has_attendance":false,"salary_amount":1500})", true, false, false, 1500},
      // Only 1 and true count as set.
      {R"({"has_access":"yes","has_attendance":2,"allow_self_attendance":"1","salary_amount":"abc"})", false, false,
       false, 0},
  };
  for (const Case& c : cases) {
    const Staff s = Staff::fromJson(obj(c.json));
    EXPECT_EQ(s.hasAccess, c.hasAccess) << c.json;
    EXPECT_EQ(s.hasAttendance, c.hasAttendance) << c.json;
    EXPECT_EQ(s.allowSelfAttendance, c.selfAttendance) << c.json;
    EXPECT_EQ(s.salaryAmount, c.salary) << c.json;
  }
  // An empty object stands for a record with no keys, so these are the values a reader falls back
  // to.
  const Staff defaults = Staff::fromJson({});
  EXPECT_EQ(defaults.salaryType, "Monthly");
  EXPECT_EQ(defaults.countryCode, "IN");
  EXPECT_EQ(defaults.permissions, "{}");
  EXPECT_EQ(defaults.salaryComponentsJson, "{}");
  EXPECT_EQ(defaults.payrollCalendarSetting, "customized");
}

// Text fields are strict where flags and salary are lenient: a numeric phone throws instead of
// being converted. The id is the exception, as 17 becomes the text "17".
TEST(StaffRecord, ATextFieldHoldingANumberIsUnreadable) {
  EXPECT_THROW(Staff::fromJson(obj(R"({"name":"A","phone":98765})")), std::runtime_error);
  EXPECT_EQ(Staff::fromJson(obj(R"({"id":17,"name":"A"})")).id, "17");
}

TEST(StaffRecord, TheIdIsANumberEverywhereButInMemory) {
  Staff s;
  // Text that is no number maps to 0 rather than throwing, in idNumber() and in the row alike.
  s.id = QStringLiteral("x1");
  EXPECT_EQ(s.idNumber(), 0);
  EXPECT_EQ(s.toMap().value("id").toLongLong(), 0);
  s.id = QStringLiteral("42");
  EXPECT_EQ(s.toMap().value("id").toLongLong(), 42);
  // A local row reads back as the same record.
  s.name = QStringLiteral("Asha");
  s.hasAccess = true;
  s.salaryAmount = 1500;
  // The id goes out as the number 42 and must come back as the text "42" for the records to be
  // equal.
  EXPECT_EQ(Staff::fromMap(s.toMap()), s);
}

TEST(StaffRecord, OnlineBodySendsBooleansAndTheQueueKeepsOneOrZero) {
  Staff s;
  s.name = QStringLiteral("Ravi");
  s.hasAccess = true;
  s.hasAttendance = false;
  const QJsonObject body = s.requestBody();
  EXPECT_EQ(body.value("has_access"), QJsonValue(true));
  EXPECT_EQ(body.value("has_attendance"), QJsonValue(false));
  EXPECT_FALSE(body.contains("password")) << "an empty password would be set as one";
  EXPECT_FALSE(body.contains("id"));
  EXPECT_FALSE(body.contains("country_code"));
  const QJsonObject queued = s.queueItem();
  EXPECT_EQ(queued.value("has_access"), QJsonValue(1));
  EXPECT_EQ(queued.value("allow_self_attendance"), QJsonValue(0));
  // keys() returns sorted names, so this compares which fields are present: both forms carry the
  // same ones and differ in how flags are written.
  EXPECT_EQ(queued.keys(), body.keys());
}

TEST(AttendanceRecord, ReadsDefaultsAndRefusesMistypedKeys) {
  // The status is left out to show its default, and the overtime is numeric text, which is read as
  // 2.5. The staff id gets no such leniency: "3" as text throws below.
  const Attendance a = Attendance::fromJson(obj(R"({"staff_id":3,"date":"2024-03-05","overtime_hours":"2.5"})"));
  EXPECT_EQ(a.status, "present");
  EXPECT_EQ(a.overtimeHours, 2.5);
  EXPECT_EQ(a.undertimeHours, 0);
  EXPECT_THROW(Attendance::fromJson(obj(R"({"staff_id":"3"})")), std::runtime_error);
  EXPECT_THROW(Attendance::fromJson(obj(R"({"staff_id":3,"status":1})")), std::runtime_error);
  // The source object had no id, so the row must not carry an id key either.
  EXPECT_FALSE(a.toMap().contains("id"));
}

}  // namespace
}  // namespace tallimor
