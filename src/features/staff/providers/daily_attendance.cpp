#include "features/staff/providers/daily_attendance.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/network/write_key.h"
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
  // A day still waiting to be sent is newer than the back end's copy of it.
  // One waiting when the read began may be delivered before its answer,
  // which then predates it: both are kept.
  QSet<QString> waiting;
  const auto noteWaiting = [&waiting] {
    for (const QJsonValue& q : pref_queue::read(kPendingAttendance).value_or(QJsonArray{}))
      waiting.insert(dayKey(q.toObject().value(QStringLiteral("staff_id")), q.toObject().value(QStringLiteral("date"))));
  };
  noteWaiting();
  const ApiResponse answer = co_await api->get(QStringLiteral("/api/attendance"));
  if (answer.statusCode != 200 || !answer.data.isArray()) co_return false;
  noteWaiting();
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

Attendance laidOver(Attendance now, const Attendance& opened, const Attendance& shown) {
  if (shown.status != opened.status) now.status = shown.status;
  if (shown.undertimeHours != opened.undertimeHours) now.undertimeHours = shown.undertimeHours;
  if (shown.overtimeHours != opened.overtimeHours) now.overtimeHours = shown.overtimeHours;
  if (shown.notes != opened.notes) now.notes = shown.notes;
  return now;
}

QStringList changedFields(const Attendance& opened, const Attendance& shown) {
  QStringList out;
  if (shown.status != opened.status) out << QStringLiteral("status");
  if (shown.undertimeHours != opened.undertimeHours) out << QStringLiteral("undertime_hours");
  if (shown.overtimeHours != opened.overtimeHours) out << QStringLiteral("overtime_hours");
  if (shown.notes != opened.notes) out << QStringLiteral("notes");
  return out;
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
  // The queue is written before the rows: a mark waiting there is the day's
  // latest, whether or not its row was written before a stop.
  for (const QJsonValue& q : pref_queue::read(attendance::kPendingAttendance).value_or(QJsonArray{})) {
    const QJsonObject item = q.toObject();
    if (item.value(QStringLiteral("date")).toString() != date) continue;
    const auto id = json::readWhole(item.value(QStringLiteral("staff_id")));
    if (!id) continue;
    loaded.waiting.insert(QString::number(*id));
    Attendance queued = Attendance::fromJson(item);
    if (const auto stored = loaded.records.constFind(QString::number(*id)); stored != loaded.records.constEnd())
      queued.id = stored->id;
    loaded.records.insert(QString::number(*id), queued);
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

std::optional<Attendance> DailyAttendance::openedIfChanged(const QString& id) const {
  const Attendance shown = records_.value(id);
  const auto stored = stored_.constFind(id);
  const bool marked = stored != stored_.constEnd();
  if (marked && *stored == shown) return std::nullopt;
  // A member unmarked at the load was opened as base() starts him; his new
  // mark is a status, whatever it is.
  Attendance opened = marked ? *stored : shown;
  if (!marked) {
    opened.status.clear();
    opened.undertimeHours = opened.overtimeHours = 0;
    opened.notes.clear();
  }
  return opened;
}

QList<Attendance> DailyAttendance::changesOver(const QMap<QString, Attendance>& now) const {
  QList<Attendance> out;
  for (const QString& id : order_) {
    const std::optional<Attendance> opened = openedIfChanged(id);
    if (!opened) continue;
    const Attendance shown = records_.value(id);
    out.append(attendance::laidOver(now.value(id, shown), *opened, shown));
  }
  return out;
}

QHash<qint64, QStringList> DailyAttendance::changedFields() const {
  QHash<qint64, QStringList> out;
  for (const QString& id : order_) {
    const Attendance shown = records_.value(id);
    if (const std::optional<Attendance> opened = openedIfChanged(id))
      out.insert(shown.staffId, attendance::changedFields(*opened, shown));
  }
  return out;
}

QCoro::Task<void> DailyAttendance::save(QList<Attendance> records, SyncService* sync,
                                        QHash<qint64, QStringList> overUnread) {
  const auto sameDay = [](const QJsonObject& q, const Attendance& a) {
    return json::readWhole(q.value(QStringLiteral("staff_id"))) == a.staffId &&
           q.value(QStringLiteral("date")).toString() == a.date;
  };
  std::optional<QJsonArray> queue = pref_queue::read(attendance::kPendingAttendance);
  if (!queue) queue = QJsonArray{};
  const QJsonArray before = *queue;
  QList<QVariantMap> rows;
  rows.reserve(records.size());
  for (const Attendance& a : records) {
    rows.append(a.toMap());
    // Queued without a key: it gets one as it first leaves (a resend after a
    // lost answer is then the same mark for a back end keeping keys), and one
    // never tried goes even while the back end's list cannot be read.
    QJsonObject item = a.toJson();
    if (const auto fields = overUnread.constFind(a.staffId); fields != overUnread.constEnd())
      item.insert(attendance::kChangedFields, QJsonArray::fromStringList(*fields));
    bool replaced = false;
    for (qsizetype i = 0; i < queue->size(); ++i) {
      if (sameDay(queue->at(i).toObject(), a)) {
        queue->replace(i, item);
        replaced = true;
        break;
      }
    }
    if (!replaced) queue->append(item);
  }
  // The queue first: a stop before the rows are written leaves the marks
  // queued, and the day is read with them laid over its rows.
  if (!pref_queue::write(attendance::kPendingAttendance, *queue))
    throw std::runtime_error("the attendance queue could not be written");
  try {
    co_await DatabaseHelper::instance().upsertAttendanceList(rows);
  } catch (const std::exception&) {
    // Not stored here, so not sent either: each mark of this save still
    // queued as saved goes back to what waited before it.
    QJsonArray now = pref_queue::read(attendance::kPendingAttendance).value_or(QJsonArray{});
    QJsonArray restored;
    for (const QJsonValue& v : now) {
      QJsonObject q = v.toObject();
      write_key::take(q);
      q.remove(attendance::kChangedFields);
      const auto ours = std::find_if(records.begin(), records.end(),
                                     [&](const Attendance& a) { return sameDay(q, a) && q == a.toJson(); });
      if (ours == records.end()) {
        restored.append(v);
        continue;
      }
      for (const QJsonValue& b : before)
        if (sameDay(b.toObject(), *ours)) restored.append(b);
    }
    pref_queue::write(attendance::kPendingAttendance, restored);
    throw;
  }
  if (sync) co_await sync->runStep(QStringLiteral("pending_attendance"));
}

}  // namespace tallimor
