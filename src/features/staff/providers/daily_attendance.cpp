#include "features/staff/providers/daily_attendance.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/utils/json_read.h"
#include "core/utils/pref_queue.h"

#include <QJsonArray>
#include <QSet>
#include <QLocale>
#include <algorithm>
#include <stdexcept>

namespace tallimor {
namespace attendance {

QString dayText(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd")); }

namespace {
QString dayKey(const QJsonValue& staffId, const QJsonValue& date) {
  return QString::number(json::readWhole(staffId).value_or(0)) + QLatin1Char('|') + date.toString();
}
}  // namespace

QCoro::Task<bool> pullFromBackEnd(std::shared_ptr<ApiClient> api, std::optional<QString> onlyDay) {
  const ApiResponse answer = co_await api->get(QStringLiteral("/api/attendance"));
  if (answer.statusCode != 200 || !answer.data.isArray()) co_return false;
  // A day still waiting to be sent is newer than the back end's copy of it.
  QSet<QString> waiting;
  for (const QJsonValue& q : pref_queue::read(kPendingAttendance).value_or(QJsonArray{}))
    waiting.insert(dayKey(q.toObject().value(QStringLiteral("staff_id")), q.toObject().value(QStringLiteral("date"))));
  const QString dateKey = QStringLiteral("date");
  const QJsonValue day = onlyDay ? QJsonValue(*onlyDay) : QJsonValue();
  QList<QVariantMap> rows;
  bool malformed = false;
  for (const QJsonValue& v : answer.data.toArray()) {
    if (!v.isObject()) {
      malformed = true;
      break;
    }
    const QJsonObject o = v.toObject();
    // Years of other days are not read into rows at all on a day's pull: a
    // step through the sheet then costs the day, not the history.
    if (onlyDay && o.value(dateKey) != day) continue;
    if (waiting.contains(dayKey(o.value(QStringLiteral("staff_id")), o.value(dateKey)))) continue;
    rows.append(o.toVariantMap());
  }
  // What came before a malformed element is kept, as a one-by-one pull would.
  co_await DatabaseHelper::instance().upsertAttendanceList(rows);
  if (malformed) throw std::runtime_error("an attendance entry is not an object");
  co_return true;
}

QCoro::Task<QList<Staff>> trackedStaff() {
  const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getStaffList();
  QList<Staff> out;
  for (const QVariantMap& row : rows) {
    Staff s = Staff::fromMap(row);
    if (s.hasAttendance) out.append(std::move(s));
  }
  co_return out;
}

QCoro::Task<QMap<QString, Attendance>> dayRecords(QString date) {
  const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getAttendanceForDate(date);
  QMap<QString, Attendance> out;
  for (const QVariantMap& row : rows) {
    const Attendance a = Attendance::fromMap(row);
    out.insert(QString::number(a.staffId), a);
  }
  co_return out;
}

QCoro::Task<QHash<QString, Attendance>> historyOf(qint64 staffId) {
  const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getAttendanceForStaff(staffId);
  QHash<QString, Attendance> out;
  for (const QVariantMap& row : rows) {
    const Attendance a = Attendance::fromMap(row);
    out.insert(a.date, a);
  }
  co_return out;
}

}  // namespace attendance

QCoro::Task<DailyAttendance::Loaded> DailyAttendance::load(std::shared_ptr<ApiClient> api, QDate day, Pull pull) {
  Loaded loaded;
  loaded.members = co_await attendance::trackedStaff();
  const QString date = attendance::dayText(day);
  // Named before the co_await: a temporary made inside the co_await
  // expression is destroyed twice by this compiler.
  std::optional<QString> onlyDay;
  if (pull == Pull::DayOnly) onlyDay = date;
  try {
    loaded.pulled = co_await attendance::pullFromBackEnd(api, onlyDay);
  } catch (const std::exception& e) {
    loaded.pullError = QString::fromUtf8(e.what());
  }
  loaded.records = co_await attendance::dayRecords(date);
  for (const QJsonValue& q : pref_queue::read(attendance::kPendingAttendance).value_or(QJsonArray{})) {
    const QJsonObject item = q.toObject();
    if (item.value(QStringLiteral("date")).toString() != date) continue;
    if (const auto id = json::readWhole(item.value(QStringLiteral("staff_id")))) loaded.waiting.insert(QString::number(*id));
  }
  co_return loaded;
}

void DailyAttendance::reset(const QDate& day, const Loaded& loaded) {
  day_ = day;
  members_ = loaded.members;
  order_.clear();
  records_.clear();
  stored_ = loaded.records;
  waiting_ = loaded.waiting;
  for (auto it = loaded.records.begin(); it != loaded.records.end(); ++it) {
    order_.append(it.key());
    records_.insert(it.key(), it.value());
  }
}

std::optional<Attendance> DailyAttendance::record(const Staff& member) const {
  const auto it = records_.constFind(member.id);
  if (it == records_.constEnd()) return std::nullopt;
  return *it;
}

DailyAttendance::Summary DailyAttendance::summary() const {
  Summary s;
  for (const Staff& m : members_) {
    const std::optional<Attendance> r = record(m);
    if (!r) ++s.notMarked;
    if (r && r->status == Attendance::kAbsent) ++s.absent;
    if (r && r->status == Attendance::kFullDay) ++s.fullDay;
    if (r) {
      s.undertime += r->undertimeHours;
      s.overtime += r->overtimeHours;
      const double worked = Attendance::payCount(r->status).worked * m.shiftHours;
      s.hours += std::max(0.0, worked - r->undertimeHours + r->overtimeHours);
    }
  }
  return s;
}

QString DailyAttendance::stateText(const Staff& member) const {
  const std::optional<Attendance> r = record(member);
  if (!r) return QStringLiteral("Not marked");
  const auto stored = stored_.constFind(member.id);
  if (stored == stored_.constEnd() || !(*stored == *r)) return QStringLiteral("Not saved");
  if (waiting_.contains(QString::number(member.idNumber()))) return QStringLiteral("Waiting to send");
  return QStringLiteral("Saved");
}

Attendance DailyAttendance::base(const Staff& member, const QString& fallbackStatus) const {
  if (const std::optional<Attendance> r = record(member)) return *r;
  Attendance a;
  a.staffId = member.idNumber();
  a.date = attendance::dayText(day_);
  a.status = fallbackStatus;
  return a;
}

void DailyAttendance::put(const Staff& member, const Attendance& record) {
  if (!records_.contains(member.id)) order_.append(member.id);
  records_.insert(member.id, record);
}

void DailyAttendance::toggle(const Staff& member) {
  Attendance a = base(member, Attendance::kAbsent);
  a.status = a.status == Attendance::kFullDay ? Attendance::kAbsent : Attendance::kFullDay;
  put(member, a);
}

bool DailyAttendance::setHours(const Staff& member, HoursKind kind, const QString& text) {
  const double hours = json::readReal(QJsonValue(text), 0.0);
  if (!(hours > 0)) return false;
  Attendance a = base(member, Attendance::kAbsent);
  (kind == HoursKind::Undertime ? a.undertimeHours : a.overtimeHours) = hours;
  put(member, a);
  return true;
}

void DailyAttendance::saveNotes(const Staff& member, const QString& notes, bool holiday, bool leave) {
  Attendance a = base(member, Attendance::kAbsent);
  a.status = leave ? Attendance::kLeave : holiday ? Attendance::kHoliday : Attendance::kAbsent;
  a.notes = notes;
  put(member, a);
}

QList<Attendance> DailyAttendance::records() const {
  QList<Attendance> out;
  for (const QString& id : order_) out.append(records_.value(id));
  return out;
}

QCoro::Task<void> DailyAttendance::save(QList<Attendance> records, SyncService* sync) {
  std::optional<QJsonArray> queue = pref_queue::read(attendance::kPendingAttendance);
  if (!queue) queue = QJsonArray{};
  QList<QVariantMap> rows;
  rows.reserve(records.size());
  for (const Attendance& a : records) rows.append(a.toMap());
  co_await DatabaseHelper::instance().upsertAttendanceList(rows);
  for (const Attendance& a : records) {
    const QJsonObject item = a.toJson();
    bool replaced = false;
    for (qsizetype i = 0; i < queue->size(); ++i) {
      const QJsonObject q = queue->at(i).toObject();
      if (json::readWhole(q.value(QStringLiteral("staff_id"))) == a.staffId &&
          q.value(QStringLiteral("date")).toString() == a.date) {
        queue->replace(i, item);
        replaced = true;
        break;
      }
    }
    if (!replaced) queue->append(item);
  }
  if (!pref_queue::write(attendance::kPendingAttendance, *queue))
    throw std::runtime_error("the attendance queue could not be written");
  if (sync) co_await sync->runStep(QStringLiteral("pending_attendance"));
}

}  // namespace tallimor
