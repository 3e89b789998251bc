#pragma once

#include "features/staff/models/attendance.h"
#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
class SyncService;

namespace attendance {

inline const QString kPendingAttendance = QStringLiteral("pending_attendance");
// In a queued mark saved while its day could not be read: the names of the
// fields changed on this till. The rest of it is this till's copy, so it goes
// only laid over the back end's day as read when it leaves.
inline const QString kChangedFields = QStringLiteral("changed_fields");

QString dayText(const QDate& day);  // "yyyy-MM-dd"

// Pulls the shop's attendance list into the local table: every day, or only
// the records of `onlyDay` ("yyyy-MM-dd") when given. Throws on any failure
// (no answer, an error answer, an element that is not an object); an answer
// that is not a list is not pulled and is no failure. True when a list was
// pulled.
QCoro::Task<bool> pullFromBackEnd(std::shared_ptr<ApiClient> api, std::optional<QString> onlyDay = std::nullopt);
// The local members whose attendance is tracked, by name.
QCoro::Task<QList<Staff>> trackedStaff();
// The local records of one day under their staff id text; a later row of the
// same member replaces an earlier one.
QCoro::Task<QMap<QString, Attendance>> dayRecords(QString date);
// Every local record of one member under its day text.
QCoro::Task<QHash<QString, Attendance>> historyOf(qint64 staffId);
// `now` (the day as read at the press) with each field in which `shown`
// differs from `opened` laid over it: an edit sends what it changed, never the
// opened copy of the rest.
Attendance laidOver(Attendance now, const Attendance& opened, const Attendance& shown);
// The names (as the queue and the back end hold them) of the fields in which
// `shown` differs from `opened`.
QStringList changedFields(const Attendance& opened, const Attendance& shown);

}  // namespace attendance

// One day of the daily attendance sheet: the tracked members and the day's
// records as edited in memory until saved.
class DailyAttendance {
 public:
  enum class HoursKind { Undertime, Overtime };
  struct Summary {
    int fullDay = 0;
    int absent = 0;     // marked absent
    int notMarked = 0;  // no mark yet: the card says "Not marked", not absent
    double undertime = 0;
    double overtime = 0;
    // The day's worked hours: each marked member's share of a day worked
    // times his shift, less undertime, plus overtime.
    double hours = 0;
  };
  struct Loaded {
    QList<Staff> members;
    QMap<QString, Attendance> records;
    std::optional<QString> pullError;  // the back end's list could not be pulled
    QSet<QString> waiting;             // staff id texts whose mark of the day waits to be sent
    bool pulled = false;               // the back end's list came in and was written
  };

  // How much of the back end's list a load writes into the local table: the
  // whole history (a sheet just opened, so the calendar and payroll see other
  // devices' marks) or only the day shown (a step to another day).
  enum class Pull { History, DayOnly };

  // Pulls the back end's list (a failure is reported in pullError and the load
  // goes on), then reads the members and the day from the local table.
  static QCoro::Task<Loaded> load(std::shared_ptr<ApiClient> api, QDate day, Pull pull = Pull::History);

  void reset(const QDate& day, const Loaded& loaded);

  const QDate& day() const { return day_; }
  const QList<Staff>& members() const { return members_; }
  std::optional<Attendance> record(const Staff& member) const;
  Summary summary() const;
  // Where a member's mark of the day stands: "Not marked", "Not saved"
  // (changed here since the load), "Waiting to send" or "Saved".
  QString stateText(const Staff& member) const;

  // full_day becomes absent, anything else (no record included) full_day.
  void toggle(const Staff& member);
  // A number not above 0 (or no number) changes nothing; false then.
  bool setHours(const Staff& member, HoursKind kind, const QString& text);
  // Leave wins over holiday; neither gives absent.
  void saveNotes(const Staff& member, const QString& notes, bool holiday, bool leave);

  // Every record of the day, in the order first added.
  QList<Attendance> records() const;
  // What a Save sends: the marks changed here since the load, each as `now`
  // holds that member's day (read again at the press) with only the fields
  // changed here laid over it. Another till's mark of a member not touched
  // here, or of a field not changed here, stands; nothing changed, nothing.
  QList<Attendance> changesOver(const QMap<QString, Attendance>& now) const;
  // The fields changed here of each mark changesOver sends, by staff id.
  QHash<qint64, QStringList> changedFields() const;

  // Stores every record locally, queues it in `pending_attendance` (one item
  // per member and day) and asks the synchroniser to deliver the queue.
  // `overUnread`: the records were laid over a day that could not be read,
  // and each member's mark carries the fields changed here (by staff id).
  // Throws when the local store or the queue cannot be written.
  static QCoro::Task<void> save(QList<Attendance> records, SyncService* sync,
                                QHash<qint64, QStringList> overUnread = {});

 private:
  Attendance base(const Staff& member, const QString& fallbackStatus) const;
  // The member's mark as the sheet opened it; nothing when it is unchanged since.
  std::optional<Attendance> openedIfChanged(const QString& id) const;
  void put(const Staff& member, const Attendance& record);

  QDate day_;
  QList<Staff> members_;
  QStringList order_;
  QHash<QString, Attendance> records_;
  QMap<QString, Attendance> stored_;
  QSet<QString> waiting_;
};

}  // namespace tallimor
