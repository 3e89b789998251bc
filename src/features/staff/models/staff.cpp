/*
 * Reads a staff member from JSON or a local row and writes the three outgoing forms: the full
 * table row, the request body and the offline queue item. Rows are turned into JSON first, so one
 * reader applies the defaults for both sources. The request body and the queue item are built by
 * one helper and differ only in how flags are written, which keeps their keys in step.
 */
#include "features/staff/models/staff.h"

#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <functional>
#include <stdexcept>

namespace tallimor {
namespace {

// The fallback covers only an absent field; a value that is present but not text throws, and the
// whole record is then not read.
QString textField(const QJsonObject& json, const char* key, const QString& fallback) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (isAbsentJson(v)) return fallback;
  if (!v.isString()) throw std::runtime_error(std::string("staff field ") + key + " is not text");
  return v.toString();
}

// Only 1 or true count; a text "1" from an old export does not.
bool strictFlag(const QJsonValue& v) { return v == QJsonValue(true) || (v.isDouble() && v.toDouble() == 1.0); }

// Takes the text form first, so an amount stored as a number or as text is read the same way.
// Callers test for absence before calling.
double amount(const QJsonValue& v) { return json::readReal(QJsonValue(jsonValueText(v)), 0.0); }

}  // namespace

Staff Staff::fromJson(const QJsonObject& json) {
  Staff s;
  const QJsonValue id = json.value(QLatin1String("id"));
  // Accepts the id as a number or as text and keeps its text; an absent id becomes an empty
  // string, which idNumber turns into 0.
  s.id = isAbsentJson(id) ? QString() : jsonValueText(id);
  s.name = textField(json, "name", {});
  s.email = textField(json, "email", {});
  s.role = textField(json, "role", {});
  s.phone = textField(json, "phone", {});
  s.hasAccess = strictFlag(json.value(QLatin1String("has_access")));
  const QJsonValue att = json.value(QLatin1String("has_attendance"));
  // Tracking is on unless the field says otherwise: absent gives true, 0 gives false. The other
  // two flags go straight to strictFlag, so absent means false for them.
  s.hasAttendance = isAbsentJson(att) || strictFlag(att);
  s.salaryType = textField(json, "salary_type", QStringLiteral("Monthly"));
  const QJsonValue sal = json.value(QLatin1String("salary_amount"));
  s.salaryAmount = isAbsentJson(sal) ? 0.0 : amount(sal);
  const QJsonValue shift = json.value(QLatin1String("shift_hours"));
  s.shiftHours = isAbsentJson(shift) ? 0.0 : amount(shift);
  s.joiningDate = textField(json, "joining_date", {});
  s.allowSelfAttendance = strictFlag(json.value(QLatin1String("allow_self_attendance")));
  s.permissions = textField(json, "permissions", QStringLiteral("{}"));
  s.countryCode = textField(json, "country_code", QStringLiteral("IN"));
  // The "{}" fallback is a valid object without components, so payroll falls back to the salary
  // amount.
  s.salaryComponentsJson = textField(json, "salary_components_json", QStringLiteral("{}"));
  s.payrollCalendarSetting = textField(json, "payroll_calendar_setting", QStringLiteral("customized"));
  return s;
}

Staff Staff::fromMap(const QVariantMap& row) {
  QJsonObject json;
  for (auto it = row.begin(); it != row.end(); ++it) json.insert(it.key(), json::fromVariant(it.value()));
  return fromJson(json);
}

qint64 Staff::idNumber() const {
  bool ok = false;
  // " 42 " gives 42; an empty id, "12a" or a number too large for qint64 gives 0, so callers can't
  // tell these from an id of "0".
  const qint64 n = id.trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

QVariantMap Staff::toMap() const {
  // The id goes out as a whole number and flags as 1 or 0, which strictFlag accepts when the row
  // is read back.
  return {{QStringLiteral("id"), idNumber()},
          {QStringLiteral("name"), name},
          {QStringLiteral("email"), email},
          {QStringLiteral("role"), role},
          {QStringLiteral("phone"), phone},
          {QStringLiteral("has_access"), hasAccess ? 1 : 0},
          {QStringLiteral("has_attendance"), hasAttendance ? 1 : 0},
          {QStringLiteral("salary_type"), salaryType},
          {QStringLiteral("salary_amount"), salaryAmount},
          {QStringLiteral("shift_hours"), shiftHours},
          {QStringLiteral("joining_date"), joiningDate},
          {QStringLiteral("allow_self_attendance"), allowSelfAttendance ? 1 : 0},
          {QStringLiteral("permissions"), permissions},
          {QStringLiteral("country_code"), countryCode},
          {QStringLiteral("salary_components_json"), salaryComponentsJson},
          {QStringLiteral("payroll_calendar_setting"), payrollCalendarSetting}};
}

namespace {
// Carries eleven of the sixteen columns: the id, permissions, country code, salary components and
// payroll calendar setting are left out. `flag` decides how each boolean is written, so a key
// added here reaches both the request and the queue.
QJsonObject body(const Staff& s, const std::function<QJsonValue(bool)>& flag) {
  return {{QStringLiteral("name"), s.name},
          {QStringLiteral("email"), s.email},
          {QStringLiteral("role"), s.role},
          {QStringLiteral("phone"), s.phone},
          {QStringLiteral("has_access"), flag(s.hasAccess)},
          {QStringLiteral("has_attendance"), flag(s.hasAttendance)},
          {QStringLiteral("salary_type"), s.salaryType},
          {QStringLiteral("salary_amount"), s.salaryAmount},
          {QStringLiteral("shift_hours"), s.shiftHours},
          {QStringLiteral("joining_date"), s.joiningDate},
          {QStringLiteral("allow_self_attendance"), flag(s.allowSelfAttendance)}};
}
}  // namespace

QJsonObject Staff::requestBody() const {
  return body(*this, [](bool b) { return QJsonValue(b); });
}

QJsonObject Staff::queueItem() const {
  return body(*this, [](bool b) { return QJsonValue(b ? 1 : 0); });
}

}  // namespace tallimor
