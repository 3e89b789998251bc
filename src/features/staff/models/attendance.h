#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tallimor {

// One staff member's day, as the local table `attendance`, the queue
// `pending_attendance` and the back end hold it.
struct Attendance {
  static inline const QString kFullDay = QStringLiteral("full_day");
  static inline const QString kAbsent = QStringLiteral("absent");
  static inline const QString kLeave = QStringLiteral("leave");
  static inline const QString kHoliday = QStringLiteral("holiday");
  static inline const QString kPresent = QStringLiteral("present");
  static inline const QString kWeekOff = QStringLiteral("week_off");
  static inline const QString kHalfDay = QStringLiteral("half_day");

  // How a status counts for pay, whatever the screen or file: the share of a
  // day worked, and whether the day is paid without work (week off, holiday).
  struct PayCount {
    double worked = 0;
    bool paidOff = false;
  };
  static PayCount payCount(const QString& status);

  // What every screen and file shows of a status: one table, so a day marked
  // on one screen reads and counts the same on the others.
  struct StatusStyle {
    QString label;
    QString colour;  // "#RRGGBB"
    PayCount counts;
    bool known = true;  // false: a mark this till does not know, shown as it is
  };
  static StatusStyle styleOf(const QString& status);
  // The statuses that table names, in its order.
  static QStringList knownStatuses();

  qint64 id = 0;
  qint64 staffId = 0;
  QString date;  // "yyyy-MM-dd"
  QString status = kPresent;
  double undertimeHours = 0;
  double overtimeHours = 0;
  QString notes;

  // Throws std::runtime_error when id or staff_id is not a whole number, or a
  // text field is not text.
  static Attendance fromJson(const QJsonObject& json);
  static Attendance fromMap(const QVariantMap& row);
  // The six keys without the id: the local upsert, the queue item and the
  // back end's body alike.
  QVariantMap toMap() const;
  QJsonObject toJson() const;

  bool operator==(const Attendance&) const = default;
};

}  // namespace tallimor
