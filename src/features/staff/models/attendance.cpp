/*
 * Converts one day's attendance between JSON, local rows and the struct, and holds the table that
 * gives a status its label, colour and pay weight. Rows are rebuilt as JSON first, so both sources
 * pass through the same field readers and checks. Reading doesn't validate the status: an
 * unfamiliar mark is kept as it came and gets its fallback only when styleOf is asked.
 */
#include "features/staff/models/attendance.h"

#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <array>
#include <stdexcept>

namespace tallimor {
namespace {

// An absent field gives 0. The cast to qint64 and back exposes fractions: 12.5 becomes 12, differs
// and throws. Numerals held as text throw too, through isDouble.
qint64 wholeField(const QJsonObject& json, const char* key) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (isAbsentJson(v)) return 0;
  const double d = v.toDouble();
  if (!v.isDouble() || d != static_cast<double>(static_cast<qint64>(d)))
    throw std::runtime_error(std::string("attendance field ") + key + " is not a whole number");
  return static_cast<qint64>(d);
}

QString textField(const QJsonObject& json, const char* key, const QString& fallback) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (isAbsentJson(v)) return fallback;
  if (!v.isString()) throw std::runtime_error(std::string("attendance field ") + key + " is not text");
  return v.toString();
}

// Goes through the value's text form, so a number and a numeral held as text take the same path.
// No type check here, unlike the two readers above.
double hours(const QJsonValue& v) { return isAbsentJson(v) ? 0.0 : json::readReal(QJsonValue(jsonValueText(v)), 0.0); }

}  // namespace

namespace {

struct StyleRow {
  // Refers to the constant instead of copying it, so a row must name a string that lives as long
  // as the program.
  const QString& status;
  Attendance::StatusStyle style;
};

// The daily sheet writes full_day and the calendar present: both are a day worked.
const std::array<StyleRow, 7>& styleTable() {
  // Built on the first call and then shared. The inner pair is worked share, then paid without
  // work: half_day adds 0.5 of a day, week_off adds 0 but is paid.
  static const std::array<StyleRow, 7> kTable{{
    {Attendance::kPresent, {QStringLiteral("Present"), QStringLiteral("#2E7D32"), {1.0, false}}},
    {Attendance::kFullDay, {QStringLiteral("Present"), QStringLiteral("#2E7D32"), {1.0, false}}},
    {Attendance::kHalfDay, {QStringLiteral("Half Day"), QStringLiteral("#F9A825"), {0.5, false}}},
    {Attendance::kAbsent, {QStringLiteral("Absent"), QStringLiteral("#D32F2F"), {0.0, false}}},
    {Attendance::kLeave, {QStringLiteral("Leave"), QStringLiteral("#EF6C00"), {0.0, false}}},
    {Attendance::kWeekOff, {QStringLiteral("Week Off"), QStringLiteral("#3949AB"), {0.0, true}}},
    {Attendance::kHoliday, {QStringLiteral("Holiday"), QStringLiteral("#D81B60"), {0.0, true}}},
  }};
  return kTable;
}

}  // namespace

Attendance::StatusStyle Attendance::styleOf(const QString& status) {
  // Only the lookup ignores case and outer spaces, so " Half_Day " finds half_day; table keys must
  // therefore stay lower case.
  const QString s = status.trimmed().toLower();
  for (const StyleRow& row : styleTable())
    if (row.status == s) return row.style;
  // Any other mark is taken as a day worked, as the back end counts it.
  return {status.trimmed(), QStringLiteral("#757575"), {1.0, false}, false};
}

QStringList Attendance::knownStatuses() {
  QStringList out;
  for (const StyleRow& row : styleTable()) out << row.status;
  return out;
}

Attendance::PayCount Attendance::payCount(const QString& status) { return styleOf(status).counts; }

Attendance Attendance::fromJson(const QJsonObject& json) {
  Attendance a;
  // Items written by toJson carry no id, so they read back with 0 here.
  a.id = wholeField(json, "id");
  a.staffId = wholeField(json, "staff_id");
  a.date = textField(json, "date", {});
  // A record without a status counts as a full day worked, since present weighs 1.0.
  a.status = textField(json, "status", kPresent);
  a.undertimeHours = hours(json.value(QLatin1String("undertime_hours")));
  a.overtimeHours = hours(json.value(QLatin1String("overtime_hours")));
  a.notes = textField(json, "notes", {});
  return a;
}

Attendance Attendance::fromMap(const QVariantMap& row) {
  QJsonObject json;
  for (auto it = row.begin(); it != row.end(); ++it) json.insert(it.key(), json::fromVariant(it.value()));
  return fromJson(json);
}

QVariantMap Attendance::toMap() const {
  return {{QStringLiteral("staff_id"), staffId},           {QStringLiteral("date"), date},
          {QStringLiteral("status"), status},              {QStringLiteral("undertime_hours"), undertimeHours},
          {QStringLiteral("overtime_hours"), overtimeHours}, {QStringLiteral("notes"), notes}};
}

// Keys must match those fromJson reads: a renamed one would silently read back as its default.
QJsonObject Attendance::toJson() const {
  return {{QStringLiteral("staff_id"), staffId},           {QStringLiteral("date"), date},
          {QStringLiteral("status"), status},              {QStringLiteral("undertime_hours"), undertimeHours},
          {QStringLiteral("overtime_hours"), overtimeHours}, {QStringLiteral("notes"), notes}};
}

}  // namespace tallimor
